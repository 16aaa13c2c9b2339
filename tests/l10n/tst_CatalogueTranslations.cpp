#include "l10n/AppLocalizations.h"
#include "l10n/AppLocalizationsInventory.h"

#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Languages whose translation is under way in another branch: their checks are skipped until the
// translated data lands, and then the language leaves this list.
const QStringList kStillBeingTranslated {};

const QStringList kLanguages { u"de"_s, u"es"_s, u"fr"_s, u"id"_s, u"ja"_s, u"ko"_s, u"zh"_s, u"zh_TW"_s };

// Texts that may read exactly as in English. Anything else that does is a translation that was missed.
struct SameAsEnglish
{
    QStringList languages;
    QStringList keys;
};
const QList<SameAsEnglish> kSameAsEnglish {
    // An address of the reserved example domain (Indonesian has one of its own).
    { { u"de"_s, u"es"_s, u"fr"_s, u"ja"_s, u"ko"_s, u"zh"_s, u"zh_TW"_s },
      { u"emailNotificationsRecipientsPlaceholder"_s } },
    // The usual button label in these languages.
    { { u"de"_s, u"fr"_s, u"id"_s, u"ja"_s }, { u"ok"_s } },

    // Kept in English on purpose.
    { { u"de"_s, u"fr"_s, u"id"_s }, { u"emailNotificationsSmtpPort"_s } },
    { { u"de"_s, u"fr"_s }, { u"batchTagMigration"_s } },
    { { u"de"_s }, { u"batchOperation"_s, u"emailJobNotificationJobLine"_s } },
    { { u"es"_s, u"id"_s }, { u"batchDryRunError"_s } },
    { { u"fr"_s }, { u"batchTemplateDescription"_s } },
    // Indonesian: the batch history dialog, the two move notices, the Transfer and Output tabs.
    { { u"id"_s },
      { u"historyOfBatchJob"_s, u"viewLog"_s, u"executionLog"_s, u"noLogAvailable"_s, u"cancelled"_s, u"failed"_s,
        u"noExecutionHistoryYet"_s, u"runBatchJobToSeeHistory"_s, u"deleteAllBatchJobHistory"_s,
        u"moveSelectSourceAndDestination"_s, u"noticeMoveWarning"_s, u"batchTabTransfer"_s, u"batchTabOutput"_s } },
    { { u"ko"_s }, { u"emailServiceOwnSmtpSubtitle"_s, u"emailServiceVantrelRelaySubtitle"_s } },
    { { u"zh"_s, u"zh_TW"_s }, { u"icloudAutoSyncOnTabActivation"_s, u"icloudAutoSyncOnTabActivationSubtitle"_s } },
    // The names that Slack and Discord give these tokens.
    { { u"ja"_s, u"zh"_s, u"zh_TW"_s }, { u"slackRemoteControlAppTokenLabel"_s } },
    { { u"zh"_s, u"zh_TW"_s }, { u"discordRemoteControlBotTokenLabel"_s } },

    // Words the language spells as English does, with the same meaning.
    { { u"de"_s, u"es"_s, u"fr"_s, u"id"_s }, { u"terminal"_s } },
    { { u"de"_s, u"es"_s }, { u"bytes"_s } },
    { { u"de"_s, u"fr"_s }, { u"version"_s, u"schedulingMinute"_s } },
    { { u"de"_s, u"id"_s }, { u"status"_s, u"emailJobNotificationStatusLine"_s, u"filter"_s } },
    { { u"de"_s },
      { u"layout"_s, u"feedback"_s, u"details"_s, u"batchDryRunDetails"_s, u"name"_s, u"batchDryRunOperation"_s } },
    { { u"es"_s }, { u"error"_s, u"general"_s, u"manual"_s, u"remoteTabPersonal"_s } },
    { { u"fr"_s }, { u"type"_s, u"actions"_s, u"source"_s, u"destination"_s, u"message"_s, u"minutes"_s } },
    { { u"id"_s },
      { u"transfer"_s, u"manual"_s, u"target"_s, u"batchDryRunTarget"_s, u"file"_s, u"folder"_s, u"nFiles"_s,
        u"nFolders"_s, u"remoteTabVirtual"_s } },
    { { u"de"_s, u"fr"_s }, { u"colorCyan"_s, u"colorOrange"_s } },
    { { u"es"_s, u"fr"_s, u"id"_s }, { u"fileTypeAudio"_s } },
    { { u"fr"_s }, { u"fileTypeApplication"_s, u"fileTypeImage"_s, u"featureVotes"_s } },
    { { u"id"_s }, { u"filterCategoryVideo"_s, u"fileTypeVideo"_s } },
    // The name of rclone's two-way sync as a job type.
    { { u"de"_s, u"es"_s, u"fr"_s, u"id"_s }, { u"jobTypeBisync"_s } },
    // Terms of the language's glossary that stay English: job, remote, flag; log in Indonesian.
    { { u"de"_s, u"id"_s }, { u"remote"_s } },
    { { u"de"_s }, { u"job"_s, u"jobs"_s, u"batchFlags"_s } },
    { { u"id"_s }, { u"log"_s } },
    // Punctuation only: an import review's item and what it does, and two things it does.
    { { u"de"_s, u"es"_s, u"id"_s, u"ja"_s, u"ko"_s }, { u"reviewItem"_s } },
    { { u"de"_s, u"es"_s, u"id"_s, u"ko"_s }, { u"reviewBoth"_s } },
};

QStringList sameAsEnglish(const QString &language)
{
    QStringList keys;
    for (const SameAsEnglish &group : kSameAsEnglish) {
        if (group.languages.contains(language))
            keys += group.keys;
    }
    return keys;
}

} // namespace

// Checks that every language is translated: no key left marked @en (the generator's strict mode), and no text
// that reads as in English unless it is listed above.
class tst_CatalogueTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void noEnglishMarkIsLeft_data() { languageRows(); }
    void noEnglishMarkIsLeft();
    void noTextReadsAsInEnglish_data() { languageRows(); }
    void noTextReadsAsInEnglish();

private:
    static void languageRows();
    QStringList m_strictErrors;
};

void tst_CatalogueTranslations::languageRows()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : kLanguages)
        QTest::newRow(qPrintable(language)) << language;
}

void tst_CatalogueTranslations::initTestCase()
{
    QProcess process;
    process.start(QStringLiteral(VANTREL_PYTHON),
                  { QStringLiteral(VANTREL_L10N_GENERATOR), u"--data"_s, QStringLiteral(VANTREL_L10N_DATA_DIR),
                    u"--check"_s, u"--strict"_s });
    QVERIFY(process.waitForFinished(60000));
    m_strictErrors = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(process.exitCode(), m_strictErrors.isEmpty() ? 0 : 1);
    // Strict mode adds nothing but these lines; any other fault of the data fails here as it fails the build.
    for (const QString &line : std::as_const(m_strictErrors))
        QVERIFY2(line.endsWith(u"(still marked @en)"_s), qPrintable(line));
}

void tst_CatalogueTranslations::noEnglishMarkIsLeft()
{
    QFETCH(QString, language);
    const QStringList marks = m_strictErrors.filter(u"not translated into '"_s + language + u"'"_s);
    if (kStillBeingTranslated.contains(language))
        QSKIP(qPrintable(language + u" is still being translated ("_s + QString::number(marks.size())
                         + u" texts marked @en)"_s));
    QVERIFY2(marks.isEmpty(), qPrintable(marks.join(u'\n')));
}

void tst_CatalogueTranslations::noTextReadsAsInEnglish()
{
    QFETCH(QString, language);
    if (kStillBeingTranslated.contains(language))
        QSKIP(qPrintable(language + u" is still being translated"_s));
    const auto english = AppLocalizations::forLocaleName(u"en");
    const auto translated = AppLocalizations::forLocaleName(language);
    QVERIFY(english && translated);

    const QStringList allowed = sameAsEnglish(language);
    QStringList unused = allowed;
    QStringList unexpected;
    for (const CatalogueKey &key : catalogueInventory()) {
        if (key.fixed)
            continue;
        // Counts 0 and 1 reach the zero and one forms of a count message; the default count the other form.
        const QList<qint64> counts
            = key.argTypes.contains(u"int"_s) ? QList<qint64> { -1, 0, 1 } : QList<qint64> { -1 };
        for (const qint64 count : counts) {
            CatalogueArgs args;
            args.count = count;
            const QString text = key.call(*translated, args);
            if (text == key.call(*english, args)) {
                if (!allowed.contains(key.name))
                    unexpected << key.name + u": "_s + text;
                unused.removeAll(key.name);
                break;
            }
        }
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(u"reads as in English:\n"_s + unexpected.join(u'\n')));
    QVERIFY2(unused.isEmpty(), qPrintable(u"listed as the same as English, but translated: "_s + unused.join(u", "_s)));
}

QTEST_GUILESS_MAIN(tst_CatalogueTranslations)
#include "tst_CatalogueTranslations.moc"
