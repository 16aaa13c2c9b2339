#pragma once

#include <QtGlobal>

#include <limits>
#include <optional>

class QJsonValue;

// A number from outside (a web client, an imported file, a chat service, rclone) as an integer, checked before
// it is converted: a double converted to an integer type whose range it leaves is undefined behaviour, and a
// number cut to fit is another number than the one that came. Every JSON number that becomes an integer passes
// here. Plain functions, any thread.
namespace jsonnumber {

inline constexpr qint64 anyMin = std::numeric_limits<qint64>::min();
inline constexpr qint64 anyMax = std::numeric_limits<qint64>::max();

// The value when it is a whole number within [min, max]; none for a fraction, infinity, NaN or a number out
// of range.
std::optional<qint64> toInteger(double value, qint64 min = anyMin, qint64 max = anyMax);

// The same for a JSON number; an integer that QJsonValue holds exactly (beyond 2^53) keeps its exact value.
// None for anything that is not a number.
std::optional<qint64> toInteger(const QJsonValue &value, qint64 min = anyMin, qint64 max = anyMax);

// The whole part of the value (toward zero) when it lies within [min, max]: for fields whose fractions are cut.
std::optional<qint64> truncated(double value, qint64 min = anyMin, qint64 max = anyMax);

// The nearest whole number, halves away from zero, when it lies within [min, max].
std::optional<qint64> rounded(double value, qint64 min = anyMin, qint64 max = anyMax);

// An integer of an nlohmann JSON document (written without fraction or exponent, signed or unsigned) within
// [min, max]; none for any other value, a number written as a fraction included.
template<typename Json> std::optional<qint64> integerOf(const Json &value, qint64 min = anyMin, qint64 max = anyMax)
{
    if (value.is_number_unsigned()) {
        const auto number = value.template get<unsigned long long>();
        if (max < 0 || number > static_cast<unsigned long long>(max))
            return std::nullopt;
        const qint64 signedNumber = qint64(number);
        return signedNumber < min ? std::nullopt : std::optional<qint64>(signedNumber);
    }
    if (!value.is_number_integer())
        return std::nullopt;
    const auto number = value.template get<long long>();
    if (number < min || number > max)
        return std::nullopt;
    return qint64(number);
}

} // namespace jsonnumber
