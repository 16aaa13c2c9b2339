/*
 * Sets up one web server, one rclone and a set of folders with links, mounts and wrapping remotes,
 * then asks for places that lead to the machine's root or to protected files and compares the
 * refusal text exactly. The tests but one are table-driven: a _data slot lists rows with
 * placeholders such as {links}, which filled() replaces by the paths initTestCase() made.
 * Forwarded calls and jobs go through the logged-in web client, while batch steps, rewritten
 * bodies and local path rules are asked directly of the classes behind them. The tests share the
 * folders, remotes and database, so what one leaves is there for the next.
 */
#include "WebClient.h"

#include "controller/batch/BatchJobRunner.h"

#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/Job.h"
#include "support/PrivateMounts.h"
#include "support/RcloneDaemon.h"
#include "support/RcloneGuard.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestWorld.h"
#include "util/secure/AppLockPassword.h"
#include "web_server/RcloneProxyPolicy.h"
#include "web_server/RcloneProxyRoutes.h"
#include "web_server/WebServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The one account of the server. initTestCase() stores the name with a hash of the password and
// then logs in with the plain text, so both uses have to stay in step.
const QString whereUser = u"admin"_s;
const QString wherePassword = u"web password"_s;

// Expected where a call would read or copy through such a path. A call that removes something
// there is answered with whereThroughProc() instead, which names the place.
const QString whereUnresolved = u"Paths through /proc or a loop of links are not available through the web server"_s;
// For a place that is itself protected or lies in a protected folder: copying the single file
// rclone.conf gives this text, while copying its whole folder gives whereHolds.
const QString whereInside = u"The path lies inside rclone's configuration, the application's data or the web front "
                            u"end, which the web server keeps out of reach"_s;
// For a place above something protected, met by calls that take in what lies below, such as copy,
// sync and purge. The texts are compared word for word, so a new wording in the server has to be
// repeated here.
const QString whereHolds = u"The path holds rclone's configuration, the application's data or the web front end, "
                           u"which the web server keeps out of reach"_s;

// The place is quoted as the call named it, not as it was resolved: fs "sbx:" with remote
// "rootlink" gives "sbx:rootlink". A row may pass a placeholder where the test runs the finished
// text through filled().
QString whereAtRoot(const QString &place)
{
    return u"Not deleting at \""_s + place + u"\": it is the root of the remote"_s;
}

// Used even when the path goes on below the root: fs /proc/self/root with remote tmp/x is refused
// as /proc/self/root/tmp/x, because the check does not settle where such a path ends.
QString whereThroughProc(const QString &place)
{
    return u"Not deleting at \""_s + place
        + u"\": it leads through /proc or a loop of links, where it may be the root of the remote"_s;
}

} // namespace

// What the web server forwards to rclone, and the jobs saved or run through it, are judged where they lead
// in rclone's process: its working folder is "/" (as the embedded rclone's is), links are followed, /proc
// leads where rclone stands, and a folder holding a protected place is as protected as the place. The rclone
// here runs with "--dry-run" and behind the test guard, so a call that got through could change nothing; each
// refused call is answered before rclone sees it (the guard records none).
class tst_WebWhereItLeads : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    // Keeps the login made in initTestCase(), which the requests of the later rows depend on.
    std::unique_ptr<WebClient> m_client;
    std::unique_ptr<TestDir> m_app; // the application's folder, with the web front end
    std::unique_ptr<TestDir> m_links; // links and folders a user's disk may hold
    std::unique_ptr<TestDir> m_victim;
    // Bind mounts and a procfs inside the links' folder, seen by this process and its rclone only; they go
    // before the folder does.
    std::unique_ptr<PrivateMounts> m_mounts;
    // Empty when the private mounts could be entered and the three mounts were made, otherwise the
    // reason given by the first step that failed. Rows and tests that need a mount look here
    // first.
    QString m_noMounts; // why they could not be made
    // Absolute, so it begins with "/". Rows rely on that when they write ".{confdir}" or
    // "/proc/self/cwd{confdir}" with no slash between.
    QString m_confdir;
    // Length of the guard's record when the row began. The record runs on from row to row, so
    // cleanup() compares the part from this index on.
    qsizetype m_refusalsBefore = 0;

    // The row's placeholders filled in.
    QString filled(QString text) const
    {
        // The paths go into JSON text without escaping, so the folders' own paths must hold no
        // quote or backslash. {real} is not known here; judgedBodySendsWhatWasChecked() replaces
        // it before it calls this. A text without placeholders, such as an empty refusal, comes
        // back unchanged.
        return text.replace(u"{links}"_s, m_links->path())
            .replace(u"{victim}"_s, m_victim->path())
            .replace(u"{confdir}"_s, m_confdir)
            .replace(u"{world}"_s, m_world->dir().path())
            .replace(u"{dbdir}"_s, m_world->databaseFolder())
            .replace(u"{front}"_s, m_app->filePath(u"web_frontend"_s));
    }

private Q_SLOTS:
    // The order matters: the private mounts are entered first, then come the front end, rclone,
    // the server and the login, the links, the mounts, the remotes and last the hard links. Qt
    // Test runs this once before the _data slots, and a failure here keeps the tests from running.
    void initTestCase()
    {
        // Before rclone starts, so that it sees the mounts made below.
        m_mounts = std::make_unique<PrivateMounts>();
        m_noMounts = m_mounts->enter();
        m_app = std::make_unique<TestDir>();
        QVERIFY(!m_app->createFile(u"web_frontend/index.html"_s, "<html></html>").isEmpty());
        // This folder holds what {front} stands for in the rows. The server is one shared
        // instance, so cleanupTestCase() sets the folder back to an empty path.
        WebServer::instance().setApplicationFolder(m_app->path());
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = true, .rcloneAtRoot = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        WebServer &server = WebServer::instance();
        server.setConfig(WebServerConfig { true, 0, whereUser, AppLockPassword::hash(wherePassword, 1000), false });
        QVERIFY(server.start());
        // The port is read from the running server, so the client can be made only after start().
        // Without the login the rows would test a missing session and not their places.
        m_client = std::make_unique<WebClient>(server.serverPort());
        QCOMPARE(m_client->login(whereUser, wherePassword).status, 200);

        RcloneDaemon &rclone = *m_world->rclone();
        // A call that got through to a place outside the test's folders is dropped by the guard, so that the
        // test hears a failure at once rather than ending.
        rclone.guard()->setRefusalFatal(false);
        // Keeps a call that rclone does not answer from holding up the run. The setting is static,
        // so cleanupTestCase() has to set it to 60 seconds again.
        RcloneProxyRoutes::setTimeout(5s);
        // Tells the application which file is rclone's configuration. The rows that expect a
        // refusal for {confdir} rest on this being the file of the rclone started above.
        SettingsController::instance().updateLocalRcloneConfigLocation(rclone.configPath());
        m_confdir = QFileInfo(rclone.configPath()).absolutePath();

        // The ordinary side of the rows: what they copy from and copy to. The folder "out" that
        // many rows name as a destination is not made here.
        m_victim = std::make_unique<TestDir>();
        m_victim->createFile(u"a.txt"_s, "a");
        m_victim->createFile(u"sub/b.txt"_s, "b");
        m_links = std::make_unique<TestDir>();
        m_links->createFile(u"real/a.txt"_s, "a");
        // Targets first, names second. A relative target is resolved from the folder the link lies
        // in, so chain leads to rootlink and on to "/", and folderlink leads to the folder real
        // beside it.
        const QList<std::pair<QString, QString>> made {
            { u"/"_s, u"rootlink"_s },
            { u"rootlink"_s, u"chain"_s },
            { u"real"_s, u"folderlink"_s },
            { m_confdir, u"conflink"_s },
            // The folder that holds the test world's database.
            { m_world->dir().path(), u"worldlink"_s },
        };
        for (const auto &[target, name] : made)
            QVERIFY2(QFile::link(target, m_links->filePath(name)), qPrintable(name));
        // Names with a backslash (one name on POSIX systems) and a colon, links and ordinary folders.
        QVERIFY(QFile::link(u"/"_s, m_links->filePath(u"back\\slash"_s)));
        QVERIFY(QFile::link(m_confdir, m_links->filePath(u"rc\\dir"_s)));
        // The literal "sub\\dir" is the single name sub\dir. In the JSON bodies of the rows the
        // same name takes four backslashes: the C++ literal has four, the JSON text two and the
        // decoded name one.
        m_links->createFile(u"sub\\dir/a.txt"_s, "a");
        m_links->createFile(u"a:b/a.txt"_s, "a");
        if (m_noMounts.isEmpty()) {
            // A mount needs an existing folder to stand on. The first failure below skips the
            // later steps and leaves its reason in m_noMounts, so an empty reason means that all
            // three places are there.
            for (const QString &point : { u"rootbind"_s, u"confbind"_s, u"procbind"_s })
                m_links->createDir(point);
            // Read-only, since rootbind is the machine's real root under another name.
            m_noMounts = m_mounts->bindReadOnly(u"/"_s, m_links->filePath(u"rootbind"_s));
            if (m_noMounts.isEmpty())
                m_noMounts = m_mounts->bindReadOnly(m_confdir, m_links->filePath(u"confbind"_s));
            // A procfs away from /proc: {links}/procbind/self/cwd does not begin with /proc, so a
            // check that went by the text of the path would miss it.
            if (m_noMounts.isEmpty())
                m_noMounts = m_mounts->mountProc(m_links->filePath(u"procbind"_s));
        }
        // Through the alias the link to the root becomes sbx:rootlink, a name that by itself says
        // nothing of the local disk.
        QVERIFY(rclone.createAliasRemote(u"sbx"_s, m_links->path()));
        // Remotes that wrap the links' folder other than an alias does.
        QVERIFY(rclone.createRemote(u"ch"_s, u"chunker"_s, { { u"remote"_s, m_links->path() } }));
        // Two layers: hs: wraps sbx:, which in turn leads to the links' folder, so hs:rootlink has
        // to be followed through both.
        QVERIFY(rclone.createRemote(u"hs"_s, u"hasher"_s, { { u"remote"_s, u"sbx:"_s } }));
        QVERIFY(rclone.createCryptRemote(u"cr"_s, m_links->path(), u"crypt password"_s));
        // With encrypted names cr:rootlink would stand for another name on disk and never meet the
        // link. With the encryption off, folder names inside the crypt are the names on disk.
        QVERIFY(rclone
                    .call(u"config/update"_s,
                          { { u"name"_s, u"cr"_s },
                            { u"parameters"_s, QJsonObject { { u"filename_encryption"_s, u"off"_s } } } })
                    .isEmpty());
        // Spaces separate the upstreams, so neither path may hold one. ":ro" keeps rclone from
        // writing to the links' folder, yet the rows still expect un:rootlink to be refused, since
        // a name in the union may lead into either upstream.
        QVERIFY(rclone.createRemote(
            u"un"_s, u"union"_s,
            { { u"upstreams"_s, QString(m_victim->path() + u" "_s + m_links->path() + u":ro"_s) } }));
        QVERIFY(rclone.createAliasRemote(u"worldalias"_s, m_world->dir().path()));
        // Paths in this remote may be relative: loc:proc/self/root starts at rclone's working
        // folder "/" and so means /proc/self/root.
        QVERIFY(rclone.createLocalRemote(u"loc"_s));
        // Hard links to the configuration (as the remotes above left it: rclone writes it anew at each change)
        // and to the database (made on its first use): the same files under other names.
        QVERIFY(runTask(Job::getAll()));
        // ::link makes hard links where QFile::link above makes symbolic ones, so the folders must
        // lie on one file system. This has to stay after the last change to the remotes: a later
        // one would have rclone write a new configuration file and leave hardconf naming the old
        // one.
        for (const auto &[target, name] :
             { std::pair(rclone.configPath(), u"hardconf"_s),
               std::pair(QDir(m_world->databaseFolder()).filePath(Database::fileName()), u"harddb"_s) })
            QVERIFY2(
                ::link(QFile::encodeName(target).constData(), QFile::encodeName(m_links->filePath(name)).constData())
                    == 0,
                qPrintable(name));
        // rclone names its working folder as the embedded rclone's.
        int status = 0;
        // The rows with ".", "./", "proc/self/root" or no fs at all mean the machine's root only
        // if this holds. From another working folder they would name ordinary places and test
        // nothing.
        const QJsonObject here = rclone.call(u"operations/fsinfo"_s, { { u"fs"_s, u"."_s } }, &status);
        QCOMPARE(status, 200);
        QCOMPARE(here.value(u"Root"_s).toString(), u"/"_s);
    }

    void cleanupTestCase()
    {
        // First of all, while the links' folder that holds the mount points still exists; the
        // folders themselves stay until the test object is destroyed.
        m_mounts->release();
        // Stopped before the world goes, so that no request is forwarded to an rclone that is
        // being taken down.
        WebServer::instance().stop();
        m_client.reset();
        m_world.reset();
        RcloneProxyRoutes::setTimeout(60s);
        WebServer::instance().setApplicationFolder(QString());
    }

    // Qt Test runs this and cleanup() around each row, so a call the guard had to stop is charged
    // to the row that sent it.
    void init() { m_refusalsBefore = m_world->rclone()->guard()->refusals().size(); }
    // Nothing the row sent reached rclone outside the test's folders.
    void cleanup() { QCOMPARE(m_world->rclone()->guard()->refusals().mid(m_refusalsBefore), QStringList()); }

    // Every spelling of the machine's root, through a link, /proc, a relative path or an alias, at every call
    // that removes what it finds; the same calls on ordinary places (a link to a folder among them) still go.
    void forwardingJudgesWhereItLeads_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("refusal"); // empty: forwarded
        const auto row = [](const char *name, const QString &call, const QString &body, const QString &refusal) {
            QTest::newRow(name) << call << body << refusal;
        };
        // /proc/self names whichever process looks at it. Read by the web server it would lead to
        // the server's own root or folder and not to rclone's, so such a path is refused rather
        // than followed.
        row("delete through /proc/self/root", u"operations/delete"_s, u"{\"fs\": \"/proc/self/root\"}"_s,
            whereThroughProc(u"/proc/self/root"_s));
        row("delete through /proc/self/cwd", u"operations/delete"_s, u"{\"fs\": \"/proc/self/cwd\"}"_s,
            whereThroughProc(u"/proc/self/cwd"_s));
        row("delete through /proc/thread-self/root", u"operations/delete"_s, u"{\"fs\": \"/proc/thread-self/root\"}"_s,
            whereThroughProc(u"/proc/thread-self/root"_s));
        // Taken from "/" this is /proc/self/root. The message keeps the call's own spelling,
        // without the leading slash.
        row("delete through a relative proc/self/root", u"operations/delete"_s, u"{\"fs\": \"proc/self/root\"}"_s,
            whereThroughProc(u"proc/self/root"_s));
        row("delete at the working folder", u"operations/delete"_s, u"{\"fs\": \".\"}"_s, whereAtRoot(u"."_s));
        // A call without fs is judged at the working folder. The place it names is the empty text,
        // so the message quotes an empty name.
        row("delete with no file system", u"operations/delete"_s, u"{}"_s, whereAtRoot(QString()));
        row("delete through a link to the root", u"operations/delete"_s, u"{\"fs\": \"{links}/rootlink\"}"_s,
            whereAtRoot(u"{links}/rootlink"_s));
        // The place in the message is fs and remote joined by a slash, {links}/rootlink. After a
        // bare remote such as sbx: no slash is put in, which gives sbx:rootlink.
        row("purge of a link to the root", u"operations/purge"_s, u"{\"fs\": \"{links}\", \"remote\": \"rootlink\"}"_s,
            whereAtRoot(u"{links}/rootlink"_s));
        row("rmdir of a chain of links", u"operations/rmdir"_s, u"{\"fs\": \"{links}/chain\", \"remote\": \"\"}"_s,
            whereAtRoot(u"{links}/chain"_s));
        row("rmdirs through /proc/self/cwd", u"operations/rmdirs"_s,
            u"{\"fs\": \"/proc/self/cwd\", \"remote\": \"\"}"_s, whereThroughProc(u"/proc/self/cwd"_s));
        row("deletefile through /proc/self/root", u"operations/deletefile"_s,
            u"{\"fs\": \"/proc/self/root\", \"remote\": \"tmp/x\"}"_s, whereThroughProc(u"/proc/self/root/tmp/x"_s));
        // A sync removes what the source lacks, so its destination is judged. A move empties its
        // source, so the move rows below have the root in srcFs and an ordinary folder in dstFs.
        row("sync onto /proc/self/root", u"sync/sync"_s, u"{\"srcFs\": \"{victim}\", \"dstFs\": \"/proc/self/root\"}"_s,
            whereThroughProc(u"/proc/self/root"_s));
        row("sync onto a link to the root", u"sync/sync"_s,
            u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{links}/rootlink\"}"_s, whereAtRoot(u"{links}/rootlink"_s));
        row("move away from a relative root", u"sync/move"_s, u"{\"srcFs\": \"./\", \"dstFs\": \"{victim}\"}"_s,
            whereAtRoot(u"./"_s));
        row("move away from /proc/self/root", u"sync/move"_s,
            u"{\"srcFs\": \"/proc/self/root\", \"dstFs\": \"{victim}\"}"_s, whereThroughProc(u"/proc/self/root"_s));
        row("movefile through /proc/thread-self/root", u"operations/movefile"_s,
            u"{\"srcFs\": \"/proc/thread-self/root\", \"srcRemote\": \"etc/hostname\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"h\"}"_s,
            whereThroughProc(u"/proc/thread-self/root/etc/hostname"_s));
        row("purge of a link inside an alias", u"operations/purge"_s, u"{\"fs\": \"sbx:rootlink\"}"_s,
            whereAtRoot(u"sbx:rootlink"_s));
        row("rmdirs of a link inside an alias", u"operations/rmdirs"_s,
            u"{\"fs\": \"sbx:\", \"remote\": \"rootlink\"}"_s, whereAtRoot(u"sbx:rootlink"_s));
        row("delete through a local remote's proc/self/root", u"operations/delete"_s,
            u"{\"fs\": \"loc:proc/self/root\"}"_s, whereThroughProc(u"loc:proc/self/root"_s));
        row("copy out of /proc/self/cwd", u"sync/copy"_s,
            u"{\"srcFs\": \"/proc/self/cwd/tmp\", \"dstFs\": \"{victim}/out\"}"_s, whereUnresolved);
        row("delete through a link whose name holds a backslash", u"operations/delete"_s,
            u"{\"fs\": \"{links}/back\\\\slash\"}"_s, whereAtRoot(u"{links}/back\\slash"_s));
        row("purge of a link with a backslash inside an alias", u"operations/purge"_s,
            u"{\"fs\": \"sbx:back\\\\slash\", \"remote\": \"\"}"_s, whereAtRoot(u"sbx:back\\slash"_s));
        row("sync onto a link with a backslash", u"sync/sync"_s,
            u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{links}/back\\\\slash\"}"_s,
            whereAtRoot(u"{links}/back\\slash"_s));
        // The wrapping remotes other than an alias: the place is judged in the folder they wrap,
        // while the message keeps the remote's own name.
        row("purge of a link inside a chunker", u"operations/purge"_s, u"{\"fs\": \"ch:rootlink\", \"remote\": \"\"}"_s,
            whereAtRoot(u"ch:rootlink"_s));
        row("sync onto a link inside a hasher", u"sync/sync"_s,
            u"{\"srcFs\": \"{victim}\", \"dstFs\": \"hs:rootlink\"}"_s, whereAtRoot(u"hs:rootlink"_s));
        row("delete of a link inside a crypt", u"operations/delete"_s, u"{\"fs\": \"cr:rootlink\"}"_s,
            whereAtRoot(u"cr:rootlink"_s));
        row("rmdirs of a link inside a union", u"operations/rmdirs"_s, u"{\"fs\": \"un:\", \"remote\": \"rootlink\"}"_s,
            whereAtRoot(u"un:rootlink"_s));
        row("move away from a link inside a chunker", u"sync/move"_s,
            u"{\"srcFs\": \"ch:chain\", \"dstFs\": \"{victim}\"}"_s, whereAtRoot(u"ch:chain"_s));
        // Such a remote is refused before rclone is asked to delete there, not judged by its name alone.
        row("purge inside a remote rclone does not describe", u"operations/purge"_s,
            u"{\"fs\": \"nosuch:\", \"remote\": \"x\"}"_s,
            u"Not deleting at \"nosuch:x\": rclone does not describe the remote, so where it leads cannot be told"_s);
        // From here on the calls are forwarded and answered with 200. In its dry run rclone
        // removes nothing, so the folders are still whole for the rows and tests that follow.
        row("delete in an ordinary folder", u"operations/delete"_s, u"{\"fs\": \"{victim}/sub\"}"_s, QString());
        row("delete in a folder whose name holds a backslash", u"operations/delete"_s,
            u"{\"fs\": \"{links}/sub\\\\dir\"}"_s, QString());
        // The first colon ends the remote's name, and the rest is a path: sbx:a:b is the folder
        // "a:b" inside the links' folder.
        row("purge of a folder whose name holds a colon, inside an alias", u"operations/purge"_s,
            u"{\"fs\": \"sbx:a:b\", \"remote\": \"\"}"_s, QString());
        row("purge of a folder inside a chunker", u"operations/purge"_s, u"{\"fs\": \"ch:real\", \"remote\": \"\"}"_s,
            QString());
        // folderlink leads to real. A link on the way is no reason to refuse; the place behind it
        // decides.
        row("delete in a folder inside a crypt", u"operations/delete"_s, u"{\"fs\": \"cr:folderlink\"}"_s, QString());
        row("rmdirs of a folder inside a hasher", u"operations/rmdirs"_s, u"{\"fs\": \"hs:\", \"remote\": \"real\"}"_s,
            QString());
        row("sync onto a folder inside a union", u"sync/sync"_s,
            u"{\"srcFs\": \"{victim}/sub\", \"dstFs\": \"un:real\"}"_s, QString());
        row("sync onto a link to an ordinary folder", u"sync/sync"_s,
            u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{links}/folderlink\"}"_s, QString());
        row("purge of a folder inside an alias", u"operations/purge"_s, u"{\"fs\": \"sbx:real\", \"remote\": \"\"}"_s,
            QString());
        row("copy out of a link to an ordinary folder", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{links}/folderlink\", \"srcRemote\": \"a.txt\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            QString());
    }
    // Sends the row's call and compares the text first, so that a failure shows the message and
    // not just a number. A forwarded call that succeeds has no "error" key, and the missing value
    // reads as the empty refusal of the row. boundPlacesAreWhatTheyAre() runs this body too, so
    // the columns must keep the same names in both tables.
    void forwardingJudgesWhereItLeads()
    {
        QFETCH(QString, call);
        QFETCH(QString, body);
        QFETCH(QString, refusal);
        const WebAnswer answer = m_client->post(u"/api/rclone/"_s + call, filled(body).toUtf8());
        QCOMPARE(answer.json().value(u"error"_s).toString(), filled(refusal));
        QCOMPARE(answer.status, refusal.isEmpty() ? 200 : 403);
    }

    // A protected place is out of reach by any way that leads to it, and so is every folder that holds one,
    // for whatever reads, copies or removes what lies below; a listing of such a folder still goes.
    void protectedPlacesWhereTheyLead_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("refusal"); // empty: forwarded
        const auto row = [](const char *name, const QString &call, const QString &body, const QString &refusal) {
            QTest::newRow(name) << call << body << refusal;
        };
        row("configuration through /proc/self/cwd", u"operations/copyfile"_s,
            u"{\"srcFs\": \"/proc/self/cwd{confdir}\", \"srcRemote\": \"rclone.conf\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            whereUnresolved);
        // With /tmp/c as an example of the configuration's folder, srcFs is ./tmp/c, which from
        // the working folder "/" is /tmp/c again.
        row("configuration relative to the working folder", u"operations/copyfile"_s,
            u"{\"srcFs\": \".{confdir}\", \"srcRemote\": \"rclone.conf\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            whereInside);
        row("configuration through a link", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{links}/conflink\", \"srcRemote\": \"rclone.conf\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            whereInside);
        // The parent does hold the configuration, yet the answer is not whereHolds: a path with
        // ".." is refused for the climb itself.
        row("folder holding the configuration copied", u"sync/copy"_s,
            u"{\"srcFs\": \"{confdir}/..\", \"dstFs\": \"{victim}/out\"}"_s,
            u"Paths that climb with \"..\" are not available through the web server"_s);
        // This row and the three below that expect whereHolds do not name the database. It would
        // be taken along with its folder, and that is enough for a refusal.
        row("folder holding the database copied", u"sync/copy"_s,
            u"{\"srcFs\": \"{world}\", \"dstFs\": \"{victim}/out\"}"_s, whereHolds);
        row("folder holding the database purged", u"operations/purge"_s, u"{\"fs\": \"{world}\", \"remote\": \"\"}"_s,
            whereHolds);
        row("folder holding the database through a link", u"sync/copy"_s,
            u"{\"srcFs\": \"{links}/worldlink\", \"dstFs\": \"{victim}/out\"}"_s, whereHolds);
        row("folder holding the database through an alias", u"sync/copy"_s,
            u"{\"srcFs\": \"worldalias:\", \"dstFs\": \"{victim}/out\"}"_s, whereHolds);
        row("folder holding the front end synced over", u"sync/sync"_s,
            u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{front}/..\"}"_s,
            u"Paths that climb with \"..\" are not available through the web server"_s);
        // A copy removes nothing at "/", so whereAtRoot() does not apply. The root is refused
        // because the protected places lie below it.
        row("the root copied", u"sync/copy"_s, u"{\"srcFs\": \"/\", \"dstFs\": \"{victim}/out\"}"_s, whereHolds);
        row("configuration through a link whose name holds a backslash", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{links}/rc\\\\dir\", \"srcRemote\": \"rclone.conf\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            whereInside);
        // Here the protected file would be written and not read. The destination is judged like a
        // source, through the alias and then through the link rc\dir.
        row("configuration overwritten through a link with a backslash", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{victim}\", \"srcRemote\": \"a.txt\", \"dstFs\": \"sbx:rc\\\\dir\", "
            u"\"dstRemote\": \"rclone.conf\"}"_s,
            whereInside);
        // The listed folder is ordinary. The file named under _filter is one that rclone itself
        // would open, so paths in the call's options are judged as well as its fs.
        row("a filter read from the configuration through a backslash link", u"operations/list"_s,
            u"{\"fs\": \"{victim}\", \"remote\": \"\", \"_filter\": {\"FilterFrom\": [\"{links}/rc\\\\dir/rclone.conf\"]}}"_s,
            whereInside);
        row("configuration through a chunker", u"operations/copyfile"_s,
            u"{\"srcFs\": \"ch:conflink\", \"srcRemote\": \"rclone.conf\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            whereInside);
        row("folder holding the database through a union", u"sync/copy"_s,
            u"{\"srcFs\": \"un:worldlink\", \"dstFs\": \"{victim}/out\"}"_s, whereHolds);
        // There is no link to follow here: the path is already final and lies in an ordinary
        // folder. It is protected because hardconf and the configuration are one file under two
        // names.
        row("configuration by a hard link", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{links}\", \"srcRemote\": \"hardconf\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            whereInside);
        row("database by a hard link inside an alias", u"operations/copyfile"_s,
            u"{\"srcFs\": \"sbx:\", \"srcRemote\": \"harddb\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"d.db\"}"_s,
            whereInside);
        // The counterpart of the chunker and union rows above: a wrapped place with nothing
        // protected behind it is forwarded.
        row("an ordinary file through a union", u"operations/copyfile"_s,
            u"{\"srcFs\": \"un:real\", \"srcRemote\": \"a.txt\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            QString());
        row("listing of the folder holding the database", u"operations/list"_s,
            u"{\"fs\": \"{world}\", \"remote\": \"\"}"_s, QString());
    }
    // The refusal is compared without filled(), since the texts used in this table name no place.
    // A row that expected whereAtRoot() with a placeholder would need it filled, as in
    // forwardingJudgesWhereItLeads().
    void protectedPlacesWhereTheyLead()
    {
        QFETCH(QString, call);
        QFETCH(QString, body);
        QFETCH(QString, refusal);
        const WebAnswer answer = m_client->post(u"/api/rclone/"_s + call, filled(body).toUtf8());
        QCOMPARE(answer.json().value(u"error"_s).toString(), refusal);
        QCOMPARE(answer.status, refusal.isEmpty() ? 200 : 403);
    }

    // A job saved, changed or run through the web reaches no further than a forwarded call: its ends are judged
    // where they lead, before anything is stored or sent.
    void webJobsJudgedWhereTheyLead_data()
    {
        // In the rows 9 goes with a copy, 7 with a sync and 3 with a delete. The remote "/" is the
        // local disk, for which a message quotes the bare path; for a named remote it quotes name,
        // colon and path, as in sbx:rootlink.
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("srcRemote");
        QTest::addColumn<QString>("srcPath");
        QTest::addColumn<QString>("dstRemote");
        QTest::addColumn<QString>("dstPath");
        QTest::addColumn<QString>("refusal"); // empty: saved and run
        QTest::newRow("copy of the folder holding the database")
            << qint64(9) << u"/"_s << u"{world}"_s << u"/"_s << u"{front}"_s << whereHolds;
        // conflink leads to the configuration's own folder. The job copies all that is in it,
        // hence whereHolds; the harddb row below names the protected file itself and gets
        // whereInside.
        QTest::newRow("copy of the folder holding the configuration through a link")
            << qint64(9) << u"/"_s << u"{links}/conflink"_s << u"/"_s << u"{victim}/out"_s << whereHolds;
        QTest::newRow("copy through an alias of the folder holding the database")
            << qint64(9) << u"worldalias"_s << QString() << u"/"_s << u"{victim}/out"_s << whereHolds;
        QTest::newRow("sync onto a link to the root") << qint64(7) << u"/"_s << u"{victim}"_s << u"/"_s
                                                      << u"{links}/rootlink"_s << whereAtRoot(u"{links}/rootlink"_s);
        // A delete has no destination. The empty columns make the test leave the dst keys out of
        // the job it sends.
        QTest::newRow("delete of a link to the root inside an alias")
            << qint64(3) << u"sbx"_s << u"rootlink"_s << QString() << QString() << whereAtRoot(u"sbx:rootlink"_s);
        QTest::newRow("delete through /proc/self/root") << qint64(3) << u"/"_s << u"/proc/self/root"_s << QString()
                                                        << QString() << whereThroughProc(u"/proc/self/root"_s);
        QTest::newRow("sync onto a link whose name holds a backslash")
            << qint64(7) << u"/"_s << u"{victim}"_s << u"/"_s << u"{links}/back\\slash"_s
            << whereAtRoot(u"{links}/back\\slash"_s);
        QTest::newRow("delete of a link to the root inside a chunker")
            << qint64(3) << u"ch"_s << u"rootlink"_s << QString() << QString() << whereAtRoot(u"ch:rootlink"_s);
        QTest::newRow("copy of the configuration's folder through a union")
            << qint64(9) << u"un"_s << u"conflink"_s << u"/"_s << u"{victim}/out"_s << whereHolds;
        QTest::newRow("copy of a hard link to the database")
            << qint64(9) << u"/"_s << u"{links}/harddb"_s << u"/"_s << u"{victim}/out"_s << whereInside;
        QTest::newRow("copy between ordinary folders")
            << qint64(9) << u"/"_s << u"{victim}"_s << u"sbx"_s << u"folderlink/out"_s << QString();
        // Where the test could make its own mounts (boundPlacesAreWhatTheyAre says why not otherwise).
        if (m_noMounts.isEmpty()) {
            // initTestCase() has already run when the rows are made, so the outcome of the mounts
            // is known here and these rows are left out rather than skipped.
            QTest::newRow("delete at a bind mount of the root")
                << qint64(3) << u"/"_s << u"{links}/rootbind"_s << QString() << QString()
                << whereAtRoot(u"{links}/rootbind"_s);
            QTest::newRow("copy of the configuration's folder through its bind mount")
                << qint64(9) << u"sbx"_s << u"confbind"_s << u"/"_s << u"{victim}/out"_s << whereHolds;
        }
    }
    // Takes a row's places along three ways: saved as a new job, put into an existing job by a
    // change, and stored past the web and then run from it. The refusal has to be the same text
    // each time.
    void webJobsJudgedWhereTheyLead()
    {
        QFETCH(qint64, type);
        QFETCH(QString, srcRemote);
        QFETCH(QString, srcPath);
        QFETCH(QString, dstRemote);
        QFETCH(QString, dstPath);
        QFETCH(QString, refusal);
        const auto jobJson = [&](const QString &title) {
            QJsonObject job { { u"title"_s, title },         { u"type"_s, type },
                              { u"srcRemote"_s, srcRemote }, { u"srcPath"_s, filled(srcPath) },
                              { u"configJson"_s, u"{}"_s },  { u"connectionName"_s, u"Test"_s } };
            if (!dstRemote.isEmpty()) {
                job.insert(u"dstRemote"_s, dstRemote);
                job.insert(u"dstPath"_s, filled(dstPath));
            }
            return QJsonDocument(job).toJson(QJsonDocument::Compact);
        };
        // Each row leaves jobs in the shared database, so the test compares with the count from
        // before and not with a fixed number. A refused job must add nothing.
        const int before = int(runTask(Job::getAll())->value().size());
        const WebAnswer created = m_client->post(u"/api/db/jobs"_s, jobJson(u"saved"_s));
        QCOMPARE(created.json().value(u"error"_s).toString(), filled(refusal));
        QCOMPARE(created.status, refusal.isEmpty() ? 201 : 403);
        QCOMPARE(int(runTask(Job::getAll())->value().size()), refusal.isEmpty() ? before + 1 : before);

        // The same places given to a harmless job by a change, and a job stored by other means run from the web.
        Job harmless;
        harmless.set(Job::title, u"harmless"_s);
        harmless.set(Job::type, qint64(9));
        harmless.set(Job::srcRemote, u"/"_s);
        harmless.set(Job::srcPath, m_victim->path());
        harmless.set(Job::dstRemote, u"/"_s);
        harmless.set(Job::dstPath, m_victim->filePath(u"out"_s));
        harmless.set(Job::configJson, u"{}"_s);
        // Stored through the database class and with ordinary places, so a refusal of the change
        // below comes from the new places the change brings.
        const auto id = runTask(Job::insert(harmless));
        QVERIFY(id && id->ok());
        const QString path = u"/api/db/jobs/"_s + QString::number(id->value());
        const WebAnswer changed = m_client->send("PUT", path, jobJson(u"changed"_s));
        QCOMPARE(changed.json().value(u"error"_s).toString(), filled(refusal));
        QCOMPARE(changed.status, refusal.isEmpty() ? 200 : 403);
        // Rows with allowed places end here, as the rest of the test expects a refusal.
        if (refusal.isEmpty())
            return;
        // Reading the row's own JSON back gives the filled paths. Where the destination was left
        // out, the missing keys read as empty strings.
        const QJsonObject stored = QJsonDocument::fromJson(jobJson(u"stored"_s)).object();
        Job other = harmless;
        other.set(Job::type, type);
        other.set(Job::srcRemote, srcRemote);
        other.set(Job::srcPath, stored.value(u"srcPath"_s).toString());
        other.set(Job::dstRemote, stored.value(u"dstRemote"_s).toString());
        other.set(Job::dstPath, stored.value(u"dstPath"_s).toString());
        // This insert does not pass the web routes, so the refused places are now in the database
        // and the run has to judge them itself.
        const auto otherId = runTask(Job::insert(other));
        QVERIFY(otherId && otherId->ok());
        const WebAnswer run = m_client->post(u"/api/db/jobs/"_s + QString::number(otherId->value()) + u"/run"_s);
        QCOMPARE(run.json().value(u"error"_s).toString(), filled(refusal));
        QCOMPARE(run.status, 403);
    }

    // A batch step that does a saved job's work passes the place guard of that job's run, judged where its
    // places lead; the same step on ordinary places runs.
    void batchStepsPassTheRunCheck_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("srcRemote");
        QTest::addColumn<QString>("srcPath");
        QTest::addColumn<QString>("dstRemote");
        QTest::addColumn<QString>("dstPath");
        QTest::addColumn<QString>("refusal"); // empty: run
        QTest::newRow("copy of the configuration through a link with a backslash")
            << int(BatchStepType::copyFile) << u"/"_s << u"{links}/rc\\dir/rclone.conf"_s << u"/"_s
            << u"{victim}/c.txt"_s << whereInside;
        QTest::newRow("copy of a hard link to the database")
            << int(BatchStepType::copyFile) << u"/"_s << u"{links}/harddb"_s << u"/"_s << u"{victim}/d.db"_s
            << whereInside;
        // The protected file is the destination: ch: wraps the links' folder, and conflink in it
        // leads to the configuration's folder.
        QTest::newRow("copy onto the configuration through a chunker")
            << int(BatchStepType::copyFile) << u"/"_s << u"{victim}/a.txt"_s << u"ch"_s << u"conflink/rclone.conf"_s
            << whereInside;
        QTest::newRow("copy between ordinary folders") << int(BatchStepType::copyFolder) << u"/"_s << u"{victim}"_s
                                                       << u"sbx"_s << u"folderlink/out"_s << QString();
    }
    void batchStepsPassTheRunCheck()
    {
        QFETCH(int, type);
        QFETCH(QString, srcRemote);
        QFETCH(QString, srcPath);
        QFETCH(QString, dstRemote);
        QFETCH(QString, dstPath);
        QFETCH(QString, refusal);
        const QMap<QString, QString> params { { u"src_remote"_s, srcRemote },
                                              { u"src_path"_s, filled(srcPath) },
                                              { u"dst_remote"_s, dstRemote },
                                              { u"dst_path"_s, filled(dstPath) } };
        // An empty batch is enough, since the step is handed to the runner directly and not taken
        // from the batch.
        BatchJobRunner runner { BatchJob(), ViewRef() };
        const auto result = runTask(runner._executeStep({ u"s"_s, BatchStepType(type), params, 0 }, params), 60000);
        QVERIFY(result.has_value());
        if (refusal.isEmpty()) {
            QVERIFY2(result->success, qPrintable(result->error.value_or(QString())));
            return;
        }
        // The step ends with a result that carries the error, and the guard's text follows a
        // prefix of its own. The refusal is used unfilled, so a row here needs a text that names
        // no place.
        QVERIFY(!result->success);
        QCOMPARE(result->error.value_or(QString()), u"Refusing to run the step: "_s + refusal);
    }

    // Places that are no links but other names of the root or of a protected folder: a bind mount of "/", one
    // of the configuration's folder, a procfs mounted in an ordinary folder.
    void boundPlacesAreWhatTheyAre_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("refusal");
        const auto row = [](const char *name, const QString &call, const QString &body, const QString &refusal) {
            QTest::newRow(name) << call << body << refusal;
        };
        // A mount is no link, so resolving links leaves {links}/rootbind as it is although its
        // content is "/". The answer is still the one a link to the root gets.
        row("delete at a bind mount of the root", u"operations/delete"_s, u"{\"fs\": \"{links}/rootbind\"}"_s,
            whereAtRoot(u"{links}/rootbind"_s));
        row("purge of a bind mount of the root inside an alias", u"operations/purge"_s,
            u"{\"fs\": \"sbx:\", \"remote\": \"rootbind\"}"_s, whereAtRoot(u"sbx:rootbind"_s));
        row("sync onto a bind mount of the root inside a chunker", u"sync/sync"_s,
            u"{\"srcFs\": \"{victim}\", \"dstFs\": \"ch:rootbind\"}"_s, whereAtRoot(u"ch:rootbind"_s));
        row("delete through a second procfs", u"operations/delete"_s, u"{\"fs\": \"{links}/procbind/self/cwd\"}"_s,
            whereThroughProc(u"{links}/procbind/self/cwd"_s));
        row("configuration through a second procfs", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{links}/procbind/self/cwd{confdir}\", \"srcRemote\": \"rclone.conf\", "
            u"\"dstFs\": \"{victim}\", \"dstRemote\": \"c.txt\"}"_s,
            whereUnresolved);
        row("configuration through a bind mount of its folder", u"operations/copyfile"_s,
            u"{\"srcFs\": \"{links}/confbind\", \"srcRemote\": \"rclone.conf\", \"dstFs\": \"{victim}\", "
            u"\"dstRemote\": \"c.txt\"}"_s,
            whereInside);
        row("folder of the configuration copied through its bind mount", u"sync/copy"_s,
            u"{\"srcFs\": \"sbx:confbind\", \"dstFs\": \"{victim}/out\"}"_s, whereHolds);
        row("a bind mount of the root copied", u"sync/copy"_s,
            u"{\"srcFs\": \"{links}/rootbind\", \"dstFs\": \"{victim}/out\"}"_s, whereHolds);
        row("listing of a bind mount of the root", u"operations/list"_s,
            u"{\"fs\": \"{links}/rootbind\", \"remote\": \"\"}"_s, QString());
    }
    void boundPlacesAreWhatTheyAre()
    {
        // Checked for each row, so the rows appear as skipped together with the reason. Without
        // the mounts they would name folders that are not there.
        if (!m_noMounts.isEmpty())
            QSKIP(qPrintable(u"No mounts of the test's own: "_s + m_noMounts));
        // Asked as every other forwarded call (the rows have the same columns).
        forwardingJudgesWhereItLeads();
    }

    // The local places a call removes from or writes onto are sent as they were resolved for its checks: a
    // link to a folder followed (the last part too where rclone opens the place as a whole), remotes as named.
    void judgedBodySendsWhatWasChecked_data()
    {
        // Tells judgedBody() which place in the body the call removes from. The rows show that
        // this also decides whether the last part of a path is followed.
        QTest::addColumn<int>("deletes");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent"); // the keys that change, with their new values
        using D = RcloneProxyPolicy::DeletesAt;
        // fs and remote together are {links}/folderlink/sub. The folder above the last part is
        // followed to {real} and becomes fs, and the last name stays as remote. There is no
        // {real}/sub on disk, which is no obstacle.
        QTest::newRow("purge below a link")
            << int(D::fsAndRemote) << u"{\"fs\": \"{links}\", \"remote\": \"folderlink/sub\"}"_s
            << u"{\"fs\": \"{real}\", \"remote\": \"sub\"}"_s;
        // Here the link itself is the last part and is not followed, so the call still names the
        // link and not the folder behind it.
        QTest::newRow("purge of a link") << int(D::fsAndRemote)
                                         << u"{\"fs\": \"{links}\", \"remote\": \"folderlink\"}"_s
                                         << u"{\"fs\": \"{links}\", \"remote\": \"folderlink\"}"_s;
        QTest::newRow("delete in a link")
            << int(D::fs) << u"{\"fs\": \"{links}/folderlink\"}"_s << u"{\"fs\": \"{real}\"}"_s;
        QTest::newRow("sync onto a link")
            << int(D::destination) << u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{links}/folderlink\"}"_s
            << u"{\"srcFs\": \"{victim}\", \"dstFs\": \"{real}\"}"_s;
        QTest::newRow("move away from a link")
            << int(D::source) << u"{\"srcFs\": \"{links}/folderlink\", \"dstFs\": \"{victim}\"}"_s
            << u"{\"srcFs\": \"{real}\", \"dstFs\": \"{victim}\"}"_s;
        // Both ends change. The source has the link in its fs; the destination has it in its
        // remote, so the folder moves into dstFs and c.txt alone remains.
        QTest::newRow("file moved from and onto a link")
            << int(D::sourceFile)
            << u"{\"srcFs\": \"{links}/folderlink\", \"srcRemote\": \"a.txt\", \"dstFs\": \"{links}\", "
               u"\"dstRemote\": \"folderlink/c.txt\"}"_s
            << u"{\"srcFs\": \"{real}\", \"srcRemote\": \"a.txt\", \"dstFs\": \"{real}\", "
               u"\"dstRemote\": \"c.txt\"}"_s;
        // Nothing is removed, but the destination is written onto and is therefore resolved too.
        // Keys missing from the last column, here those of the source, must arrive unchanged.
        QTest::newRow("file copied onto a link") << int(D::nowhere)
                                                 << u"{\"srcFs\": \"{victim}\", \"srcRemote\": \"a.txt\", "
                                                    u"\"dstFs\": \"{links}/folderlink\", \"dstRemote\": \"c.txt\"}"_s
                                                 << u"{\"dstFs\": \"{real}\", \"dstRemote\": \"c.txt\"}"_s;
        // The decoded remote is the single name x\y. Taken as a separator, the backslash would
        // split it into a folder x and a file y.
        QTest::newRow("a name with a backslash below a link")
            << int(D::fsAndRemote) << u"{\"fs\": \"{links}/folderlink\", \"remote\": \"x\\\\y\"}"_s
            << u"{\"fs\": \"{real}\", \"remote\": \"x\\\\y\"}"_s;
        QTest::newRow("a remote's place")
            << int(D::fsAndRemote) << u"{\"fs\": \"sbx:\", \"remote\": \"folderlink/sub\"}"_s
            << u"{\"fs\": \"sbx:\", \"remote\": \"folderlink/sub\"}"_s;
        // The place is neither removed from nor written onto, so the link stays in the call.
        QTest::newRow("a listing") << int(D::nowhere) << u"{\"fs\": \"{links}/folderlink\", \"remote\": \"\"}"_s
                                   << u"{\"fs\": \"{links}/folderlink\"}"_s;
    }
    void judgedBodySendsWhatWasChecked()
    {
        QFETCH(int, deletes);
        QFETCH(QString, body);
        QFETCH(QString, sent);
        // Resolved places come out canonical, so the expected folder has to be canonical as well.
        const QString real = QFileInfo(m_links->filePath(u"real"_s)).canonicalFilePath();
        // Replaces {real} on a copy, then the shared placeholders. Comparing parsed objects keeps
        // key order and spacing out of the result.
        const auto filledHere = [this, &real](const QString &text) {
            return QJsonDocument::fromJson(filled(QString(text).replace(u"{real}"_s, real)).toUtf8()).object();
        };
        const RcloneProxyPolicy::JudgedBody judged = RcloneProxyPolicy::judgedBody(
            RcloneProxyPolicy::DeletesAt(deletes), QJsonDocument(filledHere(body)).toJson(QJsonDocument::Compact),
            u"/"_s, u"linux"_s);
        QCOMPARE(judged.refusal, QString());
        // Starts from the whole body and lays the changed keys over it, so a key that was dropped
        // or altered unexpectedly makes the comparison fail.
        QJsonObject expected = filledHere(body);
        const QJsonObject changes = filledHere(sent);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(QJsonDocument::fromJson(judged.body).object(), expected);
        // Nothing on disk has changed since the places were judged, so looking at them again must
        // not refuse the call.
        QVERIFY(RcloneProxyPolicy::changedRefusal(judged.places).isEmpty());
    }

    // A folder of the resolved place swapped for a link to a folder outside, after the checks and before the
    // call, stops the call; a link swapped instead changes nothing that is sent.
    void aSwapAfterTheChecksIsNotSent()
    {
        // Has a sub of its own, so the path still exists after the swap below. A check that asked
        // merely whether the place is there would notice nothing.
        TestDir outside;
        outside.createFile(u"sub/b.txt"_s, "b");
        m_links->createFile(u"door/real/sub/a.txt"_s, "a");
        QVERIFY(QFile::link(m_links->filePath(u"door"_s), m_links->filePath(u"doorlink"_s)));
        const QByteArray body = filled(u"{\"fs\": \"{links}/doorlink/real\", \"remote\": \"sub\"}"_s).toUtf8();
        const RcloneProxyPolicy::JudgedBody judged
            = RcloneProxyPolicy::judgedBody(RcloneProxyPolicy::DeletesAt::fsAndRemote, body, u"/"_s, u"linux"_s);
        // doorlink leads to door, so the body to be sent names door/real, and the link no longer
        // occurs in it.
        const QString door = QFileInfo(m_links->filePath(u"door"_s)).canonicalFilePath();
        QCOMPARE(QJsonDocument::fromJson(judged.body).object().value(u"fs"_s).toString(), door + u"/real"_s);

        // The link the call was given now leads outside. The path to be sent does not pass through
        // it, so the call may still go.
        QVERIFY(QFile::remove(m_links->filePath(u"doorlink"_s)));
        QVERIFY(QFile::link(outside.path(), m_links->filePath(u"doorlink"_s)));
        QCOMPARE(RcloneProxyPolicy::changedRefusal(judged.places), QString());

        // Now a part of the sent path is replaced: door/real becomes a link to the outside folder,
        // and door/real/sub is another folder than the one judged.
        QVERIFY(QDir(door).rename(u"real"_s, u"real.old"_s));
        QVERIFY(QFile::link(outside.path(), door + u"/real"_s));
        QCOMPARE(RcloneProxyPolicy::changedRefusal(judged.places),
                 u"The place \""_s + door + u"/real/sub\" changed while the call was checked; it was not sent"_s);
        // The link goes first to free the name. m_links is shared with the other tests, so the
        // real folder is put back in its place.
        QVERIFY(QFile::remove(door + u"/real"_s));
        QVERIFY(QDir(door).rename(u"real.old"_s, u"real"_s));
    }

    // What the forwarding asks of a local path, without rclone: relative paths start at rclone's working
    // folder, and a call that reaches below its place may not name a folder holding a protected place.
    void localPlacesAsTheyLead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<bool>("below");
        QTest::addColumn<QString>("refusal");
        // From "/" the path is /srv/app/data/x, inside the protected folder. From /home, in the
        // next row, the same text is /home/srv/app/data/x and is allowed.
        QTest::newRow("relative from the root") << u"srv/app/data/x"_s << u"/"_s << true << whereInside;
        QTest::newRow("relative from elsewhere") << u"srv/app/data/x"_s << u"/home"_s << true << QString();
        QTest::newRow("folder holding it") << u"/srv/app"_s << QString() << true << whereHolds;
        // The same path as in the row above, judged for the place alone: /srv/app is not protected
        // itself, so a call that stays at it may go.
        QTest::newRow("folder holding it, listed") << u"/srv/app"_s << QString() << false << QString();
        QTest::newRow("relative root holding it") << u"."_s << u"/"_s << true << whereHolds;
        // The text begins like /srv/app, but the folder is neither above nor inside /srv/app/data.
        QTest::newRow("sibling") << u"/srv/app2"_s << QString() << true << QString();
        QTest::newRow("through /proc") << u"/proc/1/cwd/x"_s << QString() << false << whereUnresolved;
    }
    void localPlacesAsTheyLead()
    {
        QFETCH(QString, path);
        QFETCH(QString, workingFolder);
        QFETCH(bool, below);
        QFETCH(QString, refusal);
        const RcloneProxyPolicy::Reach reach
            = below ? RcloneProxyPolicy::Reach::placeAndBelow : RcloneProxyPolicy::Reach::place;
        // The protected folder is handed in and not taken from the application, so the outcome
        // does not depend on the folders of this run.
        QCOMPARE(
            RcloneProxyPolicy::refusalForLocalPaths({ path }, workingFolder, { u"/srv/app/data"_s }, u"linux"_s, reach),
            refusal);
    }
};

// The tests need no GUI, so a core application runs them. The class is declared in a source file,
// which is why the generated moc code is included below it.
QTEST_GUILESS_MAIN(tst_WebWhereItLeads)
#include "tst_WebWhereItLeads.moc"
