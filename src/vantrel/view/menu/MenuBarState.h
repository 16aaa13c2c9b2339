#pragma once

#include <QString>

// The state of the menu bar's ribbon, without a widget: which group is selected (0 Home, 1 Remote,
// 2 Settings, 3 Help, -1 none), whether the ribbon is pinned, and whether an unpinned ribbon is open for
// the moment. Three states: pinned (the selected group always shows), folded (only the tab strip, no tab
// marked) and temporarily open (the clicked group shows until a button's action, a click on the blank
// stretch or a second click on its tab).
struct MenuBarState
{
    enum Group { none = -1, home = 0, remote = 1, settings = 2, help = 3 };
    static constexpr int groupCount = 4;

    int selectedMenuIndex = home;
    bool isMenuVisible = true;
    bool isMenuTemporarilyOpen = false;

    // The state at start for the stored pin flag: pinned on Home, or folded.
    static MenuBarState fromStored(bool menuVisible);

    // Whether a ribbon shows (and which: selectedMenuIndex).
    bool isRibbonShown() const { return (isMenuVisible || isMenuTemporarilyOpen) && selectedMenuIndex != none; }

    // A click on the tab of the group: a second click on the open tab of an unpinned ribbon folds it;
    // otherwise the group is selected, and an unpinned ribbon opens for the moment.
    void selectMenu(int index);
    // The pin button: pinned becomes folded; folded or temporarily open becomes pinned (keeping the
    // group that shows).
    void toggleMenuVisibility();
    // Run first by every button's action and by a click on the blank stretch: an unpinned ribbon folds.
    void closeStep();

    bool operator==(const MenuBarState &) const = default;
};

// The preference that keeps the pin ("isMenuVisible"; absent means pinned).
inline const QString menuVisibleKey = QStringLiteral("isMenuVisible");
