#include "util/secure/CredentialStore.h"

#include <QDBusConnection>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace {

enum class Outcome { Finished, TimedOut };

// Starts the job and waits for it. A job that outlives the wait deletes itself when it ends.
QCoro::Task<Outcome> runJob(QKeychain::Job *job, int timeoutMs)
{
    job->setAutoDelete(false);
    auto finished = qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    job->start();
    const auto result = co_await std::move(finished);
    if (!result) {
        job->setAutoDelete(true);
        co_return Outcome::TimedOut;
    }
    co_return Outcome::Finished;
}

CredentialStatus statusOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return CredentialStatus::Ok;
    case QKeychain::EntryNotFound:
        return CredentialStatus::NotFound;
    default:
        return CredentialStatus::Unavailable;
    }
}

// Every credential store the keychain library reaches on this system (Secret Service, KWallet) answers on
// the session bus. Without one no store can answer, and the library would first load its client libraries
// (libsecret with GLib's GIO and their dependencies, tens of milliseconds on the start's way to its window)
// only to fail: the answer is the same "unavailable" at once. Asked once per process, as the bus does not
// come later for a process started without one.
bool sessionBusAnswers()
{
    static const bool connected = QDBusConnection::sessionBus().isConnected();
    return connected;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
}

QCoro::Task<CredentialRead> KeychainCredentialStore::read(QString key)
{
    if (m_timedOut || !sessionBusAnswers())
        co_return CredentialRead {};
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const Outcome outcome = co_await runJob(job, m_timeoutMs);
    if (outcome == Outcome::TimedOut) {
        m_timedOut = true;
        co_return CredentialRead {};
    }
    CredentialRead answer { statusOf(*job), {} };
    if (answer.status == CredentialStatus::Ok)
        answer.value = job->textData();
    job->deleteLater();
    co_return answer;
}

QCoro::Task<CredentialStatus> KeychainCredentialStore::write(QString key, QString value)
{
    if (m_timedOut || !sessionBusAnswers())
        co_return CredentialStatus::Unavailable;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const Outcome outcome = co_await runJob(job, m_timeoutMs);
    if (outcome == Outcome::TimedOut) {
        m_timedOut = true;
        co_return CredentialStatus::Unavailable;
    }
    const auto status = statusOf(*job);
    job->deleteLater();
    co_return status;
}

QCoro::Task<CredentialStatus> KeychainCredentialStore::remove(QString key)
{
    if (m_timedOut || !sessionBusAnswers())
        co_return CredentialStatus::Unavailable;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const Outcome outcome = co_await runJob(job, m_timeoutMs);
    if (outcome == Outcome::TimedOut) {
        m_timedOut = true;
        co_return CredentialStatus::Unavailable;
    }
    const auto status = statusOf(*job);
    job->deleteLater();
    co_return status;
}
