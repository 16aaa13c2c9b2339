#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// What an rclone remote-control server tells about itself once it has accepted our login.
struct RcloneIdentity
{
    qint64 pid = 0;
    QString version;
    QString os;
};

// Makes sure that a listener is rclone and accepts the given login before anything relies on it.
// The login is sent only to a server that first refuses an anonymous request the way rclone does
// (401 with rclone's Basic realm), so a stranger on the port never receives it; and only to a loopback
// listener that the system shows to be of this user account (listeneraccount::loginRefusal), so neither does
// another account's program that answers as rclone does, nor one whose account nobody can tell. Answers none for
// anything else: no answer, another program, another login, a time-out.
namespace rcloneprobe {

inline constexpr int defaultTimeoutMs = 3000;

QCoro::Task<std::optional<RcloneIdentity>> identify(QString baseAddress, QString userName, QString password,
                                                    int timeoutMs = defaultTimeoutMs);

// What identify() last answered for this address and login, if it proved the listener to be rclone at most
// withinMs ago; none otherwise. Sends nothing: for a caller that would otherwise ask the same listener again
// moments after someone else did (the start identifies the stored rclone twice).
std::optional<RcloneIdentity> recentIdentity(const QString &baseAddress, const QString &userName,
                                             const QString &password, qint64 withinMs);

// How the listener at an address answers an anonymous request. Sends no login itself.
enum class LoginRequest {
    nothingListens, // refused, unknown host, no network, no TLS connection: nothing would receive a request
    noAnswer, // something took the connection but gave no HTTP answer in time
    rcloneLogin, // 401 with rclone's Basic realm: rclone asking for its login
    otherAnswer, // any other answer: an rclone run with --rc-no-auth, a proxy, another program
};
QCoro::Task<LoginRequest> loginRequest(QString baseAddress, bool disableSSLVerification,
                                       int timeoutMs = defaultTimeoutMs);

} // namespace rcloneprobe
