// The step editor's rules as tables: local paths, the remote field's offers and errors, the suggestion
// list's keys, the variable suggestions and their insertion, the error lines, the carry-over of an
// operation change, the typed numbers and the paths the engine would refuse to delete.
#include "controller/batch/BatchEditorTabs.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "view/batch/editor/BatchStepEditorRules.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace stepeditor;

namespace {

// Starts from the defaults the type itself brings and sets just the id, so references in the
// tables such as {{step1.full_path}} have a known step to resolve against. The tests rely on the
// id matching the step's place in its list: step1 sits at index 0.
BatchEditorStep editorRulesStep(BatchStepType type, const QString &id)
{
    BatchEditorStep step = BatchEditorStep::fromType(type);
    step.id = id;
    return step;
}

// Keeps the labels in their order, so a table row checks which suggestions are offered and in what
// order. Their insertion text and description are compared apart, in suggestionTexts.
QStringList labelsOf(const QList<VarSuggestion> &suggestions)
{
    QStringList labels;
    for (const VarSuggestion &suggestion : suggestions)
        labels << suggestion.label;
    return labels;
}

} // namespace

// Qt Test runs the private slots; a slot ending in _data fills the rows for the slot of the same
// name, which then runs once per row. The functions under test are free functions from stepeditor,
// so no widget is needed.
class tst_BatchStepEditorRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localPaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("local");
        QTest::newRow("root") << u"/"_s << true;
        QTest::newRow("absolute") << u"/data"_s << true;
        // A drive path needs one letter, a colon and then a slash of either kind. The refused rows
        // further down take away one part at a time: no slash in "C:", a digit in "1:/x", two
        // characters before the colon in "s3:/bucket".
        QTest::newRow("drive slash") << u"d:/x"_s << true;
        QTest::newRow("drive backslash") << u"C:\\Users"_s << true;
        QTest::newRow("home") << u"~"_s << true;
        // The tilde counts as home on its own or before a slash; "~docs" below is therefore an
        // ordinary name and not a path.
        QTest::newRow("home child") << u"~/docs"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("remote") << u"gdrive"_s << false;
        QTest::newRow("drive alone") << u"C:"_s << false;
        QTest::newRow("tilde name") << u"~docs"_s << false;
        QTest::newRow("digit drive") << u"1:/x"_s << false;
        QTest::newRow("remote with colon") << u"s3:/bucket"_s << false;
    }
    void localPaths()
    {
        QFETCH(QString, text);
        QFETCH(bool, local);
        QCOMPARE(isLocalPath(text), local);
    }

    // An empty expected error means the text is accepted. A local path or a variable passes
    // without being a configured remote; other text is trimmed and has to match a configured name
    // exactly.
    void remoteErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blank") << u"   "_s << QString();
        QTest::newRow("configured") << u"gdrive"_s << QString();
        QTest::newRow("configured with a blank") << u"gdrive "_s << QString();
        QTest::newRow("home path") << u"~/backup"_s << QString();
        QTest::newRow("absolute path") << u"/mnt/x"_s << QString();
        QTest::newRow("drive path") << u"E:/x"_s << QString();
        QTest::newRow("variable") << u"{{step1.dst_path}}"_s << QString();
        // The match is case-sensitive here, unlike the offers in filteredRemotes: "GDRIVE" is
        // refused although "gdrive" is configured.
        QTest::newRow("other case") << u"GDRIVE"_s << u"Remote \"GDRIVE\" is not configured"_s;
        // The blanks are gone from the message too, so the user reads the name that was looked up.
        QTest::newRow("unknown, trimmed") << u" s3 "_s << u"Remote \"s3\" is not configured"_s;
        // Follows from localPaths: "C:" without a slash is no local path, so it is taken for a
        // remote name and reported with its colon.
        QTest::newRow("drive alone") << u"C:"_s << u"Remote \"C:\" is not configured"_s;
    }
    void remoteErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(getRemoteError(text, { u"gdrive"_s, u"GDrive-backup"_s }), error);
    }

    void filteredRemotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("offered");
        // The names go in as gdrive, b2, GDrive-backup and come out sorted by code unit: 'G' is
        // 0x47, 'b' 0x62 and 'g' 0x67, so the capital comes first. A locale-aware sort would give
        // another order.
        QTest::newRow("empty offers all, by character code")
            << QString() << QStringList { u"GDrive-backup"_s, u"b2"_s, u"gdrive"_s };
        // The blank in front is trimmed, and "drive" is looked for anywhere in the name in either
        // case, so it finds both "GDrive-backup" and "gdrive".
        QTest::newRow("any case inside") << u" drive"_s << QStringList { u"GDrive-backup"_s, u"gdrive"_s };
        QTest::newRow("none") << u"dropbox"_s << QStringList {};
    }
    void filteredRemotes()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, offered);
        QCOMPARE(getFilteredRemotes(text, { u"gdrive"_s, u"b2"_s, u"GDrive-backup"_s }), offered);
    }

    // The highlight wraps at both ends. With 3 rows, down from 2 gives 0 and up from 0 gives 2.
    // Index -1 stands for no highlight: down then starts at the first row and up at the last one.
    void highlightKeys_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("up");
        QTest::newRow("none") << -1 << 3 << 0 << 2;
        QTest::newRow("first") << 0 << 3 << 1 << 2;
        QTest::newRow("middle") << 1 << 3 << 2 << 0;
        QTest::newRow("last") << 2 << 3 << 0 << 1;
        // With one row both keys have to stay on index 0, the smallest case in which the wrap
        // could leave the list.
        QTest::newRow("single row") << 0 << 1 << 0 << 0;
    }
    void highlightKeys()
    {
        QFETCH(int, index);
        QFETCH(int, rows);
        QFETCH(int, down);
        QFETCH(int, up);
        QCOMPARE(nextHighlight(index, rows), down);
        QCOMPARE(previousHighlight(index, rows), up);
    }

    // The cursor is the number of characters before the caret, and edited is the zero-based index
    // of the step whose field is typed in. Steps at a lower index may be offered; the edited one
    // and later ones may not.
    void suggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("edited");
        QTest::addColumn<bool>("outputsAllowed");
        QTest::addColumn<QStringList>("labels");
        // The order matters as well: the rows compare whole lists, with the system variables first
        // and the steps after them.
        const QStringList system { u"current_date"_s, u"current_time"_s, u"current_datetime"_s, u"execution_start"_s };
        QTest::newRow("first step") << u"{{"_s << 2 << 0 << true << system;
        // Edited index 2 is step3, so step1 and step2 are offered although the list holds four
        // steps. The trailing dot belongs to the label and leads on to the choice of an output.
        QTest::newRow("third step") << u"{{"_s << 2 << 2 << true << system + QStringList { u"step1."_s, u"step2."_s };
        QTest::newRow("{{st") << u"{{st"_s << 4 << 2 << true << QStringList { u"step1."_s, u"step2."_s };
        QTest::newRow("{{cur") << u"{{cur"_s << 5 << 2 << true
                               << QStringList { u"current_date"_s, u"current_time"_s, u"current_datetime"_s };
        QTest::newRow("{{e") << u"{{e"_s << 3 << 2 << true << QStringList { u"execution_start"_s };
        // A blank after the braces ends the offer: the typed part is " cur", which starts no
        // variable name. The caret at 6 stands behind the "r".
        QTest::newRow("space") << u"{{ cur"_s << 6 << 2 << true << QStringList {};
        // The caret at 16 is behind the closing braces (2 + 12 + 2 characters), so no expression
        // is open any more.
        QTest::newRow("closed") << u"{{current_date}}"_s << 16 << 2 << true << QStringList {};
        QTest::newRow("one character") << u"{"_s << 1 << 2 << true << QStringList {};
        QTest::newRow("outputs of a mkdir")
            << u"{{step1."_s << 8 << 2 << true
            << QStringList { u"is_success"_s, u"full_path"_s, u"folder_name"_s, u"created_at"_s };
        QTest::newRow("prefix") << u"{{step1.f"_s << 9 << 2 << true << QStringList { u"full_path"_s, u"folder_name"_s };
        QTest::newRow("edited step itself") << u"{{step3."_s << 8 << 2 << true << QStringList {};
        QTest::newRow("later step") << u"{{step4."_s << 8 << 2 << true << QStringList {};
        // The step comes earlier and so may be referred to, yet there is nothing to list.
        // errorLines shows the other half: an output typed by hand for such a step is accepted.
        QTest::newRow("delete file has no listed outputs") << u"{{step2."_s << 8 << 2 << true << QStringList {};
        // Just the text before the caret counts: at 7 that is "a/{{cur", and the "/b" behind it
        // does not disturb the prefix "cur".
        QTest::newRow("cursor inside earlier text")
            << u"a/{{cur/b"_s << 7 << 2 << true
            << QStringList { u"current_date"_s, u"current_time"_s, u"current_datetime"_s };
        // A field whose parameter is an option: the runner refuses earlier outputs there.
        QTest::newRow("option: no steps") << u"{{"_s << 2 << 2 << false << system;
        QTest::newRow("option: no outputs") << u"{{step1."_s << 8 << 2 << false << QStringList {};
    }
    void suggestions()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(int, edited);
        QFETCH(bool, outputsAllowed);
        QFETCH(QStringList, labels);
        // The four types are chosen for the rows: mkdir has listed outputs, deleteFile has none,
        // copyFolder is the step edited in most rows, and sync stands behind it as the step that
        // must not be offered.
        const QList<BatchEditorStep> steps { editorRulesStep(BatchStepType::mkdir, u"step1"_s),
                                             editorRulesStep(BatchStepType::deleteFile, u"step2"_s),
                                             editorRulesStep(BatchStepType::copyFolder, u"step3"_s),
                                             editorRulesStep(BatchStepType::sync, u"step4"_s) };
        QCOMPARE(labelsOf(computeSuggestions(text, cursor, steps, edited, outputsAllowed)), labels);
    }

    void suggestionTexts()
    {
        const QList<BatchEditorStep> steps { editorRulesStep(BatchStepType::copyFolder, u"step1"_s),
                                             editorRulesStep(BatchStepType::mkdir, u"step2"_s) };
        // Edited index 2 lies just past this list of two, so both steps count as earlier ones.
        // That makes four system variables plus two steps, six in all, with the first step at
        // index 4.
        const QList<VarSuggestion> found = computeSuggestions(u"{{"_s, 2, steps, 2, true);
        QCOMPARE(found.size(), 6);
        QCOMPARE(found.at(0), (VarSuggestion { u"current_date"_s, u"current_date}}"_s, u"Today (yyyy-MM-dd)"_s }));
        // A step's insertion has no closing braces, because an output name still has to follow the
        // dot. A system variable and an output are complete and bring their "}}" along.
        QCOMPARE(found.at(4), (VarSuggestion { u"step1."_s, u"step1."_s, u"Copy Folder outputs"_s }));
        const QList<VarSuggestion> outputs = computeSuggestions(u"{{step2.full"_s, 12, steps, 2, true);
        QCOMPARE(
            outputs,
            (QList<VarSuggestion> { { u"full_path"_s, u"full_path}}"_s, u"Full path of the created directory"_s } }));
        InterfaceLanguage::instance().setLocale(u"de"_s);
        // The language is shared by the whole process, and a failed QCOMPARE returns from the slot
        // at once. The guard puts English back on either way, so later tests keep their English
        // texts.
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        // The steps were built while English was set and are reused here, yet the description is
        // German: its wording is worked out at the time of the call.
        QCOMPARE(computeSuggestions(u"{{"_s, 2, steps, 2, true).at(4).description, u"Ausgaben von Ordner kopieren"_s);
    }

    // The rows split along the first character: keys with a leading underscore hold options and
    // refuse outputs of earlier steps, while the plain ones hold paths, patterns or remotes and
    // take them.
    void parameterKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("takesOutputs");
        for (const char *key : { "path", "src_path", "dst_path", "pattern", "remote" })
            QTest::newRow(key) << QString::fromLatin1(key) << true;
        for (const char *key : { "_flags", "_flagValues", "_customFlags", "_include", "_exclude", "_minAge", "_maxSize",
                                 "_bwLimit", "_transfers" })
            QTest::newRow(key) << QString::fromLatin1(key) << false;
    }
    void parameterKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, takesOutputs);
        QCOMPARE(parameterTakesStepOutputs(key), takesOutputs);
    }

    // What gets replaced runs from behind the last "{{" before the caret, or from behind the dot
    // once a step is named, up to the caret. The caret then lands right behind the inserted text.
    void insertion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("insertion");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("resultCursor");
        QTest::newRow("step id") << u"{{st"_s << 4 << u"step1."_s << u"{{step1."_s << 8;
        // Just "fu" is replaced, so "{{step1." stays with its 8 characters; the insertion adds 9 +
        // 2, which puts the caret at 19.
        QTest::newRow("output after the dot")
            << u"{{step1.fu"_s << 10 << u"full_path}}"_s << u"{{step1.full_path}}"_s << 19;
        // Text behind the caret is kept: the 4 characters "a/{{" plus 14 inserted ones give caret
        // 18, and "/b" follows it.
        QTest::newRow("tail kept") << u"a/{{cur/b"_s << 7 << u"current_date}}"_s << u"a/{{current_date}}/b"_s << 18;
        // The finished {{x}} in front must stay untouched. The open expression begins at 6, so 8
        // characters are kept, 17 are inserted and the caret ends at 25.
        QTest::newRow("last opening counts")
            << u"{{x}}/{{ex"_s << 10 << u"execution_start}}"_s << u"{{x}}/{{execution_start}}"_s << 25;
    }
    void insertion()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, insertion);
        QFETCH(QString, result);
        QFETCH(int, resultCursor);
        // The three parts are label, insertion and description. The description is left empty, as
        // it has no place in the resulting text.
        const TextWithCursor inserted = insertSuggestion(text, cursor, { insertion, insertion, QString() });
        QCOMPARE(inserted.text, result);
        QCOMPARE(inserted.cursor, resultCursor);
    }

    // An empty list of lines means the text is valid. Otherwise a line quotes the whole expression
    // and then gives the reason, and the reason depends on whether the syntax, the step or the
    // output is at fault.
    void errorLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("edited");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("plain text") << u"backup/photos"_s << 1 << QStringList {};
        QTest::newRow("system variable") << u"{{current_date}}"_s << 0 << QStringList {};
        QTest::newRow("unknown name") << u"{{today}}"_s << 0 << QStringList { u"{{today}}: Invalid variable syntax"_s };
        // Edited index 0 is step1 itself. A step cannot read its own output, so it gets the same
        // message as a step that is missing or comes later.
        QTest::newRow("own output in the first step")
            << u"{{step1.full_path}}"_s << 0
            << QStringList { u"{{step1.full_path}}: Step \"step1\" does not exist or comes after this step"_s };
        QTest::newRow("earlier output") << u"x/{{step1.full_path}}"_s << 1 << QStringList {};
        // Here the step exists and comes earlier, so the check gets as far as the output name:
        // mkdir declares no file_count.
        QTest::newRow("undeclared output")
            << u"{{step1.file_count}}"_s << 1
            << QStringList { u"{{step1.file_count}}: Step \"step1\" does not output variable \"file_count\""_s };
        // The field shows the engine's verdict, which accepts what a Delete File step reports.
        QTest::newRow("delete file outputs") << u"{{step2.deleted_path}}"_s << 2 << QStringList {};
    }
    void errorLines()
    {
        QFETCH(QString, text);
        QFETCH(int, edited);
        QFETCH(QStringList, lines);
        const QList<BatchEditorStep> steps { editorRulesStep(BatchStepType::mkdir, u"step1"_s),
                                             editorRulesStep(BatchStepType::deleteFile, u"step2"_s),
                                             editorRulesStep(BatchStepType::copyFolder, u"step3"_s) };
        QCOMPARE(getValidationErrors(text, steps, edited), lines);
    }

    // The edited step is a Copy Folder step that becomes a Sync step in each row. Its name follows
    // the change if it equals the old operation's title in one of the interface languages; another
    // name is the user's own and stays.
    void carryOver_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("newName");
        QTest::newRow("default title follows") << u"en"_s << u"Copy Folder"_s << u"Sync"_s;
        QTest::newRow("own name kept") << u"en"_s << u"Nightly"_s << u"Nightly"_s;
        QTest::newRow("blank kept") << u"en"_s << QString() << QString();
        // A default name in any language is the operation's name, and the new one is in today's language.
        QTest::newRow("German default title follows") << u"de"_s << u"Ordner kopieren"_s << u"Synchronisieren"_s;
        QTest::newRow("English default title follows in German") << u"de"_s << u"Copy Folder"_s << u"Synchronisieren"_s;
        QTest::newRow("Japanese default title follows in German")
            << u"de"_s << u"フォルダをコピー"_s << u"Synchronisieren"_s;
        QTest::newRow("German default title follows in Japanese") << u"ja"_s << u"Ordner kopieren"_s << u"同期"_s;
        // "Verschieben" is a title as well, but that of Move and not of Copy Folder, so it counts
        // as a name the user chose.
        QTest::newRow("another operation's name kept") << u"de"_s << u"Verschieben"_s << u"Verschieben"_s;
        QTest::newRow("own name kept in German") << u"de"_s << u"Nightly"_s << u"Nightly"_s;
    }
    void carryOver()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, newName);
        InterfaceLanguage::instance().setLocale(language);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        // The fields are filled with values of their own, so that a field wrongly reset and a
        // field wrongly kept both show up in the comparison at the end.
        BatchEditorStep old = editorRulesStep(BatchStepType::copyFolder, u"step4"_s);
        old.order = 3;
        old.name = name;
        old.srcRemote = u"gdrive"_s;
        old.srcPath = u"photos"_s;
        old.dstRemote = u"s3"_s;
        old.dstPath = u"backup"_s;
        old.remote = u"r"_s;
        old.path = u"p"_s;
        old.folderName = u"f"_s;
        old.pattern = u"*.txt"_s;
        old.description = u"mine"_s;
        old.flags = { u"--backup-dir"_s, u"--checksum"_s };
        old.syncFlags = { u"--delete-after"_s };
        old.flagValues = { { u"--backup-dir"_s, u"old"_s } };
        old.dryRun = true;
        old.customFlags = u"--retries 5"_s;
        old.transfers = u"8"_s;
        old.checkers = u"16"_s;
        old.bwLimit = u"1M"_s;
        old.include = u"*.jpg"_s;
        old.exclude = u"*.tmp"_s;
        old.minAge = u"1d"_s;
        old.maxAge = u"2d"_s;
        old.minSize = u"1K"_s;
        old.maxSize = u"1G"_s;
        old.sleepSeconds = 99;
        old.errorPolicy = u"retry"_s;
        old.retryCount = 7;
        old.retryDelaySec = 5;
        old.leaveRoot = false;

        // Starting from a copy of the old step makes the rule strict: whatever is not changed
        // below has to be carried over, such as the id, order, endpoints, flags, filters, limits
        // and retry settings.
        BatchEditorStep expected = old;
        expected.type = BatchStepType::sync;
        expected.name = newName;
        // The description is replaced even where the name is kept: "mine" gives way to the new
        // operation's text in the language set above.
        expected.description
            = BatchCatalogue::operationDescription(BatchStepType::sync, *AppLocalizations::of(nullptr));
        // These fields do not survive the change. The chosen flags stay while the values typed for
        // them go, and dry run, the sleep time and leaveRoot return to false, 10 and true.
        expected.folderName.clear();
        expected.pattern.clear();
        expected.flagValues.clear();
        expected.dryRun = false;
        expected.sleepSeconds = 10;
        expected.leaveRoot = true;
        QCOMPARE(changeOperation(old, BatchStepType::sync), expected);
    }

    // Blanks around the number, a leading zero and a plus sign are accepted; zero, negative
    // numbers, fractions and text are not. As accepted values start at 1, the table can use -1 for
    // "no change" without a clash.
    void sleepParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: no change
        QTest::newRow("plain") << u"30"_s << 30;
        QTest::newRow("blanks") << u" 30 "_s << 30;
        QTest::newRow("leading zero") << u"030"_s << 30;
        QTest::newRow("plus sign") << u"+5"_s << 5;
        QTest::newRow("large") << u"86400"_s << 86400;
        QTest::newRow("zero") << u"0"_s << -1;
        QTest::newRow("negative") << u"-5"_s << -1;
        QTest::newRow("letters") << u"abc"_s << -1;
        QTest::newRow("fraction") << u"1.5"_s << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void sleepParse()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(parseSleepSeconds(text).value_or(-1), seconds);
    }

    // Differs from the sleep time in its lower bound: zero is a valid retry number. Negative input
    // is refused, so -1 remains free to mean "no change".
    void errorPolicyParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number"); // -1: no change
        QTest::newRow("zero") << u"0"_s << 0;
        QTest::newRow("blanks") << u" 12 "_s << 12;
        QTest::newRow("no upper bound") << u"100000"_s << 100000;
        QTest::newRow("negative") << u"-1"_s << -1;
        QTest::newRow("letters") << u"x"_s << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void errorPolicyParse()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(parseRetryNumber(text).value_or(-1), number);
    }

    // Type and refusal travel as integers and are cast back in the test. A path is judged by where
    // it ends up within the remote, and only for steps that delete.
    void refusedPaths_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("refusal");
        const int none = int(PathRefusal::none);
        const int root = int(PathRefusal::root);
        const int above = int(PathRefusal::aboveRoot);
        QTest::newRow("delete inside") << int(BatchStepType::delete_) << u"old/logs"_s << none;
        QTest::newRow("delete empty") << int(BatchStepType::delete_) << QString() << root;
        QTest::newRow("purge slash") << int(BatchStepType::purge) << u"/"_s << root;
        // Goes one level down and one up again, so it names the root although it is neither empty
        // nor a slash.
        QTest::newRow("purge back to root") << int(BatchStepType::purge) << u"a/.."_s << root;
        QTest::newRow("purge blanks") << int(BatchStepType::purge) << u"  "_s << root;
        QTest::newRow("delete file above") << int(BatchStepType::deleteFile) << u"../x.txt"_s << above;
        // The depth runs 1, 0, -1: the path leaves the root on the way, and going down into "b"
        // afterwards does not make up for it.
        QTest::newRow("purge above later") << int(BatchStepType::purge) << u"a/../../b"_s << above;
        QTest::newRow("rmdirs root") << int(BatchStepType::rmdirs) << QString() << root;
        QTest::newRow("rmdirs slash") << int(BatchStepType::rmdirs) << u"/"_s << root;
        QTest::newRow("rmdirs inside") << int(BatchStepType::rmdirs) << u"old"_s << none;
        QTest::newRow("rmdirs above") << int(BatchStepType::rmdirs) << u".."_s << above;
        QTest::newRow("copy is no deletion") << int(BatchStepType::mkdir) << u"../x"_s << none;
        // The folder a variable stands for is not known while editing, so the editor raises no
        // objection here.
        QTest::newRow("variable decided at run") << int(BatchStepType::purge) << u"{{step1.full_path}}"_s << none;
    }
    void refusedPaths()
    {
        QFETCH(int, type);
        QFETCH(QString, path);
        QFETCH(int, refusal);
        BatchEditorStep step = editorRulesStep(static_cast<BatchStepType>(type), u"step2"_s);
        step.remote = u"gdrive"_s;
        step.path = path;
        QCOMPARE(int(pathRefusal(step)), refusal);
    }
};

// Creates the application object and runs the slots. The moc file has to be included below,
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_BatchStepEditorRules)
#include "tst_BatchStepEditorRules.moc"
