#include "view/shell/ShellRules.h"
#include "view/shell/ShellWindow.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// A laptop's 1280 x 720 at 125 %: a free area lower than the window's usual least height of 600.
const QSize kSmallScreen(1024, 576);

} // namespace

// The main window on a screen smaller than its usual least size of 800 x 600: as at a first start, so with a
// placement stored by an earlier one, it can be shrunk to the screen's free area (its least size fits in it),
// rather than reaching past the screen's edges where it can neither be shrunk nor maximised to fit.
class tst_SmallScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leastSizeFitsTheScreen_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("first start") << false;
        QTest::newRow("a placement stored") << true;
    }
    void leastSizeFitsTheScreen()
    {
        QFETCH(bool, stored);
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect area = screen->availableGeometry();
        QCOMPARE(area.size(), kSmallScreen);
        QTemporaryDir folder;
        QSettings preferences(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
        if (stored) {
            QWidget earlier;
            earlier.setGeometry(QRect(area.topLeft(), QSize(900, 500)));
            shellwindow::saveWindowPositionAndSizeToPrefs(&earlier, preferences);
            QVERIFY(shellrules::parseWindowInfo(
                preferences.value(shellrules::displayConfigurationId(shellwindow::displayAreas())).toString()));
        }
        QWidget window;
        QCOMPARE(shellwindow::restoreWindowPositionAndSizeFromPrefs(&window, preferences, false), stored);
        const QSize least = window.minimumSize();
        QVERIFY2(least.width() <= area.width() && least.height() <= area.height(),
                 qPrintable(u"its least size %1x%2 exceeds the free area %3x%4"_s.arg(least.width())
                                .arg(least.height())
                                .arg(area.width())
                                .arg(area.height())));
        // What the user does: shrinks it to the screen.
        window.resize(area.size());
        QCOMPARE(window.size(), area.size());
    }
};

// The offscreen platform gets the small screen.
int main(int argc, char **argv)
{
    QTemporaryDir folder;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile config(folder.filePath(u"screens.json"_s));
        if (config.open(QIODevice::WriteOnly))
            config.write(
                uR"({"screens":[{"name":"small","x":0,"y":0,"width":%1,"height":%2,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})"_s
                    .arg(kSmallScreen.width())
                    .arg(kSmallScreen.height())
                    .toUtf8());
        config.close();
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.fileName().toUtf8());
    }
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_SmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SmallScreen.moc"
