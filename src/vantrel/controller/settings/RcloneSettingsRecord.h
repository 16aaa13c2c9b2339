#pragma once

#include "model/SettingsState.h"

#include <QString>

#include <optional>

// The rclone start settings that the settings dialog regards as applied (the baseline) and whether
// the current settings differ from them. The embedded rclone reads these ten settings only when it
// starts, so a change waits for a restart; the Embedded Rclone page shows a warning from this record
// and the dialog asks about it when that page's tab is left.
//
// One record per process (instance()), in memory only; shared by every settings dialog the process
// opens. UI thread only.
class RcloneSettingsRecord
{
public:
    // The ten watched values, in the order they are compared and written back.
    struct Values
    {
        QString rcloneLocation;
        QString rcloneConfigLocation;
        QString defaultDownloadFolder;
        QString defaultUploadFolder;
        QString globalFlags;
        QString configPassword;
        bool logEnabled = false;
        QString logFolder;
        QString logFileName;
        RcloneLogLevel logLevel = RcloneLogLevel::notice;

        static Values of(const SettingsState &state);
        bool operator==(const Values &) const = default;
    };

    static RcloneSettingsRecord &instance();

    bool isChanged() const { return m_changed; }
    // Seen by tests: whether the values to compare with are still held after the dialog let them go; nothing shown
    // tells.
    bool hasBaseline() const { return m_baseline.has_value(); }

    // Makes the state's values the baseline, unless a change is waiting (then the old baseline stays).
    void takeBaseline(const SettingsState &state);
    // Whether one of the state's ten values differs from the baseline; false without a baseline.
    bool differs(const SettingsState &state) const;
    void mark(bool changed) { m_changed = changed; }
    // Writes the baseline back through the settings controller's setters; nothing without a baseline.
    void restore() const;
    // Forgets the baseline and the waiting change.
    void clear();
    // rclone now runs with the state's values: they become the baseline, nothing waits.
    void commit(const SettingsState &state);

private:
    bool m_changed = false;
    std::optional<Values> m_baseline;
};
