// The transfer tab while the monitor follows four real copies, then twenty (many small files into memory remotes
// through a real rclone rcd): the UI thread's own CPU time spent on the table's rows per second of monitoring
// (updating the rows from the monitor's publications, and painting them), and the longest single stall
// of the UI thread by that work (the CPU time of its longest span) and by anything else (wall time, printed
// only). The thread's CPU clock is what the rows cost: beside a busy machine the wall time of the same spans
// also holds the time the thread waited for a processor, which no change of the rows can remove; the wall
// figures are printed beside them. The rows' updates are timed from the monitor's
// publications and from the tab's refresh timer, by which it takes changes in later.
// The jobs are long enough to follow for several seconds: the tab takes changes in once a second, so a run of
// two seconds holds two or three paints, and its figure is mostly the first paint's (glyphs drawn the first
// time, the list built) rather than the rows' work while jobs run.
// Usage: bench_infopanel [files per job, 20,000 by default]
#include "BenchSupport.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "db/Database.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "view/infoview/InfoView.h"
#include "view/infoview/InfoViewTransfersTabView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sums the time between a start and a stop mark, and keeps the longest single span, by the wall clock and by
// the UI thread's own CPU clock: beside a busy machine the wall spans also hold the time the thread waited
// for a processor.
struct Meter
{
    QElapsedTimer clock;
    qint64 cpuStartNs = 0;
    qint64 totalNs = 0;
    qint64 cpuNs = 0;
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0;
    int spans = 0;
    static qint64 threadCpuNs()
    {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    void start()
    {
        clock.start();
        cpuStartNs = threadCpuNs();
    }
    void stop()
    {
        if (!clock.isValid())
            return;
        const qint64 ns = clock.nsecsElapsed();
        clock.invalidate();
        const qint64 cpu = threadCpuNs() - cpuStartNs;
        cpuNs += cpu;
        longestCpuNs = std::max(longestCpuNs, cpu);
        totalNs += ns;
        longestNs = std::max(longestNs, ns);
        ++spans;
    }
};

// Times the whole dispatch of paint events to one widget (its filters and its paint), and of the timer
// events of the tab's refresh timer (the rows it takes in later) as updates of the rows.
class MeteringApplication : public QApplication
{
public:
    using QApplication::QApplication;
    QWidget *watched = nullptr;
    Meter *meter = nullptr;
    QObject *rowsTimer = nullptr;
    Meter *rows = nullptr;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (rows && event->type() == QEvent::Timer && receiver == rowsTimer) {
            rows->start();
            const bool handled = QApplication::notify(receiver, event);
            rows->stop();
            return handled;
        }
        if (!meter || receiver != watched || event->type() != QEvent::Paint)
            return QApplication::notify(receiver, event);
        meter->start();
        const bool handled = QApplication::notify(receiver, event);
        meter->stop();
        return handled;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    MeteringApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;

    RcloneDaemon::Options options;
    options.guarded = false;
    RcloneDaemon rclone;
    if (!rclone.start(options) || !rclone.createMemoryRemote(u"mem"_s)) {
        std::fprintf(stderr, "rclone did not start: %s\n", rclone.output().constData());
        return 1;
    }
    TestDir dir;
    const QString databaseFolder = dir.createDir(u"db"_s);
    setDatabaseFolderPreference({ [databaseFolder] { return databaseFolder; }, [](const QString &) { return false; } });
    for (int i = 0; i < files; ++i)
        dir.createFile(u"src/d%1/f%2.txt"_s.arg(i / 500).arg(i), QByteArray(2048, 'x'));
    const QString srcFs = rclone.aliasFor(dir) + u":src"_s;
    bench::selectConnectionOnly(rclone.address().chopped(1), rclone);

    // The marks around the view's own slots: a slot connected before the view is made runs before the
    // view's, one connected after runs after it.
    Meter rows;
    CoreTransferredNotifier &transferred = CoreTransferredNotifier::instance();
    JobStatusNotifier &status = JobStatusNotifier::instance();
    QObject::connect(&transferred, &CoreTransferredNotifier::groupChanged, [&rows] { rows.start(); });
    QObject::connect(&transferred, &CoreTransferredNotifier::listReset, [&rows] { rows.start(); });
    QObject::connect(&status, &JobStatusNotifier::changed, [&rows] { rows.start(); });
    InfoView view({}, {});
    view.resize(1600, 500);
    view.show();
    QObject::connect(&transferred, &CoreTransferredNotifier::groupChanged, [&rows] { rows.stop(); });
    QObject::connect(&transferred, &CoreTransferredNotifier::listReset, [&rows] { rows.stop(); });
    QObject::connect(&status, &JobStatusNotifier::changed, [&rows] { rows.stop(); });
    Meter painting;
    app.watched = view.findChild<QTreeView *>(u"transferTable"_s)->viewport();
    app.meter = &painting;
    app.rowsTimer = view.findChild<QTimer *>(u"transferRefreshPause"_s);
    app.rows = &rows;

    // Four jobs, then twenty: the monitor follows four at a time, so twenty keep four rows live and sixteen
    // waiting while each round lasts five times as long.
    int round = 0;
    for (const int jobs : { 4, 20 }) {
        rows = Meter();
        painting = Meter();
        int remaining = jobs;
        for (int i = 0; i < jobs; ++i)
            bench::startMonitoredCopy(rclone, srcFs, u"mem:r%1j%2"_s.arg(round).arg(i), remaining);

        // Any stall of the UI thread: how late a 5 ms timer fires.
        qint64 longestLateNs = 0;
        QElapsedTimer tick;
        tick.start();
        QTimer lateness;
        lateness.setTimerType(Qt::PreciseTimer);
        QObject::connect(&lateness, &QTimer::timeout, [&] {
            longestLateNs = std::max(longestLateNs, tick.nsecsElapsed() - 5'000'000);
            tick.restart();
        });
        lateness.start(5);

        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (remaining == 0)
                loop.quit();
        });
        poll.start(100);
        loop.exec();
        lateness.stop();
        const double seconds = wall.nsecsElapsed() / 1e9;
        const double rowsMsPerSecond = (rows.cpuNs + painting.cpuNs) / 1e6 / seconds;
        const double rowsStallMs = std::max(rows.longestCpuNs, painting.longestCpuNs) / 1e6;
        std::printf("%d jobs, %d files each: %.1f s monitored\n", jobs, files, seconds);
        std::printf("rows, UI thread's CPU time: updates %.2f ms/s (%d updates, longest %.2f ms), painting %.2f ms/s "
                    "(%d paints, longest %.2f ms); together %.2f ms per second\n",
                    rows.cpuNs / 1e6 / seconds, rows.spans, rows.longestCpuNs / 1e6, painting.cpuNs / 1e6 / seconds,
                    painting.spans, painting.longestCpuNs / 1e6, rowsMsPerSecond);
        std::printf("rows, wall time of the same spans: updates %.2f ms/s (longest %.2f ms), painting %.2f ms/s "
                    "(longest %.2f ms); together %.2f ms per second\n",
                    rows.totalNs / 1e6 / seconds, rows.longestNs / 1e6, painting.totalNs / 1e6 / seconds,
                    painting.longestNs / 1e6, (rows.totalNs + painting.totalNs) / 1e6 / seconds);
        std::printf("longest stall by the rows: %.2f ms of CPU time (%.2f ms wall); longest stall of the UI thread "
                    "by anything (wall): %.2f ms\n",
                    rowsStallMs, std::max(rows.longestNs, painting.longestNs) / 1e6, longestLateNs / 1e6);
        std::fflush(stdout);
        if (jobs == 4) {
            bench::report("transfer tab, four live jobs: UI-thread time per second", rowsMsPerSecond, "ms", "<", 5);
            bench::report("transfer tab, four live jobs: longest stall by the rows", rowsStallMs, "ms", "<=", 16);
        } else {
            bench::report("transfer tab, twenty jobs: UI-thread time per second", rowsMsPerSecond, "ms", "<", 5);
            bench::report("transfer tab, twenty jobs: longest stall by the rows", rowsStallMs, "ms", "<=", 16);
        }
        ++round;
    }
    rclone.stop();
    return 0;
}
