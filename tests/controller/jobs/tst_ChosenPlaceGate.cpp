#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"
#include "support/TestWorld.h"

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kGateWaitMs = 30000;

void resetGateMonitors()
{
    TransferItemsNotifier::instance().reset();
    CompareDeleteItemNotifier::instance().reset();
    JobStatusNotifier::instance().reset();
    CoreStatsNotifier::instance().reset();
}

// The side every case works on: the folder base/side of the remote; its neighbours hold files that no
// operation of this side may touch.
const QString kSideFolder = u"base/side"_s;

// One way a view asks for a change on the side: it is given the side's place and a forged item (a remote and
// a path; a folder when the path names one), and starts whatever it starts.
using GateEntry = std::function<void(const ChosenLocation &side, const FileItem &forged, const QString &own)>;

FileItem gateItem(const QString &remote, const QString &path, bool isDir)
{
    return testItem(remote, path).folder(isDir).size(isDir ? -1 : 1);
}

} // namespace

// Every deletion, move source and overwrite that a view asks for lies inside the place chosen for its side,
// or is refused before rclone hears of it: forged items that name another folder, the other side's folder,
// a parent, the place itself, a way out through "..", a name that only begins like the place, or the same
// path on another remote, at every entry point. Nothing on disk changes, the user is told, and an item
// inside the place goes through the same gate.
class tst_ChosenPlaceGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<TestDir> m_dir;
    std::unique_ptr<TestDir> m_otherDir;
    QString m_remote;
    QString m_otherRemote;
    QObject m_view;

    static QMap<QString, GateEntry> entries()
    {
        return {
            { u"file operations: delete, followed"_s,
              [](const ChosenLocation &side, const FileItem &forged, const QString &) {
                  runTask(FileOperation::deleteItems(ViewRef(), { forged }, { side }), kGateWaitMs);
              } },
            { u"explorer: delete a selection"_s,
              [](const ChosenLocation &side, const FileItem &forged, const QString &) {
                  runTask(FileOperation::deleteFileItems(ViewRef(), { forged }, { side }), kGateWaitMs);
              } },
            { u"explorer: rename"_s,
              [](const ChosenLocation &side, const FileItem &forged, const QString &) {
                  runTask(FileOperation::renameFileItem(ViewRef(), forged, u"renamed"_s, { side }), kGateWaitMs);
              } },
            { u"explorer: move away"_s,
              [](const ChosenLocation &side, const FileItem &forged, const QString &) {
                  const FileItem into = gateItem(side.remote, kSideFolder + u"/inbox"_s, true);
                  runTask(FileOperation::moveFileItems(ViewRef(), { forged }, into, { side }, { side }), kGateWaitMs);
              } },
            // The forged item names the folder a file is dropped into: the drop would overwrite there.
            { u"explorer: move onto"_s,
              [](const ChosenLocation &side, const FileItem &forged, const QString &own) {
                  const FileItem moved = gateItem(side.remote, own, false);
                  runTask(FileOperation::moveFileItems(ViewRef(), { moved }, forged, { side }, { side }), kGateWaitMs);
              } },
            { u"explorer: copy onto"_s,
              [](const ChosenLocation &side, const FileItem &forged, const QString &own) {
                  const FileItem copied = gateItem(side.remote, own, false);
                  runTask(FileOperation::copyFileItems(ViewRef(), { copied }, forged, { side }), kGateWaitMs);
              } },
            { u"compare: delete a row's file"_s,
              [](const ChosenLocation &side, const FileItem &forged, const QString &) {
                  // The compare window deletes files only: a row claims to hold a file there.
                  FileItem file = forged;
                  file.IsDir = false;
                  CompareRowKey key;
                  key.rightId = file.Path;
                  runTask(CompareDeleteItemNotifier::instance().deleteRowFiles(ViewRef(), { file }, key, false, side),
                          kGateWaitMs);
              } },
            { u"compare: copy onto"_s,
              [](const ChosenLocation &side, const FileItem &forged, const QString &own) {
                  auto sides = std::make_shared<CompareTransferItem>();
                  sides->leftItem = gateItem(side.remote, own, false);
                  sides->leftWithin = side;
                  sides->rightItem = forged;
                  sides->rightWithin = side;
                  sides->type = FileComparisonType::copyToRight;
                  TransferItem item;
                  item.item = sides;
                  item.size = 1;
                  item.operationType = FileOperationType::copyToRight;
                  static QObject view;
                  runTask(TransferItemsNotifier::instance().addTransferItem(ViewRef(&view), item), kGateWaitMs);
              } },
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<TestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
    }
    void cleanupTestCase() { m_world.reset(); }

    void init()
    {
        resetGateMonitors();
        m_world->coreUi().snackBars.clear();
        m_dir = std::make_unique<TestDir>();
        m_otherDir = std::make_unique<TestDir>();
        for (const QString &file :
             { u"top.txt"_s, u"base/near.txt"_s, u"base/side/own.txt"_s, u"base/side/inbox/keep.txt"_s,
               u"base/other/victim.txt"_s, u"base/otherside/victim.txt"_s, u"base/side-old/victim.txt"_s }) {
            m_dir->createFile(file, "x");
            m_otherDir->createFile(file, "x");
        }
        m_remote = m_world->rclone()->aliasFor(*m_dir);
        m_otherRemote = m_world->rclone()->aliasFor(*m_otherDir);
        QVERIFY(!m_remote.isEmpty() && !m_otherRemote.isEmpty());
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kGateWaitMs);
        resetGateMonitors();
        m_dir.reset();
        m_otherDir.reset();
    }

    void forgedItemsAreRefusedEverywhere_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("otherRemote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        struct Forged
        {
            const char *name;
            bool otherRemote;
            QString path;
            bool isDir;
        };
        const QList<Forged> forged {
            { "another folder", false, u"base/other/victim.txt"_s, false },
            { "the other side's folder", false, u"base/otherside"_s, true },
            { "a parent", false, u"base"_s, true },
            { "the place itself", false, u"base/side"_s, true },
            { "out through ..", false, u"base/side/../otherside/victim.txt"_s, false },
            { "out through .. twice", false, u"base/side/./../../top.txt"_s, false },
            { "a name that only begins like it", false, u"base/side-old/victim.txt"_s, false },
            { "the same path on another remote", true, u"base/side/own.txt"_s, false },
        };
        const QStringList names = entries().keys();
        for (const QString &entry : names) {
            for (const Forged &item : forged) {
                // An overwrite is judged where it lands: the forged item is the folder that receives.
                const bool onto = entry.endsWith(u" onto"_s);
                const QString path = onto && !item.isDir ? getParentPath(item.path) : item.path;
                if (onto && QString::fromLatin1(item.name) == u"the place itself"_s)
                    continue; // receiving into the place itself is a landing inside it
                QTest::newRow(qPrintable(entry + u", "_s + QString::fromLatin1(item.name)))
                    << entry << item.otherRemote << path << (onto || item.isDir);
            }
        }
    }
    void forgedItemsAreRefusedEverywhere()
    {
        QFETCH(QString, entry);
        QFETCH(bool, otherRemote);
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        const QStringList before = TestDir::tree(m_dir->path());
        const QStringList otherBefore = TestDir::tree(m_otherDir->path());
        const ChosenLocation side { m_remote, kSideFolder };
        const FileItem forged = gateItem(otherRemote ? m_otherRemote : m_remote, path, isDir);
        entries().value(entry)(side, forged, kSideFolder + u"/own.txt"_s);
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
        QCOMPARE(TestDir::tree(m_dir->path()), before);
        QCOMPARE(TestDir::tree(m_otherDir->path()), otherBefore);
        // The user is told, in the message catalogue's words, with the place that was chosen.
        const QStringList told = m_world->coreUi().snackBars;
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(u"Not done: "_s), qPrintable(told.first()));
        QVERIFY2(told.first().contains(m_remote + u":"_s + kSideFolder + u", the folder chosen"_s),
                 qPrintable(told.first()));
    }

    // Inside the place the same gate lets each entry through, paths with doubled and dot segments included.
    void itemsInsideThePlaceGoThrough_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QString>("arrived");
        QTest::newRow("file operations: delete, followed")
            << u"file operations: delete, followed"_s << u"base/side//./own.txt"_s << u"base/side/own.txt"_s
            << QString();
        QTest::newRow("explorer: delete a selection")
            << u"explorer: delete a selection"_s << u"base/side/inbox/"_s << u"base/side/inbox/"_s << QString();
        QTest::newRow("explorer: move away") << u"explorer: move away"_s << u"base/side/x/../own.txt"_s
                                             << u"base/side/own.txt"_s << u"base/side/inbox/own.txt"_s;
        QTest::newRow("explorer: copy onto")
            << u"explorer: copy onto"_s << u"base/side/inbox"_s << QString() << u"base/side/inbox/own.txt"_s;
        QTest::newRow("compare: delete a row's file")
            << u"compare: delete a row's file"_s << u"/base/side/own.txt"_s << u"base/side/own.txt"_s << QString();
        QTest::newRow("compare: copy onto")
            << u"compare: copy onto"_s << u"/base/side/inbox"_s << QString() << u"base/side/inbox/own.txt"_s;
    }
    void itemsInsideThePlaceGoThrough()
    {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        QFETCH(QString, gone);
        QFETCH(QString, arrived);
        const ChosenLocation side { m_remote, kSideFolder };
        const bool isDir = path.endsWith(u'/') || entry.endsWith(u" onto"_s);
        entries().value(entry)(side, gateItem(m_remote, path, isDir), kSideFolder + u"/own.txt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), kGateWaitMs);
        if (!gone.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(!m_dir->exists(gone), kGateWaitMs);
        if (!arrived.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(m_dir->exists(arrived), kGateWaitMs);
        // Its neighbours stay.
        for (const QString &file : { u"top.txt"_s, u"base/near.txt"_s, u"base/other/victim.txt"_s,
                                     u"base/otherside/victim.txt"_s, u"base/side-old/victim.txt"_s })
            QVERIFY2(m_dir->exists(file), qPrintable(file));
        QVERIFY(m_world->coreUi().snackBars.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ChosenPlaceGate)
#include "tst_ChosenPlaceGate.moc"
