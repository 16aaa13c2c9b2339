#include "support/ViewTestWorld.h"
#include "view/components/AppTheme.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class tst_AppTheme : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
    }
    void cleanup() { m_world.reset(); }

    void rolesOfBothBrightnesses()
    {
        const AppTheme light = createTheme(0xFF4CAF50, Global::Brightness::light, QLocale());
        QCOMPARE(light.primary, QColor::fromRgba(0xFF4CAF50));
        QCOMPARE(light.secondary, QColor::fromRgba(0xFFA5D6A7));
        QCOMPARE(light.onSecondaryFixed, QColor::fromRgba(0xFFBDBDBD));
        QCOMPARE(light.surfaceBright, QColor::fromRgba(0xB3FFFFFF));
        QCOMPARE(light.surfaceContainer, QColor::fromRgba(0xFFFAFAFA));
        QCOMPARE(light.focusedBorder, light.primary);
        QCOMPARE(light.badgeText, QColor(Qt::white));
        QCOMPARE(light.inputLabel.alpha(), 150);
        QCOMPARE(light.scrollbarThumb, QColor::fromRgba(0x96A5D6A7));
        QCOMPARE(light.dialogBarrier, QColor::fromRgba(0x42000000));
        QCOMPARE(light.palette().color(QPalette::Window), QColor(Qt::white));

        const AppTheme dark = createTheme(0xFF4CAF50, Global::Brightness::dark, QLocale());
        QCOMPARE(dark.primary, QColor::fromRgba(0xFF388E3C));
        QCOMPARE(dark.secondary, QColor::fromRgba(0xFF66BB6A));
        QCOMPARE(dark.surface, QColor::fromRgba(0xFF424242));
        QCOMPARE(dark.onSurface, QColor::fromRgba(0xFFE0E0E0));
        QCOMPARE(dark.background, QColor::fromRgba(0xFF121212));
        QCOMPARE(dark.focusedBorder, dark.secondary);
        QCOMPARE(dark.badgeText, QColor::fromRgba(0xFFECECEC));
        QCOMPARE(dark.palette().color(QPalette::Window), QColor::fromRgba(0xFF121212));
    }

    void unknownColourBuildsBlue()
    {
        for (const auto brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            const AppTheme unknown = createTheme(0xFF123456, brightness, QLocale());
            const AppTheme blue = createTheme(0xFF2196F3, brightness, QLocale());
            QCOMPARE(unknown.primary, blue.primary);
            QCOMPARE(unknown.secondary, blue.secondary);
        }
        QCOMPARE(createTheme(0xFF123456, Global::Brightness::light, QLocale()).primary, QColor::fromRgba(0xFF42A5F5));
    }

    // Dialogs: the title in the headline style, the rest in the body style, in both brightnesses.
    void dialogTextStyles_data()
    {
        QTest::addColumn<Global::Brightness>("brightness");
        QTest::newRow("light") << Global::Brightness::light;
        QTest::newRow("dark") << Global::Brightness::dark;
    }

    void dialogTextStyles()
    {
        QFETCH(Global::Brightness, brightness);
        const AppTheme theme = createTheme(0xFF2196F3, brightness, QLocale(QLocale::German));
        const TextTheme text = getTextThemeForLocale(QLocale(QLocale::German));
        QCOMPARE(theme.textTheme, text);

        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(theme.styleSheet());
        QDialog dialog;
        auto *title = new QLabel(u"Title"_s, &dialog);
        title->setProperty(AppTheme::dialogTitleProperty, true);
        auto *content = new QLabel(u"Content"_s, &dialog);
        QLabel outside(u"Not in a dialog"_s);
        const int plainSize = QFontInfo(outside.font()).pixelSize();
        dialog.ensurePolished();
        title->ensurePolished();
        content->ensurePolished();
        outside.ensurePolished();
        QCOMPARE(title->font().pixelSize(), text.headlineMedium.pixelSize);
        QCOMPARE(title->font().weight(), QFont::Weight(text.headlineMedium.weight));
        QCOMPARE(content->font().pixelSize(), text.bodyMedium.pixelSize);
        QCOMPARE(QFontInfo(outside.font()).pixelSize(), plainSize);
        qApp->setStyleSheet(sheet);
    }

    void poppinsResolvesToAShippedFont()
    {
        registerAppFonts();
        const AppTheme theme = createTheme(0xFF2196F3, Global::Brightness::light, QLocale(QLocale::Korean));
        QCOMPARE(theme.fontFamily, u"Poppins"_s);
        const QFontInfo info(QFont(theme.fontFamily));
        QVERIFY2(info.family() == u"Poppins"_s || info.family() == u"Lato"_s, qPrintable(info.family()));
    }
};

QTEST_MAIN(tst_AppTheme)
#include "tst_AppTheme.moc"
