/*
 * Gives each test a fresh application environment: globals and hooks reset, preferences emptied
 * and loaded anew, the database and photo cache in a temporary folder and, on request, an rclone
 * daemon as the selected connection. The preference and credential stores are made once and shared
 * by all worlds of the process. Because constructor and destructor both reset the same
 * process-wide state, worlds must follow one another and not overlap. Failed steps show in
 * isReady().
 */
#include "support/TestWorld.h"

#include "controller/SubsystemHooks.h"
#include "controller/UsageDataCollector.h"
#include "controller/chat/ChatCommands.h"
#include "controller/chat/ChatStatus.h"
#include "controller/connection/ConnectionController.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/notify/DiscordService.h"
#include "controller/notify/NoticeHooks.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/RemotesHooks.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "db/ICloudPhotoCacheDb.h"
#include "support/ApiTestSupport.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/WindowControl.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The stores the process-wide SettingsController reads: made with the first world, kept until the
// process ends.
struct ProcessStores
{
    // The order of the members matters, as they are destroyed in reverse: secure refers to
    // preferences and credentials and goes before them, and the folder goes last, after the
    // preferences file in it is closed.
    TestDir dir;
    std::unique_ptr<QSettings> preferences;
    FakeCredentialStore credentials;
    std::unique_ptr<SecureSharedPreferences> secure;
    bool ready = false;

    ProcessStores()
    {
        preferences = PreferenceStore::open(dir.filePath(u"Vantrel.ini"_s));
        secure = std::make_unique<SecureSharedPreferences>(*preferences, credentials);
        // This runs once per process, so a failure here leaves every later world not ready as
        // well.
        ready = runTask(securestorage::detail::_initialize(*secure), 10000).has_value();
    }
};

ProcessStores &processStores()
{
    static ProcessStores stores;
    return stores;
}

void closeDatabase()
{
    // A world that never opened the database has no handle to close. Otherwise the close is
    // awaited before the handle is dropped.
    if (DatabasePtr handle = currentDatabaseHandle())
        runTask(handle->close(), 10000);
    dropDatabaseHandle();
}

} // namespace

TestWorld::TestWorld()
    : TestWorld(Options {})
{
}

bool TestWorld::renew(std::unique_ptr<TestWorld> &world)
{
    // The old world must be gone first: if the new one were built before, the old destructor would
    // then undo the hooks and globals the new one had just installed.
    world.reset();
    world = std::make_unique<TestWorld>();
    return world->isReady();
}

TestWorld::TestWorld(const Options &options)
{
    QStandardPaths::setTestModeEnabled(true);
    // Comes before the installs, since it takes out the user interface and the subsystem hooks.
    resetGlobalsAndHooks();
    CoreUi::install(&m_coreUi);
    installSubsystemHooks();

    ProcessStores &stores = processStores();
    // Emptied as "--clear-preferences" does: the secure storage keeps its key for the process.
    stores.preferences->clear();
    // Must follow clear(), which removes every entry, and precede sync(), which writes the result
    // to the file.
    stores.secure->restoreKeyRecord();
    stores.preferences->sync();
    Global::securePreferences = stores.secure.get();
    // The usage events' installation id lives in the world's store, not in the user's.
    UsageDataCollector::setPreferences(stores.preferences.get());
    SettingsController &settings = SettingsController::instance(stores.preferences.get(), stores.secure.get());
    // Loaded after the store was emptied, so that the settings of an earlier world do not carry
    // over into this one.
    const bool loaded = runTask(settings.loadSettings(), 10000).has_value();

    m_databaseFolder = m_dir.createDir(u"db"_s);
    // Both callbacks capture this world; resetGlobalsAndHooks() replaces them in the destructor
    // before the world goes. A folder set through them changes this member only.
    setDatabaseFolderPreference({ [this] { return m_databaseFolder; },
                                  [this](const QString &folder) {
                                      m_databaseFolder = folder;
                                      return true;
                                  } });

    // The photo cache lives in the world's folder too (its file opens on first use).
    runTask(ICloudPhotoCacheDb::instance().setFolders(m_dir.createDir(u"appdata"_s), m_dir.createDir(u"documents"_s)),
            10000);

    // A failed step does not stop the constructor, so a test has to check isReady() before it
    // relies on the world. A daemon that does not start clears the flag below.
    m_ready = stores.ready && loaded && !m_databaseFolder.isEmpty();
    if (options.rclone) {
        m_rclone = std::make_unique<RcloneDaemon>();
        RcloneDaemon::Options rcloneOptions;
        // Here rclone works on the machine's real root folder; with --dry-run it reports what a
        // copy or deletion would do without doing it.
        if (options.rcloneAtRoot) {
            rcloneOptions.workingFolder = u"/"_s;
            rcloneOptions.extraArgs = { u"--dry-run"_s };
        }
        if (m_rclone->start(rcloneOptions))
            selectConnection(m_rclone->address(), m_rclone->user(), m_rclone->password());
        else
            m_ready = false;
    }
}

TestWorld::~TestWorld()
{
    // What a test leaves going on its own (a job's last fetch after its end was announced, the remote list's
    // questions for features) ends before the test's rclone goes: else it would wait for its answer for as long
    // as the process lives.
    const bool settled = QTest::qWaitFor(
        [] {
            return CoreTransferredNotifier::instance().runningFetches() == 0
                && FetchRemoteList::instance().runningFeatureFetches() == 0;
        },
        15000);
    // Only a warning: the teardown goes on, so that the next world still starts from a reset
    // state.
    if (!settled)
        qWarning("The test left fetches of the job monitor or the remote list on their way");
    if (m_rclone) {
        // Deselected while the daemon still runs, so that the selection does not lead to an
        // address that no longer answers.
        ConnectionController::instance().setSelectedConnectionOnly(std::nullopt);
        m_rclone->stop();
    }
    // The database and then the photo cache have to leave the world's folder here, because m_dir
    // deletes it as soon as this body has ended.
    closeDatabase();
    runTask(ICloudPhotoCacheDb::instance().setFolders(QString(), QString()), 10000);
    resetGlobalsAndHooks();
}

QSettings &TestWorld::preferences()
{
    // The store belongs to the process and outlives the world, but the next world empties it.
    return *processStores().preferences;
}

SecureSharedPreferences &TestWorld::secure()
{
    return *processStores().secure;
}

FakeCredentialStore &TestWorld::credentials()
{
    return processStores().credentials;
}

ManualClock &TestWorld::clock()
{
    // Made and installed on the first request, so a world that never asks runs without a manual
    // clock; later calls return the same one.
    if (!m_clock) {
        m_clock = std::make_unique<ManualClock>();
        Clock::install(m_clock.get());
    }
    return *m_clock;
}

// Runs at both ends of a world. At the start it clears what earlier code left behind; at the end
// it removes the pointers to the world's own members, such as m_coreUi and m_clock, before those
// are destroyed. Process-wide state that a test can change belongs here, or it leaks into the next
// test.
void TestWorld::resetGlobalsAndHooks()
{
    Global::windowId = 0;
    Global::commClientAuthKey.clear();
    Global::brightness = Global::Brightness::light;
    Global::commPort = Global::defaultCommPort;
    Global::appVersion.clear();
    // The store itself lives on; the next world's constructor sets the pointer again.
    Global::securePreferences = nullptr;
    Global::appLockActive = false;
    Global::lockedInTray = false;

    resetSubsystemHooks();
    RemotesHooks::onICloudRemoteLoaded = {};
    ICloudProvider::instance().reset();
    CoreUi::install(nullptr);
    WindowControl::install(nullptr);
    Clock::install(nullptr);
    setDatabaseFolderPreference({});
    DbJobGroupInfo::setSessionIdSource({});
    dbdetail::setBeforeSchemaLock({});
    NoticeHooks::reset();
    DiscordService::setActiveGateway(nullptr);
    ChatCommands::reset();
    ChatStatus::instance().reset();
}
