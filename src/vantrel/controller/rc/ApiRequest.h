#pragma once

#include "model/RcFailure.h"
#include "model/RcTarget.h"
#include "util/ViewRef.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QThreadPool;

// The HTTP client of one remote-control call, taken when the call starts and given back when it ends.
// With disableSSLVerification it accepts any server certificate; otherwise certificates are verified.
//
// Each thread keeps its network access managers, apart per mode (verified or not, so that a connection
// opened without verification never carries a verified call), and lends an idle one to each call:
// calls one after another (the polling of a job's progress) keep one connection alive instead of
// paying a connect and a TLS handshake each time, while calls at the same moment get managers of their
// own, so that none waits behind another's slow answer. A thread's managers go with the thread (the UI
// thread's when the application object goes). Use and release a client on the thread that made it.
class HttpClient
{
public:
    explicit HttpClient(bool disableSSLVerification);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    bool disableSSLVerification() const { return m_disableSSLVerification; }
    // The reply belongs to the client's manager; whoever reads it deletes it.
    QNetworkReply *send(const QByteArray &method, QNetworkRequest request, const QByteArray &body, bool hasBody);

private:
    QPointer<QNetworkAccessManager> m_manager;
    bool m_disableSSLVerification;
};

// What came back from one request. answered: an HTTP status arrived (any status); otherwise the call
// failed on the way ("exception"), with errorText.
struct ApiResponse
{
    bool answered = false;
    int statusCode = 0;
    QByteArray body;
    QString reasonPhrase;
    QString errorText;
    bool timedOut = false;
    bool socketError = false;
    // Nothing listens at the address (the connection was refused): no rclone runs there.
    bool connectionRefused = false;
    bool sslError = false;

    bool ok() const { return answered && statusCode == 200; }
};

// One request as the frame sends it.
struct ApiCall
{
    QString url;
    QByteArray method = "POST";
    QByteArray body;
    bool hasBody = true;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Whether the wait for the response's status line and headers is limited (API::responseTimeout).
    bool timed = true;
    // The limit of that wait when it is not API::responseTimeout.
    std::optional<std::chrono::milliseconds> timeout;
    // Taken from the request's target: whether the server's certificate is taken unverified.
    bool disableSSLVerification = false;
    // When set, the body of a 200 answer is handed over piece by piece as it arrives, on the receiving
    // thread, and ApiResponse::body stays empty; other answers keep their body. A piece may be valid only
    // during the call: the sink copies what it keeps.
    std::function<void(const QByteArray &piece)> bodySink;
};

namespace ApiRequest {

// Sends one request; never throws. The time-out covers only the wait for the headers. The request waits
// on the calling thread's event loop and holds no thread, so any number may be in flight. Plain calls to an
// rclone on this machine go through LoopbackHttp, the others through the thread's HttpClient.
QCoro::Task<ApiResponse> send(ApiCall call);

// The same, with the request sent and its answer received on the network thread: one thread with an
// event loop of its own, for answers too large for the UI thread to receive (listings). The requests
// wait there side by side, so any number may be in flight and one that is never answered holds back no
// other. The call carries its whole target, so nothing there reads a connection.
QCoro::Task<ApiResponse> sendOffUiThread(ApiCall call);

// The workers that decode answers too large for the UI thread (listings). They run only work that ends
// by itself, never a wait for a server, so their number is limited.
QThreadPool &decodingPool();

// A JSON POST of body to the target's endpoint: its address, its login and content type, its TLS switch.
ApiCall jsonCall(const RcTarget &target, const QString &endpoint, const QJsonObject &body);

// Sends jsonCall(target, endpoint, body). A timeout, when given, replaces API::responseTimeout as the limit
// of the wait for the headers.
QCoro::Task<ApiResponse> post(RcTarget target, QString endpoint, QJsonObject body, bool timed = true,
                              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The decoded JSON object of an answer; nothing (and the reason in *error) when it is not an object.
std::optional<QJsonObject> decodeObject(const QByteArray &body, QString *error);

// The failure of a call that rclone answered with a status other than 200: its status and the reason of
// its answer ({"error": ...}), redacted.
RcFailure refusalOf(RcCall call, const ApiResponse &response);

// The reporting of a failure (application log line, API call log entry, dialogs) shared by all calls.
// Texts from rclone are redacted before they are written. A refusal is logged in English and recorded in
// the call log (and so its dialog) in the interface language of the view.
void reportRefusal(const ViewRef &ref, const RcFailure &failure, const QString &jobGroupText, bool showErrorDialog);
void reportException(const ViewRef &ref, const QString &operation, const QString &errorText,
                     const QString &jobGroupText, bool showErrorDialog, bool testTooManyOpenFiles = false);
// A call that found nothing listening at rclone's address: logged with the error as it came, and said in
// the call log and its dialog as plainly as the status bar says it, "rclone is not running", in the
// interface language of the view.
void reportNotRunning(const ViewRef &ref, const QString &operation, const QString &errorText,
                      const QString &jobGroupText, bool showErrorDialog);

} // namespace ApiRequest
