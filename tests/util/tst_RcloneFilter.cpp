/*
 * Tests a local matcher for rclone's filter globs in three steps: the regular expression made from
 * a glob, the verdict on a single path, and agreement with the real rclone. The first two work
 * from fixed tables; the last runs the rclone program found on the PATH, both for the expressions
 * it dumps and for its listing of a temporary tree. The matcher lets the last matching rule decide
 * and rclone the first, so the tree comparison hands rclone the rules in reverse.
 */
#include "support/TestDir.h"
#include "util/RcloneFilter.h"

#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the rclone command line tool on temporary folders only, with an empty configuration of its own.
QString runRclone(const TestDir &home, const QStringList &args, bool withLog = false)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Configuration and home both point into the temporary folder, so rclone does not read the
    // remotes of the user who runs the tests.
    env.insert(u"RCLONE_CONFIG"_s, home.filePath(u"rclone.conf"_s));
    env.insert(u"HOME"_s, home.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(u"rclone"_s, args);
    // A program that cannot start or takes over 30 seconds gives an empty string; the second wait
    // lets the killed process end before its QProcess is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    const QByteArray output = process.readAllStandardOutput();
    return QString::fromUtf8(withLog ? output + process.readAllStandardError() : output);
}

// The first file rule that rclone dumps for an exclude of the glob.
QString rcloneRegex(const TestDir &home, const QString &glob)
{
    // Lists an empty folder, so that the output holds the dumped rules and no file names that
    // could be taken for one.
    const QString output
        = runRclone(home, { u"lsf"_s, u"--dump"_s, u"filters"_s, u"--exclude"_s, glob, home.filePath(u"empty"_s) });
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(u"- "_s))
            return line.mid(2);
    }
    return u"<none> "_s + output;
}

// Our expression in rclone's spelling: rclone leaves "-" as is.
QString inRcloneSpelling(QString regex)
{
    // For example "a\-b" becomes "a-b". The range in "[a-z]" has no backslash and stays as it is.
    return regex.replace(u"\\-"_s, u"-"_s);
}

// The names serve the rule sets in sameFilesAsRclone_data(): a pair that differs only in case,
// names with brackets or braces, hidden files, and the same name at the top and in a folder. The
// backslash names need a system where a backslash is not a separator.
const QStringList kTreeFiles = {
    u"a b.txt"_s,
    u"A B.TXT"_s,
    u"readme.md"_s,
    u"top.md"_s,
    u"dir.v2/inner.txt"_s,
    u"dir.v2/x.log"_s,
    u"sub/deep/f.bin"_s,
    u"sub/deep/more/g.bin"_s,
    u"[br]acket.txt"_s,
    u"{curly}.txt"_s,
    u"x.dat"_s,
    u"y.dat"_s,
    u"z.dat"_s,
    u"file1.log"_s,
    u"file22.log"_s,
    u"Caps/Upper.JPG"_s,
    u"sub/top.md"_s,
    u"b.c.d.e"_s,
    u"spaces here/ lead.txt"_s,
    u"sub/a-b.txt"_s,
    u"Holiday 2024.jpg"_s,
    u"sub/holiday.jpg"_s,
    u"docs/one.doc"_s,
    u"sub/docs/two.doc"_s,
    u"a.txt"_s,
    u".env"_s,
    u"sub/.env"_s,
    u"back\\slash.txt"_s,
    u"sub/back\\slash.txt"_s,
    u"odd\\dir/f.txt"_s,
};

} // namespace

// rclone's filter globs matched locally: the translation, the verdict, and agreement with the real rclone.
class tst_RcloneFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translation_data()
    {
        QTest::addColumn<QString>("glob");
        QTest::addColumn<QString>("regex");
        // Without a leading slash the glob may begin at the start of the path or after any slash,
        // hence "(^|/)". A single star stays within one folder; the "**" in the next row crosses
        // folders.
        QTest::newRow("star") << u"*.txt"_s << u"(^|/)[^/]*\\.txt$"_s;
        QTest::newRow("anchored") << u"/docs/**"_s << u"^docs/.*$"_s;
        QTest::newRow("folder") << u"docs/"_s << u"(^|/)docs/.*$"_s;
        QTest::newRow("anchored folder") << u"/x/"_s << u"^x/.*$"_s;
        QTest::newRow("question") << u"file?.log"_s << u"(^|/)file[^/]\\.log$"_s;
        QTest::newRow("braces") << u"{a,b}.log"_s << u"(^|/)(a|b)\\.log$"_s;
        QTest::newRow("hyphen") << u"a-b"_s << u"(^|/)a\\-b$"_s;
        QTest::newRow("regexp part") << u"{{\\d+}}.txt"_s << u"(^|/)(\\d+)\\.txt$"_s;
        // With a regexp part in this glob, each ".*" is confined to one folder, also the one that
        // comes from the "**" outside the braces.
        QTest::newRow("regexp confines stars") << u"**/{{.*}}"_s << u"(^|/)[^/]*/([^/]*)$"_s;
        // Of three closing braces the last two end the regexp part, so the first belongs to it:
        // the part is "a}".
        QTest::newRow("brace after regexp") << u"{{a}}}b"_s << u"(^|/)(a})b$"_s;
        QTest::newRow("class") << u"[a-z]*.jpg"_s << u"(^|/)[a-z][^/]*\\.jpg$"_s;
        QTest::newRow("escaped star") << u"\\*.txt"_s << u"(^|/)\\*\\.txt$"_s;
        // The backslash goes into the expression unchanged, so this matches a digit, not the
        // letter d.
        QTest::newRow("digit class") << u"\\d.txt"_s << u"(^|/)\\d\\.txt$"_s;
        QTest::newRow("trailing backslash") << u"a\\"_s << u"(^|/)a\\\\$"_s;
        QTest::newRow("root") << u"/"_s << u"^$"_s;
        QTest::newRow("empty") << QString() << u"(^|/)$"_s;
    }
    void translation()
    {
        QFETCH(QString, glob);
        QFETCH(QString, regex);
        const GlobTranslation result = RcloneFilter::globToRegExp(glob);
        QVERIFY2(result.ok(), qPrintable(result.error.value_or(QString())));
        QCOMPARE(result.regexText, regex);
    }

    void translationErrors_data()
    {
        QTest::addColumn<QString>("glob");
        QTest::addColumn<QString>("error");
        QTest::newRow("stars") << u"***"_s << u"Too many stars in glob: ***"_s;
        QTest::newRow("bracket close") << u"a]"_s << u"Mismatched ']' in glob a]"_s;
        QTest::newRow("bracket open") << u"[ab"_s << u"Mismatched '[' and ']' in glob [ab"_s;
        QTest::newRow("brace open") << u"{a,b"_s << u"Mismatched '{' and '}' in glob {a,b"_s;
        QTest::newRow("brace close") << u"a}"_s << u"Mismatched '{' and '}' in glob a}"_s;
        QTest::newRow("nested") << u"{a{b}"_s << u"Can't nest '{' '}' in glob {a{b}"_s;
        QTest::newRow("regexp open") << u"{{ab"_s << u"Mismatched '{{' and '}}' in glob {{ab"_s;
        // The message names the adjusted pattern.
        QTest::newRow("adjusted") << u"/a]/"_s << u"Mismatched ']' in glob a]/**"_s;
        QTest::newRow("bad regexp") << u"{{(}}"_s << u"Bad glob pattern '{{(}}' (regexp '(^|/)(()$'): "_s;
    }
    void translationErrors()
    {
        QFETCH(QString, glob);
        QFETCH(QString, error);
        const GlobTranslation result = RcloneFilter::globToRegExp(glob);
        QVERIFY(!result.ok());
        // Only the beginning is compared, since the reason that follows the colon in the "bad
        // regexp" row is left open.
        QVERIFY2(result.error->startsWith(error), qPrintable(*result.error));
    }

    void ruleLines()
    {
        RcloneFilter filter;
        // addRules() returns an error text or nothing, so success is the empty result. Of the
        // seven lines the blank ones and the "#" line are skipped; "-*.tmp" shows that the space
        // after the sign may be missing, and "*.jpg" that a line without a sign is an include.
        QVERIFY(!filter.addRules(
            { QString(), u"   "_s, u"# note"_s, u"-*.tmp"_s, u"- *.tmp"_s, u"*.jpg"_s, u"+ *.jpg"_s }));
        QCOMPARE(filter.rules().size(), 4);
        QCOMPARE(filter.rules()[0].toString(), u"- *.tmp"_s);
        QCOMPARE(filter.rules()[1].toString(), u"- *.tmp"_s);
        QCOMPARE(filter.rules()[2].toString(), u"+ *.jpg"_s);
        QCOMPARE(filter.rules()[3].toString(), u"+ *.jpg"_s);
        // With an include rule, a file that no rule matches is left out.
        QVERIFY(filter.shouldExclude(u"/base/notes.txt"_s, u"/base"_s, false));

        // A bad line stops the list there: the rule before it stays, the one after it is never read.
        RcloneFilter partial;
        QCOMPARE(partial.addRules({ u"- a"_s, u"b]"_s, u"- c"_s }),
                 std::optional<QString>(u"Mismatched ']' in glob b]"_s));
        QCOMPARE(partial.rules().size(), 1);
        QCOMPARE(partial.rules()[0].pattern, u"a"_s);
        QVERIFY(!partial.shouldExclude(u"/base/notes.txt"_s, u"/base"_s, false));
    }

    void verdict_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("excluded");
        // The path is matched relative to the base, without a leading slash: "/a/b.png" becomes
        // "a/b.png". No rule matches it, and as there is an include rule the file is left out.
        QTest::newRow("include other") << QStringList { u"+ *.jpg"_s } << u"/a/b.png"_s << QString() << false << true;
        QTest::newRow("include match") << QStringList { u"+ *.jpg"_s } << u"/a/b.jpg"_s << QString() << false << false;
        QTest::newRow("later include wins")
            << QStringList { u"- *.jpg"_s, u"+ holiday*"_s } << u"/holiday.jpg"_s << QString() << false << false;
        QTest::newRow("later exclude wins")
            << QStringList { u"+ holiday*"_s, u"- *.jpg"_s } << u"/holiday.jpg"_s << QString() << false << true;
        QTest::newRow("folders never") << QStringList { u"+ *.jpg"_s } << u"/a"_s << QString() << true << false;
        // Taking off the base "music" leaves "a/x.mp3", which "^a/.*$" matches. With the base left
        // on, the include would not match and the file would be excluded.
        QTest::newRow("base") << QStringList { u"/a/**"_s } << u"music/a/x.mp3"_s << u"music"_s << false << false;
        QTest::newRow("base slash") << QStringList { u"/a/**"_s } << u"music/a/x.mp3"_s << u"music/"_s << false
                                    << false;
        QTest::newRow("base itself") << QStringList { u"/"_s } << u"music"_s << u"music"_s << false << false;
        QTest::newRow("outside base") << QStringList { u"- /other/x"_s } << u"other/x"_s << u"music"_s << false << true;
        // The dot segments are resolved before matching: "m/a/./b/../x" becomes "m/a/x" and then
        // "a/x".
        QTest::newRow("dot segments") << QStringList { u"- /a/x"_s } << u"m/a/./b/../x"_s << u"m"_s << false << true;
        // "*.txt" has to match up to the end of the path, so a folder of that name does not take
        // its files with it.
        QTest::newRow("not a folder name")
            << QStringList { u"- *.txt"_s } << u"/a.txt/b"_s << QString() << false << false;
        QTest::newRow("anchored elsewhere")
            << QStringList { u"- /docs/**"_s } << u"/a/docs/x"_s << QString() << false << false;
        QTest::newRow("folder anywhere") << QStringList { u"- docs/"_s } << u"/a/docs/x"_s << QString() << false
                                         << true;
        QTest::newRow("root rule") << QStringList { u"- /"_s } << u"/a"_s << QString() << false << false;
        QTest::newRow("case") << QStringList { u"- *.JPG"_s } << u"/a.jpg"_s << QString() << false << false;
        QTest::newRow("literal star") << QStringList { u"- \\*.txt"_s } << u"/a.txt"_s << QString() << false << false;
        QTest::newRow("digit") << QStringList { u"- \\d.txt"_s } << u"/7.txt"_s << QString() << false << true;
        QTest::newRow("no rules") << QStringList {} << u"/x"_s << QString() << false << false;
    }
    void verdict()
    {
        QFETCH(QStringList, rules);
        QFETCH(QString, fullPath);
        QFETCH(QString, basePath);
        QFETCH(bool, isDir);
        QFETCH(bool, excluded);
        RcloneFilter filter;
        QVERIFY(!filter.addRules(rules));
        QCOMPARE(filter.shouldExclude(fullPath, basePath, isDir), excluded);
        // After clearing, the same path must be let through. In the "include other" row this also
        // proves that leaving out unmatched files ends when the include rule goes.
        filter.clearRules();
        QVERIFY(!filter.shouldExclude(fullPath, basePath, isDir));
    }

    // Each glob's expression equals the one rclone itself builds (in rclone's spelling).
    void sameRegexAsRclone()
    {
        TestDir home;
        home.createDir(u"empty"_s);
        const QStringList globs
            = { u"*.txt"_s,   u"/docs/**"_s,     u"docs/"_s,      u"file?.log"_s, u"{a,b}.log"_s,
                u"a-b"_s,     u"{{\\d+}}.txt"_s, u"[a-z]*.jpg"_s, u"\\*.txt"_s,   u"\\d.txt"_s,
                u"{{a}}}b"_s, u"a b.Txt"_s,      u"**/deep/*"_s,  u"[[]br]*"_s,   u"\\{curly\\}.txt"_s,
                u"Caps/**"_s, u"*.(x)+^$|"_s,    u"/top.md"_s,    u"x,y"_s,       u"{x.dat,y.dat}"_s };
        for (const QString &glob : globs) {
            const GlobTranslation ours = RcloneFilter::globToRegExp(glob);
            QVERIFY2(ours.ok(), qPrintable(glob));
            QCOMPARE(inRcloneSpelling(ours.regexText), rcloneRegex(home, glob));
        }
        // Where rclone 1.60 differs on purpose: it lets a star in a "{{regexp}}" part cross folders, and
        // reads the rule "/" as "everything" where ours matches only the root.
        QCOMPARE(rcloneRegex(home, u"**/{{.*}}"_s), u"(^|/).*/(.*)$"_s);
        QCOMPARE(rcloneRegex(home, u"/"_s), u"^.*$"_s);
    }

    // Every file of the tree gets the verdict that rclone gives it under the same rule lines.
    void sameFilesAsRclone_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("extension") << QStringList { u"- *.txt"_s };
        QTest::newRow("capitals") << QStringList { u"- *.TXT"_s, u"- *.JPG"_s };
        QTest::newRow("spaces") << QStringList { u"- a b*"_s, u"- * lead.txt"_s };
        // "[[]" is a class holding just the bracket and "br]" is plain text, so that rule takes
        // "[br]acket.txt". "file?.log" takes "file1.log" but not "file22.log".
        QTest::newRow("classes") << QStringList { u"- [a-c]*.log"_s, u"- [[]br]*"_s, u"- file?.log"_s };
        QTest::newRow("braces") << QStringList { u"- {x,y}.dat"_s, u"- \\{curly\\}.txt"_s };
        // Not "**/deep/*": rclone also applies it to the folder "sub/deep/more" and drops what is inside,
        // where the local matcher never excludes a folder.
        QTest::newRow("folders") << QStringList { u"- dir.v2/"_s, u"- **/deep/*.bin"_s };
        QTest::newRow("anchored") << QStringList { u"- /top.md"_s, u"- /docs/**"_s };
        QTest::newRow("anywhere folder") << QStringList { u"- docs/**"_s, u"- Caps/**"_s };
        // "*.*.*" wants two dots within one name: it takes "b.c.d.e" but not "dir.v2/inner.txt",
        // whose dots lie on both sides of a slash.
        QTest::newRow("dots") << QStringList { u"- *.*.*"_s, u"- b.c.*"_s };
        QTest::newRow("regexp") << QStringList { u"- {{[xz]}}.dat"_s, u"- file{{\\d+}}.log"_s };
        QTest::newRow("hyphen") << QStringList { u"- a-b.txt"_s, u"- *holiday*"_s };
        // A class or an empty "**/" never stands for the start of the path.
        QTest::newRow("negated class") << QStringList { u"- [^a]*.txt"_s };
        // Only ".env" and "sub/.env" are kept. Were a leading slash left on the path, "[^.]" would
        // match that slash and the rule would take the top ".env" too.
        QTest::newRow("negated dot") << QStringList { u"- [^.]*"_s };
        QTest::newRow("any depth") << QStringList { u"- **/.env"_s };
        QTest::newRow("any depth include") << QStringList { u"+ **/*.md"_s, u"+ **/.env"_s };
        QTest::newRow("anchored any depth") << QStringList { u"- /**/f.bin"_s, u"- /*/.env"_s };
        // A backslash in a name is part of the name, never a folder boundary.
        QTest::newRow("backslash name") << QStringList { u"- slash.txt"_s, u"- dir/**"_s, u"- back?slash.txt"_s };
        QTest::newRow("backslash folder") << QStringList { u"- back/**"_s, u"- /odd/"_s, u"- /odd?dir/**"_s };
        QTest::newRow("backslash literal") << QStringList { u"- back\\\\slash.txt"_s, u"- /odd\\\\dir/*"_s };
        // "sub/a-b.txt" is dropped by the first rule and brought back by the second; "a.txt" is
        // brought in by the second and dropped by the third.
        QTest::newRow("includes") << QStringList { u"- sub/**"_s, u"+ *.txt"_s, u"- /a*"_s };
        QTest::newRow("include anchored") << QStringList { u"+ /docs/**"_s, u"+ /*.md"_s };
        QTest::newRow("include negated") << QStringList { u"+ [^.]*"_s, u"- *.dat"_s };
    }
    void sameFilesAsRclone()
    {
        QFETCH(QStringList, lines);
        // The rules file lives apart from the tree, or rclone would list it as one of the files.
        TestDir home;
        TestDir tree;
        for (const QString &file : kTreeFiles)
            tree.createFile(file, "x");

        RcloneFilter filter;
        QVERIFY(!filter.addRules(lines));
        // rclone takes the first matching rule, so it reads our rules last to first; and its rule lines,
        // unlike its include options, exclude nothing by themselves once there is an include rule.
        QStringList rcloneLines;
        for (const FilterRule &rule : filter.rules())
            rcloneLines.prepend(rule.toString());
        if (std::any_of(filter.rules().cbegin(), filter.rules().cend(),
                        [](const FilterRule &rule) { return rule.isInclude; }))
            rcloneLines << u"- **"_s;
        const QString rulesFile = home.createFile(u"rules.txt"_s, rcloneLines.join(u'\n').toUtf8() + '\n');
        QStringList rcloneFiles
            = runRclone(home, { u"lsf"_s, u"-R"_s, u"--files-only"_s, u"--filter-from"_s, rulesFile, tree.path() })
                  .split(u'\n', Qt::SkipEmptyParts);
        rcloneFiles.sort();

        QStringList ours;
        // Hidden is needed for the ".env" files, which rclone lists like any others.
        QDirIterator it(tree.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The absolute path goes in with the tree as base; for the list, the base and its
            // slash are cut off to give the relative form rclone prints.
            if (!filter.shouldExclude(path, tree.path(), false))
                ours << path.mid(tree.path().size() + 1);
        }
        ours.sort();
        // The rules must drop some files and keep some. Otherwise a rule that matches nothing
        // would pass, and so would an empty result on both sides, such as when rclone did not run.
        QVERIFY(ours.size() < kTreeFiles.size());
        QVERIFY(!ours.isEmpty());
        QCOMPARE(ours, rcloneFiles);
    }

    // rclone takes the first matching rule; ours the last. With an include after an exclude the two part.
    void lastMatchDivergesFromRclone()
    {
        TestDir home;
        TestDir tree;
        tree.createFile(u"holiday.jpg"_s, "x");
        tree.createFile(u"work.jpg"_s, "x");
        const QString listed = runRclone(
            home,
            { u"lsf"_s, u"--files-only"_s, u"--filter"_s, u"- *.jpg"_s, u"--filter"_s, u"+ holiday*"_s, tree.path() });
        // rclone stops at "- *.jpg" for both files, so "+ holiday*" is never reached and nothing
        // is listed.
        QCOMPARE(listed.split(u'\n', Qt::SkipEmptyParts), QStringList());
        RcloneFilter filter;
        QVERIFY(!filter.addRules({ u"- *.jpg"_s, u"+ holiday*"_s }));
        QVERIFY(!filter.shouldExclude(tree.filePath(u"holiday.jpg"_s), tree.path(), false));
        QVERIFY(filter.shouldExclude(tree.filePath(u"work.jpg"_s), tree.path(), false));
    }
};

QTEST_GUILESS_MAIN(tst_RcloneFilter)
#include "tst_RcloneFilter.moc"
