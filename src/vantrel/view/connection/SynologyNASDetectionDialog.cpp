/*
 * Shows the NAS devices that SynologyDiscoveryService has found and turns the user's choice into
 * an answer for the remote form. The prompt opens the dialog only when devices are already known,
 * waits for it and passes its answer on. Inside the dialog, m_devices, m_foundDevices and
 * m_selectedRow are the state, and rebuildRows() makes the table anew from them, so they must be
 * set before it runs. The opt-out is written to the settings as soon as it is toggled, and again
 * when the dialog is closed by its buttons.
 */
#include "view/connection/SynologyNASDetectionDialog.h"

#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "model/NewRemoteProviderItem.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogSeam.h"
#include "view/components/SnackBar.h"
#include "view/components/UrlLauncher.h"
#include "view/connection/ConnectionRules.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel *nasLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

// Gives the table one row when nothing was found. Its port is shown as it stands here, but its
// texts are not: rebuildRows() puts translated ones in their place.
SynologyDevice SynologyNASDetectionDialog::placeholderDevice()
{
    return { u"No NAS found"_s, u"N/A"_s, u"N/A"_s, 5001, QString() };
}

SynologyNASDetectionDialog::SynologyNASDetectionDialog(QList<SynologyDevice> devices, QWidget *parent)
    : QDialog(parent)
    , m_devices(std::move(devices))
{
    setObjectName(u"SynologyNASDetectionDialog"_s);
    setModal(true);
    m_foundDevices = !m_devices.isEmpty();
    if (!m_foundDevices)
        m_devices = { placeholderDevice() };
    else
        m_selectedRow = 0;
    // The setting says that detection is on while the box says that it is off, so the value is
    // turned round here and again when it is stored.
    m_disableAutoDetection = !SettingsController::instance().state().autoDetectSynologyNAS;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 0);

    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    QPixmap pixmap(u":/assets/images/synology_icon.png"_s);
    // A picture that cannot be loaded gives a null pixmap, and the application's icon takes its
    // place.
    pixmap = pixmap.isNull() ? AppIcons::appIcon(30)
                             : pixmap.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    icon->setPixmap(pixmap);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    head->addWidget(icon);
    m_title = nasLabel(QString(), 18, QFont::Medium, this);
    head->addWidget(m_title, 1);
    m_rescan = new QPushButton(u"⟳"_s, this);
    m_rescan->setObjectName(u"rescanButton"_s);
    connect(m_rescan, &QPushButton::clicked, this, [this] { QCoro::connect(refreshDevices(), this, [] {}); });
    head->addWidget(m_rescan);
    auto *close = new QPushButton(u"✕"_s, this);
    close->setObjectName(u"closeButton"_s);
    connect(close, &QPushButton::clicked, this, &SynologyNASDetectionDialog::closePressed);
    head->addWidget(close);
    layout->addLayout(head);

    m_intro = nasLabel(QString(), 12, QFont::Normal, this);
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);
    // Any machine on the network can answer the query with the same bytes as a NAS.
    m_unverified = nasLabel(QString(), 10, QFont::Normal, this);
    m_unverified->setObjectName(u"unverifiedNote"_s);
    m_unverified->setWordWrap(true);
    layout->addWidget(m_unverified);
    layout->addSpacing(20);

    m_tableBox = new QWidget(this);
    m_table = new QGridLayout(m_tableBox);
    m_table->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableBox);
    layout->addSpacing(30);

    auto *methodRow = new QHBoxLayout;
    methodRow->addStretch(1);
    m_methodLabel = nasLabel(QString(), 12, QFont::Medium, this);
    methodRow->addWidget(m_methodLabel);
    m_method = new QComboBox(this);
    m_method->setObjectName(u"connectionMethod"_s);
    m_method->addItems(connectionMethods);
    connect(m_method, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_connectionMethod = text; });
    methodRow->addWidget(m_method);
    m_connect = new QPushButton(this);
    m_connect->setObjectName(u"connectButton"_s);
    connect(m_connect, &QPushButton::clicked, this, &SynologyNASDetectionDialog::connectPressed);
    methodRow->addWidget(m_connect);
    layout->addLayout(methodRow);
    layout->addSpacing(16);

    auto *foot = new QWidget(this);
    foot->setObjectName(u"optOutStrip"_s);
    // The strip and its line take the theme's inverse colours, so the line reads in either theme.
    foot->setProperty("role", u"inverseStrip"_s);
    foot->setAttribute(Qt::WA_StyledBackground);
    auto *footLayout = new QHBoxLayout(foot);
    m_optOut = new QCheckBox(foot);
    m_optOut->setObjectName(u"disableAutoDetection"_s);
    // Set before the signal is connected, so opening the dialog does not write the setting.
    m_optOut->setChecked(m_disableAutoDetection);
    connect(m_optOut, &QCheckBox::toggled, this, [this](bool checked) {
        m_disableAutoDetection = checked;
        persistAutoDetectionPreference();
    });
    footLayout->addWidget(m_optOut);
    footLayout->addStretch(1);
    layout->addWidget(foot);

    retranslate();
    // Four fifths of the parent window's width, held between 760 and 900: a window of 1000 gives
    // 800, one of 1200 gives 960 and is cut to 900, and one of 800 gives 640 and is raised to 760.
    // The height is taken after retranslate() has built the rows, so they count in it.
    const int width = parent ? qMin(900, int(parent->window()->width() * 0.8)) : 900;
    resize(qMax(width, 760), sizeHint().height());
}

// Deletes the table's widgets at once and builds them again, with the selection and the ports
// restored from the members. It must therefore not be called from a signal of a row's own widget,
// which would be destroyed while still emitting.
void SynologyNASDetectionDialog::rebuildRows()
{
    while (QLayoutItem *item = m_table->takeAt(0)) {
        // A layout item does not own its widget, so the two are deleted separately.
        delete item->widget();
        delete item;
    }
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QStringList titles = { texts->select(),
                                 texts->name(),
                                 texts->nasColumnIpAddress(),
                                 texts->nasColumnMacAddress(),
                                 texts->nasColumnDsmPort(),
                                 texts->nasColumnDsmLink() };
    for (int column = 0; column < titles.size(); ++column) {
        QLabel *title = nasLabel(titles.at(column), 10, QFont::DemiBold, m_tableBox);
        title->setAlignment(Qt::AlignCenter);
        m_table->addWidget(title, 0, column);
    }
    m_table->setColumnMinimumWidth(0, 60);
    m_table->setColumnStretch(1, 2);
    m_table->setColumnStretch(2, 2);
    m_table->setColumnStretch(3, 2);
    m_table->setColumnStretch(4, 1);
    m_table->setColumnMinimumWidth(5, 120);
    auto *group = new QButtonGroup(m_tableBox);
    for (int row = 0; row < m_devices.size(); ++row) {
        const SynologyDevice &device = m_devices.at(row);
        auto *radio = new QRadioButton(m_tableBox);
        radio->setObjectName(u"deviceRadio%1"_s.arg(row));
        // Checked before the signal is connected, so restoring the selection does not run the
        // handler.
        radio->setChecked(m_selectedRow == row);
        group->addButton(radio);
        // Choosing another row also toggles the former one off. Only the button that goes on
        // writes m_selectedRow, so the order of the two signals does not matter.
        connect(radio, &QRadioButton::toggled, this, [this, row](bool on) {
            if (on)
                m_selectedRow = row;
            m_connect->setEnabled(m_selectedRow.has_value());
        });
        m_table->addWidget(radio, row + 1, 0, Qt::AlignCenter);
        // The stand-in row speaks the user's language; found devices show what they answered.
        const QStringList cells = m_foundDevices
            ? QStringList { device.name, device.host, device.mac }
            : QStringList { texts->nasNoneFound(), texts->nasNotAvailable(), texts->nasNotAvailable() };
        for (int column = 0; column < cells.size(); ++column) {
            QLabel *cell = nasLabel(cells.at(column), 10, QFont::Normal, m_tableBox);
            cell->setAlignment(Qt::AlignCenter);
            cell->setObjectName(u"cell%1_%2"_s.arg(row).arg(column + 1));
            m_table->addWidget(cell, row + 1, column + 1);
        }
        // The field receives its number before its signal is connected, so building a row stores
        // nothing.
        auto *port = new QLineEdit(QString::number(device.dsmPort), m_tableBox);
        port->setObjectName(u"dsmPort%1"_s.arg(row));
        port->setAlignment(Qt::AlignCenter);
        port->setMaximumWidth(90);
        // Stores the port at each keystroke: typing 5000 stores 5, 50, 500 and then 5000. A text
        // that is no number, such as an empty field or "50a", is skipped and the last number stays
        // in force. The service is told too, by host, so the edited port is not known to this
        // dialog alone.
        connect(port, &QLineEdit::textChanged, this, [this, row](const QString &text) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (!ok || row >= m_devices.size())
                return;
            m_devices[row].dsmPort = value;
            SynologyDiscoveryService::instance().setDsmPort(m_devices.at(row).host, value);
        });
        m_table->addWidget(port, row + 1, 4, Qt::AlignCenter);
        auto *link = new QPushButton(texts->nasOpenDsm(), m_tableBox);
        link->setObjectName(u"openDsm%1"_s.arg(row));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        QFont linkFont = link->font();
        linkFont.setUnderline(true);
        link->setFont(linkFont);
        QPalette linkPalette = link->palette();
        linkPalette.setColor(QPalette::ButtonText, AppTheme::current().link);
        link->setPalette(linkPalette);
        // Captures the row and not the device, so the click uses the port as last edited.
        connect(link, &QPushButton::clicked, this, [this, row] { launchDSM(row); });
        m_table->addWidget(link, row + 1, 5, Qt::AlignCenter);
    }
    // Needed besides the radio handler, because refreshDevices() can set or clear the selection
    // without a button being toggled.
    m_connect->setEnabled(m_selectedRow.has_value());
    // The dialog's least height counts its wrapped paragraphs as they break at its least width (two or three
    // lines where the layout alone counts fewer): a dialog made as small as it goes would otherwise squeeze the
    // device rows, cutting the port fields and the "Open DSM" links in half.
    ensurePolished();
    layout()->invalidate();
    const int leastWidth = layout()->totalMinimumSize().width();
    setMinimumSize(leastWidth,
                   std::max(layout()->totalMinimumSize().height(), layout()->totalHeightForWidth(leastWidth)));
}

void SynologyNASDetectionDialog::retranslate()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    setWindowTitle(texts->nasDetectedTitle());
    m_title->setText(texts->nasDetectedTitle());
    m_rescan->setToolTip(texts->nasRescanTooltip());
    m_intro->setText(texts->nasDetectedIntro());
    m_unverified->setText(texts->nasUnverifiedNote());
    m_methodLabel->setText(texts->nasConnectionMethod());
    m_connect->setText(texts->nasConnectWithVantrel());
    m_optOut->setText(texts->nasDisableAutoDetection());
    rebuildRows();
}

void SynologyNASDetectionDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The check of m_title passes over a language change that arrives before the labels exist.
    if (event->type() == QEvent::LanguageChange && m_title)
        retranslate();
}

// Joins the device's address and its present port with a colon, so a port typed into the row takes
// effect without a rescan. If the launch is refused, the user is told in a snack bar.
void SynologyNASDetectionDialog::launchDSM(int row)
{
    if (row < 0 || row >= m_devices.size())
        return;
    const SynologyDevice &device = m_devices.at(row);
    if (!launchURL(device.url + u":"_s + QString::number(device.dsmPort)))
        SnackBar::show(this, AppLocalizations::of(this)->nasCouldNotLaunch(device.url), 3000);
}

void SynologyNASDetectionDialog::persistAutoDetectionPreference()
{
    SettingsController::instance().updateAutoDetectSynologyNAS(!m_disableAutoDetection);
}

// The old rows stay in place and usable while the scan runs, since m_devices is replaced only
// after it returns. The rescan button is off for that time, so it cannot start a second scan over
// the first.
QCoro::Task<> SynologyNASDetectionDialog::refreshDevices()
{
    QPointer<SynologyNASDetectionDialog> self(this);
    m_scanning = true;
    m_rescan->setEnabled(false);
    SynologyDiscoveryService &service = SynologyDiscoveryService::instance();
    service.clearDiscoveredDevices();
    co_await service.startDiscovery();
    // The dialog can be destroyed during the scan, and what follows touches its members.
    if (!self)
        co_return;
    m_devices = service.discoveredDevices();
    m_foundDevices = !m_devices.isEmpty();
    if (m_foundDevices) {
        // The former row number says nothing about the new list, so the selection starts again at
        // the first device, or is cleared below when there is none.
        m_selectedRow = 0;
    } else {
        m_devices = { placeholderDevice() };
        m_selectedRow.reset();
    }
    rebuildRows();
    m_scanning = false;
    m_rescan->setEnabled(true);
}

void SynologyNASDetectionDialog::connectPressed()
{
    if (!m_selectedRow || *m_selectedRow >= m_devices.size())
        return;
    persistAutoDetectionPreference();
    // The device is copied with its edited port, so the answer does not depend on the list
    // afterwards. It must be set before accept(), which ends the wait in showSynologyNASDialog().
    m_answer = SynologyNASAnswer { m_devices.at(*m_selectedRow), m_connectionMethod, m_disableAutoDetection };
    accept();
}

// Closes as accepted too, but with no device and no method. The opt-out still reaches the caller,
// and handSynologyAnswerToRemoteForm() stops before opening a form.
void SynologyNASDetectionDialog::closePressed()
{
    persistAutoDetectionPreference();
    m_answer = SynologyNASAnswer { std::nullopt, QString(), m_disableAutoDetection };
    accept();
}

// The dialog is a child of the context's window, which may take it along when it is destroyed
// during the wait. The guard notices that, and the result is then empty, as it is for a dialog
// that left no answer.
QCoro::Task<std::optional<SynologyNASAnswer>> showSynologyNASDialog(QWidget *context)
{
    auto *dialog = new SynologyNASDetectionDialog(SynologyDiscoveryService::instance().discoveredDevices(),
                                                  context ? context->window() : nullptr);
    QPointer<SynologyNASDetectionDialog> guard(dialog);
    co_await dialogseam::openAndWait(dialog);
    if (!guard)
        co_return std::nullopt;
    // Copied out before the dialog is released. deleteLater() leaves the deletion to the event
    // loop, because the dialog's own signal may still be running when this resumes.
    std::optional<SynologyNASAnswer> answer = guard->answer();
    guard->deleteLater();
    co_return answer;
}

void handSynologyAnswerToRemoteForm(QWidget *context, const std::optional<SynologyNASAnswer> &answer,
                                    std::function<void()> onSaved)
{
    if (!answer)
        return;
    // Comes before the check for a device, so an answer that only closes the dialog still has its
    // opt-out applied. A ticked box gives true here and stores false.
    if (answer->disableAutoDetection)
        SettingsController::instance().updateAutoDetectSynologyNAS(!*answer->disableAutoDetection);
    if (!answer->device || answer->connectionMethod.isEmpty())
        return;
    const QString type = connectionrules::synologyBackendType(answer->connectionMethod);
    bool offered = false;
    for (const NewRemoteProviderItem &item : getNewRemoteProviderItems()) {
        // Both sides are in lower case, so a method "WebDAV" becomes "webdav" and matches a
        // provider of that name however it is capitalised. If none matches, no form opens and
        // onSaved is not called.
        if (item.providerInfo.baseProvider.toLower() == type) {
            offered = true;
            break;
        }
    }
    if (!offered || !SynologyHandOff::openRemoteForm)
        return;
    SynologyHandOff::openRemoteForm(context, type, answer->device->name,
                                    connectionrules::synologyPrefill(*answer->device, answer->connectionMethod),
                                    std::move(onSaved));
}

// Asks at most once per call and does not wait for a better moment: it gives up if the page is
// hidden or another modal dialog is open. It starts no scan and relies on what the service already
// holds.
QCoro::Task<> showSynologyPromptIfFound(QWidget *page)
{
    QPointer<QWidget> guard(page);
    if (!guard || !guard->isVisible() || QApplication::activeModalWidget())
        co_return;
    if (SynologyDiscoveryService::instance().discoveredDevices().isEmpty())
        co_return;
    const std::optional<SynologyNASAnswer> answer = co_await showSynologyNASDialog(guard);
    if (!guard)
        co_return;
    // The callback may run long after this coroutine has ended, so it carries its own guarded
    // pointer and repaints the page only if that still exists.
    handSynologyAnswerToRemoteForm(guard, answer, [guard] {
        if (guard)
            guard->update();
    });
}
