// Writes one badge per remote icon file: a rounded square in a colour picked from the name, holding a short
// label. Each badge is described as SVG and rasterised with Qt's SVG renderer, so the pictures depend only on
// this file and the DejaVu Sans font.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Turns a fixed table of file names and labels into PNG files in the folder given on the command
// line. For each table row, main asks badgeSvg for the drawing, which in turn asks colourFor for
// the background unless the label is empty, then paints the result into a fresh image and saves
// it. The table and the palette are compile-time constants, so a run depends on no state from
// earlier ones. The first file that cannot be saved ends the run, and those already written stay
// in place.
constexpr int kSize = 64;

// Both pointers refer to string literals, which live as long as the program, so a Badge owns
// nothing and can be constexpr.
struct Badge
{
    // Serves twice: as the output file name and, without its suffix, as the key for the colour.
    // Renaming an entry can therefore change its background.
    const char *file;
    const char *label; // empty: the local-disk picture
};

// Every file name the icon tables use. Names that differ only in case carry the same badge, so that a
// checkout on a case-insensitive file system loses nothing.
constexpr Badge kBadges[] = {
    { "1Fichier.png", "1F" },
    { "AWS.png", "AWS" },
    { "Alias.png", "Al" },
    { "Alibaba.png", "Ali" },
    { "AzureBlob.png", "AB" },
    { "AzureFile.png", "AF" },
    { "Box.png", "Box" },
    { "Cache.png", "Ca" },
    { "Ceph.png", "Ce" },
    { "ChinaMobile.png", "CM" },
    { "Citrix.png", "Cx" },
    { "Cloudinary.png", "Cl" },
    { "Combine.png", "Cb" },
    { "Compress.png", "Cz" },
    { "Cubbit_DS3.png", "Cu" },
    { "DigitalOcean.png", "DO" },
    { "Dreamhost.png", "DH" },
    { "Dropbox.png", "Db" },
    { "Exaba.png", "Ex" },
    { "FTP.png", "FTP" },
    { "FileLu_S5.png", "S5" },
    { "FlashBlade.png", "FB" },
    { "GoogleDrive.png", "GD" },
    { "GooglePhotos.png", "GP" },
    { "GoogleStorage.png", "GS" },
    { "HTTP.png", "HTTP" },
    { "Hasher.png", "#" },
    { "Hetzner.png", "Hz" },
    { "HiDrive.png", "HD" },
    { "Huawei.png", "Hw" },
    { "IONOS.png", "IO" },
    { "Intercolo.png", "IC" },
    { "InternetArchive.png", "IA" },
    { "Jottacloud.png", "Jc" },
    { "Kodo.png", "Ko" },
    { "Koofr.png", "Kf" },
    { "Leviia.png", "Lv" },
    { "Liara.png", "Li" },
    { "Linkbox.png", "Lb" },
    { "Linode.png", "Ln" },
    { "MEGA.png", "M" },
    { "MINIO.png", "Mi" },
    { "Magalu.png", "Mg" },
    { "Mailru.png", "@" },
    { "Mega_S4.png", "S4" },
    { "Netease.png", "Ne" },
    { "OVHcloud.png", "OVH" },
    { "OneDrive.png", "OD" },
    { "OpenDrive.png", "OpD" },
    { "Outscale.png", "Os" },
    { "Petabox.png", "Pb" },
    { "PikPak.png", "PP" },
    { "Quatrix.png", "Qx" },
    { "Rabata.png", "Rb" },
    { "RackCorp.png", "RC" },
    { "Rclone.png", "rc" },
    { "S3.png", "S3" },
    { "SFTP.png", "SFTP" },
    { "SMB.png", "SMB" },
    { "Scaleway.png", "Sc" },
    { "Seafile.png", "Sf" },
    { "Seagate.png", "Sg" },
    { "SeaweedFS.png", "SW" },
    { "Selectel.png", "Se" },
    { "Servercore.png", "SC" },
    { "Sia.png", "Sia" },
    { "Spectra_Logic.png", "SL" },
    { "StackPath.png", "SP" },
    { "Storj.png", "Sj" },
    { "Swift.png", "Sw" },
    { "Synology.png", "Sy" },
    { "Tardigrade.png", "Td" },
    { "Tencent.png", "Tc" },
    { "Wasabi.png", "Wa" },
    { "WebDAV.png", "DAV" },
    { "Yandex_Disk.png", "YD" },
    { "Zata.png", "Za" },
    { "Zoho.png", "Zo" },
    { "apple_photos.png", "Ph" },
    { "archive.png", "Ar" },
    { "arvancloud.png", "Av" },
    { "b2.png", "B2" },
    { "chunker.png", "Ch" },
    { "cloudflare.png", "R2" },
    { "crypt.png", "Cr" },
    { "doi.png", "DOI" },
    { "filefabric.png", "FF" },
    { "filelu.png", "FL" },
    { "filescom.png", "Fc" },
    { "gofile.png", "Gf" },
    { "googleStorage.png", "GS" },
    { "hdfs.png", "Hd" },
    { "ibmcos.png", "IBM" },
    { "icloud.png", "iC" },
    { "idrive.png", "e2" },
    { "imagekit.png", "IK" },
    { "local.png", "" },
    { "memory.png", "RAM" },
    { "netstorage.png", "NS" },
    { "oracleobjectstorage.png", "Or" },
    { "pCloud.png", "pC" },
    { "pixeldrain.png", "Px" },
    { "premiumize.png", "pm" },
    { "putio.png", "Pio" },
    { "qingstor.png", "QS" },
    { "sugar.png", "Su" },
    { "ulozto.png", "Ul" },
    { "union.png", "Un" },
    { "uptobox.png", "Ub" },
};

// The hash is reduced modulo the length of this list, so adding or removing a colour reassigns
// most badges, while replacing one in place affects just the badges that land on it.
constexpr const char *kPalette[] = {
    "#1E88E5", "#43A047", "#E53935", "#FB8C00", "#8E24AA", "#00897B", "#3949AB",
    "#6D4C41", "#D81B60", "#546E7A", "#00ACC1", "#F4511E", "#5E35B1", "#7CB342",
};

// FNV-1a of the lower-case stem: stable across runs (qHash is seeded) and equal for names that differ in case.
const char *colourFor(const QString &file)
{
    // Unsigned 32-bit arithmetic wraps on overflow, which the hash relies on; a signed type would
    // make the multiplication undefined.
    quint32 hash = 2166136261u;
    for (const char c : QFileInfo(file).completeBaseName().toLower().toUtf8()) {
        // The cast keeps a byte above 127 from being sign-extended and flipping the upper bits
        // where char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return kPalette[hash % std::size(kPalette)];
}

QString badgeSvg(const Badge &badge)
{
    // Leaves a margin of 2 units on each side of the 64-unit drawing area: 2 + 60 = 62.
    const QString frame = QStringLiteral(R"(<rect x="2" y="2" width="60" height="60" rx="13" fill="%1"/>)");
    QString body;
    if (*badge.label == '\0') {
        // A drive: a slab with a status light.
        body = frame.arg(QStringLiteral("#757575"))
            + QStringLiteral(R"(<rect x="12" y="22" width="40" height="20" rx="4" fill="#FFFFFF"/>)"
                             R"(<circle cx="44" cy="32" r="3" fill="#43A047"/>)"
                             R"(<rect x="17" y="30" width="16" height="4" rx="2" fill="#9E9E9E"/>)");
    } else {
        const QString label = QString::fromUtf8(badge.label);
        // Longer labels get smaller type to fit the square; four characters or more all get 16, so
        // a label beyond four may run over the edge.
        const int fontSize = label.size() <= 1 ? 34 : label.size() == 2 ? 28 : label.size() == 3 ? 21 : 16;
        // SVG places text by its baseline, so y sits below the centre by about a third of the font
        // size. "S3" gets size 28 and y = 32 + 1008 / 100 = 42; "HTTP" gets 16 and y = 37. The
        // label is filled in last, so a percent sign in it could not be taken for a placeholder.
        body = frame.arg(QString::fromLatin1(colourFor(QString::fromUtf8(badge.file))))
            + QStringLiteral(R"(<text x="32" y="%1" font-family="DejaVu Sans" font-weight="bold" font-size="%2" )"
                             R"(fill="#FFFFFF" text-anchor="middle">%3</text>)")
                  .arg(32 + fontSize * 36 / 100)
                  .arg(fontSize)
                  .arg(label.toHtmlEscaped());
    }
    // The viewBox stays at 64 whatever kSize is, so the coordinates above hold if the pixel size
    // changes.
    return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%1" viewBox="0 0 64 64">)")
               .arg(kSize)
        + body + QStringLiteral("</svg>");
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before any text is drawn, since Qt's fonts need it. It also removes the options
    // Qt itself recognises from argc and argv, so the count below sees what remains.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_remote_icons <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Succeeds too when the folder already exists.
    if (!QDir().mkpath(out.path()))
        return 1;
    for (const Badge &badge : kBadges) {
        QSvgRenderer renderer(badgeSvg(badge).toUtf8());
        QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, and the badge does not cover its corners.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Finishes painting before the image is read for saving.
        painter.end();
        const QString path = out.filePath(QString::fromUtf8(badge.file));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // Counts table rows, not files: where case is ignored, GoogleStorage.png and googleStorage.png
    // end up as one file.
    std::printf("%zu badges written\n", std::size(kBadges));
    return 0;
}
