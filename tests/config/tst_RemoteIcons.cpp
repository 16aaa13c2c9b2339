/*
 * Checks how a remote's name, type, local flag and vendor lead to an icon file. Two tests hold the
 * lookup tables to their sources, the files in the resources and the provider list. The two
 * data-driven tests then feed single inputs to the lookups and compare the returned path. No state
 * is shared, so the tests can run in any order.
 */
#include "config/RemoteIcons.h"
#include "config/RemoteProviderInfo.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the expected path with the same resourcePath the tables go through, so a row names just
// its file. The path rows therefore compare the choice of file; that the files exist is checked in
// tablesMatchTheResources.
QString icon(const char *file)
{
    return RemoteIcons::resourcePath(QString::fromUtf8(file));
}

} // namespace

class tst_RemoteIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every name the tables use is in the resources, and nothing else is: a renamed file fails here.
    void tablesMatchTheResources()
    {
        // The sizes count keys, not files, so adding or removing an entry means changing the
        // number here as well.
        QCOMPARE(RemoteIcons::typeIcons().size(), 65);
        QCOMPARE(RemoteIcons::providerIcons().size(), 48);
        // A set, because several keys may share one file and the folder lists each file once.
        QSet<QString> referenced;
        for (const auto &file : RemoteIcons::typeIcons())
            referenced << file;
        for (const auto &file : RemoteIcons::providerIcons())
            referenced << file;
        for (const auto &file : std::as_const(referenced))
            QVERIFY2(QFile::exists(RemoteIcons::resourcePath(file)), qPrintable(file));

        // entryList gives bare file names without the folder, the same form as the table values,
        // so the two sets compare directly.
        const QStringList present = QDir(u":/assets/images/remote_icons"_s).entryList(QDir::Files);
        QCOMPARE(QSet<QString>(present.begin(), present.end()), referenced);
        QVERIFY(QFile::exists(RemoteIcons::localIconPath()));
    }

    // The vendor table is keyed by the provider table's display names, so the two must not drift apart.
    void vendorKeysAreProviderDisplayNames()
    {
        // These three keys are listed by hand; the loop adds the display names of the
        // S3-compatible providers. "Other" is left out because it has no vendor icon: the "s3
        // other vendor" row expects S3.png.
        QSet<QString> expected { u"GCS"_s, u"Digistorage"_s, u"KOFR"_s };
        for (const auto &row : remoteProviderInfoList()) {
            if (row.category == RemoteCategory::S3Compatible && row.name != u"Other")
                expected << row.displayName;
        }
        const auto keys = RemoteIcons::providerIcons().keys();
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()), expected);
    }

    void iconPath_data()
    {
        QTest::addColumn<QString>("remoteName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain type") << u"docs"_s << u"drive"_s << false << QString() << icon("GoogleDrive.png");
        QTest::newRow("type in any case") << u"box"_s << u"Dropbox"_s << false << QString() << icon("Dropbox.png");
        QTest::newRow("vendor only for s3 and koofr")
            << u"docs"_s << u"drive"_s << false << u"AWS"_s << icon("GoogleDrive.png");
        QTest::newRow("s3 vendor by key") << u"b"_s << u"s3"_s << false << u"AWS"_s << icon("AWS.png");
        // The vendor value is the provider's key, but the icon table is keyed by display name, so
        // TencentCOS has to be translated before it finds Tencent.png.
        QTest::newRow("s3 vendor through display name")
            << u"b"_s << u"s3"_s << false << u"TencentCOS"_s << icon("Tencent.png");
        QTest::newRow("s3 vendor named by display name")
            << u"b"_s << u"s3"_s << false << u"Wasabi"_s << icon("Wasabi.png");
        QTest::newRow("s3 other vendor") << u"b"_s << u"s3"_s << false << u"Other"_s << icon("S3.png");
        QTest::newRow("s3 empty vendor") << u"b"_s << u"s3"_s << false << u""_s << icon("S3.png");
        QTest::newRow("s3 no vendor") << u"b"_s << u"s3"_s << false << QString() << icon("S3.png");
        // Types match in any case, vendors do not: "aws" finds no vendor icon and falls back to
        // that of the type, S3.png.
        QTest::newRow("s3 vendor case matters") << u"b"_s << u"s3"_s << false << u"aws"_s << icon("S3.png");
        QTest::newRow("koofr own") << u"k"_s << u"koofr"_s << false << u"koofr"_s << icon("Koofr.png");
        QTest::newRow("koofr other") << u"k"_s << u"koofr"_s << false << u"other"_s << icon("Koofr.png");
        QTest::newRow("koofr KOFR") << u"k"_s << u"koofr"_s << false << u"KOFR"_s << icon("Koofr.png");
        QTest::newRow("koofr Digistorage") << u"k"_s << u"koofr"_s << false << u"Digistorage"_s << icon("Koofr.png");
        QTest::newRow("unknown backend") << u"p"_s << u"protondrive"_s << false << QString() << icon("local.png");
        QTest::newRow("type unknown") << u"p"_s << u"unknown"_s << false << QString() << icon("local.png");
        // From here three rows set a known type against a condition that outranks it: a name of
        // "/", an empty name and the local flag each give local.png.
        QTest::newRow("root of any type") << u"/"_s << u"s3"_s << false << u"AWS"_s << icon("local.png");
        QTest::newRow("no name") << u""_s << u"dropbox"_s << false << QString() << icon("local.png");
        QTest::newRow("local flag wins") << u"C:/"_s << u"dropbox"_s << true << QString() << icon("local.png");
        QTest::newRow("our photos remote")
            << u"lumafold"_s << u"lumafold"_s << false << QString() << icon("apple_photos.png");
    }
    void iconPath()
    {
        QFETCH(QString, remoteName);
        QFETCH(QString, type);
        QFETCH(bool, isLocal);
        QFETCH(QString, provider);
        QFETCH(QString, path);
        QCOMPARE(RemoteIcons::iconPath(remoteName, type, isLocal, provider), path);
    }

    void iconPathForType_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("path");
        // Case and spaces must not matter: "iCloud Drive" and "iclouddrive" both give icloud.png.
        QTest::newRow("display form of icloud") << u"iCloud Drive"_s << icon("icloud.png");
        QTest::newRow("type name") << u"iclouddrive"_s << icon("icloud.png");
        QTest::newRow("any case") << u"Dropbox"_s << icon("Dropbox.png");
        QTest::newRow("with a space") << u"google cloud storage"_s << icon("GoogleStorage.png");
        QTest::newRow("no entry") << u"protondrive"_s << icon("local.png");
        QTest::newRow("empty") << u""_s << icon("local.png");
    }
    void iconPathForType()
    {
        QFETCH(QString, typeName);
        QFETCH(QString, path);
        QCOMPARE(RemoteIcons::iconPathForType(typeName), path);
    }
};

// Paths are compared as text and no image is loaded, so the test needs no GUI application.
QTEST_GUILESS_MAIN(tst_RemoteIcons)
#include "tst_RemoteIcons.moc"
