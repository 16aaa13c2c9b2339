// Compares two generated local trees (100,000 files by default; a few percent changed, added and removed;
// nested folders) through a real rclone rcd without hashes, and times rclone check --size-only on the
// same trees in the same run. Prints both times (medians), their ratio, the process's peak memory and
// whether every verdict agrees. Usage: bench_compare [files] [runs]
#include "BenchSupport.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/compare/FolderCompareController.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "platform/MemoryTuning.h"
#include "support/CompareTrees.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    memorytuning::limitAllocatorArenas();
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;

    RcloneDaemon rclone;
    if (!bench::startAndSelectRclone(rclone))
        return 1;

    // No stored exclusion rules: a store of the benchmark's own.
    QTemporaryDir storeDir;
    QSettings store(storeDir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    FilterSettingsNotifier::instance().setStore(&store);

    TestDir dir;
    const QString left = dir.createDir(u"left"_s);
    const QString right = dir.createDir(u"right"_s);
    comparetrees::TwinTreeOptions options;
    options.files = files;
    options.filesPerFolder = 100;
    options.foldersPerFolder = 10;
    QElapsedTimer generating;
    generating.start();
    const qint64 written = comparetrees::makeTwinTrees(left, right, options);
    std::printf("generated %lld files in %.1f s\n", qlonglong(written), generating.nsecsElapsed() / 1e9);
    if (!rclone.createAliasRemote(u"benchleft"_s, left) || !rclone.createAliasRemote(u"benchright"_s, right)
        || !runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000)) {
        std::fprintf(stderr, "could not set up the remotes\n");
        return 1;
    }

    QString error;
    // Warms the file-system cache for both.
    comparetrees::rcloneCheck(left, right, true, &error);
    QList<double> ours;
    QList<double> theirs;
    // CPU seconds per run: this process and rclone rcd during the comparison, rclone check during its run.
    QList<double> oursCpu;
    QList<double> rcdCpu;
    QList<double> checkCpu;
    QMap<QString, QChar> expected;
    QMap<QString, QChar> got;
    qsizetype rows = 0;
    for (int run = 0; run < runs; ++run) {
        {
            FolderCompareController controller(u"benchleft"_s, QString(), u"benchright"_s, QString());
            QElapsedTimer timer;
            const double ownBefore = ownCpuSeconds();
            const double rcdBefore = processCpuSeconds(rclone.pid());
            timer.start();
            if (!runTask(controller.startComparison(), 1800000)) {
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
                got = comparetrees::verdictsOf(controller.compareItems(), QString(), QString());
        }
        double seconds = 0;
        const double childrenBefore = childrenCpuSeconds();
        expected = comparetrees::rcloneCheck(left, right, true, &error, &seconds);
        checkCpu << childrenCpuSeconds() - childrenBefore;
        if (expected.isEmpty()) {
            std::fprintf(stderr, "rclone check failed: %s\n", qPrintable(error));
            return 1;
        }
        theirs << seconds;
    }
    qsizetype disagreements = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (got.value(it.key()) != it.value())
            ++disagreements;
    }
    for (auto it = got.begin(); it != got.end(); ++it) {
        if (!expected.contains(it.key()))
            ++disagreements;
    }
    const double oursMs = bench::median(ours);
    const double theirsMs = bench::median(theirs);
    std::printf("%10s %10s %12s %12s %8s %14s %14s\n", "files", "rows", "compare s", "check s", "ratio", "peak RSS MB",
                "disagreements");
    std::printf("%10lld %10lld %12.2f %12.2f %8.2f %14.1f %14lld\n", qlonglong(written), qlonglong(rows), oursMs,
                theirsMs, oursMs / theirsMs, bench::peakRssMb(), qlonglong(disagreements));
    std::printf("CPU s (medians): comparison %.2f in this process and %.2f in rclone rcd, rclone check %.2f\n",
                bench::median(oursCpu), bench::median(rcdCpu), bench::median(checkCpu));
    std::printf("verdicts: %lld from rclone check, %lld from the comparison: %s\n", qlonglong(expected.size()),
                qlonglong(got.size()), disagreements == 0 ? "all agree" : "DISAGREE");
    bench::report("compare: time against rclone check --size-only", oursMs / theirsMs, "x", "<=", 1.2);
    bench::report("compare: peak memory", bench::peakRssMb(), "MB", "<", 200);
    bench::report("compare: verdicts differing from rclone check", double(disagreements), "", "==", 0);
    rclone.stop();
    return disagreements == 0 ? 0 : 2;
}
