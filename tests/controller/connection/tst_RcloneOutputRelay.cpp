#include "controller/connection/RcloneOutput.h"
#include "controller/connection/RcloneOutputRelay.h"
#include "controller/rc/ApiRequest.h"
#include "platform/ProcessControl.h"
#include "support/AppProcess.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray relayLinePadding(1000, 'p');

// Writes all of it into a non-blocking descriptor; false when the reader did not take it within the time.
bool relayWriteAll(int fd, const QByteArray &data, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t count = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (count > 0) {
            done += count;
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (timer.elapsed() > timeoutMs)
            return false;
        pollfd state { fd, POLLOUT, 0 };
        ::poll(&state, 1, 100);
    }
    return true;
}

// Everything the descriptor gives up to its end; empty when it does not end within the time.
std::optional<QByteArray> relayReadToEnd(int fd, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray read;
    char buffer[65536];
    while (timer.elapsed() < timeoutMs) {
        pollfd state { fd, POLLIN, 0 };
        ::poll(&state, 1, 100);
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            return read;
        if (count > 0)
            read.append(buffer, count);
        else if (errno != EAGAIN && errno != EINTR)
            return std::nullopt;
    }
    return std::nullopt;
}

bool relayHasEnded(int pid)
{
    // Asked again once it was reaped, the answer is that there is no such child.
    const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
    return ended == pid || (ended < 0 && errno == ECHILD);
}

QByteArray relayRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The relays whose parent is the given process.
QList<qint64> relaysOf(qint64 parent)
{
    QList<qint64> found;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || !processcontrol::commandLine(pid).contains(QString::fromLatin1(rcloneoutputrelay::relayArgument)))
            continue;
        const QByteArray status = relayRead(u"/proc/"_s + entry + u"/status"_s);
        if (status.contains(QByteArray("\nPPid:\t" + QByteArray::number(parent) + "\n")))
            found << pid;
    }
    return found;
}

} // namespace

// The relay between rclone and the application: it takes rclone's output however long the application does not,
// passes on whole lines only and says what it dropped, holds no secret, and ends with either side.
class tst_RcloneOutputRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Some 10 MB written while nobody reads the relay: the writer is never held up, every line that arrives is
    // whole and in order, and the notice counts exactly the lines that did not.
    void unreadLinesAreDroppedWholeAndSaid()
    {
        int input[2];
        QCOMPARE(::pipe2(input, O_CLOEXEC), 0);
        const rcloneoutputrelay::Started relay = rcloneoutputrelay::start(input[0]);
        ::close(input[0]);
        QVERIFY(relay.pid > 0);
        const auto reaped = qScopeGuard([&relay] {
            ::close(relay.output);
            rcloneoutputrelay::reap(relay.pid);
        });
        QVERIFY(::fcntl(input[1], F_SETFL, O_NONBLOCK) == 0);
        constexpr int lines = 10000;
        QByteArray written;
        for (int i = 0; i < lines; ++i)
            written += "line " + QByteArray::number(i) + ' ' + relayLinePadding + '\n';
        QVERIFY(written.size() > 4 * int(rcloneoutputrelay::heldBytes));
        QVERIFY2(relayWriteAll(input[1], written, testtime::scaledMs(20000)), "the relay stopped taking the output");
        ::close(input[1]);

        const std::optional<QByteArray> passed = relayReadToEnd(relay.output, testtime::scaledMs(30000));
        QVERIFY(passed);
        static const QRegularExpression notice(u"^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d NOTICE: (\\d+) lines of "
                                               "rclone's output dropped: the application did not take them in time$"_s);
        int arrived = 0;
        int dropped = 0;
        int last = -1;
        QList<QByteArray> received = passed->split('\n');
        QCOMPARE(received.takeLast(), QByteArray());
        for (const QByteArray &line : std::as_const(received)) {
            if (const QRegularExpressionMatch said = notice.match(QString::fromUtf8(line)); said.hasMatch()) {
                dropped += said.captured(1).toInt();
                continue;
            }
            const QList<QByteArray> parts = line.split(' ');
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts.at(0), QByteArray("line"));
            QCOMPARE(parts.at(2), relayLinePadding);
            const int number = parts.at(1).toInt();
            QVERIFY(number > last);
            last = number;
            ++arrived;
        }
        QVERIFY(dropped > 0);
        QCOMPARE(arrived + dropped, lines);
        QTRY_VERIFY_WITH_TIMEOUT(relayHasEnded(relay.pid), testtime::scaledMs(10000));
    }

    // The relay ends when rclone's side hangs up (once all is passed on) and when the application's side goes,
    // even while rclone's side stays open: it is never left behind. Its command line and environment are its
    // argument alone.
    void relayEndsWithEitherSide_data()
    {
        QTest::addColumn<bool>("applicationEnds");
        QTest::newRow("rclone's side hangs up") << false;
        QTest::newRow("the application's side goes") << true;
    }
    void relayEndsWithEitherSide()
    {
        QFETCH(bool, applicationEnds);
        int input[2];
        QCOMPARE(::pipe2(input, O_CLOEXEC), 0);
        const rcloneoutputrelay::Started relay = rcloneoutputrelay::start(input[0]);
        ::close(input[0]);
        QVERIFY(relay.pid > 0);
        const auto closed = qScopeGuard([&] {
            ::close(input[1]);
            if (!applicationEnds)
                ::close(relay.output);
            rcloneoutputrelay::reap(relay.pid);
        });
        // Once it runs as the relay (the start copies this program first).
        QTRY_COMPARE_WITH_TIMEOUT(relayRead(u"/proc/%1/cmdline"_s.arg(relay.pid)),
                                  QByteArray("vantrel\0--rclone-output-relay\0", 30), testtime::scaledMs(10000));
        QCOMPARE(relayRead(u"/proc/%1/environ"_s.arg(relay.pid)), QByteArray());

        QVERIFY(::write(input[1], "last words\n", 11) == 11);
        if (applicationEnds) {
            ::close(relay.output);
        } else {
            ::close(input[1]);
            input[1] = -1;
            QCOMPARE(relayReadToEnd(relay.output, testtime::scaledMs(10000)), QByteArray("last words\n"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(relayHasEnded(relay.pid), testtime::scaledMs(10000));
    }

    // A relay ended from outside while rclone goes on: the application reads rclone's pipe itself from then on,
    // and nothing rclone writes afterwards is lost.
    void applicationReadsOnWithoutItsRelay()
    {
        TestDir logs;
        const QString logFile = logs.filePath(u"rclone.log"_s);
        RcloneOutput output;
        QStringList arguments { u"rcd"_s, u"--log-file"_s, logFile };
        const QString pipe = output.open(arguments, QProcessEnvironment());
        QVERIFY(!pipe.isEmpty());
        QFile writer(pipe);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        output.releaseName();
        QVERIFY(writer.write("NOTICE: through the relay\n") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(relayRead(logFile).contains("through the relay"), testtime::scaledMs(10000));
        const QList<qint64> relays = relaysOf(qint64(::getpid()));
        QCOMPARE(relays.size(), 1);
        QCOMPARE(::kill(pid_t(relays.first()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processcontrol::isRunning(relays.first()), testtime::scaledMs(10000));
        QVERIFY(writer.write("NOTICE: read directly\n") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(relayRead(logFile).contains("read directly"), testtime::scaledMs(10000));
        writer.close();
        QTRY_VERIFY_WITH_TIMEOUT(!output.isReading(), testtime::scaledMs(10000));
    }

    // The application itself stopped (SIGSTOP) while its rclone logs more than 10 MB at DEBUG, each call carrying
    // a secret of the environment: rclone answers every call in a few seconds all along; once the application
    // goes on, its log says that lines were dropped and holds the secret in no form.
    void stoppedApplicationDoesNotStallRclone()
    {
        const QString token = u"StopTok-4e1b09c7d2"_s;
        TestDir logs;
        AppHome home;
        const auto leftovers = qScopeGuard([&home] {
            for (qint64 pid : rclonesOf(home))
                ::kill(pid_t(pid), SIGKILL);
        });
        home.setEnvironmentValue(u"RCLONE_WEBDAV_BEARER_TOKEN"_s, token);
        home.writePreferences("vtrel.rcloneGlobalFlags=\nvtrel.rcloneLogEnabled=true\nvtrel.rcloneLogFolder="
                              + logs.path().toUtf8() + "\nvtrel.rcloneLogLevel=DEBUG\n");
        const QString logFile = logs.filePath(u"rclone.log"_s);
        AppProcess app(home, {});
        // The start order has stored the internal connection once its rclone answers.
        QTRY_VERIFY_WITH_TIMEOUT(home.preference(u"internalConnection"_s).isValid() && rclonesOf(home).size() == 1,
                                 testtime::scaledMs(60000));
        const std::optional<RcTarget> target = appRcloneTarget(home, rclonesOf(home).value(0));
        QVERIFY(target && !target->address.isEmpty());
        const auto call = [&target](const QJsonObject &body) {
            const auto answer
                = runTask(ApiRequest::post(*target, u"rc/noop"_s, body, true, std::chrono::seconds(60)), 120000);
            return answer && answer->ok();
        };
        QVERIFY(call({ { u"said"_s, u"before-the-stop"_s } }));
        QTRY_VERIFY_WITH_TIMEOUT(relayRead(logFile).contains("before-the-stop"), testtime::scaledMs(30000));

        const pid_t pid = pid_t(app.process().processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const auto resumed = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        QString padding;
        while (padding.size() < 8000)
            padding += token + u' ';
        qint64 slowest = 0;
        // Each call is logged twice, its parameters and its answer.
        for (qint64 logged = 0; logged < 12 * 1024 * 1024; logged += 2 * padding.size()) {
            QElapsedTimer timer;
            timer.start();
            QVERIFY(call({ { u"padding"_s, padding } }));
            slowest = std::max(slowest, timer.elapsed());
        }
        QVERIFY2(slowest < testtime::scaledMs(5000), QByteArray::number(slowest).constData());
        QCOMPARE(::kill(pid, SIGCONT), 0);

        QVERIFY(call({ { u"said"_s, u"after-the-stop"_s } }));
        QTRY_VERIFY_WITH_TIMEOUT(relayRead(logFile).contains("after-the-stop"), testtime::scaledMs(60000));
        const QByteArray logged = relayRead(logFile);
        QVERIFY(logged.contains(" lines of rclone's output dropped: the application did not take them in time"));
        QVERIFY(logged.contains("padding:*** ***"));
        for (const QByteArray &form : { token.toUtf8(), QUrl::toPercentEncoding(token), token.toUtf8().toBase64() })
            QVERIFY2(!logged.contains(form), form.constData());
        // The relay ends with the application and its rclone.
        const QList<qint64> relays = relaysOf(qint64(pid));
        QCOMPARE(relays.size(), 1);
        QCOMPARE(app.terminate(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processcontrol::isRunning(relays.first()), testtime::scaledMs(10000));
    }
};

QTEST_GUILESS_MAIN(tst_RcloneOutputRelay)
#include "tst_RcloneOutputRelay.moc"
