#pragma once

#include "support/FakeCredentialStore.h"
#include "support/ManualClock.h"
#include "support/RecordingCoreUi.h"
#include "support/TestDir.h"

#include <memory>

class QSettings;
class RcloneDaemon;
class SecureSharedPreferences;

// The world a test of a view (or of anything that needs the application around it) runs in, made in
// one line and taken down by its destructor, so tests cannot depend on their order:
// - the preference store (INI, in a temporary folder) and its secure storage over an in-memory
//   credential store, read by the process-wide SettingsController (loaded afresh: every setting at its
//   default) and named in Global::securePreferences;
// - the database in a temporary folder, opened on first use; the destructor closes it;
// - a recording CoreUi;
// - the test clock, installed on the first call of clock();
// - the application's wiring (installSubsystemHooks());
// - with Options::rclone, a real rclone (RcloneDaemon, its own temporary folders) selected as the
//   connection; it costs a process start, so it is asked for.
// Its construction and its destructor put Global and every hook back to their start values: the
// wiring point's hooks, CoreUi, WindowControl, Clock, the database's seams, the remote list's iCloud
// hook, the notices' hooks and Discord gateway, and the connection the world selected. Views use
// ViewTestWorld, which adds the dialog seams.
//
// One world at a time, on the test's main thread. The SettingsController lives as long as the process
// and keeps the stores it was made over, so every world of a process shares the store files and
// empties them when it starts.
class TestWorld
{
public:
    struct Options
    {
        bool rclone = false;
        // That rclone works from "/", as the embedded one does, and changes nothing anywhere ("--dry-run"):
        // for tests of what a relative path, a link or /proc leads to.
        bool rcloneAtRoot = false;
    };

    TestWorld();
    explicit TestWorld(const Options &options);
    virtual ~TestWorld();

    TestWorld(const TestWorld &) = delete;
    TestWorld &operator=(const TestWorld &) = delete;

    // Whether everything came up (the stores, and rclone when asked); QVERIFY it before relying on it.
    bool isReady() const { return m_ready; }

    // A temporary folder of this world's own, for the test's files.
    TestDir &dir() { return m_dir; }
    QSettings &preferences();
    SecureSharedPreferences &secure();
    FakeCredentialStore &credentials();
    RecordingCoreUi &coreUi() { return m_coreUi; }
    // The test clock, installed on first use until the world ends.
    ManualClock &clock();
    QString databaseFolder() const { return m_databaseFolder; }
    // The selected rclone; nullptr without Options::rclone.
    RcloneDaemon *rclone() const { return m_rclone.get(); }

    // A world of a test function's own, made in its init(): the world held before ends first (one at a
    // time), then a fresh one takes its place. Answers whether it came up; QVERIFY it.
    static bool renew(std::unique_ptr<TestWorld> &world);

    // Global and every hook back to their start values (the destructor does this too).
    static void resetGlobalsAndHooks();

private:
    TestDir m_dir;
    QString m_databaseFolder;
    RecordingCoreUi m_coreUi;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<RcloneDaemon> m_rclone;
    bool m_ready = false;
};
