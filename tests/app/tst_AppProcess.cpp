#include "controller/rc/ApiRequest.h"
#include "model/ConnectionInfo.h"
#include "model/JobConfig.h"
#include "platform/MountDriver.h"
#include "support/AppProcess.h"
#include "support/FuseMounts.h"
#include "support/RunTask.h"
#include "support/SettledWait.h"
#include "support/TestDir.h"
#include "support/TestTime.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/comm/CommServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <QScopeGuard>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {
// The main window stores the port it bound once its comm server listens: it is then up.
bool waitUntilListening(const AppHome &home, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&home] { return home.preference(u"serverPort"_s).toInt() > 0; }, timeoutMs);
}
// The start order has passed the embedded rclone once the internal connection is stored; a main
// window ended before that could leave its just-started rclone behind. Tests that do not look at
// rclone go on after the time-out (rclone may fail to start; the application goes on then too).
bool waitUntilStarted(const AppHome &home, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&home] { return home.preference(u"internalConnection"_s).isValid(); }, timeoutMs);
}

// A run of the program that is expected to end by itself: its code (-1 when it did not end in time) and what it
// printed on each channel.
struct Ended
{
    int code = -1;
    QByteArray output;
    QByteArray error;
};
Ended runToItsEnd(const AppHome &home, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.start(AppHome::binaryPath(), arguments);
    Ended ended;
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
        return ended;
    }
    ended.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ended.output = process.readAllStandardOutput();
    ended.error = process.readAllStandardError();
    return ended;
}

// A folder to mount (a file in it) and a mount point that holds a file of its own, for an application of the
// home. Whatever way the test ends, a mount left below the point is taken away and the home's rclone servers
// are ended, so no dead folder or server outlives the test.
struct MountScene
{
    explicit MountScene(const AppHome &appHome)
        : home(appHome)
    {
        files.createFile(u"remote.txt"_s, "r");
        point = points.createDir(u"mnt"_s);
        points.createFile(u"mnt/own.txt"_s, "o");
    }
    ~MountScene()
    {
        fusemounts::unmountBelow(points.path());
        for (qint64 pid : rclonesOf(home))
            ::kill(pid_t(pid), SIGKILL);
    }
    MountScene(const MountScene &) = delete;
    MountScene &operator=(const MountScene &) = delete;

    const AppHome &home;
    TestDir files;
    TestDir points;
    QString point;
};

// An X server of its own (Xvfb) with no window manager and no tray: a desktop like the bare ones where the
// application cannot hide in a tray. Ended when it goes.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
            return;
        // Xvfb picks a free display and writes its number to standard output.
        m_server.start(u"Xvfb"_s,
                       { u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s });
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        m_name = u":"_s + QString::fromLatin1(number.trimmed());
        m_connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            m_name.clear();
    }
    ~VirtualDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
    QString name() const { return m_name; }

    // Asks the shown top-level windows of the process to close, as a window manager's close button does
    // (WM_DELETE_WINDOW); answers how many it asked.
    int closeWindowsOf(qint64 pid)
    {
        if (m_name.isEmpty())
            return 0;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
        int asked = 0;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t window = children[i];
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = property && xcb_get_property_value_length(property) == 4
                && *static_cast<const quint32 *>(xcb_get_property_value(property)) == quint32(pid);
            free(property);
            if (!viewable || !ours)
                continue;
            xcb_client_message_event_t event = {};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            ++asked;
        }
        free(tree);
        xcb_flush(m_connection);
        return asked;
    }

    // From now on, the startup notification messages sent to the root window are collected.
    void watchStartupMessages()
    {
        if (m_name.isEmpty())
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        m_startupBegin = atom("_NET_STARTUP_INFO_BEGIN");
        m_startupMore = atom("_NET_STARTUP_INFO");
        xcb_flush(m_connection);
    }
    // The whole startup notification messages that arrived so far, each without its closing zero.
    QList<QByteArray> startupMessages()
    {
        while (xcb_generic_event_t *event = m_connection ? xcb_poll_for_event(m_connection) : nullptr) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                if (message->format == 8 && (message->type == m_startupBegin || message->type == m_startupMore)) {
                    QByteArray &text = m_startupParts[message->window];
                    if (message->type == m_startupBegin)
                        text.clear();
                    text.append(reinterpret_cast<const char *>(message->data.data8), 20);
                    if (const qsizetype end = text.indexOf('\0'); end >= 0) {
                        m_startupMessages << text.left(end);
                        m_startupParts.remove(message->window);
                    }
                }
            }
            free(event);
        }
        return m_startupMessages;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    QProcess m_server;
    QString m_name;
    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_startupBegin = XCB_ATOM_NONE;
    xcb_atom_t m_startupMore = XCB_ATOM_NONE;
    QHash<xcb_window_t, QByteArray> m_startupParts;
    QList<QByteArray> m_startupMessages;
};

} // namespace

class tst_AppProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runningHistoryEndsUnknownAtStart()
    {
        AppHome home;
        const QString folder = home.path() + u"/db"_s;
        QDir().mkpath(folder);
        const QString file = folder + u"/vantrel.db"_s;
        home.writePreferences("vtrel.databaseFolder=" + folder.toUtf8() + "\n");
        {
            // The first start makes the database at its current version.
            AppProcess first(home, {});
            QVERIFY(waitUntilListening(home));
            waitUntilStarted(home);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), testtime::scaledMs(20000));
            // The database is made once its version is written.
            const auto version = [&file] {
                int found = 0;
                {
                    auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"version"_s);
                    db.setDatabaseName(file);
                    if (db.open()) {
                        QSqlQuery query(u"PRAGMA user_version"_s, db);
                        if (query.next())
                            found = query.value(0).toInt();
                    }
                }
                QSqlDatabase::removeDatabase(u"version"_s);
                return found;
            };
            QTRY_COMPARE_WITH_TIMEOUT(version(), 21, testtime::scaledMs(20000));
            QCOMPARE(first.terminate(), 0);
        }
        {
            auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery version(u"PRAGMA user_version"_s, db);
            QVERIFY(version.next());
            QCOMPARE(version.value(0).toInt(), 21);
            QSqlQuery insert(db);
            QVERIFY(insert.exec(
                u"INSERT INTO history (jobId, startTime, status) VALUES "
                u"(1, '2026-01-01T10:00:00.000', 'running'), (2, '2026-01-01T11:00:00.000', 'completed')"_s));
        }
        QSqlDatabase::removeDatabase(u"check"_s);

        AppProcess second(home, {});
        QVERIFY(waitUntilListening(home));
        waitUntilStarted(home);
        const auto statuses = [&] {
            QStringList found;
            {
                auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"read"_s);
                db.setDatabaseName(file);
                if (db.open()) {
                    QSqlQuery query(u"SELECT status FROM history ORDER BY jobId"_s, db);
                    while (query.next())
                        found << query.value(0).toString();
                }
            }
            QSqlDatabase::removeDatabase(u"read"_s);
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(statuses(), (QStringList { u"unknown"_s, u"completed"_s }),
                                  testtime::scaledMs(20000));
        QCOMPARE(second.terminate(), 0);
    }

    // SIGTERM (a logout, a shutdown, a service manager) ends the application through its quit: with rclone
    // ending with it, a saved job's limited run is stopped first and recorded as interrupted with what it did,
    // not left "running" for the next start to call "unknown".
    void signalEndsRunsAsTheQuitDoes()
    {
        AppHome home;
        const QString folder = home.path() + u"/db"_s;
        QDir().mkpath(folder);
        const QString file = folder + u"/vantrel.db"_s;
        home.writePreferences("vtrel.databaseFolder=" + folder.toUtf8()
                              + "\nvtrel.rcloneGlobalFlags=\nvtrel.killRcloneWithApp=true\n");
        const auto sql
            = [&file](const QString &statement, const QString &name) { return sqlRowsOf(file, statement, name); };
        {
            // The first start makes the database.
            AppProcess first(home, {});
            QVERIFY(waitUntilListening(home));
            waitUntilStarted(home);
            QTRY_COMPARE_WITH_TIMEOUT(sql(u"PRAGMA user_version"_s, u"version"_s).value(0).value(0).toInt(), 21,
                                      testtime::scaledMs(20000));
            QCOMPARE(first.terminate(), 0);
        }
        TestDir files;
        constexpr int count = 40;
        for (int i = 1; i <= count; ++i)
            files.createFile(u"src/f%1.bin"_s.arg(i, 2, 10, QLatin1Char('0')), QByteArray(16 * 1024, 's'));
        files.createDir(u"dst"_s);
        // Scheduled every minute, so that the application starts it on its own; limited to 64 KiB/s.
        JobConfig config;
        config.customFlags = u"--bwlimit 64k"_s;
        config.enableScheduling = true;
        const QString insert = u"INSERT INTO job (id, title, type, srcRemote, srcPath, dstRemote, dstPath, configJson, "
                               u"connectionName) VALUES (1, 'Limited copy', 9, '/', '%1', '/', '%2', '%3', '%4')"_s.arg(
                                   files.filePath(u"src"_s).mid(1), files.filePath(u"dst"_s).mid(1), config.toText(),
                                   ConnectionInfo::kEmbeddedDisplayName);
        sql(insert, u"insert"_s);
        QCOMPARE(sql(u"SELECT COUNT(*) FROM job"_s, u"count"_s).value(0).value(0).toInt(), 1);

        AppProcess app(home, {});
        QVERIFY(waitUntilListening(home));
        QVERIFY(waitUntilStarted(home));
        const auto landed = [&files] { return QDir(files.filePath(u"dst"_s)).entryList(QDir::Files).size(); };
        // The next full minute starts the run; an application that has ended starts none.
        SETTLED_TRY_VERIFY(u"six files of the scheduled run landed"_s, landed() >= 6, !app.isRunning(),
                           u"%1 files landed, the application %2, the run's record \"%3\""_s.arg(landed()).arg(
                               app.isRunning() ? u"runs"_s : u"has ended"_s,
                               sql(u"SELECT status FROM history"_s, u"seen"_s).value(0).value(0).toString()),
                           testtime::scaledMs(90000));
        QCOMPARE(sql(u"SELECT status FROM history"_s, u"running"_s).value(0).value(0).toString(), u"running"_s);
        QCOMPARE(app.terminate(), 0);
        const qsizetype onDisk = landed();

        const QList<QVariantList> runs = sql(u"SELECT status, numFiles, failureDetails FROM history"_s, u"ended"_s);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().value(0).toString(), u"error"_s);
        QVERIFY2(runs.first().value(2).toString().contains(u"the application was quit during the run"_s),
                 qPrintable(runs.first().value(2).toString()));
        const qint64 recorded = runs.first().value(1).toLongLong();
        QVERIFY2(recorded >= 1 && recorded < count, qPrintable(QString::number(recorded)));
        // The files the stop cut short may lie on the disk: one per parallel transfer (4) at most.
        QVERIFY2(onDisk >= recorded && onDisk <= recorded + 4,
                 qPrintable(u"%1 on the disk, %2 recorded"_s.arg(onDisk).arg(recorded)));
        QTRY_VERIFY_WITH_TIMEOUT(rclonesOf(home).isEmpty(), testtime::scaledMs(10000));
        QCOMPARE(landed(), onDisk);
    }

    // Stopped while it starts its rclone, the application leaves none behind that nothing knows of.
    void stopDuringStartLeavesNoOrphanedRclone_data()
    {
        QTest::addColumn<bool>("killWithApp");
        QTest::newRow("rclone ends with the application") << true;
        QTest::newRow("rclone outlives the application") << false;
    }
    void stopDuringStartLeavesNoOrphanedRclone()
    {
        QFETCH(bool, killWithApp);
        AppHome home;
        const auto leftovers = qScopeGuard([&home] {
            for (qint64 pid : rclonesOf(home))
                ::kill(pid_t(pid), SIGKILL);
        });
        // No global flags: the first rclone launched is the one that would run (Debian's rclone
        // refuses the default flag and ends by itself).
        home.writePreferences(QByteArray("vtrel.rcloneGlobalFlags=\n")
                              + "vtrel.killRcloneWithApp=" + (killWithApp ? "true" : "false") + "\n");
        {
            AppProcess app(home, {});
            // Caught as soon as it is launched, long before it answers.
            QTRY_VERIFY_WITH_TIMEOUT(!rclonesOf(home).isEmpty(), testtime::scaledMs(30000));
            QCOMPARE(app.terminate(), 0);
        }
        // What stays must be known to the next run, which adopts it instead of starting a second one.
        if (killWithApp || !home.preference(u"internalConnection"_s).isValid()) {
            QTRY_VERIFY_WITH_TIMEOUT(rclonesOf(home).isEmpty(), testtime::scaledMs(10000));
        } else {
            const QList<qint64> kept = rclonesOf(home);
            QCOMPARE(kept.size(), 1);
            QFile commandLine(u"/proc/"_s + QString::number(kept.first()) + u"/cmdline"_s);
            QVERIFY(commandLine.open(QIODevice::ReadOnly));
            const QJsonObject record
                = QJsonDocument::fromJson(home.preference(u"internalConnection"_s).toString().toUtf8()).object();
            const QByteArray port = QUrl(record.value(u"remoteAddress"_s).toString()).port() > 0
                ? QByteArray::number(QUrl(record.value(u"remoteAddress"_s).toString()).port())
                : QByteArray("none");
            QVERIFY(commandLine.readAll().split('\0').contains("--rc-addr=127.0.0.1:" + port));
        }
    }

    // Ended by SIGTERM, the application has its rclone unmount what it mounted before rclone ends: the
    // folder shows its own files again instead of "Transport endpoint is not connected", also when a
    // program still works inside the mount (one whose working folder is there). An rclone kept running by the
    // setting keeps its mounts, and they still work.
    void quitGivesTheMountsBack_data()
    {
        QTest::addColumn<bool>("killWithApp");
        QTest::addColumn<bool>("busy");
        QTest::newRow("rclone ends with the application") << true << false;
        QTest::newRow("rclone ends, a program works inside the mount") << true << true;
        QTest::newRow("rclone outlives the application") << false << false;
    }
    void quitGivesTheMountsBack()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || !mountdriver::isFusePresent())
            QSKIP("No /dev/fuse or no fusermount here: FUSE mounts cannot be made in this sandbox");
        QFETCH(bool, killWithApp);
        QFETCH(bool, busy);
        AppHome home;
        const MountScene scene(home);
        const TestDir &files = scene.files;
        const QString &point = scene.point;
        home.writePreferences(QByteArray("vtrel.rcloneGlobalFlags=\n")
                              + "vtrel.killRcloneWithApp=" + (killWithApp ? "true" : "false") + "\n");
        AppProcess app(home, {});
        QVERIFY(waitUntilListening(home));
        QVERIFY(waitUntilStarted(home));
        const QList<qint64> rclones = rclonesOf(home);
        QCOMPARE(rclones.size(), 1);

        // The application's rclone, reached with the login its environment holds.
        const std::optional<RcTarget> appTarget = appRcloneTarget(home, rclones.first());
        QVERIFY(appTarget);
        const RcTarget target = *appTarget;
        const QJsonObject body { { u"fs"_s, files.path() },
                                 { u"mountPoint"_s, point },
                                 { u"mountType"_s, u"mount"_s },
                                 { u"mountOpt"_s, QJsonObject { { u"AllowNonEmpty"_s, true } } } };
        const auto mounted = runTask(ApiRequest::post(target, u"mount/mount"_s, body), 60000);
        QVERIFY(mounted && mounted->ok());
        QTRY_VERIFY_WITH_TIMEOUT(fusemounts::isFuseMounted(point), testtime::scaledMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(point + u"/remote.txt"_s), testtime::scaledMs(30000));
        // Declared after the guard above, so it ends before the leftovers are unmounted.
        std::optional<fusemounts::ProgramInside> inside;
        if (busy) {
            inside.emplace(point);
            QVERIFY(inside->started());
        }

        QCOMPARE(app.terminate(), 0);
        if (killWithApp) {
            QTRY_VERIFY_WITH_TIMEOUT(rclonesOf(home).isEmpty(), testtime::scaledMs(10000));
            QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::isFuseMounted(point), testtime::scaledMs(10000));
            QCOMPARE(QDir(point).entryList(QDir::Files), QStringList { u"own.txt"_s });
        } else {
            QCOMPARE(rclonesOf(home), rclones);
            QVERIFY(fusemounts::isFuseMounted(point));
            QCOMPARE(QDir(point).entryList(QDir::Files), QStringList { u"remote.txt"_s });
            runTask(ApiRequest::post(target, u"mount/unmountall"_s, QJsonObject()), 60000);
        }
    }

    // On a desktop without a tray (a bare X server here), closing the main window quits the application as
    // the tray's Exit would: the process ends, its rclone with it, and the mount, busy with a program
    // working inside it, is given back instead of being left dead.
    void closingTheWindowWithoutATrayQuits()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || !mountdriver::isFusePresent())
            QSKIP("No /dev/fuse or no fusermount here: FUSE mounts cannot be made in this sandbox");
        VirtualDisplay display;
        if (display.name().isEmpty())
            QSKIP("No Xvfb here: no X server to show the window on");
        AppHome home;
        home.setEnvironmentValue(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        home.setEnvironmentValue(u"DISPLAY"_s, display.name());
        const MountScene scene(home);
        const TestDir &files = scene.files;
        const QString &point = scene.point;
        home.writePreferences("vtrel.rcloneGlobalFlags=\nvtrel.killRcloneWithApp=true\n");
        AppProcess app(home, {});
        QVERIFY(waitUntilListening(home));
        QVERIFY(waitUntilStarted(home));
        const QList<qint64> rclones = rclonesOf(home);
        QCOMPARE(rclones.size(), 1);
        const std::optional<RcTarget> target = appRcloneTarget(home, rclones.first());
        QVERIFY(target);
        const QJsonObject body { { u"fs"_s, files.path() },
                                 { u"mountPoint"_s, point },
                                 { u"mountType"_s, u"mount"_s },
                                 { u"mountOpt"_s, QJsonObject { { u"AllowNonEmpty"_s, true } } } };
        const auto mounted = runTask(ApiRequest::post(*target, u"mount/mount"_s, body), 60000);
        QVERIFY(mounted && mounted->ok());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(point + u"/remote.txt"_s), testtime::scaledMs(30000));
        const fusemounts::ProgramInside inside(point);
        QVERIFY(inside.started());

        // The window is up once the X server shows it; the close goes to it as from a title bar.
        const qint64 pid = app.process().processId();
        QTRY_VERIFY_WITH_TIMEOUT(display.closeWindowsOf(pid) > 0, testtime::scaledMs(30000));
        QCOMPARE(app.waitForExit(30000), 0);
        QTRY_VERIFY_WITH_TIMEOUT(rclonesOf(home).isEmpty(), testtime::scaledMs(10000));
        // The kernel takes the mount out of its table once the unmount is through, a moment after rclone ends.
        QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::isFuseMounted(point), testtime::scaledMs(10000));
        QCOMPARE(QDir(point).entryList(QDir::Files), QStringList { u"own.txt"_s });
    }

    // Without rclone (the configured program does not exist and none is on the search path) the main window
    // comes up all the same and stays: its page is painted as one without a connection, no rclone runs, and
    // the process ends cleanly when asked to.
    void startsWithoutRclone()
    {
        AppHome home;
        TestDir searchPath;
        home.setEnvironmentValue(u"PATH"_s, searchPath.path());
        const QString marker = home.path() + u"/connected"_s;
        home.setEnvironmentValue(u"VANTREL_CONNECTED_FILE"_s, marker);
        home.writePreferences(QByteArray("vtrel.rcloneLocation=/nonexistent/rclone\n"));
        AppProcess app(home, {});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), testtime::scaledMs(30000));
        QFile written(marker);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("no connection\n"));
        QVERIFY(waitUntilListening(home));
        QVERIFY(app.isRunning());
        QVERIFY(rclonesOf(home).isEmpty());
        QVERIFY(!home.preference(u"internalConnection"_s).isValid());
        QCOMPARE(app.terminate(), 0);
    }

    void secondStartActivatesTheFirst()
    {
        AppHome home;
        AppProcess first(home, {});
        QVERIFY(waitUntilListening(home));
        waitUntilStarted(home);
        const int port = home.preference(u"serverPort"_s).toInt();

        AppProcess second(home, {});
        QCOMPARE(second.waitForExit(), 0);
        QVERIFY(first.isRunning());
        QCOMPARE(home.preference(u"serverPort"_s).toInt(), port);
        QCOMPARE(first.terminate(), 0);
    }

    // A second start from a launcher hands over to the running instance and ends without a window of its own:
    // the startup id the launcher gave it reaches the running instance, which ends that startup notification
    // (the launcher's busy pointer) on the X display with the remove message of that id.
    void secondLaunchEndsItsStartupNotice()
    {
        VirtualDisplay display;
        if (display.name().isEmpty())
            QSKIP("No Xvfb here: no X server to send the startup notification on");
        display.watchStartupMessages();
        AppHome home;
        home.setEnvironmentValue(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        home.setEnvironmentValue(u"DISPLAY"_s, display.name());
        AppProcess first(home, {});
        QVERIFY(waitUntilListening(home));
        waitUntilStarted(home);

        const QString id = u"menu-4242-host-vantrel-3_TIME5678"_s;
        home.setEnvironmentValue(u"DESKTOP_STARTUP_ID"_s, id);
        AppProcess second(home, {});
        QCOMPARE(second.waitForExit(), 0);
        const QByteArray remove = "remove: ID=" + id.toLatin1();
        QTRY_VERIFY_WITH_TIMEOUT(display.startupMessages().contains(remove), testtime::scaledMs(10000));
        QVERIFY(first.isRunning());
        QCOMPARE(first.terminate(), 0);
    }

    void takenDefaultPortGivesTheBoundOne()
    {
        // Another program holds the default comm port (or a window of another test does).
        QTcpServer blocker;
        if (!blocker.listen(QHostAddress::LocalHost, Global::defaultCommPort))
            QSKIP("The default comm port is held by another process, which may let it go at any time");
        AppHome home;
        AppProcess app(home, {});
        QVERIFY(waitUntilListening(home));
        waitUntilStarted(home);
        const int port = home.preference(u"serverPort"_s).toInt();
        QVERIFY(port > Global::defaultCommPort);
        QVERIFY(port <= Global::defaultCommPort + CommServer::maxPortRetries);
        // The stored port is the one the main window listens on: a second start reaches it there.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(probe.waitForConnected(5000));
        probe.write("auth_key:1:guess\n");
        QByteArray received;
        QTRY_COMPARE_WITH_TIMEOUT(received += probe.readAll(), QByteArray("auth_failed\n"), testtime::scaledMs(5000));
        QCOMPARE(app.terminate(), 0);
    }

    void extraWindowArgumentsAreChecked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const QString sw = u"--client-window-standalone"_s;
        QTest::newRow("switch alone") << QStringList { sw };
        QTest::newRow("id only") << QStringList { sw, u"1"_s };
        // The key belongs in the environment: one on the command line is no key.
        QTest::newRow("no key") << QStringList { sw, u"1"_s, u"45781"_s };
        QTest::newRow("key on the command line only") << QStringList { sw, u"1"_s, u"45781"_s, u"key"_s };
        QTest::newRow("id not a number") << QStringList { sw, u"x1"_s, u"45781"_s };
        QTest::newRow("port not a number") << QStringList { sw, u"1"_s, u"0x10"_s };
    }

    void extraWindowArgumentsAreChecked()
    {
        QFETCH(QStringList, arguments);
        AppHome home;
        const Ended ended = runToItsEnd(home, arguments);
        QCOMPARE(ended.code, 1);
        // Whoever typed it in a terminal is told why.
        QVERIFY2(ended.error.startsWith("vantrel: "), ended.error.constData());
    }

    // "--help" prints the switches the manual page lists and starts nothing: no rclone, no settings, no window.
    void helpPrintsTheSwitchesAndStartsNothing_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << u"--help"_s;
        QTest::newRow("-h") << u"-h"_s;
    }

    void helpPrintsTheSwitchesAndStartsNothing()
    {
        QFETCH(QString, option);
        AppHome home;
        const Ended ended = runToItsEnd(home, { option });
        QCOMPARE(ended.code, 0);
        for (const char *listed : { "--clear-preferences", "--password-command", "--help" })
            QVERIFY2(ended.output.contains(listed), ended.output.constData());
        QVERIFY(home.preferenceKeys().isEmpty());
        QVERIFY(rclonesOf(home).isEmpty());
    }

    void extraWindowLogsInAnswersAndTerminates()
    {
        AppHome home;
        CommServer server(0);
        server.setAuthKey(u"rightkey"_s);
        QVERIFY(*runTask(server.start(), 5000));
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);

        home.setEnvironmentValue(Global::commKeyVariable, u"rightkey"_s);
        AppProcess extra(home, { u"--client-window-standalone"_s, u"3"_s, QString::number(server.port()) });
        QVERIFY(loggedIn.wait(20000));
        QCOMPARE(loggedIn.at(0).at(1).toInt(), 3);
        const int client = loggedIn.at(0).at(0).toInt();

        const auto answer = runTask(server.sendMessageAndReceiveResponse(client), 10000);
        QVERIFY(answer && answer->ok());
        QVERIFY2(QStringList({ u"yes"_s, u"no"_s, u"unknown"_s }).contains(answer->text), qPrintable(answer->text));

        server.broadcastMessage(u"terminate"_s);
        QCOMPARE(extra.waitForExit(), 0);
    }

    // Stopped from outside, an extra window tells the main window that it closes; one that never
    // used the database does not make one on its way out.
    void stoppedExtraWindowSaysSoAndLeavesNoDatabase()
    {
        AppHome home;
        const QString folder = home.path() + u"/db"_s;
        home.writePreferences("vtrel.databaseFolder=" + folder.toUtf8() + "\n");
        CommServer server(0);
        server.setAuthKey(u"rightkey"_s);
        QVERIFY(*runTask(server.start(), 5000));
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        AppLogger::instance().clear();

        home.setEnvironmentValue(Global::commKeyVariable, u"rightkey"_s);
        AppProcess extra(home, { u"--client-window-standalone"_s, u"3"_s, QString::number(server.port()) });
        QVERIFY(loggedIn.wait(20000));
        QCOMPARE(extra.terminate(), 0);
        const auto closingLogged = [] {
            const QList<AppLogEntry> entries = AppLogger::instance().entries();
            return std::any_of(entries.begin(), entries.end(), [](const AppLogEntry &entry) {
                return entry.message == u"Child window 3 is closing"_s;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(closingLogged(), testtime::scaledMs(5000));
        QVERIFY(!QFile::exists(folder + u"/vantrel.db"_s));
    }

    void extraWindowWithWrongKeyIsRefused()
    {
        AppHome home;
        CommServer server(0);
        server.setAuthKey(u"rightkey"_s);
        QVERIFY(*runTask(server.start(), 5000));
        QSignalSpy loggedIn(&server, &CommServer::clientLoggedIn);
        home.setEnvironmentValue(Global::commKeyVariable, u"wrongkey"_s);
        AppProcess extra(home, { u"--client-window-standalone"_s, u"3"_s, QString::number(server.port()) });
        QCOMPARE(extra.waitForExit(20000), 1);
        QVERIFY(loggedIn.isEmpty());
    }

    void clearPreferencesEmptiesTheStore_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("first argument") << QStringList { u"--clear-preferences"_s } << true;
        QTest::newRow("second argument") << QStringList { u"--other"_s, u"--clear-preferences"_s } << false;
    }

    void clearPreferencesEmptiesTheStore()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, cleared);
        AppHome home;
        home.writePreferences("vtrel.themeMode=dark\nvtrel.uiLanguage=1\nconnections=\"[]\"\n");
        AppProcess app(home, arguments);
        QVERIFY(waitUntilListening(home));
        waitUntilStarted(home);
        const QStringList keys = home.preferenceKeys();
        QCOMPARE(keys.contains(u"vtrel.uiLanguage"_s), !cleared);
        QCOMPARE(keys.contains(u"connections"_s), !cleared);
        QCOMPARE(app.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_AppProcess)
#include "tst_AppProcess.moc"
