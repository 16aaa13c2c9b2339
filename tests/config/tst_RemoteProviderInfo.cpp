/*
 * Checks the table of remote providers and the lookups built on it: its size and order, unique
 * keys, the split into categories, the rows with special flags, and what a search by name returns.
 * Tests on rows walk remoteProviderInfoList() or filter it through displayNamesWhere, which keeps
 * the table's order, so a comparison with a written-out list pins order as well as membership. The
 * data-driven tests come in pairs: the _data slot fills rows and Qt Test calls the slot of the
 * same name once for each. The tests share nothing but the table, which they only read.
 */
#include "config/RemoteProviderInfo.h"

#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Filters the table with the given test and keeps the table's order. No match gives an empty list,
// which the category test relies on to count 0 rows for Unknown.
QStringList displayNamesWhere(const std::function<bool(const RemoteProviderInfo &)> &test)
{
    QStringList names;
    for (const auto &row : remoteProviderInfoList()) {
        if (test(row))
            names << row.displayName;
    }
    return names;
}

} // namespace

class tst_RemoteProviderInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysAreUnique()
    {
        // Bound by reference because the last check compares addresses: a copy would have an
        // address of its own and that check would fail.
        const auto &table = remoteProviderInfoList();
        // The counts in categoryCounts_data add up to the same total, 50 + 46 + 10 + 5 + 3 + 0 =
        // 114, so a new row changes this number and one count there.
        QCOMPARE(table.size(), 114);
        QSet<QString> names, displayNames;
        for (const auto &row : table) {
            // Looked up before the row's own name goes in below, or every row would collide with
            // itself. The sets compare with case, so two names that differ only in capitals pass.
            QVERIFY2(!names.contains(row.name), qPrintable(row.name));
            QVERIFY2(!displayNames.contains(row.displayName), qPrintable(row.displayName));
            names << row.name;
            displayNames << row.displayName;
            QVERIFY(row.category != RemoteCategory::Unknown);
        }
        QCOMPARE(table.first().displayName, u"Alias"_s);
        QCOMPARE(table.last().displayName, u"Archive"_s);
        // Built once: every caller sees the same rows.
        QCOMPARE(&remoteProviderInfoList(), &table);
    }

    void categoryCounts_data()
    {
        QTest::addColumn<RemoteCategory>("category");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("personal") << RemoteCategory::Personal << u"personal"_s << 50;
        QTest::newRow("s3") << RemoteCategory::S3Compatible << u"s3_compatible"_s << 46;
        QTest::newRow("virtual") << RemoteCategory::Virtual << u"virtual"_s << 10;
        QTest::newRow("servers") << RemoteCategory::Servers << u"servers"_s << 5;
        QTest::newRow("business") << RemoteCategory::Business << u"business"_s << 3;
        QTest::newRow("unknown") << RemoteCategory::Unknown << u"unknown"_s << 0;
    }
    void categoryCounts()
    {
        QFETCH(RemoteCategory, category);
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(remoteCategoryName(category), text);
        QCOMPARE(displayNamesWhere([&](const auto &row) { return row.category == category; }).size(), count);
    }

    // Every S3 vendor is made with the s3 backend and fixes its own provider value first.
    void s3RowsFixTheirProvider()
    {
        for (const auto &row : remoteProviderInfoList()) {
            if (row.category != RemoteCategory::S3Compatible) {
                // Together with the check after the branch this ties the two facts both ways: a
                // row is S3Compatible exactly when its base provider is s3.
                QVERIFY2(row.baseProvider != u"s3"_s, qPrintable(row.displayName));
                continue;
            }
            QCOMPARE(row.baseProvider, u"s3"_s);
            // first() needs a non-empty list. A failed QVERIFY returns from the test, so the next
            // line is not reached with an empty one.
            QVERIFY(!row.necessaryOptions.isEmpty());
            // The row's name doubles as the provider value: the row AWS must begin with
            // "provider=AWS". Renaming such a row therefore means changing its first option too.
            QCOMPARE(row.necessaryOptions.first(), u"provider="_s + row.name);
        }
    }

    void flags()
    {
        QCOMPARE(displayNamesWhere([](const auto &row) { return row.isCLIType; }),
                 (QStringList { u"Google Shared Drive"_s, u"iCloud Drive"_s, u"Jottacloud"_s, u"SugarSync"_s,
                                u"Uloz.to"_s }));
        QCOMPARE(displayNamesWhere([](const auto &row) { return row.allOptionsAdvanced; }),
                 (QStringList { u"Google Drive"_s, u"Microsoft OneDrive"_s, u"Box"_s, u"premiumize.me"_s }));
        QCOMPARE(displayNamesWhere([](const auto &row) { return row.remoteRefOptions == QStringList { u"remote"_s }; }),
                 (QStringList { u"Alias"_s, u"Crypt"_s, u"Cache"_s, u"Chunker"_s, u"Hasher"_s, u"Compress"_s,
                                u"Archive"_s }));
        QCOMPARE(
            displayNamesWhere([](const auto &row) { return row.remoteRefOptions == QStringList { u"upstreams"_s }; }),
            (QStringList { u"Combine"_s, u"Union"_s }));
        // Reference options are for rows built on other remotes only.
        for (const auto &row : remoteProviderInfoList()) {
            if (!row.remoteRefOptions.isEmpty())
                QCOMPARE(row.category, RemoteCategory::Virtual);
        }
    }

    // Qt Test matches values to columns by position and type, so each row streams name, display
    // name, base provider, category and options in the order declared here.
    void lookupByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("baseProvider");
        QTest::addColumn<RemoteCategory>("category");
        QTest::addColumn<QStringList>("necessaryOptions");
        QTest::newRow("s3 vendor") << u"AWS"_s << u"Amazon S3"_s << u"s3"_s << RemoteCategory::S3Compatible
                                   << QStringList { u"provider=AWS"_s, u"access_key_id"_s, u"secret_access_key"_s,
                                                    u"region"_s, u"no_check_bucket"_s };
        QTest::newRow("s3 set") << u"Wasabi"_s << u"Wasabi"_s << u"s3"_s << RemoteCategory::S3Compatible
                                << QStringList { u"provider=Wasabi"_s, u"access_key_id"_s, u"secret_access_key"_s,
                                                 u"endpoint"_s };
        QTest::newRow("vendor spelled by rclone")
            << u"TencentCOS"_s << u"Tencent"_s << u"s3"_s << RemoteCategory::S3Compatible
            << QStringList { u"provider=TencentCOS"_s, u"access_key_id"_s, u"secret_access_key"_s, u"endpoint"_s };
        QTest::newRow("second drive row") << u"drive share with me"_s << u"Google Drive Shared with me"_s << u"drive"_s
                                          << RemoteCategory::Personal << QStringList { u"shared_with_me=true"_s };
        QTest::newRow("business row") << u"dropbox business"_s << u"Dropbox for Business"_s << u"dropbox"_s
                                      << RemoteCategory::Business << QStringList { u"dropbox_business=true"_s };
        QTest::newRow("backend with a space") << u"google cloud storage"_s << u"GCS"_s << u"google cloud storage"_s
                                              << RemoteCategory::Personal << QStringList { u"project_number"_s };
        QTest::newRow("our own remote") << u"lumafold"_s << u"iCloud Photos"_s << u"lumafold"_s
                                        << RemoteCategory::Personal << QStringList {};
        QTest::newRow("lower-case and upper-case keys differ")
            << u"Storj"_s << u"Storj S3"_s << u"s3"_s << RemoteCategory::S3Compatible
            << QStringList { u"provider=Storj"_s, u"access_key_id"_s, u"secret_access_key"_s, u"endpoint"_s };
        // Not in the table: a generic row named after the text, with nothing preset.
        QTest::newRow("unknown backend") << u"protondrive"_s << u"protondrive"_s << u"protondrive"_s
                                         << RemoteCategory::Unknown << QStringList {};
        // The same letters as the AWS row above, but the search is exact, so this gives the
        // generic row.
        QTest::newRow("case matters") << u"aws"_s << u"aws"_s << u"aws"_s << RemoteCategory::Unknown << QStringList {};
        QTest::newRow("display name is no key")
            << u"Amazon S3"_s << u"Amazon S3"_s << u"Amazon S3"_s << RemoteCategory::Unknown << QStringList {};
        QTest::newRow("empty") << u""_s << u""_s << u""_s << RemoteCategory::Unknown << QStringList {};
    }
    void lookupByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, displayName);
        QFETCH(QString, baseProvider);
        QFETCH(RemoteCategory, category);
        QFETCH(QStringList, necessaryOptions);
        const RemoteProviderInfo row = getRemoteProviderInfoByName(name);
        // Holds for hits and misses alike: a hit has the searched key as its name, and a miss
        // yields a row named after the text, even when that text is empty.
        QCOMPARE(row.name, name);
        QCOMPARE(row.displayName, displayName);
        QCOMPARE(row.baseProvider, baseProvider);
        QCOMPARE(row.category, category);
        QCOMPARE(row.necessaryOptions, necessaryOptions);
        // A generic row must also leave every special treatment off, so that an unlisted backend
        // is handled as a plain one.
        if (category == RemoteCategory::Unknown) {
            QVERIFY(!row.isCLIType);
            QVERIFY(!row.allOptionsAdvanced);
            QVERIFY(row.remoteRefOptions.isEmpty());
        }
        // The display-name lookup agrees, and falls back to the text itself.
        QCOMPARE(getDisplayNameRemoteProviderInfoList(name), displayName);
    }
};

// Supplies main() with a QCoreApplication and no GUI. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_RemoteProviderInfo)
#include "tst_RemoteProviderInfo.moc"
