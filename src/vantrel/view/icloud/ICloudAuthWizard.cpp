/*
 * Leads the user through signing in to iCloud, entering a code, choosing what to store and running
 * the first sync. m_step names the page, and refresh() redraws the widgets from the fields, so a
 * method changes fields first and refreshes afterwards. Sign-in leaves m_auth and m_session
 * behind; saveSession() stores the session and startSync() works with both. The steps that talk to
 * the service take a number from beginRequest() and, after a wait, go on only if the wizard still
 * exists and that number is current. Closing goes through done(), which makes pending answers
 * stale.
 */
#include "view/icloud/ICloudAuthWizard.h"

#include "controller/icloud/ICloudFirstSync.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/Global.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/DialogSeam.h"
#include "view/components/MessageBox.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stored data is found by these names: a changed name would neither read nor remove what was saved
// under the old one.
const QString kWizardSessionKey = u"icloud_session"_s;
const QString kWizardPasswordKey = u"icloud_password"_s;
// Also the width at which updateTexts() measures the wrapped text of the option cards.
constexpr int kWizardWidth = 460;
constexpr int kWizardContentHeight = 470;

// The four circles of the step indicator: a person, a shield, a gear and the sync symbol.
class WizardStepIndicator : public QWidget
{
public:
    explicit WizardStepIndicator(int current, QWidget *parent)
        : QWidget(parent)
        , m_current(current)
    {
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr int diameter = 36;
        constexpr int line = 28;
        // 4 circles of 36 and 3 gaps of 28 make 228, so in a width of 460 the row starts at x 116.
        // The height of 44 leaves 4 above and below the circles.
        const int full = 4 * diameter + 3 * line;
        int x = (width() - full) / 2;
        const int y = (height() - diameter) / 2;
        for (int i = 0; i < 4; ++i) {
            // With m_current at 2, circles 0 and 1 are filled and show a tick, circle 2 is filled
            // with its own symbol, and circle 3 is an outline.
            const bool finished = i < m_current;
            const bool lit = i <= m_current;
            const QRectF circle(x, y, diameter, diameter);
            painter.setPen(QPen(lit ? theme.primary : theme.divider, 2));
            painter.setBrush(lit ? theme.primary : Qt::transparent);
            painter.drawEllipse(circle);
            const QColor glyph = lit ? theme.onPrimary : theme.onSurfaceVariant;
            // An inset of 9 on each side leaves a box of 18 for the symbol; -1 asks for the tick.
            paintGlyph(painter, finished ? -1 : i, circle.adjusted(9, 9, -9, -9), glyph);
            x += diameter;
            if (i < 3) {
                painter.setPen(QPen(i < m_current ? theme.primary : theme.divider, 2));
                // x already stands at the circle's right edge. The line keeps 4 pixels away from
                // both circles, so 20 of the 28 are drawn.
                painter.drawLine(QPointF(x + 4, y + diameter / 2.0), QPointF(x + line - 4, y + diameter / 2.0));
                x += line;
            }
        }
    }

private:
    void paintGlyph(QPainter &painter, int which, const QRectF &box, const QColor &colour)
    {
        painter.save();
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const qreal w = box.width();
        const qreal h = box.height();
        if (which == -1) {
            QPainterPath tick;
            tick.moveTo(box.left() + w * 0.1, box.top() + h * 0.55);
            tick.lineTo(box.left() + w * 0.4, box.top() + h * 0.85);
            tick.lineTo(box.left() + w * 0.92, box.top() + h * 0.2);
            painter.drawPath(tick);
        } else if (which == 0) {
            painter.drawEllipse(QRectF(box.left() + w * 0.3, box.top(), w * 0.4, h * 0.4));
            // Angles count in sixteenths of a degree, so this is the upper half of an ellipse, the
            // shoulders of the person. The rectangle reaches past the box, but the drawn half ends
            // at 0.95 of the box height.
            painter.drawArc(QRectF(box.left() + w * 0.05, box.top() + h * 0.5, w * 0.9, h * 0.9), 0, 180 * 16);
        } else if (which == 1) {
            QPainterPath shield;
            shield.moveTo(box.center().x(), box.top());
            shield.lineTo(box.right(), box.top() + h * 0.18);
            // The right side runs down to the tip and the next curve climbs the left side with
            // mirrored control points; a change to one needs the same change in the other.
            shield.cubicTo(box.right(), box.top() + h * 0.7, box.center().x() + w * 0.2, box.bottom() - h * 0.08,
                           box.center().x(), box.bottom());
            shield.cubicTo(box.center().x() - w * 0.2, box.bottom() - h * 0.08, box.left(), box.top() + h * 0.7,
                           box.left(), box.top() + h * 0.18);
            shield.closeSubpath();
            painter.drawPath(shield);
        } else {
            const QString icon = which == 2 ? u"settings"_s : u"menu_sync"_s;
            const qreal ratio = devicePixelRatioF();
            painter.drawPixmap(box.toRect(), AppIcons::pixmap(icon, int(w), colour, ratio));
        }
        painter.restore();
    }

    int m_current;
};

QLabel *wizardLabel(QWidget *parent, int pointDelta = 0, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    // Plain text keeps Qt from reading markup in a label, which matters for messages that textOf()
    // passes on as they came.
    label->setTextFormat(Qt::PlainText);
    if (pointDelta != 0 || bold) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() + pointDelta);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

QLabel *wizardErrorBox(QWidget *parent, const QString &name)
{
    QLabel *box = wizardLabel(parent);
    box->setObjectName(name);
    const AppTheme &theme = AppTheme::current();
    box->setStyleSheet(
        u"QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 6px; padding: 8px; }"_s.arg(
            theme.error.name(), theme.error.lighter(190).name()));
    // Hidden until refresh() finds a text in m_error.
    box->hide();
    return box;
}

// A button that shows a spinner instead of its label while busy.
void wizardSetSpinning(QPushButton *button, bool spinning, const QString &label)
{
    // The spinner is made on the first call and found again as the button's child afterwards, so
    // repeated refreshes do not pile up spinners.
    auto *spinner = button->findChild<BusyIndicator *>();
    if (!spinner) {
        spinner = new BusyIndicator(18, 2, button);
        spinner->hide();
    }
    button->setText(spinning ? QString() : label);
    // Centred again on each call, since the button's size can change between calls.
    spinner->move((button->width() - spinner->width()) / 2, (button->height() - spinner->height()) / 2);
    spinner->setVisible(spinning);
}

QPushButton *wizardOptionCard(QWidget *parent, const QString &name)
{
    auto *card = new QPushButton(parent);
    card->setObjectName(name);
    card->setCheckable(true);
    card->setMinimumHeight(74);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 8);
    auto *radio = new QLabel(card);
    radio->setObjectName(u"radio"_s);
    radio->setFixedWidth(22);
    layout->addWidget(radio, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    QLabel *title = wizardLabel(card, 0, true);
    title->setObjectName(u"title"_s);
    QLabel *description = wizardLabel(card, -1);
    description->setObjectName(u"description"_s);
    // The labels cover most of the button, so they let the mouse through; otherwise a click on a
    // text might not reach the card.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    description->setAttribute(Qt::WA_TransparentForMouseEvents);
    radio->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(description);
    layout->addLayout(texts, 1);
    return card;
}

void wizardStyleCard(QPushButton *card, bool chosen)
{
    const AppTheme &theme = AppTheme::current();
    // A checkable button flips itself when clicked. Setting the mark from the wizard's choice puts
    // it back when the user clicks the card that is already chosen.
    card->setChecked(chosen);
    card->setStyleSheet(
        u"QPushButton { text-align: left; border: %1px solid %2; border-radius: 8px; background: %3; }"_s
            .arg(chosen ? 2 : 1)
            .arg(chosen ? theme.primary.name() : theme.divider.name(),
                 chosen ? theme.primary.lighter(185).name() : theme.surface.name()));
    // The chosen card has a lightened primary colour behind it instead of the theme's surface, so
    // the surface's text colour does not apply to it.
    const QColor text = chosen ? QColor(Qt::black) : theme.onSurface;
    for (QLabel *label : card->findChildren<QLabel *>())
        label->setStyleSheet(u"QLabel { color: %1; background: transparent; border: none; }"_s.arg(text.name()));
    // Comes after the loop above, which restyles this label too; only its sign differs between the
    // two states.
    if (auto *radio = card->findChild<QLabel *>(u"radio"_s))
        radio->setText(chosen ? u"◉"_s : u"○"_s);
}

} // namespace

ICloudAuthWizard::ICloudAuthWizard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"ICloudAuthWizard"_s);
    setModal(true);
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 14, 14, 20);
    auto *titleRow = new QHBoxLayout;
    m_title = wizardLabel(this, 5);
    m_title->setWordWrap(false);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"closeButton"_s);
    m_close->setAutoRaise(true);
    m_close->setIcon(AppIcons::icon(u"close"_s, AppTheme::current().onSurface));
    connect(m_close, &QToolButton::clicked, this, &ICloudAuthWizard::reject);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_close);
    outer->addLayout(titleRow);
    m_pages = new QStackedWidget(this);
    m_pages->setFixedSize(kWizardWidth, kWizardContentHeight);
    outer->addWidget(m_pages);
    // Has to come before the next two calls, which use the widgets made here without testing them.
    buildPages();
    updateTexts();
    refresh();
}

ICloudAuthWizard::~ICloudAuthWizard()
{
    // The explicit delete below runs while the wizard's members still exist. Left to Qt's clean-up
    // of children, the sync would go only after those members had been destroyed.
    m_closed = true;
    // A first sync still held stops with the dialog; one sent to the background was let go before.
    delete m_sync.data();
}

QCoro::Task<bool> ICloudAuthWizard::show(QWidget *context)
{
    auto *wizard = new ICloudAuthWizard(context);
    QPointer<ICloudAuthWizard> guard(wizard);
    const bool finished = co_await dialogseam::openAndWait(wizard);
    // True also when the first sync was sent to the background, since runInBackground() closes
    // with Accepted as well.
    const bool accepted = finished && guard && guard->result() == QDialog::Accepted;
    // If the wizard was destroyed during the wait, for example with its parent, the guard is null
    // and this does nothing.
    delete guard.data();
    co_return accepted;
}

void ICloudAuthWizard::buildPages()
{
    // Makes one page with its own step indicator and adds it to the stack. The calls must run from
    // 0 to 3, because refresh() uses the value of m_step as the page's index.
    const auto page = [this](int step) {
        auto *widget = new QWidget(m_pages);
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto *indicator = new WizardStepIndicator(step, widget);
        m_indicators.append(indicator);
        layout->addWidget(indicator);
        m_pages->addWidget(widget);
        return layout;
    };

    // Step 0: Apple ID and password.
    QVBoxLayout *p0 = page(0);
    // The widgets start as children of m_pages, so they have an owner at once; adding them to a
    // page's layout moves them to that page.
    auto *notice = new QWidget(m_pages);
    notice->setObjectName(u"prereqBox"_s);
    notice->setAttribute(Qt::WA_StyledBackground);
    // The selector limits the border to this box. Without it the labels inside would get the same
    // frame.
    notice->setStyleSheet(
        u"#prereqBox { border: 1px solid %1; border-radius: 8px; }"_s.arg(AppTheme::current().warning.name()));
    auto *noticeLayout = new QVBoxLayout(notice);
    m_prereqTitle = wizardLabel(notice, 0, true);
    m_prereqLines = wizardLabel(notice, -1);
    noticeLayout->addWidget(m_prereqTitle);
    noticeLayout->addWidget(m_prereqLines);
    p0->addWidget(notice);
    m_appleIdLabel = wizardLabel(m_pages);
    m_appleId = new QLineEdit(m_pages);
    m_appleId->setObjectName(u"appleIdField"_s);
    m_appleId->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_passwordLabel = wizardLabel(m_pages);
    m_password = new QLineEdit(m_pages);
    m_password->setObjectName(u"passwordField"_s);
    m_password->setEchoMode(QLineEdit::Password);
    QAction *reveal
        = m_password->addAction(AppIcons::icon(u"visibility"_s, AppTheme::current().icon), QLineEdit::TrailingPosition);
    reveal->setObjectName(u"revealPassword"_s);
    connect(reveal, &QAction::triggered, this, [this, reveal] {
        // Holds the state before the click: a hidden password becomes readable and the icon
        // changes to the one for hiding it again.
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setIcon(AppIcons::icon(hidden ? u"visibility_off"_s : u"visibility"_s, AppTheme::current().icon));
    });
    m_error0 = wizardErrorBox(m_pages, u"errorBox"_s);
    m_connect = new QPushButton(m_pages);
    m_connect->setObjectName(u"connectButton"_s);
    m_connect->setMinimumHeight(36);
    p0->addWidget(m_appleIdLabel);
    p0->addWidget(m_appleId);
    p0->addWidget(m_passwordLabel);
    p0->addWidget(m_password);
    p0->addWidget(m_error0);
    p0->addStretch(1);
    p0->addWidget(m_connect);
    // The button and Enter in either field start the same coroutine, whose test of m_busy turns a
    // second start into nothing. The returned task is dropped and the coroutine runs on by itself,
    // so it has to watch for the wizard's end.
    connect(m_connect, &QPushButton::clicked, this, [this] { connectAccount(); });
    connect(m_appleId, &QLineEdit::returnPressed, this, [this] { connectAccount(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { connectAccount(); });

    // Step 1: the code.
    QVBoxLayout *p1 = page(1);
    m_codeTitle = wizardLabel(m_pages, 3, true);
    m_codeDesc = wizardLabel(m_pages);
    m_deviceLabel = wizardLabel(m_pages);
    m_deviceLabel->setText(u"Device"_s);
    m_device = new QComboBox(m_pages);
    m_device->setObjectName(u"deviceField"_s);
    // activated() comes only from a choice by the user, so clearing and filling the box in
    // connectAccount() does not disturb m_selectedDevice.
    connect(m_device, &QComboBox::activated, this, [this](int index) { m_selectedDevice = index; });
    m_codeLabel = wizardLabel(m_pages);
    m_code = new QLineEdit(m_pages);
    m_code->setObjectName(u"codeField"_s);
    m_code->setMaxLength(6);
    // Fewer than six digits are accepted too: a line edit holds back returnPressed() while its
    // validator finds the text incomplete. verifyCode() does the test for exactly six.
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), m_code));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_code, &QLineEdit::returnPressed, this, [this] { verifyCode(); });
    m_sms = new QPushButton(m_pages);
    m_sms->setObjectName(u"smsButton"_s);
    m_sms->setFlat(true);
    connect(m_sms, &QPushButton::clicked, this, [this] { requestSms(); });
    m_error1 = wizardErrorBox(m_pages, u"errorBox"_s);
    m_back = new QPushButton(m_pages);
    m_back->setObjectName(u"backButton"_s);
    m_verify = new QPushButton(m_pages);
    m_verify->setObjectName(u"verifyButton"_s);
    m_verify->setMinimumWidth(90);
    // The Apple ID and password stay as typed, so the user can correct them; the next
    // connectAccount() replaces m_auth.
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_code->clear();
        setError({});
        goTo(Step::appleId);
    });
    connect(m_verify, &QPushButton::clicked, this, [this] { verifyCode(); });
    p1->addWidget(m_codeTitle);
    p1->addWidget(m_codeDesc);
    p1->addWidget(m_deviceLabel);
    p1->addWidget(m_device);
    p1->addWidget(m_codeLabel);
    p1->addWidget(m_code);
    p1->addWidget(m_sms, 0, Qt::AlignLeft);
    p1->addWidget(m_error1);
    p1->addStretch(1);
    auto *buttons1 = new QHBoxLayout;
    buttons1->addWidget(m_back);
    buttons1->addStretch(1);
    buttons1->addWidget(m_verify);
    p1->addLayout(buttons1);

    // Step 2: session options.
    QVBoxLayout *p2 = page(2);
    m_sessionTitle = wizardLabel(m_pages, 3, true);
    m_saveCard = wizardOptionCard(m_pages, u"saveCard"_s);
    m_dontSaveCard = wizardOptionCard(m_pages, u"dontSaveCard"_s);
    connect(m_saveCard, &QPushButton::clicked, this, [this] {
        // Without the keychain the choice stays off, even if a click got through to this card.
        m_savePassword = m_keychain;
        refresh();
    });
    connect(m_dontSaveCard, &QPushButton::clicked, this, [this] {
        m_savePassword = false;
        refresh();
    });
    m_keychainNote = wizardLabel(m_pages, -1);
    m_keychainNote->setObjectName(u"keychainNote"_s);
    m_next = new QPushButton(m_pages);
    m_next->setObjectName(u"nextButton"_s);
    m_next->setMinimumHeight(36);
    connect(m_next, &QPushButton::clicked, this, [this] { saveSession(); });
    p2->addWidget(m_sessionTitle);
    p2->addWidget(m_saveCard);
    p2->addWidget(m_dontSaveCard);
    p2->addWidget(m_keychainNote);
    p2->addStretch(1);
    p2->addWidget(m_next);

    // Step 3: the first sync.
    QVBoxLayout *p3 = page(3);
    m_syncTitle = wizardLabel(m_pages, 3, true);
    m_bar = new QProgressBar(m_pages);
    m_bar->setObjectName(u"syncBar"_s);
    m_bar->setTextVisible(false);
    m_count = wizardLabel(m_pages);
    m_count->setObjectName(u"syncCount"_s);
    m_count->setAlignment(Qt::AlignCenter);
    m_firstTime = wizardLabel(m_pages, -1);
    m_firstTime->setAlignment(Qt::AlignCenter);
    m_error3 = wizardErrorBox(m_pages, u"errorBox"_s);
    m_background = new QPushButton(m_pages);
    m_background->setObjectName(u"runInBackgroundButton"_s);
    connect(m_background, &QPushButton::clicked, this, [this] { runInBackground(); });
    p3->addSpacing(20);
    p3->addWidget(m_syncTitle);
    p3->addWidget(m_bar);
    p3->addWidget(m_count);
    p3->addWidget(m_firstTime);
    p3->addWidget(m_error3);
    p3->addStretch(1);
    p3->addWidget(m_background, 0, Qt::AlignCenter);
}

void ICloudAuthWizard::updateTexts()
{
    const AppLocalizations *t = AppLocalizations::of(this);
    m_title->setText(t->iCloudPhotosConnect());
    m_prereqTitle->setText(t->iCloudPhotosPrereqTitle());
    m_prereqLines->setText(t->iCloudPhotosPrereqADP() + u'\n' + t->iCloudPhotosPrereqWeb());
    m_appleIdLabel->setText(t->iCloudPhotosAppleId());
    m_passwordLabel->setText(t->iCloudPhotosPassword());
    m_codeTitle->setText(t->iCloudPhotos2FATitle());
    m_codeDesc->setText(t->iCloudPhotos2FADesc());
    m_codeLabel->setText(t->iCloudPhotos2FACode());
    m_sms->setText(t->iCloudPhotosSMSAlt());
    m_back->setText(t->iCloudPhotosBack());
    m_sessionTitle->setText(t->iCloudPhotosSessionTitle());
    // The labels are found by the names wizardOptionCard() gives them, and the result is used
    // without a test, so the names in both places must change together.
    m_saveCard->findChild<QLabel *>(u"title"_s)->setText(t->iCloudPhotosSavePassword());
    m_saveCard->findChild<QLabel *>(u"description"_s)->setText(t->iCloudPhotosSavePasswordDesc());
    m_dontSaveCard->findChild<QLabel *>(u"title"_s)->setText(t->iCloudPhotosDontSavePassword());
    m_dontSaveCard->findChild<QLabel *>(u"description"_s)->setText(t->iCloudPhotosDontSavePasswordDesc());
    m_keychainNote->setText(t->iCloudPhotosNoKeychain());
    // A push button sizes itself by its own text: the cards take the height of their wrapped lines.
    for (QPushButton *card : { m_saveCard, m_dontSaveCard })
        card->setMinimumHeight(qMax(74, card->layout()->heightForWidth(kWizardWidth) + 6));
    m_syncTitle->setText(t->iCloudPhotosSyncTitle());
    m_firstTime->setText(t->iCloudPhotosSyncFirstTime());
    m_background->setText(t->iCloudPhotosRunInBackground());
    // The labels of the three spinning buttons and the sync count are set there, so they need it
    // to take the new language.
    refresh();
}

void ICloudAuthWizard::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
}

void ICloudAuthWizard::refresh()
{
    const AppLocalizations *t = AppLocalizations::of(this);
    // The values of Step must match the order in which buildPages() adds the pages.
    m_pages->setCurrentIndex(int(m_step));
    const bool idle = !m_busy;
    m_appleId->setEnabled(idle);
    m_password->setEnabled(idle);
    m_connect->setEnabled(idle);
    // The label is passed each time, because a spinning button has an empty text and gets its
    // label back from this call.
    wizardSetSpinning(m_connect, m_busy && m_step == Step::appleId, t->iCloudPhotosConnectBtn());

    // The device choice belongs to sign-in through a trusted device, while the SMS button below is
    // shown for the other way.
    const bool devices = m_twoStep && !m_devices.isEmpty();
    m_deviceLabel->setVisible(devices);
    m_device->setVisible(devices);
    m_device->setEnabled(idle);
    m_code->setEnabled(idle);
    m_sms->setVisible(!m_twoStep);
    m_sms->setEnabled(!m_smsRequested);
    m_back->setEnabled(idle);
    m_verify->setEnabled(idle);
    wizardSetSpinning(m_verify, m_busy && m_step == Step::code, t->ok());

    wizardStyleCard(m_saveCard, m_savePassword);
    // Both cards follow the one flag, so exactly one of them looks chosen.
    wizardStyleCard(m_dontSaveCard, !m_savePassword);
    m_saveCard->setEnabled(m_keychain);
    m_keychainNote->setVisible(!m_keychain);
    m_next->setEnabled(idle);
    wizardSetSpinning(m_next, m_busy && m_step == Step::session, t->next());

    if (m_total >= 1) {
        m_bar->setRange(0, 1000);
        // The bar counts thousandths: 45 of 180 gives 250. Should more be synced than the total
        // says, as in 190 of 180, the result 1055 is held at 1000.
        m_bar->setValue(int(qBound(qint64(0), m_synced * 1000 / m_total, qint64(1000))));
        m_count->setText(t->iCloudPhotosSyncProgress(QString::number(m_synced), QString::number(m_total)));
    } else {
        // An empty range makes Qt show a moving bar without a share, used as long as the total is
        // unknown.
        m_bar->setRange(0, 0);
        m_count->setText(QString::number(m_synced) + u" ..."_s);
    }
    m_background->setVisible(!m_syncDone);

    // The pages share one error text, so it must be cleared when a new attempt starts or the user
    // goes back.
    for (QLabel *box : { m_error0, m_error1, m_error3 }) {
        box->setText(m_error);
        box->setVisible(!m_error.isEmpty());
    }
    Q_EMIT stateChanged();
}

void ICloudAuthWizard::goTo(Step step)
{
    m_step = step;
    refresh();
}

void ICloudAuthWizard::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void ICloudAuthWizard::setError(const QString &text)
{
    m_error = text;
    refresh();
}

// Gives the attempt a new number, which makes answers to earlier attempts stale, and shows the
// step as busy. The caller keeps the number and compares it after each wait; it must also end the
// busy state itself when it fails or moves on.
int ICloudAuthWizard::beginRequest()
{
    const int request = ++m_request;
    m_error.clear();
    setBusy(true);
    // However the request ends, the step does not stay busy beyond its time-out.
    Clock::instance().singleShot(defaultStepTimeoutMs, this, [this, request] {
        // Nothing to do when a newer request has begun or this one has already ended.
        if (request != m_request || !m_busy)
            return;
        // The number moves on so that a late answer is dropped: if request 3 times out, m_request
        // becomes 4, and the answer to 3 can no longer change the page under the message.
        ++m_request;
        m_error = AppLocalizations::of(this)->iCloudPhotosServiceUnavailable();
        setBusy(false);
    });
    return request;
}

QString ICloudAuthWizard::textOf(const lumafold::ICloudError &error) const
{
    const AppLocalizations *t = AppLocalizations::of(this);
    switch (error.kind) {
    case lumafold::ICloudErrorType::invalidCredentials:
        return t->iCloudPhotosInvalidCredentials();
    case lumafold::ICloudErrorType::accountLocked:
        return t->iCloudPhotosAccountLocked();
    case lumafold::ICloudErrorType::rateLimited:
        return t->iCloudPhotosRateLimited();
    case lumafold::ICloudErrorType::serviceUnavailable:
    case lumafold::ICloudErrorType::networkError:
        return t->iCloudPhotosServiceUnavailable();
    case lumafold::ICloudErrorType::indexingNotReady:
        return t->iCloudPhotosIndexingNotReady();
    case lumafold::ICloudErrorType::accessDenied:
        return t->iCloudPhotosAccessDenied();
    case lumafold::ICloudErrorType::sessionExpired:
    case lumafold::ICloudErrorType::domainRedirect:
    // These kinds have no text of their own and show the message that came with the error. As
    // there is no default case, a compiler can warn when a new kind is missing here.
    case lumafold::ICloudErrorType::unknown:
        break;
    }
    return error.message;
}

// Signs in with the typed data and picks the next page from the answer: the session page when no
// code is needed, the code page for either kind of second step, or the same page with an error.
QCoro::Task<> ICloudAuthWizard::connectAccount()
{
    const QString appleId = m_appleId->text().trimmed();
    const QString password = m_password->text();
    if (appleId.isEmpty() || password.isEmpty() || m_busy)
        co_return;
    QPointer<ICloudAuthWizard> self(this);
    const int request = beginRequest();
    const std::optional<lumafold::AppleEndpoints> endpoints = ICloudProvider::instance().endpointsFor(u"com"_s);
    // Nothing has been awaited yet, so the wizard is still there and needs no test.
    if (!endpoints) {
        setError(AppLocalizations::of(this)->iCloudPhotosServiceUnavailable());
        setBusy(false);
        co_return;
    }
    // The local shared pointer keeps the sign-in object alive through the wait, even if the wizard
    // goes or a new attempt replaces m_auth.
    auto auth = std::make_shared<lumafold::ICloudAuth>(*endpoints);
    m_auth = auth;
    const lumafold::ICloudResult<lumafold::ICloudAuthState> answer = co_await auth->login(appleId, password);
    // The order matters: isCurrent() is a member, so the wizard's existence is tested first.
    if (!self || !isCurrent(request))
        co_return;
    if (const lumafold::ICloudError *error = lumafold::errorOf(answer)) {
        m_error = textOf(*error);
        setBusy(false);
        co_return;
    }
    switch (*lumafold::valueOf(answer)) {
    case lumafold::ICloudAuthState::authenticated:
        m_session = auth->getSession();
        // Set directly, not through setBusy(), because goTo() refreshes anyway; the page and the
        // busy state then change together.
        m_busy = false;
        goTo(Step::session);
        // The page is shown first; the cards settle once the keychain is known.
        co_await checkKeychain();
        co_return;
    case lumafold::ICloudAuthState::needs2FA:
        m_busy = false;
        m_twoStep = false;
        goTo(Step::code);
        co_return;
    case lumafold::ICloudAuthState::needs2SA: {
        // A second wait within the same request, so both tests are repeated after it. The time-out
        // runs from the beginning of the sign-in and covers the two waits together.
        const lumafold::ICloudResult<QList<lumafold::TrustedDevice>> devices = co_await auth->getTrustedDevices();
        if (!self || !isCurrent(request))
            co_return;
        if (const QList<lumafold::TrustedDevice> *list = lumafold::valueOf(devices)) {
            m_devices = *list;
            // Matches the box, which shows its first entry after being filled. With no devices, -1
            // makes verifyCode() submit the code without one.
            m_selectedDevice = m_devices.isEmpty() ? -1 : 0;
            m_device->clear();
            for (const lumafold::TrustedDevice &device : std::as_const(m_devices))
                m_device->addItem(device.deviceName);
            m_twoStep = true;
            m_busy = false;
            goTo(Step::code);
        } else {
            m_error = AppLocalizations::of(this)->iCloudPhotosServiceUnavailable();
            setBusy(false);
        }
        co_return;
    }
    case lumafold::ICloudAuthState::needsRepair:
        m_error = AppLocalizations::of(this)->iCloudPhotosServiceUnavailable();
        setBusy(false);
        co_return;
    }
}

QCoro::Task<> ICloudAuthWizard::verifyCode()
{
    const QString code = m_code->text().trimmed();
    // The length is tested here because the field also accepts shorter texts, and Enter can arrive
    // with any of them.
    if (code.size() != 6 || m_busy || !m_auth)
        co_return;
    QPointer<ICloudAuthWizard> self(this);
    const int request = beginRequest();
    const std::shared_ptr<lumafold::ICloudAuth> auth = m_auth;
    // The index is tested against the list before at(), which requires a valid one; -1 stands for
    // no device.
    const bool throughDevice = m_twoStep && m_selectedDevice >= 0 && m_selectedDevice < m_devices.size();
    // A copy, so the device stays valid during the wait whatever happens to m_devices.
    const std::optional<lumafold::TrustedDevice> device
        = throughDevice ? std::optional<lumafold::TrustedDevice>(m_devices.at(m_selectedDevice)) : std::nullopt;
    // Only a starting value: one of the two branches below replaces it before it is read.
    lumafold::ICloudResult<bool> answer = lumafold::failure(lumafold::ICloudErrorType::unknown, QString());
    if (device)
        answer = co_await auth->submit2SACode(*device, code);
    else
        answer = co_await auth->submit2FACode(code);
    if (!self || !isCurrent(request))
        co_return;
    if (const lumafold::ICloudError *error = lumafold::errorOf(answer)) {
        m_error = textOf(*error);
        setBusy(false);
        co_return;
    }
    m_session = auth->getSession();
    m_busy = false;
    goTo(Step::session);
    co_await checkKeychain();
}

QCoro::Task<> ICloudAuthWizard::requestSms()
{
    if (m_smsRequested || !m_auth)
        co_return;
    // Set before the wait, so a second click finds it and the refresh in setError() disables the
    // button. The page does not become busy, and a code can be entered while the request runs.
    m_smsRequested = true;
    setError({});
    // The local copy keeps the object alive during the wait. No member is used afterwards, so the
    // wizard's existence need not be tested.
    const std::shared_ptr<lumafold::ICloudAuth> auth = m_auth;
    // Whether Apple sent the message is not shown: the code arrives or the user asks the device.
    co_await auth->requestSMS2FA();
}

QCoro::Task<> ICloudAuthWizard::checkKeychain()
{
    QPointer<ICloudAuthWizard> self(this);
    SecureSharedPreferences *secure = Global::securePreferences;
    // The shared instance is used when there is one; otherwise this waits for it, and the wizard
    // may be gone by then.
    if (!secure)
        secure = co_await SecureSharedPreferences::getInstance();
    if (!self)
        co_return;
    // "Encrypted in OS keychain" holds only while the storage's key lives in the keychain.
    m_keychain = secure && secure->keyInCredentialStore();
    // Takes back the choice to save the password, so the refresh marks the other card and disables
    // this one.
    if (!m_keychain)
        m_savePassword = false;
    refresh();
}

QCoro::Task<> ICloudAuthWizard::saveSession()
{
    if (!m_session || m_busy)
        co_return;
    QPointer<ICloudAuthWizard> self(this);
    const int request = beginRequest();
    // Session, choice and password are copied before the first wait. The storing below works with
    // these copies alone, so it can finish even if the wizard is closed, which empties the
    // password field, or destroyed meanwhile.
    const lumafold::ICloudSession session = *m_session;
    const bool keepPassword = m_savePassword && m_keychain;
    const QString password = keepPassword ? m_password->text() : QString();
    SecureSharedPreferences *secure = Global::securePreferences;
    if (!secure)
        secure = co_await SecureSharedPreferences::getInstance();
    bool stored = false;
    if (secure)
        stored = co_await secure->setString(kWizardSessionKey, QString::fromUtf8(session.toJson()));
    // The password is touched only after the session has been stored.
    if (stored) {
        // Where the key lives is asked again just before writing. In the other case a password
        // left from an earlier sign-in is removed, so the choice not to save also applies to what
        // was stored before. When the password is written, its result decides about the whole
        // step.
        if (keepPassword && secure->keyInCredentialStore())
            stored = co_await secure->setString(kWizardPasswordKey, password);
        else
            co_await secure->remove(kWizardPasswordKey);
        // The user has signed in: a password that an automatic sign-in found refused may be tried again.
        co_await ICloudProvider::instance().allowPasswordSignIn();
    }
    // Comes after the storing, not before it: closing the wizard does not cut the storing short,
    // it only keeps the sync from starting.
    if (!self || !isCurrent(request))
        co_return;
    if (!stored) {
        appLogError(u"The iCloud session could not be stored"_s);
        m_error = AppLocalizations::of(this)->iCloudPhotosServiceUnavailable();
        setBusy(false);
        co_return;
    }
    m_busy = false;
    goTo(Step::sync);
    startSync();
}

void ICloudAuthWizard::startSync()
{
    if (!m_session || !m_auth)
        return;
    // The wizard is the parent, so the sync ends with it unless runInBackground() lets it go
    // first.
    m_sync = new ICloudFirstSync(m_auth, this);
    connect(m_sync, &ICloudFirstSync::progressChanged, this, [this] {
        // m_sync is null once the sync was deleted or sent to the background.
        if (!m_sync)
            return;
        m_synced = m_sync->synced();
        m_total = m_sync->total();
        if (m_sync->isDone()) {
            // Hides the button for running in the background, in the refresh below.
            m_syncDone = true;
            m_error = m_sync->error();
        }
        refresh();
    });
    // Queued: the pass is still inside its signal when it reports the end.
    connect(
        m_sync, &ICloudFirstSync::done, this,
        [this] {
            // With an error the wizard stays open and shows it. The call is queued, so the sync
            // may have been let go or the wizard closed by the time it runs; both are tested.
            if (m_sync && m_sync->error().isEmpty() && !m_closed)
                finish();
        },
        Qt::QueuedConnection);
    // Started last, when both signals are connected, so that an early report is not missed.
    m_sync->start();
}

// Hands the sign-in and the sync's service to the provider, then has the remotes read again.
// Without a service nothing is handed over, but the callers still close the wizard as accepted.
void ICloudAuthWizard::setUpAdapter()
{
    if (!m_session || !m_auth || !m_sync || !m_sync->service())
        return;
    ICloudProvider::instance().setSignedIn(m_auth, m_sync->service());
    // The context is the list's own instance, not the wizard, so the wizard's closing does not end
    // the connection. The result is not needed.
    QCoro::connect(FetchRemoteList::instance().fetchAllRemoteDetails(), &FetchRemoteList::instance(), [](bool) {});
}

void ICloudAuthWizard::finish()
{
    setUpAdapter();
    done(QDialog::Accepted);
}

void ICloudAuthWizard::runInBackground()
{
    // Must come first, since it takes the service from m_sync, which is given up below.
    setUpAdapter();
    if (m_sync) {
        m_sync->release();
        // Without a parent, and with m_sync set to null, the object is deleted neither with the
        // wizard nor by done(); deleteLater() removes it once control is back in the event loop.
        m_sync->setParent(nullptr);
        m_sync->deleteLater();
        m_sync = nullptr;
    }
    done(QDialog::Accepted);
}

void ICloudAuthWizard::reject()
{
    // An Apple ID, password or code typed for a sign-in not yet made is dropped only when the user says so.
    const bool signingIn = m_step == Step::appleId || m_step == Step::code;
    // The fields keep their text after sign-in, so the step has to be tested as well: on the two
    // later pages the wizard closes without asking.
    const bool typed = !m_appleId->text().isEmpty() || !m_password->text().isEmpty() || !m_code->text().isEmpty();
    if (!m_closed && signingIn && typed) {
        MessageBox::askToDropEdits(this, AppLocalizations::of(this)->formDiscardUnsavedChanges(),
                                   [this] { done(QDialog::Rejected); });
        // The wizard stays open here; it closes only when the callback runs.
        return;
    }
    done(QDialog::Rejected);
}

void ICloudAuthWizard::done(int result)
{
    // The clean-up runs once, even if done() is called again.
    if (!m_closed) {
        // Set before the sync is deleted, so a handler that still runs sees the wizard as closed.
        m_closed = true;
        // Makes the answer to a running request stale, so it cannot turn the page of a closed
        // wizard.
        ++m_request;
        m_appleId->clear();
        // The typed password leaves the field as soon as the wizard closes, without waiting for
        // the widget's destruction.
        m_password->clear();
        m_code->clear();
        // Closing stops the first sync; what was stored stays.
        if (result != QDialog::Accepted)
            delete m_sync.data();
    }
    // Comes last: the base class hides the dialog and emits finished(), and whoever waits for that
    // should find the clean-up done.
    QDialog::done(result);
}
