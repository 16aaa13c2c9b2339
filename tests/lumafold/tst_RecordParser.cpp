/*
 * Checks how photo library records in JSON become PhotoAsset values and how their file names are
 * made fit for disk. Small builders put together master and asset records, and
 * RecordParser::parseAssets joins the two kinds through the master name that the asset refers to.
 * The table-driven tests vary one naming or typing rule per row, while pairsAndTheirFields sends a
 * mixed page through the parser in one go. The tests share no state, so they can run alone or in
 * any order.
 */
#include "lumafold/ICloudResult.h"
#include "lumafold/PhotoModels.h"
#include "lumafold/RecordParser.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumafold;

// The masterFields column carries Json values, and addColumn and QFETCH pass their values by meta
// type.
Q_DECLARE_METATYPE(lumafold::Json)

namespace {

// The fields go in as given, so callers wrap each one with value() to get the nesting the parser
// reads.
Json master(const std::string &name, Json fields)
{
    return Json::object({ { "recordType", "CPLMaster" }, { "recordName", name }, { "fields", fields } });
}

// The link to the master sits inside the fields, under masterRef.value.recordName. It is written
// last and so replaces a masterRef the caller put in; the caller's own object stays unchanged,
// since fields is taken by value.
Json asset(const std::string &name, const std::string &masterName, Json fields = Json::object())
{
    fields["masterRef"] = Json::object({ { "value", Json::object({ { "recordName", masterName } }) } });
    return Json::object({ { "recordType", "CPLAsset" }, { "recordName", name }, { "fields", fields } });
}

Json value(Json v)
{
    return Json::object({ { "value", v } });
}

} // namespace

class tst_RecordParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorTextForm()
    {
        const ICloudError error { ICloudErrorType::rateLimited, u"Rate limited"_s, 429 };
        QCOMPARE(error.toString(), u"ICloudError(ICloudErrorType.rateLimited: Rate limited)"_s);
    }

    void versionJsonRoundTrips()
    {
        // With nothing set, only the size is written: absent optional members leave no key behind,
        // not even a null. Reading that short form back must give an equal value.
        const AssetVersionInfo bare;
        QCOMPARE(QString::fromStdString(bare.toJson().dump()), u"{\"size\":0}"_s);
        QCOMPARE(AssetVersionInfo::fromJson(bare.toJson()), bare);
        // Versions are stored under a text key for each enumerator, here "thumb". Renaming such a
        // key would make stored maps unreadable, hence the check on the key besides the round
        // trip.
        VersionMap versions;
        versions[PhotoVersion::thumb] = AssetVersionInfo { 12, u"ck"_s, u"public.jpeg"_s };
        const Json stored = versionsToJson(versions);
        QVERIFY(stored.contains("thumb"));
        QCOMPARE(versionsFromJson(stored), versions);
    }

    void fileNames_data()
    {
        QTest::addColumn<Json>("masterFields");
        QTest::addColumn<QString>("recordName");
        QTest::addColumn<QString>("expected");
        // With no filenameEnc the record name is used: "-", "." and "/" each turn into "_", the
        // case is kept, and the movie type adds ".MOV". The dot has to go too, or part of the
        // record name would look like an extension.
        QTest::newRow("made up from the record name")
            << Json::object({ { "itemType", value("com.apple.quicktime-movie") } }) << u"AbC-12_x.y/zZ"_s
            << u"AbC_12_x_y_z.MOV"_s;
        // The Base64 text holds UTF-8 bytes, so the umlaut and the sharp s must survive decoding.
        // The extension comes from the decoded name; without an itemType a made-up name would end
        // in ".JPG".
        QTest::newRow("encrypted bytes") << Json::object(
            { { "filenameEnc",
                Json::object({ { "value", QByteArray("Grüße.HEIC").toBase64().toStdString() },
                               { "type", "ENCRYPTED_BYTES" } }) } })
                                         << u"M1"_s << u"Grüße.HEIC"_s;
        // A value that can't be decoded doesn't cost the asset: the name is built from the record
        // name and itemType, as if filenameEnc were absent.
        QTest::newRow("bad Base64 gives the made-up name") << Json::object(
            { { "filenameEnc", Json::object({ { "value", "**not base64**" }, { "type", "ENCRYPTED_BYTES" } }) },
              { "itemType", value("public.png") } }) << u"Master01"_s
                                                           << u"Master01.PNG"_s;
        QTest::newRow("no type reads as STRING")
            << Json::object({ { "filenameEnc", Json::object({ { "value", "IMG_0001.JPG" } }) } }) << u"M"_s
            << u"IMG_0001.JPG"_s;
        // An unknown encoding is not passed through as plain text, so "x" never shows up; the
        // made-up name takes ".JPG" because no itemType is given.
        QTest::newRow("unsupported encoding")
            << Json::object({ { "filenameEnc", Json::object({ { "value", "x" }, { "type", "ROT13" } }) } }) << u"M2"_s
            << u"M2.JPG"_s;
        // Both slashes and the one before "passwd" become "_", while the dots stay: the result is
        // a single component and no longer made of points alone.
        QTest::newRow("path separators become one component")
            << Json::object({ { "filenameEnc", value("../../etc/passwd") } }) << u"M"_s << u".._.._etc_passwd"_s;
        // The length 9 is needed: without it the string would end at the NUL and hold just three
        // characters. Backslash and NUL each become one "_".
        QTest::newRow("backslash and NUL")
            << Json::object({ { "filenameEnc", value(std::string("a\\b\0c.jpg", 9)) } }) << u"M"_s << u"a_b_c.jpg"_s;
        // Trimming trailing points leaves nothing of "..", so there is no usable name and the
        // made-up one takes over, with the extension from itemType.
        QTest::newRow("parent folder name is refused")
            << Json::object({ { "filenameEnc", value("..") }, { "itemType", value("public.heic") } }) << u"Rec"_s
            << u"Rec.HEIC"_s;
        // The device name is matched without regard to case and although an extension follows; a
        // leading "_" is enough to make it an ordinary name.
        QTest::newRow("Windows device name")
            << Json::object({ { "filenameEnc", value("con.jpg") } }) << u"M"_s << u"_con.jpg"_s;
        QTest::newRow("m4v video") << Json::object({ { "itemType", value("com.apple.m4v-video") } }) << u"V"_s
                                   << u"V.M4V"_s;
        QTest::newRow("unknown type") << Json::object({ { "itemType", value("public.tiff") } }) << u"T"_s << u"T.JPG"_s;
    }

    // Runs each row through parseAssets instead of a naming helper, so decoding, cleaning and the
    // fallback are tested together.
    void fileNames()
    {
        QFETCH(Json, masterFields);
        QFETCH(QString, recordName);
        QFETCH(QString, expected);
        // The asset stands before its master here, so pairing can't rely on the master having been
        // seen first. The page yields one result, as a master adds no entry of its own.
        const Json records
            = Json::array({ asset("A1", recordName.toStdString()), master(recordName.toStdString(), masterFields) });
        const QList<PhotoAsset> assets = RecordParser::parseAssets(records);
        QCOMPARE(assets.size(), 1);
        QCOMPARE(assets.first().filename, expected);
    }

    void safeComponents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: no usable name
        QTest::newRow("plain") << u"IMG_0001.HEIC"_s << u"IMG_0001.HEIC"_s;
        // Seven forbidden characters give seven underscores; they are replaced one for one, not
        // dropped or merged, and the extension's point stays.
        QTest::newRow("Windows-forbidden characters") << u"a<b>c:d\"e|f?g*h.jpg"_s << u"a_b_c_d_e_f_g_h.jpg"_s;
        QTest::newRow("separators and control") << u"a/b\\c\td"_s << u"a_b_c_d"_s;
        QTest::newRow("trailing points and spaces") << u"Holiday. . "_s << u"Holiday"_s;
        QTest::newRow("leading ones stay") << u" .hidden"_s << u" .hidden"_s;
        QTest::newRow("only points and spaces") << u". . ."_s << QString();
        QTest::newRow("parent folder") << u".."_s << QString();
        // Trimming has to come before the device check: "NUL. " only becomes "NUL" once the
        // trailing space and point are gone.
        QTest::newRow("device name after trimming") << u"NUL. "_s << u"_NUL"_s;
        // The limit is 255 characters: from 300 + 4 the stem is cut to 251, so that ".jpg" still
        // fits.
        QTest::newRow("long name keeps its extension")
            << QString(300, u'x') + u".jpg"_s << QString(251, u'x') + u".jpg"_s;
        // Here 254 + 3 characters are cut to 255, which leaves one space at the end. Trailing
        // spaces must therefore be trimmed after the cut as well, giving 254.
        QTest::newRow("cut leaves no trailing space") << QString(254, u'x') + u"  y"_s << QString(254, u'x');
    }

    void safeComponents()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // A missing result turns into an empty text, which is how the rows state that no name is
        // usable.
        QCOMPARE(RecordParser::safeComponent(name).value_or(QString()), expected);
    }

    void assetTypes_data()
    {
        QTest::addColumn<QString>("itemType");
        QTest::addColumn<bool>("movie");
        QTest::addColumn<QString>("extension");
        QTest::newRow("m4v") << u"com.apple.m4v-video"_s << true << u"M4V"_s;
        QTest::newRow("mpeg-4") << u"public.mpeg-4"_s << true << u"MP4"_s;
        QTest::newRow("tiff") << u"public.tiff"_s << false << u"JPG"_s;
        QTest::newRow("empty") << QString() << false << u"JPG"_s;
        // A raw type maps to its own extension and still counts as no movie. The two rows above
        // show that unlisted and empty types fall back to "JPG".
        QTest::newRow("nikon raw") << u"com.nikon.raw-image"_s << false << u"NEF"_s;
    }

    void assetTypes()
    {
        QFETCH(QString, itemType);
        QFETCH(bool, movie);
        QFETCH(QString, extension);
        // Compared as a yes or no, so the rows need no column of the enum type.
        QCOMPARE(RecordParser::assetTypeFromItemType(itemType) == AssetType::movie, movie);
        QCOMPARE(RecordParser::extensionFromItemType(itemType), extension);
    }

    // Sends one page with complete, partnerless, malformed and nameless records through the
    // parser. Two pairs, A1 with M1 and A3 with M3, must come out; a bad record may cost its own
    // pair but not the rest of the page.
    void pairsAndTheirFields()
    {
        const Json records = Json::array({
            master("M1",
                   Json::object({ { "itemType", value("public.heic") },
                                  { "resOriginalWidth", value(4032) },
                                  { "resOriginalHeight", value(3024) },
                                  { "resOriginalRes",
                                    value(Json::object(
                                        { { "size", 2048 }, { "fileChecksum", "c1" }, { "downloadURL", "u" } })) },
                                  { "resOriginalFileType", value("public.heic") },
                                  { "resOriginalVidComplRes", value(Json::object({ { "size", 99 } })) } })),
            asset("A1", "M1",
                  Json::object({ { "assetDate", value(1700000000000LL) },
                                 { "resJPEGThumbRes", value(Json::object({ { "size", 5 } })) },
                                 { "resJPEGThumbFileType", value("public.jpeg") } })),
            // Without a partner on this page: nothing.
            asset("A2", "M-elsewhere"),
            master("M3", Json::object()),
            // A wrong-typed field drops only its own pair.
            master("M4", Json::object({ { "resOriginalRes", value(Json::object({ { "size", "big" } })) } })),
            asset("A4", "M4"),
            asset("A3", "M3"),
            Json::object({ { "recordType", "CPLMaster" } }),
        });
        // M3 has no fields at all and still makes an asset, so missing fields are fine where
        // wrong-typed ones are not. The last record, a master without a name or fields, is passed
        // over.
        const QList<PhotoAsset> assets = RecordParser::parseAssets(records);
        QCOMPARE(assets.size(), 2);
        const PhotoAsset &first = assets.at(0);
        QCOMPARE(first.recordName, u"A1"_s);
        QCOMPARE(first.masterRecordName, u"M1"_s);
        // The asset's size is that of the original version, taken from size inside resOriginalRes.
        QCOMPARE(first.size, 2048);
        QCOMPARE(first.width, 4032);
        // Dates are milliseconds since the epoch, in UTC. A missing one, like addedDate below,
        // reads as 0 ms and not as an invalid date.
        QCOMPARE(first.assetDate, QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC));
        QCOMPARE(first.addedDate, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        // The video that comes with the original, resOriginalVidComplRes, is what marks the pair
        // as a live photo; it also becomes a version of its own.
        QVERIFY(first.isLivePhoto);
        QVERIFY(first.versions.count(PhotoVersion::livePhotoVideo));
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(first.versions.at(PhotoVersion::original), (AssetVersionInfo { 2048, u"c1"_s, u"public.heic"_s }));
        // The thumb comes from the asset record and the original from the master, so versions
        // merges both. Without a fileChecksum the checksum stays absent instead of becoming an
        // empty text.
        QCOMPARE(first.versions.at(PhotoVersion::thumb), (AssetVersionInfo { 5, std::nullopt, u"public.jpeg"_s }));
        QCOMPARE(assets.at(1).recordName, u"A3"_s);
        QCOMPARE(assets.at(1).assetDate.toMSecsSinceEpoch(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_RecordParser)
#include "tst_RecordParser.moc"
