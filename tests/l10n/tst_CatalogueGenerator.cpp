/*
 * Tests the generator from outside, as a separate process judged by its exit code and standard
 * error, and in one test by a C++ file it writes. A test that needs altered data first has
 * copyData fill a TestDir of its own, then hands that folder to generate through --data; only
 * realDataPasses points at the source folder itself. The table-driven tests take file names,
 * patterns and expected messages from their _data slots. No state is shared between tests, so they
 * can run singly or in any order.
 */
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Runs the catalogue generator on a copy of the real data files with one fault put in, and checks that it
// refuses the data with a message naming the key (the build runs the same command and stops on it).
class tst_CatalogueGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void realDataPasses();
    // Qt Test pairs this slot with the one of the same name without _data and runs that once per
    // row, so the column names here and the QFETCH names there must agree.
    void faultyDataFailsWithTheKey_data();
    void faultyDataFailsWithTheKey();
    void englishMarkGivesTheEnglishText();
    void strictModeNamesEveryEnglishMark_data();
    void strictModeNamesEveryEnglishMark();

private:
    struct Run
    {
        // Stays -1 when the process never finished, which matches neither the 0 nor the 1 that the
        // tests expect.
        int exitCode = -1;
        QString errors;
    };
    // Copies the data folder into dir, applying (file, pattern, replacement) to it.
    static void copyData(const QString &dir, const QString &file = {}, const QString &pattern = {},
                         const QString &replacement = {});
    static Run generate(const QStringList &arguments);
};

void tst_CatalogueGenerator::initTestCase()
{
    // A failure here keeps Qt Test from running the other tests, so a wrong script path shows up
    // once and not as a failure in each row.
    QVERIFY(QFile::exists(QStringLiteral(VANTREL_L10N_GENERATOR)));
}

// Returns void because QVERIFY leaves the function with a plain return. With the default arguments
// the file name is empty, matches no entry, and the folder is copied unchanged.
void tst_CatalogueGenerator::copyData(const QString &dir, const QString &file, const QString &pattern,
                                      const QString &replacement)
{
    const QDir source(QStringLiteral(VANTREL_L10N_DATA_DIR));
    for (const QString &name : source.entryList({ u"*.txt"_s }, QDir::Files)) {
        QFile in(source.filePath(name));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QString content = QString::fromUtf8(in.readAll());
        if (name == file) {
            // Multiline mode lets ^ and $ match at each line, so a pattern can pick out one key's
            // line in the whole file.
            const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
            // A pattern that no longer matches would leave the data intact, and the test would
            // then blame the generator for accepting it. This check names the stale pattern
            // instead.
            QVERIFY2(re.match(content).hasMatch(), qPrintable(pattern));
            // Replaces every match, which strictModeNamesEveryEnglishMark needs to remove all
            // forms of a count message. In the replacement, a backslash followed by a digit would
            // refer to a capture group; the \t of the "unknown escape" row stays as two
            // characters.
            content.replace(re, replacement);
        }
        QFile out(QDir(dir).filePath(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content.toUtf8());
    }
}

tst_CatalogueGenerator::Run tst_CatalogueGenerator::generate(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VANTREL_PYTHON), QStringList { QStringLiteral(VANTREL_L10N_GENERATOR) } + arguments);
    Run run;
    // False when the process could not be started or ran longer than 60 seconds; the untouched Run
    // then fails the caller's check on the exit code.
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void tst_CatalogueGenerator::faultyDataFailsWithTheKey_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("message");

    // The pattern takes the line's newline too, so the whole entry goes and no blank line is left
    // behind.
    QTest::newRow("missing key") << u"de.txt"_s << u"^home = .*\\n"_s << QString() << u"de.txt: home: missing key"_s;
    QTest::newRow("plural without other form")
        << u"en.txt"_s << u"^nFiles\\.other = .*\\n"_s << QString() << u"nFiles: malformed plural"_s;
    QTest::newRow("unknown plural form") << u"en.txt"_s << u"^nFolders\\.one ="_s << u"nFolders.few ="_s
                                         << u"nFolders: malformed plural: unknown form 'few'"_s;
    // The bar separates two parts that are looked for independently: "fr.txt:" and "nFiles:
    // malformed plural" must both appear, with any text between them.
    QTest::newRow("zero form missing in another language")
        << u"fr.txt"_s << u"^nFiles\\.zero = .*\\n"_s << QString() << u"fr.txt:"_s + u"|nFiles: malformed plural"_s;
    QTest::newRow("plain text and plural forms")
        << u"es.txt"_s << u"^itemsSelected\\.one = .*$"_s << u"itemsSelected = \"x {1}\""_s
        << u"itemsSelected: malformed plural"_s;
    QTest::newRow("unknown placeholder") << u"de.txt"_s << u"^itemsSelected\\.one = .*$"_s
                                         << u"itemsSelected.one = \"{2} Element ausgewählt.\""_s
                                         << u"itemsSelected: unknown placeholder {2}"_s;
    QTest::newRow("argument left out") << u"ko.txt"_s << u"^confirmDragAndDropCopyText = .*$"_s
                                       << u"confirmDragAndDropCopyText = \"{1} 개의 항목을 복사하시겠습니까?\""_s
                                       << u"confirmDragAndDropCopyText: the text leaves out the argument 'target'"_s;
    QTest::newRow("omission of an argument it uses")
        << u"ja.txt"_s << u"^confirmDeleteThisJob \\[omits name\\] = .*$"_s
        << u"confirmDeleteThisJob [omits name] = \"{name}\""_s << u"confirmDeleteThisJob: the text uses 'name'"_s;
    QTest::newRow("English text drops an argument")
        << u"en.txt"_s << u"^jobError\\(jobId: int\\) = .*$"_s << u"jobError(jobId: int) = \"Job failed.\""_s
        << u"jobError: the English text does not use the argument 'jobId'"_s;
    // The match is only the start of the line, so the replacement inserts a line and puts "home =
    // " back before the original text. The home entry stays valid and the inserted line is the
    // single fault. The next two rows work the same way.
    QTest::newRow("key unknown to English") << u"id.txt"_s << u"^home = "_s << u"homePage = \"x\"\nhome = "_s
                                            << u"homePage: is not a key of the English file"_s;
    QTest::newRow("key given twice") << u"ja.txt"_s << u"^home = "_s << u"home = \"x\"\nhome = "_s
                                     << u"home: is given twice"_s;
    QTest::newRow("fixed text translated") << u"zh.txt"_s << u"^home = "_s << u"bisync = \"双向同步\"\nhome = "_s
                                           << u"bisync: has the same text in every language"_s;
    QTest::newRow("word chosen by a text")
        << u"de.txt"_s << u"^createDirectoryUnder = .*$"_s << u"createDirectoryUnder = \"In {1} {1|one:a|other:b}\""_s
        << u"createDirectoryUnder: malformed plural: a word can only be chosen by an int argument"_s;
    // The data refers to the argument by position, {2|...}, while the expected message calls it by
    // name, total. The bar inside this message also splits it, so "copyingItems: malformed plural:
    // {total" and "...} needs its forms one and other" are checked separately.
    QTest::newRow("chosen word without its other form")
        << u"de.txt"_s << u"^copyingItems = .*$"_s << u"copyingItems = \"{1}/{2} {2|one:Element} kopiert.\""_s
        << u"copyingItems: malformed plural: {total|...} needs its forms one and other"_s;
    QTest::newRow("chosen word of an unknown form")
        << u"fr.txt"_s << u"^copyingItems = .*$"_s << u"copyingItems = \"{1}/{2} {2|one:a|few:b|other:c}\""_s
        << u"copyingItems: malformed plural: 'few:b'"_s;
    QTest::newRow("unknown escape") << u"de.txt"_s << u"^about = .*$"_s << u"about = \"Über\\tuns\""_s
                                    << u"about: unknown escape"_s;
    QTest::newRow("unquoted text") << u"de.txt"_s << u"^about = .*$"_s << u"about = Über"_s
                                   << u"about: a text must be written between double quotes"_s;
}

void tst_CatalogueGenerator::faultyDataFailsWithTheKey()
{
    QFETCH(QString, file);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, message);

    TestDir dir;
    copyData(dir.path(), file, pattern, replacement);
    const Run run = generate({ u"--data"_s, dir.path(), u"--check"_s });
    // Exit code 1 alone proves little, since Python also ends with 1 on an uncaught exception; the
    // message parts below show that the intended fault was found.
    QCOMPARE(run.exitCode, 1);
    for (const QString &part : message.split(u'|'))
        QVERIFY2(run.errors.contains(part), qPrintable(run.errors));
}

void tst_CatalogueGenerator::realDataPasses()
{
    // The baseline for the other tests: if the unedited data already failed, an error in a faulty
    // copy could not be put down to the edit.
    const Run run = generate({ u"--data"_s, QStringLiteral(VANTREL_L10N_DATA_DIR), u"--check"_s });
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
}

void tst_CatalogueGenerator::englishMarkGivesTheEnglishText()
{
    TestDir dir;
    // The data gets a subfolder so that the generated files land beside it, not among it. It must
    // exist before copyData, because QFile does not create missing folders when it opens a file
    // for writing.
    QVERIFY(QDir().mkpath(dir.filePath(u"data"_s)));
    copyData(dir.filePath(u"data"_s), u"de.txt"_s, u"^about = .*$"_s, u"about = @en"_s);
    const Run run = generate({ u"--data"_s, dir.filePath(u"data"_s), u"--out"_s, dir.filePath(u"out"_s) });
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QFile generated(dir.filePath(u"out/l10n/AppLocalizationsDe.cpp"_s));
    QVERIFY(generated.open(QIODevice::ReadOnly));
    // Compares the function's exact layout, line breaks and indentation included, so a change in
    // how the generator formats its code has to be repeated here.
    QVERIFY(QString::fromUtf8(generated.readAll())
                .contains(u"AppLocalizationsDe::about() const\n{\n    return u\"About\"_s;"_s));
}

void tst_CatalogueGenerator::strictModeNamesEveryEnglishMark_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");

    QTest::newRow("text") << u"de.txt"_s << u"about"_s
                          << u"de.txt:|about: not translated into 'de' (still marked @en)"_s;
    QTest::newRow("count message") << u"ko.txt"_s << u"nFiles"_s << u"ko.txt:|nFiles: not translated into 'ko'"_s;
    // Traditional Chinese shows the Simplified Chinese text of a key that it does not give itself.
    QTest::newRow("inherited") << u"zh.txt"_s << u"batchDryRunPurge"_s
                               << u"batchDryRunPurge: not translated into 'zh'|"_s
                                  u"batchDryRunPurge: not translated into 'zh_TW'"_s;
}

void tst_CatalogueGenerator::strictModeNamesEveryEnglishMark()
{
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(QString, message);

    // The key's text (all its forms, for a count message) becomes one @en line.
    TestDir dir;
    // The optional groups cover a form suffix and a bracketed note, so for nFiles both "nFiles.one
    // = ..." and "nFiles.other = ..." are removed. Requiring " = " after them spares longer keys
    // that merely begin with the same letters.
    copyData(dir.path(), file, u"^"_s + key + u"(\\.[a-z]+)?( \\[[^]]*\\])? = .*\\n"_s, QString());
    QFile data(QDir(dir.path()).filePath(file));
    // Appending relies on the file ending with a newline; otherwise the mark would be joined to
    // the last entry.
    QVERIFY(data.open(QIODevice::Append));
    data.write((key + u" = @en\n"_s).toUtf8());
    // Flushes the buffered line to disk, as the generator reads the file from another process
    // while this object is still in scope.
    data.close();

    // The same data must pass without --strict, which shows that the failure below comes from the
    // strict mode and not from a badly formed entry.
    const Run lenient = generate({ u"--data"_s, dir.path(), u"--check"_s });
    QVERIFY2(lenient.exitCode == 0, qPrintable(lenient.errors));
    const Run strict = generate({ u"--data"_s, dir.path(), u"--check"_s, u"--strict"_s });
    QCOMPARE(strict.exitCode, 1);
    for (const QString &part : message.split(u'|'))
        QVERIFY2(strict.errors.contains(part), qPrintable(strict.errors));
}

QTEST_GUILESS_MAIN(tst_CatalogueGenerator)
#include "tst_CatalogueGenerator.moc"
