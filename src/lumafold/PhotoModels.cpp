/*
 * Translates the model enumerations to their names and the asset versions to and from JSON. The
 * name tables are indexed by enumerator value, so their order has to match the declarations.
 * versionNames serves both directions: memberName reads it by index and photoVersionFromName
 * searches it, which lets versionsFromJson recognise the keys that versionsToJson wrote. Renaming
 * an entry therefore changes the stored keys.
 */
#include "lumafold/PhotoModels.h"

using namespace Qt::StringLiterals;

namespace lumafold {

namespace {

// Uses the enumerator's value as the index: PhotoVersion::thumb is 4 and gives names[4], "thumb".
// A value beyond the table gives an empty string instead of reading past its end.
template<typename E, std::size_t N> QString nameIn(const std::array<const char16_t *, N> &names, E value)
{
    const auto index = static_cast<std::size_t>(value);
    return index < N ? QString::fromUtf16(names[index]) : QString();
}

const std::array<const char16_t *, 6> versionNames
    = { u"original", u"alternative", u"adjusted", u"medium", u"thumb", u"livePhotoVideo" };

} // namespace

QString memberName(AssetType value)
{
    return nameIn(std::array<const char16_t *, 2> { u"image", u"movie" }, value);
}

QString memberName(PhotoVersion value)
{
    return nameIn(versionNames, value);
}

QString memberName(AlbumType value)
{
    return nameIn(std::array<const char16_t *, 2> { u"user", u"smartFolder" }, value);
}

QString memberName(SmartFolderType value)
{
    // The size is written by hand. An enumerator added without an entry here still compiles and
    // gets an empty name.
    return nameIn(std::array<const char16_t *, 10> { u"favorites", u"videos", u"livePhotos", u"screenshots",
                                                     u"panoramas", u"bursts", u"timeLapse", u"sloMo", u"hidden",
                                                     u"recentlyDeleted" },
                  value);
}

QString memberName(LibraryType value)
{
    return nameIn(std::array<const char16_t *, 2> { u"personal", u"shared" }, value);
}

QString memberName(ICloudAuthState value)
{
    return nameIn(std::array<const char16_t *, 4> { u"authenticated", u"needs2FA", u"needs2SA", u"needsRepair" },
                  value);
}

// The comparison is exact and case-sensitive, so "Thumb" finds nothing. The cast back is valid
// because position and enumerator value agree.
std::optional<PhotoVersion> photoVersionFromName(const QString &name)
{
    for (std::size_t i = 0; i < versionNames.size(); ++i) {
        if (name == QString::fromUtf16(versionNames[i]))
            return static_cast<PhotoVersion>(i);
    }
    return std::nullopt;
}

QString textForm(PhotoVersion value)
{
    return u"PhotoVersion."_s + memberName(value);
}

const QList<VersionField> &versionFields()
{
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const QList<VersionField> fields = {
        { PhotoVersion::original, "resOriginalRes", "resOriginalFileType" },
        { PhotoVersion::alternative, "resOriginalAltRes", "resOriginalAltFileType" },
        { PhotoVersion::adjusted, "resJPEGFullRes", "resJPEGFullFileType" },
        { PhotoVersion::medium, "resJPEGMedRes", "resJPEGMedFileType" },
        { PhotoVersion::thumb, "resJPEGThumbRes", "resJPEGThumbFileType" },
        { PhotoVersion::livePhotoVideo, "resOriginalVidComplRes", "resOriginalVidComplFileType" },
    };
    return fields;
}

Json AssetVersionInfo::toJson() const
{
    Json object = Json::object();
    object["size"] = size;
    // An unset field is left out rather than written as null; fromJson accepts either form as
    // unset.
    if (fileChecksum)
        object["fileChecksum"] = fileChecksum->toStdString();
    if (fileType)
        object["fileType"] = fileType->toStdString();
    return object;
}

AssetVersionInfo AssetVersionInfo::fromJson(const Json &object)
{
    AssetVersionInfo info;
    const Json &size = object.at("size");
    // Checked by hand because get<qint64>() would convert other values silently, turning 12.7 into
    // 12 and true into 1.
    if (!size.is_number_integer())
        throw Json::type_error::create(302, "\"size\" is not an integer", &size);
    info.size = size.get<qint64>();
    if (const auto it = object.find("fileChecksum"); it != object.end() && !it->is_null())
        info.fileChecksum = QString::fromStdString(it->get<std::string>());
    if (const auto it = object.find("fileType"); it != object.end() && !it->is_null())
        info.fileType = QString::fromStdString(it->get<std::string>());
    return info;
}

Json versionsToJson(const VersionMap &versions)
{
    Json object = Json::object();
    // The map is ordered by enumerator, so the keys come out in declaration order from "original"
    // to "livePhotoVideo".
    for (const auto &[version, info] : versions)
        object[memberName(version).toStdString()] = info.toJson();
    return object;
}

VersionMap versionsFromJson(const Json &object)
{
    VersionMap versions;
    for (const auto &[key, value] : object.items()) {
        // The value under an unknown key is not even looked at, while a malformed value under a
        // known key throws out of this function.
        if (const auto version = photoVersionFromName(QString::fromStdString(key)))
            versions[*version] = AssetVersionInfo::fromJson(value);
    }
    return versions;
}

} // namespace lumafold
