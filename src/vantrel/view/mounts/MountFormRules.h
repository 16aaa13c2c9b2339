#pragma once

#include "controller/mounts/MountTarget.h"
#include "db/Mount.h"
#include "model/MountOptions.h"

#include <QString>
#include <QVariantMap>

class AppLocalizations;

// The mount dialog's form apart from its widgets: the values the user edits, the record they make,
// and the reading aids beside the fields. Plain functions, UI thread or not.
namespace mountform {

struct MountForm
{
    QString selectedRemote;
    QString remotePath;
    // The dialog's copy of the controller's options: mount types, cache modes, the selections and the
    // extra keys of both option blocks.
    MountOptions options;
    QString volumeName;
    bool allowOther = false;
    bool networkMode = false;
    bool readOnly = false;
    QString cacheMaxSize;
    QString cacheMaxAge;
    QString dirCacheTime;
    QString filePerms;
    QString dirPerms;
    QString cacheDir;
    QString customFlags;
    bool autoMount = false;
};

// A form over the copied options with the dialog's defaults: the first mount type, the third cache
// mode ("writes"), every switch off, 1 GiB cache, an hour's cache age, five minutes' directory cache,
// "666" and "777"; the extra option keys of the copy stay.
MountForm defaultForm(const MountOptions &controllerOptions);

// The record a Save writes: every column from the form, the two option maps as JSON text, status
// "configured". allowNonEmpty and the "AllowNonEmpty" key are on except on a Windows host.
Mount createMountConfig(const MountForm &form, const QString &mountPoint, const QString &rcloneInfo, bool windowsHost);
// The form of a saved record (its target fields are read apart). Extra keys of a saved option map
// replace the copy's only when the map holds a key.
void populateFromRecord(MountForm &form, const Mount &mount);

// A saved option text as a map: a JSON object's keys, anything else (absent, blank, an array, not
// JSON) an empty map.
QVariantMap decodeOptionMapJson(const std::optional<QString> &text);
// The permission bits of an octal text ("755" is 493); the default for an empty or non-octal text.
qint64 parseOctalPermOrDefault(const QString &text, qint64 fallback);
// "1.00 GB", "500.00 MB"; "" for an empty text; a text that is no integer counts as 0.
QString formatBytesToMegabytes(const QString &text);
// Minutes with two decimals ("60.00"); "" for an empty text.
QString formatNanosecondsToMinutes(const QString &text);

// The title of a saved mount's row: "gdrive -> X:", "gdrive:/Photos -> X:", "Unknown" and "N/A" for
// what is absent.
QString mountRowTitle(const Mount &mount);

// Why a mount folder is refused, as the user reads it: each refusal has its own text; none gives "".
QString folderRefusalText(const AppLocalizations &texts, mounttarget::UnixMountPoint::Refusal refusal);

} // namespace mountform
