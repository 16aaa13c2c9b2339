// The job history window over a long history: 1,000,000 runs of one job in a real database. Prints the
// time until the window shows its first rows, the longest stall of the UI thread while scrolling through
// the table and while sorting it by each column, and the memory the window took.
// Usage: bench_jobhistory [runs]
#include "BenchSupport.h"
#include "db/Database.h"
#include "db/History.h"
#include "db/Job.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobHistoryModel.h"
#include "view/jobmanager/JobHistoryTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

double currentRssMb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The longest gap between two turns of the event loop while it runs: a timer that asks to fire every
// millisecond notes how late each firing comes.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            longestNs = std::max(longestNs, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        longestNs = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The stall of a synchronous step that the loop never saw.
    void step(qint64 ns) { longestNs = std::max(longestNs, ns); }
    double stopMs()
    {
        m_timer.stop();
        return longestNs / 1e6;
    }
    qint64 longestNs = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;

    TestDir dir;
    const QString databaseFolder = dir.createDir(u"db"_s);
    setDatabaseFolderPreference({ [databaseFolder] { return databaseFolder; }, [](const QString &) { return false; } });
    const auto db = runTask(database(), 30000);
    if (!db || !db->ok()) {
        std::fprintf(stderr, "the database did not open\n");
        return 1;
    }
    std::function<DbResult<int>(QSqlDatabase &)> fill = [runs](QSqlDatabase &sql) -> DbResult<int> {
        sql.transaction();
        QSqlQuery query(sql);
        query.prepare(u"INSERT INTO history (jobId, startTime, elapsedTime, status, numFiles, numBytes, "
                      "executionType, failureDetails) VALUES (7, ?, ?, ?, ?, ?, ?, ?)"_s);
        const QDateTime first(QDate(2020, 1, 1), QTime(0, 0));
        for (int i = 0; i < runs; ++i) {
            query.addBindValue(first.addSecs(qint64(i) * 937).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s));
            query.addBindValue((i * 7919) % 86400);
            query.addBindValue(i % 13 == 0 ? u"error"_s : u"completed"_s);
            query.addBindValue((i * 31) % 5000);
            query.addBindValue(qint64(i) * 104729 % 10000000000LL);
            query.addBindValue(i % 3 == 0 ? 1 : 0);
            query.addBindValue(i % 13 == 0 ? u"a.txt : permission denied"_s : QString());
            if (!query.exec())
                return DbResult<int>::failure(query.lastError().text());
        }
        sql.commit();
        return runs;
    };
    if (!runTask(db->value()->run(fill), 600000)) {
        std::fprintf(stderr, "the runs were not written\n");
        return 1;
    }
    Job job;
    job.set(Job::id, 7);
    job.set(Job::title, u"Nightly"_s);
    job.set(Job::type, 9);
    job.set(Job::dstRemote, u"nas"_s);
    job.set(Job::dstPath, u"backup"_s);
    settle(200);
    const double rssBefore = currentRssMb();
    const double peakBefore = bench::peakRssMb();

    // Open: from making the window to its first rows painted.
    QElapsedTimer open;
    open.start();
    JobHistoryDlg window({ job }, 0);
    // Listened to before the window shows: showing it turns the event loop, and first rows that need no
    // count come in meanwhile.
    JobHistoryTable *table = window.findChildren<JobHistoryTable *>().first();
    QTableView *view = table->findChild<QTableView *>(u"jobHistoryTable"_s);
    auto *model = qobject_cast<JobHistoryModel *>(view->model());
    QSignalSpy read(table, &JobHistoryTable::rowsRead);
    window.resize(1160, 520);
    window.show();
    if (read.isEmpty() && model->rowCount() == 0 && !read.wait(30000)) {
        std::fprintf(stderr, "the runs were not read\n");
        return 1;
    }
    view->viewport()->repaint();
    const double openMs = open.nsecsElapsed() / 1e6;
    const int rows = model->rowCount();

    // Scrolling: page by page from the top, then jumps across the whole table, each step painted.
    StallMeter meter;
    QScrollBar *bar = view->verticalScrollBar();
    QList<double> steps;
    meter.start();
    const auto scrollTo = [&](int value) {
        QElapsedTimer step;
        step.start();
        bar->setValue(value);
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        const qint64 ns = step.nsecsElapsed();
        meter.step(ns);
        steps.append(ns / 1e6);
    };
    for (int page = 0; page < 200; ++page)
        scrollTo(page * bar->pageStep());
    for (int jump = 0; jump < 200; ++jump)
        scrollTo(int((qint64(jump) * 7919 % 1000) * bar->maximum() / 1000));
    const double jumpStall = meter.longestNs / 1e6;
    // To the bottom again and again: a table that reads its rows in pages reads the next ones meanwhile.
    QElapsedTimer reaching;
    reaching.start();
    const int reachRows = std::min(runs, 20000);
    while (model->rowCount() < reachRows && reaching.elapsed() < 60000) {
        scrollTo(bar->maximum());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double reachMs = reaching.nsecsElapsed() / 1e6;
    const int reached = model->rowCount();
    const double scrollStall = meter.stopMs();
    const double scrollMedian = bench::median(steps);

    // Sorting by each sortable column, both ways; the stall counts everything the UI thread does from the
    // header click until the new order is painted.
    double sortStall = 0;
    QList<double> sortWaits;
    for (int column = 0; column < JobHistoryModel::jobType; ++column) {
        for (const Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
            QSignalSpy sorted(model, &JobHistoryModel::sorted);
            meter.start();
            QElapsedTimer wait;
            wait.start();
            QElapsedTimer click;
            click.start();
            view->sortByColumn(column, order);
            meter.step(click.nsecsElapsed());
            if (sorted.isEmpty() && !sorted.wait(30000)) {
                std::fprintf(stderr, "sorting by column %d did not end\n", column);
                return 1;
            }
            QElapsedTimer paint;
            paint.start();
            view->viewport()->repaint();
            meter.step(paint.nsecsElapsed());
            sortWaits.append(wait.nsecsElapsed() / 1e6);
            sortStall = std::max(sortStall, meter.stopMs());
        }
    }
    settle(200);
    const double rssAfter = currentRssMb();
    const double peakAfter = bench::peakRssMb();

    std::printf("job history window, %d runs (rows shown: %d)\n", runs, rows);
    std::printf("scroll and jumps, longest stall: %8.2f ms\n", jumpStall);
    std::printf("longest scroll step (painted):   %8.2f ms\n", *std::max_element(steps.begin(), steps.end()));
    std::printf("scrolled to the bottom until %d rows: %8.1f ms\n", reached, reachMs);
    std::printf("open to first rows painted:   %8.1f ms   (limit 300 ms)\n", openMs);
    std::printf("scroll step, median:          %8.2f ms\n", scrollMedian);
    std::printf("scroll, longest stall:        %8.2f ms   (limit 16 ms)\n", scrollStall);
    std::printf("sort, longest stall:          %8.2f ms   (limit 16 ms)\n", sortStall);
    std::printf("sort, median until applied:   %8.1f ms   (done on a worker)\n", bench::median(sortWaits));
    std::printf("memory growth (resident):     %8.1f MB   (limit 60 MB)\n", rssAfter - rssBefore);
    std::printf("memory growth (peak):         %8.1f MB\n", peakAfter - peakBefore);
    bench::report("job history: open to first rows painted", openMs, "ms", "<=", 300);
    bench::report("job history: scroll, longest stall", scrollStall, "ms", "<=", 16);
    bench::report("job history: sort, longest stall", sortStall, "ms", "<=", 16);
    bench::report("job history: memory growth", rssAfter - rssBefore, "MB", "<", 60);
    return 0;
}
