// Copies a local folder of many small files into a memory remote through a real rclone rcd, once with
// one job, once with four jobs at once and once with twenty (of a twentieth of the files each), each
// monitored by the job monitor to its end. Prints the application's CPU time per second of monitoring (the
// relay that counts requests runs on a thread of its own and is left out), the remote-control requests per
// second and per job, and the process's memory after the first minute and at the end. Usage: bench_monitor [files]
#include "BenchSupport.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "db/Database.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingRcProxy.h"
#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long currentRssKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Run
{
    double seconds = 0;
    double appCpuSeconds = 0;
    int requests = 0;
    long rssAfterMinuteKb = 0;
    long rssEndKb = 0;
};

Run monitor(RcloneDaemon &rclone, const QString &srcFs, int jobs, int round)
{
    // The relay counts requests on a thread of its own, so its work can be told apart.
    QThread relayThread;
    auto *proxy = new RecordingRcProxy(quint16(rclone.port()));
    proxy->moveToThread(&relayThread);
    relayThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        proxy, [proxy, &listening] { listening = proxy->listen(); }, Qt::BlockingQueuedConnection);
    if (!listening)
        qFatal("the relay does not listen");
    bench::selectConnectionOnly(proxy->address().chopped(1), rclone);

    int remaining = jobs;
    for (int i = 0; i < jobs; ++i)
        bench::startMonitoredCopy(rclone, srcFs, u"mem:r%1j%2"_s.arg(round).arg(i), remaining);

    Run run;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = cpuSeconds(RUSAGE_SELF);
    double relayCpu = 0;
    QMetaObject::invokeMethod(
        proxy, [&relayCpu] { relayCpu = -cpuSeconds(RUSAGE_THREAD); }, Qt::BlockingQueuedConnection);
    QTimer minute;
    minute.setSingleShot(true);
    QObject::connect(&minute, &QTimer::timeout, [&run] { run.rssAfterMinuteKb = currentRssKb(); });
    minute.start(60000);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (remaining == 0)
            loop.quit();
    });
    poll.start(100);
    loop.exec();
    run.seconds = wall.nsecsElapsed() / 1e9;
    QMetaObject::invokeMethod(
        proxy, [&relayCpu] { relayCpu += cpuSeconds(RUSAGE_THREAD); }, Qt::BlockingQueuedConnection);
    run.appCpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuStart - relayCpu;
    QMetaObject::invokeMethod(
        proxy, [proxy, &run] { run.requests = int(proxy->requests().size()); }, Qt::BlockingQueuedConnection);
    run.rssEndKb = currentRssKb();
    QMetaObject::invokeMethod(
        proxy, [proxy] { delete proxy; }, Qt::BlockingQueuedConnection);
    relayThread.quit();
    relayThread.wait();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    RcloneDaemon::Options options;
    options.guarded = false; // the relay of the benchmark is the only one between us and rclone
    RcloneDaemon rclone;
    if (!rclone.start(options) || !rclone.createMemoryRemote(u"mem"_s)) {
        std::fprintf(stderr, "rclone did not start: %s\n", rclone.output().constData());
        return 1;
    }
    TestDir dir;
    // Finished groups are saved; the database lives in the temporary folder too.
    const QString databaseFolder = dir.createDir(u"db"_s);
    setDatabaseFolderPreference({ [databaseFolder] { return databaseFolder; }, [](const QString &) { return false; } });
    std::printf("making %d files...\n", files);
    std::fflush(stdout);
    for (int i = 0; i < files; ++i)
        dir.createFile(u"src/d%1/f%2.txt"_s.arg(i / 1000).arg(i), QByteArray::number(i));
    const QString srcFs = rclone.aliasFor(dir) + u":src"_s;

    // Twenty jobs copy a folder of a twentieth of the files each: the monitor follows four at a time, so the
    // round lasts about as long as the four jobs' one.
    const int filesOfTwenty = std::max(1, files / 20);
    for (int i = 0; i < filesOfTwenty; ++i)
        dir.createFile(u"twenty/d%1/f%2.txt"_s.arg(i / 1000).arg(i), QByteArray::number(i));
    const QString twentyFs = rclone.aliasFor(dir) + u":twenty"_s;

    int round = 0;
    for (const int jobs : { 1, 4, 20 }) {
        const int jobFiles = jobs == 20 ? filesOfTwenty : files;
        const Run run = monitor(rclone, jobs == 20 ? twentyFs : srcFs, jobs, round++);
        const double perSecond = run.requests / run.seconds;
        std::printf("%d job(s), %d files each: %.1f s monitored; application CPU %.2f%% of one core; "
                    "%.1f requests/s (%.2f per job per second); memory after 1 min %ld kB, at the end %ld kB\n",
                    jobs, jobFiles, run.seconds, 100.0 * run.appCpuSeconds / run.seconds, perSecond, perSecond / jobs,
                    run.rssAfterMinuteKb, run.rssEndKb);
        std::fflush(stdout);
        if (jobs == 4)
            bench::report("monitor of four live jobs: application CPU", 100.0 * run.appCpuSeconds / run.seconds, "%",
                          "<", 2);
        if (jobs == 20)
            bench::report("monitor of twenty jobs: application CPU", 100.0 * run.appCpuSeconds / run.seconds, "%", "<",
                          2);
        JobGroupManager::instance().removeAllJobGroupInfos();
        CoreTransferredNotifier::instance().clearAllTransferredJobs();
    }
    std::printf("peak memory %ld kB\n", peakRssKb());
    rclone.stop();
    return 0;
}
