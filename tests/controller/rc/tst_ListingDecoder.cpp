#include "controller/rc/ApiRequest.h"
#include "controller/rc/ListingDecoder.h"

#include "ListingDecoderCases.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// How the answer reads when it is decoded whole, entry by entry with FileItem::fromJson.
DecodedListing readWhole(const QByteArray &body)
{
    DecodedListing whole;
    const auto object = ApiRequest::decodeObject(body, &whole.error);
    if (!object)
        return whole;
    const QJsonValue list = object->value(u"list"_s);
    if (!list.isArray()) {
        whole.error = u"no list"_s;
        return whole;
    }
    for (const QJsonValue entry : list.toArray()) {
        auto item = entry.isObject() ? FileItem::fromJson(entry.toObject(), &whole.error) : std::nullopt;
        if (!item) {
            if (whole.error.isEmpty())
                whole.error = u"not an object"_s;
            whole.items.clear();
            return whole;
        }
        if (!item->ID)
            item->ID = item->Path;
        whole.items.append(*item);
    }
    return whole;
}

// With settle, each piece waits until the slices so far are decoded, so that the decoder takes their items
// in while the answer still arrives.
DecodedListing readInPieces(const QByteArray &body, const FileItem &folder, qsizetype pieceSize, bool settle = false)
{
    ListingDecoder decoder(folder);
    for (qsizetype at = 0; at < body.size(); at += pieceSize) {
        decoder.feed(body.mid(at, pieceSize));
        if (settle) {
            for (QFuture<DecodedListing> slice : decoder.slices())
                slice.waitForFinished();
        }
    }
    decoder.end();
    for (QFuture<DecodedListing> slice : decoder.slices())
        slice.waitForFinished();
    return decoder.assemble();
}

QString describe(const FileItem &item)
{
    QStringList hashes;
    if (item.Hashes) {
        for (auto it = item.Hashes->begin(); it != item.Hashes->end(); ++it)
            hashes << it.key() + u'=' + it.value();
    }
    return QStringList { item.ID.value_or(u"<none>"_s),
                         item.IsDir ? u"dir"_s : u"file"_s,
                         item.MimeType,
                         item.ModTime,
                         item.Name,
                         item.Path,
                         QString::number(item.Size),
                         item.Hashes ? hashes.join(u',') : u"<no hashes>"_s,
                         item.Dirty ? u"dirty"_s : u"clean"_s,
                         item.DisplayName.value_or(u"<none>"_s) }
        .join(u'|');
}

} // namespace

// The listing's decoder reads an answer exactly as reading it whole would, however it arrives.
class tst_ListingDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAsTheWholeAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        for (const ListingCase &listing : listingCases())
            QTest::newRow(listing.name) << listing.body << listing.ok;
    }
    void readsAsTheWholeAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        const DecodedListing whole = readWhole(body);
        QCOMPARE(whole.error.isEmpty(), ok);
        FileItem folder;
        folder.Remote = u"r"_s;
        folder.Path = u"p"_s;
        for (const qsizetype pieceSize : { qsizetype(1), qsizetype(7), body.size() + 1 }) {
            const DecodedListing decoded = readInPieces(body, folder, pieceSize);
            QVERIFY2(decoded.error.isEmpty() == ok,
                     qPrintable(u"pieces of "_s + QString::number(pieceSize) + u": "_s + decoded.error));
            if (!ok) {
                QVERIFY(decoded.items.isEmpty());
                QVERIFY2(decoded.error.startsWith(u"FormatException: "_s) || decoded.error.startsWith(u"FileItem: "_s),
                         qPrintable(decoded.error));
                continue;
            }
            QCOMPARE(decoded.items.size(), whole.items.size());
            for (qsizetype i = 0; i < whole.items.size(); ++i) {
                QCOMPARE(describe(decoded.items[i]), describe(whole.items[i]));
                QCOMPARE(decoded.items[i].Remote, folder.Remote);
                QVERIFY(decoded.items[i].parent);
                QCOMPARE(decoded.items[i].parent->Path, folder.Path);
            }
        }
    }

    // An optional text that the answer gives keeps its value, also when it is empty; one it leaves out or
    // gives as null stays absent. An item without an id takes its path as its id, one with an empty id not.
    void optionalTextsKeepWhetherGiven_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("remote");
        const QString none = u"<none>"_s;
        QTest::newRow("left out") << QByteArray() << u"p/n"_s << none << none;
        QTest::newRow("null") << QByteArray(R"("ID":null,"DisplayName":null,"Remote":null)") << u"p/n"_s << none
                              << none;
        QTest::newRow("empty") << QByteArray(R"("ID":"","DisplayName":"","Remote":"")") << QString() << QString()
                               << QString();
        QTest::newRow("given") << QByteArray(R"("ID":"i","DisplayName":"Shown","Remote":"x")") << u"i"_s << u"Shown"_s
                               << u"x"_s;
    }
    void optionalTextsKeepWhetherGiven()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, id);
        QFETCH(QString, displayName);
        QFETCH(QString, remote);
        const QByteArray body = listingAnswer({ listingEntry(fields) });
        FileItem folder;
        folder.Remote = u"r"_s;
        const DecodedListing whole = readWhole(body);
        const DecodedListing inPieces = readInPieces(body, folder, 7);
        QVERIFY(whole.error.isEmpty());
        QVERIFY(inPieces.error.isEmpty());
        for (const FileItem &item : { whole.items.value(0), inPieces.items.value(0) }) {
            QCOMPARE(item.ID.value_or(u"<none>"_s), id);
            QCOMPARE(item.ID.has_value() && item.ID->isEmpty(), id.isEmpty());
            QCOMPARE(item.DisplayName.value_or(u"<none>"_s), displayName);
            QCOMPARE(item.DisplayName.has_value(), displayName != u"<none>"_s);
        }
        // Read whole, the entry's own remote is kept; the listing ties every item to the listed folder's.
        QCOMPARE(whole.items.value(0).Remote.value_or(u"<none>"_s), remote);
        QCOMPARE(inPieces.items.value(0).Remote, folder.Remote);
    }

    // Neighbouring entries of the same type or time share one text, also where the answer was cut into
    // slices between them: a large listing keeps each run of equal texts once, not once in every slice.
    void neighboursShareTextsAcrossSlices_data()
    {
        QTest::addColumn<bool>("settle");
        QTest::newRow("slices decoded side by side") << false;
        QTest::newRow("slices taken in while the answer arrives") << true;
    }
    void neighboursShareTextsAcrossSlices()
    {
        QFETCH(bool, settle);
        // Three runs of times, each longer than a slice; the type is the same throughout but for one entry
        // in the middle, after which the type is a new text again.
        const QByteArray times[] = { "2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z", "2024-01-03T00:00:00Z" };
        QList<QByteArray> entries;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray type = i == 1500 ? "image/png" : "text/plain";
            entries << listingEntry("\"Name\":\"f-" + QByteArray::number(i) + "\",\"ModTime\":\"" + times[i / 1000]
                                    + "\",\"MimeType\":\"" + type + "\"");
        }
        FileItem folder;
        folder.Remote = u"r"_s;
        const QByteArray body = listingAnswer(entries);
        for (const DecodedListing &decoded :
             { readInPieces(body, folder, 4 * 1024, settle), ListingDecoder::decode(body, folder) }) {
            QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
            QCOMPARE(decoded.items.size(), 3000);
            QSet<const QChar *> timeTexts;
            QSet<const QChar *> typeTexts;
            for (int i = 0; i < 3000; ++i) {
                const FileItem &item = decoded.items[i];
                QCOMPARE(item.ModTime, QString::fromLatin1(times[i / 1000]));
                QCOMPARE(item.MimeType, i == 1500 ? u"image/png"_s : u"text/plain"_s);
                timeTexts.insert(item.ModTime.constData());
                typeTexts.insert(item.MimeType.constData());
            }
            QCOMPARE(timeTexts.size(), 3);
            QCOMPARE(typeTexts.size(), 3);
        }
    }

    // A large listing is read in many slices side by side; the items keep the answer's order, and an
    // entry that fails anywhere fails the whole listing, also after the slices before it were taken in.
    void largeListingKeepsItsOrder_data()
    {
        QTest::addColumn<bool>("settle");
        QTest::newRow("slices decoded side by side") << false;
        QTest::newRow("slices taken in while the answer arrives") << true;
    }
    void largeListingKeepsItsOrder()
    {
        QFETCH(bool, settle);
        QList<QByteArray> entries;
        for (int i = 0; i < 20000; ++i) {
            const QByteArray name = "f-" + QByteArray::number(i) + "-\xc3\xbc.txt";
            entries << listingEntry("\"Name\":\"" + name + "\",\"Path\":\"d/" + name
                                    + "\",\"Size\":" + QByteArray::number(i));
        }
        FileItem folder;
        folder.Remote = u"r"_s;
        const QByteArray body = listingAnswer(entries);
        const DecodedListing decoded = readInPieces(body, folder, 16 * 1024, settle);
        QVERIFY(decoded.error.isEmpty());
        QCOMPARE(decoded.items.size(), 20000);
        for (int i = 0; i < 20000; ++i) {
            QCOMPARE(decoded.items[i].Size, i);
            QCOMPARE(decoded.items[i].Name, u"f-"_s + QString::number(i) + u"-ü.txt"_s);
        }
        QCOMPARE(ListingDecoder::decode(body, folder).items.size(), 20000);

        entries[15000] = listingEntry("\"Size\":\"big\"");
        for (const DecodedListing &failed : { ListingDecoder::decode(listingAnswer(entries), folder),
                                              readInPieces(listingAnswer(entries), folder, 16 * 1024, settle) }) {
            QCOMPARE(failed.error, u"FileItem: \"Size\" is missing or not a number"_s);
            QVERIFY(failed.items.isEmpty());
        }
        // A second "list" replaces the first, also when the first one's items were taken in already.
        const QByteArray twice = body.chopped(1) + ",\"list\":[" + listingEntry("\"Name\":\"only\",\"Size\":1") + "]}";
        const DecodedListing replaced = readInPieces(twice, folder, 16 * 1024, settle);
        QVERIFY2(replaced.error.isEmpty(), qPrintable(replaced.error));
        QCOMPARE(replaced.items.size(), 1);
        QCOMPARE(replaced.items.first().Name, u"only"_s);
    }
};

QTEST_GUILESS_MAIN(tst_ListingDecoder)
#include "tst_ListingDecoder.moc"
