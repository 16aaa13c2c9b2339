#pragma once

#include <QString>

#include <limits>
#include <optional>

// rclone's textual forms of sizes and durations, read exactly as rclone reads its command-line flags,
// so that what a user types means what it means to rclone. Pure functions.
namespace rcloneunits {

// rclone's "off" duration: the largest duration it knows.
inline constexpr qint64 durationOff = std::numeric_limits<qint64>::max();

// A size in bytes: "off" (-1), or a non-negative number, fractions allowed, with an optional suffix:
// none (KiB, as rclone reads a bare number), "B" (bytes), "K", "M", "G", "T", "P", "E" (powers of 1024),
// each optionally followed by "i" or "iB"; letters in either case. Blanks around it are ignored.
// Nothing when it does not read, or is negative or too large.
std::optional<qint64> parseSize(const QString &text);

// A duration in nanoseconds: "off" (durationOff); Go's duration form ("2h", "1h30m", "1.5s", "300ms",
// "5m0s", units ns, us, µs, ms, s, m, h, an optional sign); or a number with one of rclone's suffixes
// "d", "w", "M" (30 days), "y" (365 days), or without a suffix (seconds). Blanks around it are ignored.
// Nothing when it does not read or is out of range.
std::optional<qint64> parseDuration(const QString &text);

// A whole number as the option maps store it: decimal, or hexadecimal with the prefix 0x, an optional
// sign, blanks around it ignored. Nothing for anything else.
std::optional<qint64> parseInteger(const QString &text);

// Digits 0 to 7 only (an optional prefix "0o" is allowed), blanks around it ignored; nothing otherwise.
std::optional<qint64> parseOctal(const QString &text);

} // namespace rcloneunits
