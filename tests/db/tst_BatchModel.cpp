// Batch jobs in the table batch_job and their steps text: decoding, encoding and the record operations.
#include "db/BatchJob.h"
#include "db/Sql.h"
#include "support/DbTestEnv.h"
#include "support/RunTask.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Runs batch jobs through their steps text and through the database, checking that what was stored
// is what comes back. The decoding tests work on a BatchJob in memory, while the round trip and
// record tests insert rows and read them again. One environment serves the whole class, but init()
// opens a freshly named database before each test function and each data row, so no test sees
// another's rows. Database operations are coroutines and go through run(), which waits for their
// result.
class tst_BatchModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestEnv> m_env;
    // Raised before use, so names start at case1. In a full run the twelve decoding rows take
    // case1 to case12 and typesAndLegacyCopy() gets case13.
    int m_case = 0;

    // Waits up to 30 s for the task and moves its result out. A time-out ends the whole test
    // program, because there is no T to return and QVERIFY cannot be used in a function that
    // returns a value.
    template<typename T> T run(QCoro::Task<T> task)
    {
        auto result = runTask(std::move(task), 30000);
        if (!result)
            qFatal("a database operation never ended");
        return std::move(*result);
    }

    // Sets the raw text instead of going through setSteps(), so that malformed JSON can reach the
    // decoder.
    static BatchJob jobWithSteps(const QString &stepsJson)
    {
        BatchJob job;
        job.set(BatchJob::stepsJson, stepsJson);
        return job;
    }

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<DbTestEnv>(); }
    void init() { QVERIFY(m_env->openFresh(u"case"_s + QString::number(++m_case))); }
    void cleanupTestCase()
    {
        DbTestEnv::closeDatabase();
        m_env.reset();
    }

    void decodingTheStepsText_data()
    {
        QTest::addColumn<QString>("stepsJson");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("refused");
        // %1 sits inside quotes but %2 stands bare, so a row can make the order a number (0), a
        // text ("1") or a fraction (1.5).
        const QString step = uR"({"id":"s1","type":"%1","parameters":{"path":"a"},"order":%2})"_s;
        // A job without steps text counts as having no steps, not as an error.
        QTest::newRow("empty text") << QString() << 0 << false;
        QTest::newRow("empty array") << u"[]"_s << 0 << false;
        QTest::newRow("one step") << u"["_s + step.arg(u"mkdir"_s, u"0"_s) + u"]"_s << 1 << false;
        QTest::newRow("no JSON") << u"[{"_s << 0 << true;
        QTest::newRow("an object") << u"{\"id\":\"s1\"}"_s << 0 << true;
        QTest::newRow("an element that is no object") << u"[1]"_s << 0 << true;
        QTest::newRow("order missing") << uR"([{"id":"s1","type":"mkdir","parameters":{}}])"_s << 0 << true;
        QTest::newRow("order a text") << u"["_s + step.arg(u"mkdir"_s, u"\"1\""_s) + u"]"_s << 0 << true;
        QTest::newRow("order a fraction") << u"["_s + step.arg(u"mkdir"_s, u"1.5"_s) + u"]"_s << 0 << true;
        QTest::newRow("a number among the parameters")
            << uR"([{"id":"s1","type":"mkdir","parameters":{"n":1},"order":0}])"_s << 0 << true;
        // An unknown type never runs as something else; one bad step empties the whole list.
        QTest::newRow("unknown type beside a good step")
            << u"["_s + step.arg(u"mkdir"_s, u"0"_s) + u","_s + step.arg(u"foo"_s, u"1"_s) + u"]"_s << 0 << true;
        QTest::newRow("type names are case-sensitive") << u"["_s + step.arg(u"Mkdir"_s, u"0"_s) + u"]"_s << 0 << true;
    }

    void decodingTheStepsText()
    {
        QFETCH(QString, stepsJson);
        QFETCH(int, steps);
        QFETCH(bool, refused);
        const BatchJob job = jobWithSteps(stepsJson);
        const BatchStepsDecoding decoding = job.decodeSteps();
        QCOMPARE(decoding.steps.size(), steps);
        QCOMPARE(decoding.error.has_value(), refused);
        // steps() gives the same list without the error: refused text looks like a job with no
        // steps, and only decodeSteps() tells the two apart.
        QCOMPARE(job.steps().size(), steps);
    }

    void typesAndLegacyCopy()
    {
        // Every type reads back as itself, except the legacy copy, which reads as a folder copy.
        for (const BatchStepType type : BatchStepTypeExtension::allTypes()) {
            const std::optional<BatchStepType> read
                = BatchStepTypeExtension::fromString(BatchStepTypeExtension::storedName(type));
            QCOMPARE(read, type == BatchStepType::copy ? BatchStepType::copyFolder : type);
        }
        QCOMPARE(BatchStepTypeExtension::fromString(u"foo"_s), std::nullopt);
    }

    void stepsRoundTripThroughTheTable()
    {
        BatchStep first { u"step1"_s, BatchStepType::copyFile, {}, 3 };
        // Values that are easily damaged on the way: slashes and asterisks, quotes that need
        // escaping inside the JSON, and letters outside ASCII.
        first.parameters = { { u"src_path"_s, u"photos/**/*.jpg"_s },
                             { u"_flags"_s, u"[\"--checksum\"]"_s },
                             { u"_name"_s, u"Grüße {{current_date}}"_s } };
        const BatchStep second { u"step2"_s, BatchStepType::sleep, { { u"sleep_seconds"_s, u"2"_s } }, 0 };
        BatchJob job;
        job.set(BatchJob::title, u"Nightly"_s);
        job.setSteps({ first, second });
        const DbResult<qint64> id = run(BatchJob::insert(job));
        QVERIFY(id.ok());

        const auto read = run(BatchJob::get(id.value()));
        QVERIFY(read.ok() && read.value());
        // The list keeps the sequence it was given: the step with order 3 stays ahead of the one
        // with order 0, so sorting by order on the way would fail here.
        QCOMPARE(read.value()->steps(), (QList<BatchStep> { first, second }));
        // A new job gets the table's defaults for what it never set.
        QCOMPARE(read.value()->get(BatchJob::risk).value_or(QString()), u"MEDIUM"_s);
        // The fallback "unset" tells a stored empty text from a column without a value; an empty
        // fallback would pass for both.
        QCOMPARE(read.value()->get(BatchJob::description).value_or(u"unset"_s), QString());
        QCOMPARE(read.value()->toJson().value(u"title"_s), QVariant(u"Nightly"_s));
        QVERIFY(read.value()->toJson().value(u"lastExecution"_s).isNull());
    }

    void recordOperations()
    {
        BatchJob a;
        a.set(BatchJob::title, u"A"_s);
        a.set(BatchJob::description, u"first"_s);
        const qint64 idA = run(BatchJob::insert(a)).value();
        BatchJob b;
        b.set(BatchJob::title, u"B"_s);
        b.set(BatchJob::connectionName, u"Embedded Rclone"_s);
        const qint64 idB = run(BatchJob::insert(b)).value();

        QCOMPARE(run(BatchJob::isTitleUnique(u"A"_s)).value(), false);
        QCOMPARE(run(BatchJob::isTitleUnique(u"a"_s)).value(), true);
        // The id leaves that row out of the search, so a job may keep its own title; with idB the
        // row of A still clashes.
        QCOMPARE(run(BatchJob::isTitleUnique(u"A"_s, idA)).value(), true);
        QCOMPARE(run(BatchJob::isTitleUnique(u"A"_s, idB)).value(), false);

        // An update of a job with only id and title set leaves the other columns as they were.
        BatchJob rename;
        rename.set(BatchJob::id, idA);
        rename.set(BatchJob::title, u"A2"_s);
        QVERIFY(run(BatchJob::update(rename)).ok());
        const auto renamed = run(BatchJob::get(idA)).value();
        QCOMPARE(renamed->get(BatchJob::title).value_or(QString()), u"A2"_s);
        QCOMPARE(renamed->get(BatchJob::description).value_or(QString()), u"first"_s);

        // An insert with its id set replaces that row.
        BatchJob replacement;
        replacement.set(BatchJob::id, idB);
        replacement.set(BatchJob::title, u"B2"_s);
        QCOMPARE(run(BatchJob::insert(replacement)).value(), idB);
        // Unlike the update above, the replacement keeps nothing of the old row: the connection
        // name it did not set is gone. The count of two below shows that no third row was added.
        QCOMPARE(run(BatchJob::getByConnectionName(u"Embedded Rclone"_s)).value().size(), 0);
        QCOMPARE(run(BatchJob::getAll()).value().size(), 2);

        QVERIFY(run(BatchJob::remove(idA)).ok());
        // Looking up a removed id gives a result holding an empty optional.
        QVERIFY(!run(BatchJob::get(idA)).value().has_value());
        QCOMPARE(run(BatchJob::getAll()).value().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_BatchModel)
#include "tst_BatchModel.moc"
