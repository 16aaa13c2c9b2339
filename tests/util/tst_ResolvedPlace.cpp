#include "support/TestDir.h"
#include "util/ResolvedPlace.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Where a local path leads on this machine: the links of its longest existing part followed as the kernel
// follows them, the rest kept as written, and /proc or a loop of links left unresolved.
class tst_ResolvedPlace : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDir> m_dir;
    QString m_real; // the test folder with its own links followed (the temporary folder may be one)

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
