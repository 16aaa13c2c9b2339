#include "app/AppLockPasswordDialog.h"
#include "app/Vantrel.h"
#include "controller/chat/ChatControl.h"
#include "controller/chat/SlackControlService.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/DatabaseRelocation.h"
#include "db/Sql.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/secure/AppLock.h"
#include "util/secure/AppLockPassword.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/shell/ShellRules.h"
#include "view/shell/ShellWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

using SettingChange = std::function<void(SettingsController &)>;
Q_DECLARE_METATYPE(SettingChange)

namespace {

// Counts the events by which applying a theme reaches a widget: palette, font and style sheet.
class ThemeEventCounter : public QObject
{
public:
    explicit ThemeEventCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ApplicationPaletteChange:
        case QEvent::ApplicationFontChange:
        case QEvent::StyleChange:
            ++count;
            break;
        default:
            break;
        }
        return false;
    }
};

// Counts the paint events of the widgets it watches; during the paints named it asks for another
// repaint, which a widget that is being painted receives as a later request.
struct PaintCounter : QObject
{
    int count = 0;
    QList<int> askAgainOnPaint;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && askAgainOnPaint.contains(++count))
            static_cast<QWidget *>(watched)->update();
        return false;
    }
};

// Deletes a root after answering the lock dialog it still shows: a test's exit handler does not end the
// process, and a prompt whose dialog went with its root would wait for ever for the answer. The prompt has
// taken the answer once it has let its dialog go.
struct RootAfterItsPrompt
{
    void operator()(Vantrel *root) const
    {
        const auto dialogs = root->findChildren<AppLockPasswordDialog *>();
        for (AppLockPasswordDialog *open : dialogs) {
            QPointer<AppLockPasswordDialog> dialog(open);
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
            // A deleter cannot fail its test; a prompt that keeps its dialog shows as the leak it is.
            (void)QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 5000);
        }
        delete root;
    }
};

// A window (or a view in one) in red by a style sheet of its own, named for it alone (a cover in it keeps its
// colours): what a covered window must not show.
QWidget *paintedRed(const QString &name, QWidget *parent, Qt::WindowFlags flags = {})
{
    auto *widget = new QWidget(parent, flags);
    widget->setObjectName(name);
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(u"#%1 { background: #d02020; }"_s.arg(name));
    return widget;
}

} // namespace

class tst_Vantrel : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    QSettings *m_preferences = nullptr;
    SecureSharedPreferences *m_secure = nullptr;
    QList<int> m_exits;

    // The placement stored for the current displays, as a later start reads it from the file.
    QString storedPlacement() const
    {
        const QSettings file(m_preferences->fileName(), QSettings::IniFormat);
        return file.value(shellrules::displayConfigurationId(shellwindow::displayAreas())).toString();
    }
    void forgetPlacement()
    {
        PreferenceStore::remove(*m_preferences, shellrules::displayConfigurationId(shellwindow::displayAreas()));
    }

    std::unique_ptr<Vantrel, RootAfterItsPrompt> makeRoot()
    {
        std::unique_ptr<Vantrel, RootAfterItsPrompt> root(new Vantrel(m_preferences));
        root->setExitHandler([this](int code) { m_exits << code; });
        root->resize(1024, 768);
        return root;
    }

    void lock(const QString &password)
    {
        runTask(m_secure->setString(AppLock::enabledKey, u"true"_s));
        runTask(AppLock::setPassword(m_secure, password));
        Global::appLockActive = true;
    }

    // Confirms the reset in the lock dialog that the root's first frame opens.
    bool confirmReset(Vantrel &root)
    {
        AppLockPasswordDialog *dialog = showAndAwaitDialog(root);
        if (!dialog)
            return false;
        dialog->findChild<QPushButton *>(u"resetButton"_s)->click();
        if (!QTest::qWaitFor([dialog] { return dialog->findChild<QDialog *>(u"resetConfirmDialog"_s); }))
            return false;
        dialog->findChild<QDialog *>(u"resetConfirmDialog"_s)
            ->findChild<QPushButton *>(u"confirmResetButton"_s)
            ->click();
        return true;
    }

    // Shows the root and answers the lock dialog that its first frame opens.
    AppLockPasswordDialog *showAndAwaitDialog(Vantrel &root)
    {
        QSignalSpy opened(&root, &Vantrel::passwordDialogOpened);
        root.show();
        if (!opened.wait(5000))
            return nullptr;
        return opened.at(0).at(0).value<AppLockPasswordDialog *>();
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        m_preferences = &m_world->preferences();
        m_secure = &m_world->secure();
        Global::appVersion = u"1.0.0"_s;
        // The chat services run with no tokens set: they wait for the settings and reach no server.
        ChatControl::instance().stop();
        m_exits.clear();
    }

    void cleanup() { m_world.reset(); }

    void titleAndTheme()
    {
        SettingsController::instance().updateThemeColor(0xFF123456);
        auto root = makeRoot();
        QCOMPARE(root->windowTitle(), u"Vantrel 1.0.0"_s);
        SettingsController::instance().updateThemeMode(ThemeMode::light);
        QCOMPARE(root->theme().primary, QColor::fromRgba(0xFF42A5F5));
        SettingsController::instance().updateThemeColor(0xFF4CAF50);
        QCOMPARE(root->theme().primary, QColor::fromRgba(0xFF4CAF50));
        SettingsController::instance().updateThemeMode(ThemeMode::dark);
        QCOMPARE(root->theme().brightness, Global::Brightness::dark);
        QCOMPARE(root->theme().secondary, QColor::fromRgba(0xFF66BB6A));
        QCOMPARE(qApp->palette().color(QPalette::Window), QColor::fromRgba(0xFF121212));
        SettingsController::instance().updateThemeMode(ThemeMode::light);
        QCOMPARE(qApp->palette().color(QPalette::Window), QColor(Qt::white));
    }

    // Applying the theme re-polishes every widget: only the settings the root shows may cause it.
    void onlyThemeSettingsApplyTheTheme_data()
    {
        QTest::addColumn<SettingChange>("change");
        QTest::addColumn<bool>("applies");
        const auto row
            = [](const char *name, SettingChange change, bool applies) { QTest::newRow(name) << change << applies; };
        row(
            "SMTP host", [](auto &c) { c.updateSmtpHost(c.state().smtpHost + u"x"_s); }, false);
        row(
            "upload jobs shown", [](auto &c) { c.updateShowUploadJobs(!c.state().showUploadJobs); }, false);
        row(
            "log level", [](auto &c) { c.updateRcloneLogLevel(RcloneLogLevel::debug); }, false);
        row(
            "theme colour", [](auto &c) { c.updateThemeColor(c.state().themeColor ^ 0x00010101u); }, true);
        row(
            "theme mode", [](auto &c) { c.updateThemeMode(ThemeMode(int(c.state().themeMode) == 2 ? 0 : 2)); }, true);
        row(
            "language", [](auto &c) { c.updateUILanguage(UILanguage(int(c.state().uiLanguage) == 1 ? 0 : 1)); }, true);
    }

    void onlyThemeSettingsApplyTheTheme()
    {
        QFETCH(SettingChange, change);
        QFETCH(bool, applies);
        SettingsController &settings = SettingsController::instance();
        const SettingsState before = settings.state();
        auto root = makeRoot();
        QWidget *child = new QWidget(root.get());
        QCoreApplication::processEvents();
        ThemeEventCounter rootEvents(root.get());
        ThemeEventCounter childEvents(child);

        QSignalSpy changed(&settings, &SettingsController::changed);
        change(settings);
        QCOMPARE(changed.size(), 1);
        QCoreApplication::processEvents();
        if (applies) {
            QVERIFY(rootEvents.count > 0);
            QVERIFY(childEvents.count > 0);
        } else {
            QCOMPARE(rootEvents.count, 0);
            QCOMPARE(childEvents.count, 0);
        }
        settings.setState(before);
    }

    void placementStoredOnceAfterABurst()
    {
        ManualClock &clock = m_world->clock();
        auto root = makeRoot();
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        clock.advance(Vantrel::placementDelayMs);
        forgetPlacement();

        for (int i = 0; i < 5; ++i) {
            root->move(100 + i * 10, 100);
            root->resize(1100 + i * 10, 800);
            clock.advance(500);
        }
        QCOMPARE(storedPlacement(), QString());
        clock.advance(Vantrel::placementDelayMs - 500 - 1);
        QCOMPARE(storedPlacement(), QString());
        clock.advance(1);
        const QString stored = storedPlacement();
        QCOMPARE(stored, shellrules::placementValue(QRectF(root->geometry())));
        forgetPlacement();
        clock.advance(10 * Vantrel::placementDelayMs);
        QCOMPARE(storedPlacement(), QString());
    }

    void extraWindowStoresNoPlacement()
    {
        ManualClock &clock = m_world->clock();
        Global::windowId = 2;
        auto root = makeRoot();
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        root->move(300, 300);
        root->saveWindowPositionAndSize();
        clock.advance(3 * Vantrel::placementDelayMs);
        QCOMPARE(storedPlacement(), QString());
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
        QCOMPARE(field->text(), u"wrong"_s);

        Global::lockedInTray = true;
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

    // The lock's Exit ends the application as its other quits do: the event loop returns to the process entry,
    // which stops the embedded rclone when "Stop rclone on App Exit" says so. It never ends the process at once,
    // past that step.
    void lockExitQuitsThroughTheEventLoop()
    {
        lock(u"s3cret"_s);
        setExitStep(u"lockExitTest"_s, [] {
            std::fputs("the lock's Exit ended the process at once, past the stop of rclone\n", stderr);
            std::_Exit(3);
        });
        const auto noStep = qScopeGuard([] { setExitStep(u"lockExitTest"_s, {}); });
        // No exit handler: the application's own way out.
        std::unique_ptr<Vantrel, RootAfterItsPrompt> root(new Vantrel(m_preferences));
        root->resize(1024, 768);
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        QPointer<QPushButton> exit = dialog->findChild<QPushButton *>(u"exitButton"_s);
        QVERIFY(exit);
        QTimer::singleShot(0, exit, [exit] { exit->click(); });
        // Ends a loop that the Exit never ends, with a code of its own.
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        stuck.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // While the app lock holds the window nothing of its page shows, not behind the lock's dialog and not once
    // the window was minimised until the password is given again; unlocked, the page shows.
    void lockHidesThePageUntilUnlocked()
    {
        lock(u"s3cret"_s);
        auto root = makeRoot();
        auto *page = new QWidget;
        page->setObjectName(u"lockedPage"_s);
        page->setAutoFillBackground(true);
        QPalette red = page->palette();
        red.setColor(QPalette::Window, QColor(0xd0, 0x20, 0x20));
        page->setPalette(red);
        root->setHomePage(page);
        const auto pageShows = [&root] {
            const QImage shown = root->grab().toImage();
            return shown.pixelColor(shown.rect().center()) == QColor(0xd0, 0x20, 0x20);
        };
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        QVERIFY2(!pageShows(), "the page shows behind the lock");
        dialog->findChild<QLineEdit *>(u"passwordField"_s)->setText(u"s3cret"_s);
        dialog->findChild<QPushButton *>(u"unlockButton"_s)->click();
        QTRY_VERIFY(!root->isPasswordDialogShowing());
        QTRY_VERIFY2(pageShows(), "the unlocked window does not show its page");

        QSignalSpy opened(root.get(), &Vantrel::passwordDialogOpened);
        QWindowStateChangeEvent minimised(Qt::WindowNoState);
        root->setWindowState(Qt::WindowMinimized);
        QCoreApplication::sendEvent(root.get(), &minimised);
        QVERIFY2(!pageShows(), "the minimised window keeps its page for the restore");
        root->setWindowState(Qt::WindowNoState);
        QWindowStateChangeEvent restored(Qt::WindowMinimized);
        QCoreApplication::sendEvent(root.get(), &restored);
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY2(!pageShows(), "the page shows behind the lock after a restore");
        opened.at(0).at(0).value<AppLockPasswordDialog *>()->findChild<QPushButton *>(u"exitButton"_s)->click();
        QTRY_COMPARE(m_exits, QList<int> { 0 });
    }

    // The lock covers every window of the application, not the main window alone: one open beside it (the Remote
    // Manager), one over it and one that opens while locked show nothing of theirs, and take no input, until the
    // password is given; unlocked, each shows its content again.
    void lockCoversEveryOtherWindow()
    {
        const QColor red(0xd0, 0x20, 0x20);
        const auto redWindow = [](const QString &name, QWidget *parent) {
            QWidget *window = paintedRed(name, parent, Qt::Window);
            window->resize(400, 300);
            return window;
        };
        const auto readable = [&red](QWidget *window) {
            const QImage shown = window->grab().toImage();
            return shown.pixelColor(shown.rect().center()) == red;
        };
        std::unique_ptr<QWidget> beside(redWindow(u"remoteManager"_s, nullptr));
        beside->show();
        QVERIFY(QTest::qWaitForWindowExposed(beside.get()));
        QVERIFY(readable(beside.get()));
        // Locked while it shows (a start, a restore after a minimise).
        lock(u"s3cret"_s);
        auto root = makeRoot();
        QWidget *over = redWindow(u"dialogOverTheMain"_s, root.get());
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        over->show();
        std::unique_ptr<QWidget> later(redWindow(u"openedWhileLocked"_s, nullptr));
        later->show();
        // A view the window makes while locked stays under the cover.
        QWidget *added = paintedRed(u"addedView"_s, beside.get());
        added->setGeometry(beside->rect());
        added->show();
        for (QWidget *window : { beside.get(), over, later.get() })
            QTRY_VERIFY2(!readable(window), qPrintable(window->objectName() + u" is readable while locked"_s));
        QVERIFY2(QApplication::activeModalWidget() == dialog, "the lock is not modal to the whole application");
        QVERIFY(dialog->windowModality() == Qt::ApplicationModal);
        QVERIFY2(!dialog->findChild<QWidget *>(u"appLockCover"_s), "the lock's own dialog is covered");

        dialog->findChild<QLineEdit *>(u"passwordField"_s)->setText(u"s3cret"_s);
        dialog->findChild<QPushButton *>(u"unlockButton"_s)->click();
        QTRY_VERIFY(!root->isPasswordDialogShowing());
        for (QWidget *window : { beside.get(), over, later.get() })
            QTRY_VERIFY2(readable(window), qPrintable(window->objectName() + u" stays covered once unlocked"_s));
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

        QSignalSpy opened(root.get(), &Vantrel::passwordDialogOpened);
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
        runTask(m_secure->setString(AppLock::enabledKey, u"true"_s));
        runTask(AppLock::setPassword(m_secure, QString()));
        Global::appLockActive = *runTask(AppLock::isActive(m_secure));
        QVERIFY(!Global::appLockActive);
        auto root = makeRoot();
        QSignalSpy opened(root.get(), &Vantrel::passwordDialogOpened);
        root->show();
        QTRY_VERIFY(root->firstFrameShown());
        // Time passes on purpose: without a lock no password dialog may open.
        QTest::qWait(100);
        QVERIFY(opened.isEmpty());
        QCOMPARE(runTask(root->promptForPassword(), 1000), std::optional<bool>(true));
    }

    // The repaint of the whole window that showing it asks for is not drawn a second time when it comes
    // after the first frame (as on X11): a request made while the first frame is painted stands for it
    // here. Later requests, changes and a window shown again are painted.
    void showRepaintAfterTheFirstFrameIsDroppedOnce()
    {
        auto root = makeRoot();
        auto *page = new QLabel(u"first"_s);
        root->setHomePage(page);
        PaintCounter rootPaints;
        PaintCounter pagePaints;
        rootPaints.askAgainOnPaint = { 1, 2 };
        root->installEventFilter(&rootPaints);
        page->installEventFilter(&pagePaints);
        root->show();
        QTRY_VERIFY(root->firstFrameShown());
        // Time passes on purpose: a second paint of the whole window must not come.
        QTest::qWait(100);
        QCOMPARE(rootPaints.count, 1);
        QCOMPARE(pagePaints.count, 1);

        // The second paint asks again as it is painted: that request is painted.
        root->update();
        QTRY_COMPARE(rootPaints.count, 3);
        // Time passes on purpose: no further paint may follow.
        QTest::qWait(100);
        QCOMPARE(rootPaints.count, 3);

        page->setText(u"second"_s);
        QTRY_VERIFY(pagePaints.count > 1);
        root->hide();
        QCoreApplication::processEvents();
        const int before = rootPaints.count;
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QTRY_VERIFY(rootPaints.count > before);
    }

    // The window's first frame, as the window system gets it, is the theme's background all over, in the
    // dark theme too: no other colour shows before the page paints.
    void firstFrameIsTheThemesBackground_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void firstFrameIsTheThemesBackground()
    {
        QFETCH(bool, dark);
        SettingsController::instance().updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        auto root = makeRoot();
        QImage first;
        connect(root.get(), &Vantrel::firstPaint, this,
                [&first, &root] { first = root->screen()->grabWindow(root->winId()).toImage(); });
        root->show();
        QTRY_VERIFY(!first.isNull());
        QCOMPARE(first.size(), root->size() * root->devicePixelRatio());
        const QColor background = root->theme().background;
        QCOMPARE(background, dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white));
        QStringList other;
        for (const QPoint &at :
             { QPoint(0, 0), QPoint(first.width() - 1, 0), QPoint(first.width() / 2, first.height() / 2),
               QPoint(0, first.height() - 1), QPoint(first.width() - 1, first.height() - 1) }) {
            if (first.pixelColor(at) != background)
                other << u"%1,%2: %3"_s.arg(at.x()).arg(at.y()).arg(first.pixelColor(at).name());
        }
        QVERIFY2(other.isEmpty(), qPrintable(other.join(u"; "_s)));
    }

    // Started minimised, the root stays hidden and never paints: what waits for its first frame
    // must run all the same, and the lock prompt brings the window up to ask.
    void hiddenRootRunsItsFirstFrameWork_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<bool>("chatRuns");
        QTest::newRow("main window") << 0 << true;
        QTest::newRow("extra window") << 2 << false;
    }

    void hiddenRootRunsItsFirstFrameWork()
    {
        QFETCH(int, windowId);
        QFETCH(bool, chatRuns);
        Global::windowId = windowId;
        lock(u"s3cret"_s);
        auto root = makeRoot();
        QSignalSpy firstFrame(root.get(), &Vantrel::firstFrame);
        QSignalSpy opened(root.get(), &Vantrel::passwordDialogOpened);
        root->hide();
        QVERIFY(opened.wait(5000));
        QCOMPARE(firstFrame.size(), 1);
        QCOMPARE(ChatControl::instance().slack().isRunning(), chatRuns);
        QVERIFY(root->isVisible());

        // Its first painting later is not another first frame.
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(firstFrame.size(), 1);
        QCOMPARE(ChatControl::instance().slack().isRunning(), chatRuns);
        opened.at(0).at(0).value<AppLockPasswordDialog *>()->findChild<QPushButton *>(u"exitButton"_s)->click();
        QTRY_COMPARE(m_exits, QList<int> { 0 });
    }

    void resetAppEmptiesTheStores()
    {
        lock(u"s3cret"_s);
        PreferenceStore::write(*m_preferences, u"vtrel.themeMode"_s, u"dark"_s);
        PreferenceStore::write(*m_preferences, u"connections"_s, u"[]"_s);
        runTask(m_secure->setString(u"vtrel.webServerPassword"_s, u"pw"_s));
        QVERIFY(AppLockPassword::isHashed(runTask(m_secure->getString(AppLock::passwordKey))->value_or(QString())));

        const auto opened = runTask(database());
        QVERIFY(opened && *opened);
        const QString dbFile = m_world->databaseFolder() + u"/vantrel.db"_s;
        QVERIFY(QFile::exists(dbFile));

        auto root = makeRoot();
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(u"resetButton"_s)->click();
        QTRY_VERIFY(dialog->findChild<QDialog *>(u"resetConfirmDialog"_s));
        QCOMPARE(dialog->findChild<QDialog *>(u"resetConfirmDialog"_s)->windowTitle(), u"Reset Vantrel?"_s);
        dialog->findChild<QDialog *>(u"resetConfirmDialog"_s)
            ->findChild<QPushButton *>(u"confirmResetButton"_s)
            ->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_exits, QList<int> { 0 }, 5000);

        QSettings reader(m_preferences->fileName(), QSettings::IniFormat);
        const QStringList left = reader.allKeys();
        QVERIFY2(!left.contains(u"vtrel.themeMode"_s) && !left.contains(u"connections"_s),
                 qPrintable(left.join(u", "_s)));
        QVERIFY(runTask(m_secure->getKeys())->isEmpty());
        QVERIFY(!QFile::exists(dbFile));
    }

    // The folder preference lives in the store the reset empties: a database the user moved must
    // still be found, and the folder must not be stored again afterwards.
    void resetAppRemovesAMovedDatabase_data()
    {
        QTest::addColumn<bool>("handleOpen");
        QTest::newRow("open") << true;
        QTest::newRow("closed") << false;
    }

    void resetAppRemovesAMovedDatabase()
    {
        QFETCH(bool, handleOpen);
        const QString folderKey = u"vtrel.databaseFolder"_s;
        setDatabaseFolderPreference({ [this, folderKey] { return m_preferences->value(folderKey).toString(); },
                                      [this, folderKey](const QString &folder) {
                                          return PreferenceStore::write(*m_preferences, folderKey, folder);
                                      } });
        PreferenceStore::write(*m_preferences, folderKey, m_world->dir().createDir(u"db"_s));
        QVERIFY(runTask(database())->ok());
        const QString moved = m_world->dir().createDir(u"moved-"_s + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(*runTask(relocateDatabaseTo(moved)));
        const QString movedFile = QDir(moved).filePath(u"vantrel.db"_s);
        QVERIFY(QFile::exists(movedFile));
        if (!handleOpen) {
            QVERIFY(runTask(currentDatabaseHandle()->close())->ok());
            dropDatabaseHandle();
        }

        lock(u"s3cret"_s);
        auto root = makeRoot();
        QVERIFY(confirmReset(*root));
        QTRY_COMPARE_WITH_TIMEOUT(m_exits, QList<int> { 0 }, 5000);

        QVERIFY(!QFile::exists(movedFile));
        QVERIFY(!currentDatabaseHandle());
        QSettings reader(m_preferences->fileName(), QSettings::IniFormat);
        QVERIFY2(reader.allKeys().isEmpty(), qPrintable(reader.allKeys().join(u", "_s)));
    }

    // A database that cannot be emptied fails the reset: one log line, with the database's own error.
    void failedResetLogsItsError()
    {
        lock(u"s3cret"_s);
        const auto opened = runTask(database());
        QVERIFY(opened && *opened);
        const DatabasePtr db = opened->value();
        std::function<DbResult<int>(QSqlDatabase &)> drop
            = [](QSqlDatabase &connection) { return sql::exec(connection, u"DROP TABLE filter_preset"_s); };
        QVERIFY(runTask(db->run<int>(std::move(drop)))->ok());
        AppLogger::instance().clear();

        auto root = makeRoot();
        AppLockPasswordDialog *dialog = showAndAwaitDialog(*root);
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(u"resetButton"_s)->click();
        QTRY_VERIFY(dialog->findChild<QDialog *>(u"resetConfirmDialog"_s));
        dialog->findChild<QDialog *>(u"resetConfirmDialog"_s)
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
        QVERIFY(m_exits.isEmpty());

        // The lock stays; leave it, and close the database (the next world has a folder of its own).
        dialog->findChild<QPushButton *>(u"exitButton"_s)->click();
        QTRY_COMPARE(m_exits, QList<int> { 0 });
        QVERIFY(runTask(db->close())->ok());
        dropDatabaseHandle();
    }
};

QTEST_MAIN(tst_Vantrel)
#include "tst_Vantrel.moc"
