#include "controller/notify/JobNotices.h"

#include "controller/notify/DiscordService.h"
#include "controller/notify/EmailService.h"
#include "controller/notify/NoticeUi.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "db/DbJobGroupInfo.h"
#include "model/SettingsState.h"
#include "util/AppLog.h"
#include "util/Redact.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// A server's reply can name a recipient ("550 <a@example.com>: no such user"); recipients are never logged.
QString withoutAddresses(const QString &text)
{
    static const QRegularExpression address(u"[^\\s<>\"'(),;:]+@[^\\s<>\"'(),;:]+"_s);
    QString result = text;
    result.replace(address, u"<address>"_s);
    return result;
}

// A failed batch notice is written to the application log with its channel.
template<typename Result> void logFailedSend(const QString &channel, const Result &result)
{
    if constexpr (requires {
                      result.success;
                      result.message;
                  }) {
        if (!result.success)
            appLogError(u"Batch notice via "_s + channel + u" failed: "_s
                        + withoutAddresses(redactText(result.message)));
    }
}

template<typename T> QCoro::Task<> logged(QString channel, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            const auto result = co_await std::move(task);
            logFailedSend(channel, result);
        }
    } catch (const std::exception &error) {
        appLogError(u"Batch notice via "_s + channel + u" failed: "_s + redactText(QString::fromUtf8(error.what())));
    } catch (...) {
        appLogError(u"Batch notice via "_s + channel + u" failed"_s);
    }
}

} // namespace

QCoro::Task<> JobNotices::notifyBatchFinished(const QObject *context, SettingsState settings, BatchRunNotice batch)
{
    // The chat notices know no cancelled batch: it is reported as a failed one.
    BatchRunNotice chat = batch;
    if (chat.cancelled)
        chat.success = false;
    if (settings.telegramNotifyEnabled)
        co_await logged(u"Telegram"_s, TelegramService::notifyBatchJobFinished(chat, settings));
    if (settings.slackNotifyEnabled)
        co_await logged(u"Slack"_s, SlackService::notifyBatchJobFinished(chat, settings));
    if (settings.discordNotifyEnabled)
        co_await logged(u"Discord"_s, DiscordService::notifyBatchJobFinished(chat, settings));
    if (settings.notifyJobCompletion && !settings.notificationRecipients.isEmpty())
        co_await logged(u"e-mail"_s, EmailService::sendBatchJobCompletionEmail(context, settings, batch));
}

namespace {

NoticeUi *noticeUiInstalled = nullptr;

} // namespace

NoticeUi *NoticeUi::installed()
{
    return noticeUiInstalled;
}

void NoticeUi::install(NoticeUi *ui)
{
    noticeUiInstalled = ui;
}

QCoro::Task<> JobNotices::openJobGroupDetails(NotificationResponse response)
{
    const bool ours = response.actionId == QString::fromUtf16(notificationActionSyncDetails)
        || response.actionId.startsWith(u"job/"_s);
    if (!ours || response.payload.isEmpty())
        co_return;
    std::optional<DbJobGroupInfo> group;
    QList<DbTransferredItem> items;
    // The key and, on its own line, when the group started: a group set aside since then by a later job
    // of the same number is found by both, never the later job's group.
    const QString key = response.payload.section(u'\n', 0, 0);
    const QString started = response.payload.section(u'\n', 1);
    DbResult<std::optional<DbJobGroupInfo>> found = std::optional<DbJobGroupInfo>();
    if (started.isEmpty())
        found = co_await DbJobGroupInfo::getByJobGroupIdString(key);
    else
        found = co_await DbJobGroupInfo::getOfJobStartedAt(key, started);
    if (found.ok() && found.value()) {
        group = *found.value();
        const DbResult<QList<DbTransferredItem>> files = co_await group->getTransferredItems();
        if (files.ok())
            items = files.value();
    }
    if (NoticeUi *ui = NoticeUi::installed())
        ui->showJobGroupInfoDialog(group, items);
}
