#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class DragFeedback;
class QDrag;
class QWidget;

// A drag of explorer items whose picture is the live DragFeedback. A drag's own picture is taken once,
// when the drag starts; this box is a window of its own that keeps beside the pointer and is rebuilt
// whenever the drop target or the Ctrl key changes, so that it says at every moment whether a drop
// there copies, moves or is refused. The file list, the folder tree and the thumbnail grid start their
// drags through it. UI thread only; it lives for one drag.
class FeedbackDrag
{
public:
    // items: what the drag carries; dragged: the item the pointer took; target: the folder the drag
    // starts over.
    FeedbackDrag(QWidget *source, const QList<FileItem> &items, const FileItem &dragged,
                 const std::optional<FileItem> &target);
    ~FeedbackDrag();
    FeedbackDrag(const FeedbackDrag &) = delete;
    FeedbackDrag &operator=(const FeedbackDrag &) = delete;

    // Runs the drag to its end and answers what the drop did.
    Qt::DropAction exec(Qt::DropActions actions, Qt::DropAction defaultAction);

    QDrag *drag() const;
    DragFeedback *feedback() const;

    // One step of following the pointer and the keyboard, which the drag takes on a timer: the box moves
    // beside the pointer, and a press or release of Ctrl is passed on to the window's key state. The
    // drag's own loop swallows key events, so the key state would not hear of it otherwise, and the drop
    // would then copy where the box said move.
    void follow(QPoint globalPos, Qt::KeyboardModifiers modifiers);

    // For tests: runs in place of the platform's drag loop (which an offscreen platform does not have)
    // and answers the drop action.
    static inline std::function<Qt::DropAction(FeedbackDrag &drag)> testExec;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
