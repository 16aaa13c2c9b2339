#pragma once

// What the benchmarks share: medians, the process's peak memory, a real rclone rcd selected as the
// connection without the test guard in between (the figures time rclone, not the guard), and rclone's own
// answer time for a listing.
#include "BenchReport.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/remotes/FetchRemoteList.h"
#include "support/CompareTrees.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Selects the rclone at the address (a relay in front of it, or rclone itself) with rclone's login,
// without probing it.
inline void selectConnectionOnly(const QString &address, const RcloneDaemon &rclone)
{
    ConnectionInfo info;
    info.displayName = QStringLiteral("Bench");
    info.remoteAddress = address;
    info.userName = rclone.user();
    info.password = rclone.password();
    ConnectionController::instance().setSelectedConnectionOnly(info);
}

// Starts an asynchronous copy of srcFs to dstFs on rclone and has the job monitor follow it (a folder
// copy, dstFs as its folder to refresh); remaining counts down when the monitor sees it end. Ends the
// process when rclone refuses the copy.
inline void startMonitoredCopy(RcloneDaemon &rclone, const QString &srcFs, const QString &dstFs, int &remaining)
{
    int status = 0;
    const QJsonObject answer = rclone.call(
        QStringLiteral("sync/copy"),
        { { QStringLiteral("srcFs"), srcFs }, { QStringLiteral("dstFs"), dstFs }, { QStringLiteral("_async"), true } },
        &status);
    const qint64 id = answer.value(QStringLiteral("jobid")).toInteger();
    if (status != 200 || id <= 0)
        qFatal("rclone refused the copy");
    JobStatusFetchOptions options;
    options.isDirectory = true;
    options.onJobFinished = [&remaining](JobGroupInfoPtr) -> QCoro::Task<> {
        --remaining;
        co_return;
    };
    runTask(JobStatusNotifier::instance().addJobStatusFetch(id, { dstFs }, JobGroupType::copy, srcFs, options));
}

// Starts rclone on its own port and selects it; false, with rclone's output on stderr, when it did not
// start.
inline bool startAndSelectRclone(RcloneDaemon &rclone)
{
    RcloneDaemon::Options direct;
    direct.guarded = false;
    if (!rclone.start(direct)) {
        std::fprintf(stderr, "rclone rcd did not start:\n%s\n", rclone.output().constData());
        return false;
    }
    ConnectionInfo connection;
    QString address = rclone.address();
    address.chop(1);
    connection.remoteAddress = address;
    connection.userName = rclone.user();
    connection.password = rclone.password();
    ConnectionController::instance().setSelectedConnection(connection);
    // A selected connection's login goes out once its listener has asked for it the way rclone does, and
    // the selection's reloads (remote list and more) run after that answer: both are awaited here, so the
    // measured requests carry the login from the first and no reload lands in the middle of a measure.
    runTask(ConnectionController::instance().waitForSelectionFollowUps(), 30000);
    if (!ConnectionController::instance().mayReceiveCredentials(connection)) {
        std::fprintf(stderr, "rclone rcd did not ask for its login\n");
        return false;
    }
    return true;
}

// One operations/list answer received whole, as rclone gives it.
inline double rawListMs(RcloneDaemon &rclone, const QString &fs, qsizetype *bytes = nullptr)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(rclone.address() + QStringLiteral("operations/list")));
    request.setRawHeader("Authorization", rclone.authorizationHeader());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const QJsonObject body { { QStringLiteral("fs"), QString(fs + QStringLiteral(":")) },
                             { QStringLiteral("remote"), QString() },
                             { QStringLiteral("opt"),
                               QJsonObject { { QStringLiteral("showOrigIDs"), true },
                                             { QStringLiteral("showHash"), false } } } };
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The body is counted and dropped as it arrives: the figure is rclone's time, and the benchmark's peak
    // memory is the listing's, not that of a copy of the answer held here. The reply's own buffer is bounded
    // too: unbounded, its network thread gathers the whole answer, and more in its growing copies, whenever
    // this thread is not scheduled for a while.
    reply->setReadBufferSize(1 << 20);
    qsizetype received = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, [reply, &received] { received += reply->readAll().size(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    received += reply->readAll().size();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (bytes)
        *bytes = received;
    reply->deleteLater();
    return ms;
}

// A folder of generated files below the temporary folder, under a fixed name so that every run reuses it:
// made once by fill (which answers false when it failed) and marked complete after, so a run broken off
// while filling starts it again. Answers the folder, or an empty text when it could not be made.
template<typename Fill> QString reusedFolder(const QString &name, Fill fill)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/vantrel-bench-") + name;
    const QString mark = folder + QStringLiteral(".complete");
    if (QFile::exists(mark) && QFile::exists(folder))
        return folder;
    if (QDir(folder).exists() && !QDir(folder).removeRecursively())
        return {};
    if (!QDir().mkpath(folder) || !fill(folder))
        return {};
    QFile done(mark);
    return done.open(QIODevice::WriteOnly) ? folder : QString();
}

// Twin trees for the comparison benchmarks (100 files a folder, 10 folders a folder), reused across runs:
// sets left and right; false when they could not be made.
inline bool reusedTwinTrees(int files, QString *left, QString *right, qint64 *written)
{
    const QString folder
        = reusedFolder(QStringLiteral("twin-trees-") + QString::number(files), [files](const QString &root) {
              comparetrees::TwinTreeOptions options;
              options.files = files;
              options.filesPerFolder = 100;
              options.foldersPerFolder = 10;
              QElapsedTimer generating;
              generating.start();
              const qint64 made = comparetrees::makeTwinTrees(root + QStringLiteral("/left"),
                                                              root + QStringLiteral("/right"), options);
              QFile count(root + QStringLiteral("/count"));
              if (!count.open(QIODevice::WriteOnly) || count.write(QByteArray::number(made)) <= 0)
                  return false;
              std::printf("generated %lld files in %.1f s\n", qlonglong(made), generating.nsecsElapsed() / 1e9);
              return true;
          });
    if (folder.isEmpty())
        return false;
    QFile count(folder + QStringLiteral("/count"));
    if (!count.open(QIODevice::ReadOnly))
        return false;
    *written = count.readAll().toLongLong();
    *left = folder + QStringLiteral("/left");
    *right = folder + QStringLiteral("/right");
    std::printf("trees of %lld files in %s\n", qlonglong(*written), qPrintable(folder));
    return true;
}

// One folder of count files named as a listing usually shows them, each with fileSize(i) bytes, reused
// across runs under the given name.
template<typename Size> QString reusedFlatFolder(const QString &name, int count, Size fileSize)
{
    return reusedFolder(name + QStringLiteral("-") + QString::number(count), [count, fileSize](const QString &root) {
        for (int i = 0; i < count; ++i) {
            QFile file(root
                       + QStringLiteral("/file-%1-with-a-name-of-usual-length.txt").arg(i, 6, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            if (const int size = fileSize(i); size > 0)
                file.write(QByteArray(size, 'x'));
        }
        return true;
    });
}

// The twin trees of files files made or reused, with the remotes "benchleft" and "benchright" over them known
// to the remote list; false, said on stderr, when either could not be set up.
inline bool twinTreeRemotes(RcloneDaemon &rclone, int files, QString *left, QString *right, qint64 *written)
{
    if (!reusedTwinTrees(files, left, right, written)) {
        std::fprintf(stderr, "could not make the trees\n");
        return false;
    }
    if (!rclone.createAliasRemote(QStringLiteral("benchleft"), *left)
        || !rclone.createAliasRemote(QStringLiteral("benchright"), *right)
        || !runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000)) {
        std::fprintf(stderr, "could not set up the remotes\n");
        return false;
    }
    return true;
}

} // namespace bench
