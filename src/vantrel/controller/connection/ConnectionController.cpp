#include "controller/connection/ConnectionController.h"

#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/rc/API.h"
#include "controller/rc/RcloneProbe.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "db/BatchJobConnection.h"
#include "db/Job.h"
#include "db/Mount.h"
#include "model/GetVersionResult.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/secure/SecureSharedPreferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

#include <qcoro/qcorosignal.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString connectionsKey = u"connections"_s;
const QString internalConnectionKey = u"internalConnection"_s;
constexpr auto followUpsWait = std::chrono::minutes(2);
constexpr int internalProbeTimeoutMs = 30000;
// A server the user entered may be far away: longer than the probe's default to answer.
constexpr int externalLoginCheckTimeoutMs = 10000;

QCoro::Task<SecureSharedPreferences *> secureStorage()
{
    co_return co_await SecureSharedPreferences::getInstance();
}

// What the loading has to do with a record that is not a JSON object: skip it.
bool isJsonObjectText(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

// The same server and login: what the identification of a listener vouches for.
bool sameServerAndLogin(const ConnectionInfo &a, const ConnectionInfo &b)
{
    return a.remoteAddress == b.remoteAddress && a.userName == b.userName && a.password == b.password;
}

const QString notApplicable = u"N/A"_s;

// Jobs left behind under an old or removed connection name no longer show anywhere; the log is the
// only place where that can be found out.
void logJobFailure(const DbStatus &status, const QString &what)
{
    if (!status)
        appLogError(what + u": "_s + status.error());
}

} // namespace

ConnectionController &ConnectionController::instance()
{
    // The remote-control client asks the one controller there is; before it exists nothing is selected, which
    // is also what the client answers without it.
    static auto *controller = [] {
        auto *made = new ConnectionController;
        RcConnections::install(made);
        return made;
    }();
    return *controller;
}

QString ConnectionController::passwordKey(const QString &displayName)
{
    return u"connection_password_"_s + displayName;
}

QCoro::Task<> ConnectionController::init(QSettings *store)
{
    m_store = store ? store : &PreferenceStore::instance();
    m_connections.clear();
    m_internal.reset();
    m_selected.reset();
    m_verifiedInternal.reset();
    co_await _loadExternalConnections();
    co_await _loadInternalConnection();
    co_await _loadSelectedConnection();
}

QCoro::Task<ConnectionInfo> ConnectionController::readRecord(QString text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    ConnectionInfo connection = ConnectionInfo::fromJson(document.object().toVariantMap());
    // An older record may still hold its password; it moves to the secure storage at the next save.
    if (connection.password.isEmpty()) {
        SecureSharedPreferences *secure = co_await secureStorage();
        if (secure) {
            const QString key = passwordKey(connection.displayName);
            const std::optional<QString> password = co_await secure->getString(key);
            if (password)
                connection.password = *password;
        }
    }
    co_return ConnectionInfo::copy(connection);
}

QCoro::Task<QString> ConnectionController::storedRecord(ConnectionInfo connection)
{
    const QString password = connection.password;
    SecureSharedPreferences *secure = co_await secureStorage();
    if (secure) {
        const QString key = passwordKey(connection.displayName);
        if (password.isEmpty())
            co_await secure->remove(key);
        else
            co_await secure->setString(key, password);
    } else {
        appLogWarning(u"Secure storage unavailable: connection password not saved"_s);
    }
    connection.password.clear();
    co_return QString::fromUtf8(connection.toJsonText());
}

QCoro::Task<> ConnectionController::_loadExternalConnections()
{
    if (!m_store || !m_store->contains(connectionsKey))
        co_return;
    const QStringList records = m_store->value(connectionsKey).toStringList();
    QList<ConnectionInfo> connections;
    for (const QString &record : records) {
        if (!isJsonObjectText(record)) {
            appLogWarning(u"Skipping a stored connection that is not a JSON object"_s);
            continue;
        }
        const ConnectionInfo connection = co_await readRecord(record);
        connections.append(connection);
    }
    m_connections = connections;
}

QCoro::Task<> ConnectionController::_loadInternalConnection()
{
    if (!m_store || !m_store->contains(internalConnectionKey))
        co_return;
    const QString record = m_store->value(internalConnectionKey).toString();
    if (!isJsonObjectText(record))
        co_return;
    const ConnectionInfo internal = co_await readRecord(record);
    m_internal = internal;
    const std::optional<RcloneIdentity> identity = co_await verifyInternal(internal);
    if (!m_internal)
        co_return;
    m_internal->setOs(identity ? identity->os : notApplicable);
    m_internal->rcloneVersion = identity ? identity->version : notApplicable;
    m_internal->isConnected = false;
}

QCoro::Task<std::optional<RcloneIdentity>> ConnectionController::verifyInternal(ConnectionInfo connection)
{
    std::optional<RcloneIdentity> identity = co_await identifyInternal(connection);
    if (identity)
        m_verifiedInternal = connection;
    co_return identity;
}

bool ConnectionController::mayReceiveCredentials(const ConnectionInfo &connection) const
{
    if (!connection.isInternal) {
        return std::none_of(
            m_withheldExternal.cbegin(), m_withheldExternal.cend(),
            [&connection](const ConnectionInfo &withheld) { return sameServerAndLogin(withheld, connection); });
    }
    return m_verifiedInternal && sameServerAndLogin(*m_verifiedInternal, connection);
}

QCoro::Task<rcloneprobe::LoginRequest> ConnectionController::checkExternalLogin(ConnectionInfo connection)
{
    using rcloneprobe::LoginRequest;
    if (connection.isInternal || !connection.useAccount)
        co_return LoginRequest::rcloneLogin;
    const LoginRequest answer = co_await rcloneprobe::loginRequest(
        connection.remoteAddress, connection.disableSSLVerification, externalLoginCheckTimeoutMs);
    const auto same
        = [&connection](const ConnectionInfo &withheld) { return sameServerAndLogin(withheld, connection); };
    if (answer == LoginRequest::rcloneLogin || answer == LoginRequest::nothingListens) {
        m_withheldExternal.removeIf(same);
    } else {
        if (std::none_of(m_withheldExternal.cbegin(), m_withheldExternal.cend(), same))
            m_withheldExternal.append(connection);
        appLogWarning(u"The server at "_s + connection.remoteAddress
                      + (answer == LoginRequest::otherAnswer ? u" did not ask for a login the way rclone does"_s
                                                             : u" did not answer in time"_s)
                      + u": the connection's login is not sent there"_s);
    }
    co_return answer;
}

RcTarget ConnectionController::rcTarget(const ConnectionInfo &connection) const
{
    RcTarget target;
    target.address = connection.remoteAddress;
    target.disableSSLVerification = connection.disableSSLVerification;
    if (connection.useAccount && mayReceiveCredentials(connection))
        target.credential = (connection.userName + u":"_s + connection.password).toUtf8().toBase64();
    return target;
}

ConnectionInfo ConnectionController::currentOf(const ConnectionInfo &taken) const
{
    if (m_selected && m_selected->displayName == taken.displayName)
        return *m_selected;
    if (m_internal && m_internal->displayName == taken.displayName)
        return *m_internal;
    for (const ConnectionInfo &known : m_connections) {
        if (known.displayName == taken.displayName)
            return known;
    }
    return taken;
}

std::optional<ConnectionInfo> ConnectionController::connectionOfRun(const RunKey &run) const
{
    if (run.connection.isEmpty())
        return std::nullopt;
    // The embedded rclone's connection stays the one it was when its rclone has started again since.
    const auto named = [&run](const std::optional<ConnectionInfo> &connection) {
        return connection && run.namesConnection(*connection);
    };
    if (named(m_selected))
        return m_selected;
    if (named(m_internal))
        return m_internal;
    for (const ConnectionInfo &known : m_connections) {
        if (named(known))
            return known;
    }
    return std::nullopt;
}

void ConnectionController::internalConnectionLost()
{
    m_verifiedInternal.reset();
    if (m_internal)
        m_internal->isConnected = false;
    if (m_selected && m_selected->isInternal)
        m_selected->isConnected = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<RcloneIdentity>> ConnectionController::identifyInternal(ConnectionInfo internal)
{
    // The stored port may now belong to another program: the login goes only to an rclone.
    co_return co_await rcloneprobe::identify(internal.remoteAddress, internal.userName, internal.password,
                                             internalProbeTimeoutMs);
}

QCoro::Task<> ConnectionController::_loadSelectedConnection()
{
    const QString key = Global::selectedConnectionKey();
    if (!m_store || !m_store->contains(key))
        co_return;
    const QString record = m_store->value(key).toString();
    if (!isJsonObjectText(record))
        co_return;
    const ConnectionInfo selected = co_await readRecord(record);
    // There is one embedded rclone: a window that used it follows its connection, wherever the
    // record of the selection last saw it.
    if (selected.isInternal && m_internal)
        setSelectedConnection(*m_internal);
    else
        setSelectedConnection(selected);
}

void ConnectionController::setSelectedConnectionOnly(std::optional<ConnectionInfo> connection)
{
    ++m_selectionGeneration;
    m_selected = std::move(connection);
    Q_EMIT changed();
}

void ConnectionController::setSelectedConnection(std::optional<ConnectionInfo> connection)
{
    ++m_selectionGeneration;
    if (!connection) {
        m_selected.reset();
        for (ConnectionInfo &entry : m_connections)
            entry.isConnected = false;
        if (m_internal)
            m_internal->isConnected = false;
        Q_EMIT changed();
        return;
    }
    m_selected = *connection;
    m_selected->isConnected = false;
    for (ConnectionInfo &entry : m_connections) {
        if (!(entry == *connection))
            entry.isConnected = false;
    }
    if (m_internal)
        m_internal->isConnected = false;
    if (ConnectionHooks::logUsageEvent)
        ConnectionHooks::logUsageEvent(u"connection_selected"_s,
                                       QVariantMap { { u"is_internal"_s, connection->isInternal } });
    if (!connection->isInternal && connection->useAccount) {
        // The address may have been taken over since the login was saved, or never have been an rclone
        // that asks for it: nothing carries the login there until the listener has asked for it.
        if (mayReceiveCredentials(*connection))
            m_withheldExternal.append(*connection);
        // The record first, as for any selection: a start that comes before the answer reads this one.
        m_followUpsRunning += 2;
        writeSelectedRecord(*connection);
        checkLoginThenFollowUp(*connection, m_selectionGeneration);
    } else if (mayReceiveCredentials(*connection)) {
        runFollowUps(*connection, m_selectionGeneration);
    } else {
        ++m_followUpsRunning;
        identifyThenFollowUp(*connection, m_selectionGeneration);
    }
}

QCoro::Task<> ConnectionController::checkLoginThenFollowUp(ConnectionInfo connection, quint64 generation)
{
    co_await checkExternalLogin(connection);
    const bool current = generation == m_selectionGeneration;
    if (mayReceiveCredentials(connection)) {
        if (current)
            runFollowUps(connection, generation, false);
    } else {
        co_await takeOverIdentity(connection, notApplicable, notApplicable);
    }
    finishFollowUp();
}

QCoro::Task<> ConnectionController::identifyThenFollowUp(ConnectionInfo connection, quint64 generation)
{
    const std::optional<RcloneIdentity> identity = co_await verifyInternal(connection);
    const bool current = generation == m_selectionGeneration;
    if (identity) {
        if (current)
            runFollowUps(connection, generation);
    } else {
        appLogWarning(u"No rclone accepting the embedded rclone's login answers at "_s + connection.remoteAddress
                      + u": nothing is sent there"_s);
        // What a failed probe leaves: no connection, and neither system nor version known.
        if (current)
            co_await writeRecord(Global::selectedConnectionKey(), connection);
        co_await takeOverIdentity(connection, notApplicable, notApplicable);
    }
    finishFollowUp();
}

void ConnectionController::runFollowUps(ConnectionInfo connection, quint64 generation, bool withRecord)
{
    // Started together and not awaited one by one: the probe, the record, the remote list, the
    // catalogue and the mount options proceed side by side.
    m_followUpsRunning += 4;
    probeSelected(connection);
    if (withRecord) {
        ++m_followUpsRunning;
        writeSelectedRecord(connection);
    }
    reloadAfterSelection(generation);
    loadCatalogue();
    initMountOptions();
}

void ConnectionController::finishFollowUp()
{
    if (--m_followUpsRunning == 0)
        Q_EMIT selectionFollowUpsFinished();
}

QCoro::Task<> ConnectionController::loadCatalogue()
{
    co_await Providers::instance().init();
    finishFollowUp();
}

QCoro::Task<> ConnectionController::initMountOptions()
{
    if (ConnectionHooks::initMountOptions)
        co_await ConnectionHooks::initMountOptions();
    finishFollowUp();
}

QCoro::Task<> ConnectionController::waitForSelectionFollowUps()
{
    if (m_followUpsRunning > 0)
        co_await qCoro(this, &ConnectionController::selectionFollowUpsFinished, followUpsWait);
}

QCoro::Task<> ConnectionController::probeSelected(ConnectionInfo connection)
{
    const GetVersionResult result = co_await API::getVersion(connection);
    if (m_selected) {
        // The verdict goes to whatever is selected when the answer arrives.
        const bool connected = result.connected();
        const ConnectionInfo selected = *m_selected;
        m_selected->isConnected = connected;
        for (ConnectionInfo &entry : m_connections) {
            if (entry == selected)
                entry.isConnected = connected;
        }
        if (m_internal && *m_internal == selected)
            m_internal->isConnected = connected;
    }
    // A failed probe gives "N/A" for both: the old values describe a server that no longer answers.
    co_await takeOverIdentity(connection, result.os, result.rcloneVersion);
    finishFollowUp();
}

QCoro::Task<> ConnectionController::takeOverIdentity(ConnectionInfo probed, QString os, QString version)
{
    ConnectionInfo reported = probed;
    reported.setOs(os);
    reported.rcloneVersion = version;
    if (reported == probed)
        co_return;
    // The system and version take part in equality: every copy is found by the values the probe
    // started from, before any of them changes. The identity belongs to that server only, so a
    // selection made meanwhile keeps its own.
    const auto takeOver = [&](ConnectionInfo &target) {
        target.setOs(reported.os());
        target.rcloneVersion = reported.rcloneVersion;
    };
    bool listChanged = false;
    for (ConnectionInfo &entry : m_connections) {
        if (entry == probed) {
            takeOver(entry);
            listChanged = true;
        }
    }
    const bool internalChanged = m_internal && *m_internal == probed;
    if (internalChanged)
        takeOver(*m_internal);
    const bool selectedChanged = m_selected && *m_selected == probed;
    if (selectedChanged)
        takeOver(*m_selected);

    // Stored too, so that the next run starts with the path rules of the system it last met.
    if (selectedChanged)
        co_await writeRecord(Global::selectedConnectionKey(), *m_selected);
    if (internalChanged && m_internal)
        co_await writeRecord(internalConnectionKey, *m_internal);
    if (listChanged)
        co_await saveConnections();
}

QCoro::Task<> ConnectionController::writeRecord(QString key, ConnectionInfo connection)
{
    if (!m_store)
        co_return;
    const QString record = co_await storedRecord(connection);
    if (!m_store)
        co_return;
    // Each start registers and selects the same connections again: a record the file holds already
    // is not written and flushed again.
    PreferenceStore::write(*m_store, key, record);
}

QCoro::Task<> ConnectionController::writeSelectedRecord(ConnectionInfo connection)
{
    co_await writeRecord(Global::selectedConnectionKey(), std::move(connection));
    finishFollowUp();
}

QCoro::Task<> ConnectionController::reloadAfterSelection(quint64 generation)
{
    Q_UNUSED(generation);
    const bool loaded = co_await FetchRemoteList::instance().fetchAllRemoteDetails();
    if (loaded) {
        if (ConnectionHooks::rescheduleTasks)
            co_await ConnectionHooks::rescheduleTasks();
        Q_EMIT changed();
    }
    finishFollowUp();
}

bool ConnectionController::_shouldUpdateSelectedConnection() const
{
    if (!m_selected || m_selected->displayName.isEmpty())
        return true;
    return m_selected->isInternal;
}

QCoro::Task<> ConnectionController::_saveInternalConnection(ConnectionInfo connection)
{
    m_internal = connection;
    if (!m_store)
        co_return;
    const QString record = co_await storedRecord(connection);
    if (m_store)
        PreferenceStore::write(*m_store, internalConnectionKey, record);
}

QCoro::Task<> ConnectionController::setInternalConnection(ConnectionInfo connection)
{
    // The rclone behind it: its runs are told apart from those of an earlier embedded rclone at that address.
    if (connection.isInternal && connection.session.isEmpty())
        connection.session = QString::number(EmbeddedRcloneManager::instance().processId());
    // The embedded rclone's description carries no version. When it is the rclone that this run has
    // identified already, that identity stays: stored blank, it would only be filled in again by the
    // next probe, and the record rewritten twice at every start.
    if (connection.rcloneVersion.isEmpty() && m_internal && mayReceiveCredentials(connection)
        && sameServerAndLogin(*m_internal, connection)) {
        connection.setOs(m_internal->os());
        connection.rcloneVersion = m_internal->rcloneVersion;
    }
    co_await _saveInternalConnection(connection);
    // Before anything is sent with the login: the requests that follow a registration must find the
    // connection trusted already.
    if (!mayReceiveCredentials(connection))
        co_await verifyInternal(connection);
    if (_shouldUpdateSelectedConnection() && m_internal)
        setSelectedConnection(*m_internal);
}

QCoro::Task<> ConnectionController::updateInternalConnectionInfo()
{
    if (!m_internal)
        co_return;
    ConnectionInfo copy = ConnectionInfo::copy(*m_internal);
    const bool wasSelected = m_selected && *m_selected == *m_internal;
    const std::optional<RcloneIdentity> identity = co_await verifyInternal(copy);
    copy.setOs(identity ? identity->os : notApplicable);
    copy.rcloneVersion = identity ? identity->version : notApplicable;
    co_await _saveInternalConnection(copy);
    if (wasSelected)
        setSelectedConnection(copy);
}

QCoro::Task<> ConnectionController::addConnection(ConnectionInfo connection)
{
    m_connections.append(connection);
    co_await saveConnections();
    if (!m_selected)
        setSelectedConnection(m_connections.last());
}

QCoro::Task<bool> ConnectionController::editConnection(ConnectionInfo oldConnection, ConnectionInfo newConnection)
{
    const QString oldName = oldConnection.displayName;
    const QString newName = newConnection.displayName;
    const auto indexOfName = [this](const QString &name) -> qsizetype {
        for (qsizetype at = 0; at < m_connections.size(); ++at) {
            if (m_connections.at(at).displayName == name)
                return at;
        }
        return -1;
    };
    if (indexOfName(oldName) < 0)
        co_return false;
    const DbStatus jobs = co_await Job::updateConnectionName(oldName, newName);
    logJobFailure(jobs,
                  u"Failed to move the saved jobs of connection \""_s + oldName + u"\" to \""_s + newName + u"\""_s);
    const DbStatus batchJobs = co_await updateBatchJobConnectionName(oldName, newName);
    logJobFailure(batchJobs,
                  u"Failed to move the batch jobs of connection \""_s + oldName + u"\" to \""_s + newName + u"\""_s);
    if (oldName != newName) {
        const DbStatus mounts = co_await Mount::updateConnectionName(oldName, newName);
        logJobFailure(mounts,
                      u"Failed to move the saved mounts of connection \""_s + oldName + u"\" to \""_s + newName
                          + u"\""_s);
    }
    const qsizetype at = indexOfName(oldName);
    if (at < 0)
        co_return false;
    m_connections[at] = newConnection;
    if (oldName != newName)
        co_await removePassword(oldName);
    co_await saveConnections();
    if (m_selected && m_selected->displayName == oldName) {
        for (const ConnectionInfo &entry : std::as_const(m_connections)) {
            if (entry.displayName == newName) {
                setSelectedConnection(entry);
                break;
            }
        }
    }
    co_return true;
}

QCoro::Task<> ConnectionController::removeConnection(ConnectionInfo connection)
{
    m_connections.removeOne(connection);
    const DbStatus jobs = co_await Job::deleteJobByConnectionName(connection.displayName);
    logJobFailure(jobs, u"Failed to delete the saved jobs of connection \""_s + connection.displayName + u"\""_s);
    const DbStatus batchJobs = co_await deleteBatchJobsByConnectionName(connection.displayName);
    logJobFailure(batchJobs, u"Failed to delete the batch jobs of connection \""_s + connection.displayName + u"\""_s);
    co_await removePassword(connection.displayName);
    co_await saveConnections();
    if (m_selected && m_selected->displayName == connection.displayName) {
        setSelectedConnection(std::nullopt);
        if (m_store) {
            m_store->remove(Global::selectedConnectionKey());
            m_store->sync();
        }
    }
}

QCoro::Task<> ConnectionController::removePassword(QString displayName)
{
    const QString key = passwordKey(displayName);
    SecureSharedPreferences *secure = co_await secureStorage();
    if (secure)
        co_await secure->remove(key);
}

QCoro::Task<> ConnectionController::saveConnections()
{
    if (!m_store)
        co_return;
    // A copy: the list may change while the passwords are stored.
    const QList<ConnectionInfo> entries = m_connections;
    QStringList records;
    for (const ConnectionInfo &entry : entries) {
        const QString record = co_await storedRecord(entry);
        records.append(record);
    }
    if (!m_store)
        co_return;
    m_store->setValue(connectionsKey, records);
    m_store->sync();
}

QString ConnectionController::selectedConnectionInfo() const
{
    if (!m_selected)
        return u"N/A"_s;
    return m_selected->remoteAddress + u"_("_s + m_selected->os() + u")"_s;
}

QString ConnectionController::selectedMountOwner() const
{
    if (!m_selected || m_selected->displayName.isEmpty())
        return selectedConnectionInfo();
    return m_selected->displayName;
}

bool ConnectionController::ownsMount(const QString &owner) const
{
    if (owner == selectedMountOwner() || owner == selectedConnectionInfo())
        return true;
    if (!m_selected || !m_selected->isInternal)
        return false;
    // Rows saved under the embedded rclone's address: it starts on the first free port from its base port,
    // so a row of an earlier start may name another one.
    static const QRegularExpression embedded(u"^http://(127\\.0\\.0\\.1|localhost):(\\d{1,5})_\\((.*)\\)$"_s);
    const QRegularExpressionMatch match = embedded.match(owner);
    if (!match.hasMatch())
        return false;
    const int port = match.captured(2).toInt();
    return port >= EmbeddedRcloneManager::basePort && port <= 65535 && match.captured(3) == m_selected->os();
}
