// The batch workspace's rules without widgets: renumbering with reference rewriting on reorder and
// delete, the issue counts, single-step dependencies, the schedule summary, the template filter, the
// history range against stored runs, and saving into a real database.
#include "controller/batch/BatchWorkspaceRules.h"
#include "db/BatchJobHistory.h"
#include "db/Database.h"
#include "l10n/AppLocalizationsEn.h"
#include "support/DbTestEnv.h"
#include "support/RunTask.h"

#include <QDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

BatchEditorStep rulesStep(const QString &name, BatchStepType type = BatchStepType::copyFolder)
{
    BatchEditorStep step = BatchEditorStep::fromType(type);
    step.name = name;
    return step;
}

// Steps named by letters; a "srcPath" per step (may be empty).
QList<BatchEditorStep> rulesSteps(const QStringList &srcPaths)
{
    QList<BatchEditorStep> steps;
    for (int index = 0; index < srcPaths.size(); ++index) {
        BatchEditorStep step = rulesStep(QString(QChar(u'A' + index)));
        step.srcPath = srcPaths[index];
        steps.append(step);
    }
    BatchWorkspace::renumber(steps);
    return steps;
}

QStringList namesOf(const QList<BatchEditorStep> &steps)
{
    QStringList names;
    for (const BatchEditorStep &step : steps)
        names.append(step.name + u'=' + step.id + u':' + step.srcPath);
    return names;
}

} // namespace

class tst_BatchWorkspaceRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestEnv> m_env;
    int m_case = 0;
    AppLocalizationsEn m_en;

    template<typename T> T run(QCoro::Task<T> task)
    {
        auto result = runTask(std::move(task), 30000);
        if (!result)
            qFatal("a database operation never ended");
        return std::move(*result);
    }

    BatchFileContent named(const QString &name)
    {
        BatchFileContent content = BatchWorkspace::blankContent({}, {}, {}, {});
        content.name = name;
        return content;
    }

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<DbTestEnv>(); }
    void init() { QVERIFY(m_env->openFresh(u"case"_s + QString::number(++m_case))); }
    void cleanupTestCase()
    {
        DbTestEnv::closeDatabase();
        m_env.reset();
    }

    // A new workspace takes the panels' places as its first step's ends, except a remote's root: turned
    // into a sync or a move the step would delete there, so only the user may name it.
    void blankContentLeavesRootsOut_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("filled");
        QTest::newRow("local disk's root") << u"/"_s << QString() << false;
        QTest::newRow("local disk's root, slash") << u"/"_s << u"/"_s << false;
        QTest::newRow("remote's root") << u"gdrive"_s << QString() << false;
        QTest::newRow("remote's root through a folder") << u"gdrive"_s << u"a/.."_s << false;
        QTest::newRow("local folder") << u"/"_s << u"/home/me/photos"_s << true;
        QTest::newRow("remote folder") << u"gdrive"_s << u"backup"_s << true;
    }
    void blankContentLeavesRootsOut()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(bool, filled);
        const BatchFileContent asSource = BatchWorkspace::blankContent(remote, path, u"nas"_s, u"in"_s);
        QCOMPARE(asSource.steps.first().srcRemote, filled ? remote : QString());
        QCOMPARE(asSource.steps.first().srcPath, filled ? path : QString());
        QCOMPARE(asSource.steps.first().dstRemote, u"nas"_s);
        const BatchFileContent asDestination = BatchWorkspace::blankContent(u"nas"_s, u"out"_s, remote, path);
        QCOMPARE(asDestination.steps.first().dstRemote, filled ? remote : QString());
        QCOMPARE(asDestination.steps.first().dstPath, filled ? path : QString());
        QCOMPARE(asDestination.steps.first().srcPath, u"out"_s);
    }

    void reorderRenumbersAndRewrites_data()
    {
        QTest::addColumn<QStringList>("srcPaths");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("first onto last") << QStringList { u""_s, u""_s, u"{{step1.dst_path}}/x"_s } << 0 << 2 << 0
                                         << QStringList { u"B=step1:"_s, u"C=step2:{{step3.dst_path}}/x"_s,
                                                          u"A=step3:"_s }
                                         << 2;
        QTest::newRow("swap rewrites each reference once")
            << QStringList { u""_s, u""_s, u"{{step1.a}} {{step2.b}}"_s } << 1 << 0 << 2
            << QStringList { u"B=step1:"_s, u"A=step2:"_s, u"C=step3:{{step2.a}} {{step1.b}}"_s } << 2;
        QTest::newRow("step10 untouched, system variables untouched")
            << QStringList { u""_s, u"{{step10.path}} {{current_date}} {{ step1.x }}"_s } << 0 << 1 << 1
            << QStringList { u"B=step1:{{step10.path}} {{current_date}} {{ step1.x }}"_s, u"A=step2:"_s } << 0;
        QTest::newRow("selection follows the shifted step")
            << QStringList { u""_s, u""_s, u""_s } << 2 << 0 << 1
            << QStringList { u"C=step1:"_s, u"A=step2:"_s, u"B=step3:"_s } << 2;
        QTest::newRow("schedule node stays selected")
            << QStringList { u""_s, u""_s, u""_s } << 0 << 2 << 3
            << QStringList { u"B=step1:"_s, u"C=step2:"_s, u"A=step3:"_s } << 3;
    }

    void reorderRenumbersAndRewrites()
    {
        QFETCH(QStringList, srcPaths);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, selected);
        QFETCH(QStringList, expected);
        QFETCH(int, selectedAfter);
        const auto change = BatchWorkspace::reorder(rulesSteps(srcPaths), from, to, selected);
        QVERIFY(change);
        QCOMPARE(namesOf(change->steps), expected);
        QCOMPARE(change->selectedIndex, selectedAfter);
        for (int index = 0; index < change->steps.size(); ++index)
            QCOMPARE(change->steps[index].order, index);
    }

    void reorderLeavesOtherFieldsAndRefusesBadIndexes()
    {
        QList<BatchEditorStep> steps = rulesSteps({ u""_s, u""_s });
        steps[1].customFlags = u"--x {{step1.a}}"_s;
        steps[1].include = u"{{step1.a}}"_s;
        const auto change = BatchWorkspace::reorder(steps, 0, 1, 0);
        QVERIFY(change);
        QCOMPARE(change->steps[0].customFlags, u"--x {{step1.a}}"_s);
        QCOMPARE(change->steps[0].include, u"{{step1.a}}"_s);
        QVERIFY(!BatchWorkspace::reorder(steps, 1, 1, 0));
        QVERIFY(!BatchWorkspace::reorder(steps, 0, 2, 0));
        QVERIFY(!BatchWorkspace::reorder(steps, -1, 0, 0));
    }

    void deleteRenumbersAndFlagsReferences_data()
    {
        QTest::addColumn<QStringList>("srcPaths");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<int>("dangling");
        // A later step's reference follows it to its new number.
        QTest::newRow("reference to a later step follows it")
            << QStringList { u""_s, u""_s, u""_s, u"{{step3.dst_path}}"_s } << 0 << 0
            << QStringList { u"B=step1:"_s, u"C=step2:"_s, u"D=step3:{{step2.dst_path}}"_s } << 0 << 0;
        // A reference to the deleted step no longer names its successor.
        QTest::newRow("reference to the deleted step names no step")
            << QStringList { u""_s, u""_s, u"{{step2.dst_path}}/x"_s } << 1 << 1
            << QStringList { u"A=step1:"_s, u"C=step2:{{removed_step2.dst_path}}/x"_s } << 1 << 1;
        QTest::newRow("schedule node selected clamps to the last step")
            << QStringList { u""_s, u""_s, u""_s } << 0 << 3 << QStringList { u"B=step1:"_s, u"C=step2:"_s } << 1 << 0;
    }

    void deleteRenumbersAndFlagsReferences()
    {
        QFETCH(QStringList, srcPaths);
        QFETCH(int, index);
        QFETCH(int, selected);
        QFETCH(QStringList, expected);
        QFETCH(int, selectedAfter);
        QFETCH(int, dangling);
        const auto change = BatchWorkspace::removeStep(rulesSteps(srcPaths), index, selected);
        QVERIFY(change);
        QCOMPARE(namesOf(change->steps), expected);
        QCOMPARE(change->selectedIndex, selectedAfter);
        QCOMPARE(change->danglingReferences, dangling);
        // Whatever stays behind is counted as an issue, never as a valid reference to another step.
        for (int position = 0; position < change->steps.size(); ++position)
            if (change->steps[position].srcPath.contains(u"removed_"_s))
                QCOMPARE(BatchWorkspace::countStepIssues(change->steps, position, {}).basic, dangling);
        QVERIFY(!BatchWorkspace::removeStep(rulesSteps({ u""_s }), 0, 0));
    }

    void issueBadges_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("basic");
        QTest::addColumn<int>("flagIssues");
        const QStringList none;
        QTest::newRow("earlier step output") << 2 << u"srcPath"_s << u"{{step2.dst_path}}"_s << none << 0 << 0;
        QTest::newRow("itself") << 1 << u"srcPath"_s << u"{{step2.dst_path}}"_s << none << 1 << 0;
        QTest::newRow("missing output of mkdir") << 1 << u"srcPath"_s << u"{{step1.no_such_key}}"_s << none << 1 << 0;
        QTest::newRow("system variables")
            << 1 << u"srcPath"_s << u"{{current_date}}/{{execution_start}}"_s << none << 0 << 0;
        QTest::newRow("invalid syntax counts once") << 1 << u"srcPath"_s << u"{{today}} {{today}}"_s << none << 1 << 0;
        QTest::newRow("bad reference counts each time")
            << 1 << u"srcPath"_s << u"{{step3.a}} {{step3.a}}"_s << none << 2 << 0;
        QTest::newRow("plain path") << 1 << u"srcPath"_s << u"backup/2024"_s << none << 0 << 0;
        QTest::newRow("unknown remote") << 1 << u"srcRemote"_s << u"nosuch"_s << none << 1 << 0;
        QTest::newRow("remote in other case") << 1 << u"srcRemote"_s << u"Gdrive"_s << none << 1 << 0;
        QTest::newRow("configured remote") << 1 << u"srcRemote"_s << u"gdrive"_s << none << 0 << 0;
        QTest::newRow("local paths") << 1 << u"srcRemote"_s << u"C:\\data"_s << none << 0 << 0;
        QTest::newRow("variable remote") << 2 << u"dstRemote"_s << u"{{step1.full_path}}"_s << none << 0 << 0;
        QTest::newRow("value flag without value")
            << 1 << u"srcPath"_s << QString() << QStringList { u"--backup-dir"_s, u"--checksum"_s } << 0 << 1;
        QTest::newRow("both tabs") << 1 << u"srcPath"_s << u"{{step3.a}} {{today}}"_s
                                   << QStringList { u"--backup-dir"_s } << 2 << 1;
    }

    void issueBadges()
    {
        QFETCH(int, index);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, flags);
        QFETCH(int, basic);
        QFETCH(int, flagIssues);
        QList<BatchEditorStep> steps { rulesStep(u"make"_s, BatchStepType::mkdir), rulesStep(u"copy"_s),
                                       rulesStep(u"copy2"_s) };
        BatchWorkspace::renumber(steps);
        for (BatchEditorStep &step : steps) {
            step.srcRemote = step.dstRemote = step.remote = QString();
        }
        BatchEditorStep &step = steps[index];
        if (field == u"srcPath"_s)
            step.srcPath = text;
        else if (field == u"srcRemote"_s)
            step.srcRemote = text;
        else
            step.dstRemote = text;
        step.flags = flags;
        const BatchWorkspace::StepIssues issues = BatchWorkspace::countStepIssues(steps, index, { u"gdrive"_s });
        QCOMPARE(issues.basic, basic);
        QCOMPARE(issues.flags, flagIssues);
        QCOMPARE(issues.total(), basic + flagIssues);
        QCOMPARE(issues.forTab(EditorTab::basic), basic);
        QCOMPARE(issues.forTab(EditorTab::flags), flagIssues);
        QCOMPARE(issues.forTab(EditorTab::filters), 0);
    }

    void singleStepDependencies_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("srcPath");
        QTest::addColumn<QString>("customFlags");
        QTest::addColumn<QList<int>>("dependencies");
        QTest::newRow("earlier step") << 2 << u"{{step1.dst_path}}"_s << QString() << QList<int> { 0 };
        QTest::newRow("custom flags count") << 1 << QString() << u"--x {{step1.file_list}}"_s << QList<int> { 0 };
        QTest::newRow("itself") << 1 << u"{{step2.dst_path}}"_s << QString() << QList<int> {};
        QTest::newRow("later step") << 0 << u"{{step3.dst_path}}"_s << QString() << QList<int> {};
        QTest::newRow("system variable") << 2 << u"{{current_date}}"_s << QString() << QList<int> {};
        QTest::newRow("unknown id") << 2 << u"{{step9.x}}"_s << QString() << QList<int> {};
    }

    void singleStepDependencies()
    {
        QFETCH(int, index);
        QFETCH(QString, srcPath);
        QFETCH(QString, customFlags);
        QFETCH(QList<int>, dependencies);
        QList<BatchEditorStep> steps = rulesSteps({ u""_s, u""_s, u""_s });
        steps[index].srcPath = srcPath;
        steps[index].customFlags = customFlags;
        QCOMPARE(BatchWorkspace::earlierDependencies(steps, index), dependencies);
        const QList<BatchStep> upTo = BatchWorkspace::stepsUpTo(steps, index);
        QCOMPARE(upTo.size(), index + 1);
        for (int position = 0; position < upTo.size(); ++position) {
            QCOMPARE(upTo[position].order, position);
            QCOMPARE(upTo[position].id, steps[position].id);
        }
    }

    void scheduleSummary_data()
    {
        QTest::addColumn<int>("enabled");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("summary");
        QTest::newRow("off") << 0 << QStringList { u"0"_s, u""_s, u""_s, u""_s, u""_s } << u"No schedule"_s;
        QTest::newRow("all empty") << 1 << QStringList { u""_s, u""_s, u""_s, u""_s, u""_s } << u"Schedule enabled"_s;
        QTest::newRow("min and hour") << 1 << QStringList { u"0"_s, u"3"_s, u""_s, u""_s, u""_s }
                                      << u"min: 0, hour: 3"_s;
        QTest::newRow("all five") << 1 << QStringList { u"5"_s, u"1-3"_s, u"1"_s, u"31"_s, u"*/2"_s }
                                  << u"min: 5, hour: 1-3, dow: 1, dom: 31, mon: */2"_s;
    }

    void scheduleSummary()
    {
        QFETCH(int, enabled);
        QFETCH(QStringList, fields);
        QFETCH(QString, summary);
        BatchFileContent content;
        content.scheduleEnabled = enabled;
        content.scheduleMinutes = fields[0];
        content.scheduleHours = fields[1];
        content.scheduleDaysOfWeek = fields[2];
        content.scheduleDaysOfMonth = fields[3];
        content.scheduleMonths = fields[4];
        QCOMPARE(BatchWorkspace::scheduleSummary(content, m_en), summary);
    }

    void templateFilterAndApplyingTwice()
    {
        QList<BatchTemplate> all = BatchTemplates::createBuiltIn(m_en);
        BatchTemplate user = BatchTemplates::makeUserTemplate(u"Mine"_s, u"Nightly SYNC of photos"_s, TemplateRisk::low,
                                                              all.first().steps, 1);
        all.append(user);
        int syncCount = 0;
        for (const BatchTemplate &each : all)
            syncCount += each.categories.contains(u"sync"_s) ? 1 : 0;
        QCOMPARE(BatchWorkspace::filterTemplates(all, u"sync"_s, {}).size(), syncCount);
        const QString query = u"  SYNC  "_s;
        for (const BatchTemplate &each : BatchWorkspace::filterTemplates(all, u"all"_s, query))
            QVERIFY(each.name.toLower().contains(u"sync"_s) || each.description.toLower().contains(u"sync"_s));
        QCOMPARE(BatchWorkspace::filterTemplates(all, u"user"_s, query).size(), 1);
        QCOMPARE(BatchWorkspace::filterTemplates(all.mid(0, all.size() - 1), u"user"_s, {}).size(), 0);
        // Applying the same template twice gives the same steps, numbered from step1.
        const BatchFileContent first = BatchWorkspace::contentFromTemplate(all[4]);
        const BatchFileContent second = BatchWorkspace::contentFromTemplate(all[4]);
        QCOMPARE(first, second);
        QCOMPARE(first.steps.first().id, u"step1"_s);
        QCOMPARE(first.scheduleEnabled, 0);
    }

    void snapshotSeesEveryField()
    {
        const BatchFileContent base = named(u"Job"_s);
        BatchFileContent changed = base;
        changed.name = u"Job "_s;
        QVERIFY(BatchWorkspace::snapshot(changed) != BatchWorkspace::snapshot(base));
        changed = base;
        changed.scheduleMinutes = u"5"_s;
        QVERIFY(BatchWorkspace::snapshot(changed) != BatchWorkspace::snapshot(base));
        changed = base;
        changed.steps[0].bwLimit = u"1M"_s;
        QVERIFY(BatchWorkspace::snapshot(changed) != BatchWorkspace::snapshot(base));
        QCOMPARE(BatchWorkspace::snapshot(named(u"Job"_s)), BatchWorkspace::snapshot(base));
    }

    void historyRangeIncludesTheLastSecond_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("open range") << QString() << QString()
                                    << QStringList { u"2026-03-02T08:00:00.000"_s, u"2026-03-01T23:59:59.500"_s,
                                                     u"2026-03-01T00:00:00.000"_s, u"2026-02-28T23:59:59.999"_s };
        QTest::newRow("one day, whole last second")
            << u"2026-03-01"_s << u"2026-03-01"_s
            << QStringList { u"2026-03-01T23:59:59.500"_s, u"2026-03-01T00:00:00.000"_s };
        QTest::newRow("only to") << QString() << u"2026-02-28"_s << QStringList { u"2026-02-28T23:59:59.999"_s };
        QTest::newRow("only from") << u"2026-03-02"_s << QString() << QStringList { u"2026-03-02T08:00:00.000"_s };
    }

    void historyRangeIncludesTheLastSecond()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, listed);
        const auto job = run(BatchWorkspace::save(named(u"History"_s), std::nullopt, std::nullopt));
        QVERIFY(job.jobId);
        for (const QString &start : { u"2026-02-28T23:59:59.999"_s, u"2026-03-01T00:00:00.000"_s,
                                      u"2026-03-01T23:59:59.500"_s, u"2026-03-02T08:00:00.000"_s }) {
            BatchJobHistory stored;
            stored.set(BatchJobHistory::batchJobId, *job.jobId);
            stored.set(BatchJobHistory::startTime, start);
            QVERIFY(run(BatchJobHistory::insert(stored)) > 0);
        }
        const auto day = [](const QString &text) {
            return text.isEmpty() ? std::nullopt : std::optional<QDate>(QDate::fromString(text, Qt::ISODate));
        };
        const auto [start, end] = BatchWorkspace::historyRange(day(from), day(to));
        const auto rows = run(BatchJobHistory::getHistoryOfBatchJobWithDateRange(*job.jobId, start, end));
        QVERIFY(rows);
        QStringList starts;
        for (const BatchJobHistory &row : rows.value())
            starts.append(row.get(BatchJobHistory::startTime).value_or(QString()));
        QCOMPARE(starts, listed);
    }

    void saveChecksInOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withSteps");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<int>("status");
        using Status = BatchWorkspace::SaveOutcome::Status;
        QTest::newRow("blank name") << u"   "_s << true << QString() << int(Status::emptyTitle);
        QTest::newRow("duplicate, blanks around")
            << u"  Nightly "_s << true << QString() << int(Status::duplicateTitle);
        QTest::newRow("other letter case") << u"nightly"_s << true << QString() << int(Status::created);
        QTest::newRow("line break inside") << u"Night\nly"_s << true << QString() << int(Status::refusedTitle);
        QTest::newRow("tab inside") << u"Night\tly"_s << true << QString() << int(Status::refusedTitle);
        QTest::newRow("slash") << u"a/b"_s << true << QString() << int(Status::refusedTitle);
        QTest::newRow("dot dot, blanks around") << u" .. "_s << true << QString() << int(Status::refusedTitle);
        QTest::newRow("quotes and unicode") << u"we\"ird \u00e9t\u00e9"_s << true << QString() << int(Status::created);
        QTest::newRow("no steps") << u"Other"_s << false << QString() << int(Status::noSteps);
        QTest::newRow("refused schedule field") << u"Other"_s << true << u"0,"_s << int(Status::invalidSchedule);
        QTest::newRow("minute out of range") << u"Other"_s << true << u"75"_s << int(Status::invalidSchedule);
        QTest::newRow("good schedule") << u"Other"_s << true << u"0-30/15"_s << int(Status::created);
    }

    void saveChecksInOrder()
    {
        QFETCH(QString, name);
        QFETCH(bool, withSteps);
        QFETCH(QString, minutes);
        QFETCH(int, status);
        QCOMPARE(run(BatchWorkspace::save(named(u"Nightly"_s), std::nullopt, u"conn"_s)).status,
                 BatchWorkspace::SaveOutcome::Status::created);
        BatchFileContent content = named(name);
        if (!withSteps)
            content.steps.clear();
        if (!minutes.isEmpty()) {
            content.scheduleEnabled = 1;
            content.scheduleMinutes = minutes;
        }
        const BatchWorkspace::SaveOutcome outcome = run(BatchWorkspace::save(content, std::nullopt, u"conn"_s));
        QCOMPARE(int(outcome.status), status);
        const auto all = run(BatchJob::getAll());
        QCOMPARE(all.value().size(), status == int(BatchWorkspace::SaveOutcome::Status::created) ? 2 : 1);
    }

    void saveInsertsUpdatesAndNamesTheConnection()
    {
        using Status = BatchWorkspace::SaveOutcome::Status;
        // A new job without a connection gets the embedded one.
        BatchFileContent content = named(u" Weekly "_s);
        content.scheduleEnabled = 1;
        content.scheduleHours = u" 3 "_s;
        const auto created = run(BatchWorkspace::save(content, std::nullopt, std::nullopt));
        QCOMPARE(created.status, Status::created);
        auto stored = run(BatchJob::get(*created.jobId)).value();
        QVERIFY(stored);
        QCOMPARE(stored->get(BatchJob::title), u"Weekly"_s);
        QCOMPARE(stored->get(BatchJob::connectionName), u"Embedded Rclone"_s);
        QCOMPARE(stored->get(BatchJob::scheduleHours), u"3"_s);
        QVERIFY(stored->get(BatchJob::created));
        // Its own title passes; the selected connection moves it; no connection keeps what it has.
        const auto updated = run(BatchWorkspace::save(content, created.jobId, u"Remote box"_s));
        QCOMPARE(updated.status, Status::updated);
        QCOMPARE(run(BatchJob::get(*created.jobId)).value()->get(BatchJob::connectionName), u"Remote box"_s);
        QCOMPARE(run(BatchWorkspace::save(content, created.jobId, std::nullopt)).status, Status::updated);
        QCOMPARE(run(BatchJob::get(*created.jobId)).value()->get(BatchJob::connectionName), u"Remote box"_s);
        // A row deleted meanwhile is stored again as a new row.
        QVERIFY(run(BatchJob::remove(*created.jobId)));
        const auto again = run(BatchWorkspace::save(content, created.jobId, std::nullopt));
        QCOMPARE(again.status, Status::created);
        QVERIFY(*again.jobId != *created.jobId);
        QCOMPARE(run(BatchJob::getAll()).value().size(), 1);
    }

    void saveReportsADatabaseThatRefusesWrites()
    {
        // Root ignores file modes here, so the database refuses writes the way a read-only file does.
        const QString path = QDir(m_env->folderPreference()).filePath(Database::fileName());
        {
            RawDb raw(path);
            QVERIFY(raw.exec(u"CREATE TRIGGER readonly_insert BEFORE INSERT ON batch_job "
                             "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END"_s));
        }
        const auto outcome = run(BatchWorkspace::save(named(u"Job"_s), std::nullopt, std::nullopt));
        QCOMPARE(outcome.status, BatchWorkspace::SaveOutcome::Status::failed);
        QVERIFY2(outcome.error.contains(u"readonly"_s), qPrintable(outcome.error));
    }

    void runJobCarriesNoId()
    {
        const BatchJob job
            = BatchWorkspace::transientRunJob(u"Batch Job"_s, BatchWorkspace::toBatchSteps(rulesSteps({ u""_s })));
        QVERIFY(!job.get(BatchJob::id));
        QCOMPARE(job.steps().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_BatchWorkspaceRules)
#include "tst_BatchWorkspaceRules.moc"
