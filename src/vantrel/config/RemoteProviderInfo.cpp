/*
 * Turns a compile-time table of storage offers into a shared list of Qt objects and answers
 * lookups by name from it. The first request for the list runs buildTable, which walks the rows
 * once and cuts their comma-separated option texts into lists; a function-local static keeps the
 * result. Name lookups go through rowsByName, a second static that maps a name to a position in
 * that list, so building the index builds the list first. A name without a row is no error: the
 * lookups answer with a generic row or with the name itself.
 */
#include "config/RemoteProviderInfo.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {

// Bits of Row::flags, which buildTable tests one at a time: Cli becomes isCLIType and AllAdvanced
// becomes allOptionsAdvanced. Each is its own power of two, so a row may combine them; a further
// flag would need the next free bit, 4, and a field to carry it.
enum Flags : unsigned { NoFlags = 0, Cli = 1, AllAdvanced = 2 };

// Most S3 vendors need the same four options: the vendor fixed, the keys, and the endpoint.
constexpr const char16_t *kS3Set = u"provider=<name>, access_key_id, secret_access_key, endpoint";

// One line of the table, held as pointers to literals so that the whole table is a compile-time
// constant and no QString is made before buildTable runs. The rows are initialised by position, so
// the field order here must match them. The first three fields share one type, and swapping two of
// them would still compile.
struct Row
{
    // RemoteIcons keys its vendor pictures by this text for S3 and Koofr, so renaming such a row
    // means renaming its key there too.
    const char16_t *displayName;
    // Not unique: "s3", "drive", "dropbox" and "box" each serve several rows, which is why lookups
    // use name instead.
    const char16_t *baseProvider;
    // The lookup key, compared with case: "Mega" is the S3 vendor shown as Mega S4, while "mega"
    // is the separate Mega backend. The same holds for "Storj" and "storj", and for "FileLu" and
    // "filelu". It also replaces the <name> placeholder in the option texts.
    const char16_t *name;
    RemoteCategory category;
    // The order written here is the order splitList keeps, and so the order of the form. An empty
    // text means that no option is singled out.
    const char16_t *necessaryOptions; // comma-separated
    // Flags values; NoFlags leaves both booleans of the finished entry false.
    unsigned flags;
    // Set only on Virtual rows that wrap other remotes, and there it names an option that
    // necessaryOptions lists as well.
    const char16_t *remoteRefOptions; // comma-separated
};

// The order is the order in which the catalogue lists the offers.
constexpr Row kRows[] = {
    { u"Alias", u"alias", u"alias", RemoteCategory::Virtual, u"remote", NoFlags, u"remote" },
    { u"Crypt", u"crypt", u"crypt", RemoteCategory::Virtual, u"remote, password", NoFlags, u"remote" },
    { u"WebDAV", u"webdav", u"webdav", RemoteCategory::Servers, u"url, user, pass", NoFlags, u"" },
    { u"SFTP", u"sftp", u"sftp", RemoteCategory::Servers, u"host, port, user, pass", NoFlags, u"" },
    { u"FTP", u"ftp", u"ftp", RemoteCategory::Servers, u"host, port, user, pass", NoFlags, u"" },
    { u"The local filesystem", u"local", u"local", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"SMB / CIFS", u"smb", u"smb", RemoteCategory::Servers, u"host, port, user, pass, domain", NoFlags, u"" },
    { u"Google Drive", u"drive", u"drive", RemoteCategory::Personal, u"", AllAdvanced, u"" },
    { u"Google Drive Shared with me", u"drive", u"drive share with me", RemoteCategory::Personal,
      u"shared_with_me=true", NoFlags, u"" },
    { u"Google Shared Drive", u"drive", u"google shared drive", RemoteCategory::Business, u"", Cli, u"" },
    { u"Microsoft OneDrive", u"onedrive", u"onedrive", RemoteCategory::Personal, u"", AllAdvanced, u"" },
    { u"Dropbox", u"dropbox", u"dropbox", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"Dropbox for Business", u"dropbox", u"dropbox business", RemoteCategory::Business, u"dropbox_business=true",
      NoFlags, u"" },
    { u"iCloud Drive", u"iclouddrive", u"iclouddrive", RemoteCategory::Personal, u"apple_id, password, trust_token",
      Cli, u"" },
    { u"iCloud Photos", u"lumafold", u"lumafold", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"Google Photos", u"google photos", u"google photos", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"Box", u"box", u"box", RemoteCategory::Personal, u"", AllAdvanced, u"" },
    { u"Box for Business", u"box", u"box business", RemoteCategory::Business, u"box_sub_type=enterprise", NoFlags,
      u"" },
    { u"Amazon S3", u"s3", u"AWS", RemoteCategory::S3Compatible,
      u"provider=AWS, access_key_id, secret_access_key, region, no_check_bucket", NoFlags, u"" },
    { u"pCloud", u"pcloud", u"pcloud", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"Mega", u"mega", u"mega", RemoteCategory::Personal, u"user, pass", NoFlags, u"" },
    { u"IDrive e2", u"s3", u"IDrive", RemoteCategory::S3Compatible,
      u"provider=IDrive, access_key_id, secret_access_key", NoFlags, u"" },
    { u"GCS S3", u"s3", u"GCS", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Microsoft Azure Blob Storage", u"azureblob", u"azureblob", RemoteCategory::Personal, u"account, key", NoFlags,
      u"" },
    { u"GCS", u"google cloud storage", u"google cloud storage", RemoteCategory::Personal, u"project_number", NoFlags,
      u"" },
    { u"Wasabi", u"s3", u"Wasabi", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Backblaze B2", u"b2", u"b2", RemoteCategory::Personal, u"account, key", NoFlags, u"" },
    { u"Synology C2", u"s3", u"Synology", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Cloudflare R2", u"s3", u"Cloudflare", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"DigitalOcean", u"s3", u"DigitalOcean", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Linode", u"s3", u"Linode", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Scaleway", u"s3", u"Scaleway", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Alibaba", u"s3", u"Alibaba", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Tencent", u"s3", u"TencentCOS", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Qiniu", u"s3", u"Qiniu", RemoteCategory::S3Compatible,
      u"provider=Qiniu, access_key_id, secret_access_key, endpoint, location_constraint", NoFlags, u"" },
    { u"Huawei OBS", u"s3", u"HuaweiOBS", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"IBM COS", u"s3", u"IBMCOS", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"China Mobile", u"s3", u"ChinaMobile", RemoteCategory::S3Compatible,
      u"provider=ChinaMobile, access_key_id, secret_access_key, endpoint, location_constraint", NoFlags, u"" },
    { u"IONOS", u"s3", u"IONOS", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Netease", u"s3", u"Netease", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Selectel", u"s3", u"Selectel", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Outscale", u"s3", u"Outscale", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Arvan", u"s3", u"ArvanCloud", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Minio", u"s3", u"Minio", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Seagate Lyve", u"s3", u"LyveCloud", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Ceph", u"s3", u"Ceph", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Oracle Object Storage", u"oracleobjectstorage", u"oracleobjectstorage", RemoteCategory::Personal,
      u"provider, namespace, region", NoFlags, u"" },
    { u"OpenStack Swift", u"swift", u"swift", RemoteCategory::Personal, u"user, key, auth", NoFlags, u"" },
    { u"SeaweedFS", u"s3", u"SeaweedFS", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"HTTP", u"http", u"http", RemoteCategory::Servers, u"url", NoFlags, u"" },
    { u"Citrix ShareFile", u"sharefile", u"sharefile", RemoteCategory::Personal, u"root_folder_id", NoFlags, u"" },
    { u"Koofr", u"koofr", u"koofr", RemoteCategory::Personal, u"provider, endpoint, user, password", NoFlags, u"" },
    { u"Jottacloud", u"jottacloud", u"jottacloud", RemoteCategory::Personal, u"", Cli, u"" },
    { u"Yandex Disk", u"yandex", u"yandex", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"Zoho WorkDrive", u"zoho", u"zoho", RemoteCategory::Personal, u"region", NoFlags, u"" },
    { u"HiDrive", u"hidrive", u"hidrive", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"Mail.ru Cloud", u"mailru", u"mailru", RemoteCategory::Personal, u"client_id, client_secret", NoFlags, u"" },
    { u"Seafile", u"seafile", u"seafile", RemoteCategory::Personal, u"url, user, pass, 2fa", NoFlags, u"" },
    { u"Storj", u"storj", u"storj", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"Tardigrade", u"tardigrade", u"tardigrade", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"OpenDrive", u"opendrive", u"opendrive", RemoteCategory::Personal, u"username, password", NoFlags, u"" },
    { u"put.io", u"putio", u"putio", RemoteCategory::Personal, u"", NoFlags, u"" },
    { u"premiumize.me", u"premiumizeme", u"premiumizeme", RemoteCategory::Personal, u"", AllAdvanced, u"" },
    { u"PikPak", u"pikpak", u"pikpak", RemoteCategory::Personal, u"user, pass", NoFlags, u"" },
    { u"SugarSync", u"sugarsync", u"sugarsync", RemoteCategory::Personal, u"", Cli, u"" },
    { u"Files.com", u"filescom", u"filescom", RemoteCategory::Personal, u"username, password", NoFlags, u"" },
    { u"Enterprise File Fabric", u"filefabric", u"filefabric", RemoteCategory::Personal, u"url, permanent_token",
      NoFlags, u"" },
    { u"Cloudinary", u"cloudinary", u"cloudinary", RemoteCategory::Personal, u"cloud_name, api_key, api_secret",
      NoFlags, u"" },
    { u"Internet Archive", u"internetarchive", u"internetarchive", RemoteCategory::Personal,
      u"access_key_id, secret_access_key", NoFlags, u"" },
    { u"ImageKit", u"imagekit", u"imagekit", RemoteCategory::Personal, u"endpoint, public_key, private_key", NoFlags,
      u"" },
    { u"Gofile", u"gofile", u"gofile", RemoteCategory::Personal, u"access_token", NoFlags, u"" },
    { u"Linkbox", u"linkbox", u"linkbox", RemoteCategory::Personal, u"token", NoFlags, u"" },
    { u"Pixeldrain", u"pixeldrain", u"pixeldrain", RemoteCategory::Personal, u"api_key", NoFlags, u"" },
    { u"Uptobox", u"uptobox", u"uptobox", RemoteCategory::Personal, u"access_token", NoFlags, u"" },
    { u"Memory", u"memory", u"memory", RemoteCategory::Virtual, u"", NoFlags, u"" },
    { u"Uloz.to", u"ulozto", u"ulozto", RemoteCategory::Personal, u"app_token, username, password", Cli, u"" },
    { u"HDFS", u"hdfs", u"hdfs", RemoteCategory::Personal, u"namenode, username", NoFlags, u"" },
    { u"Quatrix by Maytech", u"quatrix", u"quatrix", RemoteCategory::Personal, u"host, api_key", NoFlags, u"" },
    { u"Microsoft Azure Files Storage", u"azurefiles", u"azurefiles", RemoteCategory::Personal,
      u"account, key, share_name", NoFlags, u"" },
    { u"1Fichier", u"fichier", u"fichier", RemoteCategory::Personal, u"api_key", NoFlags, u"" },
    { u"Cache", u"cache", u"cache", RemoteCategory::Virtual, u"remote, plex_url, plex_username, plex_password", NoFlags,
      u"remote" },
    { u"Chunker", u"chunker", u"chunker", RemoteCategory::Virtual, u"remote, chunk_size", NoFlags, u"remote" },
    { u"Combine", u"combine", u"combine", RemoteCategory::Virtual, u"upstreams", NoFlags, u"upstreams" },
    { u"Sia", u"sia", u"sia", RemoteCategory::Personal, u"api_url", NoFlags, u"" },
    { u"Hasher", u"hasher", u"hasher", RemoteCategory::Virtual, u"remote", NoFlags, u"remote" },
    { u"QingStor", u"qingstor", u"qingstor", RemoteCategory::Personal, u"access_key_id, secret_access_key, zone",
      NoFlags, u"" },
    { u"Dreamhost", u"s3", u"Dreamhost", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Akamai Netstorage", u"netstorage", u"netstorage", RemoteCategory::Personal, u"host, account, secret", NoFlags,
      u"" },
    { u"Petabox", u"s3", u"Petabox", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Leviia", u"s3", u"Leviia", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Liara", u"s3", u"Liara", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Magalu", u"s3", u"Magalu", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"RackCorp", u"s3", u"RackCorp", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Compress", u"compress", u"compress", RemoteCategory::Virtual, u"remote", NoFlags, u"remote" },
    { u"StackPath", u"s3", u"StackPath", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Storj S3", u"s3", u"Storj", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Rclone S3", u"s3", u"Rclone", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Mega S4", u"s3", u"Mega", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Cubbit DS3", u"s3", u"Cubbit", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Exaba", u"s3", u"Exaba", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"FileLu S5", u"s3", u"FileLu", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"FlashBlade", u"s3", u"FlashBlade", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Hetzner", u"s3", u"Hetzner", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Intercolo", u"s3", u"Intercolo", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"OVHcloud", u"s3", u"OVHcloud", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Rabata", u"s3", u"Rabata", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Servercore", u"s3", u"Servercore", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Spectra Logic", u"s3", u"SpectraLogic", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Zata", u"s3", u"Zata", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Other S3", u"s3", u"Other", RemoteCategory::S3Compatible, kS3Set, NoFlags, u"" },
    { u"Union", u"union", u"union", RemoteCategory::Virtual, u"upstreams", NoFlags, u"upstreams" },
    { u"DOI", u"doi", u"doi", RemoteCategory::Personal, u"doi", NoFlags, u"" },
    { u"FileLu", u"filelu", u"filelu", RemoteCategory::Personal, u"key", NoFlags, u"" },
    { u"Archive", u"archive", u"archive", RemoteCategory::Virtual, u"remote", NoFlags, u"remote" },
};

// Cuts an option text at its commas into trimmed items, after putting the row's name in place of
// each <name>. With kS3Set and the name "Wasabi" the result is "provider=Wasabi", "access_key_id",
// "secret_access_key", "endpoint".
QStringList splitList(const char16_t *text, const QString &name)
{
    QStringList items;
    // The replacement works on a fresh QString, so the literal shared by many rows stays as it is.
    // It comes before the split, which means that a comma inside a name would cut the item in two.
    const QString list = QString::fromUtf16(text).replace(u"<name>"_s, name);
    // Without SkipEmptyParts an empty text would give a list holding one empty string, and rows
    // without options would seem to have one nameless option.
    for (const QString &item : list.split(u',', Qt::SkipEmptyParts))
        items << item.trimmed();
    return items;
}

// Converts the rows in table order, one entry for each, so position i in the list is row i of
// kRows. The catalogue's order and the indexes kept by rowsByName both rest on this.
QList<RemoteProviderInfo> buildTable()
{
    QList<RemoteProviderInfo> table;
    // One entry is appended per row, so this single allocation is enough for the whole loop.
    table.reserve(std::size(kRows));
    for (const Row &row : kRows) {
        // Made once because it is needed three times: as the entry's own name and as the
        // replacement text in both splitList calls.
        const QString name = QString::fromUtf16(row.name);
        // Filled by position, so these values must stay in the order in which RemoteProviderInfo
        // declares its fields. The compiler would not notice an exchange of the two flag tests,
        // since both are plain booleans, nor of the texts.
        table.append({
            QString::fromUtf16(row.displayName),
            QString::fromUtf16(row.baseProvider),
            name,
            row.category,
            splitList(row.necessaryOptions, name),
            (row.flags & Cli) != 0,
            (row.flags & AllAdvanced) != 0,
            splitList(row.remoteRefOptions, name),
        });
    }
    return table;
}

// Index of the first row of each name.
const QHash<QString, qsizetype> &rowsByName()
{
    // The lambda runs once, on the first lookup, and other threads arriving meanwhile wait for it.
    // It calls remoteProviderInfoList, so that function and buildTable must never look up a name
    // through here: re-entering a static that is still being initialised is undefined behaviour.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> byName;
        const auto &table = remoteProviderInfoList();
        // Positions are stored rather than copies of the rows; they stay valid because the list is
        // not changed after it is built.
        for (qsizetype i = 0; i < table.size(); ++i) {
            // QHash::insert overwrites an existing key, so without this test the last of two rows
            // with the same name would win instead of the first.
            if (!byName.contains(table.at(i).name))
                byName.insert(table.at(i).name, i);
        }
        return byName;
    }();
    return index;
}

} // namespace

// Maps each category to a fixed lower-case identifier. The switch has no default branch, so a
// compiler that warns about unhandled enumerators can point here when a category is added.
QString remoteCategoryName(RemoteCategory category)
{
    switch (category) {
    case RemoteCategory::Virtual:
        return u"virtual"_s;
    case RemoteCategory::Servers:
        return u"servers"_s;
    case RemoteCategory::Personal:
        return u"personal"_s;
    case RemoteCategory::Business:
        return u"business"_s;
    case RemoteCategory::S3Compatible:
        return u"s3_compatible"_s;
    // Leaves the switch for the return below it, which also covers a value that matches no
    // enumerator.
    case RemoteCategory::Unknown:
        break;
    }
    return u"unknown"_s;
}

// The first caller builds the list and callers on other threads wait until it is ready. Everyone
// gets a reference to the same object, so nothing is copied and references to its entries hold
// until static destruction at exit.
const QList<RemoteProviderInfo> &remoteProviderInfoList()
{
    static const QList<RemoteProviderInfo> table = buildTable();
    return table;
}

// Needs an exact match, including case. "AWS" finds the Amazon S3 row, whose base provider is
// "s3"; "s3" itself is the name of no row and gives a generic one. The result is a copy, so a
// caller may change it without touching the table.
RemoteProviderInfo getRemoteProviderInfoByName(const QString &name)
{
    const auto &index = rowsByName();
    const auto it = index.constFind(name);
    // The hash value is a position, which the list turns into the row.
    if (it != index.constEnd())
        return remoteProviderInfoList().at(*it);
    // Fields not set below keep their member defaults: both option lists are empty and both flags
    // are false.
    RemoteProviderInfo generic;
    generic.displayName = name;
    // Taking the name as the base provider lets a backend that the table does not list still be
    // addressed by its own type.
    generic.baseProvider = name;
    generic.name = name;
    // No row of kRows has this category, so a caller can tell by it that the lookup found nothing.
    generic.category = RemoteCategory::Unknown;
    return generic;
}

// Uses the same index as getRemoteProviderInfoByName but copies just the one string. "TencentCOS"
// gives "Tencent", while a name without a row, or an empty one, comes back unchanged.
QString getDisplayNameRemoteProviderInfoList(const QString &name)
{
    const auto &index = rowsByName();
    const auto it = index.constFind(name);
    return it != index.constEnd() ? remoteProviderInfoList().at(*it).displayName : name;
}
