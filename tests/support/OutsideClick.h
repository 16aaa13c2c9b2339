#pragma once

#include "view/components/OutsideClickDismiss.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

// What the user does to a dialog shown over a window, for GUI tests. The window under a modal dialog takes
// no clicks itself: a click beside the dialog lands on the dialog's barrier (OutsideClickDismiss.h).

// Clicks beside the dialog, in a corner of the window under it that the dialog leaves free. False when
// the dialog puts no barrier up (it does on the turn of the event loop after it shows) or covers every
// corner.
inline bool clickBesideDialog(QDialog *dialog)
{
    QWidget *barrier = nullptr;
    const bool up = QTest::qWaitFor(
        [&barrier, dialog] {
            barrier = outsideClickBarrier(dialog);
            return barrier && barrier->isVisible();
        },
        2000);
    if (!up)
        return false;
    const QRect dialogArea(barrier->mapFromGlobal(dialog->frameGeometry().topLeft()), dialog->frameGeometry().size());
    const QRect inner = barrier->rect().adjusted(2, 2, -2, -2);
    for (const QPoint corner : { inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight() }) {
        if (!dialogArea.contains(corner)) {
            QTest::mouseClick(barrier->windowHandle(), Qt::LeftButton, {}, corner);
            return true;
        }
    }
    return false;
}

// Drags the dialog by the given distance, pressing at a point of its own (not of a control inside it).
inline void dragDialogBy(QDialog *dialog, QPoint from, QPoint distance)
{
    QTest::mousePress(dialog, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from), QPointF(dialog->mapToGlobal(from + distance)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &move);
    QTest::mouseRelease(dialog, Qt::LeftButton, {}, from + distance);
}
