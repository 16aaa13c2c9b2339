/*
 * Builds the email notification settings page and keeps it in step with SettingsController. The
 * page holds no settings of its own: an edit goes to the controller, whose changed signal runs
 * refresh(), which copies the state back into the widgets. The recipients appear as removable
 * chips, placed by a small wrapping layout and rebuilt when the list differs from the one last
 * shown. The test button runs a coroutine that first flushes the text rows, then sends with a copy
 * of the settings and reports the outcome in a snack bar.
 */
#include "view/settings/EmailNotificationsPage.h"

#include "controller/notify/EmailService.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/SnackBar.h"
#include "view/settings/NotificationSettingsRules.h"
#include "view/settings/SettingRows.h"
#include "view/settings/SettingsCommon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int emailSnackMs = 4000;

// Lays its items out in rows, wrapping at the width it is given (the recipient chips).
class EmailChipFlow : public QLayout
{
public:
    explicit EmailChipFlow(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(6);
    }
    // The layout owns its items but not the widgets in them, which belong to their parent widget.
    // The loop ends because takeAt(0) gives null once the list is empty.
    ~EmailChipFlow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // An index past the end must give null rather than assert: Qt walks a layout by raising the
    // index until itemAt() returns null. QList::value() does that here, and takeAt() has its own
    // range check for the same reason.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same walk that places the items, so the height promised for a width is the
    // height setGeometry() then needs at that width.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // The preferred size is just the largest single item in each direction, so the page can shrink
    // to the width of the widest chip. The height of several rows reaches the parent layout
    // through heightForWidth(), not through this hint.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Walks the items left to right and returns the total height used; with place false nothing
    // moves. At width 200 and spacing 6, chips 90, 100 and 50 wide and 24 high go like this: the
    // first at 0, the second at 96 as it ends at 196, the third would run from 202 to 252 and so
    // starts a new row at y 30. The result is 54. With no items it is 0.
    int arrange(const QRect &rect, bool place) const
    {
        int x = rect.x();
        int y = rect.y();
        int rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // The first item of a row is never wrapped, so one wider than the whole rectangle
            // sticks out instead of leaving an empty row above it. QRect::right() is x + width -
            // 1, hence the + 1: an item that ends exactly at the edge still fits.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += rowHeight + spacing();
                rowHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + spacing();
            rowHeight = std::max(rowHeight, hint.height());
        }
        return y + rowHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
};

SettingTextRow *emailTextRow(const QString &name, const QString &label, const QString &text,
                             std::function<void(QString)> onChanged, QWidget *parent, bool password = false)
{
    SettingTextRow::Options options;
    options.label = label;
    options.initialText = text;
    options.password = password;
    options.onChanged = std::move(onChanged);
    auto *row = new SettingTextRow(options, parent);
    row->setObjectName(name);
    return row;
}

void emailDigitsOnly(SettingTextRow *row)
{
    // The pattern also accepts empty text, so the field can be cleared while typing; the callbacks
    // of these rows turn the text into a number with numberOrZero(). The validator does the
    // enforcing, as the input method hint only suggests a keyboard. The row is the validator's
    // parent and deletes it.
    row->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), row));
    row->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
}

} // namespace

EmailNotifications::EmailNotifications(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"EmailNotifications"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    SettingsController &settings = SettingsController::instance();
    const SettingsState &state = settings.state();

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_switch = new DenseCheckboxRow(
        texts->emailNotificationsToggle(), texts->emailNotificationsToggleSubtitle(), state.notifyJobCompletion,
        [](bool value) { SettingsController::instance().updateNotifyJobCompletion(value); }, content);
    m_switch->setObjectName(u"notifyJobCompletion"_s);
    column->addWidget(m_switch);

    // Everything below the switch lives in this one widget, so refresh() can hide it all with a
    // single call when notifications are off.
    m_body = new QWidget(content);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    column->addWidget(m_body);

    // Service type.
    body->addWidget(SettingsCommon::heading(texts->emailServiceType(), m_body));
    body->addWidget(SettingsCommon::caption(texts->emailServiceTypeSubtitle(), m_body));
    auto *choices = new QHBoxLayout;
    choices->setSpacing(16);
    // The two radio buttons sit in different parent widgets, and Qt makes buttons exclusive by
    // itself only among siblings. The group is what links them.
    auto *group = new QButtonGroup(m_body);
    // Makes one radio button with its subtitle and stores the button in the member passed by
    // address. The outer lambda captures locals by reference and so may run only inside this
    // constructor; the click handler outlives it and therefore takes the type by value.
    const auto choice = [&](QRadioButton **button, const QString &name, const QString &title, const QString &subtitle,
                            EmailServiceType type) {
        auto *box = new QWidget(m_body);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(2);
        *button = new QRadioButton(title, box);
        (*button)->setObjectName(name);
        group->addButton(*button);
        boxLayout->addWidget(*button);
        QLabel *note = SettingsCommon::caption(subtitle, box);
        note->setContentsMargins(24, 0, 0, 0);
        boxLayout->addWidget(note);
        boxLayout->addStretch(1);
        // The clicked signal comes from the user's action and not from setChecked(), so refresh()
        // can set the buttons without writing the setting again.
        connect(*button, &QRadioButton::clicked, this,
                [type] { SettingsController::instance().updateEmailServiceType(type); });
        choices->addWidget(box, 1);
    };
    choice(&m_ownSmtp, u"ownSmtp"_s, texts->emailServiceOwnSmtp(), texts->emailServiceOwnSmtpSubtitle(),
           EmailServiceType::ownSmtp);
    choice(&m_relay, u"vantrelRelay"_s, texts->emailServiceVantrelRelay(), texts->emailServiceVantrelRelaySubtitle(),
           EmailServiceType::vantrelRelay);
    body->addLayout(choices);

    // The user's own server.
    auto *smtpFields = new QWidget(m_body);
    auto *smtpColumn = new QVBoxLayout(smtpFields);
    smtpColumn->setContentsMargins(0, 0, 0, 0);
    smtpColumn->setSpacing(10);
    auto *hostRow = new QHBoxLayout;
    hostRow->setSpacing(10);
    m_host = emailTextRow(
        u"smtpHost"_s, texts->emailNotificationsSmtpHost(), state.smtpHost,
        [](const QString &text) { SettingsController::instance().updateSmtpHost(text); }, smtpFields);
    m_port = emailTextRow(
        u"smtpPort"_s, texts->emailNotificationsSmtpPort(), QString::number(state.smtpPort),
        [this](const QString &text) {
            SettingsController::instance().updateSmtpPort(notifysettings::numberOrZero(text));
            // An emptied field shows the stored 0 even when 0 was stored before.
            refresh();
        },
        smtpFields);
    emailDigitsOnly(m_port);
    m_port->setFixedWidth(110);
    hostRow->addWidget(m_host, 1);
    hostRow->addWidget(m_port, 0, Qt::AlignTop);
    smtpColumn->addLayout(hostRow);
    m_username = emailTextRow(
        u"smtpUsername"_s, texts->emailNotificationsUsername(), state.smtpUsername,
        [](const QString &text) { SettingsController::instance().updateSmtpUsername(text); }, smtpFields);
    smtpColumn->addWidget(m_username);
    m_fromAddress = emailTextRow(
        u"smtpFromAddress"_s, texts->emailNotificationsFromAddress(), state.smtpFromAddress,
        [](const QString &text) { SettingsController::instance().updateSmtpFromAddress(text); }, smtpFields);
    smtpColumn->addWidget(m_fromAddress);
    m_password = emailTextRow(
        u"smtpPassword"_s, texts->emailNotificationsPassword(), state.smtpPassword,
        [](const QString &text) { SettingsController::instance().updateSmtpPassword(text); }, smtpFields, true);
    m_password->lineEdit()->setPlaceholderText(texts->emailNotificationsPasswordHint());
    smtpColumn->addWidget(m_password);
    // The container wraps the server fields as a group, which lets refresh() hide them together
    // while the relay is chosen.
    m_smtp = new TitledBorderContainer(smtpFields, texts->emailServiceSmtpSettings(), {}, false, m_body);
    m_smtp->setObjectName(u"smtpSettings"_s);
    body->addWidget(m_smtp);

    // Recipients.
    body->addWidget(SettingsCommon::heading(texts->emailNotificationsRecipients(), m_body));
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(6);
    m_recipientInput = new QLineEdit(m_body);
    m_recipientInput->setObjectName(u"recipientInput"_s);
    m_recipientInput->setPlaceholderText(texts->emailNotificationsRecipientsPlaceholder());
    m_recipientInput->setAccessibleName(texts->emailNotificationsRecipients());
    m_addRecipient = new QToolButton(m_body);
    m_addRecipient->setObjectName(u"addRecipient"_s);
    m_addRecipient->setProperty("role", u"iconButton"_s);
    m_addRecipient->setIcon(AppIcons::icon(u"add"_s, AppTheme::current().primary));
    m_addRecipient->setIconSize(QSize(20, 20));
    m_addRecipient->setCursor(Qt::PointingHandCursor);
    m_addRecipient->setToolTip(u"+"_s);
    inputRow->addWidget(m_recipientInput, 1);
    inputRow->addWidget(m_addRecipient);
    body->addLayout(inputRow);
    connect(m_recipientInput, &QLineEdit::returnPressed, this, &EmailNotifications::addRecipient);
    connect(m_addRecipient, &QToolButton::clicked, this, &EmailNotifications::addRecipient);
    m_chips = new QWidget(m_body);
    m_chips->setObjectName(u"recipientChips"_s);
    // Passing the parent installs the layout on m_chips, which then owns it; rebuildChips()
    // reaches it through layout().
    new EmailChipFlow(m_chips);
    body->addWidget(m_chips);
    body->addWidget(SettingsCommon::caption(texts->emailNotificationsRecipientsHelper(), m_body));

    // Size threshold.
    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(10);
    m_sizeLimit = emailTextRow(
        u"sizeLimit"_s, texts->emailNotificationsSizeLimit(), QString::number(state.notifyOnlyForJobsLargerThan),
        [this](const QString &text) {
            SettingsController::instance().updateNotifyOnlyForJobsLargerThan(notifysettings::numberOrZero(text));
            // As with the port, the direct call restores the stored number in the field even when
            // the update changed nothing.
            refresh();
        },
        m_body);
    emailDigitsOnly(m_sizeLimit);
    m_sizeUnit = new QComboBox(m_body);
    m_sizeUnit->setObjectName(u"sizeUnit"_s);
    // Each entry carries its enum value as item data. The handler below and refresh() both go by
    // that value, so neither depends on the order of the entries.
    for (NotificationSizeUnit unit : enumValues<NotificationSizeUnit>())
        m_sizeUnit->addItem(label(unit), int(unit));
    m_sizeUnit->setFixedWidth(90);
    // The activated signal is sent for a choice by the user, not when refresh() sets the index.
    connect(m_sizeUnit, &QComboBox::activated, this, [this](int index) {
        SettingsController::instance().updateNotifyOnlyForJobsUnit(
            NotificationSizeUnit(m_sizeUnit->itemData(index).toInt()));
    });
    sizeRow->addWidget(m_sizeLimit, 1);
    sizeRow->addWidget(m_sizeUnit, 0, Qt::AlignBottom);
    body->addLayout(sizeRow);
    body->addWidget(SettingsCommon::caption(texts->emailNotificationsSizeLimitHelper(), m_body));

    // Test.
    auto *testRow = new QHBoxLayout;
    testRow->setSpacing(10);
    m_sendTest = new QPushButton(texts->emailNotificationsSendTest(), m_body);
    m_sendTest->setObjectName(u"sendTestEmail"_s);
    m_sendTest->setCursor(Qt::PointingHandCursor);
    // The coroutine starts running at once, inside the click, up to its first real wait. The empty
    // callback is there because nothing is left to do here afterwards: sendTest() shows its own
    // outcome.
    connect(m_sendTest, &QPushButton::clicked, this, [this] { QCoro::connect(sendTest(), this, [] {}); });
    testRow->addWidget(m_sendTest);
    testRow->addWidget(SettingsCommon::caption(texts->emailNotificationsSendTestDisclaimer(), m_body), 1);
    body->addLayout(testRow);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitledBorderContainer(content, texts->emailNotifications(),
                                               texts->emailNotificationsSubtitle(), false, this));

    // These two steps come last because refresh() uses the widget members without null checks, so
    // all of them must exist by then. The first call also sets what the code above leaves open,
    // such as the chosen service, the size unit and which parts are visible.
    connect(&settings, &SettingsController::changed, this, &EmailNotifications::refresh);
    refresh();
}

void EmailNotifications::refresh()
{
    const SettingsState &state = SettingsController::instance().state();
    m_switch->setChecked(state.notifyJobCompletion);
    m_body->setVisible(state.notifyJobCompletion);
    {
        // An exclusive group refuses to uncheck its checked button. On a change from own server to
        // relay, the first setChecked(false) therefore has no effect, and it is checking the relay
        // button that clears the other one.
        const QSignalBlocker own(m_ownSmtp);
        const QSignalBlocker relay(m_relay);
        m_ownSmtp->setChecked(state.emailServiceType == EmailServiceType::ownSmtp);
        m_relay->setChecked(state.emailServiceType == EmailServiceType::vantrelRelay);
    }
    m_smtp->setVisible(state.emailServiceType == EmailServiceType::ownSmtp);
    m_host->setValue(state.smtpHost);
    m_port->setValue(QString::number(state.smtpPort));
    m_username->setValue(state.smtpUsername);
    m_fromAddress->setValue(state.smtpFromAddress);
    m_password->setValue(state.smtpPassword);
    m_sizeLimit->setValue(QString::number(state.notifyOnlyForJobsLargerThan));
    {
        const QSignalBlocker blocker(m_sizeUnit);
        m_sizeUnit->setCurrentIndex(m_sizeUnit->findData(int(state.notifyOnlyForJobsUnit)));
    }
    // This runs on every settings change, also for unrelated fields, so the chips are recreated
    // only when the list itself differs, in content or in order.
    if (m_shownChips != state.notificationRecipients)
        rebuildChips();
    // The same rule is checked again in sendTest(), because flushing the rows can change the
    // settings after the button was enabled.
    m_sendTest->setEnabled(notifysettings::emailTestReady(state));
}

void EmailNotifications::rebuildChips()
{
    const QStringList recipients = SettingsController::instance().state().notificationRecipients;
    m_shownChips = recipients;
    // The search must stay with direct children: a recursive one would also list each chip's label
    // and button, which are deleted with the chip and would then be deleted a second time.
    // findChildren() returns its own list, so deleting during the loop is fine. QLayout removes
    // the item of a deleted child widget by itself.
    for (QWidget *chip : m_chips->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete chip;
    for (const QString &address : recipients) {
        auto *chip = new QWidget(m_chips);
        chip->setObjectName(u"recipientChip"_s);
        chip->setProperty("role", u"chip"_s);
        chip->setAccessibleName(address);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 2, 4, 2);
        row->setSpacing(4);
        auto *text = new QLabel(address, chip);
        // The address is text the user typed. A QLabel left on automatic detection would render
        // something like <b>x</b> as formatting instead of showing it as it is.
        text->setTextFormat(Qt::PlainText);
        row->addWidget(text);
        auto *remove = new QToolButton(chip);
        remove->setObjectName(u"removeRecipient"_s);
        remove->setProperty("role", u"iconButton"_s);
        remove->setIcon(AppIcons::icon(u"close"_s, AppTheme::current().onSurface));
        remove->setIconSize(QSize(14, 14));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setAccessibleName(address);
        // The address is captured by value because the handler runs long after this loop and its
        // list are gone.
        connect(remove, &QToolButton::clicked, this, [this, address] { removeRecipient(address); });
        row->addWidget(remove);
        m_chips->layout()->addWidget(chip);
    }
    // On an empty list the widget is hidden, so the column gives it neither a row nor spacing. The
    // call after it tells the parent layout that the height may have changed.
    m_chips->setVisible(!recipients.isEmpty());
    m_chips->updateGeometry();
}

// Reached both by Enter and by the add button. Blank input is left as it is. Otherwise the field
// is cleared even when withRecipient() returns no list and nothing is stored. The new chip is not
// made here: it appears through the changed signal and refresh().
void EmailNotifications::addRecipient()
{
    const QString typed = m_recipientInput->text();
    if (typed.trimmed().isEmpty())
        return;
    if (const std::optional<QStringList> next
        = notifysettings::withRecipient(SettingsController::instance().state().notificationRecipients, typed))
        SettingsController::instance().updateNotificationRecipients(*next);
    m_recipientInput->clear();
}

// Removal goes by value, not by position: with a, b, a in the list, removing a leaves only b. The
// page is the context of the queued call, so Qt drops the call if the page is deleted first.
void EmailNotifications::removeRecipient(const QString &address)
{
    QStringList next = SettingsController::instance().state().notificationRecipients;
    next.removeAll(address);
    // The chip (and its button, which called this) goes at the next refresh: not while its click runs.
    QMetaObject::invokeMethod(
        this, [next] { SettingsController::instance().updateNotificationRecipients(next); }, Qt::QueuedConnection);
}

QCoro::Task<> EmailNotifications::sendTest()
{
    // What is still being typed counts.
    for (SettingTextRow *row : findChildren<SettingTextRow *>())
        row->flush();
    // A copy, taken after the flush so that it holds the latest input. The whole test works with
    // this one snapshot, even if settings are edited during the wait, and the password removed
    // from a failure message is the one the test was sent with.
    const SettingsState state = SettingsController::instance().state();
    const AppLocalizations *texts = AppLocalizations::of(this);
    if (!notifysettings::emailTestReady(state)) {
        SnackBar::show(this, texts->emailNotificationsMissingConfiguration(), emailSnackMs, SnackBar::Tone::error);
        co_return;
    }
    // The page can be closed while the mail is being sent. The pointer lives in the coroutine's
    // own frame and turns null when the page is deleted, so it must be checked after the wait
    // before any member or this is used.
    QPointer<EmailNotifications> self(this);
    const EmailSendResult result = co_await EmailService::sendTestEmail(this, state);
    if (!self)
        co_return;
    // The texts are looked up again after the wait rather than relying on the pointer taken before
    // it.
    texts = AppLocalizations::of(this);
    // The error flag is tested first and wins over success; it shows the same text as an
    // incomplete configuration. Only the last branch shows the message of the result, after it has
    // gone through withoutSecrets() with the password.
    if (result.error)
        SnackBar::show(this, texts->emailNotificationsMissingConfiguration(), emailSnackMs, SnackBar::Tone::error);
    else if (result.success)
        SnackBar::show(this, texts->emailNotificationsTestSuccess(), emailSnackMs, SnackBar::Tone::success);
    else
        SnackBar::show(this,
                       texts->emailNotificationsTestFailure(
                           notifysettings::withoutSecrets(result.message, { state.smtpPassword })),
                       emailSnackMs, SnackBar::Tone::error);
}
