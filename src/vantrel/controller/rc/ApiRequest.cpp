#include "controller/rc/ApiRequest.h"

#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/rc/ApiSettings.h"
#include "controller/rc/LoopbackHttp.h"
#include "l10n/AppLocalizations.h"
#include "l10n/RcFailureTexts.h"
#include "util/AppLog.h"
#include "util/CoreUi.h"
#include "util/KnownSecrets.h"
#include "util/Redact.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadPool>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stores no cookie and sends none: a kept manager must not carry one call's cookies into the next.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// The managers of one thread, parents of them all, idle ones per mode. The most recently used idle
// manager goes out first: it is the one most likely to hold a live connection.
class ManagerPool : public QObject
{
public:
    // Idle managers kept per mode; more are deleted when given back. A manager has its own HTTP thread and
    // its own open connection, so deleting one and making the next costs a thread and a connection: enough
    // are kept for the listings that run at once (the folder comparison keeps up to sixteen in flight).
    static constexpr qsizetype maxIdle = 24;

    QNetworkAccessManager *take(bool disableSSLVerification)
    {
        QList<QNetworkAccessManager *> &idle = m_idle[disableSSLVerification ? 1 : 0];
        if (!idle.isEmpty())
            return idle.takeLast();
        auto *manager = new QNetworkAccessManager(this);
        manager->setCookieJar(new NoCookieJar(manager));
        manager->setProperty(modeProperty, disableSSLVerification);
        return manager;
    }

    void giveBack(QNetworkAccessManager *manager)
    {
        QList<QNetworkAccessManager *> &idle = m_idle[manager->property(modeProperty).toBool() ? 1 : 0];
        if (idle.size() >= maxIdle) {
            // A reply of it may still be inside its own signal emission; let the loop delete it.
            manager->deleteLater();
            return;
        }
        idle.append(manager);
    }

private:
    static constexpr const char *modeProperty = "vantrelDisableSSLVerification";
    QList<QNetworkAccessManager *> m_idle[2];
};

// The calling thread's pool, made on first use. Qt deletes it on its own thread when the thread ends;
// the UI thread's goes when the application object goes, before Qt's own teardown.
ManagerPool &managerPool()
{
    static auto *pools = new QThreadStorage<ManagerPool *>;
    if (!pools->hasLocalData()) {
        pools->setLocalData(new ManagerPool);
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine([] { pools->setLocalData(nullptr); });
    }
    return *pools->localData();
}

} // namespace

HttpClient::HttpClient(bool disableSSLVerification)
    : m_manager(managerPool().take(disableSSLVerification))
    , m_disableSSLVerification(disableSSLVerification)
{
}

HttpClient::~HttpClient()
{
    if (m_manager)
        static_cast<ManagerPool *>(m_manager->parent())->giveBack(m_manager);
}

QNetworkReply *HttpClient::send(const QByteArray &method, QNetworkRequest request, const QByteArray &body, bool hasBody)
{
    if (m_disableSSLVerification) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply
        = hasBody ? m_manager->sendCustomRequest(request, method, body) : m_manager->sendCustomRequest(request, method);
    if (m_disableSSLVerification)
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    return reply;
}

namespace ApiRequest {

namespace {

bool isSocketError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {

// rclone may send a large answer faster than its sink takes it in, so that the reply holds megabytes when
// the sink's turn comes. Read whole, they would be copied into one more block of that size, held until
// the sink is through; in pieces, the reply frees what the sink has taken as it goes.
constexpr qint64 kStreamedPieceBytes = 256 * 1024;

void passOn(QNetworkReply &reply, const std::function<void(const QByteArray &piece)> &sink)
{
    while (reply.bytesAvailable() > 0) {
        const QByteArray piece = reply.read(kStreamedPieceBytes);
        if (piece.isEmpty())
            return;
        sink(piece);
    }
}

// One request in flight, started by begin() and read by finish().
struct Pending
{
    std::unique_ptr<HttpClient> client;
    QPointer<QNetworkReply> reply;
    std::shared_ptr<bool> timedOut = std::make_shared<bool>(false);

    Pending() = default;
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;
    // A request left before its end (its caller went away) must not run on in the manager that goes
    // back to the pool. Deleting the reply ends it on the manager's side without a "finished" for
    // anyone, as deleting a manager per call did.
    ~Pending()
    {
        if (reply && !reply->isFinished()) {
            QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
            reply->deleteLater();
        }
    }
};

// Starts the request; answers the outcome at once when it cannot even be sent.
std::optional<ApiResponse> begin(const ApiCall &call, Pending &pending)
{
    const QUrl url(call.url);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        ApiResponse response;
        response.errorText = u"Invalid argument(s): No host specified in URI "_s + call.url;
        return response;
    }
    pending.client = API::getHttpClient(call.disableSSLVerification);
    QNetworkRequest request(url);
    for (const auto &[name, value] : std::as_const(call.headers))
        request.setRawHeader(name, value);
    QNetworkReply *reply = pending.client->send(call.method, request, call.body, call.hasBody);
    pending.reply = reply;
    if (call.bodySink) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, sink = call.bodySink] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                passOn(*reply, sink);
        });
    }

    // Only the wait for the status line and headers is limited; a long body may take its time.
    if (call.timed) {
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut = pending.timedOut] {
            *timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
        timer->start(call.timeout.value_or(API::responseTimeout()));
    }
    return std::nullopt;
}

ApiResponse finish(const ApiCall &call, Pending &pending)
{
    ApiResponse response;
    QNetworkReply *reply = pending.reply.data();
    if (!reply) {
        response.errorText = u"The request was cancelled"_s;
        return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*pending.timedOut) {
        response.timedOut = true;
        response.errorText = u"TimeoutException after "_s
            + QString::number(call.timeout.value_or(API::responseTimeout()).count()) + u" ms: no response from "_s
            + call.url;
    } else if (status.isValid()) {
        response.answered = true;
        response.statusCode = status.toInt();
        if (call.bodySink && response.statusCode == 200) {
            passOn(*reply, call.bodySink);
        } else {
            response.body = reply->readAll();
        }
        response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    } else {
        response.errorText = reply->errorString();
        response.socketError = isSocketError(reply->error());
        response.connectionRefused = reply->error() == QNetworkReply::ConnectionRefusedError;
        response.sslError = reply->error() == QNetworkReply::SslHandshakeFailedError;
    }
    reply->deleteLater();
    return response;
}

} // namespace

QCoro::Task<ApiResponse> send(ApiCall call)
{
    if (LoopbackHttp::handles(call))
        co_return co_await LoopbackHttp::send(std::move(call));
    Pending pending;
    if (auto early = begin(call, pending))
        co_return *early;
    co_await qCoro(pending.reply.data()).waitForFinished();
    co_return finish(call, pending);
}

namespace {

// The network thread's event loop, started on first use. It is stopped when the application object
// goes (requests still waiting there are dropped with it).
QObject *networkContext()
{
    static QObject *context = [] {
        auto *thread = new QThread;
        thread->setObjectName(u"vantrel-network"_s);
        auto *made = new QObject;
        made->moveToThread(thread);
        thread->start();
        qAddPostRoutine([] {
            QThread *running = networkContext()->thread();
            running->quit();
            running->wait();
        });
        return made;
    }();
    return context;
}

// Sends a call to an rclone on this machine from the network thread and hands its outcome to the promise.
QCoro::Task<> relayLoopback(ApiCall call, std::shared_ptr<QPromise<ApiResponse>> promise)
{
    promise->addResult(co_await LoopbackHttp::send(std::move(call)));
    promise->finish();
}

} // namespace

QCoro::Task<ApiResponse> sendOffUiThread(ApiCall call)
{
    auto promise = std::make_shared<QPromise<ApiResponse>>();
    QFuture<ApiResponse> answered = promise->future();
    promise->start();
    QMetaObject::invokeMethod(networkContext(), [call = std::move(call), promise] {
        // The network thread's own connections carry it; the task runs on by itself until the answer.
        if (LoopbackHttp::handles(call)) {
            relayLoopback(call, promise);
            return;
        }
        auto pending = std::make_shared<Pending>();
        const auto deliver = [call, pending, promise] {
            promise->addResult(finish(call, *pending));
            promise->finish();
        };
        if (auto early = begin(call, *pending)) {
            promise->addResult(*early);
            promise->finish();
            return;
        }
        if (pending->reply->isFinished()) {
            deliver();
            return;
        }
        // finish() deletes the reply, and with it this connection and the client it holds (which gives
        // its manager back).
        QObject::connect(pending->reply.data(), &QNetworkReply::finished, pending->reply.data(), deliver);
    });
    co_return co_await answered;
}

QThreadPool &decodingPool()
{
    // Never destroyed: a decoding may still run when the process ends. Four workers keep up with rclone's
    // answer as it arrives; more only wait on the allocator and hold memory of their own.
    static auto *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

ApiCall jsonCall(const RcTarget &target, const QString &endpoint, const QJsonObject &body)
{
    // rclone logs every call's parameters at DEBUG: what is secret in them is known from now on, so that its
    // output is written with them replaced.
    knownsecrets::addFrom(body);
    ApiCall call;
    call.url = target.url(endpoint);
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    call.headers = target.headers();
    call.disableSSLVerification = target.disableSSLVerification;
    return call;
}

QCoro::Task<ApiResponse> post(RcTarget target, QString endpoint, QJsonObject body, bool timed,
                              std::optional<std::chrono::milliseconds> timeout)
{
    ApiCall call = jsonCall(target, endpoint, body);
    call.timed = timed;
    call.timeout = timeout;
    ApiResponse response = co_await send(std::move(call));
    // The configuration's answers hold the remotes' credentials, which rclone's backends may echo later.
    if ((endpoint == u"config/get"_s || endpoint == u"config/dump"_s) && response.ok())
        knownsecrets::addFrom(QJsonDocument::fromJson(response.body).object());
    co_return response;
}

std::optional<QJsonObject> decodeObject(const QByteArray &body, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = u"FormatException: "_s + parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = u"FormatException: the answer is not a JSON object"_s;
        return std::nullopt;
    }
    return document.object();
}

RcFailure refusalOf(RcCall call, const ApiResponse &response)
{
    RcFailure failure { call, response.statusCode, QString() };
    const QJsonDocument answer = QJsonDocument::fromJson(response.body);
    const QJsonValue error = answer.isObject() ? answer.object().value(u"error"_s) : QJsonValue();
    if (error.isString())
        failure.rcloneError = redactText(error.toString().simplified());
    return failure;
}

void reportRefusal(const ViewRef &ref, const RcFailure &failure, const QString &jobGroupText, bool showErrorDialog)
{
    appLogError(rcfailure::logText(failure));
    if (ref.isNone())
        return;
    addAPICallLog(ref, u"ERROR"_s, jobGroupText, OperationStatus::failed,
                  rcfailure::text(*AppLocalizations::of(ref.view()), failure), showErrorDialog);
}

void reportException(const ViewRef &ref, const QString &operation, const QString &errorText,
                     const QString &jobGroupText, bool showErrorDialog, bool testTooManyOpenFiles)
{
    if (testTooManyOpenFiles && errorText.contains(u"Too many open files"_s)) {
        appLogError(operation + u" - Error: Too many open files"_s);
        CoreUi::showTooManyOpenFilesDialog();
        return;
    }
    const QString text = redactText(errorText);
    appLogError(operation + u" - Error: "_s + text);
    if (ref.mounted())
        addAPICallLog(ref, u"ERROR"_s, jobGroupText, OperationStatus::exception, text, showErrorDialog);
}

void reportNotRunning(const ViewRef &ref, const QString &operation, const QString &errorText,
                      const QString &jobGroupText, bool showErrorDialog)
{
    appLogError(operation + u" - Error: "_s + redactText(errorText));
    if (!ref.mounted())
        return;
    const QString text = AppLocalizations::of(ref.view())->rcloneNotRunning();
    addAPICallLog(ref, u"ERROR"_s, jobGroupText, OperationStatus::exception, text, false);
    if (showErrorDialog && ApiSettings::showNetworkErrorDialog())
        CoreUi::showNetworkErrorDialog(ref, text);
}

} // namespace ApiRequest
