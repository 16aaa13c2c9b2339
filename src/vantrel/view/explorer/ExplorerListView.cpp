// Placeholder until the view lands.
#include "view/explorer/ExplorerListView.h"

struct ExplorerListView::Private
{
    ExplorerListConfig config;
};
ExplorerListView::ExplorerListView(ExplorerListConfig config, QWidget *parent)
    : QWidget(parent), d(new Private{std::move(config)})
{
}
ExplorerListView::~ExplorerListView() = default;
void ExplorerListView::setFolder(const FileItem &folder) { d->config.selectedFolder = folder; }
void ExplorerListView::reloadRequired(const QString &) { }
FileItem ExplorerListView::currentFolder() const { return d->config.selectedFolder; }
