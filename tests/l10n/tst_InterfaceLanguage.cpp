/*
 * Checks how a locale name or a QLocale resolves to a text catalogue, and what switching the
 * interface language does to the running application. The data-driven tests pass a locale to
 * lookupAppLocalizations() and compare the localeName() of the result; the later ones go through
 * the InterfaceLanguage singleton and read the outcome back with AppLocalizations::of(). The
 * singleton's language and the default QLocale last beyond a single test, so cleanup() returns to
 * English and a test can count on starting there.
 */
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/SettingsState.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the language-change events that reach the application object.
class LanguageChangeCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application object sees events bound for other objects too, so the
        // receiver has to be compared as well as the event type.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
            ++count;
        // False lets the event go on to its receiver; true would swallow it and change the very
        // switch being observed.
        return false;
    }
};

} // namespace

class tst_InterfaceLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookup_data();
    void lookup();
    void lookupByQLocale_data();
    void lookupByQLocale();
    void everyInterfaceLanguageHasItsCatalogue_data();
    void everyInterfaceLanguageHasItsCatalogue();
    void unsupportedLocale();
    void supportedLocales();
    void delegateKeepsItsCatalogues();
    void switchLanguage();
    void englishForServices();
    void cleanup();
};

void tst_InterfaceLanguage::lookup_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("localeName");
    QTest::newRow("zh_TW") << u"zh_TW"_s << u"zh_TW"_s;
    // Hyphens and a script subtag must not hide the territory: this resolves as zh_TW does.
    QTest::newRow("zh-Hant-TW") << u"zh-Hant-TW"_s << u"zh_TW"_s;
    QTest::newRow("zh_CN") << u"zh_CN"_s << u"zh"_s;
    // Hong Kong gets the general zh catalogue; of the Chinese rows, just the two that name TW
    // expect zh_TW.
    QTest::newRow("zh_HK") << u"zh_HK"_s << u"zh"_s;
    QTest::newRow("zh_SG") << u"zh_SG"_s << u"zh"_s;
    QTest::newRow("zh") << u"zh"_s << u"zh"_s;
    QTest::newRow("in_ID (deprecated code)") << u"in_ID"_s << u"id"_s;
    QTest::newRow("id_ID") << u"id_ID"_s << u"id"_s;
    QTest::newRow("en_GB") << u"en_GB"_s << u"en"_s;
    QTest::newRow("en_US") << u"en_US"_s << u"en"_s;
    QTest::newRow("ko_KR") << u"ko_KR"_s << u"ko"_s;
    QTest::newRow("fr_FR") << u"fr_FR"_s << u"fr"_s;
    QTest::newRow("de_DE") << u"de_DE"_s << u"de"_s;
    QTest::newRow("ja_JP") << u"ja_JP"_s << u"ja"_s;
    QTest::newRow("es_ES") << u"es_ES"_s << u"es"_s;
    QTest::newRow("upper case") << u"KO"_s << u"ko"_s;
}

void tst_InterfaceLanguage::lookup()
{
    QFETCH(QString, locale);
    QFETCH(QString, localeName);
    QString error;
    // The error text is fetched so that a failing row prints the lookup's own message and not
    // merely a null result.
    const auto catalogue = lookupAppLocalizations(locale, &error);
    QVERIFY2(catalogue, qPrintable(error));
    QCOMPARE(catalogue->localeName(), localeName);
    QVERIFY(AppLocalizationsDelegate::load(locale));
}

void tst_InterfaceLanguage::lookupByQLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("localeName");
    QTest::newRow("Traditional Chinese, Taiwan") << QLocale(QLocale::Chinese, QLocale::Taiwan) << u"zh_TW"_s;
    QTest::newRow("Chinese, China") << QLocale(QLocale::Chinese, QLocale::China) << u"zh"_s;
    QTest::newRow("Chinese, Hong Kong") << QLocale(QLocale::Chinese, QLocale::HongKong) << u"zh"_s;
    QTest::newRow("English, United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom) << u"en"_s;
    QTest::newRow("Indonesian") << QLocale(QLocale::Indonesian, QLocale::Indonesia) << u"id"_s;
    // No territory is given, so the language alone has to be enough.
    QTest::newRow("Korean") << QLocale(QLocale::Korean) << u"ko"_s;
}

void tst_InterfaceLanguage::lookupByQLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, localeName);
    const auto catalogue = lookupAppLocalizations(locale);
    QVERIFY(catalogue);
    QCOMPARE(catalogue->localeName(), localeName);
}

// The nine rows expect nine different names, so two languages that shared a catalogue would fail
// one of them. The list is kept by hand: a new UILanguage value is not checked until it has a row
// here.
void tst_InterfaceLanguage::everyInterfaceLanguageHasItsCatalogue_data()
{
    QTest::addColumn<UILanguage>("language");
    QTest::addColumn<QString>("localeName");
    QTest::newRow("english") << UILanguage::english << u"en"_s;
    QTest::newRow("korean") << UILanguage::korean << u"ko"_s;
    QTest::newRow("french") << UILanguage::french << u"fr"_s;
    QTest::newRow("german") << UILanguage::german << u"de"_s;
    QTest::newRow("chineseSimplified") << UILanguage::chineseSimplified << u"zh"_s;
    QTest::newRow("chineseTraditional") << UILanguage::chineseTraditional << u"zh_TW"_s;
    QTest::newRow("japanese") << UILanguage::japanese << u"ja"_s;
    QTest::newRow("spanish") << UILanguage::spanish << u"es"_s;
    QTest::newRow("indonesian") << UILanguage::indonesian << u"id"_s;
}

void tst_InterfaceLanguage::everyInterfaceLanguageHasItsCatalogue()
{
    QFETCH(UILanguage, language);
    QFETCH(QString, localeName);
    // Both steps are tested at once: for chineseTraditional, localeOf() has to yield a locale that
    // the lookup takes for zh_TW and not for zh.
    const auto catalogue = lookupAppLocalizations(localeOf(language));
    QVERIFY(catalogue);
    QCOMPARE(catalogue->localeName(), localeName);
}

// A locale without a catalogue gives a null pointer, not an English fallback, so callers have to
// test the result.
void tst_InterfaceLanguage::unsupportedLocale()
{
    QString error;
    QVERIFY(!lookupAppLocalizations(u"pt_BR"_s, &error));
    QVERIFY2(error.startsWith(u"AppLocalizations.delegate failed to load unsupported locale \"pt_BR\"."_s),
             qPrintable(error));
    QVERIFY(error.contains(u"issue"_s));
    QVERIFY(!AppLocalizationsDelegate::load(u"pt"_s));
    QVERIFY(!AppLocalizationsDelegate::load(QLocale(QLocale::Portuguese, QLocale::Brazil)));
    QVERIFY(!AppLocalizationsDelegate::load(QLocale(QLocale::Portuguese)));
    QVERIFY(!lookupAppLocalizations(QLocale::c()));
    QVERIFY(!lookupAppLocalizations(QString()));
}

// Comparing the whole list also pins its order and rules out duplicates: if the zh_TW locale
// resolved to zh, the list would end in zh twice.
void tst_InterfaceLanguage::supportedLocales()
{
    QStringList names;
    for (const QLocale &locale : AppLocalizationsDelegate::supportedLocales()) {
        const auto catalogue = lookupAppLocalizations(locale);
        QVERIFY(catalogue);
        names << catalogue->localeName();
    }
    QCOMPARE(names,
             QStringList({ u"de"_s, u"en"_s, u"es"_s, u"fr"_s, u"id"_s, u"ja"_s, u"ko"_s, u"zh"_s, u"zh_TW"_s }));
}

// One object serves each catalogue, not each locale: French for France and for Canada give the
// same pointer, which the caller does not delete.
void tst_InterfaceLanguage::delegateKeepsItsCatalogues()
{
    const AppLocalizations *first = AppLocalizationsDelegate::load(u"fr_FR"_s);
    QVERIFY(first);
    QCOMPARE(AppLocalizationsDelegate::load(QLocale(QLocale::French, QLocale::Canada)), first);
}

// The steps build on one another: the signal and event counts are totals since the start, so a
// step added in between changes the numbers after it.
void tst_InterfaceLanguage::switchLanguage()
{
    InterfaceLanguage &language = InterfaceLanguage::instance();
    QCOMPARE(AppLocalizations::of(nullptr)->localeName(), u"en"_s);
    const AppLocalizations *english = AppLocalizations::of(this);

    LanguageChangeCounter counter;
    qApp->installEventFilter(&counter);
    QSignalSpy changed(&language, &InterfaceLanguage::languageChanged);

    // True means the catalogue changed. No event loop runs before the counts are read, so the
    // signal and the event have to arrive before setLocale() returns.
    QVERIFY(language.setLocale(u"ko_KR"_s));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(counter.count, 1);
    QCOMPARE(AppLocalizations::of(this)->localeName(), u"ko"_s);
    QCOMPARE(AppLocalizations::of(this)->home(), u"홈"_s);
    QCOMPARE(QLocale().language(), QLocale::Korean);
    // A catalogue handed out before the switch stays alive and keeps its language.
    QCOMPARE(english->home(), u"Home"_s);

    // The language already in use, or one we have no texts for: nothing happens.
    QVERIFY(!language.setLocale(QLocale(QLocale::Korean, QLocale::NorthKorea)));
    // The catalogue stays and the call returns false, yet the default QLocale does take on the new
    // territory.
    QCOMPARE(QLocale().territory(), QLocale::NorthKorea);
    // An unsupported locale leaves the default QLocale alone as well: it stays Korean.
    QVERIFY(!language.setLocale(u"pt_BR"_s));
    QCOMPARE(QLocale().language(), QLocale::Korean);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(counter.count, 1);
    QCOMPARE(AppLocalizations::of(this)->localeName(), u"ko"_s);

    QVERIFY(language.setLocale(u"in_ID"_s));
    QCOMPARE(AppLocalizations::of(this)->localeName(), u"id"_s);
    QCOMPARE(QLocale().language(), QLocale::Indonesian);

    QVERIFY(language.setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    // The same address as at the start, so the English catalogue was kept and not loaded anew.
    QCOMPARE(AppLocalizations::of(this), english);
    // Korean, Indonesian and English make three; the two calls that returned false added nothing.
    QCOMPARE(counter.count, 3);
    qApp->removeEventFilter(&counter);
}

void tst_InterfaceLanguage::englishForServices()
{
    // German is set first, because a catalogue that merely followed the interface would pass
    // unnoticed in English.
    QVERIFY(InterfaceLanguage::instance().setLocale(u"de"_s));
    const AppLocalizations &english = englishAppLocalizations();
    QCOMPARE(&englishAppLocalizations(), &english);
    QCOMPARE(english.localeName(), u"en"_s);
    QCOMPARE(english.discordCommandUnknown(u"/x"_s), u"Unknown command: /x"_s);
    // E-mails follow the interface language meanwhile.
    QCOMPARE(AppLocalizations::of(nullptr)->emailJobNotificationSubjectCancelled(u"x"_s),
             u"[Vantrel] ABGEBROCHEN — x"_s);
}

// Runs after each test and each data row, failed ones included. The result is ignored because
// setLocale() returns false when English is already in use.
void tst_InterfaceLanguage::cleanup()
{
    InterfaceLanguage::instance().setLocale(u"en"_s);
}

QTEST_GUILESS_MAIN(tst_InterfaceLanguage)
#include "tst_InterfaceLanguage.moc"
