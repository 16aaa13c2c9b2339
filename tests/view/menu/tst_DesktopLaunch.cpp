#include "support/DesktopSession.h"
#include "support/OpenerStandIn.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/ViewRef.h"
#include "view/components/ProductLinks.h"
#include "view/components/SnackBar.h"
#include "view/menu/MainMenuBar.h"
#include "view/menu/MenuBarState.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

// Guides & Help and Feedback on a real desktop (an X server with a window manager), where the toolkit opens
// an address through the desktop's own programs found on the search path: with no xdg-open there the user is
// told where the button was pressed; with one, it is given the address and nothing is said.
class tst_DesktopLaunch : public QObject
{
    Q_OBJECT

    static QWidget *visibleChild(QWidget *bar, const QString &name)
    {
        QCoreApplication::processEvents();
        QWidget *found = nullptr;
        for (QWidget *widget : bar->findChildren<QWidget *>(name)) {
            if (widget->isVisibleTo(bar))
                found = widget;
        }
        return found;
    }

    static void click(QWidget *widget)
    {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only the search path may lead to a program: no browser named by the environment.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }

    // The rows without xdg-open come first: the toolkit keeps the program it once found for the rest of the run.
    void helpButtonsSayWhenNothingOpens_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("xdgOpen");
        QTest::newRow("feedback, no xdg-open") << u"feedback"_s << false;
        QTest::newRow("guides, no xdg-open") << u"guidesAndHelp"_s << false;
        QTest::newRow("guides, xdg-open there") << u"guidesAndHelp"_s << true;
        QTest::newRow("feedback, xdg-open there") << u"feedback"_s << true;
    }

    void helpButtonsSayWhenNothingOpens()
    {
        QFETCH(QString, button);
        QFETCH(bool, xdgOpen);
        const QString address
            = button == u"feedback"_s ? productlinks::feedbackAddress() : productlinks::guidesAddress();
        ViewTestWorld world;
        QVERIFY(world.isReady());
        OpenerStandIn opener(xdgOpen);
        opener.takeSearchPath();

        QWidget page;
        page.resize(1000, 200);
        auto *layout = new QVBoxLayout(&page);
        auto *bar = new MainMenuBar(1, {}, {}, &world.preferences(), &page);
        layout->addWidget(bar);
        ViewRef::setMainPage(&page);
        const auto noPage = qScopeGuard([] { ViewRef::setMainPage(nullptr); });
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        click(visibleChild(bar, u"menuTab"_s + QString::number(MenuBarState::help)));
        QWidget *target = nullptr;
        QTRY_VERIFY((target = visibleChild(bar, u"menuButton_"_s + button)));
        SnackBar::clearShown();
        click(target);

        if (xdgOpen) {
            QTRY_VERIFY_WITH_TIMEOUT(opener.opened(), 10000);
            QCOMPARE(opener.openedText(), address.toUtf8() + '\n');
            QCOMPARE(SnackBar::shown(), QList<QString> {});
        } else {
            QCOMPARE(SnackBar::shown(), QList<QString> { u"Could not launch "_s + address });
            QVERIFY(!QFile::exists(opener.record()));
        }
    }
};

int main(int argc, char **argv)
{
    // Made before the application and ended after it.
    DesktopSession desktop;
    if (!desktop.isReady()) {
        std::fprintf(stderr, "no desktop for the test: %s\n", qPrintable(desktop.problem()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_DesktopLaunch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DesktopLaunch.moc"
