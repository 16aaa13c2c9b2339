// The exported shell script of a batch job: hostile names, paths, flags and values stay the arguments of
// exactly one command per step (a stand-in rclone records them), and the script run with the real rclone
// acts on the same places as the application's own run of the batch.
#include "controller/batch/BatchCommandLine.h"
#include "controller/batch/BatchFile.h"
#include "controller/batch/BatchJobRunner.h"
#include "controller/batch/BatchStepOptions.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "support/RcloneCli.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// Lets a BatchEditorStep travel inside a QVariant, which is how addColumn and QFETCH hand a row's
// step to its test. It stands outside the unnamed namespace because the macro specialises a
// template of Qt's own.
Q_DECLARE_METATYPE(BatchEditorStep)

namespace {

using StepSetup = std::function<void(BatchEditorStep &)>;

// Starts from the type's defaults and lets setup overwrite just the fields a case cares about, so
// whatever setup leaves alone is what fromType gave it. The setup runs before the function
// returns, which is why callers may capture locals by reference.
BatchEditorStep exportStepOf(BatchStepType type, const StepSetup &setup)
{
    BatchEditorStep step = BatchEditorStep::fromType(type);
    setup(step);
    return step;
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Folders are listed as well as files, and hidden entries and broken links too, so even an
    // empty folder or a dot file left by a script shows up as a difference.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and the lists are compared element by element.
    files.sort();
    return files;
}

struct ScriptRun
{
    // The value for a run without a usable exit code. The tests expect 0 or 1, so a script that
    // hung or crashed can match neither.
    int exitCode = -1;
    QByteArray errors;
};

// Names bash itself as the program, so the script file needs no execute permission. The call
// blocks until the script ends or two minutes have passed, and hands back the exit code with what
// was written to standard error; standard output is not returned.
ScriptRun runScript(const QString &scriptPath, const QProcessEnvironment &env, const QString &workingFolder)
{
    QProcess bash;
    bash.setProcessEnvironment(env);
    bash.setWorkingDirectory(workingFolder);
    bash.start(u"bash"_s, { scriptPath });
    // False means either that time ran out or that bash never started. The kill and the second
    // wait end a process that is still running before its QProcess goes out of scope, and the
    // caller gets the default -1 with no error text.
    if (!bash.waitForFinished(120000)) {
        bash.kill();
        bash.waitForFinished(5000);
        return {};
    }
    // QProcess defines the exit code just for a normal exit, so a bash ended by a signal is mapped
    // to -1.
    return { bash.exitStatus() == QProcess::NormalExit ? bash.exitCode() : -1, bash.readAllStandardError() };
}

// Replaces any earlier content. Zero bytes written counts as success, so an empty text is
// accepted. The file is opened without the text flag, so line breaks reach the disk unchanged, and
// it is closed on return, so a script can be run straight afterwards.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// A stand-in "rclone" in root/bin that runs the shell text, for scripts run with that folder first on PATH.
bool writeStandInRclone(const QString &root, const QString &script)
{
    const QString path = root + u"/bin/rclone"_s;
    // The order matters: the folder has to exist before the file can be written, and the file
    // before its permissions can be set. Without the execute permission the search along PATH
    // would pass over it and could find an installed rclone instead.
    return QDir(root).mkpath(u"bin"_s) && writeText(path, u"#!/bin/sh\n"_s + script)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class tst_BatchScriptExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;

private Q_SLOTS:
    // Runs once after the last test. The pointer is filled by scriptActsWhereTheRunActs alone, so
    // when that test was not selected there is nothing to release.
    void cleanupTestCase() { m_world.reset(); }

    // {dir} stands for the test's temporary folder: a hostile value that ran would create a file there.
    void hostileStepsStayOneCommand_data()
    {
        QTest::addColumn<BatchEditorStep>("step");
        QTest::addColumn<QStringList>("arguments"); // empty: the step runs no rclone at all
        QTest::addColumn<int>("exitCode");
        // The real folder does not exist yet when the rows are built, so the rows carry the
        // placeholder and the test swaps it in both the step and the expected arguments.
        const QString touch = u"touch {dir}/pwned"_s;
        QTest::newRow("flag ending in a line break")
            << exportStepOf(BatchStepType::sync,
                            [](BatchEditorStep &s) {
                                s.srcRemote = u"src"_s;
                                s.dstRemote = u"dst"_s;
                                s.dstPath = u"out"_s;
                                // Written without quotes, the line break would end the rclone
                                // command and the next two entries would run as a touch of their
                                // own. The expected list keeps the break inside the first
                                // argument.
                                s.flags = { u"--checksum\n"_s, u"touch"_s, u"{dir}/pwned"_s };
                            })
            << QStringList { u"sync"_s, u"src:"_s, u"dst:out"_s, u"--checksum\n"_s, u"touch"_s, u"{dir}/pwned"_s } << 0;
        QTest::newRow("custom flag and value with shell text")
            << exportStepOf(BatchStepType::copyFolder,
                            [&touch](BatchEditorStep &s) {
                                // The name is no argument of rclone, so it is missing from the
                                // expected list. Its apostrophe would close a single-quoted word
                                // and its line break would end a comment line, leaving the
                                // backticks to be run.
                                s.name = u"it's\n`"_s + touch + u"`"_s;
                                s.srcRemote = u"src"_s;
                                s.srcPath = u"a \"b\" $("_s + touch + u")"_s;
                                s.dstRemote = u"dst"_s;
                                s.dstPath = u"`"_s + touch + u"`"_s;
                                s.flags = { u"--suffix"_s };
                                // A value from this map stays whole, line breaks included, and
                                // follows its flag as a separate argument, unlike the custom flags
                                // below, which are split at blanks.
                                s.flagValues = { { u"--suffix"_s, u"x\n"_s + touch + u"\n"_s } };
                                // The split at blanks comes first and the quoting after it, so
                                // this text becomes three arguments: "--retries=$(touch",
                                // "{dir}/pwned)" and ";". None of them is seen by the shell as a
                                // substitution or a separator.
                                s.customFlags = u"--retries=$("_s + touch + u") ;"_s;
                            })
            << QStringList { u"copy"_s,
                             u"src:a \"b\" $("_s + touch + u")"_s,
                             u"dst:`"_s + touch + u"`"_s,
                             u"--suffix"_s,
                             u"x\n"_s + touch + u"\n"_s,
                             u"--retries=$(touch"_s,
                             u"{dir}/pwned)"_s,
                             u";"_s }
            << 0;
        // Without a remote the run refuses these steps, and so does the script.
        QTest::newRow("path that looks like a flag, without a remote")
            << exportStepOf(BatchStepType::delete_, [](BatchEditorStep &s) { s.path = u"--config={dir}/evil.conf"_s; })
            << QStringList() << 1;
        QTest::newRow("folder name that looks like a flag, without a remote")
            << exportStepOf(BatchStepType::mkdir, [](BatchEditorStep &s) { s.folderName = u"-vv"_s; }) << QStringList()
            << 1;
        // The pattern has to follow --include as the next argument: rclone then takes it as that
        // flag's value even though it begins with dashes, and does not read it as a --config of
        // its own.
        QTest::newRow("include value that looks like a flag")
            << exportStepOf(BatchStepType::filelist,
                            [](BatchEditorStep &s) {
                                s.remote = u"r"_s;
                                s.pattern = u"--config={dir}/evil.conf"_s;
                            })
            << QStringList { u"lsf"_s, u"r:"_s, u"--include"_s, u"--config={dir}/evil.conf"_s } << 0;
        // The remote "/" means the local disk, whose path is written without any "name:" in front.
        // A named remote keeps its prefix even before an absolute path, giving "loc:" followed by
        // the folder.
        QTest::newRow("local disk keeps its absolute path")
            << exportStepOf(BatchStepType::copyFolder,
                            [](BatchEditorStep &s) {
                                s.srcRemote = u"/"_s;
                                s.srcPath = u"{dir}/with space"_s;
                                s.dstRemote = u"loc"_s;
                                s.dstPath = u"{dir}/out"_s;
                            })
            << QStringList { u"copy"_s, u"{dir}/with space"_s, u"loc:{dir}/out"_s } << 0;
        // With the path left unset, the target is the whole disk.
        QTest::newRow("delete at the root of the local disk is refused")
            << exportStepOf(BatchStepType::delete_, [](BatchEditorStep &s) { s.remote = u"/"_s; }) << QStringList()
            << 1;
        // A destination path of "/" counts as the root just as an empty one would. Sync removes
        // what the source lacks, so at the root it would clear the entire remote.
        QTest::newRow("sync into the root of a remote is refused") << exportStepOf(
            BatchStepType::sync, [](BatchEditorStep &s) {
                s.srcRemote = u"src"_s;
                s.srcPath = u"a"_s;
                s.dstRemote = u"dst"_s;
                s.dstPath = u"/"_s;
            }) << QStringList() << 1;
        // The source path is left unset here, and a move deletes what it has copied, so the source
        // would be the whole disk.
        QTest::newRow("move out of the local disk's root is refused") << exportStepOf(
            BatchStepType::move, [](BatchEditorStep &s) {
                s.srcRemote = u"/"_s;
                s.dstRemote = u"dst"_s;
                s.dstPath = u"a"_s;
            }) << QStringList() << 1;
        // "copy" treats the destination as a folder, so the file ends up as out/a.txt. With
        // "copyto" it would become a file called out.
        QTest::newRow("one file into a folder") << exportStepOf(BatchStepType::copyFile,
                                                                [](BatchEditorStep &s) {
                                                                    s.srcRemote = u"src"_s;
                                                                    s.srcPath = u"in/a.txt"_s;
                                                                    s.dstRemote = u"dst"_s;
                                                                    s.dstPath = u"out"_s;
                                                                })
                                                << QStringList { u"copy"_s, u"src:in/a.txt"_s, u"dst:out"_s } << 0;
        // The counterpart of the row before: "copyto" gives the file its new name, while "copy"
        // would make a folder called b.txt and put a.txt inside it.
        QTest::newRow("one file to a name of its own")
            << exportStepOf(BatchStepType::copyFile,
                            [](BatchEditorStep &s) {
                                s.srcRemote = u"src"_s;
                                s.srcPath = u"in/a.txt"_s;
                                s.dstRemote = u"dst"_s;
                                s.dstPath = u"out/b.txt"_s;
                            })
            << QStringList { u"copyto"_s, u"src:in/a.txt"_s, u"dst:out/b.txt"_s } << 0;
        // The first ".." cancels "a" and the second climbs above the root, so the refusal has to
        // look at the resolved path and not at the text, which is neither empty nor "/".
        QTest::newRow("purge above the root is refused") << exportStepOf(BatchStepType::purge, [](BatchEditorStep &s) {
            s.remote = u"r"_s;
            s.path = u"a/../.."_s;
        }) << QStringList() << 1;
    }

    void hostileStepsStayOneCommand()
    {
        QFETCH(BatchEditorStep, step);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = QDir(dir.path()).canonicalPath();
        const auto place = [&root](QString text) { return text.replace(u"{dir}"_s, root); };
        const auto placeAll = [&place](BatchEditorStep &s) {
            // The fields are changed in place through their addresses. A new text field used by a
            // row has to be added here, or its placeholder would reach the script unreplaced.
            for (QString *text : { &s.name, &s.srcRemote, &s.srcPath, &s.dstRemote, &s.dstPath, &s.path, &s.pattern,
                                   &s.folderName, &s.customFlags })
                *text = place(*text);
            for (QString &flag : s.flags)
                flag = place(flag);
            // Just the values are replaced; the keys are flag names and have to keep matching the
            // entries in flags.
            for (auto it = s.flagValues.begin(); it != s.flagValues.end(); ++it)
                *it = place(*it);
        };
        placeAll(step);
        for (QString &argument : arguments)
            argument = place(argument);

        QVERIFY(QDir(root).mkpath(u"calls"_s));
        // Each call writes its arguments, each ended by a NUL, into a file of its own numbered by order.
        QVERIFY(writeStandInRclone(root, u"n=$(ls \"$CALLS\" | wc -l)\nprintf '%s\\0' \"$@\" > \"$CALLS/$n\"\n"_s));

        BatchFileContent content;
        // The job's name is hostile as well: if its line break ended a comment or an echo, the
        // rest would delete the test folder, and the listing at the end would differ.
        content.name = place(u"Job $(touch {dir}/pwned)\nrm -rf {dir}"_s);
        content.steps = { step };
        const QString scriptPath = root + u"/job.sh"_s;
        QVERIFY(writeText(scriptPath, BatchFile::buildShellScript(content)));
        const QStringList before = filesBelow(root);

        QProcess syntax;
        // With -n bash parses the script and runs none of it, so broken quoting is reported before
        // anything is carried out.
        syntax.start(u"bash"_s, { u"-n"_s, scriptPath });
        QVERIFY(syntax.waitForFinished(20000));
        QCOMPARE(syntax.exitCode(), 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The old PATH is kept behind the new folder because bash, ls and wc still have to be
        // found there.
        env.insert(u"PATH"_s, root + u"/bin:"_s + env.value(u"PATH"_s));
        env.insert(u"CALLS"_s, root + u"/calls"_s);
        const ScriptRun run = runScript(scriptPath, env, root);
        QCOMPARE(run.exitCode, exitCode);

        QStringList calls = QDir(root + u"/calls"_s).entryList(QDir::Files);
        // An argument that broke out into a second rclone command would leave a second file, and a
        // refused step has to leave none.
        QCOMPARE(calls.size(), arguments.isEmpty() ? 0 : 1);
        if (!arguments.isEmpty()) {
            QFile call(root + u"/calls/"_s + calls.first());
            QVERIFY(call.open(QIODevice::ReadOnly));
            QStringList recorded = QString::fromUtf8(call.readAll()).split(QChar(0));
            // Each argument ends in a NUL, so "a", NUL, "b", NUL splits into "a", "b" and an empty
            // rest. The rest is checked and taken off before the lists are compared. An argument
            // can't contain a NUL itself, so line breaks inside one stay unambiguous.
            QCOMPARE(recorded.takeLast(), QString());
            QCOMPARE(recorded, arguments);
        }
        QStringList after = filesBelow(root);
        // The one file a good run may add. For a refused step it isn't there and the call changes
        // nothing.
        after.removeAll(u"calls/0"_s);
        QCOMPARE(after, before);
    }

    // A step the run refuses before it sends anything: the preview's command and the script refuse it too,
    // with the run's own words, and no rclone is started.
    void commandRefusesWhatTheRunRefuses_data()
    {
        QTest::addColumn<BatchEditorStep>("step");
        const auto place = [](BatchStepType type, const QString &remote, const QString &path) {
            return exportStepOf(type, [&](BatchEditorStep &s) {
                s.remote = remote;
                s.path = path;
            });
        };
        QTest::newRow("purge of / without a remote") << place(BatchStepType::purge, QString(), u"/"_s);
        // Resolves to "/", so the path names the root without being written as one.
        QTest::newRow("delete of /home/.. without a remote") << place(BatchStepType::delete_, QString(), u"/home/.."_s);
        // This path is no root; what is wrong with the step is the missing remote alone.
        QTest::newRow("delete file /etc/hostname without a remote")
            << place(BatchStepType::deleteFile, QString(), u"/etc/hostname"_s);
        QTest::newRow("remove empty folders from the disk's root") << place(BatchStepType::rmdirs, u"/"_s, u"/"_s);
        QTest::newRow("remove empty folders from a remote's root") << place(BatchStepType::rmdirs, u"r"_s, QString());
        // "x/.." resolves to the remote's root although the path isn't empty.
        QTest::newRow("purge of a remote's root") << place(BatchStepType::purge, u"r"_s, u"x/.."_s);
        QTest::newRow("copy without a destination") << exportStepOf(BatchStepType::copyFolder, [](BatchEditorStep &s) {
            s.srcRemote = u"r"_s;
            s.srcPath = u"a"_s;
        });
    }
    // Takes the reason from a real run of the step and then holds both the preview command and the
    // script to that very text, so a change of wording on one side alone makes the test fail.
    void commandRefusesWhatTheRunRefuses()
    {
        QFETCH(BatchEditorStep, step);
        TestWorld world;
        QVERIFY(world.isReady());
        const BatchStep asRun = step.toBatchStep(0);
        BatchJobRunner runner { BatchJob(), ViewRef() };
        // Calls the step directly on a runner with an empty job, so the result is the step's own
        // and no job-level handling stands between.
        const auto result = runTask(runner._executeStep(asRun, asRun.parameters), 30000);
        QVERIFY(result);
        QVERIFY(!result->success);
        const QString reason = result->error.value_or(QString());
        QVERIFY(!reason.isEmpty());
        // The echo succeeds, so "false" has to follow it to make the step fail. The reason is
        // quoted because it is text that may hold blanks or characters the shell would act on.
        QCOMPARE(BatchCommandLine::buildStepCommand(step),
                 u"echo "_s + BatchCommandLine::shellQuote(reason) + u" >&2; false"_s);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeStandInRclone(dir.path(), u"touch \"$CALLED\"\n"_s));
        BatchFileContent content;
        content.name = u"Refused"_s;
        content.steps = { step };
        QVERIFY(writeText(dir.filePath(u"job.sh"_s), BatchFile::buildShellScript(content)));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u":"_s + env.value(u"PATH"_s));
        env.insert(u"CALLED"_s, dir.filePath(u"called"_s));
        const ScriptRun run = runScript(dir.filePath(u"job.sh"_s), env, dir.path());
        QCOMPARE(run.exitCode, 1);
        // The script may write other lines to standard error, so the reason only has to be
        // contained in them.
        QVERIFY2(QString::fromUtf8(run.errors).contains(reason), run.errors.constData());
        QVERIFY(!QFile::exists(dir.filePath(u"called"_s)));
    }

    // A step that fails goes on to the next one under "skip", as the run does (the script still ends as
    // failed); "stop" and "retry" end the script there.
    void scriptFollowsEachStepsErrorPolicy_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("skip") << u"skip"_s << QStringList { u"purge"_s, u"mkdir"_s };
        QTest::newRow("stop") << u"stop"_s << QStringList { u"purge"_s };
        QTest::newRow("retry") << u"retry"_s << QStringList { u"purge"_s };
    }
    // The purge fails and is followed by a mkdir that would succeed, so whether mkdir appears in
    // the record shows whether the script went on.
    void scriptFollowsEachStepsErrorPolicy()
    {
        QFETCH(QString, policy);
        QFETCH(QStringList, calls);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The stand-in records each command's name and fails every purge, as rclone does for a missing folder.
        QVERIFY(writeStandInRclone(dir.path(), u"echo \"$1\" >> \"$CALLS\"\n[ \"$1\" != purge ]\n"_s));
        BatchFileContent content;
        content.name = u"Policies"_s;
        content.steps << exportStepOf(BatchStepType::purge, [&policy](BatchEditorStep &s) {
            s.remote = u"r"_s;
            s.path = u"old"_s;
            s.errorPolicy = policy;
        }) << exportStepOf(BatchStepType::mkdir, [](BatchEditorStep &s) {
            s.remote = u"r"_s;
            s.path = u"made"_s;
        });
        QVERIFY(writeText(dir.filePath(u"job.sh"_s), BatchFile::buildShellScript(content)));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u":"_s + env.value(u"PATH"_s));
        env.insert(u"CALLS"_s, dir.filePath(u"calls"_s));
        const ScriptRun run = runScript(dir.filePath(u"job.sh"_s), env, dir.path());
        // Holds for all three policies. Under "skip" the last command, mkdir, succeeds, so the
        // script has to remember the earlier failure and can't simply end with the status of its
        // last command.
        QCOMPARE(run.exitCode, 1);
        QFile recorded(dir.filePath(u"calls"_s));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(recorded.readAll()).split(u'\n', Qt::SkipEmptyParts), calls);
    }

    // The output of an earlier step exists only in a run: a script that wrote "{{step1.full_path}}" as it
    // stands would act on a folder of that name. No script is written for it, and the refusal names the step.
    void stepOutputsAreNotExported()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeStandInRclone(dir.path(), u"touch \"$CALLED\"\n"_s));
        BatchFileContent content;
        content.name = u"Chained"_s;
        // A sound step comes first on purpose: it could run by itself, yet no rclone may be called
        // at all, which shows that the refusal covers the whole script and not just the step with
        // the reference.
        content.steps << exportStepOf(BatchStepType::mkdir, [](BatchEditorStep &s) {
            s.remote = u"r"_s;
            s.path = u"made"_s;
        }) << exportStepOf(BatchStepType::copyFolder, [](BatchEditorStep &s) {
            s.name = u"Fill it"_s;
            s.srcRemote = u"r"_s;
            s.srcPath = u"in"_s;
            s.dstRemote = u"r"_s;
            s.dstPath = u"{{step1.full_path}}/x"_s;
        });
        const std::optional<ScriptGap> gap = BatchFile::shellScriptGap(content);
        QVERIFY(gap);
        // The index counts from 0, while the message in the script counts from 1: index 1 here is
        // "Step 2" below.
        QCOMPARE(gap->index, 1);
        QCOMPARE(gap->reference, u"{{step1.full_path}}"_s);
        // Even with a gap the builder returns a text that bash can run: one that reports the
        // refusal and ends with 1.
        QVERIFY(writeText(dir.filePath(u"job.sh"_s), BatchFile::buildShellScript(content)));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u":"_s + env.value(u"PATH"_s));
        env.insert(u"CALLED"_s, dir.filePath(u"called"_s));
        const ScriptRun run = runScript(dir.filePath(u"job.sh"_s), env, dir.path());
        QCOMPARE(run.exitCode, 1);
        const QString said = QString::fromUtf8(run.errors);
        QVERIFY2(said.contains(u"Step 2 (Fill it)"_s) && said.contains(u"{{step1.full_path}}"_s), qPrintable(said));
        QVERIFY(!QFile::exists(dir.filePath(u"called"_s)));

        // A system variable is no step output, and the name and description are only echoed.
        content.steps[1].dstPath = u"{{current_date}}"_s;
        // The same reference that was refused in the destination is accepted here, because a
        // description never becomes an argument of rclone.
        content.steps[1].description = u"after {{step1.full_path}}"_s;
        QVERIFY(!BatchFile::shellScriptGap(content));
    }

    void flagValuesReachTheScript_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QVariantMap>("values");
        // The word as it is written in the script, with its quotes if it needs them, and not as
        // rclone receives it.
        QTest::addColumn<QString>("word");
        // The switch behind it matters: if the value were lost, rclone would take "--checksum" as
        // the value of --bwlimit.
        QTest::newRow("a flag outside the list, then a switch")
            << QStringList { u"--bwlimit"_s, u"--checksum"_s } << QVariantMap { { u"--bwlimit"_s, u"1M"_s } }
            << u"--bwlimit=1M"_s;
        // rclone reads a switch's value only when it is joined by "=". As a word of its own,
        // "true" would count as another path.
        QTest::newRow("a switch given a value")
            << QStringList { u"--no-update-modtime"_s } << QVariantMap { { u"--no-update-modtime"_s, u"true"_s } }
            << u"--no-update-modtime=true"_s;
        // The blank makes quotes necessary, and they enclose the whole word, flag name included.
        QTest::newRow("a value that needs quoting")
            << QStringList { u"--bwlimit"_s } << QVariantMap { { u"--bwlimit"_s, u"08:00,1M 18:00,off"_s } }
            << u"'--bwlimit=08:00,1M 18:00,off'"_s;
        QTest::newRow("a value written into the flag")
            << QStringList { u"--bwlimit=2M"_s } << QVariantMap {} << u"--bwlimit=2M"_s;
    }
    // A step's flag values reach the exported script as they reach the run, whether the flag list knows the
    // flag or not: the run's option and the script's word agree, and rclone itself runs the script's command.
    void flagValuesReachTheScript()
    {
        QFETCH(QStringList, flags);
        QFETCH(QVariantMap, values);
        QFETCH(QString, word);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "alpha");
        const BatchEditorStep step = exportStepOf(BatchStepType::copyFolder, [&](BatchEditorStep &s) {
            // Both ends are on the local disk, so the real rclone needs no configured remote.
            s.srcRemote = u"/"_s;
            s.srcPath = dir.filePath(u"src"_s);
            s.dstRemote = u"/"_s;
            s.dstPath = dir.filePath(u"dst"_s);
            s.flags = flags;
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                s.flagValues.insert(it.key(), it.value().toString());
        });
        const QString command = BatchCommandLine::buildStepCommand(step);
        // The leading blank makes sure that the expected text starts a word of the command and
        // isn't found in the middle of another.
        QVERIFY2(command.contains(u" "_s + word), qPrintable(command));
        // The run's option of the same flag.
        const batchopts::OptionList run = batchopts::buildExtraConfig(step.toBatchStep(0).parameters);
        bool found = false;
        // The run holds its options in a form of its own, so they are turned back into flags and
        // quoted by the script's rule before the comparison. For the timetable value that adds the
        // quotes the expected word carries.
        for (const QString &flag : batchopts::commandLineFlags(run))
            found = found || BatchCommandLine::shellWord(flag) == word;
        QVERIFY2(found, qPrintable(batchopts::commandLineFlags(run).join(u' ')));

        QTemporaryDir home;
        QVERIFY(home.isValid());
        BatchFileContent content;
        content.name = u"Flags"_s;
        content.steps = { step };
        const QString scriptPath = home.filePath(u"job.sh"_s);
        QVERIFY(writeText(scriptPath, BatchFile::buildShellScript(content)));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points at a file that is never written, which keeps the user's own remotes and settings
        // out of the test.
        env.insert(u"RCLONE_CONFIG"_s, home.filePath(u"rclone.conf"_s));
        env.insert(u"HOME"_s, home.path());
        const ScriptRun ran = runScript(scriptPath, env, home.path());
        // A zero exit code shows that rclone accepted the flag in this spelling; the copied file
        // below shows that the command did its work.
        QVERIFY2(ran.exitCode == 0, ran.errors.constData());
        QVERIFY(dir.exists(u"dst/a.txt"_s));
    }

    // The application's run of a batch and its exported script, each on its own twin of the same tree:
    // the local disk, a local-type remote with absolute paths and an alias remote end up alike.
    void scriptActsWhereTheRunActs()
    {
        // Held in the member and not in a local, so it stays alive until cleanupTestCase, even
        // when a check below fails and returns early.
        m_world = std::make_unique<TestWorld>(TestWorld::Options { true });
        QVERIFY2(m_world->isReady(), m_world->rclone() ? m_world->rclone()->output().constData() : "no rclone");
        TestDir ours;
        TestDir twin;
        // Both trees start out identical, so a difference at the end can come only from how the
        // steps were carried out.
        for (TestDir *dir : { &ours, &twin }) {
            dir->createFile(u"src/a.txt"_s, "alpha");
            dir->createFile(u"src/sub/b.log"_s, "bravo-log");
            dir->createFile(u"junk/old.txt"_s, "old");
            dir->createFile(u"keep/c.txt"_s, "charlie");
        }
        QVERIFY(m_world->rclone()->createLocalRemote(u"loc"_s));
        // The alias starts at the test folder, so a path such as "/src/a.txt" on it means the file
        // inside that folder and not one at the root of the disk.
        QVERIFY(m_world->rclone()->createAliasRemote(u"tw"_s, ours.path()));

        // Builds the same steps for either tree. Just the absolute paths depend on root; the steps
        // on "tw" are identical in both lists and reach the right tree through the alias. Each
        // step reads src or works in a folder of its own, so a step that goes wrong can be told by
        // its folder.
        const auto batchOn = [](const QString &root) {
            QList<BatchEditorStep> steps;
            steps << exportStepOf(BatchStepType::copyFolder, [&root](BatchEditorStep &s) {
                s.srcRemote = u"/"_s;
                s.srcPath = root + u"/src"_s;
                s.dstRemote = u"/"_s;
                s.dstPath = root + u"/copied"_s;
            });
            // One file into a folder, one to a name of its own, and the files a wildcard matches.
            const std::pair<QString, QString> fileCopies[] = { { u"/src/a.txt"_s, u"/one"_s },
                                                               { u"/src/a.txt"_s, u"/named/renamed.txt"_s },
                                                               { u"/src/*.txt"_s, u"/globbed"_s } };
            for (const std::pair<QString, QString> &copy : fileCopies) {
                steps << exportStepOf(BatchStepType::copyFile, [&copy](BatchEditorStep &s) {
                    // Names the copy for the failure message in the loop below, as three steps
                    // share one type.
                    s.name = copy.first + u" to "_s + copy.second;
                    s.srcRemote = u"tw"_s;
                    s.srcPath = copy.first;
                    s.dstRemote = u"tw"_s;
                    s.dstPath = copy.second;
                });
            }
            steps << exportStepOf(BatchStepType::sync, [&root](BatchEditorStep &s) {
                s.srcRemote = u"loc"_s;
                s.srcPath = root + u"/src"_s;
                s.dstRemote = u"loc"_s;
                s.dstPath = root + u"/mirror"_s;
            });
            steps << exportStepOf(BatchStepType::mkdir, [](BatchEditorStep &s) {
                s.remote = u"tw"_s;
                s.path = u"/made"_s;
                s.folderName = u"deep"_s;
            });
            steps << exportStepOf(BatchStepType::purge, [](BatchEditorStep &s) {
                s.remote = u"tw"_s;
                s.path = u"/junk"_s;
            });
            steps << exportStepOf(BatchStepType::deleteFile, [&root](BatchEditorStep &s) {
                s.remote = u"/"_s;
                s.path = root + u"/keep/c.txt"_s;
            });
            return steps;
        };

        const QList<BatchEditorStep> ourSteps = batchOn(ours.path());
        // Each step is awaited before the next begins and must succeed, so the comparison never
        // rests on a run that stopped halfway.
        for (int i = 0; i < ourSteps.size(); ++i) {
            const BatchStep step = ourSteps.at(i).toBatchStep(i);
            BatchJobRunner runner { BatchJob(), ViewRef() };
            const auto result = runTask(runner._executeStep(step, step.parameters), 120000);
            QVERIFY(result);
            QVERIFY2(result->success, qPrintable(ourSteps.at(i).name + u": "_s + result->error.value_or(QString())));
        }
        // A job still writing would change the tree while it is read, so the test waits up to a
        // minute until none is running.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().hasRunningJobs(), 60000);

        // The script's rclone has a configuration of its own with the same remote names, the alias on the twin.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath(u"rclone.conf"_s);
        // "loc" needs no folder because its steps carry absolute paths, whereas "tw" must point at
        // the twin: with the first tree here, the script would act on what the run has already
        // changed.
        QVERIFY(writeText(config, u"[loc]\ntype = local\n\n[tw]\ntype = alias\nremote = "_s + twin.path() + u"\n"_s));
        BatchFileContent content;
        content.name = u"Twin"_s;
        content.steps = batchOn(twin.path());
        const QString scriptPath = home.filePath(u"job.sh"_s);
        QVERIFY(writeText(scriptPath, BatchFile::buildShellScript(content)));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"RCLONE_CONFIG"_s, config);
        env.insert(u"HOME"_s, home.path());
        // Run from inside the twin: a path the script left relative would land here and show in the tree.
        const ScriptRun run = runScript(scriptPath, env, twin.path());
        QVERIFY2(run.exitCode == 0, run.errors.constData());

        // Equal trees alone would also result if neither side had done anything, so the checks
        // below confirm the expected outcome. They look at the first tree only, since the twin has
        // just been shown to match it.
        QCOMPARE(rcloneTree(twin.path()), rcloneTree(ours.path()));
        QVERIFY(ours.exists(u"made/deep"_s));
        QVERIFY(ours.exists(u"mirror/sub/b.log"_s));
        QVERIFY(!ours.exists(u"junk"_s));
        QVERIFY(ours.exists(u"one/a.txt"_s));
        QVERIFY(ours.exists(u"named/renamed.txt"_s));
        QVERIFY(ours.exists(u"globbed/a.txt"_s));
        // The wildcard takes the matching file from src alone; the subfolder must not come along,
        // not even empty.
        QVERIFY(!ours.exists(u"globbed/sub"_s));
    }
};

// Supplies main with a QCoreApplication, so there is an event loop for processes and tasks but no
// need for a display. The include after it is required because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_BatchScriptExport)
#include "tst_BatchScriptExport.moc"
