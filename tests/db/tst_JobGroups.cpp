/*
 * Checks how job groups are saved with their transferred items, replaced, set aside for another
 * run and read back, with a fresh database for each test. A save names the current run through a
 * session source that reads m_session, so a test becomes another run by assigning that string. The
 * job identifier is unique in the table: saving it again within a run replaces the row, while a
 * row from a different run is first renamed to the identifier, an @ and that run's session. The
 * helpers at the top build records and turn results into plain lists that can be compared.
 */
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "support/DbTestEnv.h"

#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

DbJobGroupInfo group(const QString &key, qint64 bytes)
{
    DbJobGroupInfo g;
    g.set(DbJobGroupInfo::jobGroupIdString, key);
    g.set(DbJobGroupInfo::jobGroupType, u"Copy"_s);
    // The 250 milliseconds matter: readsAndClears checks that they survive being stored as text.
    // Each group made here has this same start time, so start time cannot tell two of them apart.
    g.setStartTimeAsDateTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 250)));
    g.set(DbJobGroupInfo::bytes, bytes);
    g.set(DbJobGroupInfo::isCancelJob, false);
    g.set(DbJobGroupInfo::visible, true);
    return g;
}

// Without a start time the field is set to null, which places the item first when a group's items
// are read.
DbTransferredItem item(const QString &name, std::optional<QString> startedAt = {})
{
    DbTransferredItem i;
    i.set(DbTransferredItem::name, name);
    i.set(DbTransferredItem::checked, false);
    i.set(DbTransferredItem::started_at, startedAt);
    return i;
}

// A file that cannot be written: its id is not an integer.
DbTransferredItem brokenItem()
{
    DbTransferredItem i = item(u"broken"_s);
    // Writing through the column index takes a bare QVariant, so text can be put into an integer
    // field. The error then comes up only when the record is saved.
    i.setValue(DbTransferredItem::id.index, u"not a number"_s);
    return i;
}

QStringList names(const QList<DbTransferredItem> &items)
{
    QStringList list;
    for (const DbTransferredItem &i : items)
        list << i.get(DbTransferredItem::name, u"?"_s);
    return list;
}

// Gives an empty list on failure or timeout as well, so callers check the size before they rely on
// the rows.
QList<DbJobGroupInfo> allGroups()
{
    const auto all = runTask(DbJobGroupInfo::getAll());
    return all && all->ok() ? all->value() : QList<DbJobGroupInfo>();
}

QStringList itemsOf(const DbJobGroupInfo &g)
{
    const auto items = runTask(g.getTransferredItems());
    // The marker keeps a failed read from looking like a group that has no items.
    return items && items->ok() ? names(items->value()) : QStringList { u"<failed>"_s };
}

} // namespace

class tst_JobGroups : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DbTestEnv> m_env;
    QString m_session;
    int m_case = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<DbTestEnv>();
        // The function is called whenever a session is needed, so it sees later changes to
        // m_session. It captures this object, so cleanupTestCase has to take it out again before
        // the object goes.
        DbJobGroupInfo::setSessionIdSource([this] { return m_session; });
    }
    void init()
    {
        // Each test starts as run aaaa1111, even if the one before it ended as another run. The
        // counter gives each database a name of its own: groups1, groups2 and so on.
        m_session = u"aaaa1111"_s;
        QVERIFY(m_env->openFresh(u"groups"_s + QString::number(++m_case)));
    }
    void cleanupTestCase()
    {
        DbJobGroupInfo::setSessionIdSource({});
        DbTestEnv::closeDatabase();
        m_env.reset();
    }

    void savingAgainInOneRunReplacesRowAndItems()
    {
        const auto first = runTask(DbJobGroupInfo::save(group(u"job/5"_s, 10), { item(u"a"_s), item(u"b"_s) }));
        QVERIFY(first && first->ok());
        const auto second = runTask(DbJobGroupInfo::save(group(u"job/5"_s, 20), { item(u"c"_s) }));
        QVERIFY(second && second->ok());
        // Replacing keeps the row's id, so a caller that remembered the first one still points at
        // the right group.
        QCOMPARE(second->value(), first->value());

        const QList<DbJobGroupInfo> groups = allGroups();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().get(DbJobGroupInfo::bytes), std::optional<qint64>(20));
        QCOMPARE(groups.first().get(DbJobGroupInfo::sessionId), std::optional<QString>(m_session));
        // The new item list takes the place of the old one and is not added to it: "a" and "b" are
        // gone.
        QCOMPARE(itemsOf(groups.first()), QStringList { u"c"_s });
        const auto found = runTask(DbJobGroupInfo::getByJobGroupIdString(u"job/5"_s));
        QVERIFY(found && found->ok() && found->value());
        QCOMPARE(found->value()->get(DbJobGroupInfo::id), std::optional<qint64>(first->value()));
    }

    // rclone numbers its jobs from 1 again after a restart: a new run's "job/1" must not wipe the
    // group that an earlier run saved under the same identifier.
    void newRunKeepsEarlierRunsGroup_data()
    {
        QTest::addColumn<bool>("throughSave");
        QTest::newRow("save") << true;
        QTest::newRow("insert") << false;
    }

    void newRunKeepsEarlierRunsGroup()
    {
        QFETCH(bool, throughSave);
        QVERIFY(runTask(DbJobGroupInfo::save(group(u"job/1"_s, 111), { item(u"earlier.txt"_s) }))->ok());

        m_session = u"bbbb2222"_s;
        DbJobGroupInfo later = group(u"job/1"_s, 222);
        if (throughSave) {
            QVERIFY(runTask(DbJobGroupInfo::save(later, { item(u"later.txt"_s) }))->ok());
        } else {
            // insert is given the session by its caller, whereas save takes it from the session
            // source; group() leaves the field unset.
            later.set(DbJobGroupInfo::sessionId, m_session);
            QVERIFY(runTask(DbJobGroupInfo::insert(later))->ok());
        }

        const QList<DbJobGroupInfo> groups = allGroups();
        QCOMPARE(groups.size(), 2);
        // The list starts with the group saved last. Both groups have the same start time, so it
        // is the order of saving that decides here.
        const DbJobGroupInfo &newest = groups.at(0);
        const DbJobGroupInfo &earlier = groups.at(1);
        QCOMPARE(newest.get(DbJobGroupInfo::jobGroupIdString), std::optional<QString>(u"job/1"_s));
        QCOMPARE(newest.get(DbJobGroupInfo::sessionId), std::optional<QString>(u"bbbb2222"_s));
        // The earlier row gave up the plain identifier and took its own session as a suffix, not
        // that of the run that displaced it. Its bytes and items stay with it.
        QCOMPARE(earlier.get(DbJobGroupInfo::jobGroupIdString), std::optional<QString>(u"job/1@aaaa1111"_s));
        QCOMPARE(earlier.get(DbJobGroupInfo::sessionId), std::optional<QString>(u"aaaa1111"_s));
        QCOMPARE(earlier.get(DbJobGroupInfo::bytes), std::optional<qint64>(111));
        QCOMPARE(itemsOf(earlier), QStringList { u"earlier.txt"_s });
        // insert writes the group alone, so there are items to compare only after a save.
        if (throughSave)
            QCOMPARE(itemsOf(newest), QStringList { u"later.txt"_s });

        const auto found = runTask(DbJobGroupInfo::getByJobGroupIdString(u"job/1"_s));
        QCOMPARE(found->value()->get(DbJobGroupInfo::bytes), std::optional<qint64>(222));
    }

    // Two window processes (two runs) on different rclone connections each number their jobs from 1:
    // their "job/1" groups take turns in the unique column, and each turn sets the other's row aside.
    // A run's second set-aside name must not collide with its first.
    void runsTakingTurnsOnOneIdentifierKeepEveryGroup()
    {
        // The second turn renames the first row to "job/1@aaaa1111". In the fourth turn run
        // aaaa1111 is displaced again while that name is still taken, so the new name needs
        // something more after the same beginning.
        const QStringList turns = { u"aaaa1111"_s, u"bbbb2222"_s, u"aaaa1111"_s, u"bbbb2222"_s, u"aaaa1111"_s };
        for (int i = 0; i < turns.size(); ++i) {
            m_session = turns.at(i);
            const auto saved = runTask(DbJobGroupInfo::save(group(u"job/1"_s, 100 + i), { item(u"file%1"_s.arg(i)) }));
            QVERIFY(saved);
            QVERIFY2(saved->ok(), qPrintable(saved->error()));
        }

        const QList<DbJobGroupInfo> groups = allGroups();
        QCOMPARE(groups.size(), turns.size());
        QSet<QString> keys;
        for (int i = 0; i < groups.size(); ++i) {
            // The list is newest first, so the index runs backwards: with five groups, i = 0 reads
            // position 4, which holds 100 bytes from the first turn.
            const DbJobGroupInfo &g = groups.at(groups.size() - 1 - i); // oldest first
            QCOMPARE(g.get(DbJobGroupInfo::bytes), std::optional<qint64>(100 + i));
            QCOMPARE(g.get(DbJobGroupInfo::sessionId), std::optional<QString>(turns.at(i)));
            QCOMPARE(itemsOf(g), QStringList { u"file%1"_s.arg(i) });
            const QString key = g.get(DbJobGroupInfo::jobGroupIdString, QString());
            // Still the identifier and its run at the front, whatever makes it unique.
            QVERIFY2(i == turns.size() - 1 ? key == u"job/1"_s : key.startsWith(u"job/1@"_s + turns.at(i)),
                     qPrintable(key));
            keys.insert(key);
        }
        // The set drops duplicates, so its size equals the number of turns only when each row has
        // a name of its own.
        QCOMPARE(keys.size(), turns.size());
        const auto current = runTask(DbJobGroupInfo::getByJobGroupIdString(u"job/1"_s));
        QCOMPARE(current->value()->get(DbJobGroupInfo::bytes), std::optional<qint64>(104));
    }

    void jobGroupTypeEnum_data()
    {
        QTest::addColumn<QVariant>("stored"); // written to the row as it is; null for NULL
        QTest::addColumn<int>("expected"); // -1: no value
        QTest::newRow("NULL") << QVariant() << -1;
        QTest::newRow("Copy") << QVariant(u"Copy"_s) << int(JobGroupType::copy);
        QTest::newRow("two words") << QVariant(u"New Folder"_s) << int(JobGroupType::newFolder);
        // Words are matched with their case, so "copy" is as unknown as "Teleport". Both read as
        // none, which is a value, unlike NULL.
        QTest::newRow("other case") << QVariant(u"copy"_s) << int(JobGroupType::none);
        QTest::newRow("unknown word") << QVariant(u"Teleport"_s) << int(JobGroupType::none);
        QTest::newRow("empty") << QVariant(u""_s) << int(JobGroupType::none);
    }

    void jobGroupTypeEnum()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        DbJobGroupInfo g = group(u"job/4"_s, 0);
        // Replaces the "Copy" that group() set, through the untyped setter, so that NULL and
        // unknown words can be stored too.
        g.setValue(DbJobGroupInfo::jobGroupType.index, stored);
        QVERIFY(runTask(DbJobGroupInfo::save(g, {}))->ok());
        const std::optional<JobGroupType> read = allGroups().first().jobGroupTypeEnum();
        QCOMPARE(read ? int(*read) : -1, expected);
        QCOMPARE(DbJobGroupInfo().jobGroupTypeEnum(), std::nullopt);
        // Words that name a real type must come back letter for letter when written from the enum.
        // Rows that read as none or as no value have no word to return to and are skipped.
        if (expected > int(JobGroupType::none)) {
            DbJobGroupInfo written;
            written.setJobGroupTypeEnum(JobGroupType(expected));
            QCOMPARE(written.get(DbJobGroupInfo::jobGroupType), std::optional<QString>(stored.toString()));
        }
    }

    void failedSaveLeavesNothingHalfWritten()
    {
        // The broken item follows a good one, so the group and the item that could be written have
        // to disappear with it.
        const auto failedNew = runTask(DbJobGroupInfo::save(group(u"job/8"_s, 1), { item(u"a"_s), brokenItem() }));
        QVERIFY(failedNew && !failedNew->ok());
        QVERIFY(allGroups().isEmpty());

        QVERIFY(runTask(DbJobGroupInfo::save(group(u"job/9"_s, 5), { item(u"kept"_s) }))->ok());
        // The harder case: replacing has to be undone as a whole. The old row keeps its 5 bytes
        // and its item "kept", and nothing of the second save remains.
        const auto failedAgain = runTask(DbJobGroupInfo::save(group(u"job/9"_s, 6), { item(u"new"_s), brokenItem() }));
        QVERIFY(failedAgain && !failedAgain->ok());
        const QList<DbJobGroupInfo> groups = allGroups();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().get(DbJobGroupInfo::bytes), std::optional<qint64>(5));
        QCOMPARE(itemsOf(groups.first()), QStringList { u"kept"_s });
    }

    void readsAndClears()
    {
        DbJobGroupInfo g = group(u"job/3"_s, 0);
        g.set(DbJobGroupInfo::startTime, u"not a time"_s);
        g.set(DbJobGroupInfo::visible, false);
        QVERIFY(runTask(DbJobGroupInfo::save(g,
                                             { item(u"late"_s, u"2026-01-15T10:00:02.000"_s), item(u"none"_s),
                                               item(u"early"_s, u"2026-01-15T10:00:01.000"_s) }))
                    ->ok());
        const DbJobGroupInfo stored = allGroups().first();
        // Text that is not a time is stored as it stands and reads as no value, not as an invalid
        // QDateTime.
        QVERIFY(!stored.startTimeAsDateTime());
        QCOMPARE(stored.get(DbJobGroupInfo::visible), std::optional<bool>(false));
        // The items were saved as late, none, early and come back by start time. The one without a
        // time is first, as SQLite sorts NULL below other values.
        QCOMPARE(itemsOf(stored), (QStringList { u"none"_s, u"early"_s, u"late"_s }));
        const auto items = runTask(stored.getTransferredItems());
        QCOMPARE(items->value().at(1).get(DbTransferredItem::started_at),
                 std::optional<QString>(u"2026-01-15T10:00:01.000"_s));

        QCOMPARE(group(u"x"_s, 0).startTimeAsDateTime(),
                 std::optional<QDateTime>(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 250))));
        // A group that was never saved has an empty list of items, and asking for it is not a
        // failure.
        QCOMPARE(itemsOf(DbJobGroupInfo()), QStringList());

        QVERIFY(runTask(DbJobGroupInfo::deleteAll())->ok());
        QVERIFY(allGroups().isEmpty());
        // Nothing is left to delete here: removing the groups took their items along.
        QCOMPARE(runTask(DbTransferredItem::deleteAll())->value(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_JobGroups)
#include "tst_JobGroups.moc"
