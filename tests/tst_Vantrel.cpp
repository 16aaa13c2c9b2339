/*
 * Drives a real Vantrel root window through theming, window placement, the app lock and the reset
 * of stored data, and checks what it leaves behind. The stores, the settings controller and the
 * hooks are set up once and shared by the tests, while each test makes its own root after setting
 * the globals it depends on. Hooks and the exit handler only count or record, so a test can watch
 * an exit without ending the process. Lock tests store a password first, then show the root, wait
 * for its dialog and press buttons found by object name.
 */
#include "app/AppLockPasswordDialog.h"
#include "app/StartHooks.h"
#include "app/Vantrel.h"
#include "controller/SettingsController.h"
#include "db/Database.h"
#include "db/Sql.h"
#include "support/FakeCredentialStore.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/AppLock.h"
#include "util/AppLockPassword.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/SecureSharedPreferences.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindowStateChangeEvent>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class tst_Vantrel : public QObject
{
    Q_OBJECT

    TestDir m_dir;
    // Declaration order matters: m_secure is built over m_preferences and m_credentials, so it
    // comes after them and is destroyed before them.
    std::unique_ptr<QSettings> m_preferences;
    FakeCredentialStore m_credentials;
    std::unique_ptr<SecureSharedPreferences> m_secure;
    // Raised by the hooks that initTestCase() installs and set back to zero by init(), so a test
    // reads only its own calls.
    int m_placementWrites = 0;
    int m_chatStarts = 0;
    QList<int> m_exits;

    // The caller owns the root. Globals such as windowId and appLockActive must be set before this
    // call, as the tests do.
    std::unique_ptr<Vantrel> makeRoot()
    {
        auto root = std::make_unique<Vantrel>(m_preferences.get());
        root->setExitHandler([this](int code) { m_exits << code; });
        root->resize(1024, 768);
        return root;
    }

    // Stores the enabled flag and the password, then sets the global by hand, since nothing here
    // works it out from the store. Call it before makeRoot().
    void lock(const QString &password)
    {
        runTask(m_secure->setString(AppLock::enabledKey, u"true"_s));
        runTask(AppLock::setPassword(m_secure.get(), password));
        Global::appLockActive = true;
    }

    // Shows the root and answers the lock dialog that its first frame opens.
    AppLockPasswordDialog *showAndAwaitDialog(Vantrel &root)
    {
        // The spy has to exist before show(), or an early signal would be missed. Gives nullptr if
        // no dialog opens within 5 s, so callers verify the result before using it.
        QSignalSpy opened(&root, &Vantrel::passwordDialogOpened);
        root.show();
        if (!opened.wait(5000))
            return nullptr;
        return opened.at(0).at(0).value<AppLockPasswordDialog *>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_preferences = PreferenceStore::open(m_dir.filePath(u"Vantrel.ini"_s));
        m_secure = std::make_unique<SecureSharedPreferences>(*m_preferences, m_credentials);
        // The secure store is initialised before the settings controller is made over it and loads
        // its settings.
        runTask(m_secure->_initialize());
        Global::securePreferences = m_secure.get();
        Global::appVersion = u"1.0.0"_s;
        SettingsController::instance(m_preferences.get(), m_secure.get());
        runTask(SettingsController::instance().loadSettings());
        StartHooks::saveWindowPositionAndSizeToPrefs = [this](QWidget *) { ++m_placementWrites; };
        StartHooks::startChatControlServices = [this] { ++m_chatStarts; };
        const QString dbFolder = m_dir.createDir(u"db"_s);
        // The folder is captured by value because the getter is called after this function has
        // returned.
        setDatabaseFolderPreference({ [dbFolder] { return dbFolder; }, [](const QString &) { return true; } });
    }

    // Runs before each test function and each data row. It resets counters and globals only:
    // preferences and secure values written by one test are still there for the next.
    void init()
    {
        m_placementWrites = 0;
        m_chatStarts = 0;
        m_exits.clear();
        Global::windowId = 0;
        Global::appLockActive = false;
        Global::lockedInTray = false;
    }

    void titleAndTheme()
    {
        // This colour does not become the primary itself: 0xFF123456 gives 0xFF42A5F5, whereas
        // 0xFF4CAF50 below comes back unchanged. The later updates reach a root that already
        // exists.
        SettingsController::instance().updateThemeColor(0xFF123456);
        auto root = makeRoot();
        QCOMPARE(root->windowTitle(), u"Vantrel 1.0.0"_s);
        QCOMPARE(root->lightTheme().primary, QColor::fromRgba(0xFF42A5F5));
        SettingsController::instance().updateThemeColor(0xFF4CAF50);
        QCOMPARE(root->lightTheme().primary, QColor::fromRgba(0xFF4CAF50));
        QCOMPARE(root->darkTheme().secondary, QColor::fromRgba(0xFF66BB6A));
        SettingsController::instance().updateThemeMode(ThemeMode::dark);
        QCOMPARE(root->theme().brightness, Global::Brightness::dark);
        // The mode must reach the application's palette too, not just the root's own theme.
        QCOMPARE(qApp->palette().color(QPalette::Window), QColor::fromRgba(0xFF121212));
        SettingsController::instance().updateThemeMode(ThemeMode::light);
        QCOMPARE(qApp->palette().color(QPalette::Window), QColor(Qt::white));
    }

    void placementStoredOnceAfterABurst()
    {
        ScopedManualClock clock;
        auto root = makeRoot();
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        // Showing the window may itself schedule a write. Letting a full delay pass and zeroing
        // the count makes the burst start from nothing pending.
        clock->advance(Vantrel::placementDelayMs);
        m_placementWrites = 0;

        // Each move and resize must restart the delay. The changes are 500 ms apart, so the check
        // after the loop needs placementDelayMs to be above 500.
        for (int i = 0; i < 5; ++i) {
            root->move(100 + i * 10, 100);
            root->resize(1100 + i * 10, 800);
            clock->advance(500);
        }
        QCOMPARE(m_placementWrites, 0);
        // The loop already let 500 ms pass after the last change, so this stops at 500 + (delay -
        // 501) = delay - 1 ms. The next single millisecond must trigger the write.
        clock->advance(Vantrel::placementDelayMs - 500 - 1);
        QCOMPARE(m_placementWrites, 0);
        clock->advance(1);
        QCOMPARE(m_placementWrites, 1);
        // Ten more delays without a change show that the write does not repeat.
        clock->advance(10 * Vantrel::placementDelayMs);
        QCOMPARE(m_placementWrites, 1);
    }

    void extraWindowStoresNoPlacement()
    {
        ScopedManualClock clock;
        Global::windowId = 2;
        auto root = makeRoot();
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        root->move(300, 300);
        // Asks for the save directly as well as through the move, so neither path may write for an
        // extra window.
        root->saveWindowPositionAndSize();
        clock->advance(3 * Vantrel::placementDelayMs);
        QCOMPARE(m_placementWrites, 0);
    }

    void lockAsksAtStartWrongThenRight()
    {
        lock(u"s3cret"_s);
        auto root = makeRoot();
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        QVERIFY(root->isPasswordDialogShowing());
        // A second prompt while one shows answers false at once.
        QCOMPARE(runTask(root->promptForPassword(), 1000), std::optional<bool>(false));

        auto *field = dialog->findChild<QLineEdit *>(u"passwordField"_s);
        field->setText(u"wrong"_s);
        dialog->findChild<QPushButton *>(u"unlockButton"_s)->click();
        QTRY_COMPARE(dialog->errorText(), u"Incorrect password"_s);
        // A wrong password keeps the dialog open and leaves the typed text in place.
        QCOMPARE(field->text(), u"wrong"_s);

        // Set just before the right password, so that the check below proves unlocking clears it.
        Global::lockedInTray = true;
        // Becomes null once the dialog is deleted. That may come after it stops showing, hence the
        // retrying check at the end.
        QPointer<AppLockPasswordDialog> guard(dialog);
        field->setText(u"s3cret"_s);
        dialog->findChild<QPushButton *>(u"unlockButton"_s)->click();
        QTRY_VERIFY(!root->isPasswordDialogShowing());
        QVERIFY(!Global::lockedInTray);
        QVERIFY(m_exits.isEmpty());
        QTRY_VERIFY(!guard);
    }

    void exitEndsTheProcess()
    {
        lock(u"s3cret"_s);
        auto root = makeRoot();
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(u"exitButton"_s)->click();
        QTRY_COMPARE(m_exits, QList<int> { 0 });
    }

    void minimiseAndRestoreAsksAgain()
    {
        lock(u"s3cret"_s);
        auto root = makeRoot();
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(u"passwordField"_s)->setText(u"s3cret"_s);
        dialog->findChild<QPushButton *>(u"unlockButton"_s)->click();
        QTRY_VERIFY(!root->isPasswordDialogShowing());

        // Made after the first unlock, so it counts only the prompt caused by restoring.
        QSignalSpy opened(root.get(), &Vantrel::passwordDialogOpened);
        // The event carries the state before the change, so the root is given its new state first.
        // Minimising therefore sends WindowNoState, and restoring sends WindowMinimized.
        QWindowStateChangeEvent minimised(Qt::WindowNoState);
        root->setWindowState(Qt::WindowMinimized);
        QCoreApplication::sendEvent(root.get(), &minimised);
        root->setWindowState(Qt::WindowNoState);
        QWindowStateChangeEvent restored(Qt::WindowMinimized);
        QCoreApplication::sendEvent(root.get(), &restored);
        QTRY_COMPARE(opened.size(), 1);
        opened.at(0).at(0).value<AppLockPasswordDialog *>()->findChild<QPushButton *>(u"exitButton"_s)->click();
        QTRY_COMPARE(m_exits, QList<int> { 0 });
    }

    void noLockNoDialog()
    {
        // Enabled but with an empty password: isActive() must answer false, and the global takes
        // that answer instead of being set by hand.
        runTask(m_secure->setString(AppLock::enabledKey, u"true"_s));
        runTask(AppLock::setPassword(m_secure.get(), QString()));
        Global::appLockActive = *runTask(AppLock::isActive(m_secure.get()));
        QVERIFY(!Global::appLockActive);
        auto root = makeRoot();
        QSignalSpy opened(root.get(), &Vantrel::passwordDialogOpened);
        root->show();
        QTRY_VERIFY(root->firstFrameShown());
        // The absence of a dialog cannot be waited for, so a fixed pause gives an unwanted one
        // time to appear.
        QTest::qWait(100);
        QVERIFY(opened.isEmpty());
        // With no lock the prompt answers true without asking; while a dialog is already open it
        // answers false.
        QCOMPARE(runTask(root->promptForPassword(), 1000), std::optional<bool>(true));
    }

    // Started minimised, the root stays hidden and never paints: what waits for its first frame
    // must run all the same, and the lock prompt brings the window up to ask.
    void hiddenRootRunsItsFirstFrameWork_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<int>("chatStarts");
        // Only window 0 starts the chat services; an extra window runs its first frame without
        // them.
        QTest::newRow("main window") << 0 << 1;
        QTest::newRow("extra window") << 2 << 0;
    }

    void hiddenRootRunsItsFirstFrameWork()
    {
        QFETCH(int, windowId);
        QFETCH(int, chatStarts);
        Global::windowId = windowId;
        lock(u"s3cret"_s);
        auto root = makeRoot();
        QSignalSpy firstFrame(root.get(), &Vantrel::firstFrame);
        QSignalSpy opened(root.get(), &Vantrel::passwordDialogOpened);
        // The root is never shown by the test, so the dialog can open only if the first-frame work
        // runs without a paint.
        root->hide();
        QVERIFY(opened.wait(5000));
        QCOMPARE(firstFrame.size(), 1);
        QCOMPARE(m_chatStarts, chatStarts);
        QVERIFY(root->isVisible());

        // Its first painting later is not another first frame.
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        // Delivers whatever the real painting has queued, so a second firstFrame would be counted
        // by now.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(firstFrame.size(), 1);
        QCOMPARE(m_chatStarts, chatStarts);
        opened.at(0).at(0).value<AppLockPasswordDialog *>()->findChild<QPushButton *>(u"exitButton"_s)->click();
        QTRY_COMPARE(m_exits, QList<int> { 0 });
    }

    void resetAppEmptiesTheStores()
    {
        lock(u"s3cret"_s);
        PreferenceStore::write(*m_preferences, u"vtrel.themeMode"_s, u"dark"_s);
        PreferenceStore::write(*m_preferences, u"connections"_s, u"[]"_s);
        runTask(m_secure->setString(u"vtrel.webServerPassword"_s, u"pw"_s));
        // The password must be stored in hashed form. A missing value becomes an empty string here
        // instead of being dereferenced.
        QVERIFY(AppLockPassword::isHashed(runTask(m_secure->getString(AppLock::passwordKey))->value_or(QString())));

        // Opening the database creates its file, so the check at the end has something to see
        // removed.
        const auto opened = runTask(database());
        QVERIFY(opened && *opened);
        const QString dbFile = m_dir.filePath(u"db/vantrel.db"_s);
        QVERIFY(QFile::exists(dbFile));

        auto root = makeRoot();
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(u"resetButton"_s)->click();
        QTRY_VERIFY(dialog->findChild<QMessageBox *>(u"resetConfirmDialog"_s));
        QCOMPARE(dialog->findChild<QMessageBox *>(u"resetConfirmDialog"_s)->windowTitle(), u"Reset Vantrel?"_s);
        dialog->findChild<QMessageBox *>(u"resetConfirmDialog"_s)
            ->findChild<QPushButton *>(u"confirmResetButton"_s)
            ->click();
        // The exit with code 0 is the sign that the reset is over, so the stores are read only
        // after it.
        QTRY_COMPARE_WITH_TIMEOUT(m_exits, QList<int> { 0 }, 5000);

        QSettings reader(m_preferences->fileName(), QSettings::IniFormat);
        const QStringList left = reader.allKeys();
        QVERIFY2(!left.contains(u"vtrel.themeMode"_s) && !left.contains(u"connections"_s),
                 qPrintable(left.join(u", "_s)));
        QVERIFY(runTask(m_secure->getKeys())->isEmpty());
        QVERIFY(!QFile::exists(dbFile));
    }

    // A database that cannot be emptied fails the reset: one log line, with the database's own error.
    void failedResetLogsItsError()
    {
        lock(u"s3cret"_s);
        const auto opened = runTask(database());
        QVERIFY(opened && *opened);
        // Keeps a handle of the test's own, used to drop the table now and to close the database
        // at the end.
        const DatabasePtr db = opened->value();
        std::function<DbResult<int>(QSqlDatabase &)> drop
            = [](QSqlDatabase &connection) { return sql::exec(connection, u"DROP TABLE filter_preset"_s); };
        // With this table gone, emptying the database fails with an error that names it, which the
        // log check below looks for.
        QVERIFY(runTask(db->run<int>(std::move(drop)))->ok());
        // Cleared after the setup, so only lines logged from here on are counted.
        AppLogger::instance().clear();

        auto root = makeRoot();
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(u"resetButton"_s)->click();
        QTRY_VERIFY(dialog->findChild<QMessageBox *>(u"resetConfirmDialog"_s));
        dialog->findChild<QMessageBox *>(u"resetConfirmDialog"_s)
            ->findChild<QPushButton *>(u"confirmResetButton"_s)
            ->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QMessageBox *>(u"resetFailedDialog"_s), 5000);

        QStringList lines;
        for (const AppLogEntry &entry : AppLogger::instance().entries()) {
            if (entry.message.startsWith(u"Failed to reset app lock data: "_s))
                lines << entry.message;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).contains(u"filter_preset"_s), qPrintable(lines.at(0)));
        // A failed reset must not end the process; the failure dialog appears instead.
        QVERIFY(m_exits.isEmpty());

        // The lock stays; leave it, and put the database back for whatever runs next.
        dialog->findChild<QPushButton *>(u"exitButton"_s)->click();
        QTRY_COMPARE(m_exits, QList<int> { 0 });
        // The file now lacks a table, so it is deleted. The database is closed and its handle
        // dropped first, so the file is no longer in use when it goes.
        QVERIFY(runTask(db->close())->ok());
        dropDatabaseHandle();
        QFile::remove(m_dir.filePath(u"db/vantrel.db"_s));
    }
};

// The tests use widgets and qApp's palette, so they need the full application object this macro
// creates. The moc include follows because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_Vantrel)
#include "tst_Vantrel.moc"
