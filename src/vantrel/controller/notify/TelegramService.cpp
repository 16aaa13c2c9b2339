/*
 * Builds the English notice texts and posts them as JSON to the Bot API's sendMessage call. Every
 * send, the test message included, ends in sendTelegramMessage, which checks the settings, forms
 * the address from the token and turns the HTTP answer into a result. Batch notices carry a log
 * and therefore go through the splitter first, piece by piece; the other notices are sent as one
 * message. The base address and timeout sit in one process-wide configuration that is read anew
 * for each request.
 */
#include "controller/notify/TelegramService.h"

#include "controller/notify/NoticeFormat.h"
#include "controller/notify/NoticeHttp.h"
#include "model/SettingsState.h"
#include "util/Clock.h"
#include "util/FileSizeFormatter.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TelegramConfig
{
    QString baseUrl = u"https://api.telegram.org/"_s;
    int timeoutMs = 30000;
};

// One mutable instance without a lock, which relies on the callers staying on one thread. A
// changed address applies to requests built afterwards.
TelegramConfig &telegramConfig()
{
    static TelegramConfig c;
    return c;
}

QString trimmedEnd(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// The secret may appear in a text in its raw or its percent-encoded form.
QString withoutToken(QString text, const QString &token)
{
    // QString::replace with an empty search text would insert the marker between all characters.
    if (token.isEmpty())
        return text;
    text.replace(token, u"<token>"_s);
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(token)), u"<token>"_s);
    return text;
}

} // namespace

QString TelegramService::apiBaseUrl()
{
    return telegramConfig().baseUrl;
}

void TelegramService::setApiBaseUrl(const QString &url)
{
    telegramConfig().baseUrl = url;
}

QString TelegramService::jobStartedText(const JobStartedNotice &job)
{
    return NoticeFormat::lines({ u"🚀 Vantrel Job Started"_s, u"Job Id: "_s + QString::number(job.rcloneJobId),
                                 u"Job Name: "_s + job.jobName, u"Source: "_s + job.source,
                                 u"Destination: "_s + job.destination, u"StartTime: "_s + job.startTime });
}

// The finish time is passed in rather than read here, so the text depends on the arguments alone.
QString TelegramService::jobFinishedText(const JobFinishedNotice &job, const QString &finishedAt)
{
    return NoticeFormat::lines(
        { job.hasErrors ? u"⚠️ Vantrel Job completed with errors"_s : u"✅ Vantrel Job completed successfully"_s,
          u"Job Id: "_s + QString::number(job.rcloneJobId), u"Job Name: "_s + job.jobName, u"Source: "_s + job.source,
          u"Destination: "_s + job.destination, u"Files: "_s + QString::number(job.totalFiles),
          u"Bytes: "_s + FileSizeFormatter::noticeBytes(job.totalBytes) + u" ("_s + QString::number(job.totalBytes)
              + u" B)"_s,
          u"Duration: "_s + job.duration, u"Finished at: "_s + finishedAt });
}

QString TelegramService::batchFinishedText(const BatchRunNotice &batch)
{
    // Success is tested first, so completedWithErrors matters only for a batch that did not
    // succeed. The status line below repeats the same order and must stay in step with this
    // heading.
    QStringList list { batch.success                   ? u"✅ Vantrel Batch Job completed successfully"_s
                           : batch.completedWithErrors ? u"⚠️ Vantrel Batch Job completed with errors"_s
                                                       : u"⚠️ Vantrel Batch Job failed"_s,
                       u"Batch Job: "_s + batch.batchName,
                       u"Status: "_s
                           + (batch.success                   ? u"Success"_s
                                  : batch.completedWithErrors ? u"Completed with errors"_s
                                                              : u"Failed"_s),
                       u"Started: "_s + batch.startTime,
                       u"Completed: "_s + batch.completionTime,
                       u"Duration: "_s + batch.duration,
                       u"Steps: "_s + QString::number(batch.stepsCompleted) + u'/' + QString::number(batch.totalSteps),
                       QString(),
                       u"Execution Log:"_s };
    // The log goes last, so when the text is split the summary stays at the start of the first
    // piece.
    list << batch.executionLog;
    return NoticeFormat::lines(list);
}

// A text within the limit, even an empty one, comes back untouched as a single piece, without
// trimming.
QStringList TelegramService::chunks(const QString &text)
{
    if (text.size() <= chunkLimit)
        return { text };
    QStringList pieces;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = qMin(start + chunkLimit, text.size());
        // The last line break at or before the window's end; a cut there keeps lines whole unless it would
        // leave a piece of 200 characters or fewer.
        const qsizetype lineBreak = text.lastIndexOf(u'\n', qMin(end, text.size() - 1));
        // Take 5000 characters whose only line break is at 3700. The first window ends at 3800 and
        // is cut at 3700. The second starts on that same break, which is not beyond 3900, so it
        // runs to the end at 5000. Either choice lies after the start, so the loop always
        // advances.
        const qsizetype cut = lineBreak > start + 200 ? lineBreak : end;
        pieces << trimmedEnd(text.mid(start, cut - start));
        // The line break itself is not skipped: it becomes the first character of the next piece,
        // since only trailing white space is trimmed.
        start = cut;
    }
    return pieces;
}

// Sends the text as it is, without looking at its length; longer texts belong in
// sendChunkedTelegram. The parameters are taken by value because the token is needed again after
// the await.
QCoro::Task<TelegramSendResult> TelegramService::sendTelegramMessage(SettingsState settings, QString text)
{
    // Missing settings end the call before any request. Only these two answers fill the error
    // field, which lets a caller tell incomplete settings from a failed send. With both missing,
    // the token is reported.
    if (settings.telegramToken.isEmpty())
        co_return TelegramSendResult { false, u"Telegram token is required."_s,
                                       TelegramConfigurationError::missingToken };
    if (settings.telegramChatId.isEmpty())
        co_return TelegramSendResult { false, u"Telegram chat id is required."_s,
                                       TelegramConfigurationError::missingChatId };
    // The token is one segment of the path: a "/", "?" or "#" in what the user pasted must not change the
    // address. Its ":" stays as it is, as the service writes it.
    const QUrl url = NoticeHttp::join(
        telegramConfig().baseUrl,
        u"bot"_s + QString::fromLatin1(QUrl::toPercentEncoding(settings.telegramToken, ":")) + u"/sendMessage"_s);
    const QJsonObject body { { u"chat_id"_s, settings.telegramChatId },
                             { u"text"_s, text },
                             { u"disable_web_page_preview"_s, true } };
    const QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
    const NoticeHttpAnswer answer = co_await NoticeHttp::post(
        url, headers, QJsonDocument(body).toJson(QJsonDocument::Compact), telegramConfig().timeoutMs);
    // Only status 200 counts as sent.
    if (answer.status == 200)
        co_return TelegramSendResult { true, u"[TelegramService] sendMessage success"_s, {} };
    // Status 0 is treated as no HTTP answer at all, so the text comes from the transport error
    // instead of a body.
    if (answer.status == 0) {
        co_return TelegramSendResult {
            false, u"[TelegramService] exception: "_s + withoutToken(answer.error, settings.telegramToken), {}
        };
    }
    // The message holds the status and the reply's body: status 400 with the body "x" ends in
    // "failed : 400 x".
    co_return TelegramSendResult { false,
                                   u"[TelegramService] sendMessage failed : "_s + QString::number(answer.status) + u' '
                                       + withoutToken(answer.bodyText(), settings.telegramToken),
                                   {} };
}

QCoro::Task<TelegramSendResult> TelegramService::sendChunkedTelegram(SettingsState settings, QString text)
{
    // There is at least one piece even for an empty text, so this is replaced by a real answer
    // before it is returned.
    TelegramSendResult last;
    for (const QString &piece : chunks(text)) {
        // Each piece is awaited before the next is posted, which keeps them in order. The settings
        // are copied, not moved, because the next round needs them.
        last = co_await sendTelegramMessage(settings, piece);
        // A piece that failed ends the notice: the later ones would arrive without their beginning.
        if (!last.success)
            co_return last;
    }
    co_return last;
}

QCoro::Task<TelegramSendResult> TelegramService::notifyJobStarted(JobStartedNotice job, SettingsState settings)
{
    co_return co_await sendTelegramMessage(std::move(settings), jobStartedText(job));
}

QCoro::Task<TelegramSendResult> TelegramService::notifyJobFinished(JobFinishedNotice job, SettingsState settings)
{
    const QString text = jobFinishedText(job, NoticeFormat::isoLocalTime(Clock::instance().now()));
    co_return co_await sendTelegramMessage(std::move(settings), text);
}

QCoro::Task<TelegramSendResult> TelegramService::notifyBatchJobFinished(BatchRunNotice batch, SettingsState settings)
{
    TelegramSendResult result = co_await sendChunkedTelegram(std::move(settings), batchFinishedText(batch));
    // Replaces the message of the last piece with one for the whole batch; a failure keeps its own
    // message and error.
    if (result.success)
        result.message = u"Batch job notification sent"_s;
    co_return result;
}

// Takes the same path as the real notices, so missing settings and refused requests show up in the
// same way.
QCoro::Task<TelegramSendResult> TelegramService::sendTestTelegram(SettingsState settings)
{
    co_return co_await sendTelegramMessage(std::move(settings), u"Vantrel Telegram Test Message"_s);
}
