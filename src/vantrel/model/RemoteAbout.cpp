/*
 * Reads rclone's usage answer into byte counts and gives up on the whole answer at the first value
 * of a wrong type.
 */
#include "model/RemoteAbout.h"

#include "model/JsonValues.h"

using namespace Qt::Literals::StringLiterals;

std::optional<RemoteAbout> RemoteAbout::fromJson(const QJsonObject &answer)
{
    RemoteAbout about;
    const struct
    {
        QString key;
        qint64 *field;
    } counts[] = { { u"free"_s, &about.free }, { u"other"_s, &about.other }, { u"used"_s, &about.used } };
    for (const auto &count : counts) {
        const QJsonValue value = answer.value(count.key);
        // A count that is skipped here keeps its -1, so unknown stays distinct from a real 0.
        if (jsonvalues::isNullOrAbsent(value))
            continue;
        const std::optional<qint64> bytes = jsonvalues::integer(value);
        if (!bytes)
            return std::nullopt;
        *count.field = *bytes;
    }
    if (!jsonvalues::isIntegerOrNull(answer.value(u"total"_s)))
        return std::nullopt;
    return about;
}
