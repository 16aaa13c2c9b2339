// The folder comparison window over two generated local trees (100,000 files by default, 1,000,000 for
// bench_compareview1m; made once below the temporary folder and reused) through a real rclone rcd, and prints: the time
// from the window's start to its first painted rows while the walk still runs, the time of the whole comparison, the
// longest UI stall while the walk runs, the longest stall while scrolling from top to bottom and while switching the
// display toggles, and the process's peak memory. Beside the walk's stall it prints the longest gap of a thread of the
// same process that does nothing but wait for its timer: the scheduling delay the machine gives any thread while rclone
// and the decoding fill the processors, which no work on the UI thread can take away. The walk's row holds the part
// that is the window's own: the longest processor time the UI thread spent between two ticks of its 1 ms timer, the
// longest it kept itself from answering. The stall as the clock shows it, the machine's share included, is
// printed beside it.
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_compareview [files]
// VANTREL_BENCH_SLOW_EVENTS=<ms> also prints, while the walk runs, each event that held the UI thread longer
// than that: when, how long, its type and its receiver; and each gap between two ticks of the stall watch
// longer than that, with the events handled in it (a gap may be several shorter events in a row, or time
// the thread waited for a processor).
#include "BenchSupport.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/remotes/FetchRemoteList.h"
#include "support/CompareTrees.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/MemoryTuning.h"
#include "view/compare/CompareRowsModel.h"
#include "view/compare/SyncFolderCompareDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

#ifndef BENCH_COMPARE_FILES
#define BENCH_COMPARE_FILES 100000
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// The monotonic clock in seconds, as a profiler started with that clock stamps its samples.
double monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Times each event handed out by the event loop (not those sent from inside another) and notes the ones
// over a threshold: the probe that names what held the UI thread.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Only the UI thread's events: the network and decoding threads deliver theirs through here too.
        if (thresholdMs <= 0 || m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        // Noted first: the event may delete its receiver.
        const int type = event->type();
        const char *className = receiver ? receiver->metaObject()->className() : "-";
        const QString name = receiver ? receiver->objectName() : QString();
        const bool result = QApplication::notify(receiver, event);
        const double ms = timer.nsecsElapsed() / 1e6;
        --m_depth;
        if (ms > thresholdMs && recording) {
            std::fprintf(stderr, "slow event at %.0f ms (monotonic %.3f s): %.1f ms, type %d, %s \"%s\"\n",
                         clock.nsecsElapsed() / 1e6, monotonicSeconds(), ms, type, className, qPrintable(name));
        }
        if (recording && sinceTick.size() < 64)
            sinceTick.append({ type, className, ms });
        return result;
    }

    // The events handled since the stall watch's last tick, when probing.
    struct Handled
    {
        int type;
        const char *className;
        double ms;
    };
    QList<Handled> sinceTick;
    double thresholdMs = 0;
    bool recording = false;
    QElapsedTimer clock;

private:
    int m_depth = 0;
};

// The UI thread's time on a processor and its time waiting for one, in ms, from the scheduler's counters
// (zeros where they cannot be read).
std::pair<double, double> threadSchedule()
{
    std::FILE *file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return { 0, 0 };
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? std::pair { running / 1e6, waiting / 1e6 } : std::pair { 0.0, 0.0 };
}

// The UI thread's processor time so far, in ms.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + now.tv_nsec / 1e6;
}

// The longest gap between two ticks of a 1 ms timer: how long the UI thread was held at a stretch; and the
// longest processor time the thread spent between two ticks: how long it held itself.
class StallWatch : public QObject
{
public:
    explicit StallWatch(TimedApplication *app)
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this, app] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            longest = std::max(longest, now - m_last);
            const double cpu = threadCpuMs();
            longestBusy = std::max(longestBusy, cpu - m_lastCpu);
            m_lastCpu = cpu;
            const auto schedule = app->thresholdMs > 0 ? threadSchedule() : std::pair { 0.0, 0.0 };
            const auto since = std::pair { schedule.first - m_schedule.first, schedule.second - m_schedule.second };
            m_schedule = schedule;
            if (app->thresholdMs > 0 && app->recording && now - m_last > app->thresholdMs) {
                double handled = 0;
                QString events;
                for (const TimedApplication::Handled &event : std::as_const(app->sinceTick)) {
                    handled += event.ms;
                    if (event.ms >= 0.5)
                        events += QString::asprintf(" %d %s %.1f;", event.type, event.className, event.ms);
                }
                std::fprintf(stderr,
                             "long gap at %.0f ms (monotonic %.3f s): %.1f ms (running %.1f, waiting for a processor "
                             "%.1f), %lld events %.1f ms:%s\n",
                             app->clock.nsecsElapsed() / 1e6, monotonicSeconds(), now - m_last, since.first,
                             since.second, qlonglong(app->sinceTick.size()), handled, qPrintable(events));
            }
            app->sinceTick.clear();
            m_last = now;
        });
    }
    void start()
    {
        longest = 0;
        longestBusy = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longest = 0;
    double longestBusy = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    std::pair<double, double> m_schedule { 0, 0 };
};

// The same watch on a thread of its own that does nothing else: how long the machine keeps a thread of this
// process that has nothing to do from running, the part of a UI stall that no work on the UI thread causes.
class IdleThreadWatch
{
public:
    IdleThreadWatch()
    {
        m_thread.start();
        m_timer.moveToThread(&m_thread);
        m_timer.setInterval(1);
        QObject::connect(
            &m_timer, &QTimer::timeout, &m_timer,
            [this] {
                const double now = m_clock.nsecsElapsed() / 1e6;
                if (m_recording.loadRelaxed())
                    m_longest = std::max(m_longest, now - m_last);
                m_last = now;
            },
            Qt::DirectConnection);
        QMetaObject::invokeMethod(
            &m_timer,
            [this] {
                m_clock.start();
                m_last = 0;
                m_timer.start();
            },
            Qt::BlockingQueuedConnection);
    }
    ~IdleThreadWatch()
    {
        QMetaObject::invokeMethod(
            &m_timer, [this] { m_timer.stop(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    void start()
    {
        QMetaObject::invokeMethod(
            &m_timer,
            [this] {
                m_longest = 0;
                m_last = m_clock.nsecsElapsed() / 1e6;
                m_recording.storeRelaxed(1);
            },
            Qt::BlockingQueuedConnection);
    }
    double stop()
    {
        double longest = 0;
        QMetaObject::invokeMethod(
            &m_timer,
            [this, &longest] {
                m_recording.storeRelaxed(0);
                longest = m_longest;
            },
            Qt::BlockingQueuedConnection);
        return longest;
    }

private:
    QThread m_thread;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    QAtomicInt m_recording;
};

// The first paint of the row list that shows rows.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(CompareRowsModel *model)
        : m_model(model)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ms < 0 && m_model->rowCount() > 0)
            ms = timer.nsecsElapsed() / 1e6;
        return false;
    }
    QElapsedTimer timer;
    double ms = -1;

private:
    CompareRowsModel *m_model;
};

} // namespace

int main(int argc, char **argv)
{
    memorytuning::limitAllocatorArenas();
    TimedApplication app(argc, argv);
    app.thresholdMs = qEnvironmentVariableIntValue("VANTREL_BENCH_SLOW_EVENTS");
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : BENCH_COMPARE_FILES;

    RcloneDaemon rclone;
    if (!bench::startAndSelectRclone(rclone))
        return 1;
    QTemporaryDir storeDir;
    QSettings store(storeDir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    FilterSettingsNotifier::instance().setStore(&store);

    QString left;
    QString right;
    qint64 written = 0;
    if (!bench::twinTreeRemotes(rclone, files, &left, &right, &written))
        return 1;
    QString error;
    comparetrees::rcloneCheck(left, right, true, &error); // warms the file-system cache

    SyncFolderCompareDlg dialog(QString(), u"benchleft"_s, QString(), u"benchright"_s, &store);
    dialog.resize(1280, 760);
    QTableView *table = dialog.rowView();
    FirstPaint firstPaint(&dialog.model());
    table->viewport()->installEventFilter(&firstPaint);
    StallWatch stalls(&app);
    IdleThreadWatch idleWatch;
    QElapsedTimer whole;
    firstPaint.timer.start();
    whole.start();
    stalls.start();
    app.clock.start();
    app.recording = true;
    dialog.show();
    // Waits as the application's event loop does, asleep between events. A loop that polls keeps the UI
    // thread runnable all the time, and under load the scheduler then shares a processor with it in turns,
    // as with any busy thread: stalls of several of other threads' time slices that the application, idle
    // between events, does not have.
    while (!dialog.controller().isComparing() && whole.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The window begins its walk after its first frame; that frame is the window's own, and is printed apart.
    const double beforeWalkStall = stalls.longest;
    const double walkBeganMs = whole.nsecsElapsed() / 1e6;
    stalls.start();
    idleWatch.start();
    const auto walkScheduleBefore = threadSchedule();
    const double walkBeganMonotonic = monotonicSeconds();
    while (dialog.controller().isComparing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double compareSeconds = whole.nsecsElapsed() / 1e9;
    if (app.thresholdMs > 0)
        std::fprintf(stderr, "walk from monotonic %.3f s to %.3f s\n", walkBeganMonotonic, monotonicSeconds());
    const double walkStall = stalls.longest;
    const double walkBusy = stalls.longestBusy;
    const double idleThreadStall = idleWatch.stop();
    const auto scheduleAfter = threadSchedule();
    app.recording = false;
    stalls.stop();
    const qsizetype rows = dialog.controller().compareItems().size();
    const bool firstWhileWalking = firstPaint.ms >= 0 && firstPaint.ms / 1000 < compareSeconds;

    // Scrolling from top to bottom a screen at a time, each step painted (over a million rows, 3,000 steps
    // spread over the whole table).
    QScrollBar *bar = table->verticalScrollBar();
    double scrollStall = 0;
    int steps = 0;
    int slowSteps = 0;
    QList<double> scrollSteps;
    const int scrollStep = std::max(table->viewport()->height(), bar->maximum() / 3000);
    for (int value = 0; value <= bar->maximum(); value += scrollStep) {
        QElapsedTimer step;
        step.start();
        bar->setValue(value);
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        const double ms = step.nsecsElapsed() / 1e6;
        scrollSteps << ms;
        if (ms > 16)
            ++slowSteps;
        scrollStall = std::max(scrollStall, ms);
        ++steps;
    }

    // Each toggle on and off again, rows reshown each time.
    double toggleStall = 0;
    const QList<QPair<FileComparisonType, bool>> kinds { { FileComparisonType::copyToRight, false },
                                                         { FileComparisonType::copyToLeft, false },
                                                         { FileComparisonType::equal, false },
                                                         { FileComparisonType::notEqual, false } };
    for (const auto &[type, errorKind] : kinds) {
        for (const bool on : { true, false }) {
            QElapsedTimer step;
            step.start();
            dialog.setToggle(type, errorKind, on);
            table->viewport()->repaint();
            QCoreApplication::processEvents();
            toggleStall = std::max(toggleStall, step.nsecsElapsed() / 1e6);
        }
    }

    std::printf("rows: %lld\n", qlonglong(rows));
    std::printf("first rows painted: %.0f ms (%s the walk ran)\n", firstPaint.ms,
                firstWhileWalking ? "while" : "after");
    std::printf("whole comparison: %.2f s\n", compareSeconds);
    std::printf("window shown, walk begun after %.0f ms; longest UI stall until then (the first frame): %.1f ms\n",
                walkBeganMs, beforeWalkStall);
    std::printf(
        "longest UI stall during the walk: %.1f ms; the UI thread's own processor time between two ticks at most "
        "%.1f ms\n",
        walkStall, walkBusy);
    std::printf("longest gap of a thread with nothing to do during the walk (the machine's share): %.1f ms\n",
                idleThreadStall);
    std::printf("UI thread during the walk: %.0f ms on a processor, %.0f ms waiting for one\n",
                scheduleAfter.first - walkScheduleBefore.first, scheduleAfter.second - walkScheduleBefore.second);
    std::printf("scroll steps (%d, each a screen, painted): median %.1f ms, longest %.1f ms, %d over 16 ms\n", steps,
                bench::median(scrollSteps), scrollStall, slowSteps);
    std::printf("longest toggle (8 switches over all rows, painted): %.1f ms\n", toggleStall);
    std::printf("peak memory: %.0f MB\n", bench::peakRssMb());
    if (files >= 1000000) {
        const QByteArray name = "compare view, " + QByteArray::number(files) + " files: ";
        bench::report(QByteArray(name + "longest UI work at a stretch during the walk").constData(), walkBusy, "ms",
                      "<=", 16);
    } else {
        bench::report("compare view: longest UI work at a stretch during the walk", walkBusy, "ms", "<=", 16);
        bench::report("compare view: scroll steps over 16 ms", slowSteps, "", "==", 0);
        bench::report("compare view: longest toggle", toggleStall, "ms", "<=", 16);
    }
    return 0;
}
