#include "controller/connection/ConnectionController.h"
#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/connection/RcloneOutput.h"
#include "controller/rc/API.h"
#include "controller/rc/ApiRequest.h"
#include "platform/ProcessControl.h"
#include "support/RcloneCli.h"
#include "support/RcloneFirstRead.h"
#include "support/RunTask.h"
#include "support/SecretScan.h"
#include "support/TemporaryHome.h"
#include "support/TestDir.h"
#include "support/TestTime.h"
#include "support/TestWorld.h"
#include "util/KnownSecrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const int keptStartTimeoutMs = testtime::scaledMs(120000);

const QString pemBody = u"b3BlbnNzaC1rZXktdjEAAAAAPemBody7c1d"_s;
// As rclone's file keeps a key: one line, its line ends written "\n".
const QString pemKey = u"-----BEGIN OPENSSH PRIVATE KEY-----\\n"_s + pemBody
    + u"\\nZmFrZWtleVRhaWw5ZTI=\\n-----END OPENSSH PRIVATE KEY-----"_s;
const QString sasSignature = u"SasSig0a7c93e1f2"_s;
const QString sasUrl = u"http://127.0.0.1:1/box?sv=2020-08-04&ss=b&sp=rl&sig="_s + sasSignature + u"%3D"_s;
const QString urlPassword = u"DavUrlPw-6b21e9"_s;
const QString headerToken = u"HdrTok-51c0e7a9d3"_s;
const QString davHeaderToken = u"DavHdr-2f9a64c1b8"_s;
const QString flagToken = u"FlagTok-83b5d02e1c"_s;
const QString envToken = u"EnvTok-0c4e2b97a1"_s;
// Typed into the remote form's password field and into a connection string: a space, a bracket, a quote.
const QString typedPassword = u"Sp ace]Br\"Qt-7e4c"_s;
const QString inlineToken = u"Cs Tok]en\"-9d3a51"_s;
// A remote's password as rclone keeps it, obscured (made by "rclone obscure"), and its clear text.
const QString obscuredClear = u"Obs Pw]\"-8c2f"_s;
const QString obscuredByRclone = u"QCKlh5I0Xff_ZWK3yRw69UMT4oZrxYQq_morJak"_s;

// Every form a file or a process might hold a secret in, made here with Qt's own encoders.
QStringList keptFormsOf(const QString &secret)
{
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray { secret }).toJson(QJsonDocument::Compact));
    json = json.mid(2, json.size() - 4);
    return { secret, json, QString::fromLatin1(QUrl::toPercentEncoding(secret)),
             QString::fromLatin1(secret.toUtf8().toBase64()) };
}

QStringList keptNeedles()
{
    QStringList needles;
    for (const QString &secret : { pemKey, pemBody, sasUrl, sasSignature, urlPassword, headerToken, davHeaderToken,
                                   flagToken, envToken, typedPassword, inlineToken })
        needles << keptFormsOf(secret);
    needles.removeDuplicates();
    return needles;
}

// "pid what: needle" for every process of this user but the ones given whose command line or environment holds
// a needle.
QStringList keptProcessesHolding(const QList<qint64> &except, const QStringList &needles)
{
    QStringList found;
    const QDir proc(u"/proc"_s);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || except.contains(pid))
            continue;
        struct stat info = {};
        if (::stat(QFile::encodeName(proc.filePath(entry)).constData(), &info) != 0 || info.st_uid != ::getuid())
            continue;
        for (const QString &what : { u"cmdline"_s, u"environ"_s }) {
            QFile file(proc.filePath(entry + u'/' + what));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray content = file.readAll();
            for (const QString &needle : needles) {
                if (content.contains(needle.toUtf8()))
                    found << entry + u' ' + what + u": "_s + needle;
            }
        }
    }
    return found;
}

QByteArray keptRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One call to rclone on a socket of its own, waited for without the event loop: the application is busy
// meanwhile, and reads nothing of what rclone prints. Answers rclone's status line.
QByteArray keptBlockingCall(quint16 port, const QByteArray &login, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return "not connected";
    socket.write("POST /rc/noop HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
                 "Authorization: Basic "
                 + login + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(15000))
        answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

// The secrets the user gave are known by value, whatever their spelling: a remote's key, signed URL, a URL's
// password, a header, a flag's token, what was typed into a password field or a connection string. Nothing of
// them reaches a file or another process, in any form rclone or a log may write them in, while rclone's log at
// DEBUG keeps its lines.
class tst_RcloneKeptSecrets : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<TemporaryHome>(); }
    void cleanupTestCase() { m_home.reset(); }
    void init() { knownsecrets::clear(); }

    // One line as rclone prints it, with what this process knows (the environment rclone was given, the
    // requests and answers that passed); the secrets are gone from it, the rest is still there.
    void linesAreRedactedWhole_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QByteArray>("kept");
        const QStringList none;
        QTest::newRow("a key of several words in a map, unknown")
            << QByteArray("rc: \"operations/list\": with parameters map[opt:map[key_pem:") + pemKey.toUtf8()
                + " user:me] remote:x]"
            << none << QString() << QStringList { pemBody, u"ZmFrZWtleVRhaWw5ZTI="_s } << QByteArray("user:me");
        QTest::newRow("a value with a space, unknown")
            << QByteArray("with parameters map[pass:Secret Pw-Tail9 user:me]") << none << QString()
            << QStringList { u"Pw-Tail9"_s } << QByteArray("user:me]");
        QTest::newRow("a value with a bracket, unknown")
            << QByteArray("reply map[pass:Sec]etPw-55]: <nil>") << none << QString() << QStringList { u"etPw-55"_s }
            << QByteArray(": <nil>");
        QTest::newRow("a connection string Go-quoted, unknown")
            << QByteArray("DEBUG : Creating backend with remote \":webdav,pass=\\\"Quo,ted Pw-5353\\\":dir\"") << none
            << QString() << QStringList { u"Quo,ted"_s, u"Pw-5353"_s } << QByteArray("Creating backend with remote");
        QTest::newRow("the configuration's answer")
            << QByteArray("DEBUG : rc: \"config/get\": reply map[key_pem:") + pemKey.toUtf8()
                + " sas_url:" + sasUrl.toUtf8() + " type:sftp]: <nil>"
            << none << QString() << QStringList { pemBody, sasSignature } << QByteArray("DEBUG : rc: \"config/get\"");
        QTest::newRow("a signed URL once answered")
            << QByteArray("DEBUG : azureblob: using ") + sasUrl.toUtf8() << none
            << u"{\"box\":{\"type\":\"azureblob\",\"sas_url\":\""_s + sasUrl + u"\"}}"_s << QStringList { sasSignature }
            << QByteArray("DEBUG : azureblob: using ");
        QTest::newRow("a URL's password once answered")
            << QByteArray("DEBUG : webdav root '': url http://davuser:") + urlPassword.toUtf8() + "@127.0.0.1:1/"
            << none << u"{\"dav\":{\"url\":\"http://davuser:"_s + urlPassword + u"@127.0.0.1:1/\"}}"_s
            << QStringList { urlPassword } << QByteArray("@127.0.0.1:1/");
        QTest::newRow("an access grant sent, URL-encoded")
            << QByteArray("GET /x?grant=") + QUrl::toPercentEncoding(u"Acc Grant/5e0c7"_s) << none
            << u"{\"parameters\":{\"access_grant\":\"Acc Grant/5e0c7\"}}"_s << QStringList { u"Grant%2F5e0c7"_s }
            << QByteArray("GET /x?grant=");
        QTest::newRow("a typed password JSON-escaped") << QByteArray("{\"x\":\"Sp ace]Br\\\"Qt-7e4c\"}") << none
                                                       << u"{\"parameters\":{\"password\":\"Sp ace]Br\\\"Qt-7e4c\"}}"_s
                                                       << QStringList { u"Qt-7e4c"_s } << QByteArray("{\"x\":\"");
        QTest::newRow("a connection string sent, its token quoted")
            << QByteArray("DEBUG : fs cache: adding new entry for parent of \":webdav,bearer_token='")
                + inlineToken.toUtf8() + "':\""
            << none << u"{\"fs\":\":webdav,url='http://127.0.0.1:1/',bearer_token='"_s + inlineToken + u"':\"}"_s
            << QStringList { u"-9d3a51"_s, u"Cs Tok"_s } << QByteArray("adding new entry");
        QTest::newRow("header variables")
            << QByteArray("DEBUG : Setting --header \"Authorization: Bearer ") + headerToken.toUtf8()
                + "\" and headers Authorization,Bearer " + davHeaderToken.toUtf8()
            << QStringList { u"RCLONE_HEADER=Authorization: Bearer "_s + headerToken,
                             u"RCLONE_WEBDAV_HEADERS=Authorization,Bearer "_s + davHeaderToken }
            << QString() << QStringList { headerToken, davHeaderToken } << QByteArray("DEBUG : Setting --header");
        QTest::newRow("a flag's token in the start line")
            << QByteArray("DEBUG : rclone: Version \"v1.60.1\" starting with parameters [\"rclone\" "
                          "\"--webdav-bearer-token\" \"")
                + flagToken.toUtf8() + "\"]"
            << QStringList { u"ARGS=--webdav-bearer-token "_s + flagToken } << QString() << QStringList { flagToken }
            << QByteArray("starting with parameters");
        QTest::newRow("a header among the flags")
            << QByteArray(
                   "DEBUG : rclone: Version \"v1.60.1\" starting with parameters [\"--header\" \"Authorization:\" "
                   "\"Bearer\" \"HdrFlag-77a0c3e5\" \"-vv\"]")
            << QStringList { u"ARGS=--header Authorization: Bearer HdrFlag-77a0c3e5 -vv"_s } << QString()
            << QStringList { u"HdrFlag-77a0c3e5"_s } << QByteArray("\"-vv\"]");
        QTest::newRow("a password answered obscured, printed in clear, quoted and encoded")
            << QByteArray("DEBUG : obs: \"Obs Pw]\\\"-8c2f\" Obs%20Pw%5D%22-8c2f Obs Pw]\"-8c2f end") << none
            << u"{\"obs\":{\"type\":\"webdav\",\"pass\":\""_s + obscuredByRclone + u"\"}}"_s
            << QStringList { u"-8c2f"_s, u"Obs"_s } << QByteArray(" end");
        QTest::newRow("a password answered obscured, printed so")
            << QByteArray("DEBUG : obs: using ") + obscuredByRclone.toUtf8() + " now" << none
            << u"{\"obs\":{\"type\":\"webdav\",\"pass\":\""_s + obscuredByRclone + u"\"}}"_s
            << QStringList { obscuredByRclone.left(8) } << QByteArray(" now");
        QTest::newRow("nothing secret") << QByteArray("NOTICE: Serving remote control on http://127.0.0.1:5582/")
                                        << none << QString() << QStringList()
                                        << QByteArray("NOTICE: Serving remote control on http://127.0.0.1:5582/");
    }
    void linesAreRedactedWhole()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, environment);
        QFETCH(QString, seen);
        QFETCH(QStringList, secrets);
        QFETCH(QByteArray, kept);
        QProcessEnvironment given;
        QStringList arguments { u"rcd"_s };
        for (const QString &entry : environment) {
            const qsizetype equals = entry.indexOf(u'=');
            if (entry.startsWith(u"ARGS="_s))
                arguments << entry.mid(equals + 1).split(u' ');
            else
                given.insert(entry.left(equals), entry.mid(equals + 1));
        }
        if (!seen.isEmpty())
            knownsecrets::addFrom(QJsonDocument::fromJson(seen.toUtf8()).object());
        const QByteArray redacted
            = RcloneOutput::redactLine(line, RcloneOutput::secretsOf(arguments, given) + knownsecrets::values());
        for (const QString &secret : secrets)
            QVERIFY2(!redacted.contains(secret.toUtf8()), redacted.constData());
        QVERIFY2(redacted.contains(kept), redacted.constData());
    }

    // rclone at DEBUG with remotes holding a key, a signed URL and a URL with a password, headers in the
    // environment, a token among the flags, a password typed into the remote form, a connection string and a line
    // of some 200 KB repeating a secret: no file and no process but rclone holds any of them in any form.
    void noSecretReachesAFileOrAProcess()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        TestDir rcloneOwn;
        TestDir logs;
        TestDir cryptTarget;
        // A password set obscured, as rclone's own configuration keeps one.
        QString obscured;
        QVERIFY(rcloneCli({ u"obscure"_s, obscuredClear }, &obscured));
        obscured = obscured.trimmed();
        QVERIFY(obscured.size() > 22);
        const QByteArray config = "[local]\ntype = local\n\n[sf]\ntype = sftp\nhost = 127.0.0.1\nport = 1\nkey_pem = "
            + pemKey.toUtf8() + "\n\n[box]\ntype = azureblob\nsas_url = " + sasUrl.toUtf8()
            + "\n\n[dav]\ntype = webdav\nurl = http://davuser:" + urlPassword.toUtf8()
            + "@127.0.0.1:1/\nvendor = other\n\n[obs]\ntype = webdav\nurl = http://127.0.0.1:1/\nvendor = other\nuser "
              "= "
              "me\npass = "
            + obscured.toUtf8() + "\n";
        const QString configFile = rcloneOwn.createFile(u"rclone.conf"_s, config);
        const QList<std::pair<QByteArray, QString>> variables {
            { "RCLONE_HEADER", u"Authorization: Bearer "_s + headerToken },
            { "RCLONE_WEBDAV_HEADERS", u"Authorization,Bearer "_s + davHeaderToken },
            { "RCLONE_WEBDAV_BEARER_TOKEN", envToken },
        };
        for (const auto &[name, value] : variables)
            qputenv(name.constData(), value.toUtf8());
        const auto unset = qScopeGuard([&variables] {
            for (const auto &variable : variables)
                qunsetenv(variable.first.constData());
        });
        const QString logFile = logs.filePath(u"rclone.log"_s);
        EmbeddedRcloneManager manager;
        manager.setPreferenceStore(&world.preferences());
        manager.setStartTimeoutMs(30000);
        manager.setFirstPort(freeLoopbackPort());
        const auto started = runTask(
            manager.start(configFile, u"--webdav-bearer-token "_s + flagToken, logFile, QString(), true, u"DEBUG"_s),
            keptStartTimeoutMs);
        QVERIFY(started);
        QVERIFY2(started->success, qPrintable(started->message));
        const auto ended = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const qint64 pid = manager.processId();
        QVERIFY(readRcloneConfigurationAlone(manager, *runTask(manager.rcPassword())));
        ConnectionController &connections = ConnectionController::instance();
        runTask(connections.setInternalConnection(*runTask(manager.internalConnectionInfo())), 60000);
        QVERIFY(connections.internalConnection());
        connections.setSelectedConnectionOnly(*connections.internalConnection());
        QVERIFY(connections.mayReceiveCredentials(*connections.internalConnection()));
        const RcTarget target = connections.rcTarget(*connections.internalConnection());
        const auto call = [&target](const QString &endpoint, const QJsonObject &body) {
            const auto answer = runTask(ApiRequest::post(target, endpoint, body), 60000);
            return answer ? answer->statusCode : -1;
        };

        // What the application asks of the configuration, as it does at every start and in the remote form.
        QCOMPARE(call(u"config/dump"_s, {}), 200);
        for (const QString &name : { u"sf"_s, u"box"_s, u"dav"_s, u"obs"_s })
            QCOMPARE(call(u"config/get"_s, QJsonObject { { u"name"_s, name } }), 200);
        RemoteConfigRequest crypt;
        crypt.type = u"crypt"_s;
        crypt.options.append({ u"remote"_s, std::nullopt, true, cryptTarget.path(), false });
        crypt.options.append({ u"password"_s, std::nullopt, true, typedPassword, true });
        const auto created = runTask(API::createRemote(u"vault"_s, crypt), 60000);
        QVERIFY(created && created->ok);
        // Backends made from the remotes, which rclone describes at DEBUG; the remote hosts do not answer.
        const QString onTheFly = u":webdav,url='http://127.0.0.1:1/',bearer_token='"_s
            + QString(inlineToken).replace(u"'"_s, u"''"_s) + u"':"_s;
        for (const QString &fs : QStringList { u"dav:"_s, u"box:"_s, u"vault:"_s, onTheFly })
            call(u"operations/fsinfo"_s, QJsonObject { { u"fs"_s, fs } });
        // A line of some 200 KB: the secret at every offset of the read chunks.
        QString blob;
        while (blob.size() < 200 * 1024)
            blob += envToken + u'|';
        QCOMPARE(call(u"rc/noop"_s, QJsonObject { { u"blob"_s, blob } }), 200);
        // The obscured password's clear text, which only its answer made known.
        QCOMPARE(call(u"rc/noop"_s, QJsonObject { { u"typed"_s, obscuredClear } }), 200);
        QCOMPARE(call(u"rc/noop"_s, QJsonObject { { u"said"_s, u"last-call"_s } }), 200);
        QTRY_VERIFY_WITH_TIMEOUT(keptRead(logFile).contains("last-call"), 20000);

        const QByteArray logged = keptRead(logFile);
        QVERIFY2(logged.contains("DEBUG : Creating backend with remote \"dav:\""), logged.left(3000).constData());
        QVERIFY(logged.contains("DEBUG : rc: \"config/get\": reply"));
        // The long line is there whole, every copy of the secret in it replaced.
        const qsizetype copies = blob.count(envToken);
        qsizetype mostReplaced = 0;
        for (const QByteArray &line : logged.split('\n'))
            mostReplaced = std::max(mostReplaced, line.count("***|"));
        QVERIFY2(mostReplaced >= copies, QByteArray::number(mostReplaced).constData());
        QCOMPARE(QFileInfo(logFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        const QStringList needles = keptNeedles() + keptFormsOf(obscured) + keptFormsOf(obscuredClear);
        const QStringList folders { m_home->path(), logs.path(), world.dir().path(),
                                    QFileInfo(world.preferences().fileName()).absolutePath() };
        const QStringList inFiles = filesHolding(folders, needles);
        QVERIFY2(inFiles.isEmpty(), qPrintable(inFiles.join(u'\n')));
        // This process's own environment is the user's, which gave rclone the variables.
        const QStringList inProcesses = keptProcessesHolding({ pid, qint64(::getpid()) }, needles);
        QVERIFY2(inProcesses.isEmpty(), qPrintable(inProcesses.join(u'\n')));
    }

    // While the application is busy and reads nothing, rclone goes on answering however much it prints: some
    // 12 MB at DEBUG, far more than the pipe holds. All of it reaches the log afterwards.
    void busyApplicationDoesNotStallRclone()
    {
        TestWorld world;
        QVERIFY(world.isReady());
        TestDir rcloneOwn;
        TestDir logs;
        const QString configFile = rcloneOwn.createFile(u"rclone.conf"_s, "[local]\ntype = local\n");
        const QString logFile = logs.filePath(u"rclone.log"_s);
        EmbeddedRcloneManager manager;
        manager.setPreferenceStore(&world.preferences());
        manager.setStartTimeoutMs(30000);
        manager.setFirstPort(freeLoopbackPort());
        const auto started
            = runTask(manager.start(configFile, QString(), logFile, QString(), true, u"DEBUG"_s), keptStartTimeoutMs);
        QVERIFY(started && started->success);
        const auto ended = qScopeGuard([&manager] { runTask(manager.kill(), 30000); });
        const QByteArray login
            = (EmbeddedRcloneManager::rcUserName + u':' + *runTask(manager.rcPassword())).toUtf8().toBase64();
        const QByteArray padded = "{\"padding\":\"" + QByteArray(4000, 'p') + "\"}";
        constexpr int calls = 1500;
        for (int i = 0; i < calls; ++i) {
            const QByteArray status = keptBlockingCall(quint16(manager.port()), login, padded);
            QVERIFY2(status.endsWith(" 200 OK"), qPrintable(u"call %1: %2"_s.arg(i).arg(QString::fromUtf8(status))));
        }
        QVERIFY(keptBlockingCall(quint16(manager.port()), login, "{\"said\":\"after-the-burst\"}").endsWith(" 200 OK"));
        QTRY_VERIFY_WITH_TIMEOUT(keptRead(logFile).contains("after-the-burst"), 30000);
        QVERIFY(QFileInfo(logFile).size() > qint64(calls) * 2 * 4000);
    }

    // A pipe that a start ended from outside left behind is removed by the next start; one that a start in
    // progress holds stays.
    void leftPipeIsRemoved()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(QDir().mkpath(folder));
        const QString left = QDir(folder).filePath(u"rclone-output-left"_s);
        QVERIFY(::mkfifo(QFile::encodeName(left).constData(), S_IRUSR | S_IWUSR) == 0);
        RcloneOutput running;
        QStringList runningArguments { u"rcd"_s };
        const QString held = running.open(runningArguments, QProcessEnvironment());
        QVERIFY(!held.isEmpty());
        QVERIFY(!QFileInfo::exists(left));
        RcloneOutput next;
        QStringList nextArguments { u"rcd"_s };
        const QString made = next.open(nextArguments, QProcessEnvironment());
        QVERIFY(!made.isEmpty());
        QVERIFY(QFileInfo::exists(held));
        QVERIFY(QFileInfo::exists(made));
    }

    // A log file that was there before, readable by all, is the owner's alone once a line has gone into it.
    void logFileBecomesOwnerOnly()
    {
        TestDir logs;
        const QString logFile = logs.createFile(u"rclone.log"_s, "earlier\n");
        QVERIFY(QFile::setPermissions(logFile,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther));
        RcloneOutput output;
        QStringList arguments { u"rcd"_s, u"--log-file"_s, logFile };
        const QString pipe = output.open(arguments, QProcessEnvironment());
        QVERIFY(!pipe.isEmpty());
        QFile writer(pipe);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        writer.write("NOTICE: a line\n");
        writer.close();
        QTRY_VERIFY_WITH_TIMEOUT(keptRead(logFile).contains("NOTICE: a line"), 10000);
        QCOMPARE(QFileInfo(logFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

QTEST_GUILESS_MAIN(tst_RcloneKeptSecrets)
#include "tst_RcloneKeptSecrets.moc"
