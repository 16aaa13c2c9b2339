#include "util/JsonNumber.h"

#include <QJsonValue>

#include <cmath>

namespace {

// 2^63: every double below it and at least -2^63 converts to qint64. (qint64's largest value is no double:
// written as one, it becomes 2^63, which does not.)
constexpr double jsonNumberTwoTo63 = 9223372036854775808.0;

std::optional<qint64> jsonNumberInRange(double whole, qint64 min, qint64 max)
{
    if (!(whole >= -jsonNumberTwoTo63 && whole < jsonNumberTwoTo63))
        return std::nullopt;
    const qint64 number = qint64(whole);
    if (number < min || number > max)
        return std::nullopt;
    return number;
}

} // namespace

namespace jsonnumber {

std::optional<qint64> toInteger(double value, qint64 min, qint64 max)
{
    if (!std::isfinite(value) || std::trunc(value) != value)
        return std::nullopt;
    return jsonNumberInRange(value, min, max);
}

std::optional<qint64> toInteger(const QJsonValue &value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() answers its default for a fraction or a number out of qint64's range, and the exact value of
    // an integer held as one: two different defaults tell the cases apart.
    const qint64 number = value.toInteger(0);
    if (number != value.toInteger(1))
        return std::nullopt;
    if (number < min || number > max)
        return std::nullopt;
    return number;
}

std::optional<qint64> truncated(double value, qint64 min, qint64 max)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return jsonNumberInRange(std::trunc(value), min, max);
}

std::optional<qint64> rounded(double value, qint64 min, qint64 max)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return jsonNumberInRange(std::round(value), min, max);
}

} // namespace jsonnumber
