/*
 * A proxy between a test's HTTP client and rclone: it reads each request whole, then either passes
 * its bytes on unchanged or answers 403 itself. A listener on a thread of its own makes one
 * connection object per client, which holds a second socket to rclone. refusalOf() takes the file
 * systems out of the JSON body and follows them through rclone's configuration; an empty text lets
 * the request pass, any other is the reason against it. listen() and close() block until the
 * guard's thread has done its part, and a mutex covers the refusals and the fatal flag.
 */
#include "support/RcloneGuard.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Applies while the end of the head has not come, so a client that never sends the blank line
// cannot make the buffer grow without end.
constexpr qsizetype kMaxHeadBytes = 1024 * 1024;
// Ends the walk when remotes name each other in a circle. Depths 0 to 8 are judged, and depth 9 is
// refused.
constexpr int kMaxRemoteDepth = 8;

using RemoteConfig = QMap<QString, QMap<QString, QString>>;

// rclone's configuration file: "[name]" sections of "key = value" lines.
RemoteConfig readConfig(const QString &path)
{
    RemoteConfig config;
    QFile file(path);
    // Without a readable file the configuration is empty, and every named remote counts as
    // unknown.
    if (!file.open(QIODevice::ReadOnly))
        return config;
    QString section;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            // Creates the entry even for a section without keys, because refusalOfFsAt() tells
            // unknown remotes by contains().
            config[section];
        } else if (!section.isEmpty() && line.contains(u'=')) {
            // Only the first "=" separates, as a value may hold more of them: "remote = a=b" gives
            // "remote" and "a=b".
            const qsizetype at = line.indexOf(u'=');
            config[section].insert(line.left(at).trimmed(), line.mid(at + 1).trimmed());
        }
    }
    return config;
}

// Looks for ".." as a whole part between slashes or backslashes: "a/../b" climbs, "a..b/c" does
// not.
bool climbs(const QString &path)
{
    const QStringList parts = path.split(QRegularExpression(u"[/\\\\]"_s));
    return parts.contains(u".."_s);
}

// The path with symbolic links of its existing part resolved.
QString resolved(const QString &absolute)
{
    // canonicalFilePath() is empty for a path that does not exist, so the walk goes up to the
    // deepest existing part, resolves that and adds the rest again. If /tmp/link leads to /data,
    // which has no "new", then /tmp/link/new becomes /data/new.
    QString existing = QDir::cleanPath(absolute);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        // Not even the first folder exists, so there is no link to resolve.
        if (slash <= 0)
            return QDir::cleanPath(absolute);
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(absolute) : canonical + rest;
}

// The added slash keeps out a neighbour that merely begins alike (/tmp2/x is not inside /tmp), and
// the size check keeps out "/tmp/" itself. `folder` must come without a slash at its end.
bool strictlyInside(const QString &path, const QString &folder)
{
    return path.startsWith(folder + u'/') && path.size() > folder.size() + 1;
}

QString refusalOfLocal(const QString &path, const RcloneGuard::Upstream &upstream)
{
    // cleanPath() would fold ".." away as text, which can differ from where the file system goes
    // behind a symbolic link. Such a path is therefore refused before it is cleaned.
    if (climbs(path))
        return u"the local path \""_s + path + u"\" climbs with \"..\""_s;
    const QString absolute = QDir::isAbsolutePath(path) ? path : upstream.workingFolder + u'/' + path;
    const QString temp = QDir::cleanPath(QDir::tempPath());
    const QString canonicalTemp = resolved(temp);
    // Both the path as written and the path with its links resolved must lie below the temporary
    // folder, so a link in there that leads to /home is refused. The temporary folder is resolved
    // too, since it may be a link itself.
    if (!strictlyInside(QDir::cleanPath(absolute), temp) || !strictlyInside(resolved(absolute), canonicalTemp))
        return u"the local folder \""_s + QDir::cleanPath(absolute) + u"\" is not inside a temporary folder below "_s
            + temp;
    return {};
}

QString joined(const QString &root, const QString &path)
{
    if (path.isEmpty())
        return root;
    // No slash is put after a colon: "tmp1:" and "a" give "tmp1:a", while "/tmp/x" and "a" give
    // "/tmp/x/a".
    if (root.isEmpty() || root.endsWith(u'/') || root.endsWith(u':'))
        return root + path;
    return root + u'/' + path;
}

// "k=v,k2='v 2'" of a connection string.
QMap<QString, QString> inlineParameters(const QString &text)
{
    QMap<QString, QString> parameters;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype at = part.indexOf(u'=');
        // A key without a value is a switch and counts as "true". Quotes around a whole value are
        // dropped, so remote='/tmp/a' gives /tmp/a.
        QString key = at < 0 ? part : part.left(at);
        QString value = at < 0 ? u"true"_s : part.mid(at + 1);
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // Dashes become underscores so that the key matches its spelling in the configuration
        // file.
        parameters.insert(key.trimmed().replace(u'-', u'_'), value);
    }
    return parameters;
}

QString refusalOfFsAt(const QString &fs, const RcloneGuard::Upstream &upstream, const RemoteConfig &config, int depth)
{
    if (depth > kMaxRemoteDepth)
        return u"the remote \""_s + fs + u"\" wraps too many remotes"_s;
    // A remote name: letters, digits and ". _+@-" (and inner spaces), or ":type" for an on-the-fly one,
    // optionally followed by ",parameters", then a colon. Anything else is a local path.
    static const QRegularExpression remoteSyntax(u"^(:?[\\w.+@-](?:[\\w.+@ -]*[\\w.+@-])?)(,[^:]*)?:(.*)$"_s,
                                                 QRegularExpression::UseUnicodePropertiesOption);
    // "tmp1:a/b" gives the name "tmp1" and the path "a/b"; ":local:/tmp/x" gives ":local" and
    // "/tmp/x". The middle group, when present, begins with its comma.
    const QRegularExpressionMatch match = remoteSyntax.match(fs);
    if (fs.startsWith(u'/') || !match.hasMatch())
        return refusalOfLocal(fs, upstream);

    const QString name = match.captured(1);
    const QString path = match.captured(3);
    if (climbs(path))
        return u"the path of \""_s + fs + u"\" climbs with \"..\""_s;
    QMap<QString, QString> parameters;
    if (name.startsWith(u':')) {
        // An on-the-fly remote has no section in the configuration; its name without the colon is
        // its type.
        parameters.insert(u"type"_s, name.mid(1));
    } else {
        // A remote rclone does not know is refused by rclone itself.
        if (!config.contains(name))
            return {};
        parameters = config.value(name);
    }
    // mid(1) drops the leading comma. Inline parameters win over those of the file, so a
    // connection string that changes "remote" is judged by its new target.
    const QMap<QString, QString> overrides = inlineParameters(match.captured(2).mid(1));
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        parameters.insert(it.key(), it.value());

    const QString type = parameters.value(u"type"_s);
    if (type == u"local"_s)
        return refusalOfLocal(path, upstream);
    // A wrapping remote hands the path on to its target, so the two are joined and judged one
    // level deeper. With tmp1 set to /tmp/a, "tmp1:b" is judged as "/tmp/a/b".
    if (parameters.contains(u"remote"_s))
        return refusalOfFsAt(joined(parameters.value(u"remote"_s), path), upstream, config, depth + 1);
    if (parameters.contains(u"upstreams"_s)) {
        static const QRegularExpression modeSuffix(u":(ro|nc|writeback)$"_s);
        for (QString member : parameters.value(u"upstreams"_s).split(u' ', Qt::SkipEmptyParts)) {
            // A combine member is written "dir=remote:path", and the part after the first "=" is
            // the file system.
            if (type == u"combine"_s)
                member = member.section(u'=', 1);
            member.remove(modeSuffix);
            // One refused member is enough to refuse the whole remote.
            const QString refusal = refusalOfFsAt(member, upstream, config, depth + 1);
            if (!refusal.isEmpty())
                return refusal;
        }
    }
    // Reached by a remote that is not local and wraps nothing, such as a memory remote, and by one
    // whose upstreams all passed.
    return {};
}

// One request read from a client: its head and body as sent.
struct RawRequest
{
    QByteArray bytes;
    QString endpoint;
    QByteArray body;
};

} // namespace

// A client and the connection to rclone that carries its requests.
class GuardConnection : public QObject
{
public:
    GuardConnection(QTcpSocket *client, RcloneGuard *guard, const RcloneGuard::Upstream &upstream, QObject *parent)
        : QObject(parent)
        , m_client(client)
        , m_guard(guard)
        , m_upstreamInfo(upstream)
    {
        // The client is owned from here on and is deleted with this object.
        client->setParent(this);
        if (upstream.tls) {
            auto *socket = new QSslSocket(this);
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setCaCertificates(QSslCertificate::fromPath(upstream.certificatePath));
            socket->setSslConfiguration(ssl);
            m_upstream = socket;
            socket->connectToHostEncrypted(u"127.0.0.1"_s, quint16(upstream.port));
        } else {
            m_upstream = new QTcpSocket(this);
            // The connection is opened before any request is read; what is written before it
            // stands waits in the socket's buffer.
            m_upstream->connectToHost(QHostAddress::LocalHost, quint16(upstream.port));
        }
        connect(m_client, &QIODevice::readyRead, this, &GuardConnection::readClient);
        connect(m_upstream, &QIODevice::readyRead, this, &GuardConnection::passAnswer);
        connect(m_client, &QAbstractSocket::disconnected, this, &GuardConnection::end);
        // rclone may close right after its last bytes, so these are passed on first.
        // disconnectFromHost() still sends what is buffered before it closes.
        connect(m_upstream, &QAbstractSocket::disconnected, this, [this] {
            passAnswer();
            m_client->disconnectFromHost();
        });
        // A close by rclone is left to the handler above. Calling end() for it would abort the
        // client and lose the rest of the answer.
        connect(m_upstream, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                end();
        });
    }

private:
    void passAnswer()
    {
        if (m_upstream->isOpen() && m_client->isOpen())
            m_client->write(m_upstream->readAll());
    }

    void readClient()
    {
        if (m_ended || !m_client->isOpen())
            return;
        // One read may bring part of a request or several at once. The loop takes whole requests
        // off the front of the buffer, and an incomplete one waits there for the next readyRead.
        m_buffer += m_client->readAll();
        while (true) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (m_buffer.size() > kMaxHeadBytes)
                    end();
                return;
            }
            const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
            // Without a Content-Length header the body counts as empty.
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length")
                    length = value.toLongLong();
                else if (name == "transfer-encoding" && value.toLower() != "identity")
                    return refuse(u"a request body in parts (Transfer-Encoding) cannot be read"_s);
            }
            // The 4 bytes are the two line ends that close the head: a head of 100 bytes with a
            // body of 20 needs 124 bytes in the buffer.
            if (m_buffer.size() < headEnd + 4 + length)
                return;
            RawRequest request;
            request.bytes = m_buffer.left(headEnd + 4 + length);
            request.body = m_buffer.mid(headEnd + 4, length);
            m_buffer.remove(0, headEnd + 4 + length);
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            QString target = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
            // Brings the target to the form refusalOf() compares with: "/core/version" becomes
            // "core/version".
            target = target.section(u'?', 0, 0);
            while (target.startsWith(u'/'))
                target.remove(0, 1);
            request.endpoint = target;
            const QString refusal = RcloneGuard::refusalOf(request.endpoint, request.body, m_upstreamInfo);
            if (!refusal.isEmpty())
                return refuse(request.endpoint + u": "_s + refusal);
            m_upstream->write(request.bytes);
        }
    }

    // Answers as rclone answers a refusal and closes; rclone never sees the request.
    void refuse(const QString &reason)
    {
        // When refusals are fatal the process ends inside this call, and the answer below is never
        // sent.
        m_guard->refuse(reason);
        // The signals are cut first; otherwise aborting the rclone side would close the client
        // before its answer is written.
        disconnect(m_client, nullptr, this, nullptr);
        disconnect(m_upstream, nullptr, this, nullptr);
        m_upstream->abort();
        const QByteArray body
            = QJsonDocument(QJsonObject { { u"error"_s, QString(u"refused by the test guard: "_s + reason) },
                                          { u"status"_s, 403 } })
                  .toJson(QJsonDocument::Compact);
        m_client->write("HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nConnection: close\r\n"
                        "Content-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        m_ended = true;
        // Connected before the disconnect below, which may finish at once. The object has to live
        // until the answer has gone out.
        connect(m_client, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
        m_client->disconnectFromHost();
    }

    void end()
    {
        if (m_ended)
            return;
        // Set before the aborts, because they can emit disconnected() and lead back into end().
        m_ended = true;
        m_upstream->abort();
        m_client->abort();
        // end() runs inside a signal of one of the sockets this object owns, so deletion waits for
        // the event loop.
        deleteLater();
    }

    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    RcloneGuard *m_guard;
    RcloneGuard::Upstream m_upstreamInfo;
    QByteArray m_buffer;
    bool m_ended = false;
};

class GuardListener : public QTcpServer
{
public:
    GuardListener(RcloneGuard *guard, const RcloneGuard::Upstream &upstream)
        : m_guard(guard)
        , m_upstream(upstream)
    {
        if (upstream.tls) {
            m_certificate = QSslCertificate(readAll(upstream.certificatePath));
            // The key is read as an elliptic curve key in PEM form, so the test certificate must
            // come with one of that kind.
            m_key = QSslKey(readAll(upstream.keyPath), QSsl::Ec, QSsl::Pem);
        }
    }

protected:
    // Runs on the guard's thread for each new client. It replaces the default handling because TLS
    // needs a QSslSocket with the certificate set before the handshake.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *client = nullptr;
        if (m_upstream.tls) {
            auto *socket = new QSslSocket;
            socket->setLocalCertificate(m_certificate);
            socket->setPrivateKey(m_key);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            client = socket;
        } else {
            client = new QTcpSocket;
        }
        if (!client->setSocketDescriptor(descriptor)) {
            delete client;
            return;
        }
        // The connection hooks up its signals before the handshake starts, and belongs to the
        // listener.
        new GuardConnection(client, m_guard, m_upstream, this);
        if (auto *socket = qobject_cast<QSslSocket *>(client))
            socket->startServerEncryption();
    }

private:
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    RcloneGuard *m_guard;
    RcloneGuard::Upstream m_upstream;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

RcloneGuard::RcloneGuard() = default;

RcloneGuard::~RcloneGuard()
{
    close();
}

int RcloneGuard::listen(const Upstream &upstream)
{
    // Lets listen() be called again: an earlier listener and its thread go first.
    close();
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(u"rclone-guard"_s);
    m_thread->start();
    // An object that lives on the new thread, so that functions invoked through it run there. The
    // listener and its sockets have to be made on the thread that serves them.
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    int port = 0;
    // The call blocks until the listener has tried, which is why the lambda may write to the local
    // `port` by reference.
    QMetaObject::invokeMethod(
        m_context,
        [this, upstream, &port] {
            m_listener = new GuardListener(this, upstream);
            if (m_listener->listen(QHostAddress::LocalHost, 0))
                port = m_listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    // Still 0 when listening failed; the thread is then taken down again, and the caller sees 0.
    if (port == 0)
        close();
    return port;
}

// Must be called from another thread than the guard's own, since a blocking call queued to the own
// thread would wait for itself.
void RcloneGuard::close()
{
    if (!m_thread)
        return;
    GuardListener *listener = m_listener;
    QObject *context = m_context;
    // The connections are the listener's children and go with it.
    QMetaObject::invokeMethod(
        context,
        [listener, context] {
            delete listener;
            delete context;
        },
        Qt::BlockingQueuedConnection);
    m_context = nullptr;
    m_listener = nullptr;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

void RcloneGuard::setRefusalFatal(bool fatal)
{
    QMutexLocker lock(&m_mutex);
    m_fatal = fatal;
}

QStringList RcloneGuard::refusals() const
{
    QMutexLocker lock(&m_mutex);
    return m_refusals;
}

void RcloneGuard::refuse(const QString &reason)
{
    // Called on the guard's thread, while the test's thread reads refusals() or changes the fatal
    // flag.
    QMutexLocker lock(&m_mutex);
    m_refusals << reason;
    if (m_fatal)
        qFatal("A test asked rclone for a local folder outside a temporary folder, refused: %s. Give rclone only "
               "temporary folders (RcloneDaemon::aliasFor(TestDir)).",
               qPrintable(reason));
    qWarning().noquote() << "rclone guard refused:" << reason;
}

QString RcloneGuard::refusalOfFs(const QString &fs, const Upstream &upstream)
{
    return refusalOfFsAt(fs, upstream, readConfig(upstream.configPath), 0);
}

QString RcloneGuard::refusalOf(const QString &endpoint, const QByteArray &body, const Upstream &upstream)
{
    // Without a body there is no file system to judge.
    if (body.trimmed().isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {}; // rclone refuses what is not a JSON object
    // A file system's description reads nothing below it and changes nothing: the web server asks it of
    // any place (the working folder included) before it judges where a call leads.
    if (endpoint == u"operations/fsinfo"_s)
        return {};
    const QJsonObject input = document.object();
    // Read anew for each request, since a remote may have been made since the last one.
    const RemoteConfig config = readConfig(upstream.configPath);
    const auto check = [&](const QString &fs) { return refusalOfFsAt(fs, upstream, config, 0); };

    // The local root "/" names no folder of its own: an operation on it works on the path it is given
    // beside it ("remote", "srcRemote", "dstRemote"), and that path is what must lie in a temporary folder.
    static const QHash<QString, QString> pathBeside
        = { { u"fs"_s, u"remote"_s }, { u"srcFs"_s, u"srcRemote"_s }, { u"dstFs"_s, u"dstRemote"_s } };
    for (const QString &key : { u"fs"_s, u"srcFs"_s, u"dstFs"_s, u"path1"_s, u"path2"_s }) {
        const QJsonValue value = input.value(key);
        if (value.isString()) {
            QString fs = value.toString();
            // "/" with the remote "tmp/a" is judged as "/tmp/a". "path1" and "path2" have no path
            // beside them, so "/" is judged there as it stands and refused.
            if (fs == u"/"_s && pathBeside.contains(key) && input.value(pathBeside.value(key)).isString())
                fs = joined(fs, input.value(pathBeside.value(key)).toString());
            if (const QString refusal = check(fs); !refusal.isEmpty())
                return u"\""_s + key + u"\": "_s + refusal;
        }
    }
    // A root that passed above could be left again through "..", so the paths beside it may not
    // hold one. A missing key reads as empty and passes.
    for (const QString &key : { u"remote"_s, u"srcRemote"_s, u"dstRemote"_s }) {
        if (climbs(input.value(key).toString()))
            return u"\""_s + key + u"\" climbs with \"..\""_s;
    }
    if (endpoint == u"core/command"_s) {
        for (const QJsonValue &argument : input.value(u"arg"_s).toArray()) {
            const QString text = argument.toString();
            if (text.startsWith(u'-'))
                continue;
            // Every argument that is not a flag is judged as a file system, so a plain word counts
            // as a path relative to rclone's working folder.
            if (const QString refusal = check(text); !refusal.isEmpty())
                return u"argument: "_s + refusal;
        }
    }
    if (endpoint == u"config/create"_s || endpoint == u"config/update"_s) {
        const QJsonObject parameters = input.value(u"parameters"_s).toObject();
        // The target is judged when the remote is made, not only when it is used, so a wrong one
        // shows at the call that caused it.
        if (const QJsonValue target = parameters.value(u"remote"_s); target.isString()) {
            if (const QString refusal = check(target.toString()); !refusal.isEmpty())
                return u"the target of remote \""_s + input.value(u"name"_s).toString() + u"\": "_s + refusal;
        }
        static const QRegularExpression modeSuffix(u":(ro|nc|writeback)$"_s);
        for (QString member : parameters.value(u"upstreams"_s).toString().split(u' ', Qt::SkipEmptyParts)) {
            // Takes the part after the last "=", or the whole text without one: "a=tmp1:x" and
            // "tmp1:x:ro" both come down to "tmp1:x", so the type need not be known here.
            member = member.section(u'=', -1).remove(modeSuffix);
            if (const QString refusal = check(member); !refusal.isEmpty())
                return u"an upstream of remote \""_s + input.value(u"name"_s).toString() + u"\": "_s + refusal;
        }
    }
    return {};
}
