#include "controller/batch/BatchCommandLine.h"
#include "controller/batch/BatchDryRun.h"
#include "controller/batch/BatchEditorStep.h"
#include "controller/batch/BatchJobRunner.h"
#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobRunner.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/History.h"
#include "model/JobConfig.h"
#include "model/JobGroupInfo.h"
#include "model/RunRequest.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/PrivateMounts.h"
#include "support/RunTask.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"
#include "util/RemotePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTaskTimeoutMs = 30000;

// One way of starting something that deletes: it is given a place (a remote and a path in it) and
// answers whether it was refused before anything was sent.
using EntryPoint = std::function<bool(const QString &remote, const QString &path)>;

Job jobOf(qint64 type, const QString &srcRemote, const QString &srcPath, const QString &dstRemote,
          const QString &dstPath)
{
    Job job;
    job.set(Job::title, u"Root guard "_s + QString::number(type));
    job.set(Job::type, type);
    job.set(Job::srcRemote, srcRemote);
    job.set(Job::srcPath, srcPath);
    job.set(Job::dstRemote, dstRemote);
    job.set(Job::dstPath, dstPath);
    job.set(Job::configJson, JobConfig().toText());
    job.set(Job::connectionName, u"Test"_s);
    return job;
}

bool jobRefused(const Job &job)
{
    const std::optional<bool> started = runTask(runJob(job, ViewRef()), kTaskTimeoutMs);
    return started && !*started;
}

bool batchStepRefused(BatchStepType type, const QMap<QString, QString> &params)
{
    BatchJobRunner runner { BatchJob(), ViewRef() };
    const auto result = runTask(runner._executeStep({ u"s"_s, type, params, 0 }, params), kTaskTimeoutMs);
    return result && !result->success && result->error && result->error->startsWith(u"Refusing to "_s);
}

bool dryRunRefused(BatchStepType type, const QMap<QString, QString> &params)
{
    BatchDryRun dryRun({}, ViewRef());
    const auto result = runTask(dryRun.dryRunStep({ u"s"_s, type, params, 0 }), kTaskTimeoutMs);
    return result && result->status == DryRunStatus::failed && result->summary.startsWith(u"Refusing to "_s);
}

// The request a first run of the explorer (or a run of a job) sent for a folder, as its group keeps it.
RunRequest retryRequestOf(JobGroupType type, const QString &srcRemote, const QString &dstRemote)
{
    RunRequest request;
    request.connection = ConnectionController::instance().selectedConnection();
    request.type = type;
    request.source = srcRemote;
    request.dstRemote = dstRemote;
    request.isDirectory = true;
    switch (type) {
    case JobGroupType::delete_: {
        const FsAndPath place = FileOperation::splitFsPathForApi(srcRemote);
        request.endpoint = u"operations/purge"_s;
        request.body = { { u"fs"_s, API::prepareFs(place.fs) }, { u"remote"_s, place.path } };
        break;
    }
    case JobGroupType::copy:
        request.endpoint = u"sync/copy"_s;
        request.body = { { u"srcFs"_s, srcRemote }, { u"dstFs"_s, dstRemote } };
        break;
    case JobGroupType::sync:
        request.endpoint = u"sync/sync"_s;
        request.body = { { u"srcFs"_s, srcRemote }, { u"dstFs"_s, dstRemote } };
        break;
    default:
        request.endpoint = u"sync/move"_s;
        request.body = { { u"srcFs"_s, srcRemote }, { u"dstFs"_s, dstRemote } };
        break;
    }
    request.body.insert(u"_async"_s, true);
    return request;
}

bool retryRefused(JobGroupType type, const QString &srcRemote, const QString &dstRemote)
{
    auto group = std::make_shared<JobGroupInfo>(QString(), dstRemote, u"job/1"_s, type, QString(), srcRemote,
                                                QDateTime::currentDateTime(), true);
    group->isDirectory = true;
    group->request = std::make_shared<const RunRequest>(retryRequestOf(type, srcRemote, dstRemote));
    const std::optional<bool> retried = runTask(FileOperation::retryJob(ViewRef(), group), kTaskTimeoutMs);
    return retried && !*retried;
}

// The command that the preview and the exported script give for a batch step: for a refused step it
// fails with the run's reason and never names rclone.
bool commandRefused(BatchStepType type, const QString &remote, const QString &path)
{
    BatchEditorStep step = BatchEditorStep::fromType(type);
    step.remote = remote;
    step.path = path;
    const QString command = BatchCommandLine::buildStepCommand(step);
    return command.startsWith(u"echo 'Refusing to "_s) && !command.contains(u"rclone"_s);
}

// rclone's file-system text of a place, as the retry of a finished group reads it back.
QString fsText(const QString &remote, const QString &path)
{
    return makeFsString(remote, path).fs;
}

QMap<QString, EntryPoint> entryPoints()
{
    using P = QMap<QString, QString>;
    const QString elsewhere = u"mem"_s;
    return {
        { u"file operations: delete one folder, followed"_s,
          [](const QString &remote, const QString &path) {
              const auto handles = runTask(
                  FileOperation::deleteItems(ViewRef(), { testItem(remote, path).folder() }, wholeRemote(remote)),
                  kTaskTimeoutMs);
              return handles && handles->size() == 1 && handles->first().id == -1 && !handles->first().followed();
          } },
        { u"explorer: delete a selection"_s,
          [](const QString &remote, const QString &path) {
              const QList<FileItem> items { testItem(remote, path).folder() };
              const auto id
                  = runTask(FileOperation::deleteFileItems(ViewRef(), items, wholeRemote(remote)), kTaskTimeoutMs);
              return id && *id == -1;
          } },
        { u"explorer: move a folder"_s,
          [elsewhere](const QString &remote, const QString &path) {
              const QList<FileItem> items { testItem(remote, path).folder() };
              return runTask(FileOperation::moveFileItems(ViewRef(), items, testItem(elsewhere, u"dst"_s).folder(),
                                                          wholeRemote(remote), wholeRemote(elsewhere)),
                             kTaskTimeoutMs)
                  .has_value();
          } },
        { u"explorer: rename a folder"_s,
          [](const QString &remote, const QString &path) {
              return runTask(FileOperation::renameFileItem(ViewRef(), testItem(remote, path).folder(), u"renamed"_s,
                                                           wholeRemote(remote)),
                             kTaskTimeoutMs)
                  .has_value();
          } },
        { u"compare: delete a row's file"_s,
          [](const QString &remote, const QString &path) {
              CompareDeleteItemNotifier::instance().reset();
              const QList<FileItem> items { testItem(remote, path) };
              const bool ended = runTask(CompareDeleteItemNotifier::instance().deleteRowFiles(
                                             ViewRef(), items, CompareRowKey {}, true, wholeRemote(remote).first()),
                                         kTaskTimeoutMs)
                                     .has_value();
              const bool failed = !CompareDeleteItemNotifier::instance().state().failedRows.isEmpty();
              CompareDeleteItemNotifier::instance().reset();
              return ended && failed;
          } },
        { u"transfer list: retry a move"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return retryRefused(JobGroupType::move, fsText(remote, path), elsewhere + u":dst"_s);
          } },
        { u"transfer list: retry a rename"_s,
          [](const QString &remote, const QString &path) {
              return retryRefused(JobGroupType::rename, fsText(remote, path), fsText(remote, u"renamed"_s));
          } },
        { u"saved Move job: source"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return jobRefused(jobOf(5, remote, path, elsewhere, u"dst"_s));
          } },
        { u"saved Rename job: source"_s,
          [](const QString &remote, const QString &path) {
              return jobRefused(jobOf(4, remote, path, remote, u"renamed"_s));
          } },
        { u"saved Move job: dry run"_s,
          [elsewhere](const QString &remote, const QString &path) {
              QString error;
              const auto command = jobrun::dryRunCommand(jobOf(5, remote, path, elsewhere, u"dst"_s), {}, &error);
              return !command && error.contains(u"root of its remote"_s);
          } },
        { u"batch: remove empty folders"_s,
          [](const QString &remote, const QString &path) {
              return batchStepRefused(BatchStepType::rmdirs, P { { u"remote"_s, remote }, { u"path"_s, path } });
          } },
        { u"batch: delete file"_s,
          [](const QString &remote, const QString &path) {
              return batchStepRefused(BatchStepType::deleteFile,
                                      P { { u"remote"_s, remote }, { u"path"_s, path.isEmpty() ? u"."_s : path } });
          } },
        { u"batch: rename source"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return batchStepRefused(BatchStepType::rename,
                                      P { { u"src_remote"_s, remote },
                                          { u"src_path"_s, path },
                                          { u"dst_remote"_s, elsewhere },
                                          { u"dst_path"_s, u"dst"_s } });
          } },
        { u"batch dry run: remove empty folders"_s,
          [](const QString &remote, const QString &path) {
              return dryRunRefused(BatchStepType::rmdirs, P { { u"remote"_s, remote }, { u"path"_s, path } });
          } },
        { u"batch script: remove empty folders"_s,
          [](const QString &remote, const QString &path) {
              return commandRefused(BatchStepType::rmdirs, remote, path);
          } },
        { u"batch script: purge"_s,
          [](const QString &remote, const QString &path) {
              return commandRefused(BatchStepType::purge, remote, path.isEmpty() ? u"."_s : path);
          } },
        // A copy overwrites at its destination: its retry is refused at the machine's own root and above any
        // root. Onto a remote's root itself a copy, and its retry, is allowed (it deletes nothing there).
        { u"transfer list: retry a copy"_s,
          [elsewhere](const QString &remote, const QString &path) {
              if (!isLocalFs(remote) && rootRefusal(remote, path) == RootRefusal::root)
                  return true;
              return retryRefused(JobGroupType::copy, elsewhere + u":src"_s, fsText(remote, path));
          } },
        { u"transfer list: retry a deletion"_s,
          [](const QString &remote, const QString &path) {
              return retryRefused(JobGroupType::delete_, fsText(remote, path), QString());
          } },
        { u"transfer list: retry a sync"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return retryRefused(JobGroupType::sync, elsewhere + u":src"_s, fsText(remote, path));
          } },
        { u"saved Delete job"_s,
          [](const QString &remote, const QString &path) {
              return jobRefused(jobOf(3, remote, path, QString(), QString()));
          } },
        { u"saved Sync job: destination"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return jobRefused(jobOf(7, elsewhere, u"src"_s, remote, path));
          } },
        { u"saved Bisync job: destination"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return jobRefused(jobOf(8, elsewhere, u"src"_s, remote, path));
          } },
        { u"saved Bisync job: source"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return jobRefused(jobOf(8, remote, path, elsewhere, u"dst"_s));
          } },
        { u"saved Sync job: dry run"_s,
          [elsewhere](const QString &remote, const QString &path) {
              QString error;
              const auto command = jobrun::dryRunCommand(jobOf(7, elsewhere, u"src"_s, remote, path), {}, &error);
              return !command && error.contains(u"root of its remote"_s);
          } },
        { u"batch: delete"_s,
          [](const QString &remote, const QString &path) {
              return batchStepRefused(BatchStepType::delete_, P { { u"remote"_s, remote }, { u"path"_s, path } });
          } },
        { u"batch: purge"_s,
          [](const QString &remote, const QString &path) {
              // An empty path is a missing parameter for purge; "." names the same root.
              return batchStepRefused(BatchStepType::purge,
                                      P { { u"remote"_s, remote }, { u"path"_s, path.isEmpty() ? u"."_s : path } });
          } },
        { u"batch: sync destination"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return batchStepRefused(BatchStepType::sync,
                                      P { { u"src_remote"_s, elsewhere },
                                          { u"src_path"_s, u"src"_s },
                                          { u"dst_remote"_s, remote },
                                          { u"dst_path"_s, path } });
          } },
        { u"batch: move source"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return batchStepRefused(BatchStepType::move,
                                      P { { u"src_remote"_s, remote },
                                          { u"src_path"_s, path },
                                          { u"dst_remote"_s, elsewhere },
                                          { u"dst_path"_s, u"dst"_s } });
          } },
        { u"batch dry run: sync destination"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return dryRunRefused(BatchStepType::sync,
                                   P { { u"src_remote"_s, elsewhere },
                                       { u"src_path"_s, u"src"_s },
                                       { u"dst_remote"_s, remote },
                                       { u"dst_path"_s, path } });
          } },
        { u"batch dry run: move source"_s,
          [elsewhere](const QString &remote, const QString &path) {
              return dryRunRefused(BatchStepType::move,
                                   P { { u"src_remote"_s, remote },
                                       { u"src_path"_s, path },
                                       { u"dst_remote"_s, elsewhere },
                                       { u"dst_path"_s, u"dst"_s } });
          } },
    };
}

} // namespace

// Every way of deleting keeps one root rule: a place at the root of its remote (the machine's "/" for the
// local disk) or above it is refused before any request goes out. The selected "rclone" is a recording
// fake that answers nothing but its configured remotes, so even a guard that failed here could delete
// nothing anywhere.
class tst_RootGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Links as a user's disk may hold them: to the machine's root, by a chain, by climbing, into /proc, and
    // to an ordinary folder.
    void initTestCase()
    {
        m_links = std::make_unique<TestDir>();
        const QString links = m_links->path();
        m_links->createDir(u"real/sub"_s);
        m_links->createDir(u"deep/er"_s);
        const QList<std::pair<QString, QString>> made { { u"/"_s, u"rootlink"_s },
                                                        { u"rootlink"_s, u"chain"_s },
                                                        { u"../../../../../../../../../../../.."_s, u"deep/er/up"_s },
                                                        { u"/proc/self/root"_s, u"procroot"_s },
                                                        { u"real"_s, u"folderlink"_s } };
        for (const auto &[target, name] : made)
            QVERIFY2(QFile::link(target, m_links->filePath(name)), qPrintable(name));
        // A link whose name holds a backslash (one name here), beside the folders its name would split into.
        QVERIFY(QFile::link(u"/"_s, m_links->filePath(u"back\\slash"_s)));
        m_links->createDir(u"back/slash"_s);
        m_links->createDir(u"sub\\dir"_s);
        // Other names of the root that are no links, in a mount namespace of the test's own.
        m_links->createDir(u"rootbind"_s);
        m_links->createDir(u"procbind"_s);
        m_mounts = std::make_unique<PrivateMounts>();
        m_noMounts = m_mounts->enter();
        if (m_noMounts.isEmpty())
            m_noMounts = m_mounts->bindReadOnly(u"/"_s, m_links->filePath(u"rootbind"_s));
        if (m_noMounts.isEmpty())
            m_noMounts = m_mounts->mountProc(m_links->filePath(u"procbind"_s));
        // An ordinary folder with an ordinary link inside, for an alias that leads nowhere dangerous.
        m_ordinary = std::make_unique<TestDir>();
        m_ordinary->createDir(u"folder/sub"_s);
        QVERIFY(QFile::link(u"folder"_s, m_ordinary->filePath(u"link"_s)));
    }

    void cleanupTestCase() { m_mounts.reset(); }

    // The rows at bind mounts and a second procfs are there only where the test could make them.
    void boundPlacesAreMounted()
    {
        if (!m_noMounts.isEmpty())
            QSKIP(qPrintable(u"No mounts of the test's own, so no rows at bind mounts: "_s + m_noMounts));
    }

    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
        m_fake = std::make_unique<FakeHttpServer>();
        QVERIFY(m_fake->listen());
        // The configured remotes: aliases onto the folders above, an alias of an alias, a local remote (its
        // relative paths start at rclone's working folder, "/" for the rclone the application starts), and
        // two aliases that stand for each other.
        const QMap<QString, QJsonObject> remotes {
            { u"sbx"_s, { { u"type"_s, u"alias"_s }, { u"remote"_s, m_links->path() } } },
            { u"sbx2"_s, { { u"type"_s, u"alias"_s }, { u"remote"_s, u"sbx:deep"_s } } },
            { u"loc"_s, { { u"type"_s, u"local"_s } } },
            { u"loop1"_s, { { u"type"_s, u"alias"_s }, { u"remote"_s, u"loop2:b"_s } } },
            { u"loop2"_s, { { u"type"_s, u"alias"_s }, { u"remote"_s, u"loop1:a"_s } } },
            { u"ord"_s, { { u"type"_s, u"alias"_s }, { u"remote"_s, m_ordinary->path() } } },
            // Remotes that wrap the links' folder other than an alias does.
            { u"ch"_s, { { u"type"_s, u"chunker"_s }, { u"remote"_s, m_links->path() } } },
            { u"cr"_s,
              { { u"type"_s, u"crypt"_s }, { u"remote"_s, u"sbx:"_s }, { u"filename_encryption"_s, u"off"_s } } },
            { u"un"_s,
              { { u"type"_s, u"union"_s }, { u"upstreams"_s, QString(u"mem:x "_s + m_links->path() + u":ro"_s) } } },
        };
        m_fake->setHandler([remotes](
                               const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Response> {
            if (request.path.endsWith(u"config/listremotes"_s))
                return FakeHttpServer::Response::fromJson(
                    { { u"remotes"_s, QJsonArray::fromStringList(remotes.keys()) } });
            if (request.path.endsWith(u"config/get"_s))
                return FakeHttpServer::Response::fromJson(remotes.value(request.json().value(u"name"_s).toString()));
            return std::nullopt;
        });
        selectConnection(m_fake->baseUrl(), u"user"_s, u"secret"_s);
        QCOMPARE(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), kTaskTimeoutMs), std::optional(true));
        QTRY_COMPARE_WITH_TIMEOUT(FetchRemoteList::instance().runningFeatureFetches(), 0, 10000);
        m_fake->clearRequests();
    }
    void cleanup()
    {
        m_fake.reset();
        m_world.reset();
    }

    // Each entry point at each root place: refused, and rclone never asked.
    void everyEntryPointRefusesARoot_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        // The last place is written as no list of bad paths names it: blanks, a dot and a climb back.
        QList<std::pair<QString, QString>> places { { u"/"_s, QString() },
                                                    { u"/"_s, u"/home/.."_s },
                                                    { u"mem"_s, QString() },
                                                    { u"mem"_s, u"a/../.."_s },
                                                    { u"mem"_s, u" ./x/.. "_s },
                                                    // Where the file system leads, not the text.
                                                    { u"/"_s, m_links->filePath(u"rootlink"_s) },
                                                    { u"/"_s, m_links->filePath(u"chain/"_s) },
                                                    { u"/"_s, m_links->filePath(u"deep/er/up"_s) },
                                                    { u"/"_s, m_links->filePath(u"procroot/home"_s) },
                                                    { u"/"_s, u"/proc/self/root"_s },
                                                    { u"/"_s, u"proc/thread-self/cwd"_s },
                                                    { u"/"_s, u"/proc/1/root"_s },
                                                    { u"/"_s, u"/dev/fd"_s },
                                                    // Inside remotes that stand on local folders.
                                                    { u"sbx"_s, u"rootlink"_s },
                                                    { u"sbx"_s, u"chain/"_s },
                                                    { u"sbx2"_s, u"er/up"_s },
                                                    { u"loc"_s, u"proc/self/root"_s },
                                                    { u"loc"_s, u" /proc/1/cwd "_s },
                                                    { u"loop1"_s, u"x"_s },
                                                    // A backslash is part of a name.
                                                    { u"/"_s, m_links->filePath(u"back\\slash"_s) },
                                                    { u"sbx"_s, u"back\\slash"_s },
                                                    // Inside remotes that wrap local folders.
                                                    { u"ch"_s, u"rootlink"_s },
                                                    { u"cr"_s, u"chain"_s },
                                                    { u"un"_s, u"deep/er/up"_s } };
        if (m_noMounts.isEmpty()) {
            places.append({ u"/"_s, m_links->filePath(u"rootbind"_s) });
            places.append({ u"ch"_s, u"rootbind/"_s });
            places.append({ u"/"_s, m_links->filePath(u"procbind/self/root"_s) });
            places.append({ u"sbx"_s, u"procbind/1/cwd"_s });
        }
        for (const QString &entry : entryPoints().keys()) {
            for (const auto &[remote, path] : places) {
                const QByteArray row = (entry + u" at \""_s + remote + u"\" \""_s + path + u"\""_s).toUtf8();
                QTest::newRow(row.constData()) << entry << remote << path;
            }
        }
    }
    void everyEntryPointRefusesARoot()
    {
        QFETCH(QString, entry);
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QVERIFY(entryPoints().value(entry)(remote, path));
        QCOMPARE(m_fake->requests().size(), 0);
    }

    // The same entry points with a folder inside the remote do ask rclone: the refusal above is the
    // rule's, not a failure of every request.
    // A link to an ordinary folder is an ordinary place.
    void aFolderInsideGoesOut_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        for (const QString &entry : entryPoints().keys()) {
            if (entry.contains(u"dry run"_s) || entry.contains(u"script"_s))
                continue;
            QTest::newRow(entry.toUtf8().constData()) << entry << u"mem"_s << u"a/b"_s;
            QTest::newRow((entry + u" through a link"_s).toUtf8().constData())
                << entry << u"/"_s << m_links->filePath(u"folderlink/sub"_s);
            QTest::newRow((entry + u" through a link inside an alias"_s).toUtf8().constData())
                << entry << u"ord"_s << u"link/sub"_s;
            QTest::newRow((entry + u" inside an alias of an alias"_s).toUtf8().constData())
                << entry << u"sbx2"_s << u"er"_s;
            QTest::newRow((entry + u" inside a chunker"_s).toUtf8().constData()) << entry << u"ch"_s << u"real/sub"_s;
            QTest::newRow((entry + u" in a folder whose name holds a backslash"_s).toUtf8().constData())
                << entry << u"/"_s << m_links->filePath(u"sub\\dir"_s);
        }
    }
    void aFolderInsideGoesOut()
    {
        QFETCH(QString, entry);
        QFETCH(QString, remote);
        QFETCH(QString, path);
        entryPoints().value(entry)(remote, path);
        QVERIFY(!m_fake->requests().isEmpty());
    }

    // What deletes or moves away from a local place sends the place the gate judged, as the file system
    // resolved it: the link to a folder is followed once, before the request is made, so a link changed
    // afterwards changes nothing sent.
    void aLinkIsSentWhereItLed_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("below"); // the path below the links' folder
        for (const char *entry : { "file operations: delete one folder, followed", "explorer: delete a selection",
                                   "explorer: move a folder", "saved Delete job", "saved Sync job: destination",
                                   "saved Move job: source", "batch: delete", "batch: purge", "batch: delete file",
                                   "batch: remove empty folders", "batch: sync destination", "batch: move source" })
            QTest::newRow(entry) << QString::fromUtf8(entry) << u"folderlink/sub"_s;
        QTest::newRow("batch: purge, a name with a backslash") << u"batch: purge"_s << u"folderlink/a\\b"_s;
    }
    void aLinkIsSentWhereItLed()
    {
        QFETCH(QString, entry);
        QFETCH(QString, below);
        entryPoints().value(entry)(u"/"_s, m_links->filePath(below));
        const QString real = QFileInfo(m_links->filePath(u"real"_s)).canonicalFilePath();
        const QString sent = real + below.mid(below.indexOf(u'/'));
        bool named = false;
        for (const FakeHttpServer::Request &request : m_fake->requests()) {
            const QJsonObject body = request.json();
            QStringList places;
            for (const QString &key : { u"fs"_s, u"srcFs"_s, u"dstFs"_s }) {
                if (!body.value(key).isString())
                    continue;
                const QString remoteKey = key == u"fs"_s ? u"remote"_s : key.chopped(2) + u"Remote"_s;
                const QString inside = body.value(remoteKey).toString();
                places << body.value(key).toString() + (inside.isEmpty() ? QString() : u"/"_s + inside);
            }
            for (const QString &place : std::as_const(places)) {
                QVERIFY2(!place.contains(u"folderlink"_s), qPrintable(request.path + u" "_s + place));
                named = named || QDir::cleanPath(place) == sent;
            }
        }
        QVERIFY2(named, qPrintable(u"no request named "_s + sent));
    }

private:
    std::unique_ptr<TestDir> m_links;
    // Mounts inside the links' folder; they go before it.
    std::unique_ptr<PrivateMounts> m_mounts;
    QString m_noMounts; // why they could not be made
    std::unique_ptr<TestDir> m_ordinary;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<FakeHttpServer> m_fake;
};

QTEST_GUILESS_MAIN(tst_RootGuard)
#include "tst_RootGuard.moc"
