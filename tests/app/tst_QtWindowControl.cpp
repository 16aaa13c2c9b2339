// The frameless window's own edges: a double click on the top or bottom edge stretches the window over
// the screen's height, keeping its left edge and width; corners and the inside ignore it.
#include "app/QtWindowControl.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

class tst_QtWindowControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doubleClickOnAnEdge_data()
    {
        QTest::addColumn<QPoint>("point"); // window coordinates in a 400 x 300 window
        QTest::addColumn<bool>("stretched");
        QTest::newRow("top edge") << QPoint(200, 2) << true;
        QTest::newRow("bottom edge") << QPoint(200, 297) << true;
        QTest::newRow("top left corner") << QPoint(2, 2) << false;
        QTest::newRow("bottom right corner") << QPoint(397, 297) << false;
        QTest::newRow("left edge") << QPoint(2, 150) << false;
        QTest::newRow("inside") << QPoint(200, 150) << false;
    }
    void doubleClickOnAnEdge()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, stretched);
        QWidget window;
        QtWindowControl control(&window);
        control.applyWindowOptions(QSize(100, 100), true);
        window.setGeometry(120, 90, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect before = window.geometry();
        const QRect area = window.screen()->availableGeometry();
        QVERIFY(area.height() > 300);

        QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, point);
        if (stretched) {
            QTRY_COMPARE(window.geometry(), QRect(before.x(), area.top(), before.width(), area.height()));
        } else {
            // Time passes on purpose: the window must not change.
            QTest::qWait(50);
            QCOMPARE(window.geometry(), before);
        }
    }
};

QTEST_MAIN(tst_QtWindowControl)
#include "tst_QtWindowControl.moc"
