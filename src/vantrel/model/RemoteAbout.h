#pragma once

#include <QJsonObject>
#include <QtGlobal>

#include <optional>

// A remote's usage from rclone's "operations/about" answer, in bytes; -1 where rclone gives no value.
struct RemoteAbout
{
    qint64 free = -1;
    qint64 other = -1;
    qint64 used = -1;

    bool operator==(const RemoteAbout &) const = default;

    // "free", "other", "used" and "total" (which is not kept) must be integers, absent or null;
    // any other type makes the answer unusable and nothing is answered.
    static std::optional<RemoteAbout> fromJson(const QJsonObject &answer);
};
