#pragma once

#include "lumafold/AppleEndpoints.h"
#include "lumafold/ICloudResult.h"
#include "lumafold/ICloudSession.h"
#include "lumafold/PhotoModels.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumafold {

class HttpClient;
struct HttpReply;
struct HttpRequest;

// A device or phone that can receive a two-step verification code.
struct TrustedDevice
{
    QString deviceName = QStringLiteral("Unknown");
    std::optional<QString> phoneNumber;
    QString deviceType = QStringLiteral("unknown");
    std::optional<qint64> id;

    bool operator==(const TrustedDevice &) const = default;
};

// Signs an Apple ID in to iCloud the way the iCloud web client does (SRP-6a, then two-factor or
// two-step verification when demanded, then the account login), keeps the cookies and reply headers
// that carry the sign-in state, and hands them out as an ICloudSession. Every operation answers an
// ICloudResult; transfer failures, time-outs and malformed replies never escape as exceptions.
//
// Lives on the thread that made it; one operation at a time. The password is used only for the key
// derivation (which runs on a worker thread) and is never kept, sent or logged; nor are the tokens.
class ICloudAuth
{
public:
    explicit ICloudAuth(const AppleEndpoints &endpoints, const QString &clientId = {});
    ~ICloudAuth();
    ICloudAuth(const ICloudAuth &) = delete;
    ICloudAuth &operator=(const ICloudAuth &) = delete;

    const AppleEndpoints &endpoints() const { return m_endpoints; }
    // Shared with the CloudKit client of this account: same cookie jar. Answers every status.
    std::shared_ptr<HttpClient> httpClient() const { return m_http; }
    QString clientId() const { return m_clientId; }
    QString accountName() const { return m_accountName; }
    // Seen by tests: what the sign-in kept from the replies, which it uses itself and shows nobody; a test
    // compares it with what the fake sent. The body of the last account login (empty until then), and the
    // values taken from reply headers under "scnt", "session_id", "session_token", "trust_token",
    // "account_country". Secrets: never log them.
    const Json &accountData() const { return m_accountData; }
    const QMap<QString, QString> &sessionHeaders() const { return m_sessionHeaders; }

    QCoro::Task<ICloudResult<ICloudAuthState>> login(QString appleId, QString password);

    // Two-factor and two-step verification, after login answered needs2FA (or a caller holds needs2SA).
    QCoro::Task<ICloudResult<bool>> submit2FACode(QString code);
    QCoro::Task<ICloudResult<bool>> requestSMS2FA();
    QCoro::Task<ICloudResult<QList<TrustedDevice>>> getTrustedDevices();
    QCoro::Task<ICloudResult<bool>> submit2SACode(TrustedDevice device, QString code);

    ICloudSession getSession() const;
    // Loads a stored session and logs in to the account service again.
    QCoro::Task<ICloudResult<bool>> restoreSession(ICloudSession session);

private:
    QCoro::Task<ICloudResult<bool>> accountLogin();
    QCoro::Task<ICloudResult<bool>> trustSession();
    QCoro::Task<HttpReply> post(QString url, HeaderList headers, Json body, QByteArray method = "POST");
    void extractSessionHeaders(const HttpReply &reply);
    HeaderList currentHeaders() const;
    QUrlQuery buildParams() const;

    AppleEndpoints m_endpoints;
    std::shared_ptr<HttpClient> m_http;
    QString m_clientId;
    QMap<QString, QString> m_sessionHeaders;
    Json m_accountData = Json::object();
    QString m_accountName;
};

} // namespace lumafold
