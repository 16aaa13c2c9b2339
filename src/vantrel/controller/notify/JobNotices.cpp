#include "controller/notify/JobNotices.h"

#include "controller/notify/DiscordService.h"
#include "controller/notify/EmailService.h"
#include "controller/notify/NoticeFormat.h"
#include "controller/notify/NoticeHooks.h"
#include "controller/notify/NoticeUi.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "db/DbJobGroupInfo.h"
#include "l10n/AppLocalizations.h"
#include "model/SettingsState.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/Redact.h"
#include "util/ViewRef.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

QString defaultTitle(NoticeJobKind kind)
{
    switch (kind) {
    case NoticeJobKind::syncOrCopy:
        return u"Sync completed"_s;
    case NoticeJobKind::delete_:
        return u"Delete completed"_s;
    case NoticeJobKind::move:
        return u"Move completed"_s;
    case NoticeJobKind::rename:
        return u"Rename completed"_s;
    case NoticeJobKind::newFolder:
        break;
    }
    return u"New Folder completed"_s;
}

// A fault in one notice never keeps the later ones from going out.
template<typename Task> QCoro::Task<> guarded(Task task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// A server's reply can name a recipient ("550 <a@example.com>: no such user"); recipients are never logged.
QString withoutAddresses(const QString &text)
{
    static const QRegularExpression address(u"[^\\s<>\"'(),;:]+@[^\\s<>\"'(),;:]+"_s);
    QString result = text;
    result.replace(address, u"<address>"_s);
    return result;
}

// The same, for the batch notices: a failure is written to the application log with its channel.
template<typename Result> void logFailedSend(const QString &channel, const Result &result)
{
    if constexpr (requires { result.success; result.message; }) {
        if (!result.success)
            appLogError(u"Batch notice via "_s + channel + u" failed: "_s + withoutAddresses(redactText(result.message)));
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

NoticeJobKind JobNotices::kindOfJobType(int jobTypeCode)
{
    switch (jobTypeCode) {
    case 3:
        return NoticeJobKind::delete_;
    case 4:
        return NoticeJobKind::rename;
    case 5:
        return NoticeJobKind::move;
    case 6:
        return NoticeJobKind::newFolder;
    default:
        return NoticeJobKind::syncOrCopy;
    }
}

JobCompletionEmailStatus JobNotices::completionStatus(const FinishedJobGroup &group)
{
    if (group.isCancelJob)
        return JobCompletionEmailStatus::cancelled;
    if (group.errors < 1)
        return JobCompletionEmailStatus::success;
    if (group.totalTransfers < 1)
        return JobCompletionEmailStatus::failed;
    if (group.transfers > 0 && group.transfers < group.totalTransfers)
        return JobCompletionEmailStatus::partial;
    return JobCompletionEmailStatus::failed;
}

bool JobNotices::passesSizeThreshold(const SettingsState &settings, qint64 totalBytes)
{
    const qint64 threshold = settings.notifyOnlyForJobsLargerThan > 0
        ? qint64(settings.notifyOnlyForJobsLargerThan) * byteCount(settings.notifyOnlyForJobsUnit)
        : 0;
    return threshold <= 0 || totalBytes >= threshold;
}

QString JobNotices::jobNameOf(const FinishedJobRun &run)
{
    return run.title.isEmpty() ? u"Rclone job"_s : run.title;
}

JobCompletionMail JobNotices::completionMail(const FinishedJobRun &run)
{
    JobCompletionMail mail;
    if (!run.group)
        return mail;
    const FinishedJobGroup &group = *run.group;
    mail.destination = group.destination;
    mail.source = group.source;
    mail.duration = NoticeFormat::durationText(group.transferTimeSeconds);
    mail.jobName = jobNameOf(run);
    mail.jobTypeText = JobGroupTypes::displayWord(group.type);
    mail.scheduled = run.scheduled;
    mail.transferTimeSeconds = group.transferTimeSeconds;
    mail.startTime = group.startTime;
    mail.status = completionStatus(group);
    mail.totalBytes = group.totalBytes;
    mail.totalFiles = group.totalTransfers;
    return mail;
}

JobFinishedNotice JobNotices::finishedNotice(const FinishedJobRun &run)
{
    JobFinishedNotice notice;
    if (!run.group)
        return notice;
    const FinishedJobGroup &group = *run.group;
    notice.destination = group.destination;
    notice.source = group.source;
    notice.duration = NoticeFormat::durationText(group.transferTimeSeconds);
    notice.hasErrors = group.errors > 0;
    notice.rcloneJobId = group.rcloneJobId;
    notice.jobName = jobNameOf(run);
    notice.totalBytes = group.totalBytes;
    notice.totalFiles = group.totalTransfers;
    return notice;
}

DesktopNotice JobNotices::syncCompletedNotice(const AppLocalizations &l10n, const FinishedJobRun &run,
                                              const QString &buttonLabel)
{
    DesktopNotice notice;
    const FinishedJobGroup group = run.group.value_or(FinishedJobGroup {});
    notice.title = run.title.isEmpty() ? defaultTitle(run.kind) : run.title;
    if (run.kind == NoticeJobKind::syncOrCopy)
        notice.body = l10n.completedSyncFromTo(group.destination, group.source) + u'\n';
    else
        notice.body = defaultTitle(run.kind) + u": "_s + group.source + u'\n';
    notice.detailLines = {
        l10n.status() + u": "_s + (group.errors > 0 ? l10n.error() : l10n.success()),
        l10n.files() + u": "_s + QString::number(group.transfers) + u" / "_s + QString::number(group.totalTransfers),
        l10n.bytes() + u": "_s + QString::number(group.totalBytes),
        l10n.executionType() + u' ' + (run.scheduled ? l10n.scheduled() : l10n.manual()),
    };
    notice.buttonLabel = buttonLabel;
    notice.payload = group.jobGroupIdString;
    return notice;
}

void JobNotices::scheduleDesktopNotice(const SettingsState &settings, const FinishedJobRun &run)
{
    if (!settings.showSyncCompletedNotification || !run.group || run.group->totalBytes < 0)
        return;
    if (!ViewRef::mainPage().mounted())
        return;
    DesktopNotifications &notifications = DesktopNotifications::instance();
    Clock::instance().singleShot(desktopNoticeDelayMs, &notifications, [run] {
        const ViewRef page = ViewRef::mainPage();
        const AppLocalizations *l10n = AppLocalizations::of(page.view());
        const QString label = page.mounted() ? l10n->seeDetails() : u"See details"_s;
        QCoro::connect(DesktopNotifications::instance().show(syncCompletedNotice(*l10n, run, label)),
                       &DesktopNotifications::instance(), [](const std::optional<int> &) {});
    });
}

QCoro::Task<> JobNotices::notifyJobStarted(SettingsState settings, JobStartedNotice job,
                                           std::optional<qint64> savedJobId)
{
    if (settings.telegramNotifyEnabled)
        co_await guarded(TelegramService::notifyJobStarted(job, settings));
    if (settings.slackNotifyEnabled)
        co_await guarded(SlackService::notifyJobStarted(job, savedJobId, settings));
    if (settings.discordNotifyEnabled)
        co_await guarded(DiscordService::notifyJobStarted(job, settings));
}

QCoro::Task<> JobNotices::notifyJobFinished(const QObject *context, SettingsState settings, FinishedJobRun run)
{
    scheduleDesktopNotice(settings, run);
    if (!run.group)
        co_return;
    if (settings.notifyJobCompletion && !settings.notificationRecipients.isEmpty()
        && passesSizeThreshold(settings, run.group->totalBytes)) {
        co_await guarded(EmailService::sendJobCompletionEmail(context, settings, completionMail(run)));
    }
    const JobFinishedNotice notice = finishedNotice(run);
    if (settings.telegramNotifyEnabled)
        co_await guarded(TelegramService::notifyJobFinished(notice, settings));
    if (settings.slackNotifyEnabled)
        co_await guarded(SlackService::notifyJobFinished(notice, settings));
    if (settings.discordNotifyEnabled)
        co_await guarded(DiscordService::notifyJobFinished(notice, settings));
}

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
    const DbResult<std::optional<DbJobGroupInfo>> found
        = co_await DbJobGroupInfo::getByJobGroupIdString(response.payload);
    if (found.ok() && found.value()) {
        group = *found.value();
        const DbResult<QList<DbTransferredItem>> files = co_await group->getTransferredItems();
        if (files.ok())
            items = files.value();
    }
    if (NoticeUi *ui = NoticeUi::installed())
        ui->showJobGroupInfoDialog(group, items);
}
