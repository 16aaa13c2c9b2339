/*
 * Turns one mail into its wire form and hands it to libcurl, which is loaded at run time instead
 * of being linked. The awaiting coroutine passes copies of the message and options to a small
 * thread pool, where a worker resolves the libcurl functions, builds the text, sets up a handle
 * and blocks until the exchange ends. During that exchange libcurl calls back twice over: once to
 * fetch the next bytes of the mail, once to show what the server replied. The last reply and the
 * curl code together decide whether the result carries the server's refusal or the client's own
 * error text.
 */
#include "controller/notify/SmtpClient.h"

#include <QLibrary>
#include <QLocale>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <curl/curl.h>

#include <type_traits>

#include <qcoro/qcorofuture.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// At most two mails are in progress at once; a third waits in the pool's queue. That wait does not
// count against the time limits, which start only when libcurl performs the transfer. The pool is
// never deleted, so no destructor waits for a running send when the process exits.
QThreadPool &smtpPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// libcurl and what it links (a TLS library, LDAP, SSH, HTTP/2 among them) are loaded with the first mail,
// not with the application: most runs send none, and every library loaded at start costs start time and
// memory.
struct SmtpCurlApi
{
    // decltype takes each signature from the curl header without referring to the symbol, so
    // nothing here needs libcurl at link time.
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    QString loadError;
    // The loaded library, held here for the life of the process rather than dropped once loaded.
    QLibrary *library = nullptr;

    // The error text doubles as the state: the function pointers may be called only while it is
    // empty.
    bool loaded() const { return loadError.isEmpty(); }
};

// The static is initialised once even when both workers send their first mail together: the second
// waits for the first, so the global init runs a single time. A failure is kept as well, so every
// later send in this process reports the same load error.
const SmtpCurlApi &smtpCurl()
{
    static const SmtpCurlApi api = [] {
        SmtpCurlApi found;
        // Never unloaded: the library's global state lives as long as the process.
        // libcurl.so.4: the library's interface version, unchanged since 2006 (curl's own version is another).
        auto *library = new QLibrary(u"curl"_s, 4);
        library->setLoadHints(QLibrary::PreventUnloadHint);
        found.library = library;
        if (!library->load()) {
            found.loadError = library->errorString();
            return found;
        }
        // Casts the address to the slot's own pointer type. Only the first missing name is
        // recorded, and one is enough to keep the whole table from being used.
        const auto resolve = [library, &found](auto &slot, const char *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library->resolve(name));
            if (!slot && found.loadError.isEmpty())
                found.loadError = u"libcurl has no "_s + QLatin1StringView(name);
        };
        resolve(found.globalInit, "curl_global_init");
        resolve(found.easyInit, "curl_easy_init");
        resolve(found.easySetopt, "curl_easy_setopt");
        resolve(found.easyPerform, "curl_easy_perform");
        resolve(found.easyCleanup, "curl_easy_cleanup");
        resolve(found.easyStrerror, "curl_easy_strerror");
        resolve(found.slistAppend, "curl_slist_append");
        resolve(found.slistFreeAll, "curl_slist_free_all");
        if (found.loaded())
            found.globalInit(CURL_GLOBAL_DEFAULT);
        return found;
    }();
    return api;
}

// Accepts 0x20 to 0x7e, so tabs and other control characters count as not plain, just like
// accented letters. An empty text is plain.
bool isPlainAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// RFC 2047 encoded words of at most 75 characters, cut between UTF-8 sequences.
QByteArray encodedWords(const QString &text)
{
    if (isPlainAscii(text))
        return text.toUtf8();
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    constexpr int maxChunk = 45; // 45 bytes give 60 base64 characters, 72 with the markers
    int start = 0;
    while (start < utf8.size()) {
        int end = qMin(start + maxChunk, int(utf8.size()));
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to that
        // character's first byte. If a three-byte character occupies bytes 44 to 46, the end goes
        // from 45 to 44 and the next word starts with the whole character. Each encoded word has
        // to decode on its own.
        while (end < utf8.size() && (quint8(utf8[end]) & 0xC0) == 0x80)
            --end;
        words << "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    // The line break and space fold the header; mail readers drop white space between neighbouring
    // encoded words, so the text joins up again without gaps.
    return words.join("\r\n ");
}

// MIME limits an encoded line to 76 characters. A body of 100 bytes becomes 136 base64 characters,
// sent as lines of 76 and 60.
QByteArray base64Lines(const QString &text)
{
    const QByteArray encoded = text.toUtf8().toBase64();
    QByteArray out;
    for (int i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// The blank line after the headers starts the body. The result ends in a line break even for an
// empty body, so a boundary can follow directly.
QByteArray textPart(const QByteArray &subtype, const QString &body)
{
    return "Content-Type: text/" + subtype + "; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + base64Lines(body);
}

struct UploadState
{
    QByteArray data;
    qsizetype offset = 0;
};

// libcurl calls this repeatedly until it returns 0, which marks the end of the mail. The offset
// carries the position between calls: 100 bytes read through a 64-byte buffer go out as 64, 36 and
// then 0.
size_t readChunk(char *buffer, size_t size, size_t count, void *user)
{
    auto *state = static_cast<UploadState *>(user);
    const qsizetype wanted = qsizetype(size * count);
    const qsizetype n = qMin(wanted, state->data.size() - state->offset);
    memcpy(buffer, state->data.constData() + state->offset, size_t(n));
    state->offset += n;
    return size_t(n);
}

// Only the server's replies are looked at; what the client sends (the login among it) is not.
int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    // Each reply overwrites the one before, so only the newest is kept. The data has no
    // terminating zero, hence the explicit size below.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *lastReply = static_cast<QByteArray *>(user);
    *lastReply = QByteArray(data, qsizetype(size)).trimmed();
    return 0;
}

QByteArray angle(const QString &address)
{
    return '<' + address.toUtf8() + '>';
}

} // namespace

QByteArray SmtpClient::buildMessage(const SmtpMessage &message, const QDateTime &date, const QString &messageId,
                                    const QString &boundary)
{
    QByteArray out;
    // The sign is written apart from the digits, so both parts use the absolute value: an offset
    // of -210 minutes gives "-", "03" and "30", thus "-0330".
    const int offsetMinutes = date.offsetFromUtc() / 60;
    const QByteArray zone = QByteArray(offsetMinutes < 0 ? "-" : "+")
        + QByteArray::number(qAbs(offsetMinutes) / 60).rightJustified(2, '0')
        + QByteArray::number(qAbs(offsetMinutes) % 60).rightJustified(2, '0');
    // The C locale keeps day and month names English, as the mail date format demands.
    out += "Date: " + QLocale::c().toString(date, u"ddd, dd MMM yyyy HH:mm:ss"_s).toLatin1() + ' ' + zone + "\r\n";
    out += "From: " + encodedWords(message.fromName) + ' ' + angle(message.fromAddress) + "\r\n";
    QList<QByteArray> to;
    for (const QString &recipient : message.recipients)
        to << recipient.toUtf8();
    out += "To: " + to.join(", ") + "\r\n";
    out += "Subject: " + encodedWords(message.subject) + "\r\n";
    out += "Message-ID: " + angle(messageId) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    // Without HTML the part's headers simply continue the message's headers, so no blank line is
    // added before them.
    if (!message.htmlBody) {
        out += textPart("plain", message.textBody);
        return out;
    }
    const QByteArray b = boundary.toLatin1();
    out += "Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n\r\n";
    // Plain text comes first because readers of multipart/alternative prefer the last part they
    // can show.
    out += "--" + b + "\r\n" + textPart("plain", message.textBody);
    out += "--" + b + "\r\n" + textPart("html", *message.htmlBody);
    out += "--" + b + "--\r\n";
    return out;
}

QCoro::Task<SmtpResult> SmtpClient::send(SmtpMessage message, SmtpOptions options)
{
    // The lambda holds its own copies, so the worker does not depend on the coroutine's
    // parameters.
    QFuture<SmtpResult> future
        = QtConcurrent::run(&smtpPool(), [message, options] { return SmtpClient::sendBlocking(message, options); });
    co_return co_await future;
}

SmtpResult SmtpClient::sendBlocking(const SmtpMessage &message, const SmtpOptions &options)
{
    SmtpResult result;
    const SmtpCurlApi &api = smtpCurl();
    if (!api.loaded()) {
        result.error = u"The mail client could not start: "_s + api.loadError;
        return result;
    }
    CURL *curl = api.easyInit();
    if (!curl) {
        result.error = u"The mail client could not start."_s;
        return result;
    }

    QUrl url;
    url.setScheme(u"smtp"_s);
    url.setHost(message.host);
    url.setPort(message.port);
    const QByteArray urlText = url.toEncoded();
    const QByteArray username = message.username.toUtf8();
    const QByteArray password = message.password.toUtf8();
    const QByteArray from = angle(message.fromAddress);
    const QByteArray caFile = options.caFile.toLocal8Bit();
    // Everything after the first "@" becomes the right side of the message id; an address without
    // one falls back to localhost.
    const QString domain = message.fromAddress.section(u'@', 1);
    const QString messageId
        = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'@' + (domain.isEmpty() ? u"localhost"_s : domain);
    // Base64 has no underscore, so this boundary cannot occur inside an encoded body.
    const QString boundary = u"=_vantrel_"_s + QUuid::createUuid().toString(QUuid::Id128);
    UploadState upload { buildMessage(message, QDateTime::currentDateTime(), messageId, boundary) };

    curl_slist *recipients = nullptr;
    // curl_slist_append copies the string, so the temporary from angle may go at once.
    for (const QString &recipient : message.recipients)
        recipients = api.slistAppend(recipients, angle(recipient).constData());

    // libcurl keeps plain pointers to this buffer, the upload state, the last reply and the
    // recipient list, so they must outlive the transfer. The buffer starts zeroed and reads as
    // empty if libcurl writes nothing.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray lastReply;
    api.easySetopt(curl, CURLOPT_URL, urlText.constData());
    api.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    // Keeps libcurl from using signals for its timeouts, which would not suit a worker thread.
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    api.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        api.easySetopt(curl, CURLOPT_CAINFO, caFile.constData());
    // curl_easy_setopt is variadic and converts nothing: number options must be passed as long, or
    // as curl_off_t for the size below.
    api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    api.easySetopt(curl, CURLOPT_TIMEOUT_MS, long(options.timeoutMs));
    // Without a user name no login is attempted: the server takes the mail as it is.
    if (!username.isEmpty()) {
        api.easySetopt(curl, CURLOPT_USERNAME, username.constData());
        api.easySetopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    api.easySetopt(curl, CURLOPT_MAIL_FROM, from.constData());
    api.easySetopt(curl, CURLOPT_MAIL_RCPT, recipients);
    api.easySetopt(curl, CURLOPT_UPLOAD, 1L);
    api.easySetopt(curl, CURLOPT_READFUNCTION, readChunk);
    api.easySetopt(curl, CURLOPT_READDATA, &upload);
    api.easySetopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    api.easySetopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    api.easySetopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    api.easySetopt(curl, CURLOPT_DEBUGDATA, &lastReply);
    api.easySetopt(curl, CURLOPT_VERBOSE, 1L); // feeds onDebug; nothing is printed

    const CURLcode code = api.easyPerform(curl);
    // The list is still in use during the transfer, so it is freed only afterwards.
    api.slistFreeAll(recipients);
    api.easyCleanup(curl);

    if (code == CURLE_OK) {
        result.success = true;
        return result;
    }
    // The reply that ended the exchange, when the server refused something.
    const QByteArray lastLine = lastReply.split('\n').last().trimmed();
    // A reply "550 No such user" gives 550 here and "No such user" from position 4. An empty or
    // unnumbered reply gives 0 and falls through to the client's own description.
    const int replyCode = lastLine.left(3).toInt();
    // After a timeout the last reply is merely the latest one received, not the cause, so it is
    // not reported as a refusal.
    if (code != CURLE_OPERATION_TIMEDOUT && replyCode >= 400) {
        result.replyCode = replyCode;
        result.replyText = QString::fromUtf8(lastLine.mid(4)).trimmed();
        return result;
    }
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        result.error = u"The SMTP server does not offer STARTTLS; mail is never sent unencrypted."_s;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        result.error = u"The SMTP server's certificate is not trusted: "_s + detail;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        // Dividing by 1000.0 keeps fractions: 60000 shows as 60, 2500 as 2.5.
        result.error
            = u"The SMTP server did not answer within the time limit of %1 s."_s.arg(options.timeoutMs / 1000.0);
        break;
    // The general text for the code comes first, followed by libcurl's detail for this transfer
    // when there is one.
    default:
        result.error = QString::fromUtf8(api.easyStrerror(code)) + (detail.isEmpty() ? QString() : u": "_s + detail);
        break;
    }
    return result;
}
