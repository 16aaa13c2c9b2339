#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

// Readers shared by the records of rclone's answers. "Absent" is a missing key or null. A value of the
// wrong JSON type sets *error (the first one wins) and leaves the field empty; callers test *error.
namespace JsonFields {

void fail(QString *error, const QString &text);

// Any JSON number; the integral part, cut toward zero.
std::optional<qint64> optInt(const QJsonObject &json, const QString &key, QString *error);
std::optional<double> optReal(const QJsonObject &json, const QString &key, QString *error);
std::optional<bool> optBool(const QJsonObject &json, const QString &key, QString *error);
std::optional<QString> optText(const QJsonObject &json, const QString &key, QString *error);

// The records write their JSON in the order of their fields, so they use the ordered JSON type;
// absent is null.
nlohmann::ordered_json toJson(const std::optional<qint64> &value);
nlohmann::ordered_json toJson(const std::optional<double> &value);
nlohmann::ordered_json toJson(const std::optional<bool> &value);
nlohmann::ordered_json toJson(const std::optional<QString> &value);
// A decoded value as it came, integers kept as integers.
nlohmann::ordered_json toOrderedJson(const QJsonValue &value);

QString toText(const std::optional<qint64> &value);
QString toText(const std::optional<double> &value);
QString toText(const std::optional<bool> &value);
QString toText(const std::optional<QString> &value);

} // namespace JsonFields
