/*
 * Chooses the icon shown for a remote and returns it as a Qt resource path. Two constant tables
 * hold bare file names, one keyed by lower-case backend type, the other by vendor name. iconPath
 * works from a configured remote and may refine the type's icon by vendor, while iconPathForType
 * knows only a type name. Both fall back to the local icon for a type that is not in the table,
 * and resourcePath adds the folder to whichever name was picked.
 */
#include "config/RemoteIcons.h"

#include "config/RemoteProviderInfo.h"

using namespace Qt::Literals::StringLiterals;

// Keys must be lower case, since both lookups lower the type before searching; an entry with a
// capital letter would never be found. Some keys contain spaces, such as "google photos", and must
// match exactly. The table is built on the first call and shared by reference afterwards.
const QHash<QString, QString> &RemoteIcons::typeIcons()
{
    static const QHash<QString, QString> icons {
        { u"alias"_s, u"Alias.png"_s },
        { u"azureblob"_s, u"AzureBlob.png"_s },
        { u"azurefiles"_s, u"AzureFile.png"_s },
        { u"b2"_s, u"b2.png"_s },
        { u"box"_s, u"Box.png"_s },
        { u"cache"_s, u"Cache.png"_s },
        { u"chunker"_s, u"chunker.png"_s },
        { u"combine"_s, u"Combine.png"_s },
        { u"compress"_s, u"Compress.png"_s },
        { u"crypt"_s, u"crypt.png"_s },
        { u"drive"_s, u"GoogleDrive.png"_s },
        { u"dropbox"_s, u"Dropbox.png"_s },
        { u"filefabric"_s, u"filefabric.png"_s },
        { u"fichier"_s, u"1Fichier.png"_s },
        { u"filescom"_s, u"filescom.png"_s },
        { u"ftp"_s, u"FTP.png"_s },
        { u"gofile"_s, u"gofile.png"_s },
        { u"google cloud storage"_s, u"GoogleStorage.png"_s },
        { u"google photos"_s, u"GooglePhotos.png"_s },
        { u"hasher"_s, u"Hasher.png"_s },
        { u"hdfs"_s, u"hdfs.png"_s },
        { u"hidrive"_s, u"HiDrive.png"_s },
        { u"http"_s, u"HTTP.png"_s },
        { u"iclouddrive"_s, u"icloud.png"_s },
        { u"imagekit"_s, u"imagekit.png"_s },
        { u"internetarchive"_s, u"InternetArchive.png"_s },
        { u"jottacloud"_s, u"Jottacloud.png"_s },
        { u"koofr"_s, u"Koofr.png"_s },
        { u"linkbox"_s, u"Linkbox.png"_s },
        { u"local"_s, u"local.png"_s },
        { u"mailru"_s, u"Mailru.png"_s },
        { u"mega"_s, u"MEGA.png"_s },
        { u"memory"_s, u"memory.png"_s },
        { u"netstorage"_s, u"netstorage.png"_s },
        { u"onedrive"_s, u"OneDrive.png"_s },
        { u"opendrive"_s, u"OpenDrive.png"_s },
        { u"oracleobjectstorage"_s, u"oracleobjectstorage.png"_s },
        { u"pcloud"_s, u"pCloud.png"_s },
        { u"pikpak"_s, u"PikPak.png"_s },
        { u"pixeldrain"_s, u"pixeldrain.png"_s },
        { u"premiumizeme"_s, u"premiumize.png"_s },
        { u"putio"_s, u"putio.png"_s },
        { u"qingstor"_s, u"qingstor.png"_s },
        { u"quatrix"_s, u"Quatrix.png"_s },
        { u"s3"_s, u"S3.png"_s },
        { u"seafile"_s, u"Seafile.png"_s },
        { u"sftp"_s, u"SFTP.png"_s },
        { u"sharefile"_s, u"Citrix.png"_s },
        { u"sia"_s, u"Sia.png"_s },
        { u"smb"_s, u"SMB.png"_s },
        { u"storj"_s, u"Storj.png"_s },
        { u"sugarsync"_s, u"sugar.png"_s },
        { u"swift"_s, u"Swift.png"_s },
        { u"ulozto"_s, u"ulozto.png"_s },
        { u"union"_s, u"union.png"_s },
        { u"uptobox"_s, u"uptobox.png"_s },
        { u"webdav"_s, u"WebDAV.png"_s },
        { u"yandex"_s, u"Yandex_Disk.png"_s },
        { u"zoho"_s, u"Zoho.png"_s },
        { u"cloudinary"_s, u"Cloudinary.png"_s },
        { u"tardigrade"_s, u"Tardigrade.png"_s },
        { u"doi"_s, u"doi.png"_s },
        { u"filelu"_s, u"filelu.png"_s },
        { u"archive"_s, u"archive.png"_s },
        { u"lumafold"_s, u"apple_photos.png"_s },
    };
    return icons;
}

// Unlike the type table, this one is searched without changing case, so a key must be spelled
// exactly like the vendor's display name or the raw provider value. Several keys may share one
// image, as "GCS" and "GCS S3" do.
const QHash<QString, QString> &RemoteIcons::providerIcons()
{
    static const QHash<QString, QString> icons {
        { u"Amazon S3"_s, u"AWS.png"_s },
        { u"Alibaba"_s, u"Alibaba.png"_s },
        { u"Arvan"_s, u"arvancloud.png"_s },
        { u"Ceph"_s, u"Ceph.png"_s },
        { u"China Mobile"_s, u"ChinaMobile.png"_s },
        { u"Cloudflare R2"_s, u"cloudflare.png"_s },
        { u"DigitalOcean"_s, u"DigitalOcean.png"_s },
        { u"Digistorage"_s, u"Koofr.png"_s },
        { u"Dreamhost"_s, u"Dreamhost.png"_s },
        { u"GCS"_s, u"googleStorage.png"_s },
        { u"GCS S3"_s, u"googleStorage.png"_s },
        { u"Huawei OBS"_s, u"Huawei.png"_s },
        { u"IBM COS"_s, u"ibmcos.png"_s },
        { u"IDrive e2"_s, u"idrive.png"_s },
        { u"IONOS"_s, u"IONOS.png"_s },
        { u"KOFR"_s, u"Koofr.png"_s },
        { u"Leviia"_s, u"Leviia.png"_s },
        { u"Liara"_s, u"Liara.png"_s },
        { u"Linode"_s, u"Linode.png"_s },
        { u"Seagate Lyve"_s, u"Seagate.png"_s },
        { u"Magalu"_s, u"Magalu.png"_s },
        { u"Minio"_s, u"MINIO.png"_s },
        { u"Netease"_s, u"Netease.png"_s },
        { u"Petabox"_s, u"Petabox.png"_s },
        { u"Qiniu"_s, u"Kodo.png"_s },
        { u"RackCorp"_s, u"RackCorp.png"_s },
        { u"Rclone S3"_s, u"Rclone.png"_s },
        { u"Scaleway"_s, u"Scaleway.png"_s },
        { u"SeaweedFS"_s, u"SeaweedFS.png"_s },
        { u"StackPath"_s, u"StackPath.png"_s },
        { u"Storj S3"_s, u"Storj.png"_s },
        { u"Synology C2"_s, u"Synology.png"_s },
        { u"Tencent"_s, u"Tencent.png"_s },
        { u"Wasabi"_s, u"Wasabi.png"_s },
        { u"Outscale"_s, u"Outscale.png"_s },
        { u"Selectel"_s, u"Selectel.png"_s },
        { u"Mega S4"_s, u"Mega_S4.png"_s },
        { u"Cubbit DS3"_s, u"Cubbit_DS3.png"_s },
        { u"Exaba"_s, u"Exaba.png"_s },
        { u"FileLu S5"_s, u"FileLu_S5.png"_s },
        { u"FlashBlade"_s, u"FlashBlade.png"_s },
        { u"Hetzner"_s, u"Hetzner.png"_s },
        { u"Intercolo"_s, u"Intercolo.png"_s },
        { u"OVHcloud"_s, u"OVHcloud.png"_s },
        { u"Rabata"_s, u"Rabata.png"_s },
        { u"Servercore"_s, u"Servercore.png"_s },
        { u"Spectra Logic"_s, u"Spectra_Logic.png"_s },
        { u"Zata"_s, u"Zata.png"_s },
    };
    return icons;
}

// Only joins the strings; whether the image exists in the resources is not checked here.
QString RemoteIcons::resourcePath(const QString &fileName)
{
    return u":/assets/images/remote_icons/"_s + fileName;
}

QString RemoteIcons::localIconPath()
{
    // Relies on the "local" entry of the type table: without it value() would give an empty name
    // and every fallback would point at the bare folder.
    return resourcePath(typeIcons().value(u"local"_s));
}

QString RemoteIcons::iconPath(const QString &remoteName, const QString &remoteType, bool isLocal,
                              const QString &provider)
{
    const QString type = remoteType.toLower();
    // An unnamed remote, the root "/", a local one and an unknown type all end here, before the
    // provider is looked at. Past this line the type is known to be in the table.
    if (remoteName.isEmpty() || remoteName == u"/" || isLocal || !typeIcons().contains(type))
        return localIconPath();

    // S3 and Koofr are one backend for many vendors; the vendor is only in the "provider" option.
    if ((type == u"s3" || type == u"koofr") && !provider.isNull()) {
        // The display name is tried first, then the provider value as it was given, so a vendor is
        // still found when only its raw value is a key. If neither matches, the backend's own icon
        // is used below. A null provider skips both lookups, but an empty one does not.
        const QString vendor = getDisplayNameRemoteProviderInfoList(provider);
        if (const auto it = providerIcons().constFind(vendor); it != providerIcons().constEnd())
            return resourcePath(*it);
        if (const auto it = providerIcons().constFind(provider); it != providerIcons().constEnd())
            return resourcePath(*it);
    }
    // Cannot miss, because the type was checked above: type "S3" with a null provider is lowered
    // to "s3" and gives ":/assets/images/remote_icons/S3.png".
    return resourcePath(typeIcons().value(type));
}

QString RemoteIcons::iconPathForType(const QString &typeName)
{
    // Lowering "iCloud Drive" would give "icloud drive", while the table's key has no space, so
    // this exact spelling is mapped by hand. A name such as "Google Photos" needs no such case, as
    // its key keeps the space.
    const QString type = typeName == u"iCloud Drive" ? u"iclouddrive"_s : typeName.toLower();
    const auto it = typeIcons().constFind(type);
    return it != typeIcons().constEnd() ? resourcePath(*it) : localIconPath();
}
