/*
 * Drives the job editor from its text fields down to stored rows and job files, and compares what
 * comes back out of the database. A typical test fills a JobEditorState, turns it into
 * configuration text and then into records, hands these to saveJob and reads the rows again
 * through the helpers at the top. The import tests write a JSON file, import it, and check both
 * the stored rows and what the confirmation callback was shown. Asynchronous calls go through
 * runTask, so each test reads as sequential code. init builds a new world before every data row
 * and cleanup drops it; the exact ids and row counts expected here depend on that.
 */
#include "controller/jobs/JobEditorState.h"
#include "controller/jobs/JobEditorStore.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobTransfer.h"
#include "db/History.h"
#include "support/RunTask.h"
#include "support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

// QTest::addColumn accepts only types known to Qt's meta-type system, so both enums are declared
// before the data functions use them as columns. The macro has to stay outside any namespace.
Q_DECLARE_METATYPE(JobDialogMode)
Q_DECLARE_METATYPE(JobDialogType)

namespace {

// runTask's result has two layers: the outer one is empty when the task gave no result, the inner
// one tells whether the operation succeeded. This helper takes both for granted, so it suits only
// reads that are expected to work.
QList<Job> allJobs()
{
    return runTask(Job::getAll())->value();
}

// An id without a row does not count as a failure here: the job that comes back then has no id,
// which is how savedRows sees that the old child was deleted.
Job jobById(qint64 id)
{
    return runTask(Job::get(id))->value();
}

// Gives the id of the new row, or -1 when the insert fails. A job that already carries an id is
// stored under it, which the tests use to place a row at a chosen id.
qint64 insertJob(Job job)
{
    return runTask(Job::insert(job))->valueOr(-1);
}

// Writes ids the way Job::anotherAddTargetList stores them, without blanks: 32 and 33 become
// "[32,33]". An empty list becomes "[]", so a sync or copy without extra destinations is expected
// to store that text and not an empty column.
QString ids(const QList<qint64> &list)
{
    QStringList texts;
    for (qint64 id : list)
        texts << QString::number(id);
    return u"["_s + texts.join(u',') + u"]"_s;
}

// The least a test needs for a main job: a title, the code that savedRows expects for a copy, and
// the child mark, which is kept as text and not as a boolean. No id is set, so the insert assigns
// one unless the caller adds its own.
Job namedJob(const QString &title)
{
    Job job;
    job.set(Job::title, title);
    job.set(Job::type, qint64(9));
    job.set(Job::isChildJob, u"false"_s);
    return job;
}

} // namespace

// What the job editor makes of its state (steps, prefill, the configuration text, the records) and what
// it stores: saves, edits, the child jobs, export and import, against a real database file.
class tst_JobEditorStore : public QObject
{
    Q_OBJECT

    using Fields = QMap<QString, QString>;

private Q_SLOTS:
    // Qt Test calls this before each row of data, not just once per test function, and skips the
    // row's test when the check in here fails.
    void init()
    {
        m_world = std::make_unique<TestWorld>();
        QVERIFY(m_world->isReady());
    }
    // Destroys the world before the next init builds another. The assignment in init alone would
    // construct the new world while the old one still existed.
    void cleanup() { m_world.reset(); }

    void prefill_data()
    {
        QTest::addColumn<QString>("srcRemote");
        QTest::addColumn<QString>("srcPath");
        QTest::addColumn<bool>("twoPanels");
        QTest::addColumn<QString>("dstRemote");
        QTest::addColumn<QString>("dstPath");
        QTest::addColumn<QStringList>("expected"); // source, sourcePath, target, targetPath

        // The colon that ends a remote's name is dropped on the way into the configuration:
        // "gdrive:" becomes "gdrive". With one panel both ends get the same place.
        QTest::newRow("one panel") << u"gdrive:"_s << u"docs"_s << false << QString() << QString()
                                   << QStringList { u"gdrive"_s, u"docs"_s, u"gdrive"_s, u"docs"_s };
        // The local disk keeps "/" as its remote, and its path gains a leading slash: "home/me"
        // becomes "/home/me".
        QTest::newRow("two panels") << u"gdrive:"_s << u"docs"_s << true << u"/"_s << u"home/me"_s
                                    << QStringList { u"gdrive"_s, u"docs"_s, u"/"_s, u"/home/me"_s };
        // A place at the root of its remote is filled into no end: with an empty path the source's remote would
        // be that remote's root, where a sync deletes and from where a move takes everything.
        QTest::newRow("other panel without remote") << u"gdrive:"_s << u"docs"_s << true << QString() << QString()
                                                    << QStringList { u"gdrive"_s, u"docs"_s, u"<none>"_s, QString() };
        // A path of "/" counts as the root just as an empty one does.
        QTest::newRow("local disk's root") << u"/"_s << u"/"_s << false << QString() << QString()
                                           << QStringList { u"<none>"_s, QString(), u"<none>"_s, QString() };
        // The ends are judged one by one: the source at its root stays empty while the target is
        // still filled in.
        QTest::newRow("remote's root beside a folder") << u"gdrive:"_s << QString() << true << u"/"_s << u"home/me"_s
                                                       << QStringList { u"<none>"_s, QString(), u"/"_s, u"/home/me"_s };
        // The path is resolved before it is judged: "a/.." is not empty as text but leads back to
        // the root, so this end must stay empty.
        QTest::newRow("other panel at a remote's root")
            << u"gdrive:"_s << u"docs"_s << true << u"mem:"_s << u"a/.."_s
            << QStringList { u"gdrive"_s, u"docs"_s, u"<none>"_s, QString() };
        // A drive such as "C:/" is a local root and not a remote's name, so its colon and slash
        // stay, unlike those of "gdrive:".
        QTest::newRow("drive root") << u"C:/"_s << u"Users"_s << false << QString() << QString()
                                    << QStringList { u"C:/"_s, u"/Users"_s, u"C:/"_s, u"/Users"_s };
    }
    // A new job's source comes from its panel, its destination from the other panel when two show.
    void prefill()
    {
        QFETCH(QString, srcRemote);
        QFETCH(QString, srcPath);
        QFETCH(bool, twoPanels);
        QFETCH(QString, dstRemote);
        QFETCH(QString, dstPath);
        QFETCH(QStringList, expected);
        JobEditorState state(JobDialogMode::add, JobDialogType::sync);
        const EditorLocation source { srcRemote, srcPath };
        // With one panel the source's own location is passed as the second place too, which is why
        // the "one panel" row expects equal ends.
        state.prefill(source,
                      twoPanels ? std::optional<EditorLocation>(EditorLocation { dstRemote, dstPath })
                                : std::optional<EditorLocation>(source));
        // All four values are compared as one list, so a failure that mixes up source and target
        // shows up in a single check. value_or keeps a missing remote apart from an empty one.
        QCOMPARE((QStringList { state.config.source.value_or(u"<none>"_s), state.config.sourcePath,
                                state.config.target.value_or(u"<none>"_s), state.config.targetPath }),
                 expected);
    }

    // Panels at the root of their remotes fill the ends in only for a copy run once, whose type stays and
    // which takes nothing away at either end; a sync deletes at its destination, a move takes its source
    // away, and an added job's type may still become either.
    void prefillAtRoots_data()
    {
        QTest::addColumn<JobDialogMode>("mode");
        QTest::addColumn<JobDialogType>("type");
        QTest::addColumn<bool>("filled");
        QTest::newRow("one-time copy") << JobDialogMode::oneTime << JobDialogType::copy << true;
        QTest::newRow("one-time sync") << JobDialogMode::oneTime << JobDialogType::sync << false;
        QTest::newRow("one-time move") << JobDialogMode::oneTime << JobDialogType::move << false;
        QTest::newRow("added copy") << JobDialogMode::add << JobDialogType::copy << false;
        // Here the mode alone would not decide it: both the type and the fact that an added job is
        // kept speak against filling in.
        QTest::newRow("added sync") << JobDialogMode::add << JobDialogType::sync << false;
    }
    void prefillAtRoots()
    {
        QFETCH(JobDialogMode, mode);
        QFETCH(JobDialogType, type);
        QFETCH(bool, filled);
        JobEditorState state(mode, type);
        // The two ends reach the root in different ways, one by an empty path and one by "a/..",
        // so both forms are covered in every row.
        state.prefill(EditorLocation { u"gdrive:"_s, QString() }, EditorLocation { u"mem:"_s, u"a/.."_s });
        const QStringList ends { state.config.source.value_or(u"<none>"_s), state.config.target.value_or(u"<none>"_s) };
        QCOMPARE(ends, filled ? (QStringList { u"gdrive"_s, u"mem"_s }) : (QStringList { u"<none>"_s, u"<none>"_s }));
        // An end that is refused must not keep its path either, or the user would later pick a
        // remote and find a path there that belongs to another place.
        if (!filled) {
            QCOMPARE(state.config.sourcePath, QString());
            QCOMPARE(state.config.targetPath, QString());
        }
    }

    void numberFields_data()
    {
        QTest::addColumn<QStringList>("fields"); // transfers, streams, checkers, retries
        QTest::addColumn<bool>("builds");
        // The field the editor names when it refuses, as its index in fields; -1 when it builds.
        QTest::addColumn<int>("named");
        QTest::newRow("defaults") << QStringList { u"4"_s, u"4"_s, u"8"_s, u"3"_s } << true << -1;
        // Zero is allowed for the streams only; transfers, checkers and retries start at 1, as the
        // rows with a zero further down show.
        QTest::newRow("no streams") << QStringList { u"1"_s, u"0"_s, u"1"_s, u"1"_s } << true << -1;
        // An empty text is refused like letters are; it does not fall back to the default of 3.
        QTest::newRow("empty retries") << QStringList { u"4"_s, u"4"_s, u"8"_s, QString() } << false << 3;
        QTest::newRow("letters") << QStringList { u"abc"_s, u"4"_s, u"8"_s, u"3"_s } << false << 0;
        QTest::newRow("fraction") << QStringList { u"1.5"_s, u"4"_s, u"8"_s, u"3"_s } << false << 0;
        QTest::newRow("no transfers") << QStringList { u"0"_s, u"4"_s, u"8"_s, u"3"_s } << false << 0;
        QTest::newRow("negative streams") << QStringList { u"4"_s, u"-1"_s, u"8"_s, u"3"_s } << false << 1;
        QTest::newRow("no checkers") << QStringList { u"4"_s, u"4"_s, u"0"_s, u"3"_s } << false << 2;
        QTest::newRow("no retries") << QStringList { u"4"_s, u"4"_s, u"8"_s, u"0"_s } << false << 3;
        // Both the streams "x" and the checkers "0" are wrong here. The problem named is the first
        // in field order, index 1, even though the two fail for different reasons.
        QTest::newRow("the first of two") << QStringList { u"4"_s, u"x"_s, u"0"_s, u"3"_s } << false << 1;
    }
    // Texts that are no whole number, and numbers rclone cannot run with, build no configuration; the
    // runner refuses the latter too, before anything is sent or recorded.
    void numberFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, builds);
        QFETCH(int, named);
        JobEditorState state(JobDialogMode::add, JobDialogType::copy);
        state.transfersText = fields[0];
        state.multiThreadStreamsText = fields[1];
        state.numEqualityCheckersText = fields[2];
        state.retriesText = fields[3];
        // Building the text and naming the problem have to agree: no text exactly when a problem
        // is reported. An editor that got only one of the two would either refuse without a reason
        // or save despite one.
        QCOMPARE(state.buildConfigJson().has_value(), builds);
        const std::optional<JobEditorState::NumberProblem> problem = state.numberProblem();
        // The cast compares the enumerator with an index into fields, so the enumerators must keep
        // the order transfers, streams, checkers, retries, starting at 0.
        QCOMPARE(problem ? int(problem->field) : -1, named);
        if (problem)
            QCOMPARE(problem->text, fields[named]);
        // A move's editor shows no number fields: they neither refuse nor change its configuration.
        JobEditorState move(JobDialogMode::add, JobDialogType::move);
        // The same texts, good or bad, go into the move's hidden fields. The check further down
        // expects the defaults 4, 4, 8 and 3, so a text such as "abc" or "0" must have been
        // ignored and not merely tolerated.
        move.transfersText = fields[0];
        move.multiThreadStreamsText = fields[1];
        move.numEqualityCheckersText = fields[2];
        move.retriesText = fields[3];
        QVERIFY(!move.numberProblem());
        const std::optional<QString> moveText = move.buildConfigJson();
        QVERIFY(moveText);
        JobConfig moveConfig;
        QVERIFY(readJobConfig(moveText, moveConfig).ok());
        QCOMPARE((QList<int> { moveConfig.transfers, moveConfig.multiThreadStreams, moveConfig.numEqualityCheckers,
                               moveConfig.retries }),
                 (QList<int> { 4, 4, 8, 3 }));

        // JobConfig holds these four as integers, so a row with "abc", "1.5", "x" or an empty text
        // cannot be expressed there and ends here. Rows with whole numbers go on, whether in range
        // or not.
        bool allNumbers = true;
        for (const QString &field : fields) {
            bool ok = false;
            field.toInt(&ok);
            allNumbers = allNumbers && ok;
        }
        if (!allNumbers)
            return;
        JobConfig config;
        config.transfers = fields[0].toInt();
        config.multiThreadStreams = fields[1].toInt();
        config.numEqualityCheckers = fields[2].toInt();
        config.retries = fields[3].toInt();
        // An empty error text means that the numbers are in range. The range check used on a
        // finished configuration must give the same verdict as the editor did on the texts.
        QCOMPARE(jobConfigRangeError(config).isEmpty(), builds);
        // What follows expects the runner to refuse, so only the rows with numbers out of range go
        // on: "0" for transfers, checkers or retries and "-1" for the streams.
        if (builds)
            return;
        Job job = namedJob(u"bad numbers"_s);
        // The job is run without ever being inserted, so it has no row of its own and carries -1.
        job.set(Job::id, qint64(-1));
        job.set(Job::srcRemote, u"a"_s);
        job.set(Job::srcPath, u"x"_s);
        job.set(Job::dstRemote, u"b"_s);
        job.set(Job::dstPath, u"y"_s);
        job.set(Job::configJson, config.toText());
        // An optional holding false means that the task finished and refused the job. An empty
        // optional would mean that it gave no result, which must not pass as a refusal.
        QCOMPARE(runTask(runJob(job, ViewRef())), std::optional<bool>(false));
        QCOMPARE(runTask(History::getAll())->value().size(), 0);
    }

    void savedRows_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<JobDialogType>("type");
        QTest::addColumn<int>("extras");
        QTest::addColumn<qint64>("code");
        // Twelve rows: add and edit, three types, and none or two extra destinations. In an edit,
        // no extras checks that the old child is dropped; two extras check one destination that
        // takes over the old child beside one that is new.
        for (const bool edit : { false, true }) {
            // The number beside each type is the value expected in Job::type: 7 for a sync, 9 for
            // a copy and 5 for a move.
            const std::pair<const char *, std::pair<JobDialogType, qint64>> types[]
                = { { "sync", { JobDialogType::sync, 7 } },
                    { "copy", { JobDialogType::copy, 9 } },
                    { "move", { JobDialogType::move, 5 } } };
            for (const auto &[name, typeAndCode] : types) {
                for (const int extras : { 0, 2 }) {
                    QTest::addRow("%s %s %d extras", edit ? "edit" : "add", name, extras)
                        << edit << typeAndCode.first << extras << typeAndCode.second;
                }
            }
        }
    }
    // The rows a save stores: the main job, and for sync and copy one child per extra destination
    // linked both ways; a move keeps no children, which nothing would ever list, run or delete.
    void savedRows()
    {
        QFETCH(bool, edit);
        QFETCH(JobDialogType, type);
        QFETCH(int, extras);
        QFETCH(qint64, code);

        // Stays empty when adding, which makes records describe a new job; with an id they
        // describe a change to that row.
        std::optional<qint64> editedId;
        // One entry per extra destination, in the same order: the id of the child that served it
        // before, or nothing for a new one. An edit with two extras gives the old child's id and
        // then nothing.
        QList<std::optional<qint64>> oldIds;
        qint64 oldChild = -1;
        if (edit) {
            // The job as an earlier save left it, with one child whose history moves along.
            Job old = namedJob(u"Nightly"_s);
            // Set only on the edited job, so that its survival can be checked after the save; the
            // editor's state is never given this value.
            old.set(Job::lastExecution, u"2025-01-01 10:00:00"_s);
            old.set(Job::created, u"2024-06-01 08:00:00"_s);
            old.set(Job::lastUpdated, u"2024-06-01 08:00:00"_s);
            editedId = insertJob(old);
            Job child = namedJob(u"Nightly"_s);
            child.set(Job::created, u"2024-06-02 08:00:00"_s);
            child.set(Job::isChildJob, u"true"_s);
            child.set(Job::parentId, QString::number(*editedId));
            oldChild = insertJob(child);
            // One history row on the old child makes it visible whether the save carries history
            // over to the child that replaces it.
            History history;
            history.set(History::jobId, oldChild);
            history.set(History::status, u"success"_s);
            QVERIFY(runTask(History::insert(history)).value_or(-1) > 0);
        }
        JobEditorState state(edit ? JobDialogMode::edit : JobDialogMode::add, type);
        state.name = u"Nightly"_s;
        state.currentConnection = u"Home"_s;
        state.config.source = u"src"_s;
        state.config.sourcePath = u"a"_s;
        state.config.target = u"dst"_s;
        state.config.targetPath = u"b"_s;
        // In an edit the first destination keeps the id of the old child, which ties the two
        // together; the second has none and so counts as added now.
        for (int i = 0; i < extras; ++i) {
            state.additionalDestinations.append({ u"extra"_s + QString::number(i), u"p"_s,
                                                  i == 0 && edit ? std::optional<qint64>(oldChild) : std::nullopt });
            oldIds.append(state.additionalDestinations.last().jobId);
        }
        const auto text = state.buildConfigJson();
        QVERIFY(text);
        // A fixed time is passed in so that the stored text can be compared literally: it becomes
        // "2025-01-31 09:30:05", with zeros in front of single digits.
        const JobEditorRecords records = state.records(JobEditorState::RecordKind::saved, *text,
                                                       QDateTime(QDate(2025, 1, 31), QTime(9, 30, 5)), editedId);
        // On success the inner value is the main job's id. oldIds has to match the destinations in
        // number and order, since it is by position that an old child is matched to its successor.
        const auto saved = runTask(jobeditorstore::saveJob(records, oldIds));
        QVERIFY(saved && *saved);
        const qint64 mainId = saved->value();
        if (edit)
            QCOMPARE(mainId, *editedId);

        const bool withChildren = type != JobDialogType::move && extras > 0;
        // An edit with two extras starts from two rows and must end with three, so the old child
        // is replaced and not kept beside the new ones. A move ends with one row whatever was
        // there before.
        QCOMPARE(allJobs().size(), 1 + (withChildren ? extras : 0));
        const Job main = jobById(mainId);
        QCOMPARE(main.get(Job::type), std::optional<qint64>(code));
        QCOMPARE(main.get(Job::isChildJob), std::optional<QString>(u"false"_s));
        QCOMPARE(main.get(Job::connectionName), std::optional<QString>(u"Home"_s));
        // An edit keeps the time the job was first saved; only its last change moves.
        QCOMPARE(main.get(Job::created),
                 std::optional<QString>(edit ? u"2024-06-01 08:00:00"_s : u"2025-01-31 09:30:05"_s));
        QCOMPARE(main.get(Job::lastUpdated), std::optional<QString>(u"2025-01-31 09:30:05"_s));
        QCOMPARE(main.get(Job::configJson), text);
        // A new job has not run yet. An edited one keeps the time from its old row, though the
        // state that was saved knew nothing of it.
        QCOMPARE(main.get(Job::lastExecution).has_value(), edit);
        QList<qint64> childIds;
        // The children are gathered in the order getAll returns them. The comparison with the
        // stored list and the use of childIds.first() as the first destination's child both rely
        // on that being the order of the destinations.
        for (const Job &job : allJobs()) {
            if (job.get(Job::id) == mainId)
                continue;
            childIds << *job.get(Job::id);
            QCOMPARE(job.get(Job::isChildJob), std::optional<QString>(u"true"_s));
            QCOMPARE(job.get(Job::parentId), std::optional<QString>(QString::number(mainId)));
            QCOMPARE(job.get(Job::configJson), text);
            QCOMPARE(job.get(Job::title), std::optional<QString>(u"Nightly"_s));
        }
        // A move leaves the list column without a value, while a sync or copy without extras
        // stores "[]".
        if (type == JobDialogType::move)
            QVERIFY(!main.get(Job::anotherAddTargetList));
        else
            QCOMPARE(main.get(Job::anotherAddTargetList), std::optional<QString>(ids(childIds)));
        if (edit) {
            // The history row is looked up under the child that took over the first destination.
            // When the save leaves no children it stays under the old child's id, although that
            // job no longer exists.
            const auto moved = runTask(History::getHistoryOfJob(withChildren ? childIds.first() : oldChild));
            QCOMPARE(moved->value().size(), withChildren ? 1 : 1);
            // The child that stands in for the old one keeps its time; a destination added now gets the save's.
            for (const qint64 childId : std::as_const(childIds))
                QCOMPARE(jobById(childId).get(Job::created),
                         std::optional<QString>(childId == childIds.first() ? u"2024-06-02 08:00:00"_s
                                                                            : u"2025-01-31 09:30:05"_s));
            // Even where a destination is kept, its child gets a new row with a new id. An id of a
            // child read before a save must therefore not be used after it.
            QVERIFY(!jobById(oldChild).get(Job::id));
        }
    }

    // A save that fails half way stores nothing: the edited job is gone, so its children are not kept.
    void failedSaveStoresNothing()
    {
        // Inserting and removing a job yields an id that is well formed but has no row behind it,
        // as when the job is deleted while its editor is open.
        const qint64 gone = insertJob(namedJob(u"Gone"_s));
        QVERIFY(runTask(Job::remove(gone)));
        JobEditorState state(JobDialogMode::edit, JobDialogType::copy);
        state.name = u"Gone"_s;
        state.additionalDestinations = { { u"a"_s, u"x"_s, std::nullopt }, { u"b"_s, u"y"_s, std::nullopt } };
        const JobEditorRecords records = state.records(JobEditorState::RecordKind::saved, *state.buildConfigJson(),
                                                       QDateTime::currentDateTime(), gone);
        const auto saved = runTask(jobeditorstore::saveJob(records, { std::nullopt, std::nullopt }));
        // The task itself must finish and the result inside it must report the failure; a task
        // without a result would not show that the error was handled.
        QVERIFY(saved && !*saved);
        // No row at all means that neither the main job nor either of the two new children was
        // left behind, so the save works as a whole or not at all.
        QCOMPARE(allJobs().size(), 0);
    }

    // An edit reads the children that name the job as parent: a deleted child is missing, and an id of
    // the list that SQLite gave to an unrelated job since is no destination (nor deleted by the save).
    void editLoadsChildrenByParent()
    {
        JobEditorState first(JobDialogMode::add, JobDialogType::sync);
        first.name = u"Three"_s;
        first.additionalDestinations = { { u"r1"_s, u"p1"_s, std::nullopt },
                                         { u"r2"_s, u"p2"_s, std::nullopt },
                                         { u"r3"_s, u"p3"_s, std::nullopt } };
        const JobEditorRecords records
            = first.records(JobEditorState::RecordKind::saved, *first.buildConfigJson(), QDateTime::currentDateTime());
        // Three empty entries, one for each destination, because none of them has an earlier
        // child.
        const qint64 parentId = runTask(jobeditorstore::saveJob(records, { {}, {}, {} }))->value();
        Job parent = jobById(parentId);
        const QString list = *parent.get(Job::anotherAddTargetList);
        const auto listed = nlohmann::json::parse(list.toStdString());
        // The list holds the children in the order of the destinations, so this is the child of
        // "r2". With a list of "[2,3,4]" it would be 3.
        const qint64 second = listed[1].get<qint64>();
        QVERIFY(runTask(Job::remove(second)));
        // An unrelated job takes the freed id.
        Job stranger = namedJob(u"Stranger"_s);
        // The parent's stored list still names this id, so a reader that trusted the list would
        // take the stranger for a destination. Its own remote, "elsewhere", would then give it
        // away.
        stranger.set(Job::id, second);
        stranger.set(Job::dstRemote, u"elsewhere"_s);
        QCOMPARE(insertJob(stranger), second);

        const auto children = runTask(jobeditorstore::childJobs(parent));
        QVERIFY(children && *children);
        JobEditorState state(JobDialogMode::edit, JobDialogType::sync);
        // Children are passed in by the caller, so the editor shows only what childJobs found and
        // never looks up the list's ids itself in this test.
        QVERIFY(loadJobIntoEditor(state, parent, children->value()));
        QCOMPARE(state.name, u"Three"_s);
        QCOMPARE(state.additionalDestinations.size(), 2);
        // The remaining children keep their order and close the gap: "r3" moves from index 2 to
        // index 1.
        QCOMPARE(state.additionalDestinations.at(0).remote, u"r1"_s);
        QCOMPARE(state.additionalDestinations.at(1).remote, u"r3"_s);

        // Saving the edit under its own name keeps the stranger.
        QVERIFY(runTask(jobeditorstore::isNameFree(u"Three"_s, parentId))->value());
        // The id passed along exempts the edited job from the check, so "Three" is free for it
        // even though its children carry that title too. A title used by another main job is still
        // taken.
        QVERIFY(!runTask(jobeditorstore::isNameFree(u"Stranger"_s, parentId))->value());
        const JobEditorRecords again = state.records(JobEditorState::RecordKind::saved, *state.buildConfigJson(),
                                                     QDateTime::currentDateTime(), parentId);
        // The ids of the old children come from the loaded state, where loadJobIntoEditor put
        // them; the save needs them to match destinations to the rows they replace. The stranger's
        // id is not among them.
        QVERIFY(runTask(jobeditorstore::saveJob(
                            again, { state.additionalDestinations[0].jobId, state.additionalDestinations[1].jobId }))
                    ->value()
                == parentId);
        QCOMPARE(jobById(second).get(Job::title), std::optional<QString>(u"Stranger"_s));
        // The parent, its two remaining children and the stranger.
        QCOMPARE(allJobs().size(), 4);
    }

    // Export then import: new ids throughout, children linked to the new parent, suffixed titles on the
    // second and third import, and the New Folder and Rename columns kept.
    void exportImportRoundTrip()
    {
        // Builds one job as a job file holds it. The child mark and the parent's id are texts, the
        // job's own id is a number. An empty parent or list leaves its key out altogether, so the
        // import also meets objects without those keys.
        const auto object
            = [](qint64 id, const QString &title, const char *child, const QString &parent, const QString &list) {
                  nlohmann::ordered_json o;
                  o["id"] = id;
                  o["title"] = title.toStdString();
                  o["type"] = 9;
                  o["lastUpdated"] = "2025-01-31 09:30:05";
                  o["created"] = "2025-01-31 09:30:05";
                  o["configJson"] = JobConfig().toText().toStdString();
                  o["createFolderName"] = "made";
                  o["createFolderAutoGenerate"] = "true";
                  o["renameNewName"] = "renamed";
                  o["isChildJob"] = child;
                  if (!parent.isEmpty())
                      o["parentId"] = parent.toStdString();
                  if (!list.isEmpty())
                      o["anotherAddTargetList"] = list.toStdString();
                  return o;
              };
        nlohmann::ordered_json file = nlohmann::ordered_json::array();
        // A child listed before its parent is still linked.
        file.push_back(object(8, u"Trip"_s, "true", u"7"_s, QString()));
        file.push_back(object(7, u"Trip"_s, "false", QString(), u"[8,9]"_s));
        file.push_back(object(9, u"Trip"_s, "true", u"7"_s, QString()));
        const QString path = m_world->dir().createFile(u"jobs.json"_s, QByteArray::fromStdString(file.dump()));
        // A row at id 30 makes the database continue at 31. The new ids can then not be mistaken
        // for 7, 8 and 9 from the file, as they might be in an empty table.
        Job filler = namedJob(u"Filler"_s);
        filler.set(Job::id, qint64(30));
        QCOMPARE(insertJob(filler), qint64(30));

        // No confirmation callback is passed; nothing in this file's configurations calls for one.
        const auto imported = runTask(importJobsFromFile(path, {}));
        QVERIFY(imported && *imported);
        QList<qint64> newIds;
        for (const Job &job : imported->value())
            newIds << *job.get(Job::id);
        // The file lists 8, 7, 9, but the parent is stored first: 7 becomes 31, then 8 becomes 32
        // and 9 becomes 33. The parent's id has to be known before the children can refer to it.
        QCOMPARE(newIds, (QList<qint64> { 31, 32, 33 }));
        const Job parent = jobById(31);
        // The list is rewritten from "[8,9]" to the new ids. Left as it was, it would point to
        // rows that do not belong to this job.
        QCOMPARE(parent.get(Job::anotherAddTargetList), std::optional<QString>(u"[32,33]"_s));
        QCOMPARE(jobById(32).get(Job::parentId), std::optional<QString>(u"31"_s));
        QCOMPARE(jobById(33).get(Job::parentId), std::optional<QString>(u"31"_s));
        QCOMPARE(parent.get(Job::createFolderName), std::optional<QString>(u"made"_s));
        QCOMPARE(parent.get(Job::createFolderAutoGenerate), std::optional<QString>(u"true"_s));
        QCOMPARE(parent.get(Job::renameNewName), std::optional<QString>(u"renamed"_s));

        // The export of the database carries those columns on.
        const QString exported = exportJobsToTempFile({ parent }, QString());
        QVERIFY(!exported.isEmpty());
        QFile written(exported);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const auto back = nlohmann::json::parse(written.readAll().toStdString());
        // Only the job handed over is written: the parent's two children do not come along on
        // their own, though its list names them.
        QCOMPARE(back.size(), std::size_t(1));
        QCOMPARE(back[0]["createFolderName"].get<std::string>(), std::string("made"));
        QCOMPARE(back[0]["renameNewName"].get<std::string>(), std::string("renamed"));

        // Each import takes three more ids, parent first: 34 to 36 for the second run and 37 to 39
        // for the third. The checks below rely on that numbering.
        runTask(importJobsFromFile(path, {}));
        runTask(importJobsFromFile(path, {}));
        QCOMPARE(jobById(34).get(Job::title), std::optional<QString>(u"Trip (1)"_s));
        // Only a main job's title is made distinct. The child at 35 keeps "Trip" even though its
        // parent became "Trip (1)".
        QCOMPARE(jobById(35).get(Job::title), std::optional<QString>(u"Trip"_s));
        QCOMPARE(jobById(37).get(Job::title), std::optional<QString>(u"Trip (2)"_s));
    }

    // An import that fails at a later object stores none of the objects before it.
    void failedImportStoresNothing()
    {
        nlohmann::ordered_json file = nlohmann::ordered_json::array();
        for (int i = 1; i <= 4; ++i)
            file.push_back({ { "id", i }, { "title", "ok " + std::to_string(i) } });
        // The title is a number where a text is needed, which makes this object fail. It comes
        // last so that four valid objects precede it and could have been stored already.
        file.push_back({ { "id", 5 }, { "title", 5 } });
        const QString path = m_world->dir().createFile(u"bad.json"_s, QByteArray::fromStdString(file.dump()));
        const auto imported = runTask(importJobsFromFile(path, {}));
        QVERIFY(imported && !*imported);
        QCOMPARE(allJobs().size(), 0);
    }

    // Flags that run programs or move rclone's configuration are shown before anything is stored;
    // imported schedules are off.
    void importAsksForRiskyFlags()
    {
        JobConfig config;
        // Both ways of giving a value appear, after a blank and after an equals sign, and both are
        // expected in the form with the equals sign. The flag --fast-list is not expected among
        // those shown.
        config.customFlags = u"--fast-list --password-command /tmp/x --config=/tmp/evil.conf"_s;
        config.enableScheduling = true;
        config.schedule.minutes = u"*"_s;
        nlohmann::ordered_json file = nlohmann::ordered_json::array();
        file.push_back({ { "id", 1 }, { "title", "Risky" }, { "configJson", config.toText().toStdString() } });
        const QString path = m_world->dir().createFile(u"risky.json"_s, QByteArray::fromStdString(file.dump()));

        QList<RiskyImportFlags> shown;
        // Makes a callback that records what it was shown and gives a fixed answer. A lambda's
        // captures live in the lambda object and not in the coroutine's frame, so a version that
        // suspended would need that object to outlive it; this one finishes without suspending.
        const auto answer = [&shown](bool accept) {
            return [&shown, accept](QList<RiskyImportFlags> risky) -> QCoro::Task<bool> {
                shown = risky;
                co_return accept;
            };
        };
        // Declining makes the import end with a failure inside a finished task, so a caller sees
        // it in the same way as a file that could not be imported.
        const auto declined = runTask(importJobsFromFile(path, answer(false)));
        QVERIFY(declined && !*declined);
        QCOMPARE(allJobs().size(), 0);
        // With their values, as rclone gets them: the review says which program and which file.
        QCOMPARE(shown,
                 (QList<RiskyImportFlags> {
                     { u"Risky"_s, { u"--password-command=/tmp/x"_s, u"--config=/tmp/evil.conf"_s } } }));

        // The same file is imported again in the same world, which gives a clean comparison
        // because the declined run stored nothing.
        const auto accepted = runTask(importJobsFromFile(path, answer(true)));
        QVERIFY(accepted && *accepted);
        JobConfig stored;
        QVERIFY(readJobConfig(allJobs().first().get(Job::configJson), stored).ok());
        // Only the switch is turned off. The schedule's minutes and the flags are stored as they
        // were, so the schedule can be turned on again without being entered anew.
        QVERIFY(!stored.enableScheduling);
        QCOMPARE(stored.customFlags, config.customFlags);
        QCOMPARE(stored.schedule.minutes, u"*"_s);
    }

    // The flags that every dry run leaves out, because they reach beyond the transfer (a second remote-control
    // server, files written, the console waited for), are named for review too; flags of the transfer itself
    // are not.
    void importNamesFlagsThatReachOutside_data()
    {
        QTest::addColumn<QString>("customFlags");
        QTest::addColumn<QStringList>("named");
        // Each flag is expected as one entry with its value, in the order of the text;
        // --fast-list, which concerns the transfer itself, is left out.
        QTest::newRow("a second server") << u"--rc --rc-addr=0.0.0.0:5599 --rc-user=x --rc-pass=x --fast-list"_s
                                         << QStringList { u"--rc"_s, u"--rc-addr=0.0.0.0:5599"_s, u"--rc-user=x"_s,
                                                          u"--rc-pass=x"_s };
        QTest::newRow("profiles") << u"--cpuprofile=/tmp/f --memprofile /tmp/m"_s
                                  << QStringList { u"--cpuprofile=/tmp/f"_s, u"--memprofile=/tmp/m"_s };
        // A flag without a value, such as --interactive, is named bare, while "--dump headers" is
        // joined to "--dump=headers".
        QTest::newRow("backups, dumps and the console")
            << u"--backup-dir=remote:old --dump headers --interactive --size-only"_s
            << QStringList { u"--backup-dir=remote:old"_s, u"--dump=headers"_s, u"--interactive"_s };
        QTest::newRow("a backend's program")
            << u"--sftp-md5sum-command=md5"_s << QStringList { u"--sftp-md5sum-command=md5"_s };
        QTest::newRow("the transfer's own") << u"--fast-list --exclude *.tmp --dry-run"_s << QStringList {};
    }
    void importNamesFlagsThatReachOutside()
    {
        QFETCH(QString, customFlags);
        QFETCH(QStringList, named);
        JobConfig config;
        config.customFlags = customFlags;
        nlohmann::ordered_json file = nlohmann::ordered_json::array();
        file.push_back({ { "id", 1 }, { "title", "Flags" }, { "configJson", config.toText().toStdString() } });
        const QString path = m_world->dir().createFile(u"flags.json"_s, QByteArray::fromStdString(file.dump()));
        QList<RiskyImportFlags> shown;
        const auto decline = [&shown](QList<RiskyImportFlags> risky) -> QCoro::Task<bool> {
            shown = risky;
            co_return false;
        };
        const auto imported = runTask(importJobsFromFile(path, decline));
        QVERIFY(imported);
        // The callback declines whatever it is shown. An import that succeeds therefore proves
        // that it was not asked at all, which an empty list alone would not.
        if (named.isEmpty()) {
            QVERIFY(shown.isEmpty());
            QVERIFY(*imported);
        } else {
            QCOMPARE(shown, (QList<RiskyImportFlags> { { u"Flags"_s, named } }));
            QVERIFY(!*imported);
            QCOMPARE(allJobs().size(), 0);
        }
    }

    // Every on-the-fly remote and connection string in a place the runners or the editor hand to rclone
    // is named like a risky flag, whatever its options: declined, nothing is stored; accepted, the job is
    // stored as it was. Keys starting with "config." go into the configuration text.
    void importNamesConnectionStrings_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QStringList>("named");
        // The blank inside the quotes matters: it belongs to the value in a remote or path, but it
        // ends the value in the custom flags, as a later row shows.
        const QString webdav = u":webdav,url='http://h/',bearer_token_command='touch /tmp/x'"_s;
        QTest::newRow("source remote") << Fields { { u"srcRemote"_s, webdav } } << QStringList { webdav };
        // The string sits in the path while the remote is the local disk, so paths have to be
        // examined as well. The colon that ends the remote part is not included in what is named.
        QTest::newRow("destination path of the local disk")
            << Fields { { u"dstPath"_s, webdav + u":"_s } } << QStringList { webdav };
        // The text is named exactly as written, with its upper case, and without a leading colon,
        // since options can also be added to a configured remote's name.
        QTest::newRow("options over a configured remote, upper case")
            << Fields { { u"dstRemote"_s, u"dav,BEARER_TOKEN_COMMAND=id"_s } }
            << QStringList { u"dav,BEARER_TOKEN_COMMAND=id"_s };
        // The outer string is named once, as a whole; the one nested in its quotes is not listed
        // separately.
        QTest::newRow("nested in an alias in the configuration's source")
            << Fields { { u"config.source"_s, u":alias,remote=':webdav,bearer_token_command=id:'"_s } }
            << QStringList { u":alias,remote=':webdav,bearer_token_command=id:'"_s };
        // The column dstRemote still says "/" here, so looking at the columns alone would not find
        // the string in the configuration.
        QTest::newRow("the configuration's target, not its column")
            << Fields { { u"config.target"_s, u"nas,url='http://127.0.0.1:8099/'"_s } }
            << QStringList { u"nas,url='http://127.0.0.1:8099/'"_s };
        // Custom flags are split at blanks, so the flag's value ends at "touch" and the named
        // string ends there too, with its quote left open. The flag --backup-dir is named as well,
        // ahead of the string.
        QTest::newRow("a flag's value with a blank in it")
            << Fields { { u"config.customFlags"_s, u"--backup-dir "_s + webdav + u":old"_s } }
            << QStringList { u":webdav,url='http://h/',bearer_token_command='touch"_s };
        // The path "x" after the closing colon is not part of the string and is left off.
        QTest::newRow("a flag's value after =")
            << Fields { { u"config.customFlags"_s, u"--fast-list --compare-dest=:ftp,host=127.0.0.1:x"_s } }
            << QStringList { u":ftp,host=127.0.0.1"_s };
        QTest::newRow("a plain on-the-fly remote") << Fields { { u"srcRemote"_s, u":webdav,url='http://h/'"_s } }
                                                   << QStringList { u":webdav,url='http://h/'"_s };
        QTest::newRow("credentials file of the AWS library")
            << Fields { { u"srcRemote"_s, u":s3,env_auth=true,shared_credentials_file=/tmp/c,profile=evil"_s } }
            << QStringList { u":s3,env_auth=true,shared_credentials_file=/tmp/c,profile=evil"_s };
        QTest::newRow("address over a configured remote")
            << Fields { { u"dstRemote"_s, u"nas,url='http://127.0.0.1:8099/'"_s } }
            << QStringList { u"nas,url='http://127.0.0.1:8099/'"_s };
        // The quotes opened in the remote's column are closed only in the path's column, so
        // neither text is complete without the other. What is named is the text of the remote's
        // column as it stands.
        const QString aliasRemote = u":alias,remote=\":webdav,url='http:/127.0.0.1:9/',x='a\""_s;
        QTest::newRow("alias glued to its path")
            << Fields { { u"srcRemote"_s, aliasRemote },
                        { u"srcPath"_s, u"/b',bearer_token_command='touch /tmp/w':"_s } }
            << QStringList { aliasRemote };
        // A colon and a comma alone do not make a connection string: here a slash stands before
        // the colon, so the text is an ordinary path.
        QTest::newRow("plain remotes and paths") << Fields { { u"srcPath"_s, u"docs/2024: a, b"_s } } << QStringList();
    }

    void importNamesConnectionStrings()
    {
        QFETCH(Fields, fields);
        QFETCH(QStringList, named);
        // The configuration and the columns start out naming the same plain places, so what a row
        // puts in is the only thing that could be named.
        JobConfig config;
        config.source = u"src"_s;
        config.sourcePath = u"a"_s;
        config.target = u"/"_s;
        config.targetPath = u"tmp/b"_s;
        nlohmann::ordered_json job
            = { { "id", 1 },        { "title", "Remote" }, { "type", 9 },         { "srcRemote", "src" },
                { "srcPath", "a" }, { "dstRemote", "/" },  { "dstPath", "tmp/b" } };
        // Keys of the configuration go into config, all others straight into the job's columns.
        // This has to come before config is turned into text below, or the changes would not reach
        // the file.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key() == u"config.source"_s)
                config.source = it.value();
            else if (it.key() == u"config.target"_s)
                config.target = it.value();
            else if (it.key() == u"config.customFlags"_s)
                config.customFlags = it.value();
            else
                job[it.key().toStdString()] = it.value().toStdString();
        }
        job["configJson"] = config.toText().toStdString();
        nlohmann::ordered_json file = nlohmann::ordered_json::array();
        file.push_back(job);
        const QString path = m_world->dir().createFile(u"remotes.json"_s, QByteArray::fromStdString(file.dump()));

        // An optional, so that a callback that was never called differs from one that was shown an
        // empty list.
        std::optional<QList<RiskyImportFlags>> shown;
        const auto answer = [&shown](bool accept) {
            return [&shown, accept](QList<RiskyImportFlags> risky) -> QCoro::Task<bool> {
                shown = risky;
                co_return accept;
            };
        };
        const auto declined = runTask(importJobsFromFile(path, answer(false)));
        QVERIFY(declined);
        // The callback would have declined, yet the import succeeds and stores its job, so plain
        // places must not bring up a question.
        if (named.isEmpty()) {
            QVERIFY(!shown);
            QVERIFY(declined->ok());
            QCOMPARE(allJobs().size(), 1);
            return;
        }
        QVERIFY(!declined->ok());
        QCOMPARE(allJobs().size(), 0);
        // Risky flag names come first; the connection strings follow them.
        QCOMPARE(
            shown,
            std::optional(QList<RiskyImportFlags> { { u"Remote"_s, riskyCustomFlags(config.customFlags) + named } }));

        const auto accepted = runTask(importJobsFromFile(path, answer(true)));
        QVERIFY(accepted && accepted->ok());
        const QList<Job> stored = allJobs();
        QCOMPARE(stored.size(), 1);
        // The stored row is compared with the file's object key by key, including the
        // configuration's text, so accepting must not rewrite anything. The id is left out because
        // the import assigns its own, and at throws if a key did not reach the row.
        const nlohmann::ordered_json row = stored.first().toJson();
        for (const auto &[key, value] : job.items()) {
            if (key != "id")
                QVERIFY2(row.at(key) == value, key.c_str());
        }
    }

    // The export goes into a folder of its own, under the last part of the given name only.
    void exportStaysInItsFolder()
    {
        // The two steps upwards must be dropped, leaving "escape.json". An empty list of jobs
        // still gives a file, which holds an empty JSON array.
        const QString path = exportJobsToTempFile({}, u"../../escape.json"_s);
        QVERIFY(!path.isEmpty());
        const QFileInfo info(path);
        QCOMPARE(info.fileName(), u"escape.json"_s);
        // The parent of the export's folder must be the temporary directory; a file placed in that
        // directory directly would give the directory above it instead. Canonical paths are
        // compared because the temporary directory may be reached through a symbolic link.
        QCOMPARE(QFileInfo(info.path()).dir().canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
        QVERIFY(info.path() != QDir::tempPath());
        // Neither the group nor other users may read the folder, as the temporary directory is
        // usually shared and an exported job carries its configuration.
        QCOMPARE(QFile::permissions(info.path()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[]"));
        // The folder is still there after the export has returned, so the test removes it itself.
        QVERIFY(QDir(info.path()).removeRecursively());
        // The default name carries the milliseconds, so two exports within one second differ, and
        // it uses hyphens where a time has colons, which Windows does not allow in file names.
        QCOMPARE(defaultJobExportName(QDateTime(QDate(2025, 1, 31), QTime(9, 30, 5, 123))),
                 u"rclone_jobs_2025-01-31_09-30-05-123.json"_s);
    }

private:
    // Holds the surroundings of the current data row, among them the directory for job files; null
    // outside the span from init to cleanup.
    std::unique_ptr<TestWorld> m_world;
};

// Provides a main function with a QCoreApplication, so the tests need no display. The moc output
// is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_JobEditorStore)
#include "tst_JobEditorStore.moc"
