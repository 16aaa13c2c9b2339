/*
 * Looks up colour schemes by a 32-bit key colour and compares each whole scheme with expected
 * values, then checks the order of the table and the scheme given for unknown keys. The remaining
 * tests check that the text theme and the font family are the same whatever the locale.
 */
#include "model/ThemeColorScheme.h"
#include "util/FontUtil.h"

#include <QTest>

class tst_ThemeColorScheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void schemes_data()
    {
        // Keys and colours are written as 0xAARRGGBB. Only these four colours vary between the
        // schemes; schemes() fills in the rest.
        QTest::addColumn<quint32>("key");
        QTest::addColumn<quint32>("lightPrimary");
        QTest::addColumn<quint32>("lightSecondary");
        QTest::addColumn<quint32>("darkPrimary");
        QTest::addColumn<quint32>("darkSecondary");
        QTest::newRow("orange") << 0xFFFF9800u << 0xFFFF9012u << 0xFFF5BE43u << 0xFFF57C00u << 0xFFFFA726u;
        QTest::newRow("blue") << 0xFF2196F3u << 0xFF42A5F5u << 0xFF90CAF9u << 0xFF1976D2u << 0xFF42A5F5u;
        QTest::newRow("red") << 0xFFF44336u << 0xFFEF5350u << 0xFFEF9A9Au << 0xFFD32F2Fu << 0xFFEF5350u;
        QTest::newRow("purple") << 0xFF9C27B0u << 0xFFAB47BCu << 0xFFCE93D8u << 0xFF7B1FA2u << 0xFFAB47BCu;
        QTest::newRow("cyan") << 0xFF00BCD4u << 0xFF26C6DAu << 0xFF80DEEAu << 0xFF0097A7u << 0xFF26C6DAu;
        // Here the key is itself the light primary colour, and for yellow it is the light
        // secondary; in the other rows the key appears nowhere in the scheme.
        QTest::newRow("green") << 0xFF4CAF50u << 0xFF4CAF50u << 0xFFA5D6A7u << 0xFF388E3Cu << 0xFF66BB6Au;
        QTest::newRow("yellow") << 0xFFFFEB3Bu << 0xFFFBC02Du << 0xFFFFEB3Bu << 0xFFF57F17u << 0xFFFBC02Du;
    }

    void schemes()
    {
        QFETCH(quint32, key);
        QFETCH(quint32, lightPrimary);
        QFETCH(quint32, lightSecondary);
        QFETCH(quint32, darkPrimary);
        QFETCH(quint32, darkSecondary);
        // The values go by position: six for the light side, then five for the dark. The literals
        // are the same for all seven schemes, so reordering the struct's fields means reordering
        // this list.
        const ThemeColorScheme expected { lightPrimary, 0xFFFFFFFF, lightSecondary, 0xFF000000, 0xFFECECEC, 0xFFBDBDBD,
                                          darkPrimary,  0xFFECECEC, darkSecondary,  0xFFFFFFFF, 0xFFBDBDBD };
        // Needed because forColor() also answers for keys it does not have: without this check a
        // missing key would show up merely as wrong colours, and a missing blue might not show at
        // all.
        QVERIFY(ThemeColorScheme::themeColorSchemes().contains(key));
        QCOMPARE(ThemeColorScheme::forColor(key), expected);
    }

    void sevenInTableOrder()
    {
        QCOMPARE(ThemeColorScheme::themeColorSchemes().size(), 7);
        // The keys come in ascending numeric order, from cyan 0xFF00BCD4 to yellow 0xFFFFEB3B, and
        // not in the order of the rows above.
        QCOMPARE(
            ThemeColorScheme::themeColorSchemes().keys(),
            (QList<quint32> { 0xFF00BCD4, 0xFF2196F3, 0xFF4CAF50, 0xFF9C27B0, 0xFFF44336, 0xFFFF9800, 0xFFFFEB3B }));
    }

    void unknownColourGivesBlue_data()
    {
        QTest::addColumn<quint32>("colour");
        QTest::newRow("old value") << 0xFF123456u;
        // The alpha byte is part of the number, so this differs from the key 0xFF2196F3, yet it
        // must still end at blue's scheme.
        QTest::newRow("blue without alpha") << 0x002196F3u;
        QTest::newRow("black") << 0xFF000000u;
    }

    void unknownColourGivesBlue()
    {
        QFETCH(quint32, colour);
        QCOMPARE(ThemeColorScheme::forColor(colour), ThemeColorScheme::forColor(ThemeColorScheme::blue));
    }

    void textThemeIsTheSameForEveryLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("de") << QLocale(QLocale::German);
        QTest::newRow("ja") << QLocale(QLocale::Japanese);
        QTest::newRow("ko") << QLocale(QLocale::Korean);
        QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan);
        QTest::newRow("C") << QLocale::c();
    }

    void textThemeIsTheSameForEveryLanguage()
    {
        QFETCH(QLocale, locale);
        const TextTheme theme = getTextThemeForLocale(locale);
        // English serves as the reference, which is why it has no row of its own.
        QCOMPARE(theme, getTextThemeForLocale(QLocale(QLocale::English)));
        // The two styles the theme's dialogs take, at Material Design 3's sizes.
        QCOMPARE(theme.headlineMedium, (TextStyle { 28, 400 }));
        QCOMPARE(theme.bodyMedium, (TextStyle { 14, 400 }));
    }

    void fontFamilyIsPoppinsForEveryLanguage()
    {
        for (const auto language : { QLocale::English, QLocale::Korean, QLocale::Japanese, QLocale::Chinese })
            QCOMPARE(getFontFamilyForLocale(QLocale(language)), QStringLiteral("Poppins"));
    }
};

QTEST_GUILESS_MAIN(tst_ThemeColorScheme)
#include "tst_ThemeColorScheme.moc"
