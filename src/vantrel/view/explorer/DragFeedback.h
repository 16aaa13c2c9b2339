#pragma once

#include "model/FileItem.h"

#include <QWidget>

#include <memory>
#include <optional>

// The small box that follows the pointer during a drag of files or folders and says whether a drop
// here copies or moves them, and into which folder. It follows the drag target (DragTargetNotifier)
// and the Ctrl key (ShellKeys) from the values it is made with on; making it sets the drag target to its
// starting target, so that the two agree from the start.
class DragFeedback : public QWidget
{
    Q_OBJECT

public:
    DragFeedback(FileItem dragged, std::optional<FileItem> target, bool ctrlHeld, QWidget *parent = nullptr);
    ~DragFeedback() override;

    // What the box says: "Cannot drop here", or the verb and the target's name ("Move to Photos").
    QString text() const;

    // The name the box gives a target: its display name, else its name; when that is empty, its remote.
    static QString targetName(const FileItem &target);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    struct Private;
    std::unique_ptr<Private> d;
};
