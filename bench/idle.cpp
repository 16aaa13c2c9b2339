// The application at rest: started the way bench_startup starts it (a fresh home, both explorer panels, its
// own embedded rclone), left to settle, then watched for a minute with nothing to do. From /proc it takes the
// CPU time of the application and of its rclone (utime + stime of the process, every thread counted) and
// their wake-ups: the context switches, voluntary and not, summed over every thread of both processes. Each
// thread's share is printed, so that a figure over its target names the thread that wakes.
// Run it under a display server (xvfb-run) like bench_startup; it prints its figures and exits 0.
// Usage: bench_idle [seconds measured, 60 by default] [seconds from start before measuring, 30 by default]

#include "BenchHome.h"
#include "BenchReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readProc(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The process's own rclone: an rclone whose environment names this run's home (the application hands its
// environment on to the rclone it starts).
qint64 findRclone(const QString &home)
{
    const QByteArray marker = "XDG_CONFIG_HOME=" + home.toUtf8() + "/.config";
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QByteArray command = readProc(u"/proc/"_s + entry + u"/cmdline"_s);
        if (!command.split('\0').value(0).endsWith("rclone") || !command.contains("rcd"))
            continue;
        if (readProc(u"/proc/"_s + entry + u"/environ"_s).split('\0').contains(marker))
            return pid;
    }
    return -1;
}

// CPU time of the whole process (every thread, ended ones too), in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    const QByteArray stat = readProc(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
    // The name in parentheses may hold spaces: the fields are counted from after its closing one.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line; after the name, the state is the first.
    return fields.size() > 13 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// Whether the process runs: it exists and has not ended (a zombie waits for its parent to collect it).
bool running(qint64 pid)
{
    const QByteArray stat = readProc(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
    return !stat.isEmpty() && !stat.mid(stat.lastIndexOf(')') + 2).startsWith('Z');
}

struct ThreadSwitches
{
    QString name;
    qint64 switches = 0;
    // Time on a processor in nanoseconds, from the scheduler's own count (/proc/.../schedstat): finer than the
    // clock ticks of stat, but only of the threads that live.
    qint64 runNs = 0;
};

// The context switches of each thread of the process, voluntary and not, by thread id.
QHash<qint64, ThreadSwitches> switchesByThread(qint64 pid)
{
    QHash<qint64, ThreadSwitches> threads;
    const QString tasks = u"/proc/"_s + QString::number(pid) + u"/task"_s;
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadSwitches thread;
        for (const QByteArray &line : readProc(tasks + u"/"_s + tid + u"/status"_s).split('\n')) {
            if (line.startsWith("Name:"))
                thread.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                thread.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        thread.runNs = readProc(tasks + u"/"_s + tid + u"/schedstat"_s).split(' ').value(0).toLongLong();
        threads.insert(tid.toLongLong(), thread);
    }
    return threads;
}

struct ProcessIdle
{
    double cpuPercent = 0;
    double runPercent = 0;
    qint64 switches = 0;
    int threadsStarted = 0;
    int threadsEnded = 0;
    QList<std::pair<qint64, QString>> perThread;
};

ProcessIdle difference(qint64 ticksBefore, qint64 ticksAfter, const QHash<qint64, ThreadSwitches> &before,
                       const QHash<qint64, ThreadSwitches> &after, double seconds)
{
    ProcessIdle idle;
    idle.cpuPercent = 100.0 * double(ticksAfter - ticksBefore) / double(sysconf(_SC_CLK_TCK)) / seconds;
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
        const qint64 switches = thread->switches - before.value(thread.key()).switches;
        if (!before.contains(thread.key()))
            ++idle.threadsStarted;
        idle.switches += switches;
        idle.runPercent += 100.0 * double(thread->runNs - before.value(thread.key()).runNs) / 1e9 / seconds;
        if (switches > 0)
            idle.perThread.append({ switches, thread->name + u" ("_s + QString::number(thread.key()) + u")"_s });
    }
    for (auto thread = before.cbegin(); thread != before.cend(); ++thread) {
        if (!after.contains(thread.key()))
            ++idle.threadsEnded;
    }
    std::sort(idle.perThread.begin(), idle.perThread.end(), [](const auto &a, const auto &b) { return a > b; });
    return idle;
}

void printProcess(const char *what, const ProcessIdle &idle, double seconds)
{
    std::printf("%s: CPU %.3f%% of one core (%.3f%% by the scheduler's count of the living threads), %lld context "
                "switches (%.2f a second); threads started %d, ended %d (a thread that started and ended inside the "
                "minute is not counted)\n",
                what, idle.cpuPercent, idle.runPercent, idle.switches, idle.switches / seconds, idle.threadsStarted,
                idle.threadsEnded);
    for (const auto &[switches, name] : idle.perThread)
        std::printf("    %6lld  %s\n", switches, qPrintable(name));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int measuredSeconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    const int settleSeconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 30;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        std::fprintf(stderr, "warning: no DISPLAY; run under xvfb-run to see the application as on a desktop\n");
    QTemporaryDir dir;
    setPreference(dir, u"vtrel.killRcloneWithApp"_s, true);
    setPreference(dir, u"panelCount"_s, 2);
    const QString connected = dir.filePath(u"connected"_s);
    auto env = freshHome(dir);
    env.insert(u"VANTREL_CONNECTED_FILE"_s, connected);
    QProcess vantrel;
    vantrel.setProcessEnvironment(env);
    vantrel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceStart;
    sinceStart.start();
    vantrel.start(QStringLiteral(VANTREL_BINARY_DIR) + u"/bin/vantrel"_s, {});
    if (!vantrel.waitForStarted(10000)) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    const qint64 appPid = vantrel.processId();
    while (sinceStart.elapsed() < 30000 && running(appPid) && !QFile::exists(connected))
        QThread::msleep(20);
    if (!QFile::exists(connected)) {
        std::fprintf(stderr, "the application did not show its connected page\n");
        return 1;
    }
    std::printf("connected page after %lld ms: %s", sinceStart.elapsed(), readProc(connected).constData());
    while (sinceStart.elapsed() < qint64(settleSeconds) * 1000)
        QThread::msleep(50);
    const qint64 rclonePid = findRclone(dir.path());
    if (rclonePid <= 0) {
        std::fprintf(stderr, "no rclone of the application found\n");
        return 1;
    }

    const qint64 appTicks = cpuTicks(appPid);
    const qint64 rcloneTicks = cpuTicks(rclonePid);
    const auto appThreads = switchesByThread(appPid);
    const auto rcloneThreads = switchesByThread(rclonePid);
    QElapsedTimer measured;
    measured.start();
    // The bench itself sleeps in long steps, so that it does not stand beside the application on its processors.
    while (measured.elapsed() < qint64(measuredSeconds) * 1000 && running(appPid))
        QThread::msleep(std::min<qint64>(1000, qint64(measuredSeconds) * 1000 - measured.elapsed()));
    const double seconds = measured.nsecsElapsed() / 1e9;
    const ProcessIdle appIdle = difference(appTicks, cpuTicks(appPid), appThreads, switchesByThread(appPid), seconds);
    const ProcessIdle rcloneIdle
        = difference(rcloneTicks, cpuTicks(rclonePid), rcloneThreads, switchesByThread(rclonePid), seconds);
    if (!running(appPid) || !running(rclonePid)) {
        std::fprintf(stderr, "the application or its rclone ended while it was measured\n");
        return 1;
    }
    std::printf("idle for %.1f s, from %d s after start\n", seconds, settleSeconds);
    printProcess("application", appIdle, seconds);
    printProcess("its rclone", rcloneIdle, seconds);
    const double wakeups = double(appIdle.switches + rcloneIdle.switches) / seconds;
    const double cpu = appIdle.cpuPercent + rcloneIdle.cpuPercent;
    std::printf("together: CPU %.3f%% of one core, %.2f wake-ups a second   [targets < 0.1%%, <= 1]\n", cpu, wakeups);
    bench::report("idle, two panels: CPU of the application and its rclone", cpu, "%", "<", 0.1);
    bench::report("idle, two panels: wake-ups a second, application and rclone", wakeups, "/s", "<=", 1);
    bench::report("idle, two panels: wake-ups a second, application alone", appIdle.switches / seconds, "/s", "<=", 1);

    vantrel.terminate();
    if (!vantrel.waitForFinished(10000))
        vantrel.kill();
    vantrel.waitForFinished(5000);
    return 0;
}
