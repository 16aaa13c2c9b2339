#include "app/AppLockPasswordDialog.h"
#include "app/Vantrel.h"
#include "controller/chat/ChatControl.h"
#include "controller/settings/SettingsController.h"
#include "support/DesktopSession.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "util/secure/AppLock.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/jobmanager/JobManager.h"
#include "view/remotes/RemoteManagerDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

DesktopSession *lockDesktop = nullptr;

// Bounds far above what a busy machine takes to map, iconify and paint a window.
int waitMs()
{
    const int factor = std::max(qEnvironmentVariableIntValue("VANTREL_TEST_TIMEOUT_FACTOR"), 1);
    return 20000 * factor;
}

// The rows of the screen's region where something like text shows: within one rectangle of the region, a row that
// changes colour sharply again and again (glyphs), not once or twice (the edge of a window, a line).
int textRows(const QImage &screen, const QRegion &region)
{
    const auto sharp = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96;
    };
    int rows = 0;
    for (const QRect &rect : region) {
        const QRect inside = rect & screen.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
            int changes = 0;
            for (int x = inside.left() + 1; x <= inside.right(); ++x)
                changes += sharp(line[x - 1], line[x]) ? 1 : 0;
            rows += changes >= 6 ? 1 : 0;
        }
    }
    return rows;
}

// Whether a region shows text a user could read: a few rows of glyphs are enough.
bool showsText(const QImage &screen, const QRegion &region)
{
    return textRows(screen, region) >= 4;
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The app lock on a desktop with a window manager (Xvfb and openbox), read from the screen as a user sees it: with
// the main window, the Remote Manager and the Job Manager open beside each other, a minimise and restore of the
// main window brings up the lock, and then none of their text shows anywhere on the screen until the password is
// given; unlocked, each shows its text again.
class tst_LockDesktop : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

    void lock(const QString &password)
    {
        runTask(m_world->secure().setString(AppLock::enabledKey, u"true"_s));
        runTask(AppLock::setPassword(&m_world->secure(), password));
        Global::appLockActive = true;
    }

    // The window's own area on the screen, as the X server has it now.
    QRect clientOf(QWidget *window)
    {
        const std::optional<DesktopSession::Placement> placed = lockDesktop->placement(window->winId());
        return placed ? placed->window : QRect();
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        Global::appVersion = u"1.0.0"_s;
        ChatControl::instance().stop();
    }

    void cleanup() { m_world.reset(); }

    void noWindowReadableWhileLocked_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void noWindowReadableWhileLocked()
    {
        if (!lockDesktop)
            QSKIP("runs on a desktop of its own (VANTREL_TEST_DESKTOP=openbox)");
        QFETCH(bool, dark);
        SettingsController::instance().updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        lock(u"s3cret"_s);

        std::unique_ptr<Vantrel> root(new Vantrel(&m_world->preferences()));
        QList<int> exits;
        root->setExitHandler([&exits](int code) { exits << code; });
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        for (const QString &line : { u"Documents on the office share"_s, u"Photos of the summer holiday"_s,
                                     u"Invoices 2025 and contracts"_s }) {
            auto *label = new QLabel(line);
            QFont font = label->font();
            font.setPointSize(16);
            label->setFont(font);
            column->addWidget(label);
        }
        column->addStretch();
        root->setHomePage(page);
        root->setGeometry(0, 0, 560, 420);
        QSignalSpy opened(root.get(), &Vantrel::passwordDialogOpened);
        const auto unlock = [&opened] {
            auto *dialog = opened.constLast().at(0).value<AppLockPasswordDialog *>();
            dialog->findChild<QLineEdit *>(u"passwordField"_s)->setText(u"s3cret"_s);
            dialog->findChild<QPushButton *>(u"unlockButton"_s)->click();
        };
        root->show();
        QVERIFY(opened.wait(waitMs()));
        unlock();
        QTRY_VERIFY_WITH_TIMEOUT(!root->isPasswordDialogShowing(), waitMs());

        RemoteManagerDialog remotes(&m_world->preferences());
        remotes.setGeometry(580, 0, 440, 420);
        remotes.show();
        JobManager jobs;
        jobs.setGeometry(0, 460, 1020, 300);
        jobs.show();
        const QList<QWidget *> windows { root.get(), &remotes, &jobs };
        for (QWidget *window : windows)
            QVERIFY(QTest::qWaitFor([&] { return lockDesktop->isViewable(window->winId()); }, waitMs()));
        // Each shows its text before the lock.
        for (QWidget *window : windows) {
            QVERIFY2(QTest::qWaitFor([&] { return showsText(grabScreen(), clientOf(window)); }, waitMs()),
                     qPrintable(QString::fromLatin1(window->metaObject()->className())
                                + u" shows no text before the lock"_s));
        }

        // Minimised through the window manager and restored: the lock asks again.
        root->showMinimized();
        QVERIFY(QTest::qWaitFor([&] { return root->isMinimized(); }, waitMs()));
        const qsizetype before = opened.size();
        root->showNormal();
        QVERIFY2(QTest::qWaitFor([&] { return opened.size() > before; }, waitMs()), "no lock after the restore");
        QWidget *dialog = opened.constLast().at(0).value<AppLockPasswordDialog *>();
        QVERIFY(QTest::qWaitFor([&] { return lockDesktop->isViewable(dialog->winId()); }, waitMs()));

        // Everything of the three windows but the lock's own dialog and the window manager's frames (their titles).
        const auto covered = [&] {
            QRegion windowsArea;
            QRegion frames;
            for (QWidget *window : windows) {
                if (const std::optional<DesktopSession::Placement> placed = lockDesktop->placement(window->winId())) {
                    windowsArea += placed->window;
                    frames += QRegion(placed->frame) - placed->window;
                }
            }
            if (const std::optional<DesktopSession::Placement> placed = lockDesktop->placement(dialog->winId()))
                frames += placed->frame;
            return windowsArea - frames;
        };
        QRegion area;
        QImage shown;
        const bool hidden = QTest::qWaitFor(
            [&] {
                area = covered();
                shown = grabScreen();
                return !showsText(shown, area);
            },
            waitMs());
        if (!hidden) {
            QStringList readable;
            for (QWidget *window : windows) {
                // Its own part of the screen: the windows overlap, and which lies on top is the window manager's.
                QRegion own = area & clientOf(window);
                for (QWidget *other : windows) {
                    if (other != window)
                        own -= clientOf(other);
                }
                if (showsText(shown, own))
                    readable << QString::fromLatin1(window->metaObject()->className());
            }
            // What the screen showed, for the one who reads the failure.
            const QString picture
                = QDir::temp().filePath(u"tst_LockDesktop-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s));
            shown.save(picture);
            QFAIL(qPrintable(u"readable while locked: "_s + readable.join(u", "_s) + u" (the screen: "_s + picture
                             + u")"_s));
        }
        // The lock's own dialog is not under the cover: it shows its text.
        QVERIFY2(showsText(shown, clientOf(dialog)), "the lock's dialog is not readable");

        unlock();
        QTRY_VERIFY_WITH_TIMEOUT(!root->isPasswordDialogShowing(), waitMs());
        for (QWidget *window : windows) {
            QVERIFY2(
                QTest::qWaitFor([&] { return showsText(grabScreen(), clientOf(window)); }, waitMs()),
                qPrintable(QString::fromLatin1(window->metaObject()->className()) + u" stays covered once unlocked"_s));
        }
        QVERIFY(exits.isEmpty());
    }
};

// The test makes its own X server and window manager before the application when VANTREL_TEST_DESKTOP=openbox.
int main(int argc, char **argv)
{
    std::unique_ptr<DesktopSession> desktop;
    if (qEnvironmentVariable("VANTREL_TEST_DESKTOP") == u"openbox"_s) {
        desktop = std::make_unique<DesktopSession>(QSize(1024, 768));
        if (!desktop->isReady()) {
            fprintf(stderr, "no desktop for the test: %s\n", qPrintable(desktop->problem()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        lockDesktop = desktop.get();
    }
    QApplication app(argc, argv);
    if (desktop)
        desktop->setScale(QGuiApplication::primaryScreen()->devicePixelRatio());
    QTEST_SET_MAIN_SOURCE_PATH
    tst_LockDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LockDesktop.moc"
