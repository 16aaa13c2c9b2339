// The batch editor's step model against the engine's steps, files and templates: conversions both ways on
// random steps, the catalogues, the command lines and exported scripts (run under bash with a stand-in
// rclone), file names, import forms and user templates in a real preference file.
#include "controller/batch/BatchCommandLine.h"
#include "controller/batch/BatchEditorStep.h"
#include "controller/batch/BatchFile.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/batch/BatchTemplate.h"
#include "l10n/AppLocalizations.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

// Lets a whole step travel in a QVariant and so serve as a test column in compactForms_data and
// goldenCommandLines_data. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(BatchEditorStep)

namespace {

// Texts that break naive quoting and JSON: quotes, shell expansions, backslashes, line breaks, CJK.
QString randomText(QRandomGenerator &random, bool allowEmpty = true)
{
    // Pieces are joined whole, so a surrogate pair or a reference such as {{step1.dst_path}} is
    // never cut. Neighbours can still combine, for example a backslash before a quote, which is
    // where naive escaping goes wrong.
    static const QStringList pieces { u"a"_s,
                                      u"Z9"_s,
                                      u" "_s,
                                      u"'"_s,
                                      u"\""_s,
                                      u"$(x)"_s,
                                      u"`y`"_s,
                                      u"\\"_s,
                                      u"/"_s,
                                      u":"_s,
                                      u"\n"_s,
                                      u"日本"_s,
                                      u"{{step1.dst_path}}"_s,
                                      u"--"_s,
                                      u"*"_s,
                                      u"é"_s,
                                      u"\t"_s,
                                      u"😀"_s };
    // The upper bound is exclusive, so this gives 0 to 5 pieces, or 1 to 5 when the text may not
    // be empty.
    const int count = int(random.bounded(allowEmpty ? 0 : 1, 6));
    QString text;
    for (int i = 0; i < count; ++i)
        text += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
    // A text of blanks, tabs and line breaks alone would be empty once trimmed. The "n" in front
    // makes non-empty hold after trimming as well, which the job names in the export test depend
    // on.
    if (!allowEmpty && text.trimmed().isEmpty())
        text = u"n"_s + text;
    return text;
}

// Starts from the type's defaults and overwrites the fields with values drawn from the caller's
// generator. With a fixed seed the same steps come out on every run, so a reported index leads
// back to its step. Adding or moving a draw changes every step that follows.
BatchEditorStep randomStep(QRandomGenerator &random, const QList<BatchStepType> &types, int index)
{
    BatchEditorStep step = BatchEditorStep::fromType(types.at(int(random.bounded(qsizetype(types.size())))));
    step.id = u"step"_s + QString::number(index + 1);
    step.order = index;
    // The "N" keeps the name from being blank. A blank name is read back as the type's own name,
    // so such a step would not survive a round trip unchanged.
    step.name = u"N"_s + randomText(random);
    // Either a text that is not blank or the description that came with the type.
    step.description = random.bounded(2) ? randomText(random, false) : step.description;
    // Pointers to members let one loop fill all text fields. A text field added to the step is
    // covered by the round-trip tests only once it is listed here.
    QString BatchEditorStep::*texts[]
        = { &BatchEditorStep::srcRemote,  &BatchEditorStep::srcPath,  &BatchEditorStep::dstRemote,
            &BatchEditorStep::dstPath,    &BatchEditorStep::remote,   &BatchEditorStep::path,
            &BatchEditorStep::folderName, &BatchEditorStep::pattern,  &BatchEditorStep::customFlags,
            &BatchEditorStep::transfers,  &BatchEditorStep::checkers, &BatchEditorStep::bwLimit,
            &BatchEditorStep::include,    &BatchEditorStep::exclude,  &BatchEditorStep::minAge,
            &BatchEditorStep::maxAge,     &BatchEditorStep::minSize,  &BatchEditorStep::maxSize };
    for (QString BatchEditorStep::*field : texts)
        step.*field = randomText(random);
    const QList<FlagInfo> &catalogue = BatchCatalogue::flags();
    // Draws 0 to 3 flags. The same flag may come twice, which the list keeps. About half get a
    // value, whether or not the flag takes one, and a repeated flag keeps the value drawn last.
    for (int i = int(random.bounded(4)); i > 0; --i) {
        const QString flag = catalogue.at(int(random.bounded(qsizetype(catalogue.size())))).name;
        step.flags << flag;
        if (random.bounded(2))
            step.flagValues.insert(flag, randomText(random));
    }
    if (random.bounded(2))
        step.syncFlags << u"--delete-after"_s;
    step.dryRun = random.bounded(2);
    step.sleepSeconds = int(random.bounded(0, 100000));
    step.errorPolicy = QStringList { u"stop"_s, u"skip"_s, u"retry"_s }.at(int(random.bounded(3)));
    step.retryCount = int(random.bounded(0, 20));
    step.retryDelaySec = int(random.bounded(0, 600));
    step.leaveRoot = random.bounded(2);
    return step;
}

// Builds a step from its type's defaults and lets the caller change only what matters to the case,
// so the expected steps below follow the defaults without repeating them.
BatchEditorStep stepOf(BatchStepType type, const std::function<void(BatchEditorStep &)> &fill)
{
    BatchEditorStep step = BatchEditorStep::fromType(type);
    fill(step);
    return step;
}

// Packs id, order and type into one text for each step, such as "step2@1:deleteFile", so a single
// list comparison covers numbering, order and type together.
QStringList idsOf(const QList<BatchEditorStep> &steps)
{
    QStringList ids;
    for (const BatchEditorStep &step : steps)
        ids << step.id + u"@"_s + QString::number(step.order) + u":"_s + BatchStepTypeExtension::storedName(step.type);
    return ids;
}

} // namespace

// The tests have no shared fixture: each builds its own steps, and those that need files use a
// temporary folder of their own. The random tests use fixed seeds, so a failure repeats.
class tst_BatchEditorModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The last column is the number of flags the catalogue allows for the type, so allowing one
    // more flag for a type listed here means raising its number.
    void defaultsOfEachType_data()
    {
        QTest::addColumn<BatchStepType>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("allowedFlags");
        QTest::newRow("sleep") << BatchStepType::sleep << u"Sleep"_s << u"Pause for a specified duration."_s
                               << u"sleep"_s << 0;
        QTest::newRow("copyFolder") << BatchStepType::copyFolder << u"Copy Folder"_s
                                    << u"Copy folder content to destination."_s << u"copy"_s << 30;
        QTest::newRow("sync") << BatchStepType::sync << u"Sync"_s << u"Synchronize destination with source."_s
                              << u"sync"_s << 30;
        QTest::newRow("move") << BatchStepType::move << u"Move"_s << u"Move files/folders to destination."_s
                              << u"move"_s << 31;
        QTest::newRow("check") << BatchStepType::check << u"Check"_s << u"Verify source and destination consistency."_s
                               << u"check"_s << 11;
        QTest::newRow("rename") << BatchStepType::rename << u"Rename"_s << u"Rename by moving to new path."_s
                                << u"moveto"_s << 2;
        QTest::newRow("delete") << BatchStepType::delete_ << u"Delete"_s
                                << u"Remove files in path with filter support."_s << u"delete"_s << 12;
        QTest::newRow("rmdirs") << BatchStepType::rmdirs << u"Rmdirs"_s << u"Remove empty directories recursively."_s
                                << u"rmdirs"_s << 1;
        QTest::newRow("filelist") << BatchStepType::filelist << u"File List"_s << u"List files and folders from path."_s
                                  << u"lsf"_s << 0;
        QTest::newRow("legacy copy") << BatchStepType::copy << u"Copy"_s << u"Legacy copy type."_s << u"copy"_s << 0;
    }

    // Checks both places that describe a type: the step that fromType builds and the catalogue's
    // entry. The checks without a column, from the id to the empty flag lists, hold for every
    // listed type alike.
    void defaultsOfEachType()
    {
        QFETCH(BatchStepType, type);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, command);
        QFETCH(int, allowedFlags);
        const BatchEditorStep step = BatchEditorStep::fromType(type);
        QCOMPARE(step.name, name);
        QCOMPARE(step.description, description);
        QCOMPARE(step.id, u"step1"_s);
        QCOMPARE(step.order, 0);
        QCOMPARE(step.sleepSeconds, 10);
        QCOMPARE(step.errorPolicy, u"stop"_s);
        QCOMPARE(step.retryCount, 3);
        QCOMPARE(step.retryDelaySec, 30);
        QVERIFY(step.leaveRoot);
        QVERIFY(!step.dryRun);
        QVERIFY(step.flags.isEmpty() && step.syncFlags.isEmpty() && step.flagValues.isEmpty());
        QCOMPARE(BatchCatalogue::operation(type).type, type);
        QCOMPARE(BatchCatalogue::operation(type).command, command);
        QCOMPARE(BatchCatalogue::operation(type).allowedFlags.size(), allowedFlags);
    }

    void catalogueCoversEveryOfferedFlag()
    {
        QCOMPARE(BatchCatalogue::flags().size(), 49);
        QCOMPARE(BatchCatalogue::offeredTypes().size(), 13);
        QVERIFY(!BatchCatalogue::offeredTypes().contains(BatchStepType::copy));
        // Goes through every type, the legacy copy included, though it is not offered. A type may
        // name only flags that the catalogue can describe; otherwise flagInfo would have nothing
        // to return for it.
        for (const BatchStepType type : BatchStepTypeExtension::allTypes()) {
            const OperationMeta &meta = BatchCatalogue::operation(type);
            for (const QString &flag : meta.allowedFlags + meta.syncFlags)
                QVERIFY2(BatchCatalogue::flagInfo(flag).has_value(), qPrintable(flag));
        }
        // The flag for deleting empty source folders must come directly after the one for creating
        // them. If the list had neither, indexOf would give -1 on both sides and the check would
        // compare -1 with 0 and fail.
        QCOMPARE(BatchCatalogue::operation(BatchStepType::move).allowedFlags.indexOf(u"--delete-empty-src-dirs"_s),
                 BatchCatalogue::operation(BatchStepType::move).allowedFlags.indexOf(u"--create-empty-src-dirs"_s) + 1);
        // valueKind is itself optional, so the expected text is wrapped as well. A flag without a
        // kind would differ from it and not be read as an empty text.
        QCOMPARE(BatchCatalogue::flagInfo(u"--min-age"_s)->valueKind, std::optional(u"Duration"_s));
        QCOMPARE(BatchCatalogue::flagInfo(u"--checkers"_s)->valueKind, std::optional(u"int"_s));
        QVERIFY(!BatchCatalogue::takesValue(u"--checksum"_s));
        // The number of transfers has a field of its own in the step, and takesValue answers no
        // for the flag.
        QVERIFY(!BatchCatalogue::takesValue(u"--transfers"_s));
        const auto outputs = BatchCatalogue::outputVariables(u"copyFolder"_s);
        QCOMPARE(outputs.size(), 4);
        QCOMPARE(outputs.first().first, u"is_success"_s);
        QCOMPARE(outputs.last().first, u"dst_path"_s);
        QVERIFY(BatchCatalogue::outputVariables(u"deleteFile"_s).isEmpty());
    }

    // Follows a copy step and a mkdir step into the engine's form, where every parameter is a
    // string under a key. A type's step carries the keys that type uses, empty ones included, and
    // leaves out those of other types.
    void engineStepCarriesTheTypesKeysOnly()
    {
        BatchEditorStep copy = BatchEditorStep::fromType(BatchStepType::copyFolder);
        copy.flags = { u"--checksum"_s };
        const QMap<QString, QString> p = copy.toBatchStep(4).parameters;
        // Lists and maps are stored as JSON text because the engine's parameters hold strings
        // only. Empty ones are written as "[]" and "{}" and not left out.
        QCOMPARE(p.value(u"_flags"_s), u"[\"--checksum\"]"_s);
        QCOMPARE(p.value(u"_syncFlags"_s), u"[]"_s);
        QCOMPARE(p.value(u"_flagValues"_s), u"{}"_s);
        QCOMPARE(p.value(u"leave_root"_s), u"true"_s);
        for (const QString &key : { u"src_remote"_s, u"src_path"_s, u"dst_remote"_s, u"dst_path"_s })
            QVERIFY(p.contains(key));
        for (const QString &key : { u"remote"_s, u"path"_s, u"sleep_seconds"_s })
            QVERIFY(!p.contains(key));
        // The order is the argument passed in, not the step's own field, which is still 0 here.
        // Callers number the steps as they convert them.
        QCOMPARE(copy.toBatchStep(4).order, 4);

        BatchEditorStep mkdir = BatchEditorStep::fromType(BatchStepType::mkdir);
        mkdir.path = u"backup"_s;
        mkdir.folderName = u"x"_s;
        // Path and folder name become one path, backup/x, and no folder_name key is kept. On the
        // way back the last part is split off again as the folder name. With an empty path the
        // result is plain x, without a leading slash.
        const BatchStep engine = mkdir.toBatchStep(0);
        // The engine makes the folder the preview shows, backup/x; the editor gets its fields back.
        QCOMPARE(engine.parameters.value(u"path"_s), u"backup/x"_s);
        QVERIFY(!engine.parameters.contains(u"folder_name"_s));
        QCOMPARE(BatchEditorStep::fromBatchStep(engine).folderName, u"x"_s);
        QCOMPARE(BatchEditorStep::fromBatchStep(engine).path, u"backup"_s);
        mkdir.path.clear();
        QCOMPARE(mkdir.toBatchStep(0).parameters.value(u"path"_s), u"x"_s);
    }

    // Each row puts one parameter into a delete step and names the one field to look at. Together
    // they show that a value which cannot be read falls back to the field's default and does not
    // make the whole step fail.
    void readsEngineParametersWithDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The key is one the editor does not know, so the step has no name at all and takes that
        // of its type.
        QTest::newRow("no name") << u"_other"_s << u""_s << u"name"_s << u"Delete"_s;
        QTest::newRow("blank name") << u"_name"_s << u"   "_s << u"name"_s << u"Delete"_s;
        QTest::newRow("retry count not a number") << u"retry_count"_s << u"abc"_s << u"retryCount"_s << u"3"_s;
        QTest::newRow("leave root in capitals") << u"leave_root"_s << u"FALSE"_s << u"leaveRoot"_s << u"false"_s;
        // Text that is not JSON is split at blanks, so two blanks in a row make no empty entry.
        // The next row is valid JSON of the wrong kind, and that gives no flags at all.
        QTest::newRow("flags not JSON") << u"_flags"_s << u"--a  --b"_s << u"flags"_s << u"--a,--b"_s;
        QTest::newRow("flags an object") << u"_flags"_s << u"{}"_s << u"flags"_s << u""_s;
        QTest::newRow("flag values not JSON") << u"_flagValues"_s << u"[1"_s << u"flagValues"_s << u""_s;
        QTest::newRow("sleep not a number") << u"sleep_seconds"_s << u"x"_s << u"sleepSeconds"_s << u"10"_s;
    }

    void readsEngineParametersWithDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const BatchEditorStep step
            = BatchEditorStep::fromBatchStep({ u"s7"_s, BatchStepType::delete_, { { key, value } }, 6 });
        QCOMPARE(step.id, u"s7"_s);
        QCOMPARE(step.order, 6);
        // Turns every field under test into text so that a row can pick one by name. value() gives
        // an empty string for a key it lacks, so a new row must use one of the names listed here.
        const QMap<QString, QString> actual {
            { u"name"_s, step.name },
            { u"retryCount"_s, QString::number(step.retryCount) },
            { u"leaveRoot"_s, step.leaveRoot ? u"true"_s : u"false"_s },
            { u"flags"_s, step.flags.join(u',') },
            { u"flagValues"_s, QStringList(step.flagValues.keys()).join(u',') },
            { u"sleepSeconds"_s, QString::number(step.sleepSeconds) },
        };
        QCOMPARE(actual.value(field), expected);
    }

    // Every field comes back through the engine's step and its stored text, whatever the type.
    void engineStepRoundTripsRandomSteps()
    {
        // The fixed seed makes all 400 steps the same on every run. Order and id follow i % 9,
        // which keeps them in the range of a short job.
        QRandomGenerator random(20261215);
        for (int i = 0; i < 400; ++i) {
            const BatchEditorStep step = randomStep(random, BatchStepTypeExtension::allTypes(), i % 9);
            // The whole way a saved step takes: editor step to engine step, engine step to stored
            // text, text back to engine step, and from there to the editor below. A field lost at
            // any station shows up as a difference.
            const QList<BatchStep> stored = decodeBatchSteps(encodeBatchSteps({ step.toBatchStep(i % 9) })).steps;
            QCOMPARE(stored.size(), 1);
            BatchEditorStep expected = step;
            // The stored text reads the legacy copy as the folder copy it always was.
            if (step.type == BatchStepType::copy)
                expected.type = BatchStepType::copyFolder;
            const BatchEditorStep back = BatchEditorStep::fromBatchStep(stored.first());
            // Compares whole steps and reports the iteration and the type, which with the fixed
            // seed is enough to find the failing step again.
            if (!(back == expected))
                QFAIL(qPrintable(u"step "_s + QString::number(i) + u" of type "_s
                                 + BatchStepTypeExtension::storedName(step.type) + u" changed"_s));
        }
    }

    void exportMapRoundTripsRandomSteps()
    {
        QRandomGenerator random(7);
        QList<BatchStepType> types = BatchStepTypeExtension::allTypes();
        // The legacy copy is left out because this test expects every step back unchanged, and the
        // stored text of that type is read as a folder copy.
        types.removeAll(BatchStepType::copy);
        for (int i = 0; i < 400; ++i) {
            BatchEditorStep step = randomStep(random, types, i % 5);
            // A step in the full form keeps whatever id it carries when it is read alone.
            // Numbering by position is done later, when a whole file is imported.
            step.id = u"kept-"_s + QString::number(i);
            const Json map = step.toExportMap();
            // The number of keys in the exported form. A field added to the export changes it, and
            // the reading side has to learn the same key, or the comparison below fails. The order
            // is left out, because the place in the list gives it back.
            QCOMPARE(map.size(), size_t(31));
            QVERIFY(!map.contains("order"));
            // Goes through real text, so escaping is tested too. The strict handler throws on
            // invalid UTF-8 where others would replace it quietly, so a damaged text cannot pass
            // as a round trip.
            const BatchEditorStep back = BatchEditorStep::fromImportMap(
                Json::parse(map.dump(2, ' ', false, Json::error_handler_t::strict)), i % 5);
            QVERIFY2(back == step, qPrintable(QString::number(i)));
        }
    }

    // Two forms are accepted: a compact one with op, src, srcR and the like, and the full one with
    // type and the step's own field names. The index is the step's place in the file and supplies
    // its order.
    void compactForms_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("index");
        QTest::addColumn<BatchEditorStep>("expected");
        // The op is matched without regard to case. The id "x" is dropped in the compact form and
        // replaced by one made from the index, 2 giving step3. A type that works on one path still
        // takes it from src, which fills path and srcPath alike.
        QTest::newRow("delete file from src") << uR"({"op": "DeleteFile", "src": "logs", "id": "x"})"_s << 2
                                              << stepOf(BatchStepType::deleteFile, [](BatchEditorStep &s) {
                                                     s.id = u"step3"_s;
                                                     s.order = 2;
                                                     s.path = u"logs"_s;
                                                     s.srcPath = u"logs"_s;
                                                 });
        QTest::newRow("copyfile is a folder copy")
            << uR"({"op": "copyfile"})"_s << 0 << BatchEditorStep::fromType(BatchStepType::copyFolder);
        QTest::newRow("no op") << u"{}"_s << 0 << BatchEditorStep::fromType(BatchStepType::copyFolder);
        // flags may be a single string, which becomes a list of one. The source remote and path
        // are also copied to remote and path, so both sets of fields are filled.
        QTest::newRow("rename with one flag and retry")
            << uR"({"op": "rename", "name": "R", "desc": "D", "srcR": "a", "src": "b", "dstR": "c", "dst": "d",
                    "flags": "--checksum", "error": "retry"})"_s
            << 0 << stepOf(BatchStepType::rename, [](BatchEditorStep &s) {
                   s.name = u"R"_s;
                   s.description = u"D"_s;
                   s.srcRemote = s.remote = u"a"_s;
                   s.srcPath = s.path = u"b"_s;
                   s.dstRemote = u"c"_s;
                   s.dstPath = u"d"_s;
                   s.flags = { u"--checksum"_s };
                   s.errorPolicy = u"retry"_s;
               });
        // Each value is read for itself: "45" as text counts as a number, "x" leaves the retry
        // count at 3, and null leaves a field at its default. Booleans are not taken from text, so
        // "no" leaves leaveRoot on and "true" leaves dryRun off.
        QTest::newRow("full form with strings and nulls")
            << uR"({"type": "sleep", "sleepSeconds": "45", "retryCount": "x", "flags": null, "leaveRoot": "no",
                    "dryRun": "true", "stepName": "Nap", "path": null})"_s
            << 1 << stepOf(BatchStepType::sleep, [](BatchEditorStep &s) {
                   s.id = u"step2"_s;
                   s.order = 1;
                   s.name = u"Nap"_s;
                   s.sleepSeconds = 45;
               });
        QTest::newRow("unknown full type")
            << uR"({"type": "teleport"})"_s << 0 << BatchEditorStep::fromType(BatchStepType::copyFolder);
    }

    void compactForms()
    {
        QFETCH(QString, json);
        QFETCH(int, index);
        QFETCH(BatchEditorStep, expected);
        const BatchEditorStep step = BatchEditorStep::fromImportMap(Json::parse(json.toStdString()), index);
        // Compares the exported texts, so a failure shows the differing fields and not just two
        // unequal objects. The export has no order, hence the separate check below.
        QCOMPARE(step.toExportMap().dump(), expected.toExportMap().dump());
        QCOMPARE(step.order, expected.order);
    }

    // Changes the copy's list and map and then looks at the original. The editor can therefore
    // alter a copied step without touching the one it came from.
    void copiesAreIndependent()
    {
        BatchEditorStep step = BatchEditorStep::fromType(BatchStepType::sync);
        step.flags = { u"--checksum"_s };
        BatchEditorStep copy = step.copy();
        copy.flags << u"--update"_s;
        copy.flagValues.insert(u"--suffix"_s, u".bak"_s);
        QCOMPARE(step.flags, QStringList { u"--checksum"_s });
        QVERIFY(step.flagValues.isEmpty());
    }

    // After a named remote the path loses its leading slash, and a drive ending in a slash is
    // joined with just one. A blank remote counts as none, which leaves the trimmed path.
    void joinsRemoteAndPath_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("remote and rooted path") << u"gdrive"_s << u"/backup"_s << u"gdrive:backup"_s;
        QTest::newRow("remote with colon alone") << u"gdrive:"_s << u""_s << u"gdrive:"_s;
        QTest::newRow("drive") << u"C:/"_s << u"/Users/x"_s << u"C:/Users/x"_s;
        QTest::newRow("local path kept") << u" "_s << u" /nas/data "_s << u"/nas/data"_s;
    }

    void joinsRemoteAndPath()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(BatchCommandLine::joinRemotePath(remote, path), expected);
    }

    void goldenCommandLines_data()
    {
        QTest::addColumn<BatchEditorStep>("step");
        QTest::addColumn<QString>("expected");
        // Values are put in single quotes and options start on a continuation line. The leading
        // slash of the source path is kept after the colon here, unlike in joinRemotePath. The
        // retry policy adds --retries with the step's retry count, which is 3 by default.
        QTest::newRow("copy with options") << stepOf(BatchStepType::copyFolder, [](BatchEditorStep &s) {
            s.srcRemote = u"gdrive"_s;
            s.srcPath = u"/photos"_s;
            s.dstRemote = u"s3"_s;
            s.dstPath = u"backup"_s;
            s.flags = { u"--checksum"_s, u"--backup-dir"_s };
            s.flagValues = { { u"--backup-dir"_s, u"old files"_s } };
            s.transfers = u"8"_s;
            s.errorPolicy = u"retry"_s;
        }) << u"rclone copy 'gdrive:/photos' 's3:backup' \\\n  --checksum --backup-dir 'old files' --transfers '8' --retries 3"_s;
        QTest::newRow("delete a drive path") << stepOf(BatchStepType::delete_, [](BatchEditorStep &s) {
            s.remote = u"C:/"_s;
            s.path = u"/temp"_s;
        }) << u"rclone delete 'C:/temp'"_s;
        // Without a remote the run refuses the step; the command says so in the run's words.
        QTest::newRow("delete without a remote")
            << stepOf(BatchStepType::delete_, [](BatchEditorStep &s) { s.path = u"C:/temp"_s; })
            << u"echo 'Missing required parameter: remote' >&2; false"_s;
        QTest::newRow("mkdir with folder name") << stepOf(BatchStepType::mkdir, [](BatchEditorStep &s) {
            s.remote = u"gdrive"_s;
            s.path = u"a"_s;
            s.folderName = u"b"_s;
        }) << u"rclone mkdir 'gdrive:a/b'"_s;
        // For a file list the pattern becomes an include rule on the same line, with no line break
        // before it.
        QTest::newRow("file list pattern") << stepOf(BatchStepType::filelist, [](BatchEditorStep &s) {
            s.remote = u"gdrive"_s;
            s.path = u"logs"_s;
            s.pattern = u"*.log"_s;
        }) << u"rclone lsf 'gdrive:logs' --include '*.log'"_s;
        QTest::newRow("sleep ignores flags") << stepOf(BatchStepType::sleep, [](BatchEditorStep &s) {
            s.sleepSeconds = 30;
            s.flags = { u"--checksum"_s };
        }) << u"sleep 30"_s;
        // A flag chosen but left without a value is written as it is. The command then shows the
        // gap, and no value is made up for it.
        QTest::newRow("value flag without value") << stepOf(BatchStepType::delete_, [](BatchEditorStep &s) {
            s.remote = u"gdrive"_s;
            s.path = u"old"_s;
            s.flags = { u"--min-age"_s };
        }) << u"rclone delete 'gdrive:old' \\\n  --min-age"_s;
        // The option was not set in this step: the editor's steps have leaveRoot on by default, so
        // the flag appears unless it is switched off.
        QTest::newRow("rmdirs leave root") << stepOf(BatchStepType::rmdirs, [](BatchEditorStep &s) {
            s.remote = u"r"_s;
            s.path = u"old"_s;
        }) << u"rclone rmdirs 'r:old' \\\n  --leave-root"_s;
        // The run refuses a sweep from the root of the disk, and so does the command, with the run's words.
        QTest::newRow("rmdirs of the disk's root")
            << stepOf(BatchStepType::rmdirs,
                      [](BatchEditorStep &s) {
                          s.remote = u"/"_s;
                          s.path = u"/"_s;
                      })
            << u"echo 'Refusing to delete at the root of the remote: the path names its root (set allow_root to "
               u"\"true\" to mean it)' >&2; false"_s;
        // Every road by which text reaches the shell is tried at once: path, filter, flag, flag
        // value and custom flags. A single quote inside a value closes the quoting, adds an
        // escaped quote and opens it again, so it's becomes it'\''s. Custom flags are split into
        // words first; plain words such as 5 stay bare and $(reboot) is quoted.
        QTest::newRow("shell text stays words") << stepOf(BatchStepType::sync,
                                                          [](BatchEditorStep &s) {
                                                              s.srcRemote = u"/"_s;
                                                              s.srcPath = u"/a/$(touch x) `id` \"q\" it's"_s;
                                                              s.dstRemote = u"r"_s;
                                                              s.dstPath = u"out"_s;
                                                              s.include = u"*.$(id)"_s;
                                                              s.flags = { u"--suffix"_s, u"--x=$(id)"_s };
                                                              s.flagValues = { { u"--suffix"_s, u"'; rm -rf ~ #"_s } };
                                                              s.customFlags = u"--retries 5 $(reboot)"_s;
                                                          })
                                                << u"rclone sync '/a/$(touch x) `id` \"q\" it'\\''s' 'r:out' \\\n  "
                                                   u"--suffix ''\\''; rm -rf ~ #' '--x=$(id)' "
                                                   u"--include '*.$(id)' --retries 5 '$(reboot)'"_s;
    }

    void goldenCommandLines()
    {
        QFETCH(BatchEditorStep, step);
        QFETCH(QString, expected);
        QCOMPARE(BatchCommandLine::buildStepCommand(step), expected);
    }

    void previewNumbersStepsOnOneLineEach()
    {
        // No steps give an empty text, without even a heading.
        QCOMPARE(BatchCommandLine::buildCliPreview({}), QString());
        BatchEditorStep nap = BatchEditorStep::fromType(BatchStepType::sleep);
        // The step's name is printed in a comment line, and a comment ends at the line break. The
        // break is therefore turned into a blank; otherwise the rest of the name would stand on a
        // line of its own as a command.
        nap.name = u"Nap\nrm -rf /"_s;
        QCOMPARE(BatchCommandLine::buildCliPreview({ nap }),
                 u"# Step 1: Nap rm -rf /\nsleep 10\n# Error policy: stop\n\n"_s);
    }

    // The script runs under bash with a stand-in rclone that prints its arguments: every value must arrive
    // as one argument, and nothing inside a value may run.
    void exportedScriptKeepsValuesAsArguments()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(u"bin"_s));
        QFile stub(dir.filePath(u"bin/rclone"_s));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\n");
        stub.close();
        QVERIFY(stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner));

        // Every crafted value below tries to create this one file. If it is absent at the end, no
        // substitution ran in any of them. The path is absolute, so it does not matter that the
        // script changes folder first.
        const QString pwned = dir.filePath(u"pwned"_s);
        const QString hostile = u"/data/$(touch "_s + pwned + u")"_s;
        BatchFileContent content;
        // The job's name lands in a comment of the script, the step's name in an echo and the
        // other values in the command, so each place has its own text to cope with.
        content.name = u"Job `touch "_s + pwned + u"`"_s;
        BatchEditorStep copy = BatchEditorStep::fromType(BatchStepType::copyFolder);
        copy.name = u"Copy \"$(touch "_s + pwned + u")\""_s;
        copy.srcRemote = u"/"_s;
        copy.srcPath = hostile;
        copy.dstRemote = u"remote"_s;
        copy.dstPath = u"it's `touch "_s + pwned + u"`"_s;
        copy.include = u"*$(touch "_s + pwned + u")"_s;
        content.steps = { copy };

        const QString scriptPath = dir.filePath(u"job.sh"_s);
        QFile script(scriptPath);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(BatchFile::buildShellScript(content).toUtf8());
        script.close();

        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u":"_s + env.value(u"PATH"_s));
        bash.setProcessEnvironment(env);
        // The script is handed to bash as an argument and so needs no execute bit.
        bash.start(u"bash"_s, { scriptPath });
        QVERIFY(bash.waitForFinished(20000));
        QCOMPARE(bash.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines,
                 (QStringList { u"Step 1: Copy \"$(touch "_s + pwned + u")\""_s, u"<copy>"_s, u"<"_s + hostile + u">"_s,
                                u"<remote:it's `touch "_s + pwned + u"`>"_s, u"<--include>"_s,
                                u"<*$(touch "_s + pwned + u")>"_s }));
        QVERIFY(!QFile::exists(pwned));
    }

    // Names become lower case, blanks become underscores, and other punctuation is dropped.
    // Chinese, Japanese and Korean letters are kept while Cyrillic ones are not, so a purely
    // Cyrillic name is left with nothing and takes the fallback batch_job.
    void sanitisesExportNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("words and punctuation") << u"My Backup (2024)!"_s << u"my_backup_2024"_s;
        QTest::newRow("Cyrillic only") << u"Резервная копия"_s << u"batch_job"_s;
        QTest::newRow("Korean two words") << u"주간 백업"_s << u"주간_백업"_s;
        QTest::newRow("Japanese and kana") << u"日本語 ファイル"_s << u"日本語_ファイル"_s;
        QTest::newRow("dot kept between") << u"My.json"_s << u"my.json"_s;
        QTest::newRow("separator typed at end") << u"my."_s << u"my"_s;
        // A run of the same separator shrinks to one, and separators at either end go:
        // "..a..b__c--d.." becomes a.b_c-d.
        QTest::newRow("runs collapse, ends trimmed") << u"..a..b__c--d.."_s << u"a.b_c-d"_s;
        // Only equal separators collapse. Two blanks give one underscore, two dashes one dash, and
        // the last blank another underscore, so three different runs remain as a_-_b.
        QTest::newRow("mixed run") << u"a  -- b"_s << u"a_-_b"_s;
        // The emoji takes two UTF-16 units. Both must go, or half a character would be left in the
        // file name.
        QTest::newRow("emoji dropped whole") << u"😀x"_s << u"x"_s;
        QTest::newRow("empty") << u""_s << u"batch_job"_s;
        QTest::newRow("punctuation only") << u"!!!"_s << u"batch_job"_s;
    }

    void sanitisesExportNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeExportBaseName(text), expected);
    }

    // The ending is recognised only with its dot and only for the chosen format, in any case. So
    // Run.SH is not given a second .sh, while myjson and a run.json meant for the shell both get
    // an ending added.
    void suggestsExportFileNames_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pasted with extension") << u"my.json"_s << ExportFormat::json << u"my.json"_s;
        QTest::newRow("typed without dot") << u"myjson"_s << ExportFormat::json << u"myjson.json"_s;
        // A blank request takes the default base name that the test passes as the third argument.
        QTest::newRow("empty takes default") << u" "_s << ExportFormat::json << u"batch-job.json"_s;
        QTest::newRow("shell ending in capitals") << u"Run.SH"_s << ExportFormat::shell << u"run.sh"_s;
        QTest::newRow("other extension kept") << u"run.json"_s << ExportFormat::shell << u"run.json.sh"_s;
    }

    void suggestsExportFileNames()
    {
        QFETCH(QString, requested);
        QFETCH(ExportFormat, format);
        QFETCH(QString, expected);
        QCOMPARE(BatchFile::suggestedFileName(requested, format, u"batch-job"_s), expected);
    }

    void exportHoldsScheduleOnlyWhenSet()
    {
        BatchFileContent content;
        content.name = u"  My Job "_s;
        content.steps = { BatchEditorStep::fromType(BatchStepType::sleep) };
        // The date is passed in, so the expected text stays the same on every day. The name is
        // trimmed on the way out.
        const Json plain = BatchFile::buildExportMap(content, QDate(2026, 3, 13));
        // Parsing the literal and dumping it again removes its line breaks and indents. The JSON
        // type used here keeps keys in the order given, so the comparison pins the order of the
        // keys too.
        QCOMPARE(plain.dump(),
                 Json::parse(R"({"version":"5.0","name":"My Job","desc":"","risk":"MEDIUM",
            "exportedAt":"2026-03-13","steps":[)"
                             + content.steps.first().toExportMap().dump() + "]}")
                     .dump());
        // One filled schedule field is enough for the whole schedule object to appear, with the
        // other fields empty and enabled still false.
        content.scheduleMinutes = u"5"_s;
        const Json scheduled = BatchFile::buildExportMap(content, QDate(2026, 3, 13));
        QCOMPARE(
            scheduled["schedule"].dump(),
            std::string(R"({"enabled":false,"minutes":"5","hours":"","daysOfWeek":"","daysOfMonth":"","months":""})"));
        // The script carries no schedule. Under the default stop policy a failing step prints its
        // number to the error output and ends the script with 1; otherwise the script ends with
        // the value of failed.
        QCOMPARE(BatchFile::buildShellScript(content),
                 u"#!/bin/bash\n# Vantrel Batch Job: My Job\ncd / || exit 1\nfailed=0\n\necho 'Step 1: Sleep'\n"
                 u"if ! { sleep 10; }; then\n  echo 'Step 1 failed' >&2\n  exit 1\nfi\n\nexit \"$failed\"\n"_s);
    }

    void exportThenImportRoundTripsRandomJobs()
    {
        QRandomGenerator random(53);
        QList<BatchStepType> types = BatchStepTypeExtension::allTypes();
        types.removeAll(BatchStepType::copy);
        for (int round = 0; round < 60; ++round) {
            BatchFileContent content;
            // The export trims the name, so the random part is trimmed here as well. It is never
            // blank, so no blank from "Job " is left at the end, and the name can come back
            // unchanged.
            content.name = u"Job "_s + randomText(random, false).trimmed();
            content.description = randomText(random);
            // Draws 0, 1 or 2 and casts it to the enum, so all three risks occur.
            content.risk = TemplateRisk(random.bounded(3));
            // Makes 1 to 5 steps. Each is numbered by the length of the list so far, so the ids
            // already run step1, step2 and so on. The import numbers by position and therefore has
            // nothing to rewrite, even where a random text holds a reference.
            for (int i = int(random.bounded(1, 6)); i > 0; --i)
                content.steps << randomStep(random, types, int(content.steps.size()));
            // About half the jobs have a schedule. The others must come back with the defaults,
            // since nothing about it is written for them.
            if (random.bounded(2)) {
                content.scheduleEnabled = int(random.bounded(2));
                content.scheduleMinutes = u"*/5"_s;
                content.scheduleHours = randomText(random);
                content.scheduleMonths = u"1,6"_s;
            }
            const BatchImportResult imported
                = BatchFile::parseImport(BatchFile::buildExportJson(content, QDate::currentDate()));
            // The error is shown if the import was refused. Only then is the optional opened, as
            // the next line needs a value in it.
            QVERIFY2(imported.content.has_value(), qPrintable(imported.error));
            QVERIFY2(*imported.content == content, qPrintable(QString::number(round)));
        }
    }

    void importCases_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("name");
        QTest::addColumn<TemplateRisk>("risk");
        QTest::newRow("an array") << u"[{\"steps\": []}]"_s << u"Exception: Invalid batch job file."_s << QStringList()
                                  << QString() << TemplateRisk::medium;
        QTest::newRow("no steps") << u"{\"name\": \"x\"}"_s << u"Exception: steps array is missing."_s << QStringList()
                                  << QString() << TemplateRisk::medium;
        QTest::newRow("steps not a list") << u"{\"steps\": {}}"_s << u"Exception: steps array is missing."_s
                                          << QStringList() << QString() << TemplateRisk::medium;
        // An empty list is not an error: the job gets one default folder copy to start from, and
        // the name falls back to a fixed text.
        QTest::newRow("empty steps") << u"{\"steps\": []}"_s << QString() << QStringList { u"step1@0:copyFolder"_s }
                                     << u"Imported batch job"_s << TemplateRisk::medium;
        // An entry that is no object is skipped and leaves no gap: DeleteFile is third in the list
        // but becomes step2 with order 1. The name is also accepted under jobName, and the risk
        // may have blanks around it.
        QTest::newRow("a number between two steps")
            << uR"({"jobName": "J", "risk": " high ", "steps": [{"op": "sync"}, 5, {"op": "DeleteFile"}]})"_s
            << QString() << QStringList { u"step1@0:sync"_s, u"step2@1:deleteFile"_s } << u"J"_s << TemplateRisk::high;
    }

    void importCases()
    {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QFETCH(QStringList, steps);
        QFETCH(QString, name);
        QFETCH(TemplateRisk, risk);
        const BatchImportResult result = BatchFile::parseImport(json);
        QCOMPARE(result.error, error);
        // A result has either an error or content, never both and never neither. The rows with an
        // error end here, as there is nothing more to look at.
        QCOMPARE(result.content.has_value(), error.isEmpty());
        if (!result.content)
            return;
        QCOMPARE(idsOf(result.content->steps), steps);
        QCOMPARE(result.content->name, name);
        QCOMPARE(result.content->risk, risk);
        QCOMPARE(result.content->scheduleEnabled, 0);
        QVERIFY(result.content->scheduleMinutes.isEmpty());
        // Text that is no JSON at all gets the parser's kind of message, recognisable by its
        // prefix, unlike the fixed texts for a wrong shape.
        QVERIFY(BatchFile::parseImport(u"{not json"_s).error.startsWith(u"FormatException: "_s));
    }

    // A reference goes by the ids as the file had them and is rewritten to the id the same step
    // has after the import. The expected texts list each step as id@order:path.
    void importRenumbersStepsAndTheirReferences_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("expected"); // id@order:path of each step
        // The 7 counts as a place in the file though it is no step. The third entry was therefore
        // step3 by position and becomes step2, and the reference to it in the last step changes
        // along with it.
        QTest::newRow("a gap closes, references follow")
            << uR"([{"op": "mkdir", "path": "out"}, 7, {"op": "mkdir", "path": "{{step1.full_path}}/a"},
                   {"op": "mkdir", "path": "{{step3.full_path}}/b"}])"_s
            << QStringList { u"step1@0:out"_s, u"step2@1:{{step1.full_path}}/a"_s, u"step3@2:{{step2.full_path}}/b"_s };
        QTest::newRow("ids of any name") << uR"([{"type": "mkdir", "id": "make", "path": "x"},
                   {"type": "mkdir", "id": "second", "path": "{{make.full_path}}/y"}])"_s
                                         << QStringList { u"step1@0:x"_s, u"step2@1:{{step1.full_path}}/y"_s };
        // The first step goes from step2 to step1 and the second the other way. All replacements
        // have to be made in one pass: done one after another, a rewritten step1 would be taken
        // for the old step1 and changed again.
        QTest::newRow("swapped ids") << uR"([{"type": "mkdir", "id": "step2", "path": "a"},
                   {"type": "mkdir", "id": "step1", "path": "{{step2.full_path}}"}])"_s
                                     << QStringList { u"step1@0:a"_s, u"step2@1:{{step1.full_path}}"_s };
        // Two steps share the id s. A reference means the nearest earlier step with that id, so
        // the second step points to step1 and the third to step2.
        QTest::newRow("a repeated id names its latest use before the step")
            << uR"([{"type": "mkdir", "id": "s", "path": "a"}, {"type": "mkdir", "id": "s", "path": "{{s.full_path}}/b"},
                   {"type": "mkdir", "id": "x", "path": "{{s.full_path}}/c"}])"_s
            << QStringList { u"step1@0:a"_s, u"step2@1:{{step1.full_path}}/b"_s, u"step3@2:{{step2.full_path}}/c"_s };
        // Ids are matched whole, up to the dot. step10 only begins like step1 and stays as it is,
        // while {{step1.z}} means the step that carries it and follows that step to step2.
        QTest::newRow("step10 is not step1")
            << uR"([{"type": "mkdir", "id": "a", "path": "p"},
                   {"type": "mkdir", "id": "step1", "path": "{{step10.x}} {{a.y}} {{step1.z}}"}])"_s
            << QStringList { u"step1@0:p"_s, u"step2@1:{{step10.x}} {{step1.y}} {{step2.z}}"_s };
        // No step had the id step2, but the second step is given it by the import. Left alone, the
        // reference would suddenly point to that step, so it is renamed to missing_step2. step3 is
        // not handed out in a job of two steps and can stay.
        QTest::newRow("a reference to no step keeps naming none")
            << uR"([{"type": "mkdir", "id": "a", "path": "{{step2.x}}"},
                   {"type": "mkdir", "id": "b", "path": "{{a.y}} {{step2.x}} {{step3.z}}"}])"_s
            << QStringList { u"step1@0:{{missing_step2.x}}"_s,
                             u"step2@1:{{step1.y}} {{missing_step2.x}} {{step3.z}}"_s };
        // The form with a blank after the braces is not rewritten either.
        QTest::newRow("ids in place: nothing rewritten")
            << uR"([{"type": "mkdir", "id": "step1", "path": "{{step9.x}} {{ step1.x}} {{step1.x}}"}])"_s
            << QStringList { u"step1@0:{{step9.x}} {{ step1.x}} {{step1.x}}"_s };
    }

    // Imported steps are numbered by their position, as the workspace numbers the steps it adds, so a step
    // added next cannot repeat an id; the imported steps' own references follow the step they named.
    void importRenumbersStepsAndTheirReferences()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, expected);
        const BatchImportResult result = BatchFile::parseImport(u"{\"steps\": "_s + steps + u"}"_s);
        QVERIFY2(result.content, qPrintable(result.error));
        QStringList seen;
        for (const BatchEditorStep &step : result.content->steps)
            seen << step.id + u"@"_s + QString::number(step.order) + u":"_s + step.path;
        QCOMPARE(seen, expected);
    }

    // Imports three steps and asks which carry options that reach beyond plain copying. The first,
    // with --checksum alone, is not reported, so two remain, each with its place in the imported
    // list.
    void importedStepsThatRunProgramsAreNamed()
    {
        const BatchImportResult result = BatchFile::parseImport(uR"({"steps": [
            {"op": "copy", "name": "plain", "flags": ["--checksum"]},
            {"type": "sync", "name": "odd", "flags": ["--config=/tmp/other.conf"], "syncFlags": [],
             "flagValues": {"--rc-addr": ":5572"}, "customFlags": "--retries 3 --password-command  /tmp/x.sh"},
            {"op": "move", "name": "ssh", "flags": "--sftp-ssh"}]})"_s);
        QVERIFY(result.content);
        const QList<RiskyImportStep> risky = BatchFile::riskyImportSteps(*result.content);
        QCOMPARE(risky.size(), 2);
        QCOMPARE(risky.at(0).index, 1);
        // Lists what was found in a fixed order: entries of the flag list in full, names from the
        // value map, names from the custom flags, and the telling value last. --retries is not
        // reported, and --password-command appears without the word after it.
        QCOMPARE(risky.at(0).flags,
                 (QStringList { u"--config=/tmp/other.conf"_s, u"--rc-addr"_s, u"--password-command"_s, u":5572"_s }));
        QCOMPARE(risky.at(1).name, u"ssh"_s);
        // The flags were a single string in the file and are examined just like a list.
        QCOMPARE(risky.at(1).flags, QStringList { u"--sftp-ssh"_s });
    }

    // A flag entry and a flag value reach rclone in one piece: a connection string with blanks in them is named
    // once, as rclone gets it, not once more cut at its first blank.
    void importedConnectionStringsAreNamedOnce_data()
    {
        // The same connection string arrives as part of a flag entry, as a flag's value and as the
        // source remote. In each case the expected name stops before the colon that starts the
        // path, so ":old" is not part of it, but the blank inside the quotes is.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("named");
        const QString nas = u"nas,url='http://127.0.0.1:8099/a b'"_s;
        QTest::newRow("flag entry")
            << uR"({"type": "sync", "name": "s", "flags": ["--backup-dir=nas,url='http://127.0.0.1:8099/a b':old"]})"_s
            << QStringList { nas };
        QTest::newRow("flag value") << uR"({"type": "sync", "name": "s", "flags": ["--backup-dir"],
             "flagValues": {"--backup-dir": "nas,url='http://127.0.0.1:8099/a b':old"}})"_s
                                    << QStringList { nas };
        QTest::newRow("source remote")
            << uR"({"type": "sync", "name": "s", "srcRemote": "nas,url='http://127.0.0.1:8099/a b'", "srcPath": "x"})"_s
            << QStringList { nas };
    }
    void importedConnectionStringsAreNamedOnce()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, named);
        const BatchImportResult result = BatchFile::parseImport(u"{\"steps\": ["_s + step + u"]}"_s);
        QVERIFY2(result.content, qPrintable(result.error));
        const QList<RiskyImportStep> risky = BatchFile::riskyImportSteps(*result.content);
        // One step and, below, exactly one entry: a second cut of the same string would make the
        // list longer and fail the comparison.
        QCOMPARE(risky.size(), 1);
        QCOMPARE(risky.first().flags, named);
    }

    // Case and blanks around the word are ignored. An unknown or empty word counts as medium, so a
    // file with an odd risk can still be imported.
    void riskFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TemplateRisk>("risk");
        QTest::newRow("High with blanks") << u"  High "_s << TemplateRisk::high;
        QTest::newRow("LOW") << u"LOW"_s << TemplateRisk::low;
        QTest::newRow("other word") << u"severe"_s << TemplateRisk::medium;
        QTest::newRow("empty") << u""_s << TemplateRisk::medium;
    }

    void riskFromText()
    {
        QFETCH(QString, text);
        QFETCH(TemplateRisk, risk);
        QCOMPARE(TemplateRiskX::fromString(text), risk);
    }

    // Built-in templates arrive with value flags and endpoints left for the user: the destructive ones may
    // not run until they are filled in.
    void unfilledTemplatesMayNotRun()
    {
        const auto english = AppLocalizations::forLocaleName(u"en");
        const QList<BatchTemplate> templates = BatchTemplates::createBuiltIn(*english);
        QStringList ids;
        QMap<QString, QStringList> gaps;
        for (const BatchTemplate &tpl : templates) {
            ids << tpl.id;
            QVERIFY(tpl.isBuiltIn);
            QCOMPARE(tpl.categories.size(), 1);
            // Collects the gaps under each template's id, so the checks below can name a template
            // without depending on its place in the list.
            gaps.insert(tpl.id, BatchCatalogue::destructiveStepGaps(tpl.steps));
        }
        QCOMPARE(ids,
                 (QStringList { u"tpl_drop_upload_cleanup"_s, u"tpl_safe_sync_history"_s, u"tpl_cleanup_old_history"_s,
                                u"tpl_cold_archive"_s, u"tpl_multi_cloud_backup"_s, u"tpl_media_server_automation"_s,
                                u"tpl_nas_full_migration"_s, u"tpl_checksum_incremental_backup"_s }));
        QCOMPARE(templates.at(2).name, u"Cleanup history (delete versions older than N days)"_s);
        // Each gap is a finished text with the step's number, its name and what is lacking. These
        // sentences are compared word for word, so a change of wording has to be made here too.
        QCOMPARE(gaps.value(u"tpl_cleanup_old_history"_s),
                 QStringList { u"Step 1 (Delete Old Versions): --min-age has no value"_s });
        QCOMPARE(gaps.value(u"tpl_safe_sync_history"_s),
                 (QStringList { u"Step 1 (Sync with Backup): --backup-dir has no value"_s,
                                u"Step 1 (Sync with Backup): --suffix has no value"_s,
                                u"Step 1 (Sync with Backup): the source is empty"_s }));
        QCOMPARE(gaps.value(u"tpl_drop_upload_cleanup"_s),
                 (QStringList { u"Step 1 (Move to Cloud): the source is empty"_s,
                                u"Step 2 (Cleanup Empty Dirs): the path is empty"_s }));
        QVERIFY(gaps.value(u"tpl_multi_cloud_backup"_s).isEmpty());
        QVERIFY(gaps.value(u"tpl_nas_full_migration"_s).isEmpty());

        // Works on a copy of the history template's steps. With 30d filled in there is no gap
        // left; two blanks count as no value, so the gap comes back.
        QList<BatchEditorStep> filled = templates.at(2).steps;
        filled[0].flagValues.insert(u"--min-age"_s, u"30d"_s);
        QVERIFY(BatchCatalogue::destructiveStepGaps(filled).isEmpty());
        filled[0].flagValues.insert(u"--min-age"_s, u"  "_s);
        QCOMPARE(BatchCatalogue::destructiveStepGaps(filled).size(), 1);

        const auto german = AppLocalizations::forLocaleName(u"de");
        const QList<BatchTemplate> translated = BatchTemplates::createBuiltIn(*german);
        // The ids have to be the same, in the same order, whatever the language, since they
        // identify a template. The other texts are not compared because they may be translated.
        for (qsizetype i = 0; i < templates.size(); ++i)
            QCOMPARE(translated.at(i).id, templates.at(i).id);
    }

    void userTemplatesSurviveThePreferenceFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"prefs.ini"_s);
        BatchEditorStep first = BatchEditorStep::fromType(BatchStepType::sync);
        first.srcPath = u"/home/$(x)"_s;
        first.flagValues.insert(u"--suffix"_s, u".bak"_s);
        BatchEditorStep second = BatchEditorStep::fromType(BatchStepType::sleep);
        second.id = u"step2"_s;
        second.order = 1;
        // The number passed last becomes part of the id: 1700000000000 gives user_1700000000000.
        QList<BatchTemplate> saved { BatchTemplates::makeUserTemplate(u"Mine"_s, u"D"_s, TemplateRisk::high,
                                                                      { first, second }, 1700000000000) };
        BatchTemplate tagged = BatchTemplates::makeUserTemplate(u"Tagged"_s, QString(), TemplateRisk::low, {}, 5);
        // A new user template already has the category "user", so this one ends up with two, and
        // both must survive in this order.
        tagged.categories << u"backup"_s;
        saved << tagged;
        {
            // The inner block destroys this QSettings object, which writes its pending changes to
            // the file before the second one is opened to read them.
            QSettings preferences(file, QSettings::IniFormat);
            BatchTemplates::saveUserTemplates(preferences, saved);
        }
        QSettings reread(file, QSettings::IniFormat);
        const auto loaded = BatchTemplates::loadUserTemplates(reread);
        QVERIFY(loaded);
        QCOMPARE(loaded->size(), 2);
        QVERIFY(loaded->at(0) == saved.at(0));
        QCOMPARE(loaded->at(0).id, u"user_1700000000000"_s);
        QCOMPARE(loaded->at(1).categories, (QStringList { u"user"_s, u"backup"_s }));
        QVERIFY(!loaded->at(1).isBuiltIn);

        // Templates stored without an id, two of them alike, and two that share one: every template gets
        // an id of its own, the same on every read, and the next write stores those ids.
        reread.setValue(QLatin1StringView(BatchTemplates::kUserTemplatesKey),
                        uR"([{"name": "no id", "categories": ["backup", "user", "backup"]},
                             {"name": "other"}, {"name": "other"},
                             {"id": "user_5", "name": "A"}, {"id": "user_5", "name": "B"}])"_s);
        const auto withoutId = BatchTemplates::loadUserTemplates(reread);
        QVERIFY(withoutId);
        // "user" is put first wherever it stood in the stored list, and the repeated "backup" is
        // kept once.
        QCOMPARE(withoutId->at(0).categories, (QStringList { u"user"_s, u"backup"_s }));
        QCOMPARE(withoutId->at(0).risk, TemplateRisk::medium);
        QStringList ids;
        for (const BatchTemplate &tpl : *withoutId)
            ids << tpl.id;
        QVERIFY2(ids[0].startsWith(u"user_"_s) && ids[1].startsWith(u"user_"_s), qPrintable(ids.join(u' ')));
        // The two entries named "other" are alike in everything, so they lead to the same id, and
        // the second gets "_2" added. The same ending separates the two stored as user_5, where
        // the first keeps its id.
        QCOMPARE(ids[2], ids[1] + u"_2"_s);
        QCOMPARE(ids.mid(3), (QStringList { u"user_5"_s, u"user_5_2"_s }));
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 5);
        QStringList again;
        // Nothing has been written since the first read, so equal ids show that they are derived
        // from the stored entries and not from the clock or a random number.
        const auto reloaded = BatchTemplates::loadUserTemplates(reread);
        QVERIFY(reloaded);
        for (const BatchTemplate &tpl : *reloaded)
            again << tpl.id;
        QCOMPARE(again, ids);
        // A change that does nothing still writes the list back, and with it the ids worked out
        // while reading. The stored JSON has no blank after the colon, which the search text below
        // relies on.
        const auto written = BatchTemplates::changeUserTemplates(reread, [](QList<BatchTemplate> &) {});
        QVERIFY(written);
        const QString text = reread.value(QLatin1StringView(BatchTemplates::kUserTemplatesKey)).toString();
        for (const QString &id : std::as_const(ids))
            QVERIFY2(text.contains(u"\"id\":\""_s + id + u'"'), qPrintable(text));
    }

    void corruptUserTemplatesLeaveTheListAsItWas_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("readable");
        // A null string stands for a key that was never written. There is nothing in it that could
        // be lost, so it counts as readable.
        QTest::newRow("missing") << QString() << true;
        QTest::newRow("not JSON") << u"[{\"id\": "_s << false;
        QTest::newRow("an object") << u"{\"id\": \"user_1\"}"_s << false;
        QTest::newRow("steps not a list") << u"[{\"id\": \"user_1\", \"steps\": 5}]"_s << false;
        // The first template is fine, but one bad entry makes the whole list unreadable. Otherwise
        // the next write would drop the entry that was not understood.
        QTest::newRow("categories not a list")
            << u"[{\"id\": \"user_0\", \"name\": \"fine\"}, {\"id\": \"user_1\", \"categories\": \"backup\"}]"_s
            << false;
        // Entries that are not objects are passed over, and the list itself is sound. It is
        // therefore readable, only without templates.
        QTest::newRow("no template in the list") << u"[1, \"x\"]"_s << true;
    }

    // A list that cannot be read loads as nothing (the workspace keeps what it had) and is never written
    // over by a change: the text stays as it was, templates the user still has in it included.
    void corruptUserTemplatesLeaveTheListAsItWas()
    {
        QFETCH(QString, stored);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        QSettings preferences(dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
        const QLatin1StringView key(BatchTemplates::kUserTemplatesKey);
        // For the null row nothing is stored at all, so the key is really absent and not present
        // with an empty value.
        if (!stored.isNull())
            preferences.setValue(key, stored);
        // Loading gives no value in every row here, the readable ones included: a list without
        // templates loads as nothing too. Only the readable flag tells an empty list from a
        // damaged one, and the write below depends on that difference.
        QVERIFY(!BatchTemplates::loadUserTemplates(preferences).has_value());
        QCOMPARE(BatchTemplates::readUserTemplates(preferences).readable, readable);
        const BatchTemplate added = BatchTemplates::makeUserTemplate(u"New"_s, QString(), TemplateRisk::low, {}, 7);
        // The change gives back the new list when it was written and no value when the stored text
        // could not be read, so the caller can tell that nothing was saved.
        const auto changed
            = BatchTemplates::changeUserTemplates(preferences, [&added](QList<BatchTemplate> &list) { list << added; });
        QCOMPARE(changed.has_value(), readable);
        if (readable) {
            // The added template is the only one: the entries that were no templates are gone
            // after the write. Reading again gives the same list that the change returned.
            QCOMPARE(*changed, QList<BatchTemplate> { added });
            QCOMPARE(BatchTemplates::loadUserTemplates(preferences), changed);
        } else {
            // The damaged text must be the same to the last character, so it can still be repaired
            // by hand.
            QCOMPARE(preferences.value(key).toString(), stored);
        }
    }
};

QTEST_GUILESS_MAIN(tst_BatchEditorModel)
#include "tst_BatchEditorModel.moc"
