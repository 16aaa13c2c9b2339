/*
 * Pins down how the model types read JSON, compare, copy and hide secrets. JSON objects go into
 * the fromJson functions, and the results are checked field by field, since equality leaves some
 * fields out on purpose. Other tests build values by hand and put them through copies, moves and
 * list growth, because items and connections are held in lists and must not share later changes.
 * The last test derives a compared row's verdict from its two sides. Each test builds its own
 * values, so order does not matter.
 */
#include "model/CompareItem.h"
#include "model/ConnectionInfo.h"
#include "model/FileItem.h"
#include "model/RemoteItem.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
using Hashes = std::optional<QMap<QString, QString>>;
}

// The value types of the remote-control client: listing entries, remotes, connections, compared rows.
class tst_ApiModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two rows are readable and share the same base keys; the others each break one rule, by
    // leaving out a required key or giving one the wrong type.
    void fileItemReading_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        // Left without braces, so that a row can close the object at once or add optional keys
        // first.
        const QByteArray base
            = R"("Path":"a/b","Name":"b","Size":3,"MimeType":"text/plain","ModTime":"t","IsDir":false)";
        QTest::newRow("minimal") << "{" + base + "}" << true;
        QTest::newRow("optional keys") << "{" + base + R"(,"ID":"x","Hashes":{"md5":"f"},"Dirty":true})" << true;
        // A required key that is missing refuses the whole item; Size does not quietly become 0.
        QTest::newRow("missing Size") << QByteArray(
            R"({"Path":"a","Name":"a","MimeType":"","ModTime":"","IsDir":true})")
                                      << false;
        // Optional keys may be absent, but once present they must be well typed: one hash that is
        // a number refuses the item.
        QTest::newRow("hash not text") << "{" + base + R"(,"Hashes":{"md5":1}})" << false;
        QTest::newRow("IsDir as text") << QByteArray(
            R"({"Path":"a","Name":"a","Size":1,"MimeType":"","ModTime":"","IsDir":"no"})")
                                       << false;
    }
    void fileItemReading()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        QString error;
        const auto item = FileItem::fromJson(QJsonDocument::fromJson(body).object(), &error);
        QCOMPARE(item.has_value(), readable);
        // The error text is set exactly when no item comes back, so callers can rely on either
        // sign.
        QCOMPARE(error.isEmpty(), readable);
        // Both readable rows hold the base values, so these can be fixed here. Reading leaves
        // parent unset: the JSON body has no key for it.
        if (item) {
            QCOMPARE(item->Path, u"a/b"_s);
            QCOMPARE(item->Size, 3);
            QVERIFY(!item->parent);
        }
    }

    // A listing item's optional texts read, compare and convert as std::optional<QString> does, for every
    // pair of an absent text, a present null one, an empty one and a word.
    void optionalTextActsAsStdOptional()
    {
        const QList<std::pair<const char *, std::optional<QString>>> values {
            { "absent", std::nullopt },
            { "null", std::optional<QString>(QString()) },
            { "empty", std::optional<QString>(u""_s) },
            { "word", std::optional<QString>(u"a"_s) },
        };
        for (const auto &[name, value] : values) {
            FileItem item;
            item.ID = value;
            // The two members are set in different ways: ID from a std::optional, DisplayName from
            // a plain QString followed by reset() for the absent case. Both ways must end in the
            // same state.
            item.DisplayName = value ? *value : QString();
            if (!value)
                item.DisplayName.reset();
            QVERIFY2(item.ID.has_value() == value.has_value(), name);
            QVERIFY2(item.DisplayName.has_value() == value.has_value(), name);
            // The fallback may show for the absent text alone; a present null or empty text must
            // come back as itself, not as "-".
            QVERIFY2(item.ID.value_or(u"-"_s) == value.value_or(u"-"_s), name);
            QVERIFY2(std::optional<QString>(item.ID) == value, name);
            QVERIFY2((item.ID == std::nullopt) == !value, name);
            // Runs through 16 pairs. QString counts null and empty as equal, so "null" equals
            // "empty", but neither equals "absent": presence is compared as well as text.
            for (const auto &[otherName, other] : values) {
                OptionalText otherText = other;
                // Held in a named variable, because the macros below use its constData() and the
                // bytes must still exist then.
                const QByteArray pair = QByteArray(name) + " and " + otherName;
                QVERIFY2((item.ID == otherText) == (value == other), pair.constData());
                QVERIFY2((item.ID == other) == (value == other), pair.constData());
            }
        }
    }

    // An item's display name and hashes keep whether they are present, and what they hold, through the
    // copies, moves and list growth a listing puts its items through; a copy is its own, not the original's.
    void rareFieldsKeepTheirValue_data()
    {
        // Absent and present-but-empty are separate rows for both fields, since storage that
        // treats empty as "not there" would pass with ordinary values alone.
        QTest::addColumn<std::optional<QString>>("displayName");
        QTest::addColumn<Hashes>("hashes");
        const QMap<QString, QString> one { { u"md5"_s, u"f00"_s } };
        const QMap<QString, QString> none;
        QTest::newRow("absent") << std::optional<QString>() << Hashes();
        QTest::newRow("null name, empty hashes") << std::optional<QString>(QString()) << Hashes(none);
        QTest::newRow("empty name, one hash") << std::optional<QString>(u""_s) << Hashes(one);
        QTest::newRow("name, empty hashes") << std::optional<QString>(u"Shown"_s) << Hashes(none);
    }
    void rareFieldsKeepTheirValue()
    {
        QFETCH(std::optional<QString>, displayName);
        // QFETCH is a macro, and the comma in the map's type would split its arguments; the alias
        // Hashes avoids that.
        QFETCH(Hashes, hashes);
        // A null name given reads as an empty one, as with the other optional texts.
        const std::optional<QString> expectedName
            = displayName ? std::optional<QString>(displayName->isNull() ? u""_s : *displayName) : std::nullopt;
        // Compares one item with the row's values in each way the members can be read. The step
        // text tells which copy or move went wrong. A failed QVERIFY2 returns from the lambda
        // alone, so the later steps still run.
        const auto check = [&](const FileItem &item, const char *step) {
            QVERIFY2(item.DisplayName.has_value() == displayName.has_value(), step);
            QVERIFY2(std::optional<QString>(item.DisplayName) == expectedName, step);
            QVERIFY2(item.DisplayName == expectedName, step);
            QVERIFY2(item.DisplayName.value_or(u"-"_s) == expectedName.value_or(u"-"_s), step);
            // Also runs with no name present, where -> must give a null text. A present name is
            // never null here, even if it was given as null, so isNull() mirrors absence.
            QVERIFY2(item.DisplayName->isNull() == !displayName, step);
            QVERIFY2(item.Hashes.has_value() == hashes.has_value(), step);
            QVERIFY2(Hashes(item.Hashes) == hashes, step);
            // Likewise -> on absent hashes must give an empty map, with size 0.
            QVERIFY2(item.Hashes->size() == (hashes ? hashes->size() : 0), step);
        };

        FileItem item;
        item.Name = u"n"_s;
        item.DisplayName = displayName;
        if (hashes)
            item.Hashes = *hashes;
        check(item, "set");

        FileItem copied(item);
        check(copied, "copied");
        // The target already holds a name and hashes, so assignment has to replace them, and in
        // the "absent" row clear them, instead of filling empty places.
        FileItem assigned;
        assigned.DisplayName = u"other"_s;
        assigned.Hashes = QMap<QString, QString> { { u"sha1"_s, u"x"_s } };
        assigned = copied;
        check(assigned, "assigned over other values");
        // The original changed after the copies: they keep what they had.
        item.DisplayName = u"changed"_s;
        // Clearing the original's hashes must not reach the two copies, even if they shared
        // storage until now.
        item.Hashes = std::nullopt;
        check(copied, "copy after the original changed");
        check(assigned, "assigned after the original changed");

        // A thousand appends make the list reallocate many times, which moves the items already in
        // it. The last item is moved in, so copied is not used after that.
        QList<FileItem> list;
        for (int i = 0; i < 1000; ++i)
            list.append(copied);
        list.append(std::move(copied));
        for (const FileItem &held : std::as_const(list))
            check(held, "in a grown list");
        // The list's last item gives up its content here, so the list is no longer read and the
        // checks go to moved.
        FileItem moved(std::move(list.last()));
        check(moved, "moved out of the list");
        moved.DisplayName.reset();
        moved.Hashes.reset();
        QVERIFY(!moved.DisplayName && !moved.Hashes);
    }

    void remoteItemEquality()
    {
        RemoteItem a { u"gdrive"_s, u"drive"_s };
        RemoteItem b = a;
        // Display name and options take no part in equality, and the hash has to agree with that:
        // equal items with different hashes would get lost in a QHash or QSet. The provider, set
        // further down, does count.
        b.displayName = u"Drive"_s;
        b.options = QVariantMap { { u"pass"_s, u"obscured-secret"_s } };
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.provider = u"x"_s;
        QVERIFY(!(a == b));
        QCOMPARE(b.getOption(u"pass"_s).toString(), u"obscured-secret"_s);
        // Options can hold passwords, so the text form must leave their values out, while
        // getOption still returns them.
        QVERIFY(!b.toString().contains(u"obscured-secret"_s));
        // Nothing has been loaded about this remote, so an unknown feature reads as false and the
        // hashes as an empty list.
        QVERIFY(!b.getFeature(u"About"_s));
        QVERIFY(b.getHashes().isEmpty());
        const RemoteItem photos = RemoteItem::createSynthetic(u"iCloud Photos"_s);
        QCOMPARE(photos.remoteType, u"lumafold"_s);
    }

    void connectionInfo()
    {
        // An empty object is valid input and yields the defaults: a local address, account login
        // on and certificate checks on.
        const ConnectionInfo defaults = ConnectionInfo::fromJson({});
        QCOMPARE(defaults.remoteAddress, u"http://127.0.0.1:5572"_s);
        QVERIFY(defaults.useAccount);
        QVERIFY(!defaults.disableSSLVerification);
        // The name decides here: "Embedded Rclone" makes the connection internal although the JSON
        // says false. The other keys are still read as given.
        const ConnectionInfo embedded = ConnectionInfo::fromJson({ { u"displayName"_s, u"Embedded Rclone"_s },
                                                                   { u"isInternal"_s, false },
                                                                   { u"disableSSLVerification"_s, true } });
        QVERIFY(embedded.isInternal);
        QVERIFY(embedded.disableSSLVerification);

        ConnectionInfo a = ConnectionInfo::fromJson({ { u"password"_s, u"s3cret"_s }, { u"displayName"_s, u"n"_s } });
        // The system name is normalised when set: "darwin" goes in and "macos" comes out, which is
        // also the form written to JSON below.
        a.setOs(u"darwin"_s);
        QCOMPARE(a.os(), u"macos"_s);
        a.isConnected = true;
        // copy() starts a connection afresh; a plain copy is the same value.
        const ConnectionInfo fresh = ConnectionInfo::copy(a);
        QVERIFY(!fresh.isConnected);
        // One is connected and the other isn't, yet they are equal: isConnected is run-time state
        // and stays out of the comparison. That is why the tests check it separately.
        QCOMPARE(fresh, a);
        ConnectionInfo b = a;
        QVERIFY(b.isConnected);
        QCOMPARE(a, b);
        b.rcloneVersion = u"v2"_s;
        QVERIFY(!(a == b));
        // The password is left out of the text form; it does appear in toJson() and toJsonText(),
        // which are for storing.
        QVERIFY(!a.toString().contains(u"s3cret"_s));

        // A changed copy leaves the original as it was.
        ConnectionInfo saved = a;
        saved.password = u"edited"_s;
        QCOMPARE(a.password, u"s3cret"_s);
        QCOMPARE(saved.toJson().value(u"password"_s).toString(), u"edited"_s);
        // Compared byte for byte, so the key order is part of the contract. It isn't alphabetical,
        // the order QJsonObject would give. isConnected is missing because it isn't stored, and
        // unset texts are written as "".
        QCOMPARE(saved.toJsonText(),
                 QByteArray(R"({"isInternal":false,"disableSSLVerification":false,"displayName":"n",)"
                            R"("remoteAddress":"http://127.0.0.1:5572","userName":"","password":"edited",)"
                            R"("useAccount":true,"os":"macos","rcloneVersion":""})"));
        // Serialising leaves the object as it was.
        const ConnectionInfo before = saved;
        // The result is dropped on purpose; the call is here for its effect on saved, which must
        // be none.
        saved.toJsonText();
        QCOMPARE(saved, before);
    }

    // A list that detaches copies its connections with every field, the unstored flag included.
    void connectionInfoCopiesInAListDetach()
    {
        // The fields get values unlike the defaults, for example useAccount false, so that a field
        // forgotten in copying would show up.
        ConnectionInfo full;
        full.isInternal = true;
        full.disableSSLVerification = true;
        full.displayName = u"nas"_s;
        full.remoteAddress = u"https://nas:5572"_s;
        full.userName = u"u"_s;
        full.password = u"p"_s;
        full.useAccount = false;
        full.setOs(u"linux"_s);
        full.rcloneVersion = u"v1.60.1"_s;
        full.isConnected = true;
        QList<ConnectionInfo> list { full };
        // Shares its data with list until the next line writes through list[0]; without this
        // second owner no copy would be made.
        const QList<ConnectionInfo> shared = list;
        list[0].displayName = u"renamed"_s; // detaches: the elements are copied
        const ConnectionInfo &kept = shared.at(0);
        QCOMPARE(kept, full);
        // Needs its own check, as the comparison above would pass with the flag lost.
        QVERIFY(kept.isConnected);
        QCOMPARE(kept.os(), u"linux"_s);
        QCOMPARE(list.at(0).displayName, u"renamed"_s);
        QVERIFY(list.at(0).isConnected);
        QCOMPARE(list.at(0).password, u"p"_s);
        QCOMPARE(list.at(0).remoteAddress, u"https://nas:5572"_s);
        QVERIFY(!list.at(0).useAccount && list.at(0).disableSSLVerification && list.at(0).isInternal);
    }

    // The left side is fixed at size 1 and hash "h", so each row states just what differs on the
    // right. Size and hash have no effect where the right side is missing.
    void verdicts_data()
    {
        QTest::addColumn<bool>("hasLeft");
        QTest::addColumn<bool>("hasRight");
        QTest::addColumn<qint64>("rightSize");
        QTest::addColumn<QString>("rightHash");
        QTest::addColumn<bool>("folderRow");
        QTest::addColumn<int>("verdict");
        // The verdict names the side that lacks the file: left only means copy to the right, and
        // the next row is its mirror.
        QTest::newRow("left only") << true << false << qint64(1) << u"h"_s << false
                                   << int(FileComparisonType::copyToRight);
        QTest::newRow("right only") << false << true << qint64(1) << u"h"_s << false
                                    << int(FileComparisonType::copyToLeft);
        QTest::newRow("equal") << true << true << qint64(1) << u"h"_s << false << int(FileComparisonType::equal);
        QTest::newRow("size differs") << true << true << qint64(2) << u"h"_s << false
                                      << int(FileComparisonType::notEqual);
        QTest::newRow("hash differs") << true << true << qint64(1) << u"g"_s << false
                                      << int(FileComparisonType::notEqual);
        // Size and hash both differ, yet the verdict is none: a folder row is not judged by them.
        QTest::newRow("folder row") << true << true << qint64(2) << u"g"_s << true << int(FileComparisonType::none);
    }
    void verdicts()
    {
        QFETCH(bool, hasLeft);
        QFETCH(bool, hasRight);
        QFETCH(qint64, rightSize);
        QFETCH(QString, rightHash);
        QFETCH(bool, folderRow);
        QFETCH(int, verdict);
        CompactFileItem left { u"1"_s, u"f"_s, false, 1, {}, u"f"_s, {}, u"h"_s };
        // Copied from the left, so that size and hash, set next, are the only possible
        // differences.
        CompactFileItem right = left;
        right.Size = rightSize;
        right.Hash = rightHash;
        const CompareItem row(hasLeft ? std::optional(left) : std::nullopt,
                              hasRight ? std::optional(right) : std::nullopt, folderRow);
        // The constructor works out the type, and it must be set for each row: "no verdict" is the
        // value none, not an empty optional. The casts match the int column.
        QCOMPARE(int(*row.type), verdict);
    }
};

QTEST_GUILESS_MAIN(tst_ApiModels)
#include "tst_ApiModels.moc"
