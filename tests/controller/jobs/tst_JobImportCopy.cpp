#include "controller/jobs/JobTransfer.h"
#include "db/Job.h"
#include "model/JobConfig.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TemporaryHome.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString importSecret = u"ImportTok-4d1e8b72c5"_s;

// The files directly in the shared temporary folder that hold the text (a whole walk of it would read every
// other program's files).
QStringList importFilesHolding(const QString &folder, const QByteArray &text)
{
    QStringList found;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(dir.filePath(name));
        if (file.size() < 1024 * 1024 && file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

} // namespace

// An export file holds the jobs' flags and connection strings, passwords among them. Imported from a remote,
// it is copied by rclone to where the application reads it: a folder of its data folder that only the user
// enters, the copy the owner's alone while it is read and gone afterwards, nothing of it in the shared
// temporary folder.
class tst_JobImportCopy : public QObject
{
    Q_OBJECT

    // The data folder lies below a temporary home, where rclone may write.
    std::unique_ptr<TemporaryHome> m_home;

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<TemporaryHome>(); }
    void cleanupTestCase() { m_home.reset(); }

    void importCopyIsPrivateAndRemoved_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }
    void importCopyIsPrivateAndRemoved()
    {
        QFETCH(bool, confirmed);
        TestWorld::Options options;
        options.rclone = true;
        TestWorld world(options);
        QVERIFY(world.isReady());
        TestDir remote;
        nlohmann::ordered_json content = nlohmann::ordered_json::array();
        const QString connection = u":webdav,url='http://127.0.0.1:1/',bearer_token='"_s + importSecret + u"'"_s;
        content.push_back({ { "id", 1 },
                            { "title", "Imported" },
                            { "type", 9 },
                            { "srcRemote", connection.toStdString() },
                            { "srcPath", "a" },
                            { "dstRemote", "/" },
                            { "dstPath", "tmp/b" },
                            { "configJson", JobConfig::newJob().toText().toStdString() } });
        remote.createFile(u"saved/jobs.json"_s, QByteArray::fromStdString(content.dump()));
        const QString fs = world.rclone()->aliasFor(remote);
        const QStringList tempBefore = importFilesHolding(QDir::tempPath(), importSecret.toUtf8());

        // Asked while the copy is being read: where it is and who may read it.
        QStringList copies;
        QFileDevice::Permissions copyMode;
        QFileDevice::Permissions folderMode;
        const ConfirmRiskyImport confirm = [&](QList<RiskyImportFlags>) -> QCoro::Task<bool> {
            copies = QDir(jobImportFolder()).entryList(QDir::Files | QDir::Hidden);
            if (copies.size() == 1)
                copyMode = QFileInfo(QDir(jobImportFolder()).filePath(copies.first())).permissions();
            folderMode = QFileInfo(jobImportFolder()).permissions();
            co_return confirmed;
        };
        const auto imported = runTask(
            importJobsFromRemoteFile(ViewRef(), testItem(fs, u"saved/jobs.json"_s).withParent(), confirm), 60000);
        QVERIFY(imported);
        QCOMPARE(imported->ok(), confirmed);
        QCOMPARE(runTask(Job::getAll())->value().size(), confirmed ? 1 : 0);

        QCOMPARE(copies.size(), 1);
        QVERIFY2(
            jobImportFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u'/'),
            qPrintable(jobImportFolder()));
        QCOMPARE(copyMode & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(
            folderMode
                & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
        QVERIFY(QDir(jobImportFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QCOMPARE(importFilesHolding(QDir::tempPath(), importSecret.toUtf8()), tempBefore);
    }
};

QTEST_GUILESS_MAIN(tst_JobImportCopy)
#include "tst_JobImportCopy.moc"
