#pragma once

#include "view/components/MenuBarHooks.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// The dialogs the compare window opens that other views provide: the remote folder picker of the path
// bar and the exclusion rules' settings dialog. Each is installed at the GUI wiring point by the view that
// provides it; until then the path bar has no folder button and the filter button is disabled.
struct CompareViewHooks
{
    // A folder picked on the remote (starting at the path): its remote and path, or nothing when the
    // picker was closed without a choice.
    static inline std::function<QCoro::Task<std::optional<PanelLocation>>(QWidget *context, QString remote,
                                                                          QString path)>
        pickFolder;
    // Opens the exclusion rules' settings dialog; the rules stored there apply from the next comparison.
    static inline std::function<void(QWidget *context)> showFilterSettings;

    static void reset()
    {
        pickFolder = {};
        showFilterSettings = {};
    }
};
