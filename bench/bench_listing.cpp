// Lists a local folder of 10,000 and 100,000 files through a real rclone rcd and prints rclone's own
// answer time for operations/list (raw HTTP, body received), the time until API::fetchChildFileItems
// hands back its items, their ratio, the longest stall of the UI thread during the listing, and the
// process's peak memory while listing. bench_listing1m lists 1,000,000 entries. The folders are made once below the
// temporary folder and reused by later runs. Usage: bench_listing [counts...]
#include "BenchSupport.h"
#include "controller/connection/ConnectionController.h"
#include "controller/rc/API.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/MemoryTuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

#ifndef BENCH_LISTING_COUNTS
#define BENCH_LISTING_COUNTS 10000, 100000
#endif

struct ApiRun
{
    double ms = 0;
    double longestStallMs = 0;
    qsizetype items = 0;
};

ApiRun apiListMs(const QString &fs)
{
    FileItem folder;
    folder.IsDir = true;
    folder.Remote = fs;
    ApiRun run;
    // A tick every 5 ms on the UI thread; the largest gap between ticks is the longest stall.
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start();
    ListingOptions once;
    once.maxRetries = 1;
    const auto items = runTask(API::fetchChildFileItems(folder, false, once), 600000);
    run.ms = timer.nsecsElapsed() / 1e6;
    ticker.stop();
    run.longestStallMs = std::max(run.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
    run.items = items ? items->size() : -1;
    return run;
}

// The process's memory high-water mark set back to what it holds now, so that the next reading is the
// peak of what runs in between; false where the system cannot do that.
bool resetPeakMemory()
{
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
}

// The high-water mark since the last reset, in MB; the whole life's peak where the system keeps no other.
double peakMemorySinceResetMb()
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return bench::peakRssMb();
}

} // namespace

int main(int argc, char **argv)
{
    // As the application does at its start.
    memorytuning::limitAllocatorArenas();
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = { BENCH_LISTING_COUNTS };

    RcloneDaemon rclone;
    if (!bench::startAndSelectRclone(rclone))
        return 1;

    // Medians of the runs; "pair ratio" is the median of the ratios of runs made one right after the other,
    // which suffers less from other load on the machine.
    std::printf("%10s %12s %12s %8s %10s %14s %12s %14s\n", "entries", "rclone ms", "API ms", "ratio", "pair ratio",
                "UI stall ms", "answer MB", "peak RSS MB");
    for (int count : counts) {
        const QString folder = bench::reusedFlatFolder(u"empty-files"_s, count, [](int) { return 0; });
        const QString fs = u"benchlist%1"_s.arg(count);
        if (folder.isEmpty() || !rclone.createAliasRemote(fs, folder)) {
            std::fprintf(stderr, "could not make the folder of %d files\n", count);
            return 1;
        }
        // Seven runs each, three of a million.
        const int runs = count >= 1000000 ? 3 : 7;
        qsizetype bytes = 0;
        bench::rawListMs(rclone, fs, &bytes); // warm the file-system cache
        QList<double> raw, api, stall, pairRatios;
        qsizetype items = 0;
        // The peak is the listings' own: rclone's answer read whole for the reference time (tens of
        // megabytes, held by Qt's network thread as it arrives) must not count, so the high-water mark is set
        // back before each listing and read after it. Where it cannot be set back, it is the process's.
        double peakMb = 0;
        for (int run = 0; run < runs; ++run) {
            raw << bench::rawListMs(rclone, fs, &bytes);
            const bool peakReset = resetPeakMemory();
            const ApiRun apiRun = apiListMs(fs);
            peakMb = std::max(peakMb, peakReset ? peakMemorySinceResetMb() : bench::peakRssMb());
            api << apiRun.ms;
            pairRatios << apiRun.ms / raw.last();
            stall << apiRun.longestStallMs;
            items = apiRun.items;
        }
        if (items != count) {
            std::fprintf(stderr, "listing answered %lld items, expected %d\n", qlonglong(items), count);
            return 1;
        }
        const double rawMs = bench::median(raw);
        const double apiMs = bench::median(api);
        const double pairRatio = bench::median(pairRatios);
        std::printf("%10d %12.1f %12.1f %8.3f %10.3f %14.1f %12.1f %14.1f\n", count, rawMs, apiMs, apiMs / rawMs,
                    pairRatio, *std::max_element(stall.begin(), stall.end()), bytes / 1e6, peakMb);
        std::fflush(stdout);
        if (count == counts.last()) {
            const QByteArray name = "listing of " + QByteArray::number(count) + " entries: ";
            const bool million = count >= 1000000;
            bench::report(QByteArray(name + "time against rclone").constData(), pairRatio, "x",
                          "<=", million ? 1.05 : 1.00);
            bench::report(QByteArray(name + "longest UI stall").constData(),
                          *std::max_element(stall.begin(), stall.end()), "ms", "<=", 33);
            bench::report(QByteArray(name + "peak memory").constData(), peakMb, "MB", "<", million ? 400 : 60);
        }
    }
    rclone.stop();
    return 0;
}
