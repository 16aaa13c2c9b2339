// Placeholder until the view lands.
#include "view/explorer/ExplorerViewCommands.h"

struct ExplorerViewCommands::Private
{
    ViewAccess access;
};
ExplorerViewCommands::ExplorerViewCommands(ViewAccess access, QWidget *view)
    : QObject(view), d(new Private{std::move(access)})
{
}
ExplorerViewCommands::~ExplorerViewCommands() = default;
ExplorerHandlers ExplorerViewCommands::handlers() { return {}; }
