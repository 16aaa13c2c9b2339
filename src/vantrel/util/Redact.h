#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// rclone's error answers echo the request's "input", passwords included, and file-system texts may
// carry inline credentials (":sftp,pass=...:"). Every text taken from rclone or from a request passes
// through here before it reaches the application log or the API call log.

// True for option names that hold secrets (password, secret, token, key, credential, ...).
bool isSecretKey(const QString &key);

// The value with secrets replaced by "***": every value under "input" (but its "name" and "type"),
// every value under a secret-looking key, and inline "name=value" secrets in texts.
QJsonValue redactJson(const QJsonValue &value);

// A text that may hold secrets in connection strings ("pass=xyz") with those values replaced.
QString redactText(const QString &text);

// rclone's answer body as loggable text: JSON is redacted structurally, anything else as text.
QString redactAnswer(const QByteArray &body);
