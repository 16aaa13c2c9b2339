#pragma once

#include "model/MountOptions.h"

#include <QSet>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Holds the mount options and mount types of the selected connection's rclone: what a new mount starts
// from. Each fetch that rclone answers replaces them whole; a failed fetch keeps the earlier ones
// (which may then be the previous connection's). Made on first use, never destroyed; UI thread only.
// Overlapping fetches are not serialised: the one that completes last wins.
class MountController
{
public:
    static MountController &instance();

    // Completes when fetchMountOptions has. Installed as the connection change's follow-up.
    QCoro::Task<> init();
    QCoro::Task<> fetchMountOptions();

    // The options of the last successful fetch; before any, every fallback and no mount types.
    const MountOptions &mountOptions() const;
    // The option names of rclone's global block ("main"), from the same fetch: the names "_config" of a
    // request can set. Empty before any fetch.
    const QSet<QString> &globalOptionNames() const { return m_globalOptionNames; }

private:
    MountController() = default;

    std::optional<MountOptions> m_mountOptions;
    QSet<QString> m_globalOptionNames;
};
