// Variables of batch step parameters: substitution against a run's results and the test clock, and the
// editor's validation.
#include "controller/batch/BatchContext.h"
#include "support/ManualClock.h"
#include "util/Clock.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Tests the variable resolver without rclone: a hand-built run supplies the step results, and a
// manual clock, installed anew for each row, makes dates and times predictable.
class tst_BatchVariables : public QObject
{
    Q_OBJECT

    std::unique_ptr<ManualClock> m_clock;

    // A run that began at 08:05:09 and whose step1 (a copy) failed and step2 listed files.
    BatchContext context() const
    {
        // The context notes its start time when it is created, so the clock has to be set before
        // that.
        m_clock->setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 5, 9)));
        BatchContext run;
        BatchStepResult copy { u"step1"_s, false, u"boom"_s, {} };
        copy.outputs = { { u"dst_path"_s, u"backup/x"_s },
                         { u"files_transferred"_s, qint64(42) },
                         { u"is_success"_s, u"false"_s } };
        BatchStepResult list { u"step2"_s, true, std::nullopt, {} };
        list.outputs = { { u"file_list"_s, u"[\"a.log\"]"_s }, { u"flag"_s, true } };
        run.stepResults.insert(copy.stepId, copy);
        run.stepResults.insert(list.stepId, list);
        // Moves the clock on after the context exists, so that execution_start (08-05-09) and
        // current_time (23-59-58) cannot be mistaken for each other.
        m_clock->setNow(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 58)));
        return run;
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<ManualClock>();
        Clock::install(m_clock.get());
    }
    void cleanup()
    {
        // Uninstalled before it is destroyed, since Clock was given a raw pointer to it.
        Clock::install(nullptr);
        m_clock.reset();
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << u"{{current_date}}"_s << u"2024-05-01"_s;
        // Times are written with dashes instead of colons, which keeps them usable in file names.
        QTest::newRow("time with dashes") << u"t{{current_time}}"_s << u"t23-59-58"_s;
        QTest::newRow("date and time") << u"{{current_datetime}}"_s << u"2024-05-01_23-59-58"_s;
        QTest::newRow("start of the run") << u"{{execution_start}}"_s << u"2024-05-01_08-05-09"_s;
        QTest::newRow("text output") << u"x/{{step1.dst_path}}/y"_s << u"x/backup/x/y"_s;
        QTest::newRow("integer output") << u"{{step1.files_transferred}}"_s << u"42"_s;
        QTest::newRow("boolean output") << u"{{step2.flag}}"_s << u"true"_s;
        QTest::newRow("failed step still resolves") << u"{{step1.is_success}}"_s << u"false"_s;
        // What cannot be resolved stays in the text as written, braces included, instead of
        // becoming an empty string that would shorten a path.
        QTest::newRow("unknown output stays") << u"{{step2.total_size}}"_s << u"{{step2.total_size}}"_s;
        QTest::newRow("unknown step stays") << u"{{step9.dst_path}}"_s << u"{{step9.dst_path}}"_s;
        QTest::newRow("system name as step stays") << u"{{current_date.x}}"_s << u"{{current_date.x}}"_s;
        QTest::newRow("space keeps it") << u"{{step 1.dst_path}}"_s << u"{{step 1.dst_path}}"_s;
        QTest::newRow("two in one") << u"{{current_date}}/{{step1.dst_path}}"_s << u"2024-05-01/backup/x"_s;
    }

    void resolve()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // context() is evaluated before resolve() runs, so the clock already stands at 23:59:58
        // when the text is resolved.
        QCOMPARE(VariableResolver::resolve(text, context()), expected);
    }

    void emptyContextKeepsStepVariables()
    {
        m_clock->setNow(QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6)));
        const BatchContext empty;
        QCOMPARE(VariableResolver::resolve(u"{{current_date}}-{{step1.dst_path}}"_s, empty),
                 u"2025-02-03-{{step1.dst_path}}"_s);
        QCOMPARE(VariableResolver::resolveParameters({ { u"p"_s, u"{{current_time}}"_s } }, empty).value(u"p"_s),
                 u"04-05-06"_s);
        // Lists references to steps in the order written and leaves out system variables. It has
        // no run to look at, so a.b counts although no such step exists.
        QCOMPARE(VariableResolver::stepReferences(u"{{current_date}} {{step1.dst_path}} {{a.b}}"_s),
                 (QStringList { u"{{step1.dst_path}}"_s, u"{{a.b}}"_s }));
    }

    void validate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stepIndex");
        QTest::addColumn<QStringList>("errors"); // one per verdict, empty for a valid one
        const QString syntax = u"Invalid variable syntax"_s;
        QTest::newRow("no braces") << u"plain"_s << 2 << QStringList();
        QTest::newRow("system and declared output")
            << u"{{current_date}}/{{step1.dst_path}}"_s << 2 << QStringList { QString(), QString() };
        // stepIndex counts from zero, so 2 is step3 itself. A step may refer to those before it,
        // not to itself.
        QTest::newRow("own step") << u"{{step3.pattern}}"_s << 2
                                  << QStringList { u"Step \"step3\" does not exist or comes after this step"_s };
        QTest::newRow("later step") << u"{{step3.pattern}}"_s << 0
                                    << QStringList { u"Step \"step3\" does not exist or comes after this step"_s };
        QTest::newRow("stored but undeclared output")
            << u"{{step2.purged_path}}"_s << 2
            << QStringList { u"Step \"step2\" does not output variable \"purged_path\""_s };
        // A malformed reference still gets a verdict, so the editor can report it instead of
        // treating it as plain text.
        QTest::newRow("dash in the name") << u"{{step-1.dst_path}}"_s << 2 << QStringList { syntax };
        QTest::newRow("system name as a step") << u"{{current_date.x}}"_s << 2 << QStringList { syntax };
        // Verdicts are given per occurrence and not per distinct variable, hence two for the same
        // reference.
        QTest::newRow("written twice") << u"{{step1.dst_path}}{{step1.dst_path}}"_s << 2
                                       << QStringList { QString(), QString() };
    }

    void validate()
    {
        QFETCH(QString, text);
        QFETCH(int, stepIndex);
        QFETCH(QStringList, errors);
        // The second field is the step type, which decides the outputs a step declares: copyFolder
        // has dst_path, while purge does not declare purged_path.
        const QList<VariableStepRef> steps { { u"step1"_s, u"copyFolder"_s },
                                             { u"step2"_s, u"purge"_s },
                                             { u"step3"_s, u"filelist"_s } };
        const QList<VariableValidation> verdicts = VariableResolver::validateForStep(text, stepIndex, steps);
        QStringList got;
        for (const VariableValidation &verdict : verdicts) {
            // An error message has to be present exactly when the verdict is invalid.
            QCOMPARE(verdict.isValid, !verdict.errorMessage.has_value());
            got << verdict.errorMessage.value_or(QString());
        }
        QCOMPARE(got, errors);
        // Rows with no verdicts are those without variables, so the quick test must agree with the
        // full validation, also for malformed references.
        QCOMPARE(VariableResolver::containsVariables(text), !errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_BatchVariables)
#include "tst_BatchVariables.moc"
