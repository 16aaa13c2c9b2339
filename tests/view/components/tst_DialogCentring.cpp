// Dialogs open centred over the window they belong to, or over the screen without one: not up and left of the
// middle, nor against the top of the screen where they are tall; a dialog moved before it shows, or after,
// keeps its place.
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
        QTest::newRow("small, over a window") << true << QSizeF(0.4, 0.3) << std::optional<QPoint>() << QPointF(0.3, 0.35);
        QTest::newRow("nearly as tall as the screen") << true << QSizeF(0.6, 0.94) << std::optional<QPoint>()
                                                      << QPointF(0.2, 0.03);
        QTest::newRow("taller than the screen") << true << QSizeF(0.6, 1.2) << std::optional<QPoint>()
                                                << QPointF(0.2, 0.0);
        QTest::newRow("over no window") << false << QSizeF(0.5, 0.9) << std::optional<QPoint>() << QPointF(0.25, 0.05);
        QTest::newRow("moved before it shows") << true << QSizeF(0.4, 0.3) << std::optional<QPoint>(QPoint(7, 9))
                                               << QPointF();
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
        const QPoint wanted = movedTo ? area.topLeft() + *movedTo
                                      : area.topLeft()
                + QPoint(int(expected.x() * area.width()), int(expected.y() * area.height()));
        // Give or take the platform's frame, which the frame's centring takes half of.
        const QPoint frame = dialog.geometry().topLeft() - dialog.frameGeometry().topLeft();
        QVERIFY2(std::abs(dialog.x() - wanted.x()) <= frame.x() + 1 && std::abs(dialog.y() - wanted.y()) <= frame.y() + 1,
                 qPrintable(QStringLiteral("at %1,%2, wanted %3,%4")
                                .arg(dialog.x())
                                .arg(dialog.y())
                                .arg(wanted.x())
                                .arg(wanted.y())));
    }

    // Content that grows after the dialog shows keeps it centred, until the dialog is moved elsewhere.
    void staysCentredUntilMoved()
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
        dialog.resize(area.width() / 2, area.height() / 2);
        QTRY_COMPARE(dialog.geometry().center(), area.center());
        dialog.move(area.topLeft() + QPoint(5, 5));
        dialog.resize(area.width() / 3, area.height() / 3);
        // Time passes on purpose: a placement of the resize would come with the next turns of the loop.
        QTest::qWait(20);
        QCOMPARE(dialog.pos(), area.topLeft() + QPoint(5, 5));
    }
};

QTEST_MAIN(tst_DialogCentring)
#include "tst_DialogCentring.moc"
