/*
 * Checks how backend descriptions in rclone's JSON become ProviderItem and Option values, and how
 * getNewRemoteProviderItems turns a catalogue of them into the offers for a new remote. Two slots
 * use the catalogue of a running rclone, which initTestCase fetches once into m_realCatalogue; Qt
 * Test runs it first and skips the other slots if it fails. The remaining slots build small
 * catalogues with option, backend and read, so their exact counts do not depend on the rclone in
 * use.
 */
#include "model/NewRemoteProviderItem.h"
#include "model/ProviderItem.h"
#include "support/RcloneDaemon.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds the four keys Option::fromJson insists on (Name, Help, Type, Required) plus two flags.
// There is no default, no example list and no provider, so tests can check what their absence
// gives.
QJsonObject option(const QString &name, const QString &help = u"Help."_s)
{
    return QJsonObject { { u"Name"_s, name },      { u"Help"_s, help },        { u"Type"_s, u"string"_s },
                         { u"Required"_s, false }, { u"IsPassword"_s, false }, { u"Advanced"_s, false } };
}

QJsonObject backend(const QString &name, const QJsonArray &options = {})
{
    return QJsonObject { { u"Name"_s, name },
                         { u"Description"_s, QString(name + u" backend"_s) },
                         { u"Options"_s, options } };
}

// QVERIFY leaves its function with a plain return and cannot be used where a value has to be
// returned, so an unreadable backend ends the whole run through qFatal.
ProviderItem read(const QJsonObject &json)
{
    const auto item = ProviderItem::fromJson(json);
    if (!item)
        qFatal("backend not readable");
    return *item;
}

} // namespace

// m_realCatalogue is filled before the first test slot and not assigned again, so the slots that
// use it do not depend on each other's order.
class tst_ProviderCatalogue : public QObject
{
    Q_OBJECT

    QList<ProviderItem> m_realCatalogue;

private Q_SLOTS:
    void initTestCase()
    {
        // The daemon is local to this function: once the list is copied into m_realCatalogue, no
        // slot needs it any more.
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        // Starting at 0 makes the check for 200 fail if the call leaves the status untouched.
        int status = 0;
        const QJsonArray providers = rclone.call(u"config/providers"_s, {}, &status).value(u"providers"_s).toArray();
        QCOMPARE(status, 200);
        for (const QJsonValue &entry : providers) {
            // One backend that cannot be read fails the whole run, with its name as the message.
            const auto item = ProviderItem::fromJson(entry.toObject());
            QVERIFY2(item, qPrintable(entry.toObject().value(u"Name"_s).toString()));
            m_realCatalogue.append(*item);
        }
        // A lower bound, not an exact number, since the count of backends differs between rclone
        // versions.
        QVERIFY(m_realCatalogue.size() > 30);
    }

    void realCatalogueIsAdjustedForTheForms()
    {
        // Gives the end iterator when the name is missing, so each result is compared with cend()
        // before it is dereferenced.
        const auto find = [&](const QString &name) {
            return std::find_if(m_realCatalogue.cbegin(), m_realCatalogue.cend(),
                                [&](const ProviderItem &item) { return item.name == name; });
        };
        const auto dropbox = find(u"dropbox"_s);
        QVERIFY(dropbox != m_realCatalogue.cend());
        // Reading the dropbox backend appends this option behind the ones rclone reports, which is
        // why last() finds it.
        const Option &business = dropbox->options.last();
        QCOMPARE(business.name, u"dropbox_business"_s);
        QCOMPARE(business.fieldName, u"dropbox_business"_s);
        QCOMPARE(business.defaultStr, u"false"_s);
        QCOMPARE(business.controller, u"false"_s);
        QCOMPARE(business.type, u"bool"_s);
        // The examples are unset here, not an empty list as for an option read from JSON without
        // that key (see optionReading).
        QVERIFY(business.advanced && !business.required && !business.isPassword && !business.examples);
        QVERIFY(dropbox->option(u"client_id"_s)->advanced);
        QVERIFY(dropbox->option(u"client_secret"_s)->advanced);

        const auto s3 = find(u"s3"_s);
        QVERIFY(s3 != m_realCatalogue.cend());
        QVERIFY(s3->option(u"provider"_s)->required);
        // option() gives a null pointer for an unknown name, hence the pointer check ahead of the
        // fields. The option counts as modified straight after reading, with true as its value.
        const Option *noCheckBucket = s3->option(u"no_check_bucket"_s);
        QVERIFY(noCheckBucket && !noCheckBucket->advanced && noCheckBucket->modified);
        QCOMPARE(noCheckBucket->controller, u"true"_s);
        // Only dropbox gets the extra option.
        QVERIFY(!s3->option(u"dropbox_business"_s));
    }

    void realCatalogueOffersTheS3VendorsAndUnlistedBackendsLast()
    {
        const QList<NewRemoteProviderItem> offers = getNewRemoteProviderItems(m_realCatalogue);
        QStringList vendors;
        for (const NewRemoteProviderItem &offer : offers) {
            // Offers of all S3 vendors carry the backend name s3; the vendor itself is found in
            // providerInfo.name.
            if (offer.name == u"s3"_s)
                vendors.append(offer.providerInfo.name);
        }
        for (const QString &vendor : { u"AWS"_s, u"Wasabi"_s, u"Cloudflare"_s, u"Minio"_s })
            QVERIFY2(vendors.contains(vendor), qPrintable(vendor));

        // Backends the table names come first; the rest follow with generic rows.
        qsizetype firstGeneric = -1;
        // From the first generic row on, each later one has to be generic too. Known, known,
        // Unknown, Unknown passes; known, Unknown, known fails at index 2.
        for (qsizetype i = 0; i < offers.size(); ++i) {
            const bool generic = offers.at(i).providerInfo.category == RemoteCategory::Unknown;
            if (generic && firstGeneric < 0)
                firstGeneric = i;
            if (firstGeneric >= 0)
                QVERIFY2(generic, qPrintable(offers.at(i).providerInfo.displayName));
        }
        // Without a generic row firstGeneric is still -1, which is no valid index; starting at
        // size() skips the loop instead.
        for (qsizetype i = firstGeneric < 0 ? offers.size() : firstGeneric; i < offers.size(); ++i)
            QCOMPARE(offers.at(i).providerInfo.displayName, offers.at(i).name);
    }

    void optionReading()
    {
        // The line break in the help text is expected to become a single space.
        QJsonObject twoLines = option(u"endpoint"_s, u"First line.\nSecond line."_s);
        const auto read = Option::fromJson(twoLines);
        QVERIFY(read);
        QCOMPARE(read->help, u"First line. Second line."_s);
        QCOMPARE(read->fieldName, QString());
        QCOMPARE(read->defaultStr, QString());
        // A missing example list reads as a list that is set but empty; comparing with an unset
        // optional would fail.
        QCOMPARE(read->examples, std::optional<QList<Example>>(QList<Example> {}));
        QVERIFY(!read->groups && !read->provider);

        for (const QString &required : { u"Name"_s, u"Help"_s, u"Type"_s, u"Required"_s }) {
            // Starts from a complete option in each round, so exactly one key is missing. One
            // unreadable option also makes the backend holding it unreadable.
            QJsonObject broken = option(u"x"_s);
            broken.remove(required);
            QVERIFY2(!Option::fromJson(broken), qPrintable(required));
            QVERIFY(!ProviderItem::fromJson(backend(u"ftp"_s, { broken })));
        }
        QJsonObject noDescription = backend(u"ftp"_s);
        noDescription.remove(u"Description"_s);
        QVERIFY(!ProviderItem::fromJson(noDescription));
    }

    void dropboxOfFiveOptionsGetsSix()
    {
        // Five options go in and six come out, the added one last.
        QJsonArray five;
        for (int i = 0; i < 5; ++i)
            five.append(option(u"opt%1"_s.arg(i)));
        const ProviderItem dropbox = read(backend(u"dropbox"_s, five));
        QCOMPARE(dropbox.options.size(), 6);
        QCOMPARE(dropbox.options.last().name, u"dropbox_business"_s);
        QCOMPARE(dropbox.options.last().defaultStr, u"false"_s);
    }

    void spec48OffersOfAliasS3AndProtondrive()
    {
        const QList<ProviderItem> catalogue { read(backend(u"alias"_s, { option(u"remote"_s) })),
                                              read(backend(u"s3"_s, { option(u"provider"_s), option(u"region"_s) })),
                                              read(backend(u"protondrive"_s)) };
        const QList<NewRemoteProviderItem> offers = getNewRemoteProviderItems(catalogue);
        // One row for alias, one for iCloud Photos and 46 for s3. The loop below finds s3 in rows
        // 2 to 47, so protondrive adds no row although it is in the catalogue.
        QCOMPARE(offers.size(), 48);
        QCOMPARE(offers.at(0).providerInfo.displayName, u"Alias"_s);
        QCOMPARE(offers.at(1).providerInfo.displayName, u"iCloud Photos"_s);
        QCOMPARE(offers.at(1).description, u"Access iCloud Photos library"_s);
        QCOMPARE(offers.at(1).prefix, u"lumafold"_s);
        // The iCloud Photos offer has no entry in this catalogue behind it and so brings no
        // options.
        QVERIFY(offers.at(1).options.isEmpty());
        for (qsizetype i = 2; i < offers.size(); ++i) {
            QCOMPARE(offers.at(i).name, u"s3"_s);
            QCOMPARE(offers.at(i).providerInfo.category, RemoteCategory::S3Compatible);
        }
    }

    void unknownBackendIsOfferedLastWithItsOwnName()
    {
        // The unknown backend is passed first on purpose: its last place then cannot come from the
        // input order. The three rows are alias, iCloud Photos and newfangled.
        const QList<NewRemoteProviderItem> offers
            = getNewRemoteProviderItems({ read(backend(u"newfangled"_s)), read(backend(u"alias"_s)) });
        QCOMPARE(offers.size(), 3);
        QCOMPARE(offers.last().providerInfo.displayName, u"newfangled"_s);
        QCOMPARE(offers.last().providerInfo.baseProvider, u"newfangled"_s);
        QCOMPARE(offers.last().providerInfo.category, RemoteCategory::Unknown);
        // Without any catalogue only the iCloud Photos offer is left.
        QCOMPARE(getNewRemoteProviderItems({}).size(), 1);
    }

    void clonesAreIndependent()
    {
        const QList<ProviderItem> catalogue { read(backend(u"s3"_s, { option(u"provider"_s), option(u"region"_s) })) };
        QList<NewRemoteProviderItem> offers = getNewRemoteProviderItems(catalogue);
        // Drops the iCloud Photos row, so that indexes 0 and 1 are two vendors built from the same
        // s3 entry.
        offers.removeIf([](const NewRemoteProviderItem &offer) { return offer.name != u"s3"_s; });
        QVERIFY(offers.size() > 2);
        // Both clones descend from one backend description. If they shared their options, the edit
        // of region below would show up in the other clone and in the offer itself.
        NewRemoteProviderItem aws = offers.at(0).deepCloneForDialog();
        NewRemoteProviderItem other = offers.at(1).deepCloneForDialog();
        // option() points into the clone, so writing through it changes the clone. The name has to
        // exist, as the pointer is used unchecked.
        aws.option(u"region"_s)->controller = u"eu-west-1"_s;
        aws.option(u"region"_s)->modified = true;
        QCOMPARE(other.option(u"region"_s)->controller, QString());
        QVERIFY(!offers.at(0).option(u"region"_s)->modified);
        QCOMPARE(aws.providerInfo, offers.at(0).providerInfo);

        // A copy starts its edit again from the default but keeps whether it was changed.
        const Option copied = aws.option(u"region"_s)->copy();
        // The edit eu-west-1 is gone; the default is empty because the helper option() sets none.
        QCOMPARE(copied.controller, QString());
        QVERIFY(copied.modified);
    }
};

QTEST_GUILESS_MAIN(tst_ProviderCatalogue)
#include "tst_ProviderCatalogue.moc"
