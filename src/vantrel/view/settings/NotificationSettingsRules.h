#pragma once

#include "model/SettingsState.h"

#include <QString>
#include <QStringList>

#include <optional>

// The plain rules of the notification settings pages, apart from their widgets.
namespace notifysettings {

// Whether the e-mail page's test can go out: with the relay, one recipient is enough; with the user's own
// server, host and from address must be set, the port above 0, one recipient, and user name and password
// both or neither (a server that takes mail without a login).
bool emailTestReady(const SettingsState &state);
// Whether the Slack and Discord tests can start: not already testing, and every field they send set.
bool slackTestReady(const SettingsState &state, bool testing);
bool discordTestReady(const SettingsState &state, bool testing);

// The recipient list after adding what was typed (trimmed), or nothing when there is nothing new to store
// (an empty text, or an address already listed).
std::optional<QStringList> withRecipient(const QStringList &recipients, const QString &typed);

// A number field's text read as an integer; 0 when it is not one (an emptied field).
int numberOrZero(const QString &text);

// The text with every non-empty secret (token, password) replaced, so that an answer echoing one never
// reaches the screen.
QString withoutSecrets(QString text, const QStringList &secrets);

// A guide page of the product's web site.
QString guideAddress(const QString &path);

} // namespace notifysettings
