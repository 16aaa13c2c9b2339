#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Readers shared by the records of rclone's answers. "Absent" is a missing key or null. A value of the
// wrong JSON type sets *error (the first one wins) and leaves the field empty; callers test *error.
namespace JsonFields {

void fail(QString *error, const QString &text);

// Any JSON number; the integral part, cut toward zero.
std::optional<qint64> optInt(const QJsonObject &json, const QString &key, QString *error);
std::optional<double> optReal(const QJsonObject &json, const QString &key, QString *error);
std::optional<bool> optBool(const QJsonObject &json, const QString &key, QString *error);
std::optional<QString> optText(const QJsonObject &json, const QString &key, QString *error);

QJsonValue toJson(const std::optional<qint64> &value);
QJsonValue toJson(const std::optional<double> &value);
QJsonValue toJson(const std::optional<bool> &value);
QJsonValue toJson(const std::optional<QString> &value);

QString toText(const std::optional<qint64> &value);
QString toText(const std::optional<double> &value);
QString toText(const std::optional<bool> &value);
QString toText(const std::optional<QString> &value);

} // namespace JsonFields
