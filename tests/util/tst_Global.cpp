/*
 * Tests process-wide helpers: the session id, the temporary folder, client keys, per-window
 * settings keys and the end of a process through exitApp. As exitApp does not return, the binary
 * starts itself again with a marker argument; runChild prints its session id and folder and exits,
 * and runSelf collects these lines and the exit code for the parent to check. The other tests run
 * in the test process and share its global state, so initTestCase must set the port before the
 * comm server is first used.
 */
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/Global.h"
#include "util/comm/CommServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The test binary runs itself as a window process that ends through exitApp; these are its modes.
constexpr char childArgument[] = "--global-child";

// Child side: prints what the parent checks, then ends through exitApp(code).
[[noreturn]] void runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // main has checked that there are at least four arguments before it calls this.
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const int code = QString::fromLocal8Bit(argv[3]).toInt();
    QTextStream out(stdout);
    out << "session " << Global::sessionId() << '\n';
    // Other modes, such as "unused", end without having asked for the temporary folder, so the
    // parent can check that nothing is left on disk.
    if (mode == u"used"_s || mode == u"stuck"_s) {
        const QString folder = Global::tempFolder();
        QDir(folder).mkpath(u"deep/er"_s);
        // Declared inside this block so that its destructor closes the file before exitApp, which
        // does not return.
        QFile file(folder + u"/deep/er/data.bin"_s);
        if (file.open(QIODevice::WriteOnly))
            file.write("payload");
        // On POSIX, deleting a file takes write permission on its directory, so read and execute
        // alone on deep/er keep data.bin in place.
        if (mode == u"stuck"_s) {
            // A folder that cannot be emptied: its file stays, and exitApp must still end the process.
            QFile::setPermissions(folder + u"/deep/er"_s, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        out << "folder " << folder << '\n';
    }
    // Flushed by hand, as the stream's destructor would not run after exitApp.
    out.flush();
    exitApp(code);
}

// What the parent learns of a child run. An exit code of -1 stands for a child that did not start,
// ran too long or crashed; the folder stays empty when the child printed none.
struct ChildResult
{
    int exitCode = -1;
    QString sessionId;
    QString folder;
};

// Runs this binary in the given child mode and waits up to 20 seconds. Qt takes its temporary path
// from TMPDIR on Unix, so what the child leaves behind can be looked for in tempDir.
ChildResult runSelf(const QString &mode, int code, const QString &tempDir)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_s, tempDir);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                { QString::fromLatin1(childArgument), mode, QString::number(code) });
    ChildResult result;
    if (!child.waitForFinished(20000)) {
        child.kill();
        child.waitForFinished(2000);
        return result;
    }
    // After a crash the exit code has no meaning; -1 matches none of the codes the tests expect.
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    for (const QString &line : QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n')) {
        // The prefixes "session " and "folder " are 8 and 7 characters long, so mid() leaves just
        // the value.
        if (line.startsWith(u"session "_s))
            result.sessionId = line.mid(8);
        else if (line.startsWith(u"folder "_s))
            result.folder = line.mid(7);
    }
    return result;
}

} // namespace

class tst_Global : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_sessionIdAtStart = Global::sessionId();
        // The comm server, made on first use, starts its search for a port at one that is free now.
        QTcpServer probe;
        // Listening without a port number lets the system choose a free one. The probe closes at
        // the end of this slot, which frees the port for the server.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        Global::commPort = probe.serverPort();
    }

    // Runs after each test and each data row, so that a window id set by perWindowKeys does not
    // reach the next one.
    void cleanup() { Global::windowId = 0; }

    void exitAppRemovesTheTemporaryFolder()
    {
        TestDir tmp;
        const ChildResult child = runSelf(u"used"_s, 3, tmp.path());
        QCOMPARE(child.exitCode, 3);
        QVERIFY(!child.folder.isEmpty());
        // The folder must lie inside the directory given, or finding that directory empty below
        // would prove nothing.
        QVERIFY(child.folder.startsWith(tmp.path() + u"/vantrel"_s));
        QVERIFY(!QFileInfo::exists(child.folder));
        QVERIFY(QDir(tmp.path()).isEmpty());
    }

    void exitAppWithoutTemporaryFolderLeavesNothing()
    {
        TestDir tmp;
        const ChildResult child = runSelf(u"unused"_s, 5, tmp.path());
        QCOMPARE(child.exitCode, 5);
        QVERIFY(QDir(tmp.path()).isEmpty());
    }

    void exitAppEndsEvenWhenTheFolderStays()
    {
        if (::geteuid() == 0)
            QSKIP("root removes read-only folders, so the folder cannot be made to stay");
        TestDir tmp;
        const ChildResult child = runSelf(u"stuck"_s, 4, tmp.path());
        QCOMPARE(child.exitCode, 4);
        QVERIFY(QFile::exists(child.folder + u"/deep/er/data.bin"_s));
        // Write permission is given back so that the folder can be deleted afterwards.
        QFile::setPermissions(child.folder + u"/deep/er"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void sessionIdIsNewInEveryProcess()
    {
        static const QRegularExpression form(u"^[0-9a-f]{8}$"_s);
        QVERIFY(form.match(Global::sessionId()).hasMatch());
        // The id the test process had when it started is still its id.
        QCOMPARE(Global::sessionId(), m_sessionIdAtStart);
        TestDir tmp;
        const QString first = runSelf(u"unused"_s, 0, tmp.path()).sessionId;
        const QString second = runSelf(u"unused"_s, 0, tmp.path()).sessionId;
        QVERIFY(form.match(first).hasMatch());
        QVERIFY(form.match(second).hasMatch());
        QVERIFY(first != second);
        QVERIFY(first != Global::sessionId());
    }

    void tempFolderIsMadeOnceAndPrivate()
    {
        const QString folder = Global::tempFolder();
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QFileInfo(folder).fileName().startsWith(u"vantrel"_s));
        QCOMPARE(Global::tempFolder(), folder);
        // The mask keeps the read bits of group and others; no flag left means that neither can
        // list the folder.
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // Removed by hand, because the test process ends by returning from main and not through
        // exitApp.
        QDir(folder).removeRecursively();
    }

    void commClientAuthKeyIsBase36()
    {
        static const QRegularExpression form(u"^[0-9a-z]{32}$"_s);
        const QString a = Global::makeCommClientAuthKey();
        const QString b = Global::makeCommClientAuthKey();
        QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != b);
    }

    // Window 0 has fixed keys whatever the client count. Other windows append the count and not
    // their own id, so windows 1 and 7 both end in "_0" without clients. In the tabs key the panel
    // comes first: panel 1 with 3 clients gives "tabs_1_3".
    void perWindowKeys_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("connectionKey");
        QTest::addColumn<QString>("tabsKey");
        QTest::newRow("main, left") << 0 << 0 << 0 << u"selectedConnection"_s << u"tabs_0"_s;
        QTest::newRow("main, right, clients logged in") << 0 << 2 << 1 << u"selectedConnection"_s << u"tabs_1"_s;
        QTest::newRow("extra window 1") << 1 << 0 << 1 << u"selectedConnection_0"_s << u"tabs_1_0"_s;
        QTest::newRow("extra window 7") << 7 << 0 << 0 << u"selectedConnection_0"_s << u"tabs_0_0"_s;
        QTest::newRow("extra window with a count") << 2 << 3 << 1 << u"selectedConnection_3"_s << u"tabs_1_3"_s;
    }

    // The count is the connections this process's comm server holds, asked of the server itself.
    void perWindowKeys()
    {
        QFETCH(int, windowId);
        QFETCH(int, clients);
        QFETCH(int, panel);
        CommServer &server = Global::commServer();
        if (!server.isListening())
            QVERIFY(runTask(server.start()).value_or(false));
        // The sockets of the row before were closed with its vector, but the server learns of it
        // through the event loop, so the count is waited for.
        QTRY_COMPARE(server.clientCount(), 0);
        // Held to the end of the row: a destroyed socket closes its connection and would lower the
        // count.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < clients; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, server.port());
        }
        QTRY_COMPARE(server.clientCount(), clients);
        Global::windowId = windowId;
        QTEST(Global::selectedConnectionKey(), "connectionKey");
        QTEST(Global::panelTabsKey(panel), "tabsKey");
    }

private:
    QString m_sessionIdAtStart;
};

int main(int argc, char **argv)
{
    // This comes before Qt Test sees the arguments and before the application object below, as
    // runChild makes its own and a process may have only one. runChild does not return.
    if (argc >= 4 && std::strcmp(argv[1], childArgument) == 0)
        runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_Global test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Global.moc"
