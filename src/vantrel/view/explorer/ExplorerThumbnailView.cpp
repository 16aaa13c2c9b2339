// Placeholder until the view lands.
#include "view/explorer/ExplorerThumbnailView.h"

struct ExplorerThumbnailView::Private
{
    ExplorerThumbnailConfig config;
};
ExplorerThumbnailView::ExplorerThumbnailView(ExplorerThumbnailConfig config, QWidget *parent)
    : QWidget(parent), d(new Private{std::move(config)})
{
}
ExplorerThumbnailView::~ExplorerThumbnailView() = default;
void ExplorerThumbnailView::setFolder(const FileItem &) { }
void ExplorerThumbnailView::reloadRequired(const QString &) { }
