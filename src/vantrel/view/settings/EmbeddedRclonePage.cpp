/*
 * Builds the page out of setting rows and keeps them in step with SettingsController. Most rows
 * hand an edit straight to an update call there; the controller's changed signal then runs
 * refresh(), which takes a new snapshot into m_state, asks RcloneSettingsRecord whether a restart
 * is due and writes the values back into the rows. Two edits need more than a stored value and run
 * as coroutines: restarting rclone, and moving the database, which stores its folder only after
 * the move has succeeded. Both can outlive the page while they wait, so they hold a QPointer to it
 * and test that before touching a widget.
 */
#include "view/settings/EmbeddedRclonePage.h"

#include "controller/settings/RcloneSettingsRecord.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/DatabaseRelocation.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/SharedDialogs.h"
#include "view/settings/SettingRows.h"
#include "view/settings/SettingsCommon.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Marks the row as a location, so the row adds the colon to its label and reserves room for a
// browse button even with Browse::none. Reports come after a pause in typing unless the caller
// asks for another commit mode.
SettingTextRow *locationRow(const QString &name, const QString &label, const QString &subtitle, const QString &text,
                            SettingTextRow::Browse browse, std::function<void(QString)> onChanged, QWidget *parent,
                            SettingTextRow::Commit commit = SettingTextRow::Commit::afterPause)
{
    SettingTextRow::Options options;
    options.label = label;
    options.description = subtitle;
    options.initialText = text;
    options.location = true;
    options.browse = browse;
    options.commit = commit;
    options.onChanged = std::move(onChanged);
    auto *row = new SettingTextRow(options, parent);
    row->setObjectName(name);
    return row;
}

// The row adds a colon only to location labels, so callers of this helper append their own. With
// password set, the field is masked and gets an eye button.
SettingTextRow *textRow(const QString &name, const QString &label, const QString &description, const QString &text,
                        bool password, std::function<void(QString)> onChanged, QWidget *parent)
{
    SettingTextRow::Options options;
    options.label = label;
    options.description = description;
    options.initialText = text;
    options.password = password;
    options.onChanged = std::move(onChanged);
    auto *row = new SettingTextRow(options, parent);
    row->setObjectName(name);
    return row;
}

SettingTextRow::Browse configBrowse(const SettingsState &state)
{
    return state.localRcloneConfigLocation.isEmpty() ? SettingTextRow::Browse::file : SettingTextRow::Browse::folder;
}

// The titles are also the keys of the dropdown: the chosen title is compared with title(level) to
// find the level again, so two levels must not share a title.
QStringList logLevelTitles()
{
    QStringList titles;
    for (RcloneLogLevel level : enumValues<RcloneLogLevel>())
        titles << title(level);
    return titles;
}

// Adding a row to the layout makes the box its parent, so the box owns the rows from then on,
// whatever parent they were created with.
QWidget *column(QWidget *parent, const QList<QWidget *> &rows)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget *row : rows)
        layout->addWidget(row);
    return box;
}

// What becomes of the database found in the folder the user moves the database to; none: keep the current
// folder (also when the question is closed).
QCoro::Task<std::optional<ExistingDatabase>> askAboutExistingDatabase(const AppLocalizations *texts, QString folder)
{
    // The button actions write the answer and the coroutine reads it after the dialog has closed.
    // Shared ownership keeps the value alive for whichever of the two lasts longer.
    auto chosen = std::make_shared<std::optional<ExistingDatabase>>();
    // Makes one action per answer: choosing(ExistingDatabase::use) returns a callback that stores
    // use when its button is pressed.
    const auto choosing = [chosen](ExistingDatabase answer) { return [chosen, answer] { *chosen = answer; }; };
    const QList<ButtonAction> actions {
        ButtonAction { texts->databaseUseFound(), choosing(ExistingDatabase::use), true },
        ButtonAction { texts->databaseReplaceFound(), choosing(ExistingDatabase::replace), true },
        ButtonAction::closing(texts->databaseKeepCurrentFolder(), false),
    };
    const QString message = texts->databaseFoundInFolder(QDir::toNativeSeparators(relocationDestinationFile(folder)));
    const bool answered = co_await showChoiceDialog(texts->warning(), message, actions, true);
    // An answer counts only if the dialog was answered with true; otherwise the result is none,
    // which moveDatabase() takes as keeping the current folder.
    co_return answered ? *chosen : std::nullopt;
}

// The database folder as the field shows it: the setting, or where the database is when the setting is
// still empty (a first start stores the folder after the settings were read).
QString shownDatabaseFolder(const SettingsState &state)
{
    // A setting of blanks only counts as empty, so "  " shows the folder in use rather than a
    // blank field.
    if (!state.databaseFolder.trimmed().isEmpty())
        return state.databaseFolder;
    return QDir::toNativeSeparators(currentDatabaseFolder());
}

} // namespace

EmbeddedRclonePage::EmbeddedRclonePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"EmbeddedRclone"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    SettingsController &settings = SettingsController::instance();
    m_state = settings.state();
    RcloneSettingsRecord &record = RcloneSettingsRecord::instance();
    m_restartRequired = record.isChanged();
    // The record receives the current state before refresh(), at the end of the constructor, asks
    // it what differs.
    record.takeBaseline(m_state);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(4);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 16, 0);
    m_warning = new QWidget(this);
    m_warning->setObjectName(u"restartWarning"_s);
    auto *warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    auto *warningIcon = new QLabel(m_warning);
    warningIcon->setPixmap(AppIcons::pixmap(u"warning"_s, 20, AppTheme::current().error, devicePixelRatioF()));
    auto *warningText = new QLabel(texts->rcloneRestartRequired(), m_warning);
    // Plain text keeps a label from reading characters such as "<" in a translation as markup.
    warningText->setTextFormat(Qt::PlainText);
    warningText->setWordWrap(true);
    warningText->setProperty("role", u"error"_s);
    warningRow->addWidget(warningIcon);
    warningRow->addWidget(warningText, 1);
    bar->addWidget(m_warning, 1);
    auto *restart = new QPushButton(texts->restartEmbeddedRclone(), this);
    restart->setObjectName(u"restartEmbeddedRclone"_s);
    restart->setProperty("role", u"dialogButton"_s);
    restart->setCursor(Qt::PointingHandCursor);
    // The coroutine starts with the click. Passing the page as context ties only the empty
    // continuation to it; restartRclone() itself checks whether the page still exists.
    connect(restart, &QPushButton::clicked, this, [this] { QCoro::connect(restartRclone(), this, [] {}); });
    bar->addWidget(restart, 0, Qt::AlignRight);
    outer->addLayout(bar);

    // scrollingColumn() sets this pointer to the layout inside the scroll area, so rows can be
    // added only after the call.
    QVBoxLayout *rows = nullptr;
    outer->addWidget(SettingsCommon::scrollingColumn(this, &rows), 1);

    m_killWithApp = new DenseCheckboxRow(
        texts->stopRcloneOnAppExit(), texts->stopRcloneOnAppExitSubtitle(), m_state.killRcloneWithApp,
        [](bool value) { SettingsController::instance().updateKillRcloneWithApp(value); });
    m_killWithApp->setObjectName(u"stopRcloneOnAppExit"_s);
    rows->addWidget(m_killWithApp);

    using Browse = SettingTextRow::Browse;
    m_rcloneLocation = locationRow(
        u"localRcloneLocation"_s, texts->localRcloneLocation(), texts->localRcloneLocationSubtitle(),
        m_state.localRcloneLocation, Browse::file,
        [](const QString &path) { SettingsController::instance().updateLocalRcloneLocation(path); }, this);
    m_configLocation = locationRow(
        u"localRcloneConfigLocation"_s, texts->localRcloneConfigLocation(), texts->localRcloneConfigLocationSubtitle(),
        m_state.localRcloneConfigLocation, configBrowse(m_state),
        [](const QString &path) { SettingsController::instance().updateLocalRcloneConfigLocation(path); }, this);
    // Each report of this row starts a move of the database, so it commits on finish: with a pause
    // after "/data" on the way to "/data/db", the other mode would move it to "/data" first. The
    // continuation hangs on qApp rather than the page because a move may still be running when the
    // page goes.
    m_databaseFolder = locationRow(
        u"databaseFolder"_s, texts->databaseFolder(), texts->databaseFolderSubtitle(), shownDatabaseFolder(m_state),
        Browse::folder, [this](const QString &folder) { QCoro::connect(moveDatabase(folder), qApp, [] {}); }, this,
        SettingTextRow::Commit::onFinish);
    m_downloadFolder = locationRow(
        u"defaultDownloadFolder"_s, texts->defaultDownloadFolder(), texts->defaultDownloadFolderSubtitle(),
        m_state.defaultDownloadFolder, Browse::folder,
        [](const QString &folder) { SettingsController::instance().updateDefaultDownloadFolder(folder); }, this);
    m_uploadFolder = locationRow(
        u"defaultUploadFolder"_s, texts->defaultUploadFolder(), texts->defaultUploadFolderSubtitle(),
        m_state.defaultUploadFolder, Browse::folder,
        [](const QString &folder) { SettingsController::instance().updateDefaultUploadFolder(folder); }, this);
    rows->addWidget(new TitledBorderContainer(
        column(this, { m_rcloneLocation, m_configLocation, m_databaseFolder, m_downloadFolder, m_uploadFolder }),
        texts->pathSettings()));

    m_globalFlags = textRow(
        u"rcloneGlobalFlags"_s, texts->globalFlag() + u':', texts->globalFlagDescription(), m_state.rcloneGlobalFlags,
        false, [](const QString &flags) { SettingsController::instance().updateRcloneGlobalFlags(flags); }, this);
    m_configPassword = textRow(
        u"rcloneConfigPassword"_s, texts->rcloneConfigPassword() + u':', texts->rcloneConfigPasswordDescription(),
        m_state.rcloneConfigPassword, true,
        [](const QString &password) { SettingsController::instance().updateRcloneConfigPassword(password); }, this);
    rows->addWidget(
        new TitledBorderContainer(column(this, { m_globalFlags, m_configPassword }), texts->advancedOptions()));

    m_logEnabled = new DenseCheckboxRow(
        texts->embeddedRcloneLogEnabled(), texts->embeddedRcloneLogEnabledSubtitle(), m_state.rcloneLogEnabled,
        [](bool value) { SettingsController::instance().updateRcloneLogEnabled(value); });
    m_logEnabled->setObjectName(u"embeddedRcloneLogEnabled"_s);
    m_logFolder = locationRow(
        u"rcloneLogFolder"_s, texts->rcloneLogFolder(), texts->rcloneLogFolderSubtitle(), m_state.rcloneLogFolder,
        Browse::folder, [](const QString &folder) { SettingsController::instance().updateRcloneLogFolder(folder); },
        this);
    m_logFileName = locationRow(
        u"logFileName"_s, texts->logFileName(), texts->logFileNameSubtitle(), m_state.rcloneLogFileName, Browse::none,
        [](const QString &name) { SettingsController::instance().updateRcloneLogFileName(name); }, this);
    auto *levelLabel = SettingsCommon::heading(texts->embeddedRcloneLogLevel() + u':', this);
    m_logLevel = new DropdownFormField(texts->rcloneLogLevelSubtitle(), logLevelTitles(), title(m_state.rcloneLogLevel),
                                       [](const QString &chosen) {
                                           // Turns the title back into its level by comparing it
                                           // with each one in turn; a text that matches no title
                                           // changes nothing.
                                           for (RcloneLogLevel level : enumValues<RcloneLogLevel>()) {
                                               if (title(level) == chosen)
                                                   SettingsController::instance().updateRcloneLogLevel(level);
                                           }
                                       });
    m_logLevel->setObjectName(u"rcloneLogLevel"_s);
    rows->addWidget(
        new TitledBorderContainer(column(this, { m_logEnabled, m_logFolder, m_logFileName, levelLabel, m_logLevel }),
                                  texts->loggingConfiguration()));
    rows->addStretch(1);

    // The first refresh() is part of the construction: it decides whether the warning shows and
    // disables the log folder, file name and level when logging is off. Nothing above sets these.
    connect(&settings, &SettingsController::changed, this, &EmbeddedRclonePage::refresh);
    refresh();
}

// Runs after each settings change, including those made by this page's own rows. Writing a value
// into a text row does not report it back, so this causes no further update from there, and a row
// with unfinished typing keeps its text.
void EmbeddedRclonePage::refresh()
{
    m_state = SettingsController::instance().state();
    RcloneSettingsRecord &record = RcloneSettingsRecord::instance();
    // One result goes to the member, the record and the warning, so the three agree after each
    // redraw.
    m_restartRequired = record.differs(m_state);
    record.mark(m_restartRequired);
    m_warning->setVisible(m_restartRequired);

    m_killWithApp->setChecked(m_state.killRcloneWithApp);
    m_rcloneLocation->setValue(m_state.localRcloneLocation);
    m_configLocation->setValue(m_state.localRcloneConfigLocation);
    m_configLocation->setBrowse(configBrowse(m_state));
    // Goes through shownDatabaseFolder() like the constructor; the raw setting would blank the
    // field as long as no folder is stored.
    m_databaseFolder->setValue(shownDatabaseFolder(m_state));
    m_downloadFolder->setValue(m_state.defaultDownloadFolder);
    m_uploadFolder->setValue(m_state.defaultUploadFolder);
    m_globalFlags->setValue(m_state.rcloneGlobalFlags);
    m_configPassword->setValue(m_state.rcloneConfigPassword);
    m_logEnabled->setChecked(m_state.rcloneLogEnabled);
    m_logFolder->setValue(m_state.rcloneLogFolder);
    m_logFileName->setValue(m_state.rcloneLogFileName);
    m_logLevel->setValue(title(m_state.rcloneLogLevel));
    // With logging off these rows still receive their values but cannot be edited; switching it on
    // brings them back through the next refresh().
    m_logFolder->setRowEnabled(m_state.rcloneLogEnabled);
    m_logFileName->setRowEnabled(m_state.rcloneLogEnabled);
    m_logLevel->setEnabled(m_state.rcloneLogEnabled);
}

// Asks first, then restarts with a snapshot of the settings, and tells the record about that
// snapshot only if the start succeeded. After a refusal or a failed start nothing is committed, so
// a pending restart warning stays.
QCoro::Task<> EmbeddedRclonePage::restartRclone()
{
    SettingsCommon::logUsageEvent(u"click_restart_rclone"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QList<ButtonAction> actions { ButtonAction::closing(texts->proceed(), true),
                                        ButtonAction::closing(texts->cancel(), false) };
    // The page can be destroyed while the question is open; the pointer then becomes null and the
    // restart is dropped.
    QPointer<EmbeddedRclonePage> self(this);
    const bool proceed = co_await showChoiceDialog(texts->warning(), texts->confirmRestartRclone(), actions);
    if (!proceed || !self)
        co_return;
    // A copy, because refresh() may replace m_state while the restart is running. If a flag
    // changes from A to B meanwhile, rclone was started with A, and A is what must be committed;
    // the refresh afterwards then compares B with it.
    const SettingsState state = m_state;
    const RcloneStartResponse response = co_await SettingsCommon::handleProceedRestart(state);
    if (!response.success)
        co_return;
    // Committed even if the page has gone, since rclone has restarted either way; only the redraw
    // needs the page.
    RcloneSettingsRecord::instance().commit(state);
    if (self)
        refresh();
}

// Tries a plain move first, asks the user only if the destination already holds a database, and
// then tries again with the answer. Success stores the folder; failure shows a message and puts
// the old folder back into the field. The folder is taken by value because it is used after the
// coroutine has been suspended, when the caller's string may be gone.
QCoro::Task<> EmbeddedRclonePage::moveDatabase(QString folder)
{
    QPointer<EmbeddedRclonePage> self(this);
    // This and the texts are fetched before the first wait: afterwards the page may no longer
    // exist, and m_state may have changed.
    const QString drawnFolder = shownDatabaseFolder(m_state);
    const AppLocalizations *texts = AppLocalizations::of(this);
    bool relocated = co_await relocateDatabaseTo(folder);
    std::optional<ExistingDatabase> answer;
    if (!relocated && relocationErrorCode() == u"destination_exists"_s) {
        // The folder holds another database: only the user knows which of the two holds the data that
        // matters. Nothing has changed until the answer; keeping the current folder changes nothing.
        if (self)
            answer = co_await askAboutExistingDatabase(texts, folder);
        // No answer covers three cases: the user kept the current folder, closed the question, or
        // the page went before it could be asked. In each the setting stays as it was.
        if (!answer) {
            if (self)
                m_databaseFolder->resetValue(drawnFolder);
            co_return;
        }
        // The second attempt can fail as well, for example on a full disk; it then ends in the
        // same messages as a failed first one.
        relocated = co_await relocateDatabaseTo(folder, *answer);
    }
    const QList<ButtonAction> actions { ButtonAction::closing(texts->ok(), true) };
    if (relocated && folder.trimmed().isEmpty()) {
        // An empty setting would send the next start to the default folder, away from the database.
        if (self)
            m_databaseFolder->resetValue(drawnFolder);
        co_return;
    }
    if (relocated) {
        // The folder as the database uses it ("~" expanded), so that the next start finds the same file.
        const QString stored = absoluteDatabaseFolder(folder).value_or(folder);
        SettingsController::instance().updateDatabaseFolder(stored);
        // A typed "~/db" is stored as an absolute path, so the field is redrawn with the stored
        // form. When both are equal the field already shows it.
        if (self && stored != folder)
            m_databaseFolder->resetValue(shownDatabaseFolder(SettingsController::instance().state()));
        // After a plain move answer is empty and compares unequal, so the notice about the kept
        // copy appears only when the user chose to replace the found database.
        if (answer == ExistingDatabase::replace) {
            const QString kept = texts->databaseReplacedKeptAs(QDir::toNativeSeparators(relocationBackupPath()));
            QCoro::connect(showChoiceDialog(texts->notice(), kept, actions, true), qApp, [](bool) {});
        }
        co_return;
    }
    // Read after the last attempt, so it describes the second one if there were two. A code
    // without its own text, or none at all, falls through to the general message, which carries
    // the error text.
    const QString code = relocationErrorCode().value_or(QString());
    const QString message = code == u"permission_denied"_s ? texts->databaseSetPathPermissionErrorMsg()
        : code == u"disk_full"_s                           ? texts->databaseSetPathDiskFullMsg()
        : code == u"runs_in_flight"_s                      ? texts->databaseMoveWhileRunning()
        : code == u"not_absolute"_s                        ? texts->databaseFolderNotAbsolute(folder.trimmed())
        : code == u"not_main_window"_s                     ? texts->databaseMoveInMainWindow()
        : code == u"not_our_database"_s
        ? texts->databaseFoundNotOurs(QDir::toNativeSeparators(relocationDestinationFile(folder)))
        : texts->databaseSetPathUnableMoveMsg(relocationErrorMessage().value_or(QString()));
    // The dialog is not awaited, so the field need not wait for it to be closed. With qApp as
    // context, the message does not depend on the page either.
    QCoro::connect(showChoiceDialog(texts->warning(), message, actions, true), qApp, [](bool) {});
    if (self)
        m_databaseFolder->resetValue(drawnFolder);
}
