/*
 * Drives rclone commands through the API, against a real daemon started once for the whole class
 * and against a fake HTTP server where a certain answer is needed. Before each test the logs are
 * emptied and the daemon is selected again, so a test may switch to another server without
 * switching back. Helpers that build arguments or parse text are compared directly. Runs are
 * judged by the result they return and by what they leave in the application log and the API call
 * log.
 */
#include "controller/rc/API.h"
#include "controller/rc/RcloneConfigRefusal.h"
#include "controller/rc/RcloneFlags.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/RcloneCommand.h"
#include "support/ApiTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"
#include "support/RecordingCoreUi.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Response = FakeHttpServer::Response;

// Whole rclone commands through core/command, rclone's help texts and the reading of its JSON log.
class tst_ApiCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The preference store of this test alone: the configured rclone location is written there.
        qputenv("HOME", m_home.path().toLocal8Bit());
        // Test mode moves the standard locations away from the user's own, and it has to be on
        // before anything below asks for one of them.
        QStandardPaths::setTestModeEnabled(true);
        // When this fails Qt Test runs none of the test functions, and the daemon's output is
        // printed as the reason.
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
    }
    void init()
    {
        // Both logs are shared instances that outlive a single test. Without this, checks on the
        // newest entry or on the number of entries would see what an earlier test or data row
        // wrote.
        clearLogs();
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
    }

    // rclone's refusal of its configuration file as rclone 1.60 writes it: the last one counts, the file
    // keeps what Go's quoting escaped, and other mentions of the file are none.
    void configRefusalIsReadFromRclonesWords_data()
    {
        // An empty file column means that the text must not be taken for a refusal.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("with rclone's time stamp")
            << u"2026/12/24 21:42:30 Failed to load config file \"/home/me/.config/rclone/rclone.conf\": empty "
               "section name not allowed\n"_s
            << u"/home/me/.config/rclone/rclone.conf"_s << u"empty section name not allowed"_s;
        // The first message ends in a carriage return and line feed, the second in a bare line
        // feed with JSON behind it. The reason must stop at the end of its line, giving "two" and
        // nothing of what follows.
        QTest::newRow("after other lines, the last")
            << u"NOTICE: Serving remote control on http://127.0.0.1:5582/\nFailed to load config file \"/a.conf\": "
               "one\r\nFailed to load config file \"/b.conf\": two\n{\"error\": \"exit status 1\"}"_s
            << u"/b.conf"_s << u"two"_s;
        // The text holds we\"ird\\dir, so the search for the closing quote has to step over the
        // escaped one, and the path comes out as we"ird\dir.
        QTest::newRow("quote and backslash in the path")
            << u"Failed to load config file \"/x/we\\\"ird\\\\dir/r.conf\": bad"_s << u"/x/we\"ird\\dir/r.conf"_s
            << u"bad"_s;
        QTest::newRow("a missing file is no refusal")
            << u"NOTICE: Config file \"/none.conf\" not found - using defaults"_s << QString() << QString();
        QTest::newRow("exit status alone") << u"exit status 1"_s << QString() << QString();
    }
    void configRefusalIsReadFromRclonesWords()
    {
        QFETCH(QString, written);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const std::optional<RcloneConfigRefusal> refusal = RcloneConfigRefusal::in(written);
        QCOMPARE(refusal.has_value(), !file.isEmpty());
        if (refusal) {
            QCOMPARE(refusal->file, file);
            QCOMPARE(refusal->reason, reason);
        }
    }

    // A command run for us that cannot read its configuration file fails with rclone's words and the file
    // they are about, not with "exit status 1"; the log has them too. rclone's commands read the file its
    // environment names, as the embedded rclone's do.
    void commandRefusingItsConfigurationSaysWhy()
    {
        TestDir dir;
        // A section header of nothing but blanks is what makes rclone reject the file with "empty
        // section name not allowed".
        const QString broken = dir.createFile(u"broken.conf"_s, "[   ]\ntype = local\n");
        dir.createFile(u"dst/kept.txt"_s, "kept");
        RcloneDaemon rclone;
        RcloneDaemon::Options options;
        // The broken file is named in the environment of a daemon of its own, so the daemon shared
        // by the other tests keeps a readable configuration.
        options.extraEnv.insert(u"RCLONE_CONFIG"_s, broken);
        QVERIFY2(rclone.start(options), rclone.output().constData());
        selectConnection(rclone.address(), rclone.user(), rclone.password());
        QObject view;
        // The last argument turns the dry run off. This is a real delete, which must fail before
        // it touches kept.txt.
        const CoreCommandResult run = *runTask(API::runDeleteJobWithCoreCommand(dir.filePath(u"dst"_s), u"delete"_s,
                                                                                ViewRef(&view), QString(), {}, false));
        QVERIFY(!run.ok);
        QCOMPARE(run.error,
                 AppLocalizations::of(nullptr)->rcloneRefusedConfigFile(broken, u"empty section name not allowed"_s));
        const auto entries = AppLogger::instance().entries();
        QVERIFY(std::any_of(entries.begin(), entries.end(), [&](const AppLogEntry &entry) {
            return entry.message.contains(u"rclone refused its configuration file "_s + broken);
        }));
        // The file's survival shows that the command stopped at its configuration and never came
        // to deleting.
        QVERIFY(dir.exists(u"dst/kept.txt"_s));
    }

    void syncArguments_data()
    {
        QTest::addColumn<bool>("isBisync");
        QTest::addColumn<bool>("withResync");
        QTest::addColumn<bool>("forceSync");
        QTest::addColumn<QString>("configPath");
        QTest::addColumn<QStringList>("tail");
        const QStringList base { u"--use-json-log=true"_s, u"--log-level=NOTICE"_s };
        // Resync and force are requested but must not show up in the list, since a plain sync has
        // no such switches. The empty configuration path likewise leaves out --config instead of
        // writing it without a value.
        QTest::newRow("sync ignores bisync flags")
            << false << true << true << QString()
            << QStringList { u"--dry-run"_s,     u"--checksum"_s,         u"--create-empty-src-dirs"_s,
                             u"--max-depth=2"_s, u"--exclude=*.tmp"_s,    u"--bwlimit=10M"_s,
                             u"--fast-list"_s,   u"--no-traverse=false"_s };
        // With bisync the same two options do appear, each at its own place in the order, and a
        // given configuration path comes first in the tail.
        QTest::newRow("bisync with resync and force")
            << true << true << true << u"/c/rclone.conf"_s << QStringList { u"--config=/c/rclone.conf"_s,
                                                                            u"--dry-run"_s,
                                                                            u"--resync"_s,
                                                                            u"--checksum"_s,
                                                                            u"--force"_s,
                                                                            u"--create-empty-src-dirs"_s,
                                                                            u"--max-depth=2"_s,
                                                                            u"--exclude=*.tmp"_s,
                                                                            u"--bwlimit=10M"_s,
                                                                            u"--fast-list"_s,
                                                                            u"--no-traverse=false"_s };
    }
    void syncArguments()
    {
        QFETCH(bool, isBisync);
        QFETCH(bool, withResync);
        QFETCH(bool, forceSync);
        QFETCH(QString, configPath);
        QFETCH(QStringList, tail);
        CoreCommandSyncOptions options;
        options.isBisync = isBisync;
        options.withResync = withResync;
        options.forceSync = forceSync;
        options.configPath = configPath;
        options.checkSum = true;
        options.maxDepth = u"2"_s;
        options.excludeRule = { u"*.tmp"_s };
        // The three kinds of value are written differently: text becomes --bwlimit=10M, true
        // becomes a bare --fast-list, and false is spelled out as --no-traverse=false.
        options.extraConfig = { { u"bwlimit"_s, u"10M"_s }, { u"fast-list"_s, true }, { u"no-traverse"_s, false } };
        const QStringList args = API::syncCoreCommandArgs(u"a:"_s, u"b:"_s, options);
        // None of the numbers here is set by this test, so they are what a caller gets without
        // asking for anything. Source and destination come before the flags.
        const QStringList head {
            u"a:"_s,           u"b:"_s,          u"--transfers=4"_s,       u"--multi-thread-streams=4"_s,
            u"--checkers=8"_s, u"--retries=1"_s, u"--use-json-log=true"_s, u"--log-level=NOTICE"_s
        };
        // Comparing the joined lists fixes the order as well as the content, so moving a flag in
        // the builder fails this test.
        QCOMPARE(args, head + tail);
    }

    void deleteArguments()
    {
        QCOMPARE(API::deleteCoreCommandArgs(u"r:x"_s, u"delete"_s, QString(), { u"*.keep"_s }, true),
                 (QStringList { u"r:x"_s, u"--use-json-log=true"_s, u"--log-level=NOTICE"_s, u"--dry-run"_s,
                                u"--rmdirs"_s, u"--exclude=*.keep"_s }));
        // Purge removes the directories by itself, so --rmdirs is added for delete alone.
        QVERIFY(!API::deleteCoreCommandArgs(u"r:x"_s, u"purge"_s, QString(), {}, true).contains(u"--rmdirs"_s));
    }

    // The command line of every dry run: the switch first, where no flag can take it for its value; each
    // flag one word that takes no next word; the positional words after "--". What rclone's help says of
    // the flags decides whether a bare one stays bare, is refused, or is written with "=true".
    void dryRunArguments_data()
    {
        QTest::addColumn<QStringList>("positionals");
        QTest::addColumn<QStringList>("flags");
        // Tells whether the flag kinds read from rclone's help are passed in, or an empty optional
        // as when rclone could not be asked.
        QTest::addColumn<bool>("rcloneAsked");
        QTest::addColumn<QStringList>("sent"); // empty: refused
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("language");
        const QStringList ends { u"a:src"_s, u"a:dst"_s };
        QTest::newRow("none") << QStringList {} << QStringList {} << true << QStringList { u"--dry-run"_s, u"--"_s }
                              << QString() << u"en"_s;
        QTest::newRow("plain") << ends << QStringList { u"--checkers=8"_s, u"--checksum"_s } << true
                               << QStringList { u"--dry-run"_s, u"--checkers=8"_s, u"--checksum"_s,
                                                u"--"_s,        u"a:src"_s,        u"a:dst"_s }
                               << QString() << u"en"_s;
        // Both spellings are removed from the given flags, leaving the one switch at the front. A
        // later --dry-run=false would otherwise win and let the command change files.
        QTest::newRow("switched off") << ends << QStringList { u"--dry-run=false"_s, u"--dry-run"_s } << true
                                      << QStringList { u"--dry-run"_s, u"--"_s, u"a:src"_s, u"a:dst"_s } << QString()
                                      << u"en"_s;
        // Left bare, --exclude would take the next word as its value, which here is the "--" that
        // is meant to end the flags. The refusal shows how to write it instead.
        QTest::newRow("value flag left bare")
            << ends << QStringList { u"--checksum"_s, u"--exclude"_s } << true << QStringList {}
            << u"--exclude needs a value: write it as --exclude=VALUE"_s << u"en"_s;
        // This flag belongs to bisync and not to rclone's global ones, so the row passes only if
        // the command's own help was read too.
        QTest::newRow("the command's own value flag left bare")
            << ends << QStringList { u"--workdir"_s } << true << QStringList {} << u"--workdir needs a value"_s
            << u"en"_s;
        // The equals sign already closes the word, so an empty value is a value and is passed on
        // unchanged.
        QTest::newRow("empty value") << ends << QStringList { u"--user-agent="_s } << true
                                     << QStringList { u"--dry-run"_s, u"--user-agent="_s, u"--"_s, u"a:src"_s,
                                                      u"a:dst"_s }
                                     << QString() << u"en"_s;
        // Verbose counts its occurrences and takes no next word, so it may stay bare like a
        // switch.
        QTest::newRow("counter") << ends << QStringList { u"--verbose"_s } << true
                                 << QStringList { u"--dry-run"_s, u"--verbose"_s, u"--"_s, u"a:src"_s, u"a:dst"_s }
                                 << QString() << u"en"_s;
        // Without the help there is no telling a switch from a flag that wants a value. Adding
        // =true closes both: --checksum=true means the same as --checksum, and --exclude=true
        // becomes a pattern but cannot swallow the word after it.
        QTest::newRow("bare flag without rclone's word")
            << ends << QStringList { u"--exclude"_s, u"--checksum"_s }
            << false << QStringList { u"--dry-run"_s, u"--exclude=true"_s, u"--checksum=true"_s,
                                      u"--"_s,        u"a:src"_s,          u"a:dst"_s }
            << QString() << u"en"_s;
        // In rclone -n is the short form of --dry-run, so this cluster would switch the dry run
        // off again behind the leading switch.
        QTest::newRow("short switch turned off") << ends << QStringList { u"-vn=false"_s } << true << QStringList {}
                                                 << u"\"-vn=false\" is not an rclone flag"_s << u"en"_s;
        // A bare double dash ends the flags, so anything after it would be read as a path.
        QTest::newRow("lone double dash") << ends << QStringList { u"--"_s } << true << QStringList {}
                                          << u"\"--\" is not an rclone flag"_s << u"en"_s;
        QTest::newRow("three dashes") << ends << QStringList { u"---n=false"_s } << true << QStringList {}
                                      << u"\"---n=false\" is not an rclone flag"_s << u"en"_s;
        // These flags are dropped without a refusal, because they open a server, write a file or
        // start a program even when nothing is to be transferred. The harmless --size-only at the
        // end has to survive.
        QTest::newRow("servers, profiles and programs left out")
            << ends
            << QStringList { u"--rc"_s,
                             u"--rc-addr=0.0.0.0:5599"_s,
                             u"--rc-user=x"_s,
                             u"--cpuprofile=/tmp/p"_s,
                             u"--memprofile=/tmp/m"_s,
                             u"--password-command=sh"_s,
                             u"--log-file=/tmp/l"_s,
                             u"--size-only"_s }
            << true << QStringList { u"--dry-run"_s, u"--size-only"_s, u"--"_s, u"a:src"_s, u"a:dst"_s } << QString()
            << u"en"_s;
        // Placed after "--", both words reach rclone as paths. Before it, -n:dst would be parsed
        // as a cluster of short flags.
        QTest::newRow("remotes named like flags")
            << QStringList { u"--cpuprofile=/tmp/x/pp:src"_s, u"-n:dst"_s } << QStringList {} << true
            << QStringList { u"--dry-run"_s, u"--"_s, u"--cpuprofile=/tmp/x/pp:src"_s, u"-n:dst"_s } << QString()
            << u"en"_s;
        // A refusal reads in the interface language.
        QTest::newRow("value flag left bare, German")
            << ends << QStringList { u"--exclude"_s } << true << QStringList {}
            << u"--exclude braucht einen Wert: schreiben Sie --exclude=WERT"_s << u"de"_s;
        QTest::newRow("value flag left bare, Japanese")
            << ends << QStringList { u"--exclude"_s } << true << QStringList {}
            << u"--exclude には値が必要です: --exclude=値 の形で書いてください"_s << u"ja"_s;
        QTest::newRow("lone double dash, German")
            << ends << QStringList { u"--"_s } << true << QStringList {}
            << u"\"--\" ist kein rclone-Flag der Form --name oder --name=wert"_s << u"de"_s;
    }
    void dryRunArguments()
    {
        QFETCH(QStringList, positionals);
        QFETCH(QStringList, flags);
        QFETCH(bool, rcloneAsked);
        QFETCH(QStringList, sent);
        QFETCH(QString, refusal);
        QFETCH(QString, language);
        InterfaceLanguage::instance().setLocale(language);
        // The language is shared by the whole process. The guard restores English even when a
        // failed check leaves the function early, so that later rows don't compare against the
        // wrong language.
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        std::optional<rcloneflags::FlagKinds> kinds;
        if (rcloneAsked) {
            // Bisync is asked about in each of these rows, as the row with --workdir needs a flag
            // known to that command.
            kinds = *runTask(API::fetchFlagKinds(u"bisync"_s));
            QVERIFY(kinds);
        }
        QString error;
        const std::optional<QStringList> args = rcloneflags::dryRunArguments(positionals, flags, kinds, &error);
        // An empty list stands for a refusal, since an accepted line holds at least --dry-run and
        // "--".
        if (sent.isEmpty()) {
            QVERIFY(!args);
            // Only the beginning is compared, so a row may give the part that matters and leave
            // out the advice after it.
            QVERIFY2(error.startsWith(refusal), qPrintable(error));
        } else {
            QVERIFY2(args, qPrintable(error));
            QCOMPARE(*args, sent);
        }
    }

    // What rclone's own help says of the flags: the global ones and the command's own.
    void flagKindsFromRclone()
    {
        const std::optional<rcloneflags::FlagKinds> kinds = *runTask(API::fetchFlagKinds(u"bisync"_s));
        QVERIFY(kinds);
        // A name has to be in one set and missing from the other; being in both would leave it
        // open whether a bare flag is allowed. Workdir here and resync below come from bisync's
        // own help.
        for (const QString &name : { u"exclude"_s, u"user-agent"_s, u"backup-dir"_s, u"max-delete"_s, u"workdir"_s })
            QVERIFY2(kinds->needValue.contains(name) && !kinds->standAlone.contains(name), qPrintable(name));
        for (const QString &name : { u"dry-run"_s, u"checksum"_s, u"verbose"_s, u"resync"_s, u"rc"_s })
            QVERIFY2(kinds->standAlone.contains(name) && !kinds->needValue.contains(name), qPrintable(name));
        // Another connection's rclone is asked for itself; a server that is no rclone gives no kinds.
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The answer is a successful but empty object, so there is no help text to read the kinds
        // from.
        server.setResponse(u"core/command"_s, Response::fromJson({}));
        selectConnection(server.baseUrl());
        QVERIFY(!*runTask(API::fetchFlagKinds(u"bisync"_s)));
    }

    // A dry run through the real rclone changes nothing, and every record of its log reads as JSON,
    // braces in file names included.
    void syncDryRun()
    {
        TestDir dir;
        dir.createFile(u"src/{brace}.txt"_s, "new");
        dir.createFile(u"src/plain.txt"_s, "p");
        dir.createFile(u"dst/extra.txt"_s, "old");
        QObject view;
        CoreCommandSyncOptions options;
        // The command is given the same configuration file that the test daemon uses.
        options.configPath = m_rclone.configPath();
        const CoreCommandResult run = *runTask(API::runSyncJobWithCoreCommand(
            dir.filePath(u"src"_s), dir.filePath(u"dst"_s), JobGroupType::sync, ViewRef(&view), options));
        QVERIFY2(run.ok, qPrintable(run.error));
        QVERIFY(run.error.isEmpty());
        const QString output = run.output;
        QVERIFY(!output.isEmpty());
        // A real sync would have removed extra.txt and created plain.txt, so the two checks
        // together show that neither half of it took place.
        QVERIFY(dir.exists(u"dst/extra.txt"_s));
        QVERIFY(!dir.exists(u"dst/plain.txt"_s));

        const QStringList records = extractJsonStrings(output);
        QStringList skipped;
        for (const QString &record : records) {
            const QJsonObject object = QJsonDocument::fromJson(record.toUtf8()).object();
            // A text that does not parse gives an empty object. The one record that may be empty
            // is {}, which is how rclone's result reads after a success.
            QVERIFY2(!object.isEmpty() || record == u"{}"_s, qPrintable(record));
            if (object.contains(u"skipped"_s))
                skipped << object.value(u"skipped"_s).toString() + u" "_s + object.value(u"object"_s).toString();
        }
        // Rclone handles files in parallel, so the order of its records is not fixed. Once sorted,
        // plain.txt comes before {brace}.txt because the brace has a higher character code than p.
        skipped.sort();
        QCOMPARE(skipped, (QStringList { u"copy plain.txt"_s, u"copy {brace}.txt"_s, u"delete extra.txt"_s }));
        QCOMPARE(APICallLogNotifier::instance().state().first().jobGroupType, u"Sync"_s);
        QCOMPARE(APICallLogNotifier::instance().state().first().eventType, u"INFO"_s);

        CoreCommandCopyOptions copy;
        // These options are left at their defaults, and the run is still a dry one: the output
        // must speak of a skipped copy.
        const CoreCommandResult copyRun = *runTask(
            API::runCopyJobWithCoreCommand(dir.filePath(u"src"_s), dir.filePath(u"dst"_s), ViewRef(&view), copy));
        QVERIFY(copyRun.ok);
        QVERIFY(copyRun.output.contains(u"Skipped copy"_s));
        // The true at the end asks for the dry run, so extra.txt has to outlive this call as well.
        const CoreCommandResult deleteRun = *runTask(
            API::runDeleteJobWithCoreCommand(dir.filePath(u"dst"_s), u"delete"_s, ViewRef(&view), QString(), {}, true));
        QVERIFY(deleteRun.ok);
        QVERIFY(deleteRun.output.contains(u"Skipped delete"_s));
        QVERIFY(dir.exists(u"dst/extra.txt"_s));
        // The newest entry of the API call log is its first, so this one belongs to the delete
        // that just ended. The application log is the other way round, with the newest line last.
        QCOMPARE(APICallLogNotifier::instance().state().first().jobGroupType, u"delete"_s);
        for (const APICallLog &entry : APICallLogNotifier::instance().state()) {
            QCOMPARE(entry.eventType, u"INFO"_s);
            QCOMPARE(entry.status, OperationStatus::success);
        }
        // Three successful dry runs must not leave a single line at error level.
        for (const AppLogEntry &line : AppLogger::instance().entries())
            QVERIFY2(line.level != u"error"_s, qPrintable(line.message));
    }

    // rclone answers a command that fails with HTTP 200 too: its stream ends with rclone's result object
    // {"error": "exit status 3", ..., "status": 500}. The run is then a refusal, with its output kept.
    void failedRunIsAFailure()
    {
        TestDir dir;
        dir.createDir(u"dst"_s);
        QObject view;
        // It has to exist before the run starts, since the error is reported while the command is
        // being handled and counted further down.
        RecordingCoreUi ui;
        CoreCommandSyncOptions options;
        options.configPath = m_rclone.configPath();
        // The source folder was never created, which rclone reports as "directory not found" and
        // exit status 3.
        const CoreCommandResult run = *runTask(API::runSyncJobWithCoreCommand(
            dir.filePath(u"missing"_s), dir.filePath(u"dst"_s), JobGroupType::sync, ViewRef(&view), options));
        QVERIFY(!run.ok);
        QCOMPARE(run.error, u"exit status 3"_s);
        // The output stays readable: rclone's log records and its result.
        QVERIFY2(run.output.contains(u"directory not found"_s), qPrintable(run.output));
        const QStringList records = extractJsonStrings(run.output);
        // At least one log record and the result object are expected, with the result as the last
        // of them.
        QVERIFY(records.size() >= 2);
        QVERIFY(records.last().contains(u"\"exit status 3\""_s));

        // The 500 is the status inside rclone's result object, not that of the HTTP answer, which
        // was a success.
        QCOMPARE(AppLogger::instance().entries().last().message,
                 u"Failed to dry run. Status Code: 500. rclone: exit status 3"_s);
        QCOMPARE(AppLogger::instance().entries().last().level, u"error"_s);
        const auto entries = APICallLogNotifier::instance().state();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().eventType, u"ERROR"_s);
        QCOMPARE(entries.first().jobGroupType, u"Sync"_s);
        QCOMPARE(entries.first().status, OperationStatus::failed);
        QCOMPARE(entries.first().details, u"Failed to dry run. Status Code: 500. rclone: exit status 3"_s);
        // The failure must reach the user once, not once for the result and again for the log
        // entries.
        QCOMPARE(ui.networkErrors.size(), 1);

        // A remote that does not exist: rclone cannot even start the command (exit status 1). The dedupe
        // writes its line only, as for a refusal.
        clearLogs();
        const CoreCommandResult dedupe = *runTask(API::dedupeWithCoreCommand(u"vt-no-such-remote:"_s));
        QVERIFY(!dedupe.ok);
        QCOMPARE(dedupe.error, u"exit status 1"_s);
        QVERIFY(dedupe.output.contains(u"vt-no-such-remote"_s));
        QCOMPARE(AppLogger::instance().entries().last().message,
                 u"Failed to dedupe. Status Code: 500. rclone: exit status 1"_s);
        // A failed dedupe adds nothing to the API call log, unlike the sync above, which left one
        // entry there.
        QVERIFY(APICallLogNotifier::instance().state().isEmpty());
    }

    // The result object is the one that ends the stream: a log record before a successful result, or an
    // "error" in a record that is not rclone's result, does not fail the run.
    void onlyTheTrailingResultDecides_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        // The first record carries both "error" and "status" and so looks like a failed result,
        // but the stream ends with {} and the run counts as a success.
        QTest::newRow("success after an error record")
            << QByteArray("{\"level\":\"error\",\"msg\":\"x\",\"error\":\"e\",\"status\":1}\n{}\n") << true
            << QString();
        // The object is spread over several lines behind plain text, so the end of the stream
        // can't be judged by its last line alone.
        QTest::newRow("failure") << QByteArray("line\n{\n\t\"error\": \"exit status 2\",\n\t\"status\": 500\n}\n")
                                 << false << u"exit status 2"_s;
        QTest::newRow("result alone") << QByteArray("{\"error\":\"exit status 9\",\"status\":500}") << false
                                      << u"exit status 9"_s;
        // An object with an "error" but no "status" is not taken for rclone's result, even at the
        // very end.
        QTest::newRow("error without status") << QByteArray("out\n{\n\t\"error\": \"x\"\n}\n") << true << QString();
        QTest::newRow("plain text") << QByteArray("just text\n") << true << QString();
    }
    void onlyTheTrailingResultDecides()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        FakeHttpServer server;
        QVERIFY(server.listen());
        Response answer;
        answer.body = body;
        // The fake server labels the stream as plain text, because the body as a whole is not one
        // JSON document.
        answer.contentType = "text/plain; charset=utf-8";
        server.setResponse(u"core/command"_s, answer);
        selectConnection(server.baseUrl());
        const CoreCommandResult run = *runTask(API::dedupeWithCoreCommand(u"r:"_s));
        QCOMPARE(run.ok, ok);
        QCOMPARE(run.error, error);
        // Whatever the verdict, the output is handed on exactly as received, with the result
        // object still in it.
        QCOMPARE(run.output, QString::fromUtf8(body));
    }

    void dedupe()
    {
        TestDir dir;
        // A single file has no duplicate, so dedupe ends successfully with nothing to do and the
        // file must remain.
        dir.createFile(u"d/a.txt"_s, "a");
        const CoreCommandResult run = *runTask(API::dedupeWithCoreCommand(dir.filePath(u"d"_s)));
        QVERIFY(run.ok);
        QVERIFY(!extractJsonStrings(run.output).isEmpty());
        QVERIFY(dir.exists(u"d/a.txt"_s));
        QVERIFY(APICallLogNotifier::instance().state().isEmpty());
    }

    void refusedDryRun()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The refusal has an empty object for a body. There are then no words of rclone to add,
        // and the message expected below ends after the status code.
        server.setResponse(u"core/command"_s, Response::fromJson({}, 500));
        selectConnection(server.baseUrl());
        QObject view;
        const CoreCommandResult run = *runTask(API::runCopyJobWithCoreCommand(u"a:"_s, u"b:"_s, ViewRef(&view), {}));
        QVERIFY(!run.ok);
        QCOMPARE(run.output, QString());
        QCOMPARE(AppLogger::instance().entries().last().message, u"Failed to dry run. Status Code: 500"_s);
        QCOMPARE(APICallLogNotifier::instance().state().first().jobGroupType, u"Copy"_s);
        // Before it, rclone's help was asked which flags need a value; it was refused too.
        QCOMPARE(server.requests().first().json().value(u"command"_s), QJsonValue(u"help"_s));
        // The copy itself is the last request. A refused help request does not stop the run, which
        // goes on without knowing the flag kinds.
        const QJsonObject body = server.requests().last().json();
        QCOMPARE(body.value(u"command"_s), QJsonValue(u"copy"_s));
        // STREAM makes rclone send the command's output as the body of the answer, and with _async
        // false the answer comes when the command has ended instead of as a job id.
        QCOMPARE(body.value(u"returnType"_s), QJsonValue(u"STREAM"_s));
        QCOMPARE(body.value(u"_async"_s), QJsonValue(false));
    }

    void jsonRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("two lines") << u"{\"a\":1}\n{\"b\":2}\n"_s << QStringList { u"{\"a\":1}"_s, u"{\"b\":2}"_s };
        QTest::newRow("nested kept whole") << u"{\"a\":{\"b\":1}}"_s << QStringList { u"{\"a\":{\"b\":1}}"_s };
        // Braces inside a string must not count towards the nesting. Counting them would end the
        // first record at the brace right after the opening quote.
        QTest::newRow("braces in names") << u"{\"object\":\"}{x}.txt\"}\n{\"object\":\"y{\"}"_s
                                         << QStringList { u"{\"object\":\"}{x}.txt\"}"_s, u"{\"object\":\"y{\"}"_s };
        // The lone brace at the end is never closed, so it gives no record and does not spoil the
        // one before it.
        QTest::newRow("plain text between")
            << u"2026/12/14 Failed\n{\"a\":1}\nnot json {\n"_s << QStringList { u"{\"a\":1}"_s };
        // White space between the tokens is removed and the object comes out on one line, while
        // the blanks inside "exit status 3" stay.
        QTest::newRow("command result over lines")
            << u"{\"a\":1}\n{\n\t\"error\": \"exit status 3\",\n\t\"status\": 500\n}\n"_s
            << QStringList { u"{\"a\":1}"_s, u"{\"error\":\"exit status 3\",\"status\":500}"_s };
        QTest::newRow("no braces") << u"nothing here"_s << QStringList {};
    }
    void jsonRecords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        QCOMPARE(extractJsonStrings(text), records);
    }

    void help()
    {
        const QList<RcloneCommand> commands = *runTask(API::getRcloneCommands(), 15000);
        // The bound is loose because the number of commands depends on the installed rclone; it
        // only has to show that the list was really read.
        QVERIFY(commands.size() > 30);
        const auto sync = std::find_if(commands.begin(), commands.end(),
                                       [](const RcloneCommand &c) { return c.name == u"sync"_s; });
        QVERIFY(sync != commands.end());
        QVERIFY(!sync->description.isEmpty());
        const QString text = *runTask(API::getCommandHelp(u"copy"_s), 15000);
        QVERIFY(text.contains(u"Usage:"_s));
        // An unknown command gives an empty text instead of an error, and the exit code is found
        // in the log alone.
        QVERIFY(runTask(API::getCommandHelp(u"no-such-command"_s), 15000)->isEmpty());
        QVERIFY(
            AppLogger::instance().entries().last().message.startsWith(u"getCommandHelp - Command exited with code "_s));
    }

    // The help texts come from the rclone the settings name now, not from the one last started.
    void helpRunsTheConfiguredRclone()
    {
        const QString rclone = QStandardPaths::findExecutable(u"rclone"_s);
        QVERIFY(!rclone.isEmpty());
        TestDir dir;
        const QString ran = dir.filePath(u"ran"_s);
        // Records its arguments, then lets the real rclone answer.
        const QString wrapper = dir.createFile(u"bin/configured-rclone"_s,
                                               "#!/bin/sh\necho \"$@\" >> '" + ran.toUtf8() + "'\nexec '"
                                                   + rclone.toUtf8() + "' \"$@\"\n");
        // A newly created file is not executable, and the shell also needs to read the script.
        QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QSettings &preferences = PreferenceStore::instance();
        // The blanks around the path have to be trimmed before use, or no program of that name
        // would be found.
        QVERIFY(PreferenceStore::write(preferences, u"vtrel.rcloneLocation"_s, QString(u" "_s + wrapper + u" "_s)));
        // The guard removes the setting even after a failed check, so later tests don't run a
        // wrapper from this test's folder.
        const auto restore
            = qScopeGuard([&preferences] { PreferenceStore::remove(preferences, u"vtrel.rcloneLocation"_s); });

        const QList<RcloneCommand> commands = *runTask(API::getRcloneCommands(), 15000);
        QVERIFY(commands.size() > 30);
        QVERIFY(runTask(API::getCommandHelp(u"copy"_s), 15000)->contains(u"Usage:"_s));
        // The exact content shows that each call ran the wrapper once, in this order, and that
        // none went to another rclone.
        QCOMPARE(dir.readFile(u"ran"_s), QByteArray("help\ncopy --help\n"));
    }

    void helpListParsing()
    {
        const QString output
            = u"Usage:\n  rclone [flags]\n\nAvailable commands:\n  about       Get quota.\n"
              "  authorize   Remote authorization.\n  lonely\n\nUse \"rclone [command] --help\" for more.\n"
              "  notacommand after the hint\n"_s;
        // A command without a description is kept with an empty one. The list ends before the hint
        // line, so notacommand is ignored although it is indented just like the commands.
        QCOMPARE(API::parseRcloneCommands(output),
                 (QList<RcloneCommand> { { u"about"_s, u"Get quota."_s },
                                         { u"authorize"_s, u"Remote authorization."_s },
                                         { u"lonely"_s, QString() } }));
    }

private:
    // Members are destroyed in reverse order, so the daemon declared after this folder is gone
    // before the folder itself.
    TestDir m_home;
    RcloneDaemon m_rclone;
};

// A QCoreApplication is enough here: the network requests and processes need its event loop but no
// display.
QTEST_GUILESS_MAIN(tst_ApiCommands)
#include "tst_ApiCommands.moc"
