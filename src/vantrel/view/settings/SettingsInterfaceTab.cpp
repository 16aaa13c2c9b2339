/*
 * Builds the page of interface settings and the scrolling tab that holds it with the notification
 * pages. Data runs in a loop: a control's callback hands the new value to the SettingsController
 * singleton, and on the controller's changed signal refresh() sets the check boxes from the state.
 * Rows that show one bool of the state are kept in m_flags with a pointer to that member, so one
 * loop serves them, while the job type boxes are handled by name. The theme colour drop-down works
 * by position, so its labels, icons and themeColorChoices() must share one order.
 */
#include "view/settings/SettingsInterfaceTab.h"

#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "view/settings/ChatNotificationsPages.h"
#include "view/settings/EmailNotificationsPage.h"
#include "view/settings/SettingsCommon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QPixmap colourSquare(quint32 argb)
{
    QPixmap square(24, 24);
    // The value is read as 0xAARRGGBB: 0xFF00BCD4 gives alpha 255, red 0, green 188 and blue 212.
    // fromRgba() keeps the alpha byte, which QColor's plain QRgb constructor ignores.
    square.fill(QColor::fromRgba(argb));
    return square;
}

// A theme colour's name as the dropdown shows it, in the interface language; blue for another colour.
QString themeColorText(const AppLocalizations *texts, quint32 argb)
{
    // All 32 bits are compared, so a listed colour with another alpha, such as 0x804CAF50, matches
    // no case and reads as blue.
    switch (argb) {
    case 0xFF00BCD4u:
        return texts->colorCyan();
    case 0xFF2196F3u:
        return texts->colorBlue();
    case 0xFF4CAF50u:
        return texts->colorGreen();
    case 0xFFFFEB3Bu:
        return texts->colorYellow();
    case 0xFFF44336u:
        return texts->colorRed();
    case 0xFF9C27B0u:
        return texts->colorPurple();
    case 0xFFFF9800u:
        return texts->colorOrange();
    }
    return texts->colorBlue();
}

} // namespace

// The position in this list is what links a drop-down entry to its colour. A colour added here
// also needs a case in themeColorText(): without one its entry would read as blue, and the lookup
// by text in the constructor would find the earlier blue entry instead.
QList<InterfaceSettingsPage::ThemeColorChoice> InterfaceSettingsPage::themeColorChoices()
{
    return {
        { u"Cyan"_s, 0xFF00BCD4u },   { u"Blue"_s, 0xFF2196F3u }, { u"Green"_s, 0xFF4CAF50u },
        { u"Yellow"_s, 0xFFFFEB3Bu }, { u"Red"_s, 0xFFF44336u },  { u"Purple"_s, 0xFF9C27B0u },
        { u"Orange"_s, 0xFFFF9800u },
    };
}

QString InterfaceSettingsPage::themeColorLabel(quint32 argb)
{
    for (const ThemeColorChoice &choice : themeColorChoices()) {
        if (choice.argb == argb)
            return choice.label;
    }
    return u"Blue"_s;
}

InterfaceSettingsPage::InterfaceSettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"Interface"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    SettingsController &settings = SettingsController::instance();
    const SettingsState &state = settings.state();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Any mode other than dark shows as unticked, and unticking the row stores light.
    m_darkMode = new DenseCheckboxRow(
        texts->darkMode(), texts->darkModeDescription(), state.themeMode == ThemeMode::dark,
        [](bool dark) { SettingsController::instance().updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light); });
    m_darkMode->setObjectName(u"darkMode"_s);
    column->addWidget(m_darkMode);

    column->addWidget(SettingsCommon::heading(texts->themeColor(), this));
    QStringList labels;
    for (const ThemeColorChoice &choice : themeColorChoices())
        labels << themeColorText(texts, choice.argb);
    // The initial value comes from the same function as the labels, so it matches an entry even
    // for a colour outside the list, which reads as blue. The callback keeps its own copy of the
    // labels because it runs long after this constructor's local list is gone.
    m_themeColor = new DropdownFormField(
        texts->themeSubtitle(), labels, themeColorText(texts, state.themeColor), [labels](const QString &chosen) {
            // The chosen text is turned back into a colour through its index: the third label
            // gives index 2, and the third choice is 0xFF4CAF50. A text that is not among the
            // labels gives -1 and stores nothing.
            const qsizetype at = labels.indexOf(chosen);
            if (at >= 0)
                SettingsController::instance().updateThemeColor(themeColorChoices().at(at).argb);
        });
    m_themeColor->setObjectName(u"themeColor"_s);
    QComboBox *combo = m_themeColor->comboBox();
    combo->setIconSize(QSize(24, 24));
    // Item i must stand for choice i, and at(i) needs an index inside the list, so the drop-down
    // may not hold more items than there are choices.
    for (int i = 0; i < combo->count(); ++i) {
        const quint32 argb = themeColorChoices().at(i).argb;
        combo->setItemIcon(i, colourSquare(argb));
        combo->setItemData(i, QColor::fromRgba(argb), Qt::ForegroundRole);
    }
    column->addWidget(m_themeColor);

    m_confirmDragAndDrop = new DenseCheckboxRow(
        texts->settingsConfirmDragAndDrop(), texts->settingsConfirmDragAndDropDescription(), state.confirmDragAndDrop,
        [](bool value) { SettingsController::instance().updateConfirmDragAndDrop(value); });
    m_confirmDragAndDrop->setObjectName(u"confirmDragAndDrop"_s);
    column->addWidget(m_confirmDragAndDrop);
    // Registering the row here is what makes refresh() update it; a row left out would keep its
    // old tick when the setting changes elsewhere.
    m_flags.append({ m_confirmDragAndDrop, &SettingsState::confirmDragAndDrop });

    auto *jobTypes = new QWidget(this);
    auto *jobTypesRow = new QHBoxLayout(jobTypes);
    jobTypesRow->setContentsMargins(0, 0, 0, 0);
    jobTypesRow->setSpacing(24);
    // These are plain QCheckBox objects, not DenseCheckboxRow, so they cannot go into m_flags and
    // refresh() sets them one by one.
    m_download = SettingsCommon::jobTypeCheckbox(texts->download(), state.showDownloadJobs, [](bool value) {
        SettingsController::instance().updateShowDownloadJobs(value);
    });
    m_upload = SettingsCommon::jobTypeCheckbox(texts->upload(), state.showUploadJobs, [](bool value) {
        SettingsController::instance().updateShowUploadJobs(value);
    });
    m_sync = SettingsCommon::jobTypeCheckbox(texts->sync(), state.showSyncJobs, [](bool value) {
        SettingsController::instance().updateShowSyncJobs(value);
    });
    m_download->setObjectName(u"showDownloadJobs"_s);
    m_upload->setObjectName(u"showUploadJobs"_s);
    m_sync->setObjectName(u"showSyncJobs"_s);
    for (QCheckBox *box : { m_download, m_upload, m_sync })
        jobTypesRow->addWidget(box);
    jobTypesRow->addStretch(1);
    column->addWidget(new TitledBorderContainer(jobTypes, texts->showJobTypes(), texts->showJobTypesSubtitle()));

    // Pairs the state member a row reads with the controller method that writes it. The two must
    // belong to the same setting, as the compiler accepts any bool member with any setter that
    // takes a bool.
    struct DialogSwitch
    {
        QString title;
        QString subtitle;
        bool SettingsState::*field;
        void (SettingsController::*setter)(bool);
        QString name;
    };
    const QList<DialogSwitch> switches {
        { texts->showJobStateLog(), texts->showJobStateLogSubtitle(), &SettingsState::showJobStateLog,
          &SettingsController::updateShowJobStateLog, u"showJobStateLog"_s },
        { texts->showComparisonCompleted(), texts->showComparisonCompletedSubtitle(),
          &SettingsState::showComparisonCompleted, &SettingsController::updateShowComparisonCompleted,
          u"showComparisonCompleted"_s },
        { texts->confirmDeleteFilesCompare(), texts->confirmDeleteFilesCompareSubtitle(),
          &SettingsState::confirmDeleteFilesCompare, &SettingsController::updateConfirmDeleteFilesCompare,
          u"confirmDeleteFilesCompare"_s },
        { texts->showSyncCompletionNotification(), texts->showSyncCompletionNotificationSubtitle(),
          &SettingsState::showSyncCompletedNotification, &SettingsController::updateShowSyncCompletionNotification,
          u"showSyncCompletionNotification"_s },
        { texts->showNetworkErrorDialog(), texts->showNetworkErrorDialogSubtitle(),
          &SettingsState::showNetworkErrorDialog, &SettingsController::updateShowNetworkErrorDialog,
          u"showNetworkErrorDialog"_s },
    };
    auto *dialogs = new QWidget(this);
    auto *dialogsColumn = new QVBoxLayout(dialogs);
    dialogsColumn->setContentsMargins(0, 0, 0, 0);
    dialogsColumn->setSpacing(6);
    for (const DialogSwitch &entry : switches) {
        // The setter is copied into the callback, since entry refers to a list that ends with the
        // constructor. The member pointer is applied to the state once here, and again by
        // refresh() through m_flags.
        auto *row = new DenseCheckboxRow(
            entry.title, entry.subtitle, state.*(entry.field),
            [setter = entry.setter](bool value) { (SettingsController::instance().*setter)(value); });
        row->setObjectName(entry.name);
        dialogsColumn->addWidget(row);
        m_flags.append({ row, entry.field });
    }
    column->addWidget(
        new TitledBorderContainer(dialogs, texts->notificationDialogs(), texts->notificationDialogsSubtitle()));

    auto *help = new DenseCheckboxRow(texts->showRcloneHelp(), texts->showRcloneHelpSubtitle(), state.showRcloneHelp,
                                      [](bool value) { SettingsController::instance().updateShowRcloneHelp(value); });
    help->setObjectName(u"showRcloneHelp"_s);
    column->addWidget(help);
    m_flags.append({ help, &SettingsState::showRcloneHelp });

    // Connected last, because refresh() uses the control pointers without checking them for null.
    connect(&settings, &SettingsController::changed, this, &InterfaceSettingsPage::refresh);
}

void InterfaceSettingsPage::refresh()
{
    const SettingsState &state = SettingsController::instance().state();
    m_darkMode->setChecked(state.themeMode == ThemeMode::dark);
    m_themeColor->setValue(themeColorLabel(state.themeColor));
    for (const auto &[box, value] :
         { std::pair { m_download, state.showDownloadJobs }, std::pair { m_upload, state.showUploadJobs },
           std::pair { m_sync, state.showSyncJobs } }) {
        // With its signals blocked the box cannot report this change as if the user had made it,
        // so showing a value does not store it again.
        const QSignalBlocker blocker(box);
        box->setChecked(value);
    }
    // The row and its member pointer travel as a pair, so the order of m_flags does not matter.
    // as_const keeps the loop from detaching the list.
    for (const auto &[row, field] : std::as_const(m_flags))
        row->setChecked(state.*field);
}

SettingsInterfaceTab::SettingsInterfaceTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"SettingsInterfaceTab"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // scrollingColumn() fills this pointer with the layout inside the scroll area; it has to run
    // before the first page is added.
    QVBoxLayout *column = nullptr;
    layout->addWidget(SettingsCommon::scrollingColumn(this, &column));
    column->addWidget(new InterfaceSettingsPage(this));
    column->addWidget(new EmailNotifications(this));
    column->addWidget(new TelegramNotifications(this));
    column->addWidget(new SlackNotifications(this));
    column->addWidget(new DiscordNotifications(this));
    // The stretch takes the spare height, so the pages stay together at the top when the window is
    // taller than they are.
    column->addStretch(1);
}
