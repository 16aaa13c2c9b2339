/*
 * Passes a run's notices on to the chat services, the mail service and the desktop. The chat and
 * mail senders copy the settings before they wait, so a change made meanwhile does not affect a
 * notice on its way. Telegram and mail answer with the result of the service; Slack and Discord
 * give none, so true there means only that the call came back. Desktop notices are built by
 * desktopNotice and shown without waiting for an answer.
 */
#include "controller/jobs/JobRunSenders.h"

#include "controller/notify/DiscordService.h"
#include "controller/notify/EmailService.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "controller/settings/SettingsController.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "util/ViewRef.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString withoutLineBreak(QString line)
{
    // Takes off every line break at the end; those inside the text stay.
    while (line.endsWith(u'\n'))
        line.chop(1);
    return line;
}

} // namespace

namespace JobRunSenders {

QCoro::Task<bool> sendStarted(RunNoticeChannel channel, RunStartedNotice notice)
{
    const SettingsState settings = SettingsController::instance().state();
    // The part of the notice that all three services take; the saved job's id goes to Slack alone,
    // as an argument of its own.
    const JobStartedNotice &job = notice;
    switch (channel) {
    case RunNoticeChannel::telegram: {
        const TelegramSendResult result = co_await TelegramService::notifyJobStarted(job, settings);
        co_return result.success;
    }
    case RunNoticeChannel::slack:
        co_await SlackService::notifyJobStarted(job, notice.savedJobId, settings);
        co_return true;
    case RunNoticeChannel::discord:
        co_await DiscordService::notifyJobStarted(job, settings);
        co_return true;
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    co_return false;
}

QCoro::Task<bool> sendFinished(RunNoticeChannel channel, RunFinishedNotice notice)
{
    const SettingsState settings = SettingsController::instance().state();
    switch (channel) {
    case RunNoticeChannel::telegram: {
        const TelegramSendResult result = co_await TelegramService::notifyJobFinished(notice, settings);
        co_return result.success;
    }
    case RunNoticeChannel::slack:
        co_await SlackService::notifyJobFinished(notice, settings);
        co_return true;
    case RunNoticeChannel::discord:
        co_await DiscordService::notifyJobFinished(notice, settings);
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> sendMail(JobCompletionEmail email)
{
    const SettingsState settings = SettingsController::instance().state();
    const EmailSendResult result
        = co_await EmailService::sendJobCompletionEmail(ViewRef::mainPage().view(), settings, email);
    // The log keeps the service's message, because the caller receives no more than false.
    if (!result.success)
        appLogWarning(u"The job notice mail was not sent: "_s + result.message);
    co_return result.success;
}

void showDesktopNotice(JobDesktopNotice notice)
{
    const ViewRef page = ViewRef::mainPage();
    // The translation needs the view of the main page; without a mounted page the button falls
    // back to English.
    const QString label = page.mounted() ? AppLocalizations::of(page.view())->seeDetails() : u"See details"_s;
    DesktopNotifications &notifications = DesktopNotifications::instance();
    // Connecting the task to an empty callback lets it run on while this function returns at once;
    // the optional number it answers is not used.
    QCoro::connect(notifications.show(desktopNotice(notice, label)), &notifications, [](const std::optional<int> &) {});
}

DesktopNotice desktopNotice(const JobDesktopNotice &notice, const QString &buttonLabel)
{
    DesktopNotice desktop;
    desktop.title = notice.title;
    desktop.body = notice.body;
    // The order of this list is the order of the lines: status, files, bytes, execution type.
    desktop.detailLines = { withoutLineBreak(notice.statusLine), withoutLineBreak(notice.filesLine),
                            withoutLineBreak(notice.bytesLine), withoutLineBreak(notice.executionLine) };
    desktop.buttonLabel = buttonLabel;
    // The payload is the group's key, a line break and the group's start as local ISO time;
    // without a valid start time it is the key alone, with no line break.
    desktop.payload
        = notice.groupStart.isValid() ? notice.groupId + u'\n' + timetext::isoLocal(notice.groupStart) : notice.groupId;
    return desktop;
}

} // namespace JobRunSenders
