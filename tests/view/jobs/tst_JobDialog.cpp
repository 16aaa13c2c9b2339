#include "app/GuiHooks.h"
#include "app/Vantrel.h"
#include "config/RemoteIcons.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "db/History.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/JobConfig.h"
#include "support/FakeExplorerPanel.h"
#include "support/JobEndWatcher.h"
#include "support/OutsideClick.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/MessageBox.h"
#include "view/components/ReadableColour.h"
#include "view/components/RemoteIconImage.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobs/JobDialog.h"
#include "view/jobs/JobEditorHooks.h"
#include "view/jobs/JobEditorPages.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"
#include "view/schedules/ScheduleTimeTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(JobDialogMode)
Q_DECLARE_METATYPE(JobDialogType)

namespace {

// The object names of the visible buttons of the action row, and whether each is enabled ("-" when not).
QStringList actionRow(JobDialog *dialog)
{
    QStringList row;
    const QStringList names { u"cancelButton"_s, u"saveToJobsButton"_s, u"dryRunButton"_s, u"previousButton"_s,
                              u"nextButton"_s,   u"saveButton"_s,       u"runButton"_s };
    QApplication::processEvents();
    for (const QString &name : names) {
        const auto buttons = dialog->findChildren<QPushButton *>(name);
        for (QPushButton *button : buttons) {
            if (!button->property("gone").toBool())
                row << (button->isEnabled() ? name : u"-"_s + name);
        }
    }
    return row;
}

QStringList markers(JobDialog *dialog)
{
    QStringList titles;
    for (int step = 0; step < 5; ++step) {
        if (auto *marker = dialog->findChild<QPushButton *>(u"stepMarker"_s + QString::number(step)))
            titles << QString::number(marker->property("stepNumber").toInt()) + u" "_s
                    + marker->property("stepTitle").toString();
    }
    return titles;
}

void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
    QApplication::processEvents();
    QApplication::processEvents();
}

template<typename T> T *find(JobDialog *dialog, const QString &name)
{
    QApplication::processEvents();
    for (T *child : dialog->findChildren<T *>(name)) {
        if (!child->property("gone").toBool())
            return child;
    }
    return nullptr;
}

// How much of a widget its ancestors leave in sight, across and down: a page scrolled or cut at the
// dialog's edge shows less than the widget's size.
QSize sizeInSight(const QWidget *widget)
{
    const QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    int left = at.x(), right = at.x() + widget->width(), top = at.y(), bottom = at.y() + widget->height();
    for (const QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QPoint start = ancestor == window ? QPoint(0, 0) : ancestor->mapTo(window, QPoint(0, 0));
        left = std::max(left, start.x());
        right = std::min(right, start.x() + ancestor->width());
        top = std::max(top, start.y());
        bottom = std::min(bottom, start.y() + ancestor->height());
        if (ancestor == window)
            break;
    }
    return { std::max(0, right - left), std::max(0, bottom - top) };
}

JobDialog *openDialog()
{
    JobDialog *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<JobDialog *>(widget); dialog && dialog->isVisible())
            found = dialog;
    }
    return found;
}

// A saved job of the type between two folders of one remote, with the configuration text.
Job savedJob(qint64 type, const QString &remote, const QString &title, const QString &configText)
{
    Job job;
    job.set(Job::title, title);
    job.set(Job::type, type);
    job.set(Job::srcRemote, remote);
    job.set(Job::srcPath, u"src"_s);
    job.set(Job::dstRemote, remote);
    job.set(Job::dstPath, u"dst"_s);
    job.set(Job::configJson, configText);
    job.set(Job::isChildJob, u"false"_s);
    job.set(Job::id, runTask(Job::insert(job))->valueOr(-1));
    return job;
}

// Opens the editor on a saved job and waits until it has read it.
JobDialog *editSaved(const Job &job, JobDialogType type)
{
    JobDialog::Options options;
    options.job = job;
    JobDialog *dialog = JobDialog::show(nullptr, JobDialogMode::edit, type, options);
    if (dialog && !runTask(dialog->loaded()).value_or(false))
        return nullptr;
    return dialog;
}

} // namespace

// The job editor as the user sees it: steps, titles and buttons by mode and type, its pages, and the
// road from the menu to a saved and run job against a real rclone.
class tst_JobDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Guarded: deleting one editor may take others with it (a case that failed half-way leaves them).
        QList<QPointer<JobDialog>> editors;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *editor = qobject_cast<JobDialog *>(widget))
                editors.append(editor);
        }
        for (const QPointer<JobDialog> &editor : std::as_const(editors))
            delete editor.data();
    }

    void stepsAndButtons_data()
    {
        QTest::addColumn<JobDialogMode>("mode");
        QTest::addColumn<JobDialogType>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("firstRow");
        QTest::addColumn<QStringList>("lastRow");
        const QStringList all { u"1 Job Setup"_s, u"2 Configure Storage"_s, u"3 Advanced Settings"_s,
                                u"4 Filtering Settings"_s, u"5 Scheduling"_s };
        QTest::newRow("add sync") << JobDialogMode::add << JobDialogType::sync << u"Add Job"_s << all
                                  << QStringList { u"cancelButton"_s, u"-dryRunButton"_s, u"-previousButton"_s,
                                                   u"nextButton"_s }
                                  << QStringList { u"cancelButton"_s, u"dryRunButton"_s, u"previousButton"_s,
                                                   u"saveButton"_s };
        QTest::newRow("add move") << JobDialogMode::add << JobDialogType::move << u"Add Job"_s
                                  << QStringList { u"1 Job Setup"_s, u"2 Configure Storage"_s, u"3 Scheduling"_s }
                                  << QStringList { u"cancelButton"_s, u"-dryRunButton"_s, u"-previousButton"_s,
                                                   u"nextButton"_s }
                                  << QStringList { u"cancelButton"_s, u"dryRunButton"_s, u"previousButton"_s,
                                                   u"saveButton"_s };
        QTest::newRow("edit copy") << JobDialogMode::edit << JobDialogType::copy << u"Edit Job"_s << all
                                   << QStringList { u"cancelButton"_s, u"-dryRunButton"_s, u"-previousButton"_s,
                                                    u"nextButton"_s }
                                   << QStringList { u"cancelButton"_s, u"dryRunButton"_s, u"previousButton"_s,
                                                    u"saveButton"_s };
        for (const auto &[type, title] :
             { std::pair { JobDialogType::sync, u"Sync"_s }, std::pair { JobDialogType::copy, u"Copy"_s } }) {
            QTest::addRow("run once %s", qPrintable(title))
                << JobDialogMode::oneTime << type << title
                << QStringList { u"1 Configure Storage"_s, u"2 Advanced Settings"_s, u"3 Filtering Settings"_s }
                << QStringList { u"cancelButton"_s, u"saveToJobsButton"_s, u"-dryRunButton"_s, u"-previousButton"_s,
                                 u"nextButton"_s }
                << QStringList { u"cancelButton"_s, u"saveToJobsButton"_s, u"dryRunButton"_s, u"previousButton"_s,
                                 u"runButton"_s };
        }
    }
    // Titles, step markers and the action row on the first and the last step, reached with Next.
    void stepsAndButtons()
    {
        QFETCH(JobDialogMode, mode);
        QFETCH(JobDialogType, type);
        QFETCH(QString, title);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, firstRow);
        QFETCH(QStringList, lastRow);
        ViewTestWorld world;
        JobDialog::Options options;
        if (mode == JobDialogMode::edit)
            options.job = Job();
        JobDialog dialog(mode, type, options);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(markers(&dialog), steps);
        // Both ends chosen: without them no step past the storage page opens.
        dialog.state().config.source = u"src"_s;
        dialog.state().config.target = u"dst"_s;
        dialog.rebuild();
        QCOMPARE(actionRow(&dialog), firstRow);
        for (int i = 1; i < steps.size(); ++i)
            click(find<QPushButton>(&dialog, u"nextButton"_s));
        QCOMPARE(actionRow(&dialog), lastRow);
        QVERIFY(find<QLabel>(&dialog, u"changeNotice"_s)->text().isEmpty() == (type == JobDialogType::move));
    }

    // Dry Run hands the run's records to the installed dry run view, over the editor; without one (a
    // wiring fault) it opens nothing and logs a warning.
    void dryRunOpensTheInstalledView_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("not installed") << false;
    }
    void dryRunOpensTheInstalledView()
    {
        QFETCH(bool, installed);
        ViewTestWorld world;
        AppLogger::instance().clear();
        QList<QWidget *> openedOver;
        if (installed)
            JobEditorHooks::openDryRun = [&openedOver](QWidget *context, Job, QList<Job>) { openedOver << context; };
        JobDialog dialog(JobDialogMode::oneTime, JobDialogType::copy, {});
        dialog.state().config.source = u"src"_s;
        dialog.state().config.target = u"dst"_s;
        dialog.rebuild();
        dialog.QDialog::show();
        click(find<QPushButton>(&dialog, u"nextButton"_s));
        click(find<QPushButton>(&dialog, u"nextButton"_s));
        click(find<QPushButton>(&dialog, u"dryRunButton"_s));
        QStringList warnings;
        for (const AppLogEntry &entry : AppLogger::instance().entries()) {
            if (entry.level == u"warning"_s)
                warnings << entry.message;
        }
        QCOMPARE(openedOver, installed ? QList<QWidget *> { &dialog } : QList<QWidget *> {});
        QCOMPARE(warnings, installed ? QStringList {} : QStringList { u"Job editor: no dry run view is installed"_s });
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> {});
        QVERIFY(dialog.isVisible());
    }

    void nameFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("dot dropped") << u"Backup.daily"_s << u"Backupdaily"_s;
        QTest::newRow("allowed") << u"Photos (2024) - copy_1"_s << u"Photos (2024) - copy_1"_s;
        QTest::newRow("slashes and quotes") << u"a/b\\c\"d"_s << u"abcd"_s;
        QTest::newRow("cut at 80") << QString(100, u'x') << QString(80, u'x');
        QTest::newRow("filtered, then cut") << (u"."_s + QString(85, u'y')) << QString(80, u'y');
        // A pasted line break or tab shows as a blank in the field and would be stored as it is.
        QTest::newRow("line break dropped") << u"Night\nly"_s << u"Nightly"_s;
        QTest::newRow("tab and carriage return dropped") << u"a\tb\rc"_s << u"abc"_s;
        QTest::newRow("spaces kept") << u"a b  c"_s << u"a b  c"_s;
    }
    // The setup page's name field keeps allowed characters only, and at most 80.
    void nameFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        ViewTestWorld world;
        JobDialog dialog(JobDialogMode::add, JobDialogType::sync, {});
        auto *field = find<QLineEdit>(&dialog, u"jobNameField"_s);
        QVERIFY(field);
        field->clear();
        field->insert(typed);
        QCOMPARE(field->text(), kept);
        QCOMPARE(dialog.state().name, kept);
    }

    void advancedPage_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("shown");
        QTest::newRow("down from 1") << u"1"_s << u"Down"_s << u"0"_s;
        QTest::newRow("down from 0") << u"0"_s << u"Down"_s << u"-1"_s;
        QTest::newRow("up from 64") << u"64"_s << u"Up"_s << u"65"_s;
        QTest::newRow("empty") << QString() << u"Up"_s << QString();
        QTest::newRow("letters") << u"abc"_s << u"Down"_s << u"abc"_s;
    }
    // The arrows of a number field, Restore Default and the two-way switches of the advanced page.
    void advancedPage()
    {
        QFETCH(QString, start);
        QFETCH(QString, arrow);
        QFETCH(QString, shown);
        ViewTestWorld world;
        JobDialog dialog(JobDialogMode::add, JobDialogType::sync, {});
        dialog.state().goTo(JobEditorState::advancedStep);
        dialog.state().transfersText = start;
        dialog.rebuild();
        click(find<QToolButton>(&dialog, u"transfersField"_s + arrow));
        QCOMPARE(find<QLineEdit>(&dialog, u"transfersField"_s)->text(), shown);
        QCOMPARE(dialog.state().transfersText, shown);
        QVERIFY(!find<QWidget>(&dialog, u"resyncEnabled"_s));

        dialog.state().config.syncDirection = 1;
        dialog.state().config.resyncEnabled = true;
        dialog.state().config.forceSync = true;
        dialog.state().config.checkSumEnabled = true;
        dialog.state().config.customFlags = u"--fast-list"_s;
        dialog.rebuild();
        click(find<QPushButton>(&dialog, u"restoreDefault"_s));
        QTRY_VERIFY(find<QWidget>(&dialog, u"forceSync"_s));
        const JobConfig &config = dialog.state().config;
        QVERIFY(config.resyncEnabled && config.forceSync && !config.checkSumEnabled);
        QVERIFY(config.customFlags.isEmpty());
        QCOMPARE((QStringList { dialog.state().transfersText, dialog.state().multiThreadStreamsText,
                                dialog.state().numEqualityCheckersText, dialog.state().retriesText }),
                 (QStringList { u"4"_s, u"4"_s, u"8"_s, u"3"_s }));
    }

    // The user's story: a sync job that leaves *.mp3 out is made a Move in the editor and saved; its
    // run moves every file, the mp3 too, since a move's editor shows no filter.
    void syncMadeMoveMovesEveryFile()
    {
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        TestDir dir;
        dir.createFile(u"src/song.mp3"_s, "mp3");
        dir.createFile(u"src/notes.txt"_s, "txt");
        const QString remote = world.rclone()->aliasFor(dir);
        JobConfig config = JobConfig::newJob();
        config.source = remote;
        config.sourcePath = u"src"_s;
        config.target = remote;
        config.targetPath = u"dst"_s;
        config.excludeRulesEnabled.append(u"*.mp3"_s);
        const Job saved = savedJob(7, remote, u"Music backup"_s, config.toText());
        JobDialog *dialog = editSaved(saved, JobDialogType::sync);
        QVERIFY(dialog);
        find<QRadioButton>(dialog, u"jobType_"_s + QString::number(int(JobDialogType::move)))->click();
        QTRY_COMPARE(dialog->state().type(), JobDialogType::move);
        click(find<QPushButton>(dialog, u"stepMarker4"_s));
        QSignalSpy closed(dialog, &QDialog::finished);
        click(find<QPushButton>(dialog, u"saveButton"_s));
        QTRY_COMPARE(closed.size(), 1);

        const Job job = runTask(Job::get(*saved.get(Job::id)))->value();
        QCOMPARE(job.get(Job::type), std::optional<qint64>(5));
        JobEndWatcher monitor;
        QCOMPARE(runTask(runJob(job, ViewRef::mainPage())), std::optional<bool>(true));
        const settledwait::Outcome ran = jobwaits::waitForEnds([&monitor] { return monitor.completed; }, 1, 60000);
        QVERIFY2(ran.met, qPrintable(ran.report));
        QCOMPARE(TestDir::tree(dir.filePath(u"dst"_s)), (QStringList { u"notes.txt"_s, u"song.mp3"_s }));
        QVERIFY(!dir.exists(u"src/song.mp3"_s));
    }

    // A stored name that the name field would never let through (an import, an older save) is refused when the
    // job is saved, with the reason, and the stored job keeps its name; once the user mends it, Save saves.
    void saveRefusesAStoredNameTheFieldWouldNotTake_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        QTest::newRow("line break") << u"Night\nly"_s << texts->itemNameControlNotAllowed();
        QTest::newRow("tab") << u"Night\tly"_s << texts->itemNameControlNotAllowed();
        QTest::newRow("slash") << u"Photos/2024"_s << texts->itemNameSeparatorNotAllowed(u"Photos/2024"_s, u"/"_s);
        QTest::newRow("two dots") << u".."_s << texts->itemNameDotNotAllowed(u".."_s);
    }
    void saveRefusesAStoredNameTheFieldWouldNotTake()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString remote = world.rclone()->aliasFor(dir);
        JobConfig config = JobConfig::newJob();
        config.source = remote;
        config.sourcePath = u"src"_s;
        config.target = remote;
        config.targetPath = u"dst"_s;
        const Job saved = savedJob(7, remote, name, config.toText());
        QPointer<JobDialog> dialog = editSaved(saved, JobDialogType::sync);
        QVERIFY(dialog);
        QCOMPARE(dialog->state().name, name);
        click(find<QPushButton>(dialog, u"stepMarker4"_s));
        MessageBox::clearTestAnswers();
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(find<QPushButton>(dialog, u"saveButton"_s));
        // Either way the save ends: with a question, or with the editor closed.
        QTRY_VERIFY(!MessageBox::asked().isEmpty() || !dialog || !dialog->isVisible());
        QVERIFY2(dialog && dialog->isVisible(), "the editor saved the name and closed");
        QCOMPARE(MessageBox::asked().size(), 1);
        QCOMPARE(MessageBox::asked().first().text, refusal);
        QCOMPARE(runTask(Job::get(*saved.get(Job::id)))->value().get(Job::title), std::optional<QString>(name));

        dialog->state().name = u"Nightly"_s;
        QSignalSpy closed(dialog.data(), &QDialog::finished);
        click(find<QPushButton>(dialog, u"saveButton"_s));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(MessageBox::asked().size(), 1);
        QCOMPARE(runTask(Job::get(*saved.get(Job::id)))->value().get(Job::title), std::optional<QString>(u"Nightly"_s));
    }

    // The job manager's import, as the application installs it, asks before it stores a file whose jobs
    // hold on-the-fly remotes or connection strings, naming them: declined, nothing is stored; accepted,
    // the job is. A file of configured remotes is stored without a question.
    void installedImportNamesConnectionStrings_data()
    {
        QTest::addColumn<QString>("dstRemote");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("stored");
        QTest::newRow("password sent elsewhere, declined")
            << u"nas,url='http://127.0.0.1:8099/'"_s << int(QMessageBox::No) << 0;
        QTest::newRow("credentials file, accepted")
            << u":s3,env_auth=true,shared_credentials_file=/tmp/c,profile=evil"_s << int(QMessageBox::Yes) << 1;
        QTest::newRow("configured remote") << u"nas"_s << int(QMessageBox::NoButton) << 1;
    }

    void installedImportNamesConnectionStrings()
    {
        QFETCH(QString, dstRemote);
        QFETCH(int, answer);
        QFETCH(int, stored);
        ViewTestWorld world;
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        nlohmann::ordered_json file = nlohmann::ordered_json::array();
        file.push_back({ { "id", 1 },
                         { "title", "Imported" },
                         { "type", 9 },
                         { "srcRemote", "/" },
                         { "srcPath", "tmp/a" },
                         { "dstRemote", dstRemote.toStdString() },
                         { "dstPath", "b" },
                         { "configJson", JobConfig::newJob().toText().toStdString() } });
        const QString path = world.dir().createFile(u"jobs.json"_s, QByteArray::fromStdString(file.dump()));
        if (answer != int(QMessageBox::NoButton))
            MessageBox::setNextAnswer(MessageBox::Button(answer));
        const std::optional<bool> imported = runTask(JobManager::importJobs(path), 10000);
        QCOMPARE(imported, std::optional(stored == 1));
        QCOMPARE(runTask(Job::getAll())->value().size(), stored);
        if (answer == int(QMessageBox::NoButton)) {
            QVERIFY(MessageBox::asked().isEmpty());
            return;
        }
        QCOMPARE(MessageBox::asked().size(), 1);
        const QString text = MessageBox::asked().first().text;
        // The job, and under it the item with what it does.
        QVERIFY2(text.contains(u"Imported:\n  • "_s + dstRemote + u": "_s), qPrintable(text));
    }

    // A job saved with every exclusion unchecked reopens with none checked, and a save after touching a
    // control keeps it so; a new job starts with the Google Docs and Box Docs patterns checked.
    void emptyExclusionsStayEmpty()
    {
        ViewTestWorld world;
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        JobConfig config = JobConfig::newJob();
        config.excludeRulesEnabled = {};
        config.excludeRules = { u"*.iso"_s };
        const Job saved = savedJob(9, u"nas"_s, u"Everything"_s, config.toText());
        JobDialog *dialog = editSaved(saved, JobDialogType::copy);
        QVERIFY(dialog);
        click(find<QPushButton>(dialog, u"stepMarker3"_s));
        auto *tree = find<QTreeView>(dialog, u"filterTree"_s);
        QVERIFY(tree);
        const QAbstractItemModel *model = tree->model();
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        auto *sizeSwitch = find<QCheckBox>(dialog, u"maxSizeEnabled"_s);
        sizeSwitch->click();
        sizeSwitch->click();
        QCOMPARE(dialog->state().config.excludeRulesEnabled, QStringList());
        click(find<QPushButton>(dialog, u"stepMarker4"_s));
        QSignalSpy closed(dialog, &QDialog::finished);
        click(find<QPushButton>(dialog, u"saveButton"_s));
        QTRY_COMPARE(closed.size(), 1);
        JobConfig stored;
        QVERIFY(readJobConfig(runTask(Job::get(*saved.get(Job::id)))->value().get(Job::configJson), stored).ok());
        QCOMPARE(stored.excludeRulesEnabled, QStringList());
        QCOMPARE(stored.excludeRules, QStringList { u"*.iso"_s });

        JobDialog fresh(JobDialogMode::add, JobDialogType::sync, {});
        fresh.state().goTo(JobEditorState::filterStep);
        fresh.rebuild();
        QCOMPARE(fresh.state().config.excludeRulesEnabled, JobConfig::defaultEnabledRules());
        auto *freshTree = find<QTreeView>(&fresh, u"filterTree"_s);
        QVERIFY(freshTree);
        QStringList checkedRoots;
        for (int row = 0; row < freshTree->model()->rowCount(); ++row) {
            const QModelIndex index = freshTree->model()->index(row, 0);
            if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                checkedRoots << index.data().toString();
        }
        QCOMPARE(checkedRoots, (QStringList { u"Google Docs"_s, u"Box Docs"_s }));
    }

    void refusesWhatCannotRun_data()
    {
        QTest::addColumn<JobDialogMode>("mode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const auto add = JobDialogMode::add;
        const auto once = JobDialogMode::oneTime;
        QTest::newRow("size on save") << add << u"saveButton"_s << 3 << u"maxSize"_s << u"10G"_s
                                      << u"File size limit: \"10G\" is not a size in MB (for example 100 or 2.5)."_s;
        QTest::newRow("age on run once")
            << once << u"runButton"_s << 3 << u"maxAge"_s << u"two weeks"_s
            << u"File age limit: \"two weeks\" is not an age rclone understands (for example 30d, 12h or 1.5y)."_s;
        QTest::newRow("depth on dry run") << add << u"dryRunButton"_s << 3 << u"maxDepth"_s << u"deep"_s
                                          << u"Folder depth limit: \"deep\" is not a whole number."_s;
        QTest::newRow("transfers on save")
            << add << u"saveButton"_s << 2 << u"transfersField"_s << u"0"_s
            << u"Number of file transfers (1 ~ 64): \"0\" is not a whole number of 1 or more."_s;
        QTest::newRow("streams on run once")
            << once << u"runButton"_s << 2 << u"multiThreadStreamsField"_s << u"-1"_s
            << u"Number of multi thread transfers (0 ~ 8): \"-1\" is not a whole number of 0 or more."_s;
        QTest::newRow("checkers on dry run")
            << add << u"dryRunButton"_s << 2 << u"checkersField"_s << u"abc"_s
            << u"Number of equality checkers: \"abc\" is not a whole number of 1 or more."_s;
        QTest::newRow("retries on save")
            << add << u"saveButton"_s << 2 << u"retriesField"_s << QString()
            << u"Retry the entire operation if it fails this many times: \"\" is not a whole number of 1 or more."_s;
    }
    // Save, Run and Dry run refuse a limit or a number that cannot run: the editor shows the field's
    // page and says which field it is; nothing is saved, run or opened.
    void refusesWhatCannotRun()
    {
        QFETCH(JobDialogMode, mode);
        QFETCH(QString, action);
        QFETCH(int, step);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ViewTestWorld world;
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        int dryRuns = 0;
        JobEditorHooks::openDryRun = [&dryRuns](QWidget *, Job, QList<Job>) { ++dryRuns; };
        JobDialog dialog(mode, JobDialogType::sync, {});
        dialog.QDialog::show();
        dialog.state().config.source = u"a"_s;
        dialog.state().config.target = u"b"_s;
        click(find<QPushButton>(&dialog, u"stepMarker"_s + QString::number(step)));
        if (step == JobEditorState::filterStep)
            find<QCheckBox>(&dialog, field + u"Enabled"_s)->click();
        auto *edit = find<QLineEdit>(&dialog, field);
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        // Away from the field's page, to the last step, where Save and Run are.
        click(find<QPushButton>(&dialog, u"stepMarker"_s + QString::number(dialog.state().shownSteps().last())));
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(find<QPushButton>(&dialog, action));
        QTRY_COMPARE(MessageBox::pendingAnswers(), 0);
        QCOMPARE(MessageBox::asked().last().text, message);
        QCOMPARE(dialog.state().currentStep(), step);
        if (step == JobEditorState::filterStep)
            QTRY_COMPARE(find<QLabel>(&dialog, u"filterProblem"_s)->text(), message);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dryRuns, 0);
        QCOMPARE(runTask(Job::getAll())->value().size(), 0);
        QCOMPARE(runTask(History::getAll())->value().size(), 0);
    }

    void editorOpensOnlyTheTypesItEdits_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("opens");
        QTest::newRow("delete") << qint64(3) << false;
        QTest::newRow("rename") << qint64(4) << false;
        QTest::newRow("new folder") << qint64(6) << false;
        QTest::newRow("move") << qint64(5) << true;
        QTest::newRow("bisync") << qint64(8) << true;
    }
    // An imported Delete, Rename or New Folder job is not opened: a save would make it a sync job.
    void editorOpensOnlyTheTypesItEdits()
    {
        QFETCH(qint64, type);
        QFETCH(bool, opens);
        ViewTestWorld world;
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        const Job saved = savedJob(type, u"nas"_s, u"Imported"_s, JobConfig().toText());
        const qsizetype askedBefore = MessageBox::asked().size();
        if (!opens)
            MessageBox::setNextAnswer(QMessageBox::Ok);
        JobManager::openEditor(&root, saved, {});
        QTRY_COMPARE(MessageBox::pendingAnswers(), 0);
        QCOMPARE(openDialog() != nullptr, opens);
        QCOMPARE(MessageBox::asked().size(), askedBefore + (opens ? 0 : 1));
        if (!opens) {
            QCOMPARE(MessageBox::asked().last().text,
                     u"\"Imported\" is not a sync, copy or move job. The job editor edits only those, so it leaves "
                     "this job as it is."_s);
        }
        QCOMPARE(runTask(Job::get(*saved.get(Job::id)))->value().get(Job::type), std::optional<qint64>(type));
    }

    // In German and Japanese every button of the editor shows its whole text on every step, and the
    // schedule page shows its whole calendar: what is longer than in English grows or wraps in place.
    void textsFitInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<JobDialogMode>("mode");
        QTest::addColumn<JobDialogType>("type");
        for (const QString &language : { u"de"_s, u"ja"_s }) {
            QTest::addRow("%s add sync", qPrintable(language)) << language << JobDialogMode::add << JobDialogType::sync;
            QTest::addRow("%s add move", qPrintable(language)) << language << JobDialogMode::add << JobDialogType::move;
            QTest::addRow("%s run once copy", qPrintable(language))
                << language << JobDialogMode::oneTime << JobDialogType::copy;
        }
    }

    void textsFitInEveryLanguage()
    {
        QFETCH(QString, language);
        QFETCH(JobDialogMode, mode);
        QFETCH(JobDialogType, type);
        ViewTestWorld world;
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        registerAppFonts();
        InterfaceLanguage::instance().setLocale(language);
        JobDialog dialog(mode, type, {});
        dialog.state().config.source = u"gdrive"_s;
        dialog.state().config.sourcePath = u"Photos/2024"_s;
        dialog.state().config.target = u"/"_s;
        dialog.state().config.targetPath = u"/home/me/Backup"_s;
        if (type != JobDialogType::move)
            dialog.state().additionalDestinations = { { u"s3"_s, u"bucket/photos"_s, std::nullopt } };
        dialog.QDialog::show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList cut;
        bool sawCalendar = false;
        for (const int step : dialog.state().shownSteps()) {
            dialog.state().goTo(step);
            dialog.rebuild();
            QApplication::processEvents();
            QApplication::processEvents();
            const QString where = u"step "_s + QString::number(step) + u": "_s;
            for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
                if (!qobject_cast<QPushButton *>(button) && !qobject_cast<QToolButton *>(button))
                    continue;
                // Buttons that show a text; the small arrow and swap buttons are drawn to their own size.
                const QString text = button->text();
                if (!button->isVisible() || button->property("gone").toBool()
                    || std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
                    continue;
                // Scrolled up or down out of sight is not cut: only the width counts.
                const int shown = std::min(button->width(), sizeInSight(button).width());
                if (shown < button->sizeHint().width())
                    cut << where + button->objectName() + u" \""_s + button->text() + u"\" "_s + QString::number(shown)
                            + u" < "_s + QString::number(button->sizeHint().width());
            }
            if (step != JobEditorState::scheduleStep)
                continue;
            auto *calendar = find<ScheduleCalendar>(&dialog, u"scheduleCalendar"_s);
            QVERIFY(calendar && calendar->isVisible());
            sawCalendar = true;
            // The calendar is shown whole once the dialog has grown to its page, or, where the screen lacks the
            // room for the page, once the page is scrolled to it: never squeezed.
            const QSize least = calendar->minimumSizeHint();
            auto *scroll = dialog.findChild<QScrollArea *>(u"jobEditorPageScroll"_s);
            // The size is checked again below, with what was seen when it is short.
            (void)QTest::qWaitFor([&] {
                if (scroll)
                    scroll->ensureWidgetVisible(calendar, 0, 0);
                const QSize inSight = sizeInSight(calendar);
                return inSight.width() >= least.width() && inSight.height() >= least.height();
            });
            const QSize shown = sizeInSight(calendar);
            if (shown.width() < least.width() || shown.height() < least.height())
                cut << where + u"calendar "_s + QString::number(shown.width()) + u"x"_s
                        + QString::number(shown.height()) + u" < "_s + QString::number(least.width()) + u"x"_s
                        + QString::number(least.height());
        }
        QCOMPARE(sawCalendar, mode != JobDialogMode::oneTime);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_s)));
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }

    // The name hint under the job name ("Allowed characters: ...") reads on the page in both themes, also
    // after a live switch of the theme: its darkest or lightest pixel against the page behind it, 4.5:1; and
    // so does the same hint as the empty name field's placeholder.
    void nameHintReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("switched");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("dark after a live switch") << true << true;
        QTest::newRow("light after a live switch") << false << true;
    }
    void nameHintReads()
    {
        QFETCH(bool, dark);
        QFETCH(bool, switched);
        const auto themed = [](bool inDark) {
            applyAppTheme(
                createTheme(0, inDark ? Global::Brightness::dark : Global::Brightness::light, QLocale(u"en"_s)));
        };
        const auto reset = qScopeGuard([&] { themed(false); });
        themed(switched ? !dark : dark);
        ViewTestWorld world;
        JobDialog dialog(JobDialogMode::add, JobDialogType::sync, {});
        dialog.QDialog::show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (switched)
            themed(dark);
        QApplication::processEvents();
        const QString hintText = AppLocalizations::of(&dialog)->allowedCharacters();
        QLabel *hint = nullptr;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->text() == hintText && label->isVisible())
                hint = label;
        }
        QVERIFY2(hint, "no name hint on the setup page");
        auto *field = dialog.findChild<QLineEdit *>(u"jobNameField"_s);
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), hintText);
        field->clear();
        // As drawn: the colour behind is the most common pixel, the text the one farthest from it. The
        // field is read inside its outline.
        const auto reads = [&](QWidget *widget, int inset, double least) -> QString {
            const QRect area
                = QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size()).adjusted(inset, inset, -inset, -inset);
            const QImage shot = dialog.grab(area).toImage();
            QHash<QRgb, int> counts;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    ++counts[shot.pixel(x, y) | 0xFF000000];
            QRgb behind = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(behind))
                    behind = it.key();
            double best = 1;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                best = std::max(best, colourContrast(QColor(it.key()), QColor(behind)));
            return u"%1:1 on %2"_s.arg(best, 0, 'f', 2).arg(QColor(behind).name()) + (best >= least ? u""_s : u" !"_s);
        };
        const QString underField = reads(hint, 0, 4.5);
        QVERIFY2(!underField.endsWith(u'!'), qPrintable(u"the hint under the field reads "_s + underField));
        // In the field it is the placeholder every field shows, a shade fainter than text.
        field->clearFocus();
        const QString inField = reads(field, 3, 3.5);
        QVERIFY2(!inField.endsWith(u'!'), qPrintable(u"the hint in the field reads "_s + inField));
    }

    // Pictures of every step in both themes and three languages, for a look by eye; only when
    // VANTREL_PICTURES_DIR names a folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("VANTREL_PICTURES_DIR");
        if (folder.isEmpty())
            QSKIP("VANTREL_PICTURES_DIR is not set");
        ViewTestWorld world;
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        for (const auto brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s }) {
                InterfaceLanguage::instance().setLocale(language);
                applyAppTheme(createTheme(0, brightness, QLocale(language)));
                for (const auto &[mode, type] : { std::pair { JobDialogMode::add, JobDialogType::sync },
                                                  std::pair { JobDialogMode::oneTime, JobDialogType::copy },
                                                  std::pair { JobDialogMode::add, JobDialogType::move } }) {
                    JobDialog dialog(mode, type, {});
                    dialog.state().config.source = u"gdrive"_s;
                    dialog.state().config.sourcePath = u"Photos/2024"_s;
                    dialog.state().config.target = u"/"_s;
                    dialog.state().config.targetPath = u"/home/me/Backup"_s;
                    // A path too long for three lines is cut after the third.
                    dialog.state().additionalDestinations
                        = { { u"s3"_s, u"bucket/photos"_s, std::nullopt },
                            { u"/"_s,
                              u"/home/me/Archive/Family/Holidays/2019-2024/Photographs and videos from every trip we "
                              u"made together/Originals straight from the cameras/Unsorted/Still to be sorted/"
                              u"Later/Even later/Much later/When there is time/Perhaps never"_s,
                              std::nullopt } };
                    dialog.QDialog::show();
                    for (const int step : dialog.state().shownSteps()) {
                        dialog.state().goTo(step);
                        dialog.rebuild();
                        // A page that grows the dialog does so over a few rounds of layout requests.
                        for (int round = 0; round < 6; ++round) {
                            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                            QApplication::processEvents();
                        }
                        const QString name = u"%1/%2-%3-%4-step%5-%6.png"_s.arg(
                            folder, int(mode) == 0 ? u"add"_s : u"once"_s, QString::number(int(type)), language,
                            QString::number(step), brightness == Global::Brightness::dark ? u"dark"_s : u"light"_s);
                        QVERIFY(dialog.grab().save(name));
                    }
                }
            }
        }
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0, Global::Brightness::light, QLocale(u"en"_s)));
    }

    // Each location row shows its remote's icon and a Select button with the folder icon; a path too long
    // for three lines is cut after the third with an ellipsis, and the whole of it is the tooltip. The icon
    // is the remote list's item's, else that of the left panel's root of that name, else the local disk's;
    // Select opens the picker on that same remote.
    void storageRowsShowIconsAndCutLongPaths_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("iconPath");
        QTest::addColumn<QString>("sourceText");
        const QString local = RemoteIcons::localIconPath();
        QTest::newRow("local disk") << u"/"_s << local << u"/:/home/me"_s;
        QTest::newRow("drive root") << u"D:/"_s << local << u"D:/home/me"_s;
        QTest::newRow("a root only the left panel lists")
            << u"Shared photos"_s << RemoteIcons::iconPath(u"Shared photos"_s, u"dropbox"_s, false, QString())
            << u"Shared photos:/home/me"_s;
        QTest::newRow("a name nobody knows") << u"nowhere"_s << local << u"nowhere:/home/me"_s;
    }
    void storageRowsShowIconsAndCutLongPaths()
    {
        QFETCH(QString, source);
        QFETCH(QString, iconPath);
        QFETCH(QString, sourceText);
        // The left panel of a main page, as the editor reaches it, with a root the remote list does not know.
        FakeExplorerPanel left(0, PanelLocation {}, { RemoteItem(u"Shared photos"_s, u"dropbox"_s) });
        JobDialog dialog(JobDialogMode::add, JobDialogType::sync, {});
        const QString longPath = u"/home/me/Archive/Family/Holidays/2019-2024/Photographs and videos from every "
                                 u"trip we made together/Originals straight from the cameras/Unsorted/Still to be "
                                 u"sorted/Later/Even later/Much later/When there is time/Perhaps never"_s;
        dialog.state().config.source = source;
        dialog.state().config.sourcePath = u"/home/me"_s;
        dialog.state().config.target = u"/"_s;
        dialog.state().config.targetPath = longPath;
        dialog.state().goTo(JobEditorState::storageStep);
        dialog.rebuild();
        dialog.QDialog::show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (const QString &row : { u"sourceRow"_s, u"destinationRow"_s }) {
            auto *icon = find<QLabel>(&dialog, row + u"Icon"_s);
            QVERIFY2(icon && !icon->pixmap().isNull(), qPrintable(row));
            auto *select = find<QPushButton>(&dialog, row + u"Select"_s);
            QVERIFY2(select && !select->icon().isNull(), qPrintable(row));
        }
        const QImage shown = find<QLabel>(&dialog, u"sourceRowIcon"_s)->pixmap().toImage();
        const qreal ratio = dialog.devicePixelRatioF();
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 RemoteIconImage::image(iconPath, qRound(20 * ratio)).convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(find<QLabel>(&dialog, u"sourceRowText"_s)->text(), sourceText);
        auto *text = find<QLabel>(&dialog, u"destinationRowText"_s);
        QTRY_COMPARE(text->text().count(u'\n'), 2);
        QVERIFY2(text->text().endsWith(u"\u2026"_s), qPrintable(text->text()));
        QCOMPARE(text->toolTip(), u"/:"_s + longPath);
        QVERIFY(text->height() < text->fontMetrics().lineSpacing() * 4);
        // Select opens the folder picker on the remote whose icon the row shows.
        click(find<QPushButton>(&dialog, u"sourceRowSelect"_s));
        const auto openPicker = [] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *picker = qobject_cast<BrowseRemoteFolderDialog *>(widget); picker && picker->isVisible())
                    return picker;
            }
            return static_cast<BrowseRemoteFolderDialog *>(nullptr);
        };
        QTRY_VERIFY(openPicker());
        BrowseRemoteFolderDialog *picker = openPicker();
        const std::optional<RemoteItem> offered = picker->selectedRemote();
        picker->reject();
        QVERIFY(offered.has_value());
        QCOMPARE(RemoteIcons::iconPath(offered->remoteName, offered->remoteType, offered->isLocal,
                                       offered->provider.value_or(QString())),
                 iconPath);
    }

    // The editor first stands where a dialog of its size is placed and moves with a drag. A click beside it
    // closes it at once while nothing was changed (seeing every page, or reading a saved job, changes
    // nothing), and asks first once something was: No keeps it open with the edit, Yes closes it. Cancel
    // closes it without asking.
    void movesAndClosesFromOutside()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        QWidget window;
        window.setGeometry(40, 40, 1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto openOver = [&window](JobDialogMode mode, JobDialog::Options options = {}) {
            JobDialog *dialog = JobDialog::show(&window, mode, JobDialogType::sync, std::move(options));
            if (dialog && !QTest::qWaitForWindowExposed(dialog))
                return static_cast<JobDialog *>(nullptr);
            return dialog;
        };
        MessageBox::clearTestAnswers();

        QPointer<JobDialog> dialog = openOver(JobDialogMode::add);
        QVERIFY(dialog);
        // Centred over the window, moved onto the screen where the window reaches past it.
        const QRect centred(window.geometry().topLeft() + DraggableDialog::firstPlacement(window.size(), 800, 610),
                            dialog->size());
        QCOMPARE(dialog->pos(), placeOnScreen(centred, dialog->screen()));
        QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry().topLeft()));
        const QPoint placed = dialog->pos();
        dragDialogBy(dialog, QPoint(12, 8), QPoint(-150, 60));
        QCOMPARE(dialog->pos(), placed + QPoint(-150, 60));
        for (int step = 0; step < 4; ++step)
            click(find<QPushButton>(dialog, u"nextButton"_s));
        QVERIFY(!dialog->hasUnsavedEdits());
        QVERIFY(clickBesideDialog(dialog));
        QTRY_VERIFY(!dialog);
        QVERIFY(MessageBox::asked().isEmpty());

        const Job saved = savedJob(9, u"local"_s, u"Saved"_s, JobConfig {}.toText());
        JobDialog::Options options;
        options.job = saved;
        dialog = openOver(JobDialogMode::edit, options);
        QVERIFY(dialog);
        QCOMPARE(runTask(dialog->loaded()), std::optional<bool>(true));
        QVERIFY(clickBesideDialog(dialog));
        QTRY_VERIFY(!dialog);
        QVERIFY(MessageBox::asked().isEmpty());

        dialog = openOver(JobDialogMode::add);
        QVERIFY(dialog);
        QTest::keyClicks(find<QLineEdit>(dialog, u"jobNameField"_s), u" edited"_s);
        QVERIFY(dialog->hasUnsavedEdits());
        MessageBox::setNextAnswer(QMessageBox::No);
        QVERIFY(clickBesideDialog(dialog));
        QTRY_COMPARE(MessageBox::pendingAnswers(), 0);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(MessageBox::asked().size(), 1);
        QCOMPARE(MessageBox::asked().first().text, AppLocalizations::of(dialog)->jobDiscardUnsavedChanges());
        QVERIFY(dialog->state().name.endsWith(u" edited"_s));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QVERIFY(clickBesideDialog(dialog));
        QTRY_VERIFY(!dialog);

        dialog = openOver(JobDialogMode::add);
        QVERIFY(dialog);
        QTest::keyClicks(find<QLineEdit>(dialog, u"jobNameField"_s), u" edited"_s);
        click(find<QPushButton>(dialog, u"cancelButton"_s));
        QTRY_VERIFY(!dialog);
        QCOMPARE(MessageBox::asked().size(), 2);
    }

    // A new user opens Add Job from the menu, makes a copy job between two alias remotes, saves it and
    // runs it: the files arrive and the run is recorded.
    void newUserCopiesBetweenTwoAliases()
    {
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        TestDir from;
        TestDir to;
        from.createFile(u"photos/a.jpg"_s, "a");
        from.createFile(u"photos/b/c.jpg"_s, "cc");
        const QString source = world.rclone()->aliasFor(from);
        const QString target = world.rclone()->aliasFor(to);
        FakeExplorerPanel leftPanel(0, PanelLocation { source + u":"_s, u"photos"_s });
        FakeExplorerPanel rightPanel(1, PanelLocation { target + u":"_s, QString() });
        JobDialog::show(&root, JobDialogMode::add, JobDialogType::sync);
        JobDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *name = find<QLineEdit>(dialog, u"jobNameField"_s);
        name->clear();
        QTest::keyClicks(name, u"Holiday photos"_s);
        auto *copy = find<QRadioButton>(dialog, u"jobType_"_s + QString::number(int(JobDialogType::copy)));
        QVERIFY(copy);
        copy->click();
        QTRY_COMPARE(dialog->state().type(), JobDialogType::copy);
        QTRY_COMPARE(dialog->windowTitle(), u"Add Job"_s);
        // The other panel shows its alias's root, which a new job (a sync until its type is chosen) never
        // takes by itself: the user names it.
        QVERIFY(!dialog->state().config.target);
        dialog->state().config.target = target;
        click(find<QPushButton>(dialog, u"nextButton"_s));
        QCOMPARE(find<QLabel>(dialog, u"sourceRowText"_s)->text(), source + u":photos"_s);
        QCOMPARE(find<QLabel>(dialog, u"destinationRowText"_s)->text(), target + u":"_s);
        for (int i = 0; i < 3; ++i)
            click(find<QPushButton>(dialog, u"nextButton"_s));
        QSignalSpy closed(dialog, &QDialog::finished);
        click(find<QPushButton>(dialog, u"saveButton"_s));
        QTRY_COMPARE(closed.size(), 1);

        const QList<Job> jobs = runTask(Job::getAll())->value();
        QCOMPARE(jobs.size(), 1);
        const Job job = jobs.first();
        QCOMPARE(job.get(Job::title), std::optional<QString>(u"Holiday photos"_s));
        QCOMPARE(job.get(Job::type), std::optional<qint64>(9));
        QCOMPARE(job.get(Job::srcRemote), std::optional<QString>(source));
        QCOMPARE(job.get(Job::dstRemote), std::optional<QString>(target));

        JobEndWatcher monitor;
        QSignalSpy done(&monitor, &JobEndWatcher::jobCompleted);
        QCOMPARE(job.get(Job::dstPath), std::optional<QString>(QString()));
        QCOMPARE(runTask(runJob(job, ViewRef::mainPage())), std::optional<bool>(true));
        const settledwait::Outcome ran = jobwaits::waitForEnds([&monitor] { return monitor.completed; }, 1, 60000);
        QVERIFY2(ran.met, qPrintable(ran.report));
        QCOMPARE(to.readFile(u"a.jpg"_s), QByteArray("a"));
        QCOMPARE(to.readFile(u"b/c.jpg"_s), QByteArray("cc"));
        const auto history = runTask(History::getHistoryOfJob(*job.get(Job::id)))->value();
        QCOMPARE(history.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(
            runTask(History::getHistoryOfJob(*job.get(Job::id)))->value().first().get(History::status),
            std::optional<QString>(u"completed"_s), 30000);
    }

    // Save refuses a sync whose destination, the main one or an extra one, is the root of its remote, which the
    // run would refuse, and says why; with a folder there it saves.
    void saveRefusesASyncIntoARemotesRoot_data()
    {
        QTest::addColumn<bool>("extra");
        QTest::newRow("main destination") << false;
        QTest::newRow("extra destination") << true;
    }
    void saveRefusesASyncIntoARemotesRoot()
    {
        QFETCH(bool, extra);
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        TestDir from;
        TestDir to;
        TestDir other;
        from.createFile(u"photos/a.jpg"_s, "a");
        const QString source = world.rclone()->aliasFor(from);
        const QString target = world.rclone()->aliasFor(to);
        const QString second = world.rclone()->aliasFor(other);
        FakeExplorerPanel leftPanel(0, PanelLocation { source + u":"_s, u"photos"_s });
        FakeExplorerPanel rightPanel(1, PanelLocation { target + u":"_s, QString() });
        JobDialog::show(&root, JobDialogMode::add, JobDialogType::sync);
        JobDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *name = find<QLineEdit>(dialog, u"jobNameField"_s);
        name->clear();
        QTest::keyClicks(name, u"Mirror"_s);
        QCOMPARE(dialog->state().type(), JobDialogType::sync);
        // The panel's root is not filled in by itself; chosen on purpose it is named at the save.
        QVERIFY(!dialog->state().config.target);
        dialog->state().config.target = target;
        QString refused = target + u":"_s;
        if (extra) {
            dialog->state().config.targetPath = u"mirror"_s;
            dialog->state().additionalDestinations.append(ExtraDestination { second, QString(), std::nullopt });
            refused = second + u":"_s;
        }
        for (int i = 0; i < 4; ++i)
            click(find<QPushButton>(dialog, u"nextButton"_s));
        MessageBox::clearTestAnswers();
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(find<QPushButton>(dialog, u"saveButton"_s));
        QTRY_COMPARE(MessageBox::asked().size(), 1);
        QCOMPARE(MessageBox::asked().first().text, AppLocalizations::of(nullptr)->jobRootRefused(refused));
        QVERIFY(dialog->isVisible());
        QVERIFY(runTask(Job::getAll())->value().isEmpty());

        if (extra)
            dialog->state().additionalDestinations.first().path = u"mirror"_s;
        else
            dialog->state().config.targetPath = u"mirror"_s;
        QSignalSpy closed(dialog, &QDialog::finished);
        click(find<QPushButton>(dialog, u"saveButton"_s));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(MessageBox::asked().size(), 1);
        QCOMPARE(runTask(Job::getAll())->value().size(), extra ? 2 : 1);
    }

    // Add Job with the left panel at the root of a remote (a disk's root stands for it here), then Move: the
    // source is not filled in from the panel, and a source set to that root by hand is not saved, since
    // the run would move the whole remote away.
    void moveFromARemotesRootIsNeitherFilledInNorSaved()
    {
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        TestDir disk;
        TestDir to;
        disk.createFile(u"home/me/a.txt"_s, "a");
        disk.createDir(u"repo/.git/refs"_s);
        const QString source = world.rclone()->aliasFor(disk);
        const QString target = world.rclone()->aliasFor(to);
        FakeExplorerPanel leftPanel(0, PanelLocation { source + u":"_s, u"/"_s });
        FakeExplorerPanel rightPanel(1, PanelLocation { target + u":"_s, u"in"_s });
        JobDialog::show(&root, JobDialogMode::add, JobDialogType::sync);
        JobDialog *dialog = openDialog();
        QVERIFY(dialog);
        find<QRadioButton>(dialog, u"jobType_"_s + QString::number(int(JobDialogType::move)))->click();
        QTRY_COMPARE(dialog->state().type(), JobDialogType::move);
        QVERIFY(!dialog->state().config.source);
        QCOMPARE(dialog->state().config.target, std::optional<QString>(target));

        dialog->state().config.source = source;
        dialog->state().config.sourcePath = u"/"_s;
        click(find<QPushButton>(dialog, u"stepMarker4"_s));
        MessageBox::clearTestAnswers();
        MessageBox::setNextAnswer(QMessageBox::Ok);
        click(find<QPushButton>(dialog, u"saveButton"_s));
        QTRY_COMPARE(MessageBox::asked().size(), 1);
        QCOMPARE(MessageBox::asked().first().text, AppLocalizations::of(nullptr)->jobRootRefused(source + u":/"_s));
        QVERIFY(dialog->isVisible());
        QVERIFY(runTask(Job::getAll())->value().isEmpty());
        QVERIFY(disk.exists(u"repo/.git/refs"_s));
        QVERIFY(disk.exists(u"home/me/a.txt"_s));
    }

    // Run once from the menu's Copy with an extra destination: two copies, two runs in the history
    // under -1, and nothing saved.
    void runOnceCopiesToTwoDestinations()
    {
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        Vantrel root(&world.preferences());
        installGuiHooks(&root);
        TestDir from;
        TestDir first;
        TestDir second;
        from.createFile(u"doc.txt"_s, "doc");
        const QString source = world.rclone()->aliasFor(from);
        const QString one = world.rclone()->aliasFor(first);
        const QString two = world.rclone()->aliasFor(second);
        FakeExplorerPanel leftPanel(0, PanelLocation { source + u":"_s, QString() });
        FakeExplorerPanel rightPanel(1, PanelLocation { one + u":"_s, QString() });
        // The extra destination is picked in the shared remote folder picker.
        FileItem picked;
        picked.IsDir = true;
        picked.Remote = two;
        dialogseam::queueDialogAction(BrowseRemoteFolderDialog::answer(picked));
        JobDialog::show(&root, JobDialogMode::oneTime, JobDialogType::copy);
        JobDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Copy"_s);
        click(find<QPushButton>(dialog, u"addDestination"_s));
        QTRY_COMPARE(dialog->state().additionalDestinations.size(), 1);
        QTRY_VERIFY(find<QLabel>(dialog, u"extraRow0Text"_s));
        click(find<QPushButton>(dialog, u"nextButton"_s));
        click(find<QPushButton>(dialog, u"nextButton"_s));
        JobEndWatcher monitor;
        QSignalSpy closed(dialog, &QDialog::finished);
        click(find<QPushButton>(dialog, u"runButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 30000);
        const settledwait::Outcome ran = jobwaits::waitForEnds([&monitor] { return monitor.completed; }, 2, 60000);
        QVERIFY2(ran.met, qPrintable(ran.report));
        QCOMPARE(first.readFile(u"doc.txt"_s), QByteArray("doc"));
        QCOMPARE(second.readFile(u"doc.txt"_s), QByteArray("doc"));
        QCOMPARE(runTask(History::getHistoryOfJob(-1))->value().size(), 2);
        QCOMPARE(runTask(Job::getAll())->value().size(), 0);
        JobStatusNotifier::instance();
    }
};

QTEST_MAIN(tst_JobDialog)
#include "tst_JobDialog.moc"
