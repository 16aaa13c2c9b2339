#pragma once

// The commands of the explorer's context menus. publicLink is offered only where the remote has the
// "PublicLink" feature; info has no command.
enum class MenuAction {
    copy,
    cut,
    paste,
    delete_, // "delete" is a keyword
    rename,
    newFolder,
    reload,
    download,
    upload,
    getSize,
    publicLink,
    openInExplorer,
    sync,
    mount,
    info,
};
