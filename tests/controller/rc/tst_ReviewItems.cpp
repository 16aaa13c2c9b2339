/*
 * Checks the texts a user reads before importing jobs or batch steps that act beyond a plain
 * transfer. Single items, each a remote with options or a command-line flag, are turned into one
 * line by reviewitems. The two import routes then gather such items from a file and build a whole
 * question around those lines. Expected texts are compared in full, so a change to wording, order,
 * bullets or indentation in the English catalogue needs a matching change here. The English
 * catalogue is loaded once and shared by the tests, while the German one is loaded only where it
 * is needed.
 */
#include "controller/batch/BatchFile.h"
#include "controller/jobs/JobTransfer.h"
#include "controller/rc/ReviewItems.h"
#include "l10n/AppLocalizations.h"
#include "model/JobConfig.h"
#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

// Every item an import names for review says what it does: which program it runs, which configuration or file
// it reads, to which address it sends which remote's stored login, which options it changes.
class tst_ReviewItems : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppLocalizations> m_en = AppLocalizations::forLocaleName(u"en");

private Q_SLOTS:
    // Each expected line is the item exactly as given, a colon, and then what it does. Quotes
    // around a value stay in the first part but are dropped from the address, program or path
    // named in the second.
    void whatItDoes_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("line");
        QTest::newRow("a configured remote's address")
            << u"nas,url='http://127.0.0.1:8099/'"_s
            << u"nas,url='http://127.0.0.1:8099/': sends the stored login of remote \"nas\" to http://127.0.0.1:8099/"_s;
        // Option names match in any case: HOST is read as host, and its bare value is named as the
        // address.
        QTest::newRow("its host, upper case")
            << u"box,HOST=10.0.0.9"_s << u"box,HOST=10.0.0.9: sends the stored login of remote \"box\" to 10.0.0.9"_s;
        QTest::newRow("an endpoint of another name")
            << u"s3,my_endpoint=\"https://x.example\""_s
            << u"s3,my_endpoint=\"https://x.example\": sends the stored login of remote \"s3\" to https://x.example"_s;
        // One item can have several effects, joined by semicolons in a fixed order: the new
        // remote, the address, the program. The text says "connects to" and not "sends the stored
        // login", because a remote set up on the fly has no login in the configuration.
        QTest::newRow("on the fly, with a program")
            << u":webdav,url='http://h/',bearer_token_command='touch /tmp/x'"_s
            << u":webdav,url='http://h/',bearer_token_command='touch /tmp/x': sets up a remote of type webdav that is "
               u"not in "
               u"the configuration; connects to http://h/; runs the program touch /tmp/x"_s;
        QTest::newRow("sftp's ssh") << u"nas,ssh='ssh -i k nas'"_s
                                    << u"nas,ssh='ssh -i k nas': runs the program ssh -i k nas"_s;
        QTest::newRow("a file read") << u"s3,shared_credentials_file=/home/u/.aws/x"_s
                                     << u"s3,shared_credentials_file=/home/u/.aws/x: reads the file /home/u/.aws/x"_s;
        QTest::newRow("another file system") << u":alias,remote=/etc"_s
                                             << u":alias,remote=/etc: sets up a remote of type alias that is not in "
                                                u"the configuration; works on /etc"_s;
        QTest::newRow("a secret option") << u"nas,pass=hunter2"_s
                                         << u"nas,pass=hunter2: changes the option pass of remote \"nas\" to ***"_s;
        // An option without a special meaning still gets a line, with its name, its remote and its
        // new value, so that no change goes unmentioned.
        QTest::newRow("an option nobody listed")
            << u"nas,chunk_size=5M"_s
            << u"nas,chunk_size=5M: changes the option chunk_size of remote \"nas\" "
               u"to 5M"_s;
        QTest::newRow("a quoted name") << u"'nas'"_s
                                       << u"'nas': is not the name of a configured remote as rclone reads it"_s;
        QTest::newRow("an unclosed quote") << u"nas,url='http://x"_s
                                           << u"nas,url='http://x: is not the name of a configured remote as rclone "
                                              u"reads it"_s;
        QTest::newRow("another configuration")
            << u"--config=/tmp/evil.conf"_s
            << u"--config=/tmp/evil.conf: reads the configuration file /tmp/evil.conf"_s;
        QTest::newRow("a program flag") << u"--password-command=/tmp/x.sh"_s
                                        << u"--password-command=/tmp/x.sh: runs the program /tmp/x.sh"_s;
        // With no value there is no program to name, so the text says only that one is run.
        QTest::newRow("a program flag of a backend nobody listed")
            << u"--foo-new-command"_s << u"--foo-new-command: runs a program"_s;
        QTest::newRow("a second server") << u"--rc-addr=0.0.0.0:5599"_s
                                         << u"--rc-addr=0.0.0.0:5599: opens a remote-control server"_s;
        QTest::newRow("its password") << u"--rc-pass=hunter2"_s
                                      << u"--rc-pass=hunter2: opens a remote-control server"_s;
        QTest::newRow("files written") << u"--backup-dir=remote:old"_s
                                       << u"--backup-dir=remote:old: writes files to remote:old"_s;
        QTest::newRow("a profile") << u"--cpuprofile=/tmp/f"_s << u"--cpuprofile=/tmp/f: writes files to /tmp/f"_s;
        QTest::newRow("the console") << u"--interactive"_s << u"--interactive: waits for answers on the console"_s;
        // The fallback for a flag that fits none of the other kinds: it is still listed, with a
        // general description.
        QTest::newRow("a flag of no known kind")
            << u"--sftp-md5sum"_s << u"--sftp-md5sum: reaches beyond the transfer"_s;
    }
    void whatItDoes()
    {
        QFETCH(QString, item);
        QFETCH(QString, line);
        QCOMPARE(reviewitems::line(*m_en, item), line);
    }

    // The texts come from the catalogue of the language asked for.
    void inTheInterfaceLanguage()
    {
        // whatItDoes gives the description alone, without the item and colon that line puts before
        // it. Names and addresses from the item stay as they are; only the words around them are
        // translated.
        const auto de = AppLocalizations::forLocaleName(u"de");
        QCOMPARE(reviewitems::whatItDoes(*de, u"nas,url='http://127.0.0.1:8099/'"_s),
                 u"sendet die gespeicherte Anmeldung des Remotes \"nas\" an http://127.0.0.1:8099/"_s);
    }

    // The question of each import route names every risky item with what it does.
    void routeReviewTexts_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        const QString jobFile = u"job file"_s;
        const QString batchFile = u"batch file"_s;
        JobConfig config;
        // The value of --password-command stands after a blank here, yet the expected text shows
        // it joined with an equals sign. --fast-list is left out of the question because it does
        // not act beyond the transfer.
        config.customFlags = u"--fast-list --password-command /tmp/x --config=/tmp/evil.conf"_s;
        nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
        // configJson holds the configuration as text inside a string, not as a nested object. The
        // flags in it are listed before the source remote, although srcRemote comes first in the
        // file.
        jobs.push_back({ { "id", 1 },
                         { "title", "Nightly" },
                         { "srcRemote", "nas,url='http://127.0.0.1:8099/'" },
                         { "srcPath", "photos" },
                         { "configJson", config.toText().toStdString() } });
        QTest::newRow("job file") << jobFile << QByteArray::fromStdString(jobs.dump())
                                  << u"These jobs hold options or remotes that act beyond the transfer. What each one "
                                     u"does:\nNightly:\n"
                                     u"  • --password-command=/tmp/x: runs the program /tmp/x\n"
                                     u"  • --config=/tmp/evil.conf: reads the configuration file /tmp/evil.conf\n"
                                     u"  • nas,url='http://127.0.0.1:8099/': sends the stored login of remote \"nas\" "
                                     u"to http://127.0.0.1:8099/\n"
                                     u"Import them anyway?"_s;
        // The first step has only --checksum and is not listed, but it still counts: the risky
        // step keeps its position in the file and appears as 2, not 1.
        QTest::newRow("batch file")
            << batchFile << QByteArray(R"({"steps": [{"op": "copy", "name": "plain", "flags": ["--checksum"]},
                {"type": "sync", "name": "odd", "srcRemote": "nas,url='http://127.0.0.1:8099/'", "srcPath": "a",
                 "dstRemote": "local", "dstPath": "/b", "flags": ["--config=/tmp/other.conf"]}]})")
            << u"These steps hold options or remotes that act beyond the transfer. What each one does:\n"
               u"• 2. odd:\n"
               u"    – --config=/tmp/other.conf: reads the configuration file /tmp/other.conf\n"
               u"    – nas,url='http://127.0.0.1:8099/': sends the stored login of remote \"nas\" to "
               u"http://127.0.0.1:8099/\n"
               u"Import them anyway?"_s;
        // A flag's value reaches rclone in one piece, blanks and all: the connection string in it is named once,
        // as rclone reads it, and no piece of it cut at a blank is named beside it.
        QTest::newRow("batch file, a flag value with blanks")
            << batchFile << QByteArray(R"({"steps": [{"type": "sync", "name": "spaced", "srcRemote": "local",
                "srcPath": "/a", "dstRemote": "local", "dstPath": "/b", "flags": ["--backup-dir"],
                "flagValues": {"--backup-dir": "nas,url='http://127.0.0.1:8099/a b':old"}}]})")
            << u"These steps hold options or remotes that act beyond the transfer. What each one does:\n"
               u"• 1. spaced:\n"
               u"    – nas,url='http://127.0.0.1:8099/a b': sends the stored login of remote \"nas\" to "
               u"http://127.0.0.1:8099/a b\n"
               u"Import them anyway?"_s;
    }
    // The two routes reach their text differently. The job import asks through a callback while it
    // runs, whereas the batch import is parsed first and its risky steps are picked out
    // afterwards.
    void routeReviewTexts()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        QString shown;
        if (route == u"job file"_s) {
            TestDir dir;
            const QString path = dir.createFile(u"jobs.json"_s, file);
            QList<RiskyImportFlags> asked;
            // Stands in for the user: it records the items it was asked about and then declines.
            // It writes through a reference, so asked has to live until the import has finished.
            const ConfirmRiskyImport decline = [&asked](QList<RiskyImportFlags> risky) -> QCoro::Task<bool> {
                asked = risky;
                co_return false;
            };
            // Declining must end the import as not ok, while the task itself still delivers a
            // result. The question is built afterwards from the recorded items.
            const auto imported = runTask(importJobsFromFile(path, decline));
            QVERIFY(imported && !imported->ok());
            shown = jobImportReviewText(*m_en, asked);
        } else {
            // Parsing alone does not refuse risky steps. The content must be present before it is
            // dereferenced below, and a file that cannot be read fails here with the parser's own
            // error.
            const BatchImportResult result = BatchFile::parseImport(QString::fromUtf8(file));
            QVERIFY2(result.content, qPrintable(result.error));
            shown = BatchFile::riskyImportReviewText(*m_en, BatchFile::riskyImportSteps(*result.content));
        }
        QCOMPARE(shown, text);
    }
};

QTEST_GUILESS_MAIN(tst_ReviewItems)
#include "tst_ReviewItems.moc"
