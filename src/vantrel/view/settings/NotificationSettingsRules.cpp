/*
 * Decides what the notification pages may do with the current settings and cleans up the text they
 * take in or show. The functions keep no state and return their result, so a page can ask again
 * after each change.
 */
#include "view/settings/NotificationSettingsRules.h"

#include "view/components/ProductLinks.h"

using namespace Qt::Literals::StringLiterals;

namespace notifysettings {

bool emailTestReady(const SettingsState &state)
{
    if (state.notificationRecipients.isEmpty())
        return false;
    if (state.emailServiceType == EmailServiceType::vantrelRelay)
        return true;
    // A login needs both user name and password; a server that takes mail without one needs neither.
    return !state.smtpHost.isEmpty() && state.smtpUsername.isEmpty() == state.smtpPassword.isEmpty()
        && !state.smtpFromAddress.isEmpty() && state.smtpPort > 0;
}

bool slackTestReady(const SettingsState &state, bool testing)
{
    return !testing && !state.slackAppToken.isEmpty() && !state.slackBotToken.isEmpty() && !state.slackUserId.isEmpty();
}

bool discordTestReady(const SettingsState &state, bool testing)
{
    return !testing && !state.discordBotToken.isEmpty() && !state.discordUserId.isEmpty()
        && !state.discordApplicationId.isEmpty();
}

std::optional<QStringList> withRecipient(const QStringList &recipients, const QString &typed)
{
    const QString address = typed.trimmed();
    if (address.isEmpty() || recipients.contains(address))
        return std::nullopt;
    QStringList next = recipients;
    next.append(address);
    return next;
}

// "587 " gives 587, while "58x" and an empty text give 0, which emailTestReady() refuses as a port
// for the user's own server.
int numberOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString withoutSecrets(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        const QString trimmed = secret.trimmed();
        // QString::replace() with an empty search text would insert the dots around each
        // character, so unset secrets are skipped. Trimming lets a token stored with a trailing
        // blank still match.
        if (!trimmed.isEmpty())
            text.replace(trimmed, u"•••"_s);
    }
    return text;
}

QString guideAddress(const QString &path)
{
    return productlinks::webSite() + path;
}

} // namespace notifysettings
