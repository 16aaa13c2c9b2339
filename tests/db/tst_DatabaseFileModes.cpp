#include "db/Database.h"
#include "db/Job.h"
#include "support/DbTestEnv.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The permission bits of a file or folder as the system keeps them; -1 when it is not there.
int modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

// The database holds job definitions and the transfer history: it and the files SQLite keeps beside it are
// readable by their owner only, on a new home as after a start on a home where an older build left them
// readable by everyone. A folder the user chose keeps its own permissions.
class tst_DatabaseFileModes : public QObject
{
    Q_OBJECT

    DbTestEnv m_env;

private Q_SLOTS:
    void cleanup() { DbTestEnv::closeDatabase(); }

    void databaseIsTheOwnersAlone_data()
    {
        QTest::addColumn<QString>("home"); // "new", "old" (0644 files, 0755 folder), "chosen" (a folder of the user's)
        QTest::addColumn<int>("folderMode"); // the database folder's afterwards
        QTest::newRow("new home") << u"new"_s << 0700;
        QTest::newRow("old home left readable by everyone") << u"old"_s << 0700;
        // An earlier version recorded the folder it chose: the data folder is no longer made anew, and still tightened.
        QTest::newRow("old home, its folder on record") << u"recorded"_s << 0700;
        QTest::newRow("folder the user chose") << u"chosen"_s << 0755;
    }
    void databaseIsTheOwnersAlone()
    {
        QFETCH(QString, home);
        QFETCH(int, folderMode);
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir(dataFolder).removeRecursively();
        QString folder = dataFolder;
        m_env.folderPreference().clear();
        QStringList leftFiles;
        if (home != u"new"_s) {
            folder = home == u"chosen"_s ? m_env.home().createDir(u"chosen"_s) : dataFolder;
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(setMode(folder, 0755));
            QVERIFY(QDir().mkpath(dataFolder));
            QVERIFY(setMode(dataFolder, 0755));
            if (home != u"old"_s)
                m_env.folderPreference() = folder;
            // An empty file is an empty database; the side files are what a crash leaves, the copies what a newer
            // version's file or a move of the database set aside.
            for (const QString &suffix : { u""_s, u"-journal"_s, u"-wal"_s, u".v9-20250101-101010.bak"_s,
                                           u".v9-20250101-101010.bak-wal"_s, u".backup-20250101-101010"_s }) {
                const QString path = QDir(folder).filePath(Database::fileName() + suffix);
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.close();
                QVERIFY(setMode(path, 0644));
                leftFiles << path;
            }
        }

        const auto opened = runTask(database(), 10000);
        QVERIFY(opened && opened->ok());
        QVERIFY(runTask(Job::insert(Job()), 10000));
        const QString path = QDir(folder).filePath(Database::fileName());
        QCOMPARE(QFileInfo(opened->value()->filePath()).absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(modeOf(path), 0600);
        for (const QString &left : std::as_const(leftFiles)) {
            if (QFileInfo::exists(left))
                QCOMPARE(modeOf(left), 0600);
        }
        QCOMPARE(modeOf(folder), folderMode);
        // The application's own data folder is its owner's alone, wherever the database lies.
        QCOMPARE(modeOf(dataFolder), 0700);
        // Whatever SQLite made beside it during the write follows the main file.
        for (const QFileInfo &beside : QDir(folder).entryInfoList({ Database::fileName() + u"*"_s }, QDir::Files))
            QVERIFY2(modeOf(beside.filePath()) == 0600, qPrintable(beside.fileName()));
    }
};

QTEST_GUILESS_MAIN(tst_DatabaseFileModes)
#include "tst_DatabaseFileModes.moc"
