/*
 * Pins the sentences that rcfailure makes from an RcFailure, which holds the call, a status code
 * and rclone's reason. text() and callText() take the catalogue as an argument, so they can be
 * asked for one language after another without a switch; logText() takes none. Only the last test
 * changes the interface language, and it puts English back itself.
 */
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "l10n/RcFailureTexts.h"

#include <QScopeGuard>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// A failed remote-control call as the user reads it: each call named in the interface language, rclone's
// reason quoted, and the application log in English whatever the interface language.
class tst_RcFailureTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the call's phrase as it stands inside the sentence: "copy file" follows
    // "Failed to", while "Datei kopieren" opens the German sentence. A new RcCall value needs a
    // row here to be checked.
    void everyCallIsWorded_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // Takes a typed RcCall but stores an int, which a test column can hold without a metatype
        // declared for the enum; the test casts it back.
        const auto row = [](const char *name, RcCall call, const QString &english, const QString &german) {
            QTest::newRow(name) << int(call) << english << german;
        };
        row("copyFile", RcCall::copyFile, u"copy file"_s, u"Datei kopieren"_s);
        row("moveFile", RcCall::moveFile, u"move file"_s, u"Datei verschieben"_s);
        row("copyFolder", RcCall::copyFolder, u"copy the folder"_s, u"Ordner kopieren"_s);
        row("syncFolders", RcCall::syncFolders, u"sync the folders"_s, u"Ordner synchronisieren"_s);
        row("moveFolder", RcCall::moveFolder, u"move the folder"_s, u"Ordner verschieben"_s);
        row("twoWaySync", RcCall::twoWaySync, u"run the two-way sync"_s, u"Zwei-Wege-Synchronisation"_s);
        row("deleteFiles", RcCall::deleteFiles, u"delete files"_s, u"Dateien löschen"_s);
        row("deleteFile", RcCall::deleteFile, u"delete file"_s, u"Datei löschen"_s);
        row("deleteFolder", RcCall::deleteFolder, u"delete directory"_s, u"Verzeichnis löschen"_s);
        row("createFolder", RcCall::createFolder, u"create directory"_s, u"Verzeichnis erstellen"_s);
        row("mount", RcCall::mount, u"mount"_s, u"Einhängen"_s);
        row("unmount", RcCall::unmount, u"unmount"_s, u"Aushängen"_s);
        row("unmountAll", RcCall::unmountAll, u"unmount all mounts"_s, u"Aushängen aller Laufwerke"_s);
        row("dryRun", RcCall::dryRun, u"dry run"_s, u"Probelauf"_s);
        row("dryRunDelete", RcCall::dryRunDelete, u"dry run delete"_s, u"Probelauf des Löschens"_s);
        row("readFlags", RcCall::readFlags, u"read rclone's flags"_s, u"Lesen der rclone-Flags"_s);
        row("dedupe", RcCall::dedupe, u"dedupe"_s, u"Bereinigen der Duplikate"_s);
        row("jobStatus", RcCall::jobStatus, u"get job status"_s, u"Abfragen des Job-Status"_s);
        row("version", RcCall::version, u"read rclone's version"_s, u"Abfragen der rclone-Version"_s);
        row("compareFolders", RcCall::compareFolders, u"compare the folders"_s, u"Vergleichen der Ordner"_s);
    }

    // Each call reads as a sentence of its language, and no language leaves a call unnamed or in English.
    void everyCallIsWorded()
    {
        QFETCH(int, call);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // With an empty reason the sentence has to end at the status, without a dangling "rclone:"
        // part.
        const RcFailure failure { RcCall(call), 503, QString() };
        const AppLocalizations &en = *AppLocalizationsDelegate::load(u"en"_s);
        const AppLocalizations &de = *AppLocalizationsDelegate::load(u"de"_s);
        QCOMPARE(rcfailure::text(en, failure), u"Failed to "_s + english + u". Status Code: 503"_s);
        // The word order differs from English: copyFile gives "Datei kopieren fehlgeschlagen.
        // Statuscode: 503", so the phrase cannot simply be put after a fixed opening.
        QCOMPARE(rcfailure::text(de, failure), german + u" fehlgeschlagen. Statuscode: 503"_s);
        // The rows bring wordings for two languages; for the others the loop asks for less: a
        // phrase that is not empty, differs from the English one and comes with the status.
        for (const QLocale &locale : AppLocalizationsDelegate::supportedLocales()) {
            const AppLocalizations &l10n = *AppLocalizationsDelegate::load(locale);
            const QString named = rcfailure::callText(l10n, RcCall(call));
            QVERIFY2(!named.isEmpty(), qPrintable(l10n.localeName()));
            // English is left out, as its phrase equals the expected one by definition.
            if (l10n.localeName() != u"en"_s)
                QVERIFY2(named != english, qPrintable(l10n.localeName() + u": "_s + named));
            QVERIFY2(rcfailure::text(l10n, failure).contains(u"503"_s), qPrintable(l10n.localeName()));
        }
    }

    // rclone's own reason follows the status, as rclone wrote it.
    void rclonesReasonIsQuoted()
    {
        // The reason adds a third part to the sentence and stays as it is, so the German text ends
        // in English words.
        const RcFailure failure { RcCall::deleteFile, 404, u"object not found"_s };
        QCOMPARE(rcfailure::text(*AppLocalizationsDelegate::load(u"en"_s), failure),
                 u"Failed to delete file. Status Code: 404. rclone: object not found"_s);
        QCOMPARE(rcfailure::text(*AppLocalizationsDelegate::load(u"de"_s), failure),
                 u"Datei löschen fehlgeschlagen. Statuscode: 404. rclone: object not found"_s);
    }

    // The application log is a developer's record: English while the interface speaks German.
    void logStaysEnglish()
    {
        // Set up before the switch, so that English comes back even when a check below leaves the
        // test early; this class has no cleanup() to do it.
        const auto back = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        QVERIFY(InterfaceLanguage::instance().setLocale(u"de"_s));
        const RcFailure failure { RcCall::mount, 500, u"mount point busy"_s };
        QCOMPARE(rcfailure::logText(failure), u"Failed to mount. Status Code: 500. rclone: mount point busy"_s);
        // The same failure through the interface's catalogue is German, which shows that the
        // switch took effect and that logText() does not follow it.
        QCOMPARE(rcfailure::text(*AppLocalizations::of(nullptr), failure),
                 u"Einhängen fehlgeschlagen. Statuscode: 500. rclone: mount point busy"_s);
    }
};

QTEST_GUILESS_MAIN(tst_RcFailureTexts)
#include "tst_RcFailureTexts.moc"
