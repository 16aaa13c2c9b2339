// Compares two generated local trees (100,000 files by default, 1,000,000 for bench_compare1m; a few percent
// changed, added and removed; nested folders) through a real rclone rcd without hashes, and times in the same
// run rclone check --size-only on the same trees and the listing of both trees with rclone lsjson -R, the
// two listings side by side: the listing is what any comparison must wait for. Prints the times (medians),
// the ratios, the process's peak memory and whether every verdict agrees. The trees are made once below the
// temporary folder and reused by later runs. Usage: bench_compare [files] [runs]
#include "BenchSupport.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/compare/FolderCompareController.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "support/CompareTrees.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/MemoryTuning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef BENCH_COMPARE_FILES
#define BENCH_COMPARE_FILES 100000
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// CPU seconds (user and system) that a process has used so far; 0 when it cannot be read.
double processCpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces, start behind its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The time until rclone lsjson -R has listed both trees, the two run side by side, their output dropped.
double lsjsonBothSeconds(const QString &left, const QString &right, QString *error)
{
    QTemporaryDir config;
    QList<QProcess *> processes;
    QElapsedTimer timer;
    timer.start();
    for (const QString &root : { left, right }) {
        auto *process = new QProcess;
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(
            u"rclone"_s,
            { u"lsjson"_s, u"-R"_s, root, u"--config"_s, config.filePath(u"rclone.conf"_s), u"--checkers"_s, u"8"_s });
        processes << process;
    }
    bool ok = true;
    for (QProcess *process : std::as_const(processes)) {
        if (!process->waitForFinished(1800000) || process->exitStatus() != QProcess::NormalExit
            || process->exitCode() != 0) {
            ok = false;
            if (error)
                *error = QString::fromUtf8(process->readAllStandardError());
            process->kill();
            process->waitForFinished(5000);
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    qDeleteAll(processes);
    return ok ? seconds : -1;
}

// A verdict as a number, so that a million of them are compared without keeping their paths.
quint64 verdictKey(QStringView path, QChar verdict)
{
    return (quint64(qHash(path, 0x5eed)) << 8) ^ quint64(qHash(path, 0xbead)) ^ verdict.unicode();
}

// rclone check's verdicts (sizeOnly) as sorted keys; its time in *seconds; empty on failure.
std::vector<quint64> rcloneCheckKeys(const QString &left, const QString &right, QString *error, double *seconds)
{
    QTemporaryDir config;
    QProcess process;
    process.setStandardOutputFile(config.filePath(u"combined"_s));
    QElapsedTimer timer;
    timer.start();
    process.start(u"rclone"_s,
                  { u"check"_s, left, right, u"--combined"_s, u"-"_s, u"--config"_s, config.filePath(u"rclone.conf"_s),
                    u"--checkers"_s, u"8"_s, u"--size-only"_s });
    if (!process.waitForFinished(1800000)) {
        *error = u"rclone check did not finish"_s;
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    *seconds = timer.nsecsElapsed() / 1e9;
    // rclone check exits with 1 when it found differences; anything above is a failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    QFile combined(config.filePath(u"combined"_s));
    if (!combined.open(QIODevice::ReadOnly)) {
        *error = u"rclone check's report cannot be read"_s;
        return {};
    }
    std::vector<quint64> keys;
    while (!combined.atEnd()) {
        QByteArray line = combined.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.size() >= 3)
            keys.push_back(verdictKey(QString::fromUtf8(line.mid(2)), QLatin1Char(line.at(0))));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

QStringView relativeTo(QStringView path, const QString &root)
{
    if (!root.isEmpty() && path.startsWith(root))
        path = path.mid(root.size());
    while (path.startsWith(u'/'))
        path = path.mid(1);
    return path;
}

// The comparison's verdicts as sorted keys (folder rows skipped), as comparetrees::verdictsOf keys them.
std::vector<quint64> verdictKeys(const QList<CompareItem> &rows)
{
    std::vector<quint64> keys;
    keys.reserve(rows.size());
    for (const CompareItem &row : rows) {
        if (row.isDir || !row.type)
            continue;
        const QStringView path
            = row.fromItem ? relativeTo(row.fromItem->Path, QString()) : relativeTo(row.toItem->Path, QString());
        static constexpr char16_t verdicts[] = { u'+', u'-', u'=', u'*' };
        switch (*row.type) {
        case FileComparisonType::copyToRight:
            keys.push_back(verdictKey(path, verdicts[0]));
            break;
        case FileComparisonType::copyToLeft:
            keys.push_back(verdictKey(path, verdicts[1]));
            break;
        case FileComparisonType::equal:
            keys.push_back(verdictKey(path, verdicts[2]));
            break;
        case FileComparisonType::notEqual:
            keys.push_back(verdictKey(path, verdicts[3]));
            break;
        case FileComparisonType::none:
            break;
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

int main(int argc, char **argv)
{
    memorytuning::limitAllocatorArenas();
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : BENCH_COMPARE_FILES;
    // Three runs, one over a million files (each run lists the trees three times).
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : (files >= 1000000 ? 1 : 3);

    RcloneDaemon rclone;
    if (!bench::startAndSelectRclone(rclone))
        return 1;

    // No stored exclusion rules: a store of the benchmark's own.
    QTemporaryDir storeDir;
    QSettings store(storeDir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    FilterSettingsNotifier::instance().setStore(&store);

    QString left;
    QString right;
    qint64 written = 0;
    if (!bench::twinTreeRemotes(rclone, files, &left, &right, &written))
        return 1;

    QString error;
    // Warms the file-system cache for both.
    double warm = 0;
    rcloneCheckKeys(left, right, &error, &warm);
    QList<double> ours;
    QList<double> theirs;
    QList<double> listings;
    QList<double> checkRatios;
    QList<double> listingRatios;
    // CPU seconds per run: this process and rclone rcd during the comparison, rclone check during its run.
    QList<double> oursCpu;
    QList<double> rcdCpu;
    QList<double> checkCpu;
    std::vector<quint64> expected;
    std::vector<quint64> got;
    qsizetype rows = 0;
    for (int run = 0; run < runs; ++run) {
        {
            FolderCompareController controller(u"benchleft"_s, QString(), u"benchright"_s, QString());
            QElapsedTimer timer;
            const double ownBefore = ownCpuSeconds();
            const double rcdBefore = processCpuSeconds(rclone.pid());
            timer.start();
            if (!runTask(controller.startComparison(), 3600000)) {
                std::fprintf(stderr, "the comparison did not end\n");
                return 1;
            }
            ours << timer.nsecsElapsed() / 1e9;
            oursCpu << ownCpuSeconds() - ownBefore;
            rcdCpu << processCpuSeconds(rclone.pid()) - rcdBefore;
            rows = controller.compareItems().size();
            if (controller.failure().kind != CompareFailureKind::none)
                std::fprintf(stderr, "the comparison failed (%d): %s\n", int(controller.failure().kind),
                             qPrintable(controller.failure().detail));
            if (run == 0)
                got = verdictKeys(controller.compareItems());
        }
        double seconds = 0;
        const double childrenBefore = childrenCpuSeconds();
        expected = rcloneCheckKeys(left, right, &error, &seconds);
        checkCpu << childrenCpuSeconds() - childrenBefore;
        if (expected.empty()) {
            std::fprintf(stderr, "rclone check failed: %s\n", qPrintable(error));
            return 1;
        }
        theirs << seconds;
        const double listing = lsjsonBothSeconds(left, right, &error);
        if (listing < 0) {
            std::fprintf(stderr, "rclone lsjson failed: %s\n", qPrintable(error));
            return 1;
        }
        listings << listing;
        checkRatios << ours.last() / theirs.last();
        listingRatios << ours.last() / listing;
    }
    std::vector<quint64> differing;
    std::set_symmetric_difference(expected.begin(), expected.end(), got.begin(), got.end(),
                                  std::back_inserter(differing));
    const qsizetype disagreements = qsizetype(differing.size());
    const double oursS = bench::median(ours);
    const double theirsS = bench::median(theirs);
    const double listingS = bench::median(listings);
    // Ratios are the medians of each run's own ratio: the comparison, rclone check and the listings of one
    // run ran one right after the other.
    const double checkRatio = bench::median(checkRatios);
    const double listingRatio = bench::median(listingRatios);
    std::printf("%10s %10s %12s %12s %12s %8s %10s %14s %14s\n", "files", "rows", "compare s", "check s", "lsjson s",
                "ratio", "/ listing", "peak RSS MB", "disagreements");
    std::printf("%10lld %10lld %12.2f %12.2f %12.2f %8.2f %10.2f %14.1f %14lld\n", qlonglong(written), qlonglong(rows),
                oursS, theirsS, listingS, checkRatio, listingRatio, bench::peakRssMb(), qlonglong(disagreements));
    std::printf("CPU s (medians): comparison %.2f in this process and %.2f in rclone rcd, rclone check %.2f\n",
                bench::median(oursCpu), bench::median(rcdCpu), bench::median(checkCpu));
    std::printf("verdicts: %lld from rclone check, %lld from the comparison: %s\n", qlonglong(expected.size()),
                qlonglong(got.size()), disagreements == 0 ? "all agree" : "DISAGREE");
    const QByteArray name
        = files == 100000 ? QByteArray("compare: ") : QByteArray("compare " + QByteArray::number(files) + " files: ");
    if (files >= 1000000) {
        bench::report(QByteArray(name + "time against rclone check --size-only").constData(), checkRatio, "x",
                      "<=", 1.0);
        bench::report(QByteArray(name + "peak memory").constData(), bench::peakRssMb(), "MB", "<", 1500);
    } else {
        bench::report(QByteArray(name + "time against rclone check --size-only").constData(), checkRatio, "x",
                      "<=", 1.2);
        bench::report(QByteArray(name + "time against listing both trees (rclone lsjson -R)").constData(), listingRatio,
                      "x", "<=", 1.10);
        bench::report(QByteArray(name + "peak memory").constData(), bench::peakRssMb(), "MB", "<", 200);
    }
    bench::report(QByteArray(name + "verdicts differing from rclone check").constData(), double(disagreements), "",
                  "==", 0);
    rclone.stop();
    return disagreements == 0 ? 0 : 2;
}
