#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

// The secrets this process has seen, known by value: what was sent to rclone under a secret option or flag
// (a password typed into a field, a token among the flags, an inline "pass=" of a connection string), the
// credentials of the configured remotes as rclone answered them, and a URL's user information. rclone echoes
// them at DEBUG in forms of its own (Go-quoted, inside a JSON text, URL-encoded), so every value is kept with
// those forms too; whatever writes rclone's output replaces each of them, however the line around it is
// spelled. The values live in memory only. Any thread.
namespace knownsecrets {

// Values shorter than this are no secret worth the name, and replacing them would garble every line ("1").
inline constexpr qsizetype shortest = 4;

// An option, key, flag or variable whose value is a credential: rclone's catalogue marks its passwords (all
// spelled with "pass", "secret" or "key"); tokens, access grants and signed URLs carry one too.
bool namesCredential(const QString &name);
// One that holds headers to send, which may carry an authorisation ("--header", "headers", RCLONE_HEADER).
bool namesHeader(const QString &name);

// The secrets of a request to rclone or of its answer: every value under an option or key that names a
// credential, the values of headers, the options of connection strings and the user information of URLs.
QStringList secretsOf(const QJsonValue &value);
// The secrets of a command line: the value of every flag that names a credential or a header, and those of
// the connection strings and URLs among the arguments.
QStringList secretsOfArguments(const QStringList &arguments);
// The secrets a text holds: a URL's user information and signature, a connection string's credentials.
QStringList secretsOfText(const QString &text);
// The secrets of a header text ("Authorization: Bearer x", rclone's "Name,Value,Name,Value" lists).
QStringList ofHeader(const QString &header);

// Notes secret values with their echoed forms.
void add(const QStringList &values);
// add(secretsOf(value)).
void addFrom(const QJsonValue &value);

// Every form of the value that rclone or a log may print: as it is, Go-quoted, JSON-escaped, URL-encoded,
// base64, and each line of a value of several lines; those shorter than shortest left out, and none of a
// mere "true" or "false". A value that is an obscured password (as rclone stores and answers one) gives the
// same forms of its clear text too.
QStringList formsOf(const QString &value);

// All noted forms, the longest first (a secret holding another is replaced whole), and a count that grows
// with every change, for callers that keep a copy.
QStringList values();
quint64 generation();

// Seen by tests: each case starts from nothing known.
// Forgets every value.
void clear();

} // namespace knownsecrets
