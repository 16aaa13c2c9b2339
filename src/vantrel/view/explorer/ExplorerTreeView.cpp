// Placeholder until the view lands.
#include "view/explorer/ExplorerTreeView.h"

struct ExplorerTreeView::Private
{
    ExplorerTreeConfig config;
};
ExplorerTreeView::ExplorerTreeView(ExplorerTreeConfig config, QWidget *parent)
    : QWidget(parent), d(new Private{std::move(config)})
{
}
ExplorerTreeView::~ExplorerTreeView() = default;
void ExplorerTreeView::setRoots(const QList<FileItem> &, int) { }
void ExplorerTreeView::folderSelected(const FileItem &) { }
void ExplorerTreeView::reloadRequired(const QString &) { }
void ExplorerTreeView::refreshTreeView() { }
void ExplorerTreeView::scrollToTop() { }
