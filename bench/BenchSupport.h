#pragma once

// What the benchmarks share: medians, the process's peak memory, a real rclone rcd selected as the
// connection without the test guard in between (the figures time rclone, not the guard), and rclone's own
// answer time for a listing.
#include "BenchReport.h"
#include "controller/connection/ConnectionController.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QEventLoop>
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
    // memory is the listing's, not that of a copy of the answer held here.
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

} // namespace bench
