// Start-up benchmark of the application, under a display server (xvfb-run):
//  - time from process start to the first shown frame of the root window, and to the first frame
//    of the main page in its connected layout (both explorer panels, the information panel and the
//    status bar with the connection line), rclone already up;
//  - resident memory of the application process ten seconds after start;
//  - separately, the time rclone takes to answer its remote-control interface, the part of a
//    first start that the application waits for but does not control;
//  - the time until the embedded rclone runs and is recorded, when the application launches it:
//    once with the command line that this rclone needed remembered from the start before, and
//    once without (so the refused default flag is tried first).
// The runs share one fresh home. Prints its figures; exits 0.

#include "BenchHome.h"
#include "BenchReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

qint64 residentKb(qint64 pid)
{
    QFile status(u"/proc/"_s + QString::number(pid) + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Run
{
    qint64 firstFrameMs = -1;
    qint64 connectedMs = -1;
    qint64 rssKb = -1;
};

bool hasPreference(const QTemporaryDir &dir, const QString &key)
{
    QSettings store(homePreferencesFile(dir), QSettings::IniFormat);
    return store.contains(key);
}

void removePreference(const QTemporaryDir &dir, const QString &key)
{
    QSettings store(homePreferencesFile(dir), QSettings::IniFormat);
    store.remove(key);
}

// From process start until the start order has recorded the rclone it launched (none is left to
// adopt: each run ends its rclone). Without the remembered fallback the start first tries the
// default global flag, which Debian's rclone refuses.
qint64 launchingStartMs(const QTemporaryDir &dir, bool remembered)
{
    removePreference(dir, u"internalConnection"_s);
    if (!remembered)
        removePreference(dir, u"vtrel.rcloneStartFallback"_s);
    QProcess app;
    app.setProcessEnvironment(freshHome(dir));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    app.start(QStringLiteral(VANTREL_BINARY_DIR) + u"/bin/vantrel"_s, {});
    qint64 recorded = -1;
    while (timer.elapsed() < 30000 && app.state() != QProcess::NotRunning) {
        if (hasPreference(dir, u"internalConnection"_s)) {
            recorded = timer.elapsed();
            break;
        }
        QThread::msleep(2);
    }
    app.terminate();
    if (!app.waitForFinished(10000))
        app.kill();
    app.waitForFinished(5000);
    return recorded;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// One start in the given home; waits for the first frame (and for the end of the start order,
// so that the embedded rclone is recorded before the process is asked to stop).
Run runOnce(const QTemporaryDir &dir, bool measureMemory)
{
    const QString marker = dir.filePath(u"first-frame"_s);
    const QString connected = dir.filePath(u"connected"_s);
    QFile::remove(marker);
    QFile::remove(connected);
    auto env = freshHome(dir);
    env.insert(u"VANTREL_FIRST_FRAME_FILE"_s, marker);
    env.insert(u"VANTREL_CONNECTED_FILE"_s, connected);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    app.start(QStringLiteral(VANTREL_BINARY_DIR) + u"/bin/vantrel"_s, {});
    Run run;
    while (timer.elapsed() < 30000 && app.state() != QProcess::NotRunning) {
        if (QFile::exists(marker)) {
            run.firstFrameMs = timer.elapsed();
            break;
        }
        QThread::usleep(500);
    }
    while (timer.elapsed() < 30000 && app.state() != QProcess::NotRunning) {
        if (QFile::exists(connected)) {
            run.connectedMs = timer.elapsed();
            break;
        }
        QThread::usleep(500);
    }
    while (timer.elapsed() < 30000 && !hasPreference(dir, u"internalConnection"_s))
        QThread::msleep(20);
    if (measureMemory && run.firstFrameMs >= 0) {
        while (timer.elapsed() < 10000)
            QThread::msleep(50);
        run.rssKb = residentKb(app.processId());
    }
    app.terminate();
    if (!app.waitForFinished(10000))
        app.kill();
    app.waitForFinished(5000);
    return run;
}

qint64 rcloneAnswerMs()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir dir;
    QProcess rclone;
    rclone.setProcessEnvironment(freshHome(dir));
    QElapsedTimer timer;
    timer.start();
    rclone.start(u"rclone"_s,
                 { u"rcd"_s, u"--rc-no-auth"_s, u"--rc-addr"_s, u"127.0.0.1:"_s + QString::number(port), u"--config"_s,
                   dir.filePath(u"rclone.conf"_s) });
    QNetworkAccessManager network;
    qint64 answered = -1;
    while (timer.elapsed() < 20000 && answered < 0) {
        QNetworkRequest request(QUrl(u"http://127.0.0.1:"_s + QString::number(port) + u"/core/version"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        request.setTransferTimeout(1000);
        QNetworkReply *reply = network.post(request, QByteArrayLiteral("{}"));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->error() == QNetworkReply::NoError)
            answered = timer.elapsed();
        reply->deleteLater();
        if (answered < 0)
            QThread::msleep(5);
    }
    rclone.kill();
    rclone.waitForFinished(5000);
    return answered;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        std::fprintf(stderr, "warning: no DISPLAY; run under xvfb-run for a real first frame\n");
    constexpr int runs = 5;
    QTemporaryDir dir;
    // The first start in a fresh home starts its rclone; the later ones adopt it, so they show the
    // application's own start. The last one ends rclone with it.
    setPreference(dir, u"vtrel.killRcloneWithApp"_s, false);
    // Both explorer panels, as on a first start.
    setPreference(dir, u"panelCount"_s, 2);
    const Run cold = runOnce(dir, false);
    QList<qint64> frames;
    QList<qint64> connectedFrames;
    qint64 rss = -1;
    for (int i = 0; i < runs; ++i) {
        const bool last = i == runs - 1;
        if (last)
            setPreference(dir, u"vtrel.killRcloneWithApp"_s, true);
        const Run run = runOnce(dir, last);
        frames << run.firstFrameMs;
        connectedFrames << run.connectedMs;
        if (run.rssKb >= 0)
            rss = run.rssKb;
    }
    std::sort(frames.begin(), frames.end());
    std::printf("first frame, embedded rclone adopted (ms, %d starts): min %lld, median %lld, max %lld"
                "   [target < 500]\n",
                runs, frames.first(), frames.at(runs / 2), frames.last());
    std::sort(connectedFrames.begin(), connectedFrames.end());
    std::printf("first frame of the connected main page, two panels, rclone up (ms, %d starts): min %lld, median "
                "%lld, max %lld   [target <= 200; 250 beside a build]\n",
                runs, connectedFrames.first(), connectedFrames.at(runs / 2), connectedFrames.last());
    std::printf("first frame of the first start in a fresh home, rclone started by it: %lld ms\n", cold.firstFrameMs);
    std::printf("resident memory 10 s after start: %.1f MB   [target < 50]\n", rss / 1024.0);
    std::printf("rclone rcd answering core/version (measured apart): %lld ms\n", rcloneAnswerMs());
    bench::report("start to window, new home, own rclone", double(cold.firstFrameMs), "ms", "<=", 350);
    bench::report("start to window, rclone already running", double(frames.at(runs / 2)), "ms", "<=", 250);
    bench::report("main page first frame, two panels", double(connectedFrames.at(runs / 2)), "ms", "<=", 200);
    bench::report("application memory 10 s after start", rss / 1024.0, "MB", "<", 50);

    // The application launches its own rclone each time; alternate the two cases so that a busy
    // moment of the machine does not fall on one of them only.
    QTemporaryDir launching;
    setPreference(launching, u"vtrel.killRcloneWithApp"_s, true);
    QList<qint64> withoutMemory;
    QList<qint64> withMemory;
    for (int i = 0; i < runs; ++i) {
        withoutMemory << launchingStartMs(launching, false);
        withMemory << launchingStartMs(launching, true);
    }
    std::printf("start until the launched rclone is recorded (ms, median of %d): without the remembered fallback "
                "%lld, with it %lld\n",
                runs, median(withoutMemory), median(withMemory));
    return 0;
}
