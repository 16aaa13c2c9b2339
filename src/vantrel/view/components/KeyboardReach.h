#pragma once

#include <QColor>
#include <QList>

#include <functional>

class QWidget;

// Keyboard reach for painted controls that are not buttons of the toolkit: a Tab stop that Enter, Return
// and Space activate, with a focus ring drawn over the control while it holds the focus; and the order of
// such controls in the window's Tab chain when they are made again after the window was built.
namespace keyboardreach {

struct Ring
{
    // The ring's colour; none: the theme's focused outline.
    std::function<QColor()> colour;
    qreal radius = 4;
    // Inset of the ring from the control's edge.
    int inset = 1;
};

// Makes the widget a Tab stop (not a click stop: a click leaves the focus where it was) whose activation
// keys call activate. The widget keeps its own painting; the ring is painted after it.
void makeReachable(QWidget *widget, std::function<void()> activate, Ring ring = {});
// Paints the ring over the widget while it holds the focus; its focus policy and keys stay as they are.
void showFocus(QWidget *widget, Ring ring = {});
// Whether the widget was made reachable.
bool isReachable(const QWidget *widget);
// Runs the widget's activation as its keys do.
bool activate(QWidget *widget);

// Puts the widgets, in the given order, into the window's Tab chain where the group stands: after the
// last Tab stop before the group that is not one of the group's own. Widgets made after the window was
// built join the chain at its end; this gives them their place in reading order.
void placeInChain(QWidget *group, const QList<QWidget *> &ordered);
// The next (or, with forward false, the previous) Tab stop inside the area after the focus widget, in reading
// order: of two parts of the area side by side or one above the other, the upper first, then the left one;
// inside one part in the order of the window's Tab chain. None when the area has no other stop.
QWidget *nextInReadingOrder(QWidget *area, QWidget *focus, bool forward);
// The Tab stops inside the widget, in the order the window's Tab chain has them.
QList<QWidget *> tabStopsWithin(const QWidget *widget);
// Tab (next) or Shift+Tab in a window whose parts were made in another order than they read (the buttons of a
// dialog before its content): gives the focus to the next stop inside the area in reading order. Whether it did.
bool moveInReadingOrder(QWidget *area, bool next);
// From now on a control that Tab, Shift+Tab or a shortcut gives the focus shows a ring round it in the theme's focus
// ring colour, over its own look: the toolkit's own mark is too faint to see. Fields (their focused border) and the
// painted controls made reachable above (their own ring) have none. Once per application; later calls do nothing.
void showFocusRings();

} // namespace keyboardreach
