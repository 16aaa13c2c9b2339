#include "view/explorer/FeedbackDrag.h"

#include "view/components/ShellKeys.h"
#include "view/explorer/DragFeedback.h"
#include "view/explorer/ExplorerCommon.h"

#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The box sits below and to the right of the pointer, never under it: a window under the pointer would
// be taken for the place of the drop.
const QPoint kFeedbackOffset(16, 16);
constexpr int kFollowIntervalMs = 15;

} // namespace

struct FeedbackDrag::Private
{
    QPointer<QDrag> drag;
    std::unique_ptr<DragFeedback> feedback;
    QTimer follower;
    std::optional<bool> lastCtrl;
};

FeedbackDrag::FeedbackDrag(QWidget *source, const QList<FileItem> &items, const FileItem &dragged,
                           const std::optional<FileItem> &target)
    : d(new Private)
{
    d->drag = new QDrag(source);
    d->drag->setMimeData(fileItemsMimeData(items));
    // The platform's own picture stays empty: the box below is the picture.
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    d->drag->setPixmap(blank);
    d->drag->setHotSpot(QPoint(0, 0));

    // The drag starts from the keyboard as it is now. The key state kept from key events may have missed
    // a release (a dialog held the keyboard when Ctrl came up), and would then show, and drop, a move
    // where the user holds no key.
    const bool ctrl = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    if (ShellKeys::instance().ctrlKeyDown() != ctrl)
        ShellKeys::instance().handle(ctrl ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control, false, false);
    d->lastCtrl = ctrl;
    d->feedback = std::make_unique<DragFeedback>(dragged, target, ctrl);
    d->feedback->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                                | Qt::WindowDoesNotAcceptFocus);
    d->feedback->setAttribute(Qt::WA_ShowWithoutActivating);
    d->feedback->adjustSize();

    d->follower.setInterval(kFollowIntervalMs);
    QObject::connect(&d->follower, &QTimer::timeout, d->feedback.get(),
                     [this] { follow(QCursor::pos(), QGuiApplication::queryKeyboardModifiers()); });
}

FeedbackDrag::~FeedbackDrag()
{
    d->follower.stop();
}

QDrag *FeedbackDrag::drag() const
{
    return d->drag;
}

DragFeedback *FeedbackDrag::feedback() const
{
    return d->feedback.get();
}

Qt::DropAction FeedbackDrag::exec(Qt::DropActions actions, Qt::DropAction defaultAction)
{
    follow(QCursor::pos(), QGuiApplication::queryKeyboardModifiers());
    d->feedback->show();
    d->follower.start();
    Qt::DropAction result = Qt::IgnoreAction;
    if (testExec) {
        result = testExec(*this);
        if (d->drag)
            d->drag->deleteLater();
    } else if (d->drag) {
        // Qt disposes of the drag object once the drag has ended.
        result = d->drag->exec(actions, defaultAction);
    }
    d->follower.stop();
    d->feedback->hide();
    DragTargetNotifier::instance().endDrag();
    return result;
}

void FeedbackDrag::follow(QPoint globalPos, Qt::KeyboardModifiers modifiers)
{
    d->feedback->move(globalPos + kFeedbackOffset);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    // Only a change is passed on: the drag's start has brought the key state in line.
    if (d->lastCtrl && *d->lastCtrl != ctrl)
        ShellKeys::instance().handle(ctrl ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control, false, false);
    d->lastCtrl = ctrl;
}
