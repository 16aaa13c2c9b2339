#include "SettingsTestWorld.h"

#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/DatabaseRelocation.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "platform/LaunchAtLogin.h"
#include "support/RunTask.h"
#include "support/SettledWait.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/secure/AppLock.h"
#include "util/secure/AppLockPassword.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppTheme.h"
#include "view/components/FilePicker.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/settings/EmbeddedRclonePage.h"
#include "view/settings/SettingRows.h"
#include "view/settings/SettingsCommon.h"
#include "view/settings/SettingsGeneralTab.h"
#include "view/settings/SettingsInterfaceTab.h"
#include "view/settings/SettingsNetworkMiscTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

SettingsController &settings()
{
    return SettingsController::instance();
}

template<typename T> T *child(QWidget *dialog, const QString &name)
{
    T *found = dialog->findChild<T *>(name);
    if (!found)
        qWarning() << "no" << name;
    return found;
}

SettingTextRow *row(SettingsDialog &dialog, const QString &name)
{
    return child<SettingTextRow>(&dialog, name);
}

bool warningShown(SettingsDialog &dialog)
{
    auto *page = dialog.findChild<EmbeddedRclonePage *>();
    QWidget *warning = page ? page->findChild<QWidget *>(u"restartWarning"_s) : nullptr;
    return warning && !warning->isHidden();
}

// Types into the field the way a user does, without pauses.
void type(SettingTextRow *target, const QString &text)
{
    target->lineEdit()->setFocus();
    target->lineEdit()->selectAll();
    QTest::keyClicks(target->lineEdit(), text);
}

void clickCheckBox(QWidget *dialog, const QString &rowName)
{
    QCheckBox *box = dialog->findChild<QWidget *>(rowName)->findChild<QCheckBox *>();
    QVERIFY(box);
    box->click();
}

// Counts the Enter keys that reach the object it watches: a field that takes Enter itself lets none go on to
// its dialog, which would press the dialog's default button.
class ReturnKeysSeen : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class tst_SettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Leaving the Embedded Rclone tab asks only while an rclone setting waits for a restart; moving
    // between the other tabs never asks.
    void leavingTabs_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("asks");
        const int embedded = SettingsDialog::embeddedRclone;
        QTest::newRow("rclone -> general, log level") << embedded << 0 << u"logLevel"_s << true;
        QTest::newRow("rclone -> interfaces, download folder") << embedded << 1 << u"downloadFolder"_s << true;
        QTest::newRow("rclone -> network, config password") << embedded << 3 << u"configPassword"_s << true;
        QTest::newRow("rclone -> general, nothing changed") << embedded << 0 << u"none"_s << false;
        QTest::newRow("rclone -> general, changed back") << embedded << 0 << u"changedBack"_s << false;
        QTest::newRow("rclone -> general, database folder only") << embedded << 0 << u"databaseFolder"_s << false;
        QTest::newRow("rclone -> general, stop on exit only") << embedded << 0 << u"killWithApp"_s << false;
        QTest::newRow("general -> network, change waiting") << 0 << 3 << u"waiting"_s << false;
        QTest::newRow("interfaces -> general, change waiting") << 1 << 0 << u"waiting"_s << false;
        QTest::newRow("network -> interfaces, change waiting") << 3 << 1 << u"waiting"_s << false;
    }
    void leavingTabs()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, change);
        QFETCH(bool, asks);
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(from);
        QCOMPARE(dialog.findChild<QTabBar *>(u"settingsTabs"_s)->currentIndex(), from);

        if (change == u"logLevel"_s) {
            settings().updateRcloneLogLevel(RcloneLogLevel::debug);
        } else if (change == u"downloadFolder"_s) {
            settings().updateDefaultDownloadFolder(world.dir().path());
        } else if (change == u"configPassword"_s) {
            settings().updateRcloneConfigPassword(u"pw"_s);
        } else if (change == u"changedBack"_s) {
            settings().updateRcloneLogLevel(RcloneLogLevel::debug);
            settings().updateRcloneLogLevel(RcloneLogLevel::notice);
        } else if (change == u"databaseFolder"_s) {
            settings().updateDatabaseFolder(world.dir().path());
        } else if (change == u"killWithApp"_s) {
            settings().updateKillRcloneWithApp(false);
        } else if (change == u"waiting"_s) {
            RcloneSettingsRecord::instance().takeBaseline(settings().state());
            RcloneSettingsRecord::instance().mark(true);
        }
        if (from == SettingsDialog::embeddedRclone)
            QCOMPARE(warningShown(dialog), asks);

        if (asks)
            dialogseam::queueDialogAction(dialogseam::press(u"choiceButton1"_s));
        dialog.selectTab(to);
        QCOMPARE(dialog.findChild<QTabBar *>(u"settingsTabs"_s)->currentIndex(), to);
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        QCOMPARE(dialogseam::openedDialogs(), asks ? QList<QString> { u"choiceDialog"_s } : QList<QString> {});
    }

    // "Go back" shows the Embedded Rclone tab again with its warning and leaving asks again;
    // "Discard Changes" then puts back all ten recorded values, also those not touched here.
    void goBackThenDiscard()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        settings().updateRcloneGlobalFlags(u"--fast-list"_s);
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        const RcloneSettingsRecord::Values before = RcloneSettingsRecord::Values::of(settings().state());

        settings().updateRcloneLogLevel(RcloneLogLevel::debug);
        settings().updateDefaultUploadFolder(world.dir().path());
        type(row(dialog, u"rcloneGlobalFlags"_s), u"--transfers 8"_s);
        QVERIFY(warningShown(dialog));

        QString said;
        // Every answer does something; "Go back", which loses nothing, is the one Enter gives.
        QString enterAnswers;
        dialogseam::queueDialogAction([&said, &enterAnswers, &dialog](QDialog *question) {
            for (const QPushButton *button : question->findChildren<QPushButton *>()) {
                if (button->isDefault())
                    enterAnswers += button->text();
            }
            pressNoting(AppLocalizations::of(&dialog)->goBack(), &said)(question);
        });
        dialog.selectTab(SettingsDialog::general);
        QTRY_COMPARE(dialog.findChild<QTabBar *>(u"settingsTabs"_s)->currentIndex(),
                     int(SettingsDialog::embeddedRclone));
        QVERIFY(said.contains(AppLocalizations::of(&dialog)->unsavedChangesToRcloneSettingsMessage()));
        QCOMPARE(enterAnswers, AppLocalizations::of(&dialog)->goBack());
        QVERIFY(warningShown(dialog));
        // The flags typed just before leaving were stored before the question.
        QCOMPARE(settings().state().rcloneGlobalFlags, u"--transfers 8"_s);

        dialogseam::queueDialogAction(dialogseam::press(AppLocalizations::of(&dialog)->discardChanges()));
        dialog.selectTab(SettingsDialog::networkAndMisc);
        QTRY_VERIFY(!RcloneSettingsRecord::instance().hasBaseline());
        QCOMPARE(dialogseam::openedDialogs().size(), 2);
        QCOMPARE(RcloneSettingsRecord::Values::of(settings().state()), before);
        QVERIFY(!RcloneSettingsRecord::instance().isChanged());

        dialog.selectTab(SettingsDialog::embeddedRclone);
        QVERIFY(!warningShown(dialog));
    }

    // Closing asks nothing and keeps the waiting change: the next dialog of the process warns again.
    void closingKeepsWaitingChanges()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        {
            SettingsDialog dialog;
            dialog.show();
            dialog.selectTab(SettingsDialog::embeddedRclone);
            settings().updateRcloneLogEnabled(true);
            dialog.accept();
        }
        QVERIFY(dialogseam::openedDialogs().isEmpty());
        QVERIFY(RcloneSettingsRecord::instance().isChanged());
        SettingsDialog again;
        again.show();
        again.selectTab(SettingsDialog::embeddedRclone);
        QVERIFY(warningShown(again));
        // The baseline is still the one from before the change.
        settings().updateRcloneLogEnabled(false);
        QVERIFY(!warningShown(again));
    }

    // A text typed less than the pause before the dialog closes is stored, not lost.
    void textTypedJustBeforeCloseIsStored()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        type(row(dialog, u"rcloneGlobalFlags"_s), u"--checkers 4"_s);
        type(row(dialog, u"defaultDownloadFolder"_s), u"/data/in"_s);
        QCOMPARE(settings().state().rcloneGlobalFlags, u"--s3-directory-markers"_s);
        dialog.accept();
        QCOMPARE(settings().state().rcloneGlobalFlags, u"--checkers 4"_s);
        QCOMPARE(settings().state().defaultDownloadFolder, u"/data/in"_s);
    }

    // The app-lock password is stored as a digest; its field never shows the stored one and a
    // password typed just before closing is stored.
    void appLockPasswordIsStoredAsDigest()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        SecureSharedPreferences *store = &world.secure();
        Global::securePreferences = store;
        QVERIFY(*runTask(AppLock::setPassword(store, u"old-password"_s), 60000));
        QVERIFY(*runTask(store->setBool(AppLock::enabledKey, true)));

        auto *dialog = new SettingsDialog;
        dialog->show();
        auto *page = dialog->findChild<GeneralSettingsPage *>();
        QVERIFY(page);
        QTRY_VERIFY(!page->findChild<SettingTextRow *>(u"appLockPassword"_s)->parentWidget()->isHidden());
        QCOMPARE(page->findChild<SettingTextRow *>(u"appLockPassword"_s)->text(), QString());
        page->findChild<SettingTextRow *>(u"appLockPassword"_s)->eyeButton()->click();
        QCOMPARE(page->findChild<SettingTextRow *>(u"appLockPassword"_s)->lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(page->findChild<SettingTextRow *>(u"appLockPassword"_s)->text(), QString());

        type(page->findChild<SettingTextRow *>(u"appLockPassword"_s), u"n3w secret"_s);
        dialog->accept();
        delete dialog;
        QTRY_VERIFY_WITH_TIMEOUT(*runTask(AppLock::verifyPassword(store, u"n3w secret"_s), 60000), 60000);
        const QString stored = runTask(store->getString(AppLock::passwordKey))->value_or(QString());
        QVERIFY(AppLockPassword::isHashed(stored));
        QVERIFY(!stored.contains(u"n3w secret"_s));
        QVERIFY(!*runTask(AppLock::verifyPassword(store, u"old-password"_s), 60000));

        // Empty means unchanged: reopening shows an empty field and leaving it so stores nothing.
        SettingsDialog again;
        again.show();
        auto *second = again.findChild<GeneralSettingsPage *>();
        QTRY_VERIFY(!second->findChild<SettingTextRow *>(u"appLockPassword"_s)->parentWidget()->isHidden());
        QCOMPARE(second->findChild<SettingTextRow *>(u"appLockPassword"_s)->text(), QString());
        again.accept();
        QCOMPARE(runTask(store->getString(AppLock::passwordKey))->value_or(QString()), stored);
    }

    // The database folder moves on Enter (not after a pause in typing), and a folder that cannot be
    // written shows the permission text and puts the old folder back.
    void databaseFolderMoves()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        QVERIFY(runTask(database())->ok());
        const QString from = world.databaseFolder();
        settings().updateDatabaseFolder(from);
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        SettingTextRow *folder = row(dialog, u"databaseFolder"_s);
        QCOMPARE(folder->text(), from);

        const QString to = world.dir().filePath(u"moved/here"_s);
        QSignalSpy changes(&settings(), &SettingsController::settingChanged);
        type(folder, to);
        QVERIFY(!changes.wait(SettingTextRow::pauseMs * 3));
        QVERIFY(!QFileInfo::exists(world.dir().filePath(u"moved"_s)));
        QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(settings().state().databaseFolder, to, 30000);
        QVERIFY(QFileInfo::exists(to + u"/vantrel.db"_s));
        QVERIFY(!QFileInfo::exists(from + u"/vantrel.db"_s));

        // A folder that cannot take the database: one without write permission says so; where this user
        // writes there all the same (root), a path below a regular file gives the other message.
        QString said;
        QString unusable = world.dir().createDir(u"readonly"_s);
        QVERIFY(QFile::setPermissions(unusable, QFile::ReadOwner | QFile::ExeOwner));
        const bool rootWritesAnyway = QFileInfo(unusable).isWritable();
        if (rootWritesAnyway)
            unusable = world.dir().createFile(u"plain"_s, "x") + u"/db"_s;
        dialogseam::queueDialogAction(pressNoting(u"choiceButton0"_s, &said));
        type(folder, unusable);
        QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 30000);
        const AppLocalizations *texts = AppLocalizations::of(&dialog);
        const QString expected = rootWritesAnyway ? texts->databaseSetPathUnableMoveMsg(QString()).trimmed()
                                                  : texts->databaseSetPathPermissionErrorMsg();
        QVERIFY2(said.contains(expected), qPrintable(said));
        QTRY_COMPARE(folder->text(), to);
        QCOMPARE(settings().state().databaseFolder, to);
        QVERIFY(QFileInfo::exists(to + u"/vantrel.db"_s));

        // A folder chosen with the browse button moves the database at once.
        const QString picked = world.dir().createDir(u"picked"_s);
        FilePicker::setNextResult(FilePicker::Kind::folder, picked);
        folder->browseButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(settings().state().databaseFolder, picked, 30000);
        QCOMPARE(folder->text(), picked);
        QVERIFY(QFileInfo::exists(picked + u"/vantrel.db"_s));
    }

    // On a first start the setting is still empty: the field shows where the database is, and an emptied
    // field (or a folder typed relative) puts that folder back without storing anything.
    void databaseFolderFieldShowsWhereTheDatabaseIs()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        QVERIFY(runTask(database())->ok());
        QCOMPARE(settings().state().databaseFolder, QString());
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        SettingTextRow *folder = row(dialog, u"databaseFolder"_s);
        QCOMPARE(folder->text(), world.databaseFolder());

        type(folder, u"   "_s);
        QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(folder->text(), world.databaseFolder());
        QCOMPARE(settings().state().databaseFolder, QString());

        QString said;
        dialogseam::queueDialogAction(pressNoting(u"choiceButton0"_s, &said));
        type(folder, u"reldb"_s);
        QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.contains(AppLocalizations::of(&dialog)->databaseFolderNotAbsolute(u"reldb"_s)), qPrintable(said));
        QTRY_COMPARE(folder->text(), world.databaseFolder());
        QCOMPARE(settings().state().databaseFolder, QString());
        QCOMPARE(currentDatabaseHandle()->filePath(), world.databaseFolder() + u"/vantrel.db"_s);
    }

    // "Use the one found there" on a file that is not a database of ours says why and leaves the file and
    // the setting as they were.
    void databaseFolderHoldingAForeignFileSaysWhy()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        QVERIFY(runTask(database())->ok());
        const QString from = world.databaseFolder();
        settings().updateDatabaseFolder(from);
        const QString other = world.dir().createDir(u"other"_s);
        const QByteArray notes = "notes of another program\n";
        const QString found = world.dir().createFile(u"other/vantrel.db"_s, notes);
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        SettingTextRow *folder = row(dialog, u"databaseFolder"_s);
        QString said;
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton0"_s));
        dialogseam::queueDialogAction(pressNoting(u"choiceButton0"_s, &said));
        type(folder, other);
        QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 30000);
        const AppLocalizations *texts = AppLocalizations::of(&dialog);
        QVERIFY2(said.contains(texts->databaseFoundNotOurs(QDir::toNativeSeparators(found))), qPrintable(said));
        QTRY_COMPARE(folder->text(), from);
        QCOMPARE(settings().state().databaseFolder, from);
        QCOMPARE(currentDatabaseHandle()->filePath(), from + u"/vantrel.db"_s);
        QFile file(found);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), notes);
    }

    // A folder that holds another database: Enter in the field asks which database to keep (and only that:
    // no restart question, the dialog stays open), nothing switches before the answer, and each answer does
    // what it says. The file found there is never lost.
    void databaseFolderHoldingAnotherDatabaseAsks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("jobAfter");
        QTest::addColumn<bool>("moved");
        QTest::newRow("use the one found there") << u"choiceButton0"_s << u"found"_s << true;
        QTest::newRow("replace it, keeping a backup") << u"choiceButton1"_s << u"current"_s << true;
        QTest::newRow("keep the current folder") << u"choiceButton2"_s << u"current"_s << false;
        QTest::newRow("question closed") << u"closeButton"_s << u"current"_s << false;
    }

    void databaseFolderHoldingAnotherDatabaseAsks()
    {
        QFETCH(QString, button);
        QFETCH(QString, jobAfter);
        QFETCH(bool, moved);
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        const auto titles = [] {
            const auto jobs = runTask(Job::getAll(), 30000);
            if (!jobs || !jobs->ok())
                return QStringList { u"<not read>"_s };
            QStringList found;
            for (const Job &job : jobs->value())
                found << job.get(Job::title).value_or(QString());
            return found;
        };
        // The other database: a copy of this one made while it held the job "found".
        Job job;
        job.set(Job::title, u"found"_s);
        QVERIFY(runTask(Job::insert(job))->ok());
        const QString from = world.databaseFolder();
        settings().updateDatabaseFolder(from);
        const QString other = world.dir().createDir(u"other"_s);
        QVERIFY(runTask(currentDatabaseHandle()->close(), 10000));
        dropDatabaseHandle();
        QVERIFY(QFile::copy(from + u"/vantrel.db"_s, other + u"/vantrel.db"_s));
        std::function<DbResult<int>(QSqlDatabase &)> rename = [](QSqlDatabase &db) {
            QSqlQuery query(db);
            return query.exec(u"UPDATE job SET title = 'current'"_s) ? DbResult<int>(1)
                                                                     : DbResult<int>::failure(query.lastError().text());
        };
        QVERIFY(runTask(runTask(database())->value()->run<int>(rename))->ok());
        QCOMPARE(titles(), QStringList { u"current"_s });

        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        SettingTextRow *folder = row(dialog, u"databaseFolder"_s);
        QString asked;
        QString fileWhileAsked;
        QString folderWhileAsked;
        dialogseam::queueDialogAction([&](QDialog *question) {
            asked = dialogText(question);
            const DatabasePtr open = currentDatabaseHandle();
            fileWhileAsked = open ? open->filePath() : QString();
            folderWhileAsked = settings().state().databaseFolder;
            dialogseam::press(button)(question);
        });
        // A replacement then says where the database found there was kept.
        const bool replaced = button == u"choiceButton1"_s;
        QString told;
        if (replaced)
            dialogseam::queueDialogAction(pressNoting(u"choiceButton0"_s, &told));
        ReturnKeysSeen reachingTheDialog;
        dialog.installEventFilter(&reachingTheDialog);
        type(folder, other);
        QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
        QCOMPARE(reachingTheDialog.count, 0);
        // A move that switches without asking ends the wait at once.
        const auto openFile = [] { return currentDatabaseHandle() ? currentDatabaseHandle()->filePath() : QString(); };
        SETTLED_TRY_VERIFY(u"the question about the database found there"_s, !asked.isEmpty(),
                           settings().state().databaseFolder != from || openFile() != from + u"/vantrel.db"_s,
                           u"the folder set is "_s + settings().state().databaseFolder + u", the database open is "_s
                               + openFile(),
                           30000);
        const AppLocalizations *texts = AppLocalizations::of(&dialog);
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"choiceDialog"_s });
        QVERIFY2(asked.contains(texts->databaseFoundInFolder(QDir::toNativeSeparators(other + u"/vantrel.db"_s))),
                 qPrintable(asked));
        // Nothing has switched while the question waits for its answer.
        QCOMPARE(fileWhileAsked, from + u"/vantrel.db"_s);
        QCOMPARE(folderWhileAsked, from);
        QVERIFY(dialog.isVisible());

        const QString expectedFolder = moved ? other : from;
        QTRY_COMPARE_WITH_TIMEOUT(settings().state().databaseFolder, expectedFolder, 30000);
        QTRY_COMPARE(folder->text(), expectedFolder);
        QTRY_VERIFY(currentDatabaseHandle());
        QCOMPARE(currentDatabaseHandle()->filePath(), expectedFolder + u"/vantrel.db"_s);
        QCOMPARE(titles(), QStringList { jobAfter });
        // Two databases before, two after: none is lost, whatever the answer.
        QStringList kept = QDir(other).entryList({ u"vantrel.db*"_s }, QDir::Files);
        kept.removeIf([](const QString &name) {
            return name.endsWith(u"-wal"_s) || name.endsWith(u"-shm"_s) || name.endsWith(u"-journal"_s);
        });
        QCOMPARE(kept.size(), replaced ? 2 : 1);
        QCOMPARE(QFileInfo::exists(from + u"/vantrel.db"_s), !replaced);
        QVERIFY(dialog.isVisible());
        if (replaced) {
            QTRY_VERIFY(!told.isEmpty());
            kept.removeAll(u"vantrel.db"_s);
            QVERIFY2(
                told.contains(texts->databaseReplacedKeptAs(QDir::toNativeSeparators(other + u'/' + kept.value(0)))),
                qPrintable(told));
        }
        QCOMPARE(dialogseam::openedDialogs().size(), replaced ? 2 : 1);
    }

    // Choosing Korean relabels the open dialog at once and stores the language's index.
    void koreanRelabelsTheOpenDialog()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        const QMetaObject::Connection switching
            = connect(&settings(), &SettingsController::languageSwitchRequested, this,
                      [](const QLocale &locale) { InterfaceLanguage::instance().setLocale(locale); });
        SettingsDialog dialog;
        dialog.show();
        QComboBox *language = dialog.findChild<QWidget *>(u"language"_s)->findChild<QComboBox *>();
        QCOMPARE(language->currentText(), title(UILanguage::english));
        Q_EMIT language->activated(language->findText(title(UILanguage::korean)));

        const AppLocalizations *korean = AppLocalizationsDelegate::load(u"ko"_s);
        QTRY_COMPARE(dialog.findChild<QTabBar *>(u"settingsTabs"_s)->tabText(SettingsDialog::general),
                     korean->general());
        QCOMPARE(dialog.findChild<QTabBar *>(u"settingsTabs"_s)->tabText(SettingsDialog::embeddedRclone),
                 korean->embeddedRclone());
        QTRY_COMPARE(child<QPushButton>(&dialog, u"restoreDefaultSettings"_s)->text(),
                     korean->restoreDefaultSettings());
        QCOMPARE(dialog.findChild<QWidget *>(u"language"_s)->findChild<QComboBox *>()->currentText(),
                 title(UILanguage::korean));
        QTRY_COMPARE(world.preferences().value(u"vtrel.uiLanguage"_s).toInt(), 1);

        settings().updateUILanguage(UILanguage::english);
        QTRY_COMPARE(dialog.findChild<QTabBar *>(u"settingsTabs"_s)->tabText(SettingsDialog::general), u"General"_s);
        disconnect(switching);
    }

    // Launch at login writes and removes the desktop entry of the XDG autostart folder.
    void launchAtLoginAutostartFile()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        const QString config = world.dir().createDir(u"xdg-config"_s);
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        // Qt's test paths would hide the XDG folder; the real rules apply for this case.
        QStandardPaths::setTestModeEnabled(false);
        const auto restore = qScopeGuard([&] {
            QStandardPaths::setTestModeEnabled(true);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        LaunchAtLogin::instance().setup(u"Vantrel"_s, u"/opt/vantrel/vantrel"_s);
        const QString entry = config + u"/autostart/Vantrel.desktop"_s;
        QCOMPARE(XdgLaunchAtLogin::autostartFilePath(u"Vantrel"_s), entry);

        SettingsDialog dialog;
        dialog.show();
        clickCheckBox(&dialog, u"launchAtLogin"_s);
        QVERIFY(settings().state().launchAtLogin);
        QTRY_VERIFY(QFileInfo::exists(entry));
        clickCheckBox(&dialog, u"launchAtLogin"_s);
        QVERIFY(!settings().state().launchAtLogin);
        QTRY_VERIFY(!QFileInfo::exists(entry));
        QTRY_COMPARE(world.preferences().value(u"vtrel.launchAtLogin"_s).toBool(), false);
    }

    // Cancel in the restore confirmation changes nothing.
    void restoreDefaultsCancelled()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        settings().updateStartMinimized(true);
        settings().updateRcloneLogLevel(RcloneLogLevel::debug);
        SettingsDialog dialog;
        dialog.show();
        dialogseam::queueDialogAction(dialogseam::press(u"Cancel"_s));
        child<QPushButton>(&dialog, u"restoreDefaultSettings"_s)->click();
        QTRY_COMPARE(dialogseam::openedDialogs(), QList<QString> { u"choiceDialog"_s });
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        QCoreApplication::processEvents();
        QVERIFY(settings().state().startMinimized);
        QCOMPARE(settings().state().rcloneLogLevel, RcloneLogLevel::debug);
    }

    // Typed text is reported once, after the pause; a value the page puts in is not reported; a
    // browse on a disabled row opens nothing.
    void textRowReporting()
    {
        SettingsTestWorld world;
        QStringList reported;
        SettingTextRow::Options options;
        options.label = u"Flags:"_s;
        options.location = true;
        options.browse = SettingTextRow::Browse::folder;
        options.onChanged = [&](const QString &text) { reported << text; };
        SettingTextRow field(options);
        field.show();
        QTest::keyClicks(field.lineEdit(), u"abc"_s);
        QVERIFY(reported.isEmpty());
        QTRY_COMPARE(reported, QStringList { u"abc"_s });
        field.setValue(u"put in"_s);
        QCOMPARE(field.text(), u"put in"_s);
        field.flush();
        QCOMPARE(reported, QStringList { u"abc"_s });

        field.setRowEnabled(false);
        field.browseButton()->click();
        QVERIFY(FilePicker::askedTitles().isEmpty());
    }

    // The Network section: Proxy settings is not offered yet and says so; the connection manager button
    // opens the connection manager over the dialog.
    void networkButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("proxy") << u"proxySettings"_s << u"comingSoon"_s;
        QTest::newRow("connection manager") << u"rcloneConnectionManager"_s << u"opened"_s;
    }
    void networkButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, outcome);
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        AppLogger::instance().clear();
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::networkAndMisc);
        QString said;
        if (outcome == u"comingSoon"_s)
            dialogseam::queueDialogAction(pressNoting(AppLocalizations::of(&dialog)->ok(), &said));
        auto *target = dialog.findChild<QPushButton *>(button);
        QVERIFY(target);
        target->click();
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        QStringList warnings;
        for (const AppLogEntry &entry : AppLogger::instance().entries()) {
            if (entry.level == u"warning"_s)
                warnings << entry.message;
        }
        if (outcome == u"comingSoon"_s) {
            QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"choiceDialog"_s });
            QTRY_VERIFY(!said.isEmpty());
            QVERIFY2(said.contains(AppLocalizations::of(&dialog)->featureComing()), qPrintable(said));
        } else {
            QCOMPARE(dialogseam::openedDialogs(), QList<QString> {});
        }
        auto *connections = dialog.findChild<ConnectionManagerDialog *>();
        QCOMPARE(connections != nullptr, outcome == u"opened"_s);
        delete connections;
        QCOMPARE(warnings, QStringList {});
    }

    // The dark mode box never sets "system" again; an unknown theme colour shows as Blue.
    void interfaceLook()
    {
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        settings().updateThemeColor(0xFF123456u);
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::interfacesAndNotifications);
        QCOMPARE(dialog.findChild<QWidget *>(u"themeColor"_s)->findChild<QComboBox *>()->currentText(), u"Blue"_s);
        QCOMPARE(settings().state().themeColor, 0xFF123456u);
        for (const QString &name : { u"EmailNotifications"_s, u"TelegramNotifications"_s, u"SlackNotifications"_s,
                                     u"DiscordNotifications"_s })
            QVERIFY2(dialog.findChild<QWidget *>(name), qPrintable(name));
        QCOMPARE(settings().state().themeMode, ThemeMode::system);
        clickCheckBox(&dialog, u"darkMode"_s);
        QCOMPARE(settings().state().themeMode, ThemeMode::dark);
        clickCheckBox(&dialog, u"darkMode"_s);
        QCOMPARE(settings().state().themeMode, ThemeMode::light);
    }

    // Pictures of every tab in German, light and dark, for a look by eye; only when a folder for
    // them is named in VANTREL_SETTINGS_SHOTS.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("VANTREL_SETTINGS_SHOTS");
        if (folder.isEmpty())
            QSKIP("VANTREL_SETTINGS_SHOTS names no folder");
        QDir().mkpath(folder);
        SettingsTestWorld world;
        QVERIFY(world.isReady());
        registerAppFonts();
        InterfaceLanguage::instance().setLocale(QLocale(QLocale::German));
        settings().updateRcloneLogLevel(RcloneLogLevel::debug);
        const auto english = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(QLocale(QLocale::English));
            applyAppTheme(createTheme(0xFF2196F3u, Global::Brightness::light, QLocale(QLocale::English)));
        });
        const QStringList names { u"general"_s, u"interfaces"_s, u"embedded-rclone"_s, u"network-misc"_s };
        for (const Global::Brightness brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            applyAppTheme(createTheme(0xFF2196F3u, brightness, QLocale(QLocale::German)));
            const QString look = brightness == Global::Brightness::dark ? u"dark"_s : u"light"_s;
            SettingsDialog dialog;
            dialog.show();
            RcloneSettingsRecord::instance().clear();
            for (int tab = 0; tab < names.size(); ++tab) {
                dialog.selectTab(tab);
                if (tab == SettingsDialog::embeddedRclone)
                    settings().updateRcloneLogLevel(RcloneLogLevel::info);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                const QString base = folder + u'/' + names.at(tab) + u'-' + look;
                QVERIFY(dialog.grab().save(base + u".png"_s));
                if (auto *area = dialog.findChild<QScrollArea *>())
                    QVERIFY(area->widget()->grab().save(base + u"-full.png"_s));
                // Shown with its warning; leaving it here asks nothing.
                RcloneSettingsRecord::instance().mark(false);
            }
            RcloneSettingsRecord::instance().clear();
            dialog.selectTab(SettingsDialog::general);
        }
    }
};

QTEST_MAIN(tst_SettingsDialog)
#include "tst_SettingsDialog.moc"
