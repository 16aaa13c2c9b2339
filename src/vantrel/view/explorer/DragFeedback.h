#pragma once

#include "model/FileItem.h"

#include <QWidget>

#include <memory>
#include <optional>

// The small box that follows the pointer during a drag of files or folders and says whether a drop
// here copies or moves them, and into which folder.
class DragFeedback : public QWidget
{
    Q_OBJECT

public:
    DragFeedback(FileItem dragged, std::optional<FileItem> target, bool ctrlHeld, QWidget *parent = nullptr);
    ~DragFeedback() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
