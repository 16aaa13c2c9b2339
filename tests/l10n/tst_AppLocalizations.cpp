/*
 * Checks the translated texts of the application catalogues against literal expectations, then
 * sweeps an inventory of keys over the listed languages. The data-driven tests store a callable
 * with each row; the matching test function fetches it, looks up the catalogue and compares the
 * returned string. The sweep needs no expected wording: it passes generated arguments and looks
 * for them in the result. One more test builds the two Chinese catalogues directly to compare them
 * with each other.
 */
#include "l10n/AppLocalizations.h"
#include "l10n/AppLocalizationsInventory.h"
#include "l10n/AppLocalizationsZh.h"
#include "l10n/AppLocalizationsZhTw.h"
#include "l10n/InterfaceLanguage.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Text = std::function<QString(const AppLocalizations &)>;

// Languages visited by everyKeyOfEveryLanguageIsComplete(). A language left out here is not swept,
// and each name must equal what its catalogue returns from localeName().
const QStringList kLocales { u"en"_s, u"de"_s, u"es"_s, u"fr"_s, u"id"_s, u"ja"_s, u"ko"_s, u"zh"_s, u"zh_TW"_s };

// Hands ownership to the caller and never returns null: a failed lookup ends the whole test run
// through qFatal(). That is why callers dereference the result without checking it.
std::unique_ptr<AppLocalizations> catalogue(const QString &localeName)
{
    auto result = lookupAppLocalizations(localeName);
    if (!result)
        qFatal("no catalogue for %s", qPrintable(localeName));
    return result;
}

} // namespace

class tst_AppLocalizations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its data function by the _data suffix and runs the slot once per
    // row, so the two names must change together.
    void englishTexts_data();
    void englishTexts();
    void otherLanguages_data();
    void otherLanguages();
    void plurals_data();
    void plurals();
    void argumentsAreInsertedOnce();
    void everyKeyOfEveryLanguageIsComplete();
    void traditionalChineseFallsBackToSimplified();
};

void tst_AppLocalizations::englishTexts_data()
{
    // The column names and types must match the QFETCH lines in englishTexts(), since they are
    // looked up at run time.
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("expected");

    // Taking the callable as Text turns each generic lambda into the exact type of the "text"
    // column before it is streamed; a bare lambda would not match that column.
    auto row = [](const char *name, Text text, const QString &expected) { QTest::newRow(name) << text << expected; };
    row(
        "plain", [](auto &l) -> QString { return l.home(); }, u"Home"_s);
    // The method carries a trailing underscore because delete is a C++ keyword.
    row(
        "keyword key", [](auto &l) -> QString { return l.delete_(); }, u"Delete"_s);
    row(
        "dialog buttons", [](auto &l) -> QString { return l.cancel() + u'|' + l.ok(); }, u"Cancel|OK"_s);
    row(
        "line breaks", [](auto &l) -> QString { return l.resetAppMessage(); },
        u"Resetting will remove all preferences and app data created by Vantrel.\n\n"
        "Your existing rclone configuration files remain untouched."_s);
    // The blank at the end is part of the text, so trimming it would fail this row.
    row(
        "trailing blank", [](auto &l) -> QString { return l.batchCreateFromTemplates(); },
        u"You can also create from "_s);
    row(
        "curly apostrophe", [](auto &l) -> QString { return l.changeConfirmedFields(); },
        u"Only change the fields you\u2019re sure about; leave the rest as they are."_s);
    row(
        "box drawing", [](auto &l) -> QString { return l.batchDryRunDetails(); },
        u"\u2500\u2500 Details \u2500\u2500"_s);
    row(
        "aligned blanks", [](auto &l) -> QString { return l.batchDryRunDest(u"r:/p"_s); }, u"Dest:   r:/p"_s);
    // Parameter order is not reading order: "dst" is passed first but appears last.
    row(
        "positional arguments", [](auto &l) -> QString { return l.completedSyncFromTo(u"dst"_s, u"src"_s); },
        u"Completed sync from src to dst"_s);
    // The first argument, "boom", ends up at the very end of the text, behind the other three.
    row(
        "four arguments",
        [](auto &l) -> QString {
            return l.apiCallError(u"boom"_s, u"ERROR"_s, u"Copy"_s, u"OperationStatus.failed"_s);
        },
        u"API Call: ERROR for Copy with status OperationStatus.failed.\n\nDetails: boom"_s);
    row(
        "named arguments", [](auto &l) -> QString { return l.batchDryRunWouldCopyFiles(3, u"1.5 KB"_s); },
        u"Would copy 3 file(s) (1.5 KB)"_s);
    row(
        "value argument", [](auto &l) -> QString { return l.batchDryRunStepTitle(2, QVariant(7)); }, u"Step 2: 7"_s);
    // Both apostrophes on each side are expected in the output; they are not collapsed into one.
    row(
        "doubled apostrophes", [](auto &l) -> QString { return l.dryRunNewFolderWillBeCreated(u"new"_s, u"r:/a"_s); },
        u"Folder ''new'' will be created at ''r:/a''"_s);
    // A null QString counts as empty text, which leaves the two opening and two closing
    // apostrophes side by side, four in a row.
    row(
        "empty argument", [](auto &l) -> QString { return l.dryRunNewFolderWillBeCreated(QString(), QString()); },
        u"Folder '''' will be created at ''''"_s);
    row(
        "empty argument at the end", [](auto &l) -> QString { return l.databaseSetPathUnableMoveMsg(QString()); },
        u"Unable to move database to the selected folder.\n\n"_s);
    row(
        "quotes inside", [](auto &l) -> QString { return l.batchDeleteStepConfirm(u"Verify"_s); },
        u"Delete \"Verify\"?"_s);
    row(
        "negative number", [](auto &l) -> QString { return l.rcloneSelfUpdateFailed(-3); },
        u"Rclone selfupdate failed: -3"_s);
    // Seven digits make a thousands separator visible if number formatting ever became locale
    // dependent.
    row(
        "no grouping", [](auto &l) -> QString { return l.rcloneIsAlreadyRunningOnPort(1234567); },
        u"Rclone is already running on port 1234567."_s);
    row(
        "emoji and escaped quotes", [](auto &l) -> QString { return l.slackCommandStartNotFound(u"x"_s); },
        u"\u26a0\ufe0f Job not found: \"x\"\nTip: use `/joblist` or `/start #<number>`"_s);
    // This key keeps the fixed "issue(s)" wording even for a count of 1, unlike the keys in
    // plurals_data().
    row(
        "not pluralised", [](auto &l) -> QString { return l.batchConfigurationIssuesFound(1); },
        u"1 configuration issue(s) found"_s);
}

void tst_AppLocalizations::englishTexts()
{
    QFETCH(Text, text);
    QFETCH(QString, expected);
    // The temporary catalogue lives until the comparison is finished, and the callable returns its
    // QString by value.
    QCOMPARE(text(*catalogue(u"en"_s)), expected);
}

void tst_AppLocalizations::otherLanguages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, const QString &locale, Text text, const QString &expected) {
        QTest::newRow(name) << locale << text << expected;
    };
    // The call passes F and then L, but the Japanese sentence shows L first, so arguments must be
    // placed by identity and not by order of appearance.
    row(
        "ja reorders", u"ja"_s, [](auto &l) -> QString { return l.dryRunNewFolderWillBeCreated(u"F"_s, u"L"_s); },
        u"''L'' にフォルダ ''F'' が作成されます"_s);
    row(
        "zh_TW reorders four", u"zh_TW"_s,
        [](auto &l) -> QString { return l.apiCallError(u"d"_s, u"ERROR"_s, u"op"_s, u"OperationStatus.exception"_s); },
        u"API 呼叫：op 的 ERROR，狀態：OperationStatus.exception。\n\n詳細資訊：d"_s);
    // The argument "Nightly" is dropped on purpose here; the sweep accepts such a gap only when
    // the inventory lists it as omitted.
    row(
        "ja omits the name", u"ja"_s, [](auto &l) -> QString { return l.confirmDeleteThisJob(u"Nightly"_s); },
        u"ジョブを削除してもよろしいですか？"_s);
    // The two keys differ only in the full stop, so they must not be merged.
    row(
        "de deleteItems", u"de"_s,
        [](auto &l) -> QString { return l.deleteItems(1) + u'|' + l.deleteMultipleItems(1); },
        u"1 Element löschen.|1 Element löschen"_s);
    row(
        "es keeps a second paragraph", u"es"_s, [](auto &l) -> QString { return l.areYouSureYouWantToUpdateRclone(); },
        u"¿Estás seguro de que deseas actualizar rclone?\n\nEsto detendrá todas las transferencias activas."_s);
    row(
        "id keeps English", u"id"_s, [](auto &l) -> QString { return l.viewLog(); }, u"View Log"_s);
    row(
        "same in every language", u"ko"_s,
        [](auto &l) -> QString { return l.bisync() + u'|' + l.batchExportFileNameHint(); }, u"Bi-sync|batch-job"_s);
    row(
        "menu bar splits the label", u"de"_s, [](auto &l) -> QString { return l.newRemoteMenuBar(); },
        u"Neues\nRemote"_s);
    // The expected value comes from the English catalogue itself, so this row survives a change of
    // the English wording and checks only that French returns the same text.
    row(
        "Slack texts stay English", u"fr"_s,
        [](auto &l) -> QString { return l.slackConnectionAppTokenError(u"bad"_s); },
        englishAppLocalizations().slackConnectionAppTokenError(u"bad"_s));
}

void tst_AppLocalizations::otherLanguages()
{
    QFETCH(QString, locale);
    QFETCH(Text, text);
    QFETCH(QString, expected);
    QCOMPARE(text(*catalogue(locale)), expected);
}

void tst_AppLocalizations::plurals_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("expected");

    // Adds one row for each of the counts 0, 1 and 2, so the expected list needs three texts in
    // that order. The key only labels the row, as in "de itemsSelected 0". The stored callable
    // captures f and n by value because it runs after this function has returned.
    auto rows = [](const QString &locale, const char *key,
                   const std::function<QString(const AppLocalizations &, qint64)> &f, const QStringList &expected) {
        const QList<qint64> counts { 0, 1, 2 };
        for (qsizetype i = 0; i < counts.size(); ++i) {
            const qint64 n = counts.at(i);
            QTest::addRow("%s %s %lld", qPrintable(locale), key, n)
                << locale << Text([f, n](const AppLocalizations &l) -> QString { return f(l, n); }) << expected.at(i);
        }
    };
    auto itemsSelected = [](const AppLocalizations &l, qint64 n) -> QString { return l.itemsSelected(n); };
    auto nFiles = [](const AppLocalizations &l, qint64 n) -> QString { return l.nFiles(n); };
    auto nFolders = [](const AppLocalizations &l, qint64 n) -> QString { return l.nFolders(n); };
    rows(u"en"_s, "itemsSelected", itemsSelected,
         { u"0 items selected."_s, u"1 item selected."_s, u"2 items selected."_s });
    rows(u"de"_s, "itemsSelected", itemsSelected,
         { u"0 Elemente ausgewählt."_s, u"1 Element ausgewählt."_s, u"2 Elemente ausgewählt."_s });
    // French counts 0 as one.
    rows(u"fr"_s, "itemsSelected", itemsSelected,
         { u"0 élément sélectionné."_s, u"1 élément sélectionné."_s, u"2 éléments sélectionnés."_s });
    rows(u"es"_s, "deleteItems", [](const AppLocalizations &l, qint64 n) -> QString { return l.deleteItems(n); },
         { u"Eliminar 0 elementos."_s, u"Eliminar 1 elemento."_s, u"Eliminar 2 elementos."_s });
    // The German singular leaves the number out altogether, so a count of 1 reads "Ihr Batch-Job"
    // without a digit.
    rows(u"de"_s, "deleteConnectionBatchJobs",
         [](const AppLocalizations &l, qint64 n) -> QString { return l.deleteConnectionBatchJobs(n); },
         { u"Ihre 0 Batch-Jobs werden ebenfalls gelöscht."_s, u"Ihr Batch-Job wird ebenfalls gelöscht."_s,
           u"Ihre 2 Batch-Jobs werden ebenfalls gelöscht."_s });
    rows(u"en"_s, "batchStepsCountLabel",
         [](const AppLocalizations &l, qint64 n) -> QString { return l.batchStepsCountLabel(int(n)); },
         { u"0 steps"_s, u"1 step"_s, u"2 steps"_s });
    // Zero has its own wording for nFiles and nFolders, "No files" and not "0 files", whereas
    // itemsSelected prints the 0.
    rows(u"en"_s, "nFiles", nFiles, { u"No files"_s, u"1 file"_s, u"2 files"_s });
    rows(u"en"_s, "nFolders", nFolders, { u"No folders"_s, u"1 folder"_s, u"2 folders"_s });
    rows(u"de"_s, "nFiles", nFiles, { u"Keine Dateien"_s, u"1 Datei"_s, u"2 Dateien"_s });
    // Japanese uses the same noun form for 1 and 2, but still has a separate text for zero.
    rows(u"ja"_s, "nFolders", nFolders, { u"フォルダなし"_s, u"1 個のフォルダ"_s, u"2 個のフォルダ"_s });
    rows(u"en"_s, "confirmDeleteItems",
         [](const AppLocalizations &l, qint64 n) -> QString { return l.confirmDeleteItems(n); },
         { u"Are you sure you want to delete 0 items?"_s, u"Are you sure you want to delete 1 item?"_s,
           u"Are you sure you want to delete 2 items?"_s });
    QTest::newRow("en large count") << u"en"_s << Text([](auto &l) -> QString { return l.cutMultipleItems(1000000); })
                                    << u"Cut 1000000 items"_s;
}

void tst_AppLocalizations::plurals()
{
    QFETCH(QString, locale);
    QFETCH(Text, text);
    QFETCH(QString, expected);
    QCOMPARE(text(*catalogue(locale)), expected);
}

void tst_AppLocalizations::argumentsAreInsertedOnce()
{
    // An argument that looks like a placeholder is shown as it is, never substituted again.
    const auto en = catalogue(u"en"_s);
    // The first argument, "{2}", lands in the destination slot. Replacing placeholders one after
    // another over the growing result could take that inserted text for a slot and overwrite it.
    QCOMPARE(en->completedSyncFromTo(u"{2}"_s, u"{1}"_s), u"Completed sync from {1} to {2}"_s);
    QCOMPARE(en->batchDryRunNoDifferences(u"{destination}"_s, u"{source}"_s),
             u"No differences found between {destination} and {source}"_s);
    // Counting exactly one occurrence shows that the double braces arrive intact and that the
    // argument is inserted a single time.
    QCOMPARE(en->batchOutputVarsDescription(u"{{step2.variable}}"_s).count(u"{{step2.variable}}"_s), 1);
}

// Walks every key of every language with recognisable arguments: each argument must show up (unless the
// language leaves it out on purpose), no placeholder may be left, and no text may be empty.
void tst_AppLocalizations::everyKeyOfEveryLanguageIsComplete()
{
    // Matches {name} and {2}, and also the inner part of {{name}}, but not {} or a name containing
    // a dot.
    const QRegularExpression leftover(u"\\{[A-Za-z0-9_]+\\}"_s);
    const CatalogueArgs args;
    // Guards against a passing run that tested nothing: with an empty or badly shortened inventory
    // the loops below would find no failure.
    QVERIFY(catalogueInventory().size() > 900);
    for (const QString &locale : kLocales) {
        const auto l = catalogue(locale);
        // Detects a lookup that answers with the catalogue of another language.
        QCOMPARE(l->localeName(), locale);
        for (const CatalogueKey &key : catalogueInventory()) {
            const QString text = key.call(*l, args);
            const QString where = locale + u": "_s + key.name + u" gives "_s + text;
            // Trimming makes a text of blanks alone fail too, while one that merely ends in a
            // blank still passes.
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(where));
            QVERIFY2(!leftover.match(text).hasMatch(), qPrintable(where));
            for (int i = 0; i < key.argTypes.size(); ++i) {
                // Uses the same args object and position as the call above, so the value searched
                // for is the value passed. Integers are expected as plain digits.
                const QString shown = key.argTypes.at(i) == u"int"_s ? QString::number(args.number(i)) : args.text(i);
                const bool omitted = key.omitted.contains({ locale, i });
                // The check works both ways: an argument must appear unless it is listed as
                // omitted, and a listed one must not appear. If a translation starts using such an
                // argument, both sides are true and the check fails until the inventory entry is
                // removed.
                QVERIFY2(text.contains(shown) != omitted,
                         qPrintable(where + u" (argument "_s + QString::number(i) + u')'));
            }
        }
    }
}

void tst_AppLocalizations::traditionalChineseFallsBackToSimplified()
{
    const AppLocalizationsZhTw zhTw;
    const AppLocalizationsZh zh;
    // Not given in Traditional Chinese: the Simplified Chinese text.
    QCOMPARE(zhTw.batchDryRunPurge(), u"清除"_s);
    // Comparing with the Simplified catalogue as well as the literal ties the two together, so
    // changing only one of them is noticed.
    QCOMPARE(zhTw.batchDryRunPurge(), zh.batchDryRunPurge());
    // Given: its own.
    QCOMPARE(zhTw.copyMultipleItems(3), u"複製 3 個項目"_s);
    QCOMPARE(zh.copyMultipleItems(3), u"复制 3 个项目"_s);
    // The fallback must not extend to the locale name, which stays that of the Traditional
    // catalogue.
    QCOMPARE(zhTw.localeName(), u"zh_TW"_s);
}

// Runs the tests under QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_AppLocalizations)
#include "tst_AppLocalizations.moc"
