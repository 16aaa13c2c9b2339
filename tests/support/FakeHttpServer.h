#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 for services that tests cannot reach (and for rclone
// answers that the installed rclone cannot give). Answers come from, in this order: the handler,
// the one-shot queue of the path, the standing answer of the path; anything else gets rclone's 404.
// Every request is recorded. Keep-alive, Content-Length bodies, "Expect: 100-continue" and several
// requests per connection are understood; chunked bodies are not.
//
// Paths are matched without the query; "core/version" and "/core/version" name the same path.
// Use from the test's main thread only.
class FakeHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json"; // no Content-Type header when empty
        QList<QPair<QByteArray, QByteArray>> headers = {};
        int delayMs = 0; // wait this long (real time) before answering
        bool closeWithoutAnswer = false; // close the connection instead of answering (after delayMs)

        static Response fromJson(const QJsonObject &object, int status = 200);
    };

    struct Request
    {
        QByteArray method;
        QString path; // as sent, without the query: "/core/version"
        QString query; // without the "?"
        QMap<QByteArray, QByteArray> headers; // lower-case names; repeated headers joined by ", "
        QByteArray body;

        QJsonObject json() const; // the body as a JSON object, empty when it is none
    };

    explicit FakeHttpServer(bool tls = false, QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on a free port of 127.0.0.1 (making the certificate first for TLS).
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:PORT/" or "https://127.0.0.1:PORT/".
    QString baseUrl() const;
    // PEM file of the self-signed certificate (TLS only).
    QString certificatePath() const { return m_certificatePath; }
    // An SSL configuration that trusts exactly this server's certificate.
    QSslConfiguration sslConfiguration() const;

    void setResponse(const QString &path, const Response &r);
    void enqueueResponse(const QString &path, const Response &r);
    // Scripted as an rclone that closes the connection on every job/status request and answers
    // core/stats and core/transferred with nothing: a job followed there is given up after its retries.
    void dropJobStatusRequests();
    // Consulted first for every request; answering nothing falls through to the scripted answers.
    void setHandler(std::function<std::optional<Response>(const Request &)> handler);

    QList<Request> requests() const { return m_requests; }
    int requestCount(const QString &path) const;
    // The answers written so far to requests of the path (a delayed answer counts once it is written).
    int answerCount(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const FakeHttpServer::Request &request);

private:
    struct Connection;
    class Listener;

    void accept(QTcpSocket *socket);
    void process(const std::shared_ptr<Connection> &connection);
    Response answerFor(const Request &request);
    void send(const std::shared_ptr<Connection> &connection, const Response &response, bool closeAfter);

    bool m_tls = false;
    std::unique_ptr<QTemporaryDir> m_certificateDir;
    QString m_certificatePath;
    QString m_keyPath;
    Listener *m_listener = nullptr;
    QList<QPointer<QTcpSocket>> m_sockets;
    QMap<QString, Response> m_standing;
    QMap<QString, QList<Response>> m_queued;
    std::function<std::optional<Response>(const Request &)> m_handler;
    QList<Request> m_requests;
    QStringList m_answered;
};

Q_DECLARE_METATYPE(FakeHttpServer::Request)
