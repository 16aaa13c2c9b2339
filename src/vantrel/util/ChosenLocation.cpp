#include "util/ChosenLocation.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The path of a place without its leading "/", so that "/a" and "a" of one remote are one place; none
// when it climbs above its root.
std::optional<DeletionTarget> resolvedPlace(const QString &remote, const QString &path, PathStyle style)
{
    if (remote.isEmpty())
        return std::nullopt;
    DeletionTarget target = deletionTarget(remote, path, style);
    if (target.reach == PathReach::aboveRoot)
        return std::nullopt;
    target.where.path = removeLeadingSlash(target.where.path);
    return target;
}

} // namespace

LocationReach locationReach(const ChosenLocation &within, const QString &remote, const QString &path, PathStyle style)
{
    const std::optional<DeletionTarget> place = resolvedPlace(within.remote, within.path, style);
    const std::optional<DeletionTarget> item = resolvedPlace(remote, path, style);
    // A text with blanks around it reaches rclone as typed: it is judged as it stands and trimmed alike.
    const std::optional<DeletionTarget> trimmed = resolvedPlace(remote, path.trimmed(), style);
    if (!place || !item || !trimmed || item->where.fs != place->where.fs || trimmed->where.fs != place->where.fs)
        return LocationReach::outside;
    const QString &folder = place->where.path;
    for (const QString &candidate : { item->where.path, trimmed->where.path }) {
        if (candidate == folder)
            return LocationReach::itself;
        const bool under = folder.isEmpty() ? !candidate.isEmpty() : candidate.startsWith(folder + u'/');
        if (!under)
            return LocationReach::outside;
    }
    return LocationReach::inside;
}

LocationReach locationReach(const ChosenLocation &within, const QString &remote, const QString &path)
{
    return locationReach(within, remote, path, remotePathStyle());
}

bool liesInside(const QList<ChosenLocation> &within, const QString &remote, const QString &path)
{
    for (const ChosenLocation &location : within) {
        if (locationReach(location, remote, path) == LocationReach::inside)
            return true;
    }
    return false;
}

QString locationText(const ChosenLocation &location)
{
    return location.remote + u":"_s + location.path;
}
