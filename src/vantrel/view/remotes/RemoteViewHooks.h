#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QWidget;

// The views the remote views open that belong to other parts of the application; each is installed at
// the GUI wiring point (installGuiHooks). Empty: the folder buttons of the remote form pick nothing and
// the catalogue's iCloud Photos entry leaves the catalogue as it is. UI thread only.
struct RemoteViewHooks
{
    // The folder picker over the configured remotes, opened on the remote at the path (both empty: no
    // start); answers the chosen remote and path, none when it was closed without a choice.
    static inline std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>(QWidget *context,
                                                                                        QString remote, QString path)>
        pickRemoteFolder;
    // The iCloud Photos sign-in; answers whether the remote was made.
    static inline std::function<QCoro::Task<bool>(QWidget *context)> showICloudWizard;

    static void reset()
    {
        pickRemoteFolder = {};
        showICloudWizard = {};
    }
};
