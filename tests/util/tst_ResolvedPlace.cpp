#include "support/PrivateMounts.h"
#include "support/TestDir.h"
#include "util/ResolvedPlace.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Where a local path leads on this machine: the links of its longest existing part followed as the kernel
// follows them, the rest kept as written, and a procfs or a loop of links left unresolved; and what the
// place is, whatever it is called: a bind mount of "/" is the root, a hard link the file it links.
class tst_ResolvedPlace : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDir> m_dir;
    QString m_real; // the test folder with its own links followed (the temporary folder may be one)
    // Mount points, and the mounts on them (gone before their folder): a read-only bind of "/", one of a
    // folder of the test, a procfs.
    std::unique_ptr<TestDir> m_mountDir;
    std::unique_ptr<PrivateMounts> m_mounts;
    QString m_noMounts; // why the mounts could not be made

private Q_SLOTS:
    void initTestCase()
    {
        m_dir = std::make_unique<TestDir>();
        m_dir->createDir(u"real/sub"_s);
        m_dir->createDir(u"a/b"_s);
        const QList<std::pair<QString, QString>> made { { u"/"_s, u"rootlink"_s },
                                                        { u"rootlink"_s, u"chain"_s },
                                                        { u"real"_s, u"folderlink"_s },
                                                        { u"../../real/sub"_s, u"a/b/back"_s },
                                                        { u"../../../../../../../../../../../.."_s, u"a/b/up"_s },
                                                        { u"/dev/fd"_s, u"fdlink"_s },
                                                        { u"loop2"_s, u"loop1"_s },
                                                        { u"loop1"_s, u"loop2"_s } };
        for (const auto &[target, name] : made)
            QVERIFY2(QFile::link(target, m_dir->filePath(name)), qPrintable(name));
        m_real = QFileInfo(m_dir->path()).canonicalFilePath();
        QVERIFY(!m_real.isEmpty());
        // A name holding a backslash is one name on POSIX systems, not two.
        QVERIFY(QFile::link(u"/"_s, m_dir->filePath(u"back\\slash"_s)));
        m_dir->createDir(u"back/slash"_s);
        m_dir->createFile(u"file"_s, "the file");
        m_dir->createFile(u"copy"_s, "the file");
        QVERIFY(QFile::link(u"file"_s, m_dir->filePath(u"filelink"_s)));
        QVERIFY(::link(QFile::encodeName(m_dir->filePath(u"file"_s)).constData(),
                       QFile::encodeName(m_dir->filePath(u"hardlink"_s)).constData())
                == 0);

        m_mountDir = std::make_unique<TestDir>();
        for (const QString &point : { u"rootbind"_s, u"realbind"_s, u"procbind"_s })
            m_mountDir->createDir(point);
        m_mounts = std::make_unique<PrivateMounts>();
        m_noMounts = m_mounts->enter();
        if (m_noMounts.isEmpty())
            m_noMounts = m_mounts->bindReadOnly(u"/"_s, m_mountDir->filePath(u"rootbind"_s));
        if (m_noMounts.isEmpty())
            m_noMounts = m_mounts->bindReadOnly(m_dir->filePath(u"real"_s), m_mountDir->filePath(u"realbind"_s));
        if (m_noMounts.isEmpty())
            m_noMounts = m_mounts->mountProc(m_mountDir->filePath(u"procbind"_s));
    }

    void cleanupTestCase()
    {
        m_mounts.reset();
        m_mountDir.reset();
    }

    void resolvePlace_data()
    {
        QTest::addColumn<QString>("path"); // "{dir}" is the test folder
        QTest::addColumn<QString>("leadsTo"); // "{real}" is the test folder with its links followed
        QTest::addColumn<bool>("unresolved");
        QTest::addColumn<bool>("root");
        QTest::newRow("the root") << u"/"_s << u"/"_s << false << true;
        QTest::newRow("the root, written long") << u"//./"_s << u"/"_s << false << true;
        QTest::newRow("a link to the root") << u"{dir}/rootlink"_s << u"/"_s << false << true;
        QTest::newRow("a chain of links to the root") << u"{dir}/chain/"_s << u"/"_s << false << true;
        QTest::newRow("a relative link climbing to the root") << u"{dir}/a/b/up"_s << u"/"_s << false << true;
        QTest::newRow("a place below a link to the root") << u"{dir}/rootlink/tmp"_s << u"/tmp"_s << false << false;
        QTest::newRow("a link to a folder") << u"{dir}/folderlink/sub"_s << u"{real}/real/sub"_s << false << false;
        QTest::newRow("a relative link going back")
            << u"{dir}/a/b/back/new/file"_s << u"{real}/real/sub/new/file"_s << false << false;
        QTest::newRow("a missing place below a link")
            << u"{dir}/folderlink/none/x"_s << u"{real}/real/none/x"_s << false << false;
        QTest::newRow("cleaned as text first") << u"{dir}/real/x/../sub/."_s << u"{real}/real/sub"_s << false << false;
        QTest::newRow("/proc itself") << u"/proc"_s << u"/proc"_s << false << false;
        QTest::newRow("/proc/self/root") << u"/proc/self/root"_s << QString() << true << false;
        QTest::newRow("/proc/thread-self/cwd") << u"/proc/thread-self/cwd/x"_s << QString() << true << false;
        QTest::newRow("/proc of a process") << u"/proc/1/root"_s << QString() << true << false;
        QTest::newRow("a link into /proc") << u"{dir}/fdlink/3"_s << QString() << true << false;
        QTest::newRow("a loop of links") << u"{dir}/loop1/x"_s << QString() << true << false;
        QTest::newRow("a relative path") << u"tmp/x"_s << QString() << true << false;
        QTest::newRow("a link whose name holds a backslash") << u"{dir}/back\\slash"_s << u"/"_s << false << true;
        QTest::newRow("a backslash is part of a name")
            << u"{dir}/real\\sub/x"_s << u"{real}/real\\sub/x"_s << false << false;
    }
    void resolvePlace()
    {
        QFETCH(QString, path);
        QFETCH(QString, leadsTo);
        QFETCH(bool, unresolved);
        QFETCH(bool, root);
        const ResolvedPlace place = ::resolvePlace(path.replace(u"{dir}"_s, m_dir->path()));
        QCOMPARE(place.unresolved, unresolved);
        QCOMPARE(place.isRoot(), root);
        if (!unresolved)
            QCOMPARE(place.path, leadsTo.replace(u"{real}"_s, m_real));
    }

    // Whether one place holds another (or, with no outer place, whether the inner one is the root), asked
    // of what the file system says they are. "{dir}" is the test folder, "{mnt}" the mount points.
    void placesAreWhatTheyAre_data()
    {
        QTest::addColumn<QString>("outer");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<bool>("answer");
        QTest::newRow("a hard link is the file") << u"{dir}/file"_s << u"{dir}/hardlink"_s << false << true;
        QTest::newRow("a link to the file is the file") << u"{dir}/file"_s << u"{dir}/filelink"_s << false << true;
        QTest::newRow("a copy is another file") << u"{dir}/file"_s << u"{dir}/copy"_s << false << false;
        QTest::newRow("a folder holds a missing place") << u"{dir}/real"_s << u"{dir}/real/none"_s << false << true;
        QTest::newRow("a bind of the root is the root") << QString() << u"{mnt}/rootbind"_s << true << true;
        QTest::newRow("below a bind of the root") << QString() << u"{mnt}/rootbind/tmp"_s << true << false;
        QTest::newRow("a bind of a folder is the folder") << u"{dir}/real"_s << u"{mnt}/realbind/sub"_s << true << true;
        QTest::newRow("a folder is what binds it") << u"{mnt}/realbind"_s << u"{dir}/real/sub"_s << true << true;
        QTest::newRow("a bind of another folder") << u"{dir}/a"_s << u"{mnt}/realbind/sub"_s << true << false;
    }
    void placesAreWhatTheyAre()
    {
        QFETCH(QString, outer);
        QFETCH(QString, inner);
        QFETCH(bool, mounted);
        QFETCH(bool, answer);
        if (mounted && !m_noMounts.isEmpty())
            QSKIP(qPrintable(u"No mounts of the test's own: "_s + m_noMounts));
        const auto place = [this](QString text) {
            return ::resolvePlace(text.replace(u"{dir}"_s, m_dir->path()).replace(u"{mnt}"_s, m_mountDir->path()));
        };
        const ResolvedPlace innerPlace = place(inner);
        QVERIFY(!innerPlace.unresolved);
        if (outer.isEmpty())
            QCOMPARE(innerPlace.isRoot(), answer);
        else
            QCOMPARE(place(outer).holds(innerPlace), answer);
    }

    // A procfs leads where the process that opens it stands, wherever it is mounted.
    void aProcfsElsewhereIsUnresolved()
    {
        if (!m_noMounts.isEmpty())
            QSKIP(qPrintable(u"No mounts of the test's own: "_s + m_noMounts));
        const QString proc = m_mountDir->filePath(u"procbind"_s);
        QVERIFY(::resolvePlace(proc + u"/self/root"_s).unresolved);
        QVERIFY(::resolvePlace(proc + u"/1/cwd/x"_s).unresolved);
        QVERIFY(!::resolvePlace(proc).unresolved);
    }

    void placeHolds_data()
    {
        QTest::addColumn<QString>("outer");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<bool>("holds");
        QTest::newRow("itself") << u"/a/b"_s << u"/a/b"_s << true;
        QTest::newRow("below") << u"/a"_s << u"/a/b/c"_s << true;
        QTest::newRow("the root holds all") << u"/"_s << u"/a"_s << true;
        QTest::newRow("same start, other folder") << u"/a"_s << u"/ab"_s << false;
        QTest::newRow("above") << u"/a/b"_s << u"/a"_s << false;
        QTest::newRow("nothing") << QString() << u"/a"_s << false;
    }
    void placeHolds()
    {
        QFETCH(QString, outer);
        QFETCH(QString, inner);
        QFETCH(bool, holds);
        QCOMPARE(::placeHolds(outer, inner), holds);
    }
};

QTEST_GUILESS_MAIN(tst_ResolvedPlace)
#include "tst_ResolvedPlace.moc"
