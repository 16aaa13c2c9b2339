#pragma once

#include <QJsonValue>

#include <optional>

// Type checks shared by the readers of rclone's answers.
namespace jsonvalues {

// The value as a whole number, or nothing when it is not a JSON number without a fraction.
inline std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger falls back to its default for fractions and out-of-range numbers: two defaults tell them apart.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

inline bool isNullOrAbsent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

inline bool isTextOrNull(const QJsonValue &value)
{
    return value.isString() || isNullOrAbsent(value);
}

inline bool isIntegerOrNull(const QJsonValue &value)
{
    return isNullOrAbsent(value) || integer(value).has_value();
}

} // namespace jsonvalues
