/*
 * Holds the ribbon's transitions as plain changes to three fields, with no widget involved;
 * folding an unpinned ribbon also clears the selected group.
 */
#include "view/menu/MenuBarState.h"

MenuBarState MenuBarState::fromStored(bool menuVisible)
{
    MenuBarState state;
    state.isMenuVisible = menuVisible;
    if (!menuVisible)
        state.selectedMenuIndex = none;
    return state;
}

void MenuBarState::selectMenu(int index)
{
    // Pinning clears this flag, so a second click on a pinned group's tab falls through and
    // changes nothing.
    if (isMenuTemporarilyOpen && selectedMenuIndex == index) {
        isMenuTemporarilyOpen = false;
        selectedMenuIndex = none;
        return;
    }
    if (!isMenuVisible)
        isMenuTemporarilyOpen = true;
    selectedMenuIndex = index;
}

void MenuBarState::toggleMenuVisibility()
{
    isMenuTemporarilyOpen = false;
    isMenuVisible = !isMenuVisible;
    if (!isMenuVisible)
        selectedMenuIndex = none;
}

void MenuBarState::closeStep()
{
    if (isMenuVisible)
        return;
    isMenuTemporarilyOpen = false;
    selectedMenuIndex = none;
}
