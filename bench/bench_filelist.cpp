// Shows a local folder of 100,000 files (or the count given) in the explorer's file list through a real
// rclone rcd and prints: rclone's own answer time for operations/list (raw HTTP, body received), the time
// from the list's request to its first painted rows, their ratio; the time to sort by size and by name;
// the longest UI stall while the list loads (until its last rows are in the view) and while scrolling from
// top to bottom; and the process's peak memory. bench_filelist1m shows 1,000,000 files. The folder is made
// once below the temporary folder and reused by later runs. Run on the offscreen platform:
// QT_QPA_PLATFORM=offscreen bench_filelist [count]
#include "BenchSupport.h"
#include "controller/connection/ConnectionController.h"
#include "model/ConnectionInfo.h"
#include "model/RemoteItem.h"
#include "support/RcloneDaemon.h"
#include "support/TestDir.h"
#include "util/MemoryTuning.h"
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

#ifndef BENCH_FILELIST_COUNT
#define BENCH_FILELIST_COUNT 100000
#endif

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
    double longestLoadStallMs = 0;
    QList<double> scrollSteps;
};

ExplorerListConfig listConfig(const QString &fs)
{
    FileItem folder;
    folder.IsDir = true;
    folder.Remote = fs;
    folder.remoteItem = std::make_shared<RemoteItem>(fs, u"alias"_s);
    ExplorerListConfig config;
    config.rootRemoteItems = { *folder.remoteItem };
    config.selectedRemoteItem = *folder.remoteItem;
    config.selectedFolder = folder;
    return config;
}

// Shows a small folder once: the process's first window pays for setting up its fonts and style, which is
// start-up, not a listing's load.
void warmUp(const QString &fs)
{
    ExplorerListView view(listConfig(fs));
    view.resize(1000, 700);
    view.show();
    QElapsedTimer timer;
    timer.start();
    while (view.isLoading() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    view.repaint();
}

ListRun showList(const QString &fs, int expectedRows)
{
    ListRun run;
    QElapsedTimer timer;
    timer.start();
    ExplorerListView view(listConfig(fs));
    view.resize(1000, 700);
    view.show();
    auto *table = view.findChild<QTableView *>(u"fileListTable"_s);
    FirstRowsWatch watch(view.model(), &timer);
    table->viewport()->installEventFilter(&watch);
    // A tick every 5 ms on the UI thread while the list loads; the largest gap between ticks is the longest
    // stall.
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestLoadStallMs = std::max(run.longestLoadStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    // A large listing reaches the view in slices: loading lasts until the last of them is in.
    while ((watch.ms < 0 || view.model()->isTakingRows()) && timer.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        watch.check();
    }
    ticker.stop();
    run.longestLoadStallMs = std::max(run.longestLoadStallMs, sinceTick.nsecsElapsed() / 1e6);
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
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : BENCH_FILELIST_COUNT;
    const int runs = count >= 1000000 ? 2 : 5;

    RcloneDaemon rclone;
    if (!bench::startAndSelectRclone(rclone))
        return 1;

    const QString folder = bench::reusedFlatFolder(u"sized-files"_s, count, [](int i) { return i % 97; });
    const QString fs = u"benchlist"_s;
    if (folder.isEmpty() || !rclone.createAliasRemote(fs, folder)) {
        std::fprintf(stderr, "could not make the folder of %d files\n", count);
        return 1;
    }
    bench::rawListMs(rclone, fs); // warm the file-system cache
    const QString smallFolder = bench::reusedFlatFolder(u"sized-files"_s, 10, [](int i) { return i; });
    if (smallFolder.isEmpty() || !rclone.createAliasRemote(u"benchsmall"_s, smallFolder)) {
        std::fprintf(stderr, "could not make the small folder\n");
        return 1;
    }
    warmUp(u"benchsmall"_s);

    QList<double> raw, first, pairRatios, sortSize, sortName, stall, loadStall, steps;
    for (int run = 0; run < runs; ++run) {
        raw << bench::rawListMs(rclone, fs);
        const ListRun listRun = showList(fs, count);
        first << listRun.firstRowsMs;
        pairRatios << listRun.firstRowsMs / raw.last();
        sortSize << listRun.sortSizeMs;
        sortName << listRun.sortNameMs;
        stall << listRun.longestScrollStallMs;
        loadStall << listRun.longestLoadStallMs;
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
    const double longestLoadStall = *std::max_element(loadStall.begin(), loadStall.end());
    std::printf("longest UI stall while the list loads: %.1f ms\n", longestLoadStall);
    if (count >= 1000000) {
        const QByteArray name = "file list of " + QByteArray::number(count) + " files: ";
        bench::report(QByteArray(name + "longest UI stall while loading").constData(), longestLoadStall, "ms",
                      "<=", 33);
        bench::report(QByteArray(name + "sort by size").constData(), bench::median(sortSize), "ms", "<=", 33);
        bench::report(QByteArray(name + "sort by name").constData(), bench::median(sortName), "ms", "<=", 33);
        bench::report(QByteArray(name + "longest scroll step").constData(),
                      *std::max_element(stall.begin(), stall.end()), "ms", "<=", 33);
    } else {
        bench::report("file list of 100,000 files: peak memory", bench::peakRssMb(), "MB", "<", 150);
    }
    rclone.stop();
    return 0;
}
