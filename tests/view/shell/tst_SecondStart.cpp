#include "support/AppProcess.h"
#include "support/DesktopSession.h"
#include "view/shell/ShellRules.h"
#include "view/shell/ShellWindow.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

DesktopSession *secondStartDesktop = nullptr;

// Bounds far above what a busy machine takes to start the application, show its window and store its placement
// (2 s after the window's last event).
int waitMs()
{
    const int factor = std::max(qEnvironmentVariableIntValue("VANTREL_TEST_TIMEOUT_FACTOR"), 1);
    return 60000 * factor;
}

QString text(const QRect &rect)
{
    return u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The key under which the application stores its placement on this desktop: the test sees the screens it sees.
QString placementKey()
{
    return shellrules::displayConfigurationId(shellwindow::displayAreas());
}

// The frames of the windows the desktop shows now, as the X server has them.
QList<QRect> shownFrames(DesktopSession &desktop)
{
    QList<QRect> frames;
    for (const quint64 window : desktop.clientWindows()) {
        if (!desktop.isViewable(window))
            continue;
        if (const std::optional<DesktopSession::Placement> placed = desktop.placement(window))
            frames << placed->frame;
    }
    return frames;
}

} // namespace

// The real application started again and again in one home on a desktop with a window manager, on the screen
// a new user has and on a laptop's 1280 x 800 at 125 %: at each start every window it shows lies inside the
// screen's free area, the placement it stores from the first start on included.
class tst_SecondStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyWindowInsideTheScreenAtEachStart_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QByteArray>("look");
        QTest::newRow("a new home") << QString() << QByteArray();
        // Stored by an earlier version on this screen: larger than a scaled laptop screen, past the edges of any.
        QTest::newRow("a placement past the screen's edges") << u"600.0-400.0-1024.0-768.0"_s << QByteArray();
        // Longer texts and other fonts make other least sizes.
        QTest::newRow("German, dark") << QString() << "vtrel.uiLanguage=3\nvtrel.themeMode=Dark\n"_ba;
        QTest::newRow("Japanese, light") << QString() << "vtrel.uiLanguage=6\nvtrel.themeMode=Light\n"_ba;
    }
    void everyWindowInsideTheScreenAtEachStart()
    {
        if (!secondStartDesktop)
            QSKIP("runs on a desktop of its own (VANTREL_TEST_DESKTOP=openbox)");
        QFETCH(QString, earlier);
        QFETCH(QByteArray, look);
        DesktopSession &desktop = *secondStartDesktop;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        AppHome home;
        home.setEnvironmentValue(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        home.setEnvironmentValue(u"DISPLAY"_s, desktop.display());
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            home.setEnvironmentValue(u"QT_SCALE_FACTOR"_s, qEnvironmentVariable("QT_SCALE_FACTOR"));
        QByteArray preferences = look;
        if (!earlier.isEmpty())
            preferences += (placementKey() + u"="_s + earlier + u"\n"_s).toUtf8();
        if (!preferences.isEmpty())
            home.writePreferences(preferences);
        QStringList problems;
        for (int start = 1; start <= 3; ++start) {
            const QString stored = home.preference(placementKey()).toString();
            AppProcess app(home, {});
            QVERIFY2(QTest::qWaitFor([&] { return !shownFrames(desktop).isEmpty() || !app.isRunning(); }, waitMs()),
                     qPrintable(u"start %1: no window shown"_s.arg(start)));
            QVERIFY2(app.isRunning(), qPrintable(u"start %1: the application ended"_s.arg(start)));
            // A window the window manager has only just placed may still move: every frame inside for a moment.
            QList<QRect> outside;
            const bool inside = QTest::qWaitFor(
                [&] {
                    outside.clear();
                    for (const QRect &frame : shownFrames(desktop)) {
                        if (!area.contains(frame))
                            outside << frame;
                    }
                    return outside.isEmpty();
                },
                10000);
            if (!inside) {
                QStringList frames;
                for (const QRect &frame : outside)
                    frames << text(frame);
                problems << u"start %1 (stored \"%2\"): %3 outside the free area %4"_s.arg(start).arg(
                    stored, frames.join(u", "_s), text(area));
            }
            // The placement the next start reads, stored once the window has been shown and focused: in a new home
            // the first one; over an earlier placement a changed one, unless the window kept its place (the wait
            // then ends without a change). A later start stores what it read, so the next start tells what it did.
            if (start == 1) {
                const bool changed = QTest::qWaitFor(
                    [&] {
                        const QString now = home.preference(placementKey()).toString();
                        return !now.isEmpty() && now != stored;
                    },
                    stored.isEmpty() ? waitMs() : 15000);
                QVERIFY2(changed || !stored.isEmpty(),
                         qPrintable(u"start %1: no placement stored under %2"_s.arg(start).arg(placementKey())));
            }
            const std::optional<QRectF> placement
                = shellrules::parseWindowInfo(home.preference(placementKey()).toString());
            QVERIFY(placement);
            if (!QRectF(area).contains(*placement))
                problems << u"start %1 stores \"%2\", past the free area %3"_s.arg(start).arg(
                    home.preference(placementKey()).toString(), text(area));
            app.terminate(waitMs());
            QVERIFY(QTest::qWaitFor([&] { return shownFrames(desktop).isEmpty(); }, waitMs()));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
    }
};

int main(int argc, char **argv)
{
    std::unique_ptr<DesktopSession> desktop;
    if (qEnvironmentVariable("VANTREL_TEST_DESKTOP") == u"openbox"_s) {
        QSize screen(1024, 768);
        if (const QStringList size = qEnvironmentVariable("VANTREL_TEST_DESKTOP_SCREEN").split(u'x');
            size.size() == 2 && size.at(0).toInt() > 0 && size.at(1).toInt() > 0)
            screen = QSize(size.at(0).toInt(), size.at(1).toInt());
        desktop = std::make_unique<DesktopSession>(screen);
        if (!desktop->isReady()) {
            fprintf(stderr, "no desktop for the test: %s\n", qPrintable(desktop->problem()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        secondStartDesktop = desktop.get();
    }
    QApplication app(argc, argv);
    if (desktop)
        desktop->setScale(QGuiApplication::primaryScreen()->devicePixelRatio());
    QTEST_SET_MAIN_SOURCE_PATH
    tst_SecondStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SecondStart.moc"
