/*
 * Takes, compares and writes back a snapshot of the rclone start settings. Values::of() makes
 * every snapshot, so takeBaseline(), differs() and commit() look at the same fields. The waiting
 * flag is set by the caller through mark(), not worked out from differs(), and while it is set
 * takeBaseline() changes nothing.
 */
#include "controller/settings/RcloneSettingsRecord.h"

#include "controller/settings/SettingsController.h"

RcloneSettingsRecord::Values RcloneSettingsRecord::Values::of(const SettingsState &state)
{
    // Filled by position, so the order must be that of the members of Values; most are strings,
    // and a swapped pair would still compile.
    return { state.localRcloneLocation, state.localRcloneConfigLocation, state.defaultDownloadFolder,
             state.defaultUploadFolder, state.rcloneGlobalFlags,         state.rcloneConfigPassword,
             state.rcloneLogEnabled,    state.rcloneLogFolder,           state.rcloneLogFileName,
             state.rcloneLogLevel };
}

RcloneSettingsRecord &RcloneSettingsRecord::instance()
{
    static RcloneSettingsRecord record;
    return record;
}

void RcloneSettingsRecord::takeBaseline(const SettingsState &state)
{
    if (m_changed)
        return;
    m_baseline = Values::of(state);
}

bool RcloneSettingsRecord::differs(const SettingsState &state) const
{
    return m_baseline && !(*m_baseline == Values::of(state));
}

void RcloneSettingsRecord::restore() const
{
    if (!m_baseline)
        return;
    // A copy, because the setters emit signals while this runs: a listener calling clear() or
    // commit() would otherwise change the baseline between two of them.
    const Values values = *m_baseline;
    SettingsController &settings = SettingsController::instance();
    settings.updateLocalRcloneLocation(values.rcloneLocation);
    settings.updateLocalRcloneConfigLocation(values.rcloneConfigLocation);
    settings.updateDefaultDownloadFolder(values.defaultDownloadFolder);
    settings.updateDefaultUploadFolder(values.defaultUploadFolder);
    settings.updateRcloneGlobalFlags(values.globalFlags);
    settings.updateRcloneConfigPassword(values.configPassword);
    settings.updateRcloneLogEnabled(values.logEnabled);
    settings.updateRcloneLogFolder(values.logFolder);
    settings.updateRcloneLogFileName(values.logFileName);
    settings.updateRcloneLogLevel(values.logLevel);
}

void RcloneSettingsRecord::clear()
{
    m_changed = false;
    m_baseline.reset();
}

void RcloneSettingsRecord::commit(const SettingsState &state)
{
    m_changed = false;
    m_baseline = Values::of(state);
}
