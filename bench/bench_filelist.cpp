// Shows a local folder of 100,000 files (or the count given) in the explorer's file list through a real
// rclone rcd and prints: rclone's own answer time for operations/list (raw HTTP, body received), the time
// from the list's request to its first painted rows, their ratio; the time to sort by size and by name;
// the longest UI stall while scrolling from top to bottom; and the process's peak memory.
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_filelist [count]
#include "BenchSupport.h"
#include "controller/connection/ConnectionController.h"
#include "model/ConnectionInfo.h"
#include "model/RemoteItem.h"
#include "platform/MemoryTuning.h"
#include "support/RcloneDaemon.h"
#include "support/TestDir.h"
#include "view/explorer/ExplorerListView.h"
#include "view/explorer/FileListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRuns = 5;

// Watches the table's viewport for the first paint that shows listed rows.
class FirstRowsWatch : public QObject
{
public:
    FirstRowsWatch(FileListModel *model, QElapsedTimer *timer)
        : m_model(model)
        , m_timer(timer)
    {
    }
    double ms = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ms < 0 && m_model->rowCount() > 1)
            m_pending = true;
        return false;
    }

public:
    // Called after the event has been handled, so the paint is complete.
    void check()
    {
        if (m_pending && ms < 0)
            ms = m_timer->nsecsElapsed() / 1e6;
    }

private:
    FileListModel *m_model;
    QElapsedTimer *m_timer;
    bool m_pending = false;
};

struct ListRun
{
    double firstRowsMs = 0;
    double sortSizeMs = 0;
    double sortNameMs = 0;
    double longestScrollStallMs = 0;
    QList<double> scrollSteps;
};

ListRun showList(const QString &fs, int expectedRows)
{
    FileItem folder;
    folder.IsDir = true;
    folder.Remote = fs;
    folder.remoteItem = std::make_shared<RemoteItem>(fs, u"alias"_s);
    ExplorerListConfig config;
    config.rootRemoteItems = { *folder.remoteItem };
    config.selectedRemoteItem = *folder.remoteItem;
    config.selectedFolder = folder;

    ListRun run;
    QElapsedTimer timer;
    timer.start();
    ExplorerListView view(config);
    view.resize(1000, 700);
    view.show();
    auto *table = view.findChild<QTableView *>(u"fileListTable"_s);
    FirstRowsWatch watch(view.model(), &timer);
    table->viewport()->installEventFilter(&watch);
    while (watch.ms < 0 && timer.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        watch.check();
    }
    run.firstRowsMs = watch.ms;
    if (view.model()->rowCount() != expectedRows + 1)
        std::fprintf(stderr, "the list shows %d rows, expected %d\n", view.model()->rowCount() - 1, expectedRows);

    QHeaderView *header = table->horizontalHeader();
    QElapsedTimer sortTimer;
    sortTimer.start();
    header->setSortIndicator(2, Qt::DescendingOrder); // size
    table->viewport()->repaint();
    run.sortSizeMs = sortTimer.nsecsElapsed() / 1e6;
    sortTimer.restart();
    header->setSortIndicator(0, Qt::DescendingOrder); // name
    table->viewport()->repaint();
    run.sortNameMs = sortTimer.nsecsElapsed() / 1e6;

    // Scrolling as a user drags the bar: a step of a few rows every frame, each step painted at once.
    QScrollBar *bar = table->verticalScrollBar();
    const int step = std::max(1, bar->maximum() / 3000);
    for (int value = 0; value <= bar->maximum(); value += step) {
        QElapsedTimer stall;
        stall.start();
        bar->setValue(value);
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        run.scrollSteps << stall.nsecsElapsed() / 1e6;
        run.longestScrollStallMs = std::max(run.longestScrollStallMs, run.scrollSteps.last());
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    memorytuning::limitAllocatorArenas();
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    RcloneDaemon rclone;
    if (!bench::startAndSelectRclone(rclone))
        return 1;

    TestDir dir;
    for (int i = 0; i < count; ++i) {
        QFile file(dir.filePath(u"file-%1-with-a-name-of-usual-length.txt"_s.arg(i, 6, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(i % 97, 'x'));
    }
    const QString fs = rclone.aliasFor(dir);
    bench::rawListMs(rclone, fs); // warm the file-system cache

    QList<double> raw, first, pairRatios, sortSize, sortName, stall, steps;
    for (int run = 0; run < kRuns; ++run) {
        raw << bench::rawListMs(rclone, fs);
        const ListRun listRun = showList(fs, count);
        first << listRun.firstRowsMs;
        pairRatios << listRun.firstRowsMs / raw.last();
        sortSize << listRun.sortSizeMs;
        sortName << listRun.sortNameMs;
        stall << listRun.longestScrollStallMs;
        steps << listRun.scrollSteps;
    }
    std::printf("%10s %12s %16s %8s %10s %14s %14s %16s %14s\n", "entries", "rclone ms", "first rows ms", "ratio",
                "pair ratio", "sort size ms", "sort name ms", "scroll stall ms", "peak RSS MB");
    std::printf("%10d %12.1f %16.1f %8.3f %10.3f %14.1f %14.1f %16.1f %14.1f\n", count, bench::median(raw),
                bench::median(first), bench::median(first) / bench::median(raw), bench::median(pairRatios),
                bench::median(sortSize), bench::median(sortName), *std::max_element(stall.begin(), stall.end()),
                bench::peakRssMb());
    // The longest stall is one sample of thousands and tells a busy machine as much as the list; the step
    // times' percentiles tell the list.
    std::sort(steps.begin(), steps.end());
    std::printf("scroll steps: %lld, median %.2f ms, 99th percentile %.2f ms, 99.9th %.2f ms, over 33 ms: %lld\n",
                qlonglong(steps.size()), steps[steps.size() / 2], steps[qsizetype(steps.size() * 0.99)],
                steps[qsizetype(steps.size() * 0.999)],
                qlonglong(std::count_if(steps.begin(), steps.end(), [](double ms) { return ms > 33; })));
    bench::report("file list of 100,000 files: peak memory", bench::peakRssMb(), "MB", "<", 150);
    rclone.stop();
    return 0;
}
