#pragma once

#include "controller/rc/RcConnections.h"
#include "model/ConnectionInfo.h"
#include "model/RcTarget.h"
#include "model/RunKey.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QSettings;
struct RcloneIdentity;
namespace rcloneprobe {
enum class LoginRequest;
}

// What a change of selection asks of subsystems above the connection controller. Filled at the wiring
// point (installSubsystemHooks) and emptied by reset(); an empty hook is skipped.
struct ConnectionHooks
{
    static inline std::function<QCoro::Task<>()> rescheduleTasks; // TaskScheduler::rescheduleTasks
    static inline std::function<QCoro::Task<>()> initMountOptions; // MountController::init
    // UsageDataCollector
    static inline std::function<void(const QString &event, const QVariantMap &parameters)> logUsageEvent;

    static void reset()
    {
        rescheduleTasks = {};
        initMountOptions = {};
        logUsageEvent = {};
    }
};

// The process-wide holder of the rclone connections: the external ones the user entered, the internal
// one of the embedded rclone, and the one this window uses. Keeps them in the preference store (their
// passwords in the secure storage) and carries out a change of selection with everything that follows
// it. Made on first use, never destroyed; UI thread only. It answers the remote-control client's questions
// about connections (RcConnections) once the wiring point installs it.
class ConnectionController : public QObject, public RcConnections
{
    Q_OBJECT

public:
    static ConnectionController &instance();

    // The secure-storage entry that holds a connection's password.
    static QString passwordKey(const QString &displayName);

    // Loads the stored connections and the selection; store null: the application's preference store.
    QCoro::Task<> init(QSettings *store = nullptr);

    const QList<ConnectionInfo> &connections() const { return m_connections; }
    const std::optional<ConnectionInfo> &internalConnection() const { return m_internal; }
    const std::optional<ConnectionInfo> &selectedConnection() const override { return m_selected; }
    ConnectionInfo currentOf(const ConnectionInfo &taken) const override;
    // The connection of this window that the run's key names (the selected one, the embedded rclone's or a
    // stored one), as it is known now; none when it is gone (removed, renamed or moved since the run).
    std::optional<ConnectionInfo> connectionOfRun(const RunKey &run) const;
    // Selects the connection and starts its follow-ups (probe, record, remote list, catalogue, mount
    // options) without waiting for them; none clears the selection and does nothing else.
    void setSelectedConnection(std::optional<ConnectionInfo> connection);
    // Seen by tests: a selection without the probe and the lists that would send their own requests to the fake or the
    // rclone of the case.
    // Only replaces the selection, with none of its follow-ups: for code and tests that talk to one
    // server directly and must see no requests but their own.
    void setSelectedConnectionOnly(std::optional<ConnectionInfo> connection);

    // Registers the embedded rclone's connection after making sure its listener is that rclone.
    QCoro::Task<> setInternalConnection(ConnectionInfo connection);
    QCoro::Task<> updateInternalConnectionInfo();
    QCoro::Task<> addConnection(ConnectionInfo connection);
    // Puts newConnection in the place of the external connection named like oldConnection (a probe may
    // have changed its reported system or version since it was taken). Answers false, changing
    // nothing, when no connection of that name is known.
    QCoro::Task<bool> editConnection(ConnectionInfo oldConnection, ConnectionInfo newConnection);
    QCoro::Task<> removeConnection(ConnectionInfo connection);
    QCoro::Task<> saveConnections();

    // Whether requests may carry this connection's login. The embedded rclone's connection points at a
    // loopback port that another program may hold by now: its login goes out only once the listener
    // there has shown to be rclone accepting it. A connection the user entered carries its login unless
    // its listener, asked when it was selected or checked, has not asked for it the way rclone does.
    bool mayReceiveCredentials(const ConnectionInfo &connection) const;
    // Asks the listener of a connection the user entered how it answers an anonymous request, without
    // sending the login. Its requests carry the login again when it asks for one the way rclone does or
    // nothing listens there (nothing receives them then); after any other answer, or none in time, they
    // go without it until a later check passes. A connection without an account, and the embedded
    // rclone's (identified otherwise), are not asked: they answer rcloneLogin.
    QCoro::Task<rcloneprobe::LoginRequest> checkExternalLogin(ConnectionInfo connection);
    // The target of a request to this connection, with its login only where mayReceiveCredentials allows
    // it: every request builds its target here.
    RcTarget rcTarget(const ConnectionInfo &connection) const override;
    // The embedded rclone has ended: its connection is no longer trusted nor connected, and listeners
    // are told, until a new rclone is registered with setInternalConnection().
    void internalConnectionLost();

    // "N/A" when nothing is selected, else the address, "_(", the operating system and ")".
    QString selectedConnectionInfo() const;
    // The text a saved mount names its connection by: the selected connection's name, as saved jobs do, so
    // that a mount stays the connection's when its address changes (the embedded rclone on another port);
    // "N/A" when nothing is selected.
    QString selectedMountOwner() const;
    // Whether a saved mount of that owner text is the selected connection's: its name, or the address form
    // of rows saved before (selectedConnectionInfo()); for the embedded rclone, that form at any port the
    // embedded rclone may take on the loopback address.
    bool ownsMount(const QString &owner) const;

    bool isWindows() const { return selectedOs() == QStringLiteral("windows"); }
    bool isMacOS() const { return selectedOs() == QStringLiteral("macos"); }
    bool isLinux() const { return selectedOs() == QStringLiteral("linux"); }

    // Completes when the follow-ups of the last selection have ended; for callers and tests that
    // must know the remote list has been reloaded.
    QCoro::Task<> waitForSelectionFollowUps();

Q_SIGNALS:
    void changed();
    void selectionFollowUpsFinished();

private:
    ConnectionController() = default;
    QString selectedOs() const { return m_selected ? m_selected->os() : QString(); }

    QCoro::Task<> _loadExternalConnections();
    QCoro::Task<> _loadInternalConnection();
    QCoro::Task<> _loadSelectedConnection();
    QCoro::Task<> _saveInternalConnection(ConnectionInfo connection);
    bool _shouldUpdateSelectedConnection() const;
    static QCoro::Task<std::optional<RcloneIdentity>> identifyInternal(ConnectionInfo internal);

    QCoro::Task<> probeSelected(ConnectionInfo connection);
    // The follow-ups of selecting the embedded rclone's connection while its listener is not yet known
    // to be that rclone: only an identified one receives the login.
    QCoro::Task<> identifyThenFollowUp(ConnectionInfo connection, quint64 generation);
    // The same for a connection the user entered with an account: its listener must ask for the login
    // the way rclone does before the login goes there.
    QCoro::Task<> checkLoginThenFollowUp(ConnectionInfo connection, quint64 generation);
    // Identifies the internal connection's listener and trusts it with the login when it is rclone.
    QCoro::Task<std::optional<RcloneIdentity>> verifyInternal(ConnectionInfo connection);
    // Writes what the probed rclone reported into every copy of the probed connection, and stores them.
    QCoro::Task<> takeOverIdentity(ConnectionInfo probed, QString os, QString version);
    QCoro::Task<> writeRecord(QString key, ConnectionInfo connection);
    QCoro::Task<> writeSelectedRecord(ConnectionInfo connection);
    QCoro::Task<> reloadAfterSelection(quint64 generation);
    // withRecord false: the selection's record has been written already.
    void runFollowUps(ConnectionInfo connection, quint64 generation, bool withRecord = true);
    void finishFollowUp();
    QCoro::Task<> loadCatalogue();
    QCoro::Task<> initMountOptions();
    // The record as stored: the password moves to the secure storage.
    QCoro::Task<QString> storedRecord(ConnectionInfo connection);
    QCoro::Task<ConnectionInfo> readRecord(QString text);
    QCoro::Task<> removePassword(QString displayName);

    QSettings *m_store = nullptr;
    QList<ConnectionInfo> m_connections;
    std::optional<ConnectionInfo> m_internal;
    std::optional<ConnectionInfo> m_selected;
    // The internal connection whose listener last proved to be rclone with this login.
    std::optional<ConnectionInfo> m_verifiedInternal;
    // Connections the user entered whose listeners have not asked for their login the way rclone does
    // (being asked, or answered otherwise): requests to them go without the login.
    QList<ConnectionInfo> m_withheldExternal;
    quint64 m_selectionGeneration = 0;
    int m_followUpsRunning = 0;
};
