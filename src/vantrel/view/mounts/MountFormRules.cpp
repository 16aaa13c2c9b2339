/*
 * Turns the values of a mount form into a saved record and back, and words stored values for the
 * reader. A form starts from defaultForm, which brings the lists of mount types and cache modes;
 * populateFromRecord then lays a saved record over it, and createMountConfig makes a record from
 * the result. Sizes, ages and permissions stay text in the form and in the record's columns, and
 * are parsed only for the option maps and the reading aids. Nothing is kept between calls.
 */
#include "view/mounts/MountFormRules.h"

#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace mountform {

namespace {

// Takes the whole text as one decimal integer: "1024" gives 1024, while "", "10k" and a number
// beyond 64 bits give the fallback. A minus sign is accepted, so the result can be negative.
qint64 mountFormIntegerOr(const QString &text, qint64 fallback)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : fallback;
}

QJsonObject mountFormExtraKeys(const QVariantMap &map)
{
    return QJsonObject::fromVariantMap(map);
}

} // namespace

MountForm defaultForm(const MountOptions &controllerOptions)
{
    MountForm form;
    form.options = MountOptions::copy(controllerOptions);
    // An empty list has no first element to take, so the selection is then an empty string.
    form.options.selectedMountType = form.options.mountTypes.isEmpty() ? QString() : form.options.mountTypes.first();
    const QStringList &modes = form.options.cacheModes;
    // With fewer than three modes there is no index 2: of one or two the first is taken, of none
    // an empty string.
    form.options.selectedCacheMode = modes.size() >= 3 ? modes.at(2) : (modes.isEmpty() ? QString() : modes.first());
    form.cacheMaxSize = u"1073741824"_s;
    // Both ages are in nanoseconds, the unit that formatNanosecondsToMinutes expects: 300000000000
    // / 60000000000 is 5 minutes.
    form.cacheMaxAge = u"3600000000000"_s;
    form.dirCacheTime = u"300000000000"_s;
    form.filePerms = u"666"_s;
    form.dirPerms = u"777"_s;
    return form;
}

// Writes most settings twice: as columns, which populateFromRecord reads back into the fields, and
// inside the two JSON maps. It sets no id on the record.
Mount createMountConfig(const MountForm &form, const QString &mountPoint, const QString &rcloneInfo, bool windowsHost)
{
    // Switches are stored as 0 or 1, and populateFromRecord takes only 1 as on.
    const auto flag = [](bool on) { return qint64(on ? 1 : 0); };
    nlohmann::ordered_json mountMap
        = form.options.mountOption.buildOptionMap(form.allowOther, form.networkMode, form.volumeName);
    mountMap["AllowNonEmpty"] = !windowsHost;
    // Texts become numbers here, each with its own default for text that does not parse.
    // Permissions are read as octal, so "666" goes in as 438 (6*64 + 6*8 + 6).
    const nlohmann::ordered_json vfsMap = form.options.vfsOption.buildOptionMap(
        mountFormIntegerOr(form.cacheMaxAge, VFSOption::defaultCacheMaxAge),
        mountFormIntegerOr(form.cacheMaxSize, VFSOption::defaultCacheMaxSize), form.options.selectedCacheMode,
        mountFormIntegerOr(form.dirCacheTime, VFSOption::defaultDirCacheTime),
        parseOctalPermOrDefault(form.dirPerms, VFSOption::defaultDirPerms),
        parseOctalPermOrDefault(form.filePerms, VFSOption::defaultFilePerms), form.readOnly);

    Mount mount;
    mount.set(Mount::rcloneInfo, rcloneInfo);
    mount.set(Mount::remoteName, form.selectedRemote);
    mount.set(Mount::remotePath, form.remotePath);
    mount.set(Mount::mountPoint, mountPoint);
    mount.set(Mount::mountCmdType, form.options.selectedMountType);
    mount.set(Mount::volumeName, form.volumeName);
    mount.set(Mount::networkMode, flag(form.networkMode));
    mount.set(Mount::allowOther, flag(form.allowOther));
    mount.set(Mount::allowNonEmpty, flag(!windowsHost));
    mount.set(Mount::vfsCacheMode, form.options.selectedCacheMode);
    // The columns keep the text as it was entered, so a later edit shows the same characters and
    // not the parsed number.
    mount.set(Mount::vfsCacheMaxSize, form.cacheMaxSize);
    mount.set(Mount::vfsCacheMaxAge, form.cacheMaxAge);
    mount.set(Mount::vfsDirCacheTime, form.dirCacheTime);
    mount.set(Mount::cacheDir, form.cacheDir.trimmed());
    mount.set(Mount::customFlags, form.customFlags.trimmed());
    mount.set(Mount::readOnly, flag(form.readOnly));
    mount.set(Mount::vfsFilePerms, form.filePerms);
    mount.set(Mount::vfsDirPerms, form.dirPerms);
    mount.set(Mount::mountOptJson, QString::fromStdString(mountMap.dump()));
    mount.set(Mount::vfsOptJson, QString::fromStdString(vfsMap.dump()));
    mount.set(Mount::autoMount, flag(form.autoMount));
    mount.set(Mount::status, u"configured"_s);
    mount.set(Mount::lastError, QString());
    return mount;
}

void populateFromRecord(MountForm &form, const Mount &mount)
{
    const auto text = [&mount](const auto &field) { return mount.get(field).value_or(QString()); };
    const auto on = [&mount](const auto &field) { return mount.get(field).value_or(0) == 1; };
    form.selectedRemote = text(Mount::remoteName);
    form.remotePath = text(Mount::remotePath);
    // An absent type or cache mode leaves the form's selection alone, unlike the other texts,
    // which become empty, and the switches, which go off.
    if (const auto type = mount.get(Mount::mountCmdType))
        form.options.selectedMountType = *type;
    form.volumeName = text(Mount::volumeName);
    form.networkMode = on(Mount::networkMode);
    form.allowOther = on(Mount::allowOther);
    if (const auto mode = mount.get(Mount::vfsCacheMode))
        form.options.selectedCacheMode = *mode;
    form.cacheMaxSize = text(Mount::vfsCacheMaxSize);
    form.cacheMaxAge = text(Mount::vfsCacheMaxAge);
    form.dirCacheTime = text(Mount::vfsDirCacheTime);
    form.readOnly = on(Mount::readOnly);
    form.filePerms = text(Mount::vfsFilePerms);
    form.dirPerms = text(Mount::vfsDirPerms);
    form.cacheDir = text(Mount::cacheDir);
    form.customFlags = text(Mount::customFlags);
    // The full map is decoded, but the form takes only what extractExtraOptions returns; its own
    // fields come from the columns.
    const QVariantMap mountMap = decodeOptionMapJson(mount.get(Mount::mountOptJson));
    if (!mountMap.isEmpty())
        form.options.mountOption.extraOptions = MountOption::extractExtraOptions(mountFormExtraKeys(mountMap));
    const QVariantMap vfsMap = decodeOptionMapJson(mount.get(Mount::vfsOptJson));
    if (!vfsMap.isEmpty())
        form.options.vfsOption.extraOptions = VFSOption::extractExtraOptions(mountFormExtraKeys(vfsMap));
    form.autoMount = on(Mount::autoMount);
}

QVariantMap decodeOptionMapJson(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    // Text that is broken and a plain "{}" give the same empty map, so populateFromRecord keeps
    // the form's extra options in both cases.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object().toVariantMap();
}

qint64 parseOctalPermOrDefault(const QString &text, qint64 fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    bool ok = false;
    // One digit outside 0 to 7 rejects the whole text: "689" gives the fallback, not 6.
    const qint64 value = trimmed.toLongLong(&ok, 8);
    return ok ? value : fallback;
}

QString formatBytesToMegabytes(const QString &text)
{
    // A blank field gets no reading aid at all, whereas "abc" is shown as a size of 0.
    if (text.isEmpty())
        return QString();
    return FileSizeFormatter::mountCacheSize(mountFormIntegerOr(text, 0));
}

QString formatNanosecondsToMinutes(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // A minute is 60000000000 ns, so "90000000000" gives "1.50".
    return QString::number(double(mountFormIntegerOr(text, 0)) / 60000000000.0, 'f', 2);
}

QString mountRowTitle(const Mount &mount)
{
    QString title = mount.get(Mount::remoteName).value_or(u"Unknown"_s);
    const QString path = mount.get(Mount::remotePath).value_or(QString());
    // The colon comes only with a path, so a remote without one reads "gdrive" and not "gdrive:".
    if (!path.isEmpty())
        title += u':' + path;
    return title + u" -> "_s + mount.get(Mount::mountPoint).value_or(u"N/A"_s);
}

QString folderRefusalText(const AppLocalizations &texts, mounttarget::UnixMountPoint::Refusal refusal)
{
    using Refusal = mounttarget::UnixMountPoint::Refusal;
    // Without a default label a compiler can warn when a new refusal is not handled; the return
    // after the switch serves a value outside the enum.
    switch (refusal) {
    case Refusal::none:
        return {};
    case Refusal::notEmpty:
        return texts.mountFolderExistsAndNotEmpty();
    case Refusal::notFolder:
        return texts.mountFolderNotAFolder();
    case Refusal::unreadable:
        return texts.mountFolderUnreadable();
    case Refusal::notCreated:
        return texts.mountFolderNotCreated();
    }
    return texts.mountFolderUnreadable();
}

} // namespace mountform
