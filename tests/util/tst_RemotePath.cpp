/*
 * Checks how a remote name and a path become the place rclone works on, and when that place is
 * refused as a root. The plain tables compare text results, most of them with an explicit path
 * style, so Windows rules are tested on POSIX systems too. The judgement tests build real folders
 * and links in temporary directories, because the verdict depends on where the links lead.
 * RemotePathHooks is state shared by all the tests: some install their own path style or list of
 * remotes, and it is reset around each run.
 */
#include "util/RemotePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The style is passed as an argument in the tables, so these short names keep the rows readable
// and the expected results independent of the system that runs them.
constexpr auto Win = PathStyle::Windows;
constexpr auto Posix = PathStyle::Posix;

// Restores the environment variable on scope exit, so a test never leaks its value into the next one.
class ScopedEnv
{
public:
    // Whether the variable was set is kept apart from its value, because qgetenv returns an empty
    // array both for an unset variable and for an empty one.
    explicit ScopedEnv(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    // A variable that was absent is removed again instead of being set to an empty text, so
    // qEnvironmentVariableIsSet answers as it did before.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

} // namespace

// Many slots carry the name of the function they test. Inside the class an unqualified call would
// find the slot instead of the free function, so such calls need the leading "::".
class tst_RemotePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before and cleanup after each test function and each data row. Hooks
    // installed below capture local variables by reference, so they must be gone before another
    // test can call them. Doing this in cleanup also covers a failed QCOMPARE, which returns from
    // the slot early.
    void init() { RemotePathHooks::reset(); }
    void cleanup() { RemotePathHooks::reset(); }

    // Only a root counts as a local name: "/" or one character followed by ":/". A folder such as
    // "C:/Users" does not, and "1:/" shows that the first character need not be a letter.
    void isLocalFs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("local");
        QTest::newRow("posix root") << u"/"_s << true;
        QTest::newRow("drive root") << u"C:/"_s << true;
        QTest::newRow("lower-case drive") << u"d:/"_s << true;
        QTest::newRow("any first character") << u"1:/"_s << true;
        QTest::newRow("none") << QString() << false;
        QTest::newRow("empty") << u""_s << false;
        QTest::newRow("drive without slash") << u"C:"_s << false;
        QTest::newRow("backslash root") << u"C:\\"_s << false;
        QTest::newRow("folder on a drive") << u"C:/Users"_s << false;
        QTest::newRow("remote") << u"gdrive"_s << false;
        QTest::newRow("remote with colon") << u"gdrive:"_s << false;
    }
    void isLocalFs()
    {
        QFETCH(QString, name);
        QFETCH(bool, local);
        QCOMPARE(::isLocalFs(name), local);
    }

    void makeFsString_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("local");
        // These rows expect the same result under both styles. The style name goes into the row
        // name, which keeps the two runs apart in the test output.
        for (const auto style : { Posix, Win }) {
            const char *os = style == Win ? "windows" : "posix";
            QTest::addRow("%s: remote", os) << u"gdrive"_s << u"docs/a"_s << style << u"gdrive:docs/a"_s << false;
            QTest::addRow("%s: remote, rooted path", os)
                << u"gdrive"_s << u"/docs"_s << style << u"gdrive:/docs"_s << false;
            QTest::addRow("%s: remote, no path", os) << u"gdrive"_s << u""_s << style << u"gdrive:"_s << false;
            QTest::addRow("%s: drive root", os) << u"C:/"_s << u"/Users/me"_s << style << u"C:/Users/me"_s << true;
            // Never drive-relative ("C:Users/me") nor relative to rclone's working folder ("home/me").
            QTest::addRow("%s: drive root, bare path", os)
                << u"C:/"_s << u"Users/me"_s << style << u"C:/Users/me"_s << true;
            QTest::addRow("%s: drive root, no path", os) << u"C:/"_s << u""_s << style << u"C:/"_s << true;
            QTest::addRow("%s: slash root", os) << u"/"_s << u"/home/me"_s << style << u"/home/me"_s << true;
            QTest::addRow("%s: slash root, bare path", os) << u"/"_s << u"home/me"_s << style << u"/home/me"_s << true;
            QTest::addRow("%s: slash root, no path", os) << u"/"_s << u""_s << style << u"/"_s << true;
        }
        // A Windows connection asked about a POSIX root: never the "/:" form.
        QTest::newRow("windows: slash root, short path") << u"/"_s << u"/x"_s << Win << u"/x"_s << true;
        // The digit passes as a drive, as in isLocalFs, even under POSIX rules, and the slash of
        // the root already separates it from "a".
        QTest::newRow("posix: other drive letter") << u"1:/"_s << u"a"_s << Posix << u"1:/a"_s << true;
    }
    void makeFsString()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(PathStyle, style);
        QFETCH(QString, fs);
        QFETCH(bool, local);
        const FsString result = ::makeFsString(name, path, style);
        QCOMPARE(result.fs, fs);
        QCOMPARE(result.isLocal, local);
    }

    // The result is split into an fs that rclone can open and a path relative to it. One leading
    // slash moves out of the path, so "/" with "/home/me/f" becomes "/" and "home/me/f".
    void getFsPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("inner");
        for (const auto style : { Posix, Win }) {
            const char *os = style == Win ? "windows" : "posix";
            QTest::addRow("%s: remote", os)
                << u"gdrive"_s << u"/docs/a.txt"_s << style << u"gdrive:"_s << u"docs/a.txt"_s;
            QTest::addRow("%s: colon not doubled", os)
                << u"gdrive:"_s << u"docs/a.txt"_s << style << u"gdrive:"_s << u"docs/a.txt"_s;
            QTest::addRow("%s: drive root", os)
                << u"C:/"_s << u"/Users/me/f.txt"_s << style << u"C:/"_s << u"Users/me/f.txt"_s;
            QTest::addRow("%s: slash root", os) << u"/"_s << u"/home/me/f"_s << style << u"/"_s << u"home/me/f"_s;
            QTest::addRow("%s: only one slash removed", os)
                << u"gdrive"_s << u"//a"_s << style << u"gdrive:"_s << u"/a"_s;
            // A drive-like path counts as a drive only when the name itself is a local root; on a
            // remote, "D:" is an ordinary folder name.
            QTest::addRow("%s: remote with drive-like path", os)
                << u"gdrive"_s << u"D:/x"_s << style << u"gdrive:"_s << u"D:/x"_s;
        }
        // Under Windows rules the drive in the path wins over the one in the name: "C:/" with
        // "D:/data/x.bin" gives "D:/" and "data/x.bin". Under POSIX rules, in the next row, "D:"
        // is just a folder below "C:/".
        QTest::newRow("windows: path on another drive")
            << u"C:/"_s << u"D:/data/x.bin"_s << Win << u"D:/"_s << u"data/x.bin"_s;
        QTest::newRow("posix: drive-like path stays")
            << u"C:/"_s << u"D:/data/x.bin"_s << Posix << u"C:/"_s << u"D:/data/x.bin"_s;
        // The switch to another drive needs the slash after the colon, so "D:" alone stays a name
        // below "C:/".
        QTest::newRow("windows: bare drive is no path on it") << u"C:/"_s << u"D:"_s << Win << u"C:/"_s << u"D:"_s;
    }
    void getFsPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(PathStyle, style);
        QFETCH(QString, fs);
        QFETCH(QString, inner);
        const FsAndPath result = ::getFsPath(name, path, style);
        QCOMPARE(result.fs, fs);
        QCOMPARE(result.path, inner);
    }

    // The path is judged by its segments, and the reach tells where it ends up. In "a/b/../../"
    // the two ".." cancel "a" and "b", which leaves the root.
    void normaliseRemotePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<PathReach>("reach");
        const auto inside = PathReach::inside;
        const auto root = PathReach::root;
        const auto above = PathReach::aboveRoot;
        QTest::newRow("plain") << u"a/b"_s << u"a/b"_s << inside;
        QTest::newRow("leading slash kept") << u"/home/me"_s << u"/home/me"_s << inside;
        QTest::newRow("doubled, dot and trailing slashes") << u"a//./b/"_s << u"a/b"_s << inside;
        QTest::newRow("dot-dot inside") << u"a/b/../c"_s << u"a/c"_s << inside;
        // Only a segment that is exactly "." or ".." is special; "..b", "c.." and ".x" are
        // ordinary names.
        QTest::newRow("names with dots stay") << u"a/..b/c../.x"_s << u"a/..b/c../.x"_s << inside;
        QTest::newRow("empty") << u""_s << u""_s << root;
        QTest::newRow("slash") << u"/"_s << u"/"_s << root;
        // A relative path that ends at the root becomes empty, while one that began with a slash
        // keeps "/".
        QTest::newRow("dot") << u"."_s << u""_s << root;
        QTest::newRow("dot slash dot") << u"./."_s << u""_s << root;
        QTest::newRow("folder and back") << u"a/.."_s << u""_s << root;
        QTest::newRow("deeper and back") << u"a/b/../../"_s << u""_s << root;
        QTest::newRow("rooted folder and back") << u"/a/.."_s << u"/"_s << root;
        // Above the root the text is empty, just as for a relative path that ends at the root. The
        // two cases differ only in the reach, so a caller must look at that and not at the text.
        QTest::newRow("parent") << u".."_s << u""_s << above;
        QTest::newRow("parent's file") << u"../x"_s << u""_s << above;
        QTest::newRow("back once too often") << u"a/../../x"_s << u""_s << above;
        // A ".." at a rooted start is reported as above the root; it is not dropped to give
        // "/etc".
        QTest::newRow("rooted parent") << u"/../etc"_s << u""_s << above;
    }
    void normaliseRemotePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalised);
        QFETCH(PathReach, reach);
        QCOMPARE(::normaliseRemotePath(path), (NormalisedPath { normalised, reach }));
    }

    // Joins the two steps tested above: the fs is chosen as in getFsPath, and the rest of the path
    // is normalised. "gdrive" with "/a/./b" gives "gdrive:" and "a/b".
    void deletionTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<PathReach>("reach");
        QTest::newRow("remote folder") << u"gdrive"_s << u"/a/./b"_s << Posix << u"gdrive:"_s << u"a/b"_s
                                       << PathReach::inside;
        QTest::newRow("remote root through a folder")
            << u"gdrive"_s << u"a/.."_s << Posix << u"gdrive:"_s << u""_s << PathReach::root;
        // The inner path is empty and not "/", because the fs already carries the slash.
        QTest::newRow("local root") << u"/"_s << u"/"_s << Posix << u"/"_s << u""_s << PathReach::root;
        QTest::newRow("local folder") << u"/"_s << u"/home/me"_s << Posix << u"/"_s << u"home/me"_s
                                      << PathReach::inside;
        QTest::newRow("windows: another drive's root")
            << u"C:/"_s << u"D:/"_s << Win << u"D:/"_s << u""_s << PathReach::root;
        // The drive is taken from the path first, leaving "a/../.."; the first ".." cancels "a"
        // and the second leaves the drive. The fs still names "D:/", so only the reach marks the
        // place as refused.
        QTest::newRow("windows: back out of a drive")
            << u"C:/"_s << u"D:/a/../.."_s << Win << u"D:/"_s << u""_s << PathReach::aboveRoot;
        QTest::newRow("alias above its target")
            << u"tmp1"_s << u"../sibling"_s << Posix << u"tmp1:"_s << u""_s << PathReach::aboveRoot;
    }
    void deletionTarget()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(PathStyle, style);
        QFETCH(QString, fs);
        QFETCH(QString, inner);
        QFETCH(PathReach, reach);
        const DeletionTarget target = ::deletionTarget(name, path, style);
        QCOMPARE(target.where, (FsAndPath { fs, inner }));
        QCOMPARE(target.reach, reach);
    }

    // The one root rule of everything that deletes: the place as rclone resolves it, and once more
    // without the blanks around it.
    void rootRefusal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<RootRefusal>("refusal");
        QTest::newRow("local root") << u"/"_s << QString() << Posix << RootRefusal::root;
        // Taken literally, " / " is a folder named with a blank inside another one. Without the
        // outer blanks it is "/", and that second reading causes the refusal.
        QTest::newRow("local root, blanks around") << u"/"_s << u" / "_s << Posix << RootRefusal::root;
        QTest::newRow("local root through a folder") << u"/"_s << u"/tmp/.."_s << Posix << RootRefusal::root;
        QTest::newRow("local folder") << u"/"_s << u"/tmp/x"_s << Posix << RootRefusal::none;
        QTest::newRow("remote root, dot") << u"gdrive"_s << u"."_s << Posix << RootRefusal::root;
        // As written, the last segment is ".. " with a blank, which is not a dot-dot. Trimmed, the
        // path is "a/../..", which goes one step above the root.
        QTest::newRow("above the remote, blanks around")
            << u"gdrive"_s << u" a/../.. "_s << Posix << RootRefusal::aboveRoot;
        QTest::newRow("remote folder") << u"gdrive"_s << u"a"_s << Posix << RootRefusal::none;
        QTest::newRow("windows: another drive's root") << u"C:/"_s << u"D:/"_s << Win << RootRefusal::root;
        QTest::newRow("windows: folder of a drive") << u"C:/"_s << u"D:/a"_s << Win << RootRefusal::none;
    }
    void rootRefusal()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(PathStyle, style);
        QFETCH(RootRefusal, refusal);
        QCOMPARE(::rootRefusal(name, path, style), refusal);
    }

    // A place inside a remote that stands on a local folder is judged where that folder leads, as the
    // configured remotes tell: an alias's target read as rclone reads it (a colon after a slash belongs to
    // a path, a leading colon makes a remote on the fly), a local remote's relative path from "/", every
    // other wrapper's "remote" and each union upstream (without its ":ro"), a combine's by the first
    // folder of the path. What is not known to lead to a local folder keeps the text rule.
    void rootRefusalOfARemoteOnALocalFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<RootRefusal>("refusal");
        QTest::newRow("alias, link to the root") << u"ali"_s << u"rootlink"_s << RootRefusal::root;
        QTest::newRow("alias, ordinary folder") << u"ali"_s << u"f"_s << RootRefusal::none;
        // The alias target is an absolute path that ends in "a:b". A slash comes before the colon,
        // so the whole text is a local path, and "rootlink" inside that folder leads to "/".
        QTest::newRow("alias onto a folder with a colon") << u"colon"_s << u"rootlink"_s << RootRefusal::root;
        // Two steps: "inner" leads to "ali:f", and "ali" leads to the temporary folder. The path
        // then names the link f/r, which points to "/".
        QTest::newRow("alias onto a folder of an alias") << u"inner"_s << u"r"_s << RootRefusal::root;
        // The alias itself stands on "/" through the link, so "x" means "/x". That is an entry
        // below the root and not the root, so nothing is refused.
        QTest::newRow("alias onto a link of an alias") << u"onlink"_s << u"x"_s << RootRefusal::none;
        // Read from "/", the target gives /proc/self/root. On Linux this is a link that depends on
        // the process that opens it, and the row expects "unresolved" instead of a clear answer
        // either way.
        QTest::newRow("alias onto a relative place") << u"relative"_s << u"root"_s << RootRefusal::unresolved;
        QTest::newRow("local remote, relative") << u"loc"_s << u"proc/self/root"_s << RootRefusal::unresolved;
        QTest::newRow("local remote, relative ordinary folder") << u"loc"_s << u"tmp"_s << RootRefusal::none;
        QTest::newRow("local remote, absolute") << u"loc"_s << u"{dir}/rootlink"_s << RootRefusal::root;
        QTest::newRow("local remote, ordinary folder") << u"loc"_s << u"{dir}/f"_s << RootRefusal::none;
        // The target of "self" is "self:x", so following it leads back to the same remote. The
        // search has to end, and the verdict is "unresolved" and not "none".
        QTest::newRow("alias onto itself") << u"self"_s << u"x"_s << RootRefusal::unresolved;
        QTest::newRow("remote made on the fly") << u"onthefly"_s << u"rootlink"_s << RootRefusal::none;
        // "gone" has no entry in the map, so the hook returns nullopt and only the text of the
        // path is judged.
        QTest::newRow("alias onto an unknown remote") << u"dangling"_s << u"rootlink"_s << RootRefusal::none;
        QTest::newRow("crypt remote") << u"secret"_s << u"rootlink"_s << RootRefusal::none;
        QTest::newRow("unknown remote") << u"nobody"_s << u"rootlink"_s << RootRefusal::none;
        QTest::newRow("alias, link whose name holds a backslash") << u"ali"_s << u"back\\slash"_s << RootRefusal::root;
        QTest::newRow("chunker over a folder, link to the root") << u"ch"_s << u"rootlink"_s << RootRefusal::root;
        QTest::newRow("chunker over a folder, ordinary folder") << u"ch"_s << u"f"_s << RootRefusal::none;
        QTest::newRow("hasher over an alias") << u"hs"_s << u"rootlink"_s << RootRefusal::root;
        QTest::newRow("crypt over a folder of an alias") << u"cr"_s << u"r"_s << RootRefusal::root;
        // The chain is "cmp", then "ch", then the temporary folder, so wrappers are followed
        // through other wrappers as well as through aliases.
        QTest::newRow("compress over a chunker") << u"cmp"_s << u"rootlink"_s << RootRefusal::root;
        // The type "somewrapper" is a made-up one: a wrapper is followed because it has a target,
        // not because its type is known.
        QTest::newRow("some other wrapper") << u"other"_s << u"rootlink"_s << RootRefusal::root;
        // The first upstream, "mem:a", leads to no local folder. The second is "ali:" once its
        // ":ro" is taken off, and there "rootlink" is the root. One such upstream is enough to
        // refuse the place.
        QTest::newRow("union, one upstream read-only") << u"un"_s << u"rootlink"_s << RootRefusal::root;
        QTest::newRow("union, ordinary folder") << u"un"_s << u"f"_s << RootRefusal::none;
        // Quotes let an upstream hold a blank, so "mem:a b" is one entry and not two. The second
        // entry is the temporary folder with ":nc" after it, which must come off before the path
        // is followed.
        QTest::newRow("union, quoted upstream") << u"unq"_s << u"rootlink"_s << RootRefusal::root;
        // The first folder picks the upstream and is then dropped: "x/r" goes to "ali:f" with "r"
        // left over, which is the link f/r. In the next row "y" picks "mem:", which has no local
        // folder behind it.
        QTest::newRow("combine, upstream that holds the path") << u"cmb"_s << u"x/r"_s << RootRefusal::root;
        QTest::newRow("combine, another upstream") << u"cmb"_s << u"y/r"_s << RootRefusal::none;
        QTest::newRow("wrapper onto itself") << u"wrapself"_s << u"x"_s << RootRefusal::unresolved;
        // The target "ali:a:b" is split at its first colon, giving the remote "ali" and the folder
        // "a:b", where a second "rootlink" waits.
        QTest::newRow("alias onto a remote's folder with a colon")
            << u"oncolon"_s << u"rootlink"_s << RootRefusal::root;
        // Read from "/", the target's first ".." cancels the segment "proc\x:y" and the second
        // stays at "/", so the place is /proc/self/root, the same as for "relative" above.
        QTest::newRow("alias onto a relative place with a backslash")
            << u"bsrel"_s << u"self/root"_s << RootRefusal::unresolved;
    }
    void rootRefusalOfARemoteOnALocalFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(RootRefusal, refusal);
#ifdef Q_OS_WIN
        QSKIP("Links to \"/\" and relative places from \"/\" are of POSIX systems");
#endif
        // A fresh folder is built for each row, so no row depends on links left by another.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(u"f"_s));
        QVERIFY(QDir(dir.path()).mkpath(u"a:b"_s));
        // QFile::link takes the target first and the name of the new link second.
        QVERIFY(QFile::link(u"/"_s, dir.filePath(u"rootlink"_s)));
        QVERIFY(QFile::link(u"/"_s, dir.filePath(u"a:b/rootlink"_s)));
        QVERIFY(QFile::link(u"/"_s, dir.filePath(u"f/r"_s)));
        QVERIFY(QFile::link(u"/"_s, dir.filePath(u"back\\slash"_s)));
        // This ordinary folder is a decoy for the link named with a backslash above. If the
        // backslash were turned into a slash, the row would be judged by this folder and give
        // "none" instead of "root".
        QVERIFY(QDir(dir.path()).mkpath(u"back/slash"_s));
        using Remote = RemotePathHooks::ConfiguredRemote;
        // Each entry holds the type, then the single target, then the upstream list. Only the
        // union and combine entries give the third value, and their target is empty.
        const QMap<QString, Remote> remotes {
            { u"ali"_s, { u"alias"_s, dir.path() } },
            { u"colon"_s, { u"alias"_s, dir.filePath(u"a:b"_s) } },
            { u"inner"_s, { u"alias"_s, u"ali:f"_s } },
            { u"onlink"_s, { u"alias"_s, u"ali:rootlink"_s } },
            { u"relative"_s, { u"alias"_s, u"proc/self"_s } },
            { u"loc"_s, { u"local"_s, QString() } },
            { u"self"_s, { u"alias"_s, u"self:x"_s } },
            { u"onthefly"_s, { u"alias"_s, u":local:"_s + dir.path() } },
            { u"dangling"_s, { u"alias"_s, u"gone:"_s } },
            { u"secret"_s, { u"crypt"_s, QString() } },
            { u"ch"_s, { u"chunker"_s, dir.path() } },
            { u"hs"_s, { u"hasher"_s, u"ali:"_s } },
            { u"cr"_s, { u"crypt"_s, u"ali:f"_s } },
            { u"cmp"_s, { u"compress"_s, u"ch:"_s } },
            { u"other"_s, { u"somewrapper"_s, dir.path() } },
            { u"un"_s, { u"union"_s, QString(), u"mem:a ali::ro"_s } },
            { u"unq"_s, { u"union"_s, QString(), u"\"mem:a b\" \""_s + dir.path() + u":nc\""_s } },
            { u"cmb"_s, { u"combine"_s, QString(), u"x=ali:f y=mem:"_s } },
            { u"mem"_s, { u"memory"_s, QString() } },
            { u"wrapself"_s, { u"chunker"_s, u"wrapself:x"_s } },
            { u"oncolon"_s, { u"alias"_s, u"ali:a:b"_s } },
            // rclone reads "proc\\x:y" as a local path on POSIX systems, for the separator before the colon.
            { u"bsrel"_s, { u"alias"_s, u"proc\\x:y/../../proc"_s } },
        };
        // The map is captured by reference, so the hook is valid only while this slot runs;
        // cleanup takes it out before the next row. nullopt says that the remote is not
        // configured, which differs from a remote with an empty target.
        RemotePathHooks::configuredRemote = [&remotes](const QString &remote) -> std::optional<Remote> {
            if (!remotes.contains(remote))
                return std::nullopt;
            return remotes.value(remote);
        };
        // The replacement works in place, so it is made on a copy of the fetched text.
        QCOMPARE(::rootRefusal(name, QString(path).replace(u"{dir}"_s, dir.path()), Posix), refusal);
    }

    // What a call sends for a judged place: a local one as the file system resolved it (a link to a folder
    // followed, a link the call removes itself kept as named), anything else as its text.
    void judgedPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("sent"); // "{dir}" the temporary folder without its leading "/"
        QTest::addColumn<RootRefusal>("refusal");
        // The link "door" points to "inside", so the place to send names "inside" and no longer
        // depends on the link.
        QTest::newRow("a folder through a link, as a whole")
            << u"/"_s << u"{dir}/door/sub"_s << true << u"/"_s << u"{dir}/inside/sub"_s << RootRefusal::none;
        QTest::newRow("a link, as a whole")
            << u"/"_s << u"{dir}/door"_s << true << u"/"_s << u"{dir}/inside"_s << RootRefusal::none;
        // As an item, the last segment is what the call removes. Following it would aim the call
        // at the folder "inside" instead of at the link.
        QTest::newRow("a link, as an item")
            << u"/"_s << u"{dir}/door"_s << false << u"/"_s << u"{dir}/door"_s << RootRefusal::none;
        // Links above the last segment are still followed for an item; only the last name is kept
        // as written.
        QTest::newRow("an item below a link")
            << u"/"_s << u"{dir}/door/sub"_s << false << u"/"_s << u"{dir}/inside/sub"_s << RootRefusal::none;
        QTest::newRow("a name with a backslash through a link")
            << u"/"_s << u"{dir}/door/a\\b"_s << false << u"/"_s << u"{dir}/inside/a\\b"_s << RootRefusal::none;
        // "new/x" does not exist, so only the part up to "door" can be resolved, and the rest is
        // appended to the result as text.
        QTest::newRow("not there yet, below a link")
            << u"/"_s << u"{dir}/door/new/x"_s << true << u"/"_s << u"{dir}/inside/new/x"_s << RootRefusal::none;
        QTest::newRow("cleaned first") << u"/"_s << u"{dir}//door/./sub/"_s << false << u"/"_s << u"{dir}/inside/sub"_s
                                       << RootRefusal::none;
        // A refused place keeps its text, so the expected path still names the link and not "/".
        QTest::newRow("a link to the root")
            << u"/"_s << u"{dir}/rootlink"_s << true << u"/"_s << u"{dir}/rootlink"_s << RootRefusal::root;
        // A remote's place is cleaned as text only: "a/.." cancels out and "b:c" keeps its colon,
        // because the fs is held apart from the path.
        QTest::newRow("a remote's place")
            << u"mem"_s << u"a/../b:c"_s << true << u"mem:"_s << u"b:c"_s << RootRefusal::none;
    }
    void judgedPlace()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(bool, whole);
        QFETCH(QString, fs);
        QFETCH(QString, sent);
        QFETCH(RootRefusal, refusal);
#ifdef Q_OS_WIN
        QSKIP("Links to folders are of POSIX systems here");
#endif
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(u"inside/sub"_s));
        QVERIFY(QFile::link(dir.filePath(u"inside"_s), dir.filePath(u"door"_s)));
        QVERIFY(QFile::link(u"/"_s, dir.filePath(u"rootlink"_s)));
        // The temporary folder may itself lie below a link. The judged place comes back resolved,
        // so the expected texts have to be built from the resolved folder too.
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        // The fs "/" already carries the leading slash, so mid(1) takes it off the folder before
        // it goes into the expected path.
        const auto filled = [&folder](QString text) { return text.replace(u"{dir}"_s, folder.mid(1)); };
        const JudgedPlace judged
            = judgePlace(name, QString(path).replace(u"{dir}"_s, folder),
                         whole ? JudgedPlace::Opened::asWhole : JudgedPlace::Opened::asItem, Posix);
        QCOMPARE(judged.refusal, refusal);
        QCOMPARE(judged.where, (FsAndPath { fs, filled(sent) }));
        // A resolved place exists only for a local name that was not refused; remotes and refused
        // places are held as text.
        QCOMPARE(judged.resolved.has_value(), ::isLocalFs(name) && refusal == RootRefusal::none);
        QVERIFY(judged.stillJudged());
    }

    // A link swapped after the check changes nothing sent; a folder of the sent place swapped for a link (as
    // renameat2's exchange does it) makes the place no longer the one judged.
    void judgedPlaceOutlivesASwap()
    {
#ifdef Q_OS_WIN
        QSKIP("Links to folders are of POSIX systems here");
#endif
        QTemporaryDir dir;
        QTemporaryDir outside;
        QVERIFY(dir.isValid() && outside.isValid());
        QVERIFY(QDir(dir.path()).mkpath(u"inside/victim"_s));
        // The other folder gets a "victim" too, so the swapped path still exists and a plain check
        // for existence would not notice the change.
        QVERIFY(QDir(outside.path()).mkpath(u"victim"_s));
        QVERIFY(QFile::link(dir.filePath(u"inside"_s), dir.filePath(u"door"_s)));
        // Taken before any swap, since later the same name leads elsewhere.
        const QString inside = QFileInfo(dir.filePath(u"inside"_s)).canonicalFilePath();
        const JudgedPlace judged
            = judgePlace(u"/"_s, dir.filePath(u"door/victim"_s), JudgedPlace::Opened::asItem, Posix);
        QCOMPARE(judged.fsText(), inside + u"/victim"_s);

        // The sent text names "inside" and not "door", so pointing "door" elsewhere changes
        // neither the text nor the verdict.
        QVERIFY(QFile::remove(dir.filePath(u"door"_s)));
        QVERIFY(QFile::link(outside.path(), dir.filePath(u"door"_s)));
        QCOMPARE(judged.fsText(), inside + u"/victim"_s);
        QVERIFY(judged.stillJudged());

        // Now a part of the sent path itself changes: "inside" becomes a link to the other folder.
        // The text would be the same as before but would reach another "victim", so the judgement
        // no longer holds.
        QVERIFY(QDir(dir.path()).rename(u"inside"_s, u"inside.old"_s));
        QVERIFY(QFile::link(outside.path(), dir.filePath(u"inside"_s)));
        QVERIFY(!judged.stillJudged());
        QVERIFY(QFile::remove(dir.filePath(u"inside"_s)));
        // The judged folder still exists as "inside.old", so the file system cannot give its
        // identity to this new one.
        QVERIFY(QDir().mkpath(dir.filePath(u"inside"_s)));
        // Another folder under the same name is another object.
        QVERIFY(!judged.stillJudged());
    }

    // The convenience forms ask the installed hook every time, and fall back to this system's style.
    void convenienceFormsFollowTheSource()
    {
        PathStyle current = Win;
        // The hook reads the variable through a reference. Changing it below without installing
        // the hook again shows that the style is asked for on each call and not remembered.
        RemotePathHooks::pathStyle = [&] { return current; };
        QVERIFY(remotePathRulesUseWindows());
        QCOMPARE(::getFsPath(u"C:/"_s, u"D:/data"_s).fs, u"D:/"_s);

        current = Posix;
        QVERIFY(!remotePathRulesUseWindows());
        QCOMPARE(::getFsPath(u"C:/"_s, u"D:/data"_s).fs, u"C:/"_s);

        // Without a hook, the style comes from the system the test was built for, hence the two
        // branches.
        RemotePathHooks::reset();
#ifdef Q_OS_WIN
        QCOMPARE(remotePathStyle(), Win);
#else
        QCOMPARE(remotePathStyle(), Posix);
#endif
        // Both styles give "/tmp" here, so this check needs no branch.
        QCOMPARE(::makeFsString(u"/"_s, u"tmp"_s), (FsString { u"/tmp"_s, true }));
    }

    // Where rclone sends a text: the remote part ends at the first colon after the remote's name, a path
    // separator before it makes a local path, and a backslash separates only on Windows.
    void rclonePlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("path");
        QTest::newRow("a file named with a colon") << u"gdrive:dir/a:b"_s << Posix << u"gdrive"_s << u"dir/a:b"_s;
        QTest::newRow("the same on Windows") << u"gdrive:dir/a:b"_s << Win << u"gdrive"_s << u"dir/a:b"_s;
        QTest::newRow("remote root") << u"gdrive:"_s << Posix << u"gdrive"_s << QString();
        QTest::newRow("local path with a colon") << u"/x/a:b"_s << Posix << u"/"_s << u"x/a:b"_s;
        QTest::newRow("relative path with a colon after a slash") << u"a/b:c"_s << Posix << QString() << u"a/b:c"_s;
        QTest::newRow("backslash before the colon, POSIX") << u"a\\b:c"_s << Posix << QString() << u"a\\b:c"_s;
        QTest::newRow("backslash in a local name, POSIX") << u"/x\\y"_s << Posix << u"/"_s << u"x\\y"_s;
        QTest::newRow("drive on Windows") << u"C:\\Users\\me"_s << Win << u"C:/"_s << u"Users/me"_s;
        // One letter before a colon is a drive only under Windows rules. Here it names a remote,
        // and its path keeps the leading slash.
        QTest::newRow("one letter is a remote on POSIX") << u"C:/Users"_s << Posix << u"C"_s << u"/Users"_s;
        // The leading colon belongs to the name, so the split comes at the second colon: ":local"
        // and "/x:y".
        QTest::newRow("on the fly") << u":local:/x:y"_s << Posix << u":local"_s << u"/x:y"_s;
        // The colon inside the quotes is part of an option value. The first one after the closing
        // quote ends the remote, and "p:q" keeps its own.
        QTest::newRow("connection string") << u"gd,opt='a:b':p:q"_s << Posix << u"gd,opt='a:b'"_s << u"p:q"_s;
        QTest::newRow("no colon") << u"plain"_s << Posix << QString() << u"plain"_s;
    }
    void rclonePlace()
    {
        QFETCH(QString, text);
        QFETCH(PathStyle, style);
        QFETCH(QString, fs);
        QFETCH(QString, path);
        QCOMPARE(::rclonePlace(text, style), (FsAndPath { fs, path }));
    }

    // This split takes the last colon, so "a:b:c" gives "a:b" and "c", whereas rclonePlace stops
    // at the first. That lets a drive root stand as a remote: "C:/:Users/me" gives "C:/" and
    // "Users/me".
    void getFsAndPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("path");
        QTest::newRow("drive root as remote") << u"C:/:Users/me"_s << u"C:/"_s << u"Users/me"_s;
        QTest::newRow("drive root as remote, no path") << u"C:/:"_s << u"C:/"_s << u""_s;
        QTest::newRow("remote") << u"gdrive:docs/a"_s << u"gdrive"_s << u"docs/a"_s;
        QTest::newRow("remote, rooted path") << u"gdrive:/docs"_s << u"gdrive"_s << u"docs"_s;
        QTest::newRow("remote, no path") << u"gdrive:"_s << u"gdrive"_s << u""_s;
        // Without the second colon the drive is not recognised as a root: the only colon follows
        // "C", and the slash after it is taken off the path.
        QTest::newRow("folder on a drive") << u"C:/Users"_s << u"C"_s << u"Users"_s;
        QTest::newRow("split at the last colon") << u"a:b:c"_s << u"a:b"_s << u"c"_s;
        // With no colon the whole text serves as the fs and again as the path, there without its
        // leading slash.
        QTest::newRow("no colon") << u"/home/me"_s << u"/home/me"_s << u"home/me"_s;
        QTest::newRow("no colon, relative") << u"docs"_s << u"docs"_s << u"docs"_s;
        QTest::newRow("empty") << u""_s << u""_s << u""_s;
    }
    void getFsAndPath()
    {
        QFETCH(QString, text);
        QFETCH(QString, fs);
        QFETCH(QString, path);
        const FsAndPath result = ::getFsAndPath(text);
        QCOMPARE(result.fs, fs);
        QCOMPARE(result.path, path);
    }

    void getParentPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::newRow("nested") << u"a/b/c"_s << u"a/b"_s;
        QTest::newRow("bare name") << u"a"_s << u""_s;
        // The parent of an entry directly below the root is the empty text and not "/", the same
        // as for a bare name.
        QTest::newRow("under root") << u"/a"_s << u""_s;
        QTest::newRow("rooted nested") << u"/a/b"_s << u"/a"_s;
        QTest::newRow("trailing slash") << u"a/b/"_s << u"a"_s;
        QTest::newRow("doubled separator") << u"a//b"_s << u"a"_s;
        QTest::newRow("root") << u"/"_s << u""_s;
        QTest::newRow("empty") << u""_s << u""_s;
        // A parent that is just "." also becomes empty, while "./a/b" below keeps "./a".
        QTest::newRow("under dot") << u"./a"_s << u""_s;
        QTest::newRow("under dot, trailing slash") << u"./a/"_s << u""_s;
        QTest::newRow("nested under dot") << u"./a/b"_s << u"./a"_s;
        QTest::newRow("hidden name") << u"a/.b"_s << u"a"_s;
    }
    void getParentPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QCOMPARE(::getParentPath(path), parent);
    }

    // The one-character edits: each takes off or adds at most one character.
    void textEdits_data()
    {
        // The table holds the function's name as text, which textEdits turns into a function
        // pointer; a new name must be added to its map as well.
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("add slash") << u"addLeadingSlash"_s << u"a/b"_s << u"/a/b"_s;
        QTest::newRow("add slash, present") << u"addLeadingSlash"_s << u"/a"_s << u"/a"_s;
        QTest::newRow("add slash, empty") << u"addLeadingSlash"_s << u""_s << u"/"_s;
        QTest::newRow("remove leading") << u"removeLeadingSlash"_s << u"/a"_s << u"a"_s;
        QTest::newRow("remove leading, one only") << u"removeLeadingSlash"_s << u"//a"_s << u"/a"_s;
        QTest::newRow("remove leading, none") << u"removeLeadingSlash"_s << u"a/"_s << u"a/"_s;
        QTest::newRow("remove trailing, one only") << u"removeTrailingSlash"_s << u"a//"_s << u"a/"_s;
        QTest::newRow("remove trailing, lone slash") << u"removeTrailingSlash"_s << u"/"_s << u""_s;
        QTest::newRow("remove trailing, empty") << u"removeTrailingSlash"_s << u""_s << u""_s;
        QTest::newRow("delete colon") << u"deleteColonInString"_s << u"gdrive:"_s << u"gdrive"_s;
        QTest::newRow("delete colon, one only") << u"deleteColonInString"_s << u"a::"_s << u"a:"_s;
        QTest::newRow("delete colon, inner kept") << u"deleteColonInString"_s << u"a:b"_s << u"a:b"_s;
        QTest::newRow("delete colon, empty") << u"deleteColonInString"_s << u""_s << u""_s;
        QTest::newRow("posix path") << u"convertToPosixPath"_s << u"C:\\Users\\me"_s << u"C:/Users/me"_s;
        // In the C++ literal this is "a", two backslashes and "b/c". Each backslash becomes a
        // slash, and doubled separators are not merged.
        QTest::newRow("posix path, mixed") << u"convertToPosixPath"_s << u"a\\\\b/c"_s << u"a//b/c"_s;
    }
    void textEdits()
    {
        QFETCH(QString, function);
        QFETCH(QString, input);
        QFETCH(QString, output);
        const QHash<QString, QString (*)(const QString &)> functions {
            { u"addLeadingSlash"_s, &::addLeadingSlash },         { u"removeLeadingSlash"_s, &::removeLeadingSlash },
            { u"removeTrailingSlash"_s, &::removeTrailingSlash }, { u"deleteColonInString"_s, &::deleteColonInString },
            { u"convertToPosixPath"_s, &::convertToPosixPath },
        };
        // For an unknown name, value() would return a null function pointer, and the call below
        // would crash instead of reporting a failed test.
        QVERIFY(functions.contains(function));
        QCOMPARE(functions.value(function)(input), output);
    }

    // The prefix is a remote with its folder, but the path has no remote part, so only the text
    // after the first colon is compared. A path outside the prefix comes back unchanged.
    void removePrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        QTest::newRow("inside") << u"gdrive:backup"_s << u"backup/2024/a.txt"_s << u"2024/a.txt"_s;
        QTest::newRow("outside") << u"gdrive:backup"_s << u"other/a.txt"_s << u"other/a.txt"_s;
        QTest::newRow("empty path part") << u"gdrive:"_s << u"/x/y"_s << u"x/y"_s;
        QTest::newRow("empty path part, one slash only") << u"gdrive:"_s << u"//x"_s << u"/x"_s;
        // Only whole segments: "back" is not a folder that holds "backup/x".
        QTest::newRow("part of a segment") << u"gdrive:back"_s << u"backup/x"_s << u"backup/x"_s;
        QTest::newRow("prefix ends in slash") << u"gdrive:backup/"_s << u"backup/x"_s << u"x"_s;
        QTest::newRow("the folder itself") << u"gdrive:backup"_s << u"backup"_s << u""_s;
        QTest::newRow("no colon") << u"backup"_s << u"backup/x"_s << u"x"_s;
        // After the first colon the folder is "b:c", so "b:c/d" leaves "d"; splitting at the last
        // colon would look for a folder "c".
        QTest::newRow("only the first colon counts") << u"a:b:c"_s << u"b:c/d"_s << u"d"_s;
        QTest::newRow("rooted prefix") << u"/:/home/me"_s << u"/home/me/f"_s << u"f"_s;
        // "/home/me" is also the start of "/home/meg", so the match must end at a slash or at the
        // end of the path.
        QTest::newRow("rooted prefix, sibling") << u"/:/home/me"_s << u"/home/meg/f"_s << u"/home/meg/f"_s;
    }
    void removePrefix()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, path);
        QFETCH(QString, result);
        QCOMPARE(::removePrefix(prefix, path), result);
    }

    void defaultLogFolder()
    {
        // Created before the first change, so the old value returns even when a QCOMPARE fails and
        // leaves the slot early.
        ScopedEnv restore("USERNAME");
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

        qputenv("USERNAME", "me");
        // The Windows form is put together from USERNAME alone, so it can be checked on any
        // system; the POSIX form ignores the variable and uses the documents folder.
        QCOMPARE(getDefaultLogFolderPath(Win), u"C:\\Users\\me\\Documents"_s);
        QCOMPARE(getDefaultLogFolderPath(Posix), documents);

        // Without a user name the Windows form must not become "C:\Users\\Documents".
        qunsetenv("USERNAME");
        // The fallback is the documents folder in native separators, which changes nothing on
        // POSIX systems, where the slash is already native.
        QCOMPARE(getDefaultLogFolderPath(Win), QDir::toNativeSeparators(documents));
        // The form without an argument depends on the system and its environment, so only a
        // non-empty result is required.
        QVERIFY(!getDefaultLogFolderPath().isEmpty());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp and not in a
// header.
QTEST_GUILESS_MAIN(tst_RemotePath)
#include "tst_RemotePath.moc"
