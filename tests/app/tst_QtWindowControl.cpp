// The frameless window's own edges: a double click on the top or bottom edge stretches the window over
// the screen's height, keeping its left edge and width; corners and the inside ignore it. And the message
// that ends a launcher's startup notification for a start handed over to this window.
#include "app/QtWindowControl.h"
#include "app/StartupNotice.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

class tst_QtWindowControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The remove message of a startup id as the startup notification protocol writes it, in 20-byte pieces
    // that end with a zero byte: an id with a blank, a quote or a backslash is quoted.
    void startupRemoveMessage_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("pieces");
        QTest::newRow("plain") << u"menu-42-host-vantrel-1_TIME99"_s
                               << QByteArray("remove: ID=menu-42-host-vantrel-1_TIME99") << 3;
        QTest::newRow("fills one piece but the zero") << u"12345678"_s << QByteArray("remove: ID=12345678") << 1;
        QTest::newRow("the zero needs a piece of its own") << u"123456789"_s << QByteArray("remove: ID=123456789") << 2;
        QTest::newRow("blank, quote, backslash") << u"a b\"c\\d"_s << QByteArray("remove: ID=\"a b\\\"c\\\\d\"") << 2;
    }
    void startupRemoveMessage()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, message);
        QFETCH(int, pieces);
        QCOMPARE(startupnotice::removeMessage(id), message);
        const QList<QByteArray> sent = startupnotice::messagePieces(message);
        QCOMPARE(sent.size(), pieces);
        QByteArray joined;
        for (const QByteArray &piece : sent) {
            QCOMPARE(piece.size(), 20);
            joined += piece;
        }
        QCOMPARE(joined.left(message.size() + 1), message + '\0');
        QCOMPARE(joined.mid(message.size()), QByteArray(joined.size() - message.size(), '\0'));
    }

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
