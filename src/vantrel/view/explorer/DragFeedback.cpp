// Placeholder until the drag feedback lands.
#include "view/explorer/DragFeedback.h"

struct DragFeedback::Private
{
};
DragFeedback::DragFeedback(FileItem, std::optional<FileItem>, bool, QWidget *parent) : QWidget(parent), d(new Private) { }
DragFeedback::~DragFeedback() = default;
