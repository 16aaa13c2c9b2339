#include "l10n/AppLocalizations.h"
#include "l10n/AppLocalizationsInventory.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The languages whose plural rules give the number 1 (French also 0) a form of its own. Indonesian, Japanese,
// Korean and both Chinese say every number alike.
const QStringList kWithSingular { u"en"_s, u"de"_s, u"es"_s, u"fr"_s };

// Numbers that are no count of things: a port, an id, a place in a row, a status or exit code, a limit
// named in a rule. Every other number of the catalogue counts something.
const QStringList kNotACount {
    u"jobError"_s,
    u"failedToStartRcloneOnPort"_s,
    u"rcloneIsAlreadyRunningOnPort"_s,
    u"rcloneSelfUpdateFailed"_s,
    u"webServerRunningOnPort"_s,
    u"webServerPortAfterRestart"_s,
    u"batchDryRunStepTitle"_s,
    u"batchDryRunRunningStepOf"_s,
    u"slackConnectionAppTokenHttpError"_s,
    u"slackConnectionBotTokenHttpError"_s,
    u"slackJobStartIdLine"_s,
    u"slackCommandStopRequested"_s,
    u"slackCommandStopFailed"_s,
    u"discordJobStartIdLine"_s,
    u"discordCommandStatusNotFound"_s,
    u"discordCommandStopRequested"_s,
    u"discordCommandStopFailed"_s,
    u"connectionTestRefused"_s,
    u"jobNumberFieldInvalid"_s,
    u"schedulingFieldInvalid"_s,
    u"schedulingRangeHint"_s,
};

// Texts that rightly read alike for 1 and for more where English tells them apart: the noun beside the
// number is the same for one and for many in that language.
struct Invariant
{
    QString language;
    QStringList keys;
};
const QList<Invariant> kInvariant {
    // "1 Ordner", "2 Ordner".
    { u"de"_s, { u"nFolders"_s, u"jobDryRunWillBeDeleted"_s } },
};

bool invariant(const QString &language, const QString &key)
{
    return std::any_of(kInvariant.cbegin(), kInvariant.cend(),
                       [&](const Invariant &entry) { return entry.language == language && entry.keys.contains(key); });
}

std::unique_ptr<AppLocalizations> catalogue(const QString &language)
{
    auto result = AppLocalizations::forLocaleName(language);
    if (!result)
        qFatal("no catalogue for %s", qPrintable(language));
    return result;
}

QString standalone(qint64 number)
{
    return u"(?<![0-9<])"_s + QString::number(number) + u"(?![0-9>])"_s;
}

// The text with only the argument at index set to count.
QString withCount(const AppLocalizations &l10n, const CatalogueKey &key, int index, qint64 count)
{
    CatalogueArgs args;
    args.count = count;
    args.only = index;
    return key.call(l10n, args);
}

// Whether the text for 1 reads as the text for count with 1 put in place of the number: then it has no
// form of its own for 1.
bool readsAlike(const QString &forOne, const QString &forCount, qint64 count)
{
    return forOne == QString(forCount).replace(QRegularExpression(standalone(count)), u"1"_s);
}

// A word stands next to the number, before or after it: the one a count could bend.
bool standsBesideAWord(const QString &text, qint64 count)
{
    const QString number = standalone(count);
    return QRegularExpression(uR"(\p{L}{2,} )"_s + number + u"|"_s + number + uR"( \p{L}{2,})"_s)
        .match(text)
        .hasMatch();
}

// English puts a plural noun after the number ("2 files").
bool englishPluralNoun(const QString &text, qint64 count)
{
    return QRegularExpression(standalone(count) + uR"( \p{L}{2,}s\b)"_s).match(text).hasMatch();
}

// "file(s)", "Datei(en)": worded to fit any number.
bool fitsAnyNumber(const QString &text)
{
    static const QRegularExpression either(uR"(\p{L}\(\p{L}{1,3}\))"_s);
    return either.match(text).hasMatch();
}

using Text = std::function<QString(const AppLocalizations &)>;

} // namespace

Q_DECLARE_METATYPE(Text)

// Texts with a count: each has its singular and its plural wherever the language tells them apart.
class tst_CountTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every number of the catalogue is a count unless listed as none. An English count followed by a plural
    // noun has a text of its own for 1; where English tells 1 apart, German, Spanish and French do too when
    // a word stands beside the number, unless it is worded for any number ("Datei(en)") or the same for
    // one and many; French reads 0 as 1.
    void everyCountHasItsSingular_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : kWithSingular)
            QTest::newRow(qPrintable(language)) << language;
    }
    void everyCountHasItsSingular()
    {
        QFETCH(QString, language);
        const auto english = catalogue(u"en"_s);
        const auto l10n = catalogue(language);
        QStringList faults;
        int counts = 0;
        for (const CatalogueKey &key : catalogueInventory()) {
            if (kNotACount.contains(key.name))
                continue;
            for (int i = 0; i < key.argTypes.size(); ++i) {
                if (key.argTypes.at(i) != u"int"_s)
                    continue;
                ++counts;
                const QString where = key.name + u" (argument "_s + QString::number(i + 1) + u"): \""_s;
                const QString englishTwo = withCount(*english, key, i, 2);
                const bool englishBends = !readsAlike(withCount(*english, key, i, 1), englishTwo, 2);
                const QString one = withCount(*l10n, key, i, 1);
                const QString two = withCount(*l10n, key, i, 2);
                const bool bends = !readsAlike(one, two, 2);
                if (fitsAnyNumber(two) || invariant(language, key.name))
                    continue;
                if (language == u"en"_s ? !bends && englishPluralNoun(two, 2)
                                        : englishBends && !bends && standsBesideAWord(two, 2))
                    faults << where + two + u"\" has no singular"_s;
                // French counts 0 as one, where the text has no form of its own for 0.
                const QString zero = withCount(*l10n, key, i, 0);
                if (language == u"fr"_s && bends && !key.forms.contains(u"zero"_s)
                    && (!readsAlike(one, zero, 0) || !QRegularExpression(standalone(0)).match(zero).hasMatch()))
                    faults << where + zero + u"\" does not read as for 1"_s;
            }
        }
        QVERIFY2(counts > 60, "the catalogue has next to no counts");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The lists above name keys the catalogue has, and each key of the invariant list is still a count text.
    void listedKeysExist()
    {
        QSet<QString> names;
        for (const CatalogueKey &key : catalogueInventory()) {
            if (key.argTypes.contains(u"int"_s))
                names.insert(key.name);
        }
        for (const QString &name : kNotACount)
            QVERIFY2(names.contains(name), qPrintable(name));
        for (const Invariant &entry : kInvariant) {
            for (const QString &name : entry.keys)
                QVERIFY2(names.contains(name) && !kNotACount.contains(name), qPrintable(name));
        }
    }

    // The texts users met with a wrong number, as they now read.
    void countTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Text>("text");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QString &language, Text text, const QString &expected) {
            QTest::newRow(name) << language << std::move(text) << expected;
        };
        const auto onlyFiles = [](qint64 left, qint64 right) {
            return [left, right](const AppLocalizations &l) -> QString { return l.leftRightOnlyFiles(left, right); };
        };
        row("en left only 1", u"en"_s, onlyFiles(1, 2), u"Left Only: 1 file\nRight Only: 2 files"_s);
        row("en right only 1", u"en"_s, onlyFiles(0, 1), u"Left Only: 0 files\nRight Only: 1 file"_s);
        row(
            "en differ 1", u"en"_s, [](auto &l) -> QString { return l.differIdenticalFiles(1, 3); },
            u"Different Files: 1 file\nIdentical Files: 3 files"_s);
        row(
            "en copy 1 right", u"en"_s, [](auto &l) -> QString { return l.copyItemsRight(1); },
            u"Copy 1 item to right."_s);
        row(
            "en copy 2 left", u"en"_s, [](auto &l) -> QString { return l.copyItemsLeft(2); },
            u"Copy 2 items to left."_s);
        row(
            "de copy 1 right", u"de"_s, [](auto &l) -> QString { return l.copyItemsRight(1); },
            u"1 Element nach rechts kopieren."_s);
        row(
            "en copying 1 of 1", u"en"_s, [](auto &l) -> QString { return l.copyingItems(1, 1); },
            u"Copying 1/1 item."_s);
        row(
            "en copying 1 of 3", u"en"_s, [](auto &l) -> QString { return l.copyingItems(1, 3); },
            u"Copying 1/3 items."_s);
        row(
            "de copying 1 of 1", u"de"_s, [](auto &l) -> QString { return l.copyingItems(1, 1); },
            u"1/1 Element wird kopiert."_s);
        row(
            "en sleep 1", u"en"_s, [](auto &l) -> QString { return l.batchDryRunWouldSleep(1); },
            u"Would sleep for 1 second"_s);
        row(
            "en sleep 10", u"en"_s, [](auto &l) -> QString { return l.batchDryRunWouldSleep(10); },
            u"Would sleep for 10 seconds"_s);
        row(
            "de sleep 1", u"de"_s, [](auto &l) -> QString { return l.batchDryRunSleepDuration(1); },
            u"Dauer: 1 Sekunde"_s);
        row(
            "fr sleep 0", u"fr"_s, [](auto &l) -> QString { return l.batchDryRunWouldSleep(0); },
            u"Attendrait 0 seconde"_s);
        row(
            "fr sleep 2", u"fr"_s, [](auto &l) -> QString { return l.batchDryRunWouldSleep(2); },
            u"Attendrait 2 secondes"_s);
        row(
            "ja sleep 1", u"ja"_s, [](auto &l) -> QString { return l.batchDryRunWouldSleep(1); },
            catalogue(u"ja"_s)->batchDryRunWouldSleep(2).replace(u'2', u'1'));
        row(
            "en one step ok", u"en"_s, [](auto &l) -> QString { return l.batchDryRunAllStepsOk(1); },
            u"1 step OK — no changes needed"_s);
        row(
            "en three steps ok", u"en"_s, [](auto &l) -> QString { return l.batchDryRunAllStepsOk(3); },
            u"All 3 steps OK — no changes needed"_s);
        row(
            "en stopped of 1", u"en"_s, [](auto &l) -> QString { return l.batchDryRunStepsOkOfTotal(0, 1); },
            u"Stopped: 0 of 1 step OK"_s);
        row(
            "de stopped of 1", u"de"_s, [](auto &l) -> QString { return l.batchDryRunStepsOkOfTotal(0, 1); },
            u"Abgebrochen: 0 von 1 Schritt OK"_s);
        row(
            "en 1 warning", u"en"_s, [](auto &l) -> QString { return l.batchDryRunWarnings(1); }, u"1 warning"_s);
        row(
            "es 1 passed", u"es"_s, [](auto &l) -> QString { return l.batchDryRunPassed(1); }, u"1 correcto"_s);
        row(
            "es 2 passed", u"es"_s, [](auto &l) -> QString { return l.batchDryRunPassed(2); }, u"2 correctos"_s);
        row(
            "en job dry run deletes", u"en"_s, [](auto &l) -> QString { return l.jobDryRunWillBeDeleted(1, 0); },
            u"1 file, 0 dirs will be deleted"_s);
        row(
            "en job dry run transfers", u"en"_s,
            [](auto &l) -> QString { return l.jobDryRunFilesWillBeTransferred(1, 1, u"100.0"_s); },
            u"1/1(100.0%) file will be transferred"_s);
        row(
            "de job dry run transfers", u"de"_s,
            [](auto &l) -> QString { return l.jobDryRunFilesWillBeTransferred(2, 5, u"40.0"_s); },
            u"2/5 (40.0 %) Dateien werden übertragen"_s);
    }
    void countTexts()
    {
        QFETCH(QString, language);
        QFETCH(Text, text);
        QFETCH(QString, expected);
        QCOMPARE(text(*catalogue(language)), expected);
    }
};

QTEST_GUILESS_MAIN(tst_CountTexts)
#include "tst_CountTexts.moc"
