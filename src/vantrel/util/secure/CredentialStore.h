#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// What the system's credential store answered.
enum class CredentialStatus {
    Ok, // read: the entry exists (its value may be empty); write/remove: done
    NotFound, // read or remove: there is no such entry
    Unavailable, // no credential store answered, it refused, or it did not answer in time
};

struct CredentialRead
{
    CredentialStatus status = CredentialStatus::Unavailable;
    QString value;
};

// The system's credential store (Secret Service on Linux, Credential Manager on Windows) as a
// few awaitable calls that never hang and never throw. Tests install an in-memory one.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    virtual QCoro::Task<CredentialRead> read(QString key) = 0;
    virtual QCoro::Task<CredentialStatus> write(QString key, QString value) = 0;
    virtual QCoro::Task<CredentialStatus> remove(QString key) = 0;
};

// The credential store reached through QtKeychain. Each call waits at most timeoutMs, long enough to
// type the password of a locked keyring when the desktop asks for it. A store that did not answer in
// time is taken as absent for the rest of the process, so a hung Secret Service costs one time-out,
// not one per call; a missing one answers at once. Lives on the UI thread.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Vantrel"), int timeoutMs = 20000);

    QCoro::Task<CredentialRead> read(QString key) override;
    QCoro::Task<CredentialStatus> write(QString key, QString value) override;
    QCoro::Task<CredentialStatus> remove(QString key) override;

    QString service() const { return m_service; }

private:
    QString m_service;
    int m_timeoutMs;
    bool m_timedOut = false;
};
