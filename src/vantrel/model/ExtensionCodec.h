#pragma once

#include <QString>

#include <optional>

// The number code of a file extension used in the usage statistics: the first four characters,
// lower-cased and padded on the left with spaces, read as a base-37 number over
// " 0123456789abcdefghijklmnopqrstuvwxyz". Stateless.
class ExtensionCodec
{
public:
    static constexpr int maxId = 37 * 37 * 37 * 37 - 1;

    ExtensionCodec() = delete;

    // Answers nothing when one of the four characters is outside the alphabet; *error then says which
    // ("Invalid character in extension: .").
    static std::optional<int> extToId(const QString &extension, QString *error = nullptr);
    // The decimal text of extToId.
    static std::optional<QString> extToIdString(const QString &extension, QString *error = nullptr);
};
