// Dialogs open centred over the window they belong to, or over the screen without one, moved in as far as the
// screen needs; a dialog moved before it shows keeps its place, and a framed one is not moved again when it is
// resized. (The toolkit's own placement goes wrong only under a window manager, whose frame it cannot know
// before the dialog is mapped: the desktop check of every window shows that, and the centring once more of a
// dialog that the window manager frames only after its last move. Here the platform's frame is there from the
// first showing, so no dialog waits for one.)
#include "view/components/DialogCentring.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QPoint>)

class tst_DialogCentring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { centreDialogsOverTheirWindow(); }

    // Sizes as fractions of the screen's free area, so that the rows hold on any screen.
    void opensCentred_data()
    {
        QTest::addColumn<bool>("overAWindow");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<std::optional<QPoint>>("movedTo");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("small, over a window")
            << true << QSizeF(0.4, 0.3) << std::optional<QPoint>() << QPointF(0.3, 0.35);
        QTest::newRow("nearly as tall as the screen")
            << true << QSizeF(0.6, 0.94) << std::optional<QPoint>() << QPointF(0.2, 0.03);
        QTest::newRow("taller than the screen")
            << true << QSizeF(0.6, 1.2) << std::optional<QPoint>() << QPointF(0.2, 0.0);
        QTest::newRow("over no window") << false << QSizeF(0.5, 0.9) << std::optional<QPoint>() << QPointF(0.25, 0.05);
        QTest::newRow("moved before it shows")
            << true << QSizeF(0.4, 0.3) << std::optional<QPoint>(QPoint(7, 9)) << QPointF();
    }

    void opensCentred()
    {
        QFETCH(bool, overAWindow);
        QFETCH(QSizeF, size);
        QFETCH(std::optional<QPoint>, movedTo);
        QFETCH(QPointF, expected);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget host(nullptr, Qt::Window | Qt::FramelessWindowHint);
        host.setGeometry(area);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QDialog dialog(overAWindow ? &host : nullptr);
        dialog.resize(int(size.width() * area.width()), int(size.height() * area.height()));
        if (movedTo)
            dialog.move(area.topLeft() + *movedTo);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint wanted = movedTo
            ? area.topLeft() + *movedTo
            : area.topLeft() + QPoint(int(expected.x() * area.width()), int(expected.y() * area.height()));
        // Give or take the platform's frame, which the frame's centring takes half of.
        const QPoint frame = dialog.geometry().topLeft() - dialog.frameGeometry().topLeft();
        QVERIFY2(std::abs(dialog.x() - wanted.x()) <= frame.x() + 1
                     && std::abs(dialog.y() - wanted.y()) <= frame.y() + 1,
                 qPrintable(QStringLiteral("at %1,%2, wanted %3,%4")
                                .arg(dialog.x())
                                .arg(dialog.y())
                                .arg(wanted.x())
                                .arg(wanted.y())));
    }

    // Once its frame is known, the dialog stays where it is when it is resized (by the user at its frame, or
    // by its content) or moved.
    void keepsItsPlaceOnceFramed()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget host(nullptr, Qt::Window | Qt::FramelessWindowHint);
        host.setGeometry(area);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QDialog dialog(&host);
        dialog.resize(area.width() / 4, area.height() / 4);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint placed = dialog.pos();
        dialog.resize(area.width() / 2, area.height() / 2);
        // Time passes on purpose: a placement of the resize would come with the next turns of the loop.
        QTest::qWait(20);
        QCOMPARE(dialog.pos(), placed);
        dialog.move(area.topLeft() + QPoint(5, 5));
        dialog.resize(area.width() / 3, area.height() / 3);
        // Time passes on purpose, as above.
        QTest::qWait(20);
        QCOMPARE(dialog.pos(), area.topLeft() + QPoint(5, 5));
    }
};

QTEST_MAIN(tst_DialogCentring)
#include "tst_DialogCentring.moc"
