#pragma once

#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"

#include <QList>

#include <optional>

// What the notices ask of the GUI: the dialog with a saved job group's details, opened from a desktop
// notification's "See details". The GUI installs its implementation at its wiring point (installGuiHooks);
// tests install their own. Without one nothing is shown. UI thread only.
class NoticeUi
{
public:
    virtual ~NoticeUi() = default;

    // Opens the dialog with the group's details and files (no group when it is gone).
    virtual void showJobGroupInfoDialog(std::optional<DbJobGroupInfo> group, QList<DbTransferredItem> items) = 0;

    // The installed implementation; nullptr when none is.
    static NoticeUi *installed();
    // Installs an implementation (not owned); nullptr removes it.
    static void install(NoticeUi *ui);
};
