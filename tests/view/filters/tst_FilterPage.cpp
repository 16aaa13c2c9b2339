/*
 * Drives the filter page through its named child widgets, its tree model and its dialogs, and
 * reads the outcome back as a JobConfig or as stored presets. A page test builds a ViewTestWorld
 * and then a FilterPage, changes the page by widget, model or loadFrom, and compares what writeTo
 * gives. Preset tests queue a dialog action before they run the page's task, since the action has
 * to be waiting when the dialog opens. Two data-driven tests leave the page out and call
 * filterpagerules directly; one of them compares its verdict with that of the rclone command line.
 */
#include "db/FilterPreset.h"
#include "l10n/InterfaceLanguage.h"
#include "model/JobConfig.h"
#include "support/LookShots.h"
#include "support/RcloneCli.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "view/components/AppTheme.h"
#include "view/filters/FilterPage.h"
#include "view/filters/FilterPageRules.h"
#include "view/filters/FilterTreeModel.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

namespace {

// The patterns a fresh page has checked, in the order writeTo gives them: eight from Google Docs,
// then two from Box Docs. The order matters, because whole lists are compared and mid(1) is used
// to drop just *.gdoc.
const QStringList pageGoogleAndBox { u"*.gdoc"_s,   u"*.gdraw"_s,   u"*.gjam"_s,   u"*.gform"_s,   u"*.gscript"_s,
                                     u"*.gsheet"_s, u"*.gslides"_s, u"*.gtable"_s, u"*.boxnote"_s, u"*.webdoc"_s };

// The view is found by its object name, so renaming it in the page breaks these tests at run time,
// not at compile time.
QTreeView *filterTreeOf(const FilterPage &page)
{
    return page.findChild<QTreeView *>(u"filterTree"_s);
}

// The cast needs the view to hold the FilterTreeModel itself; with a proxy model in between it
// would give null.
FilterTreeModel *filterModelOf(const FilterPage &page)
{
    return qobject_cast<FilterTreeModel *>(filterTreeOf(page)->model());
}

// Looks rows up by their shown text. Without a child name the result is the category's own index.
// The category is part of the search because the same pattern can stand under a built-in category
// and under "Others". No match gives an invalid index.
QModelIndex childIndex(const FilterTreeModel *model, const QString &root, const QString &child = {})
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex rootIndex = model->index(row, 0);
        if (rootIndex.data().toString() != root)
            continue;
        if (child.isEmpty())
            return rootIndex;
        for (int inner = 0; inner < model->rowCount(rootIndex); ++inner) {
            const QModelIndex index = model->index(inner, 0, rootIndex);
            if (index.data().toString() == child)
                return index;
        }
    }
    return {};
}

// Starts from a plain JobConfig, so whatever the page does not write keeps its default value.
JobConfig written(const FilterPage &page)
{
    JobConfig config;
    page.writeTo(config);
    return config;
}

// A task without a result and a failed query both come back as an empty list. Otherwise the order
// is that of getAll, which the preset test relies on.
QList<FilterPreset> allPresets()
{
    const auto all = runTask(FilterPreset::getAll());
    if (!all || !all->ok())
        return {};
    return all->value();
}

// Types a name into the preset name dialog and presses Save.
dialogseam::DialogAction nameThePreset(const QString &name)
{
    // The name is captured by value: the action runs later, when the dialog is open, and the
    // caller's temporary string is gone by then.
    return [name](QDialog *dialog) {
        auto *field = dialog->findChild<QLineEdit *>(u"presetName"_s);
        // On failure QVERIFY returns from this lambda only; the failure is recorded and the test
        // function goes on.
        QVERIFY(field);
        field->setText(name);
        dialogseam::press(u"save"_s)(dialog);
    };
}

// Waits for the list dialog's rows, then clicks the row of the name.
dialogseam::DialogAction choosePreset(const QString &name)
{
    return [name](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>(u"presetList"_s);
        QVERIFY(list);
        QTRY_VERIFY(list->count() > 0);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            // The name is not in the list item but in the widget set on its row, where the first
            // label found must hold it.
            const auto labels = list->itemWidget(item)->findChildren<QLabel *>();
            if (!labels.isEmpty() && labels.first()->text() == name) {
                // Raises the list's own signal in place of a mouse click, so the row needs no
                // position on the screen. The return then keeps QFAIL from being reached.
                Q_EMIT list->itemClicked(item);
                return;
            }
        }
        QFAIL("no such preset row");
    };
}

} // namespace

// There is no shared set-up: a test that makes a page declares its ViewTestWorld before it, so the
// world is destroyed after the page. A slot ending in _data supplies the rows for the slot of the
// same name without that ending, and QFETCH reads them by column name.
class TestFilterPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newPageWritesTheNewJobsFilterKeys()
    {
        ViewTestWorld world;
        FilterPage page;
        // Six built-in categories and "Others", which has its row even while there is no user
        // pattern.
        QCOMPARE(filterModelOf(page)->rowCount(), 7);
        for (int row = 0; row < filterModelOf(page)->rowCount(); ++row)
            QVERIFY(!filterTreeOf(page)->isExpanded(filterModelOf(page)->index(row, 0)));
        const JobConfig config = written(page);
        JobConfig expected = JobConfig::newJob();
        // Compares the whole configuration, so the fields the page leaves alone must also have the
        // same value in a plain JobConfig as in newJob().
        QCOMPARE(config, expected);
        // Spelled out as well, so that a change made to newJob() and to the page alike is still
        // noticed.
        QCOMPARE(config.excludeRulesEnabled, pageGoogleAndBox);
    }

    void uncheckingAPatternLeavesItsCategoryPartlyChecked()
    {
        ViewTestWorld world;
        FilterPage page;
        QSignalSpy changed(&page, &FilterPage::changed);
        FilterTreeModel *model = filterModelOf(page);
        const QModelIndex gdoc = childIndex(model, u"Google Docs"_s, u"*.gdoc"_s);
        QVERIFY(gdoc.isValid());
        // Goes through setData with the check state role, the way a view reports a click on a
        // check box.
        QVERIFY(model->setData(gdoc, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(childIndex(model, u"Google Docs"_s).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        // mid(1) leaves out *.gdoc, the first entry; the other nine stay checked.
        QCOMPARE(written(page).excludeRulesEnabled, pageGoogleAndBox.mid(1));
        // Only the fact of a signal is tested, not how many one change raises.
        QVERIFY(changed.count() >= 1);
        // The view proposes "unchecked" for a partly checked box; the click still checks the category.
        QVERIFY(model->setData(childIndex(model, u"Google Docs"_s), Qt::Unchecked, Qt::CheckStateRole));
        // With *.gdoc checked again the list is back to ten names in the old order.
        QCOMPARE(written(page).excludeRulesEnabled, pageGoogleAndBox);
    }

    void addedPatternIsKeptOnceAndRemovedByItsRow()
    {
        ViewTestWorld world;
        FilterPage page;
        auto *field = page.findChild<QLineEdit *>(u"newPattern"_s);
        auto *add = page.findChild<QPushButton *>(u"add"_s);
        QVERIFY(field && add);
        // The second pass enters the same pattern again: the field is emptied as before, but no
        // second row may appear. The blanks around the text are trimmed, so " *.iso " becomes
        // "*.iso".
        for (int i = 0; i < 2; ++i) {
            field->setText(u" *.iso "_s);
            add->click();
            QVERIFY(field->text().isEmpty());
        }
        // A plain QModelIndex is not updated when rows move. This one stays usable because
        // "Others" keeps its place among the categories, and iso below stays usable because *.tmp
        // is added after it.
        const QModelIndex others = childIndex(filterModelOf(page), u"Others"_s);
        QVERIFY(filterTreeOf(page)->isExpanded(others));
        QCOMPARE(filterModelOf(page)->rowCount(others), 1);
        const QModelIndex iso = filterModelOf(page)->index(0, 0, others);
        QCOMPARE(iso.data().toString(), u"*.iso"_s);
        // The user has just typed it to exclude it: it starts checked, and so does "Others", its only one.
        QCOMPARE(iso.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(others.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // User patterns follow the built-in ones because "Others" is the last category.
        QCOMPARE(written(page).excludeRulesEnabled, pageGoogleAndBox + QStringList { u"*.iso"_s });
        field->setText(u"*.tmp"_s);
        add->click();
        // Row 1 is *.tmp, checked since it was added. Unchecking it leaves *.iso as the only
        // checked pattern, hence the partly checked "Others".
        filterModelOf(page)->toggle(filterModelOf(page)->index(1, 0, others));
        QCOMPARE(others.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        filterModelOf(page)->toggle(iso);
        JobConfig config = written(page);
        // excludeRules holds the user patterns whether checked or not, while excludeRulesEnabled
        // holds the checked names only. With both unchecked, the first keeps two entries and the
        // second falls back to the ten built-in names.
        QCOMPARE(config.excludeRules, (QStringList { u"*.iso"_s, u"*.tmp"_s }));
        QCOMPARE(config.excludeRulesEnabled, pageGoogleAndBox);

        // Reopened, the unchecked user pattern stays unchecked.
        FilterPage reopened;
        reopened.loadFrom(config);
        const QModelIndex again = childIndex(filterModelOf(reopened), u"Others"_s, u"*.iso"_s);
        QVERIFY(again.isValid());
        QCOMPARE(again.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // iso still points at row 0 of "Others". Removing it takes the name out of excludeRules
        // too, which unchecking did not.
        QVERIFY(filterModelOf(page)->remove(iso));
        QCOMPARE(written(page).excludeRules, QStringList { u"*.tmp"_s });
        // A built-in pattern can be unchecked but not removed, so the model answers false.
        QVERIFY(!filterModelOf(page)->remove(childIndex(filterModelOf(page), u"Music"_s, u"*.mp3"_s)));
    }

    void savedLimitsReopenAsTheyWere()
    {
        ViewTestWorld world;
        JobConfig config = JobConfig::newJob();
        config.maxSize = u"100"_s;
        // One limit is saved switched off and the other switched on, because text and switch must
        // survive separately: "100" has to come back although it is not in force.
        config.maxSizeEnabled = false;
        config.maxAge = u"30d"_s;
        config.maxAgeEnabled = true;
        // newJob() comes with ten checked names; emptying the list shows that loadFrom takes the
        // checks from the configuration and not from the page's defaults.
        config.excludeRulesEnabled = {};
        FilterPage page;
        page.loadFrom(config);
        const JobConfig back = written(page);
        QCOMPARE(back.maxSize, u"100"_s);
        QVERIFY(!back.maxSizeEnabled);
        QCOMPARE(back.maxAge, u"30d"_s);
        QVERIFY(back.maxAgeEnabled);
        // No checked names stored: nothing is checked, as nothing was excluded.
        QCOMPARE(back.excludeRulesEnabled, QStringList());
        for (int row = 0; row < filterModelOf(page)->rowCount(); ++row)
            QCOMPARE(filterModelOf(page)->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    void limitTexts_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rcloneArgs");

        // Builds the arguments as two entries, flag and value, so an empty value still reaches
        // rclone as an argument of its own.
        const auto row = [](const char *name, const QString &limit, const QString &text, const QString &flag,
                            const QString &sent) {
            QTest::newRow(name) << limit << text << QStringList { flag, sent };
        };
        // A size is sent with M put after the text as typed: "100" becomes "100M", "10G" becomes
        // "10GM" and an empty text becomes "M". The rows hold no expected verdict, since rclone
        // itself gives it.
        row("size whole", u"size"_s, u"100"_s, u"--max-size"_s, u"100M"_s);
        row("size fraction", u"size"_s, u"2.5"_s, u"--max-size"_s, u"2.5M"_s);
        row("size with a unit", u"size"_s, u"10G"_s, u"--max-size"_s, u"10GM"_s);
        row("size negative", u"size"_s, u"-1"_s, u"--max-size"_s, u"-1M"_s);
        row("size empty", u"size"_s, QString(), u"--max-size"_s, u"M"_s);
        row("size word", u"size"_s, u"ten"_s, u"--max-size"_s, u"tenM"_s);
        // Age and depth are sent as typed, without a unit added.
        row("age days", u"age"_s, u"30d"_s, u"--max-age"_s, u"30d"_s);
        row("age go form", u"age"_s, u"1h30m"_s, u"--max-age"_s, u"1h30m"_s);
        row("age years fraction", u"age"_s, u"1.5y"_s, u"--max-age"_s, u"1.5y"_s);
        row("age seconds", u"age"_s, u"10"_s, u"--max-age"_s, u"10"_s);
        row("age word", u"age"_s, u"old"_s, u"--max-age"_s, u"old"_s);
        row("age empty", u"age"_s, QString(), u"--max-age"_s, QString());
        row("age mixed units", u"age"_s, u"2y30d"_s, u"--max-age"_s, u"2y30d"_s);
        row("depth", u"depth"_s, u"3"_s, u"--max-depth"_s, u"3"_s);
        row("depth fraction", u"depth"_s, u"1.5"_s, u"--max-depth"_s, u"1.5"_s);
        row("depth word", u"depth"_s, u"deep"_s, u"--max-depth"_s, u"deep"_s);
        row("depth empty", u"depth"_s, QString(), u"--max-depth"_s, QString());
    }

    // The page takes exactly the limit texts that rclone itself takes, as the runner sends them.
    void limitTexts()
    {
        QFETCH(QString, limit);
        QFETCH(QString, text);
        QFETCH(QStringList, rcloneArgs);

        const TestDir dir;
        // Lists a local directory, so that the outcome depends on the limit flag and not on a
        // remote.
        const bool rcloneTakes = rcloneCli(QStringList { u"lsf"_s } << rcloneArgs << dir.path());

        JobConfig config;
        // The two limits not under test keep this unusable text with their switches off. If
        // validateLimits read them, it would report an error where rclone sees none, or name the
        // wrong limit.
        config.maxSize = config.maxAge = config.maxDepth = u"not read while off"_s;
        // The size branch below leaves this value; the other two replace it.
        filterpagerules::FilterLimit expectedLimit = filterpagerules::FilterLimit::maxSize;
        if (limit == u"size"_s) {
            config.maxSize = text;
            config.maxSizeEnabled = true;
        } else if (limit == u"age"_s) {
            config.maxAge = text;
            config.maxAgeEnabled = true;
            expectedLimit = filterpagerules::FilterLimit::maxAge;
        } else {
            config.maxDepth = text;
            config.maxDepthEnabled = true;
            expectedLimit = filterpagerules::FilterLimit::maxDepth;
        }
        const auto error = filterpagerules::validateLimits(config);
        QCOMPARE(!error, rcloneTakes);
        // The error must carry the text as typed, without the M that is added for rclone.
        if (error)
            QCOMPARE(*error, (filterpagerules::FilterLimitError { expectedLimit, text }));
    }

    void pageRefusesALimitNamingIt()
    {
        ViewTestWorld world;
        FilterPage page;
        page.findChild<QCheckBox *>(u"maxAgeEnabled"_s)->setChecked(true);
        page.findChild<QLineEdit *>(u"maxAge"_s)->setText(u"old"_s);
        const auto problem = page.validate();
        QVERIFY(problem);
        // The message quotes the text as typed, so the user can see which entry is meant.
        QVERIFY(problem->contains(u"\"old\""_s));
        QVERIFY(problem->startsWith(u"File age limit"_s));
        auto *shown = page.findChild<QLabel *>(u"filterProblem"_s);
        // The page is never shown here, so isVisible() would be false for any child. isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(!shown->isHidden());
        // Switched off, the text is kept and no longer tested.
        page.findChild<QCheckBox *>(u"maxAgeEnabled"_s)->setChecked(false);
        QVERIFY(!page.validate());
        QVERIFY(shown->isHidden());
        QCOMPARE(written(page).maxAge, u"old"_s);
    }

    void presetText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("applies");
        // Missing keys do not make a preset unreadable; they stand for empty values.
        QTest::newRow("missing keys") << u"{}"_s << true;
        QTest::newRow("not an object") << u"[1]"_s << false;
        QTest::newRow("not JSON") << u"maxSize"_s << false;
        // One value of the wrong type makes the whole text unreadable; the key is not just passed
        // over. The next row asks the same of a single entry inside a list.
        QTest::newRow("number for a text") << u"{\"maxSize\":5}"_s << false;
        QTest::newRow("number in a list") << u"{\"excludeRules\":[\"a\",1]}"_s << false;
    }

    void presetText()
    {
        QFETCH(QString, text);
        QFETCH(bool, applies);
        JobConfig config = JobConfig::newJob();
        // A value that differs from the empty one, so that both outcomes can be seen: an applied
        // preset clears it, a refused one leaves it.
        config.maxSize = u"7"_s;
        const JobConfig before = config;
        QCOMPARE(filterpagerules::readFilterPresetJson(text, config), applies);
        if (applies) {
            // After "{}" the "7" is gone and so are the ten names from newJob(): a missing key
            // resets its field and does not keep the old value.
            QCOMPARE(config.maxSize, QString());
            QCOMPARE(config.excludeRulesEnabled, QStringList());
        } else {
            // A refused text must leave nothing half applied, so the whole configuration is
            // compared.
            QCOMPARE(config, before);
        }
    }

    void presetsSaveOverwriteListDeleteAndLoad()
    {
        ViewTestWorld world;
        // The clock is set by hand because the order of the presets follows the time of saving,
        // latest first. Saves within the same moment would leave the order open.
        world.clock().setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        FilterPage page;

        dialogseam::queueDialogAction(nameThePreset(u"  Photos  "_s));
        // A finished task says nothing about whether a preset was stored: it also holds after a
        // cancelled dialog. That is why the stored presets are read back after it.
        QVERIFY(runTask(page.saveAsPreset()));
        QList<FilterPreset> presets = allPresets();
        QCOMPARE(presets.size(), 1);
        QCOMPARE(presets[0].get(FilterPreset::name), u"Photos"_s);
        // The stored text is compared to the letter, so key order and compact form are part of the
        // format. Limits that are off are still written, here as empty texts.
        QCOMPARE(
            presets[0].get(FilterPreset::filterJson),
            u"{\"maxSize\":\"\",\"maxSizeEnabled\":false,\"maxAge\":\"\",\"maxAgeEnabled\":false,\"maxDepth\":\"\","
            "\"maxDepthEnabled\":false,\"excludeRules\":[],\"excludeRulesEnabled\":[\"*.gdoc\",\"*.gdraw\","
            "\"*.gjam\",\"*.gform\",\"*.gscript\",\"*.gsheet\",\"*.gslides\",\"*.gtable\",\"*.boxnote\","
            "\"*.webdoc\"]}"_s);

        world.clock().setNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        dialogseam::queueDialogAction(nameThePreset(u"Other"_s));
        QVERIFY(runTask(page.saveAsPreset()));

        // Same name again: Cancel keeps the old text, Overwrite replaces it and brings it to the top.
        page.findChild<QCheckBox *>(u"maxSizeEnabled"_s)->setChecked(true);
        page.findChild<QLineEdit *>(u"maxSize"_s)->setText(u"100"_s);
        page.findChild<QLineEdit *>(u"newPattern"_s)->setText(u"*.iso"_s);
        page.findChild<QPushButton *>(u"add"_s)->click();
        world.clock().setNow(QDateTime(QDate(2026, 3, 1), QTime(11, 0)));
        dialogseam::queueDialogAction(nameThePreset(u"Photos"_s));
        // The answer has to be set before the save runs, since the question is asked within it.
        MessageBox::setNextChoice(0);
        QVERIFY(runTask(page.saveAsPreset()));
        presets = allPresets();
        // "Other" from 10:00 still stands above "Photos" from 9:00, so the cancelled save has not
        // changed the time either.
        QCOMPARE(presets[0].get(FilterPreset::name), u"Other"_s);
        QVERIFY(presets[1].get(FilterPreset::filterJson)->contains(u"\"maxSize\":\"\""_s));

        dialogseam::queueDialogAction(nameThePreset(u"Photos"_s));
        MessageBox::setNextChoice(1);
        QVERIFY(runTask(page.saveAsPreset()));
        presets = allPresets();
        // Still two: overwriting replaces the preset of that name and adds none.
        QCOMPARE(presets.size(), 2);
        QCOMPARE(presets[0].get(FilterPreset::name), u"Photos"_s);
        QVERIFY(presets[0].get(FilterPreset::filterJson)->contains(u"\"maxSize\":\"100\",\"maxSizeEnabled\":true"_s));

        // Loading "Other" replaces the page: the size switch off, the user pattern gone.
        dialogseam::queueDialogAction(choosePreset(u"Other"_s));
        QVERIFY(runTask(page.loadPreset()));
        JobConfig config = written(page);
        QVERIFY(!config.maxSizeEnabled);
        QCOMPARE(config.excludeRules, QStringList());
        // Loading "Photos" brings them back, the pattern checked as it was added.
        dialogseam::queueDialogAction(choosePreset(u"Photos"_s));
        QVERIFY(runTask(page.loadPreset()));
        config = written(page);
        QVERIFY(config.maxSizeEnabled);
        QCOMPARE(config.maxSize, u"100"_s);
        QCOMPARE(config.excludeRules, QStringList { u"*.iso"_s });
        QCOMPARE(config.excludeRulesEnabled, pageGoogleAndBox + QStringList { u"*.iso"_s });

        // Deleting both in the list dialog shows the empty text at once; nothing is chosen.
        dialogseam::queueDialogAction([](QDialog *dialog) {
            auto *list = dialog->findChild<QListWidget *>(u"presetList"_s);
            QTRY_COMPARE(list->count(), 2);
            // Row 0 is clicked each time. The list must have shrunk before the next click, from 2
            // to 1 and then to 0, or the click could hit the row that is being deleted.
            for (int left = 2; left > 0; --left) {
                list->itemWidget(list->item(0))->findChild<QToolButton *>(u"deletePreset"_s)->click();
                QTRY_COMPARE(list->count(), left - 1);
            }
            QTRY_VERIFY(dialog->findChild<QLabel *>(u"noFilterPresets"_s)->isVisibleTo(dialog));
            // The dialog must be closed by the action, as loadPreset goes on only when it ends.
            dialogseam::press(u"cancel"_s)(dialog);
        });
        QVERIFY(runTask(page.loadPreset()));
        QCOMPARE(allPresets().size(), 0);
        // The page keeps what "Photos" had put there: neither deleting a preset nor cancelling
        // changes it.
        QCOMPARE(written(page).maxSize, u"100"_s);
    }

    // Pictures of the page for a person to look at; only with VANTREL_LOOK_SHOTS.
    void pictures_data() { lookshots::addLanguageThemeRows(); }

    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (folder.isEmpty())
            QSKIP("VANTREL_LOOK_SHOTS names no folder");
        QDir().mkpath(folder);
        ViewTestWorld world;
        registerAppFonts();
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        // Keeps the pictures of the rows apart, for example filterPage-en-dark.png and
        // filterPage-en-light.png.
        const QString suffix = u'-' + language + (dark ? u"-dark"_s : u"-light"_s);
        FilterPage page;
        page.resize(760, 720);
        JobConfig config = JobConfig::newJob();
        config.maxSizeEnabled = true;
        config.maxSize = u"100"_s;
        config.maxAgeEnabled = true;
        // Not a valid age, so that the picture includes the error text.
        config.maxAge = u"old"_s;
        config.excludeRules = { u"*.iso"_s, u"/.git/"_s };
        // One of the eight Google Docs patterns and one of the two user patterns, so both expanded
        // categories are partly checked in the picture.
        config.excludeRulesEnabled = { u"*.gdoc"_s, u"*.iso"_s };
        page.loadFrom(config);
        // Called for its effect on the page, which is to show the problem label; the returned text
        // is not needed.
        page.validate();
        filterTreeOf(page)->expand(childIndex(filterModelOf(page), u"Google Docs"_s));
        filterTreeOf(page)->expand(childIndex(filterModelOf(page), u"Others"_s));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.grab().save(folder + u"/filterPage"_s + suffix + u".png"_s));
        // Language and theme belong to the whole process and would otherwise carry over into the
        // tests that follow.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }

    void blankPresetNameIsNotSaved()
    {
        ViewTestWorld world;
        FilterPage page;
        dialogseam::queueDialogAction([](QDialog *dialog) {
            dialog->findChild<QLineEdit *>(u"presetName"_s)->setText(u"   "_s);
            dialogseam::press(u"save"_s)(dialog);
            // A dialog that was accepted would have the result Accepted. Rejected is also the
            // value before it ends, so this shows that Save did not go through.
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            // Save has left the dialog open, so it needs a second press to end and let
            // saveAsPreset finish.
            dialogseam::press(u"cancel"_s)(dialog);
        });
        QVERIFY(runTask(page.saveAsPreset()));
        QCOMPARE(allPresets().size(), 0);
    }
};

// The pages are widgets, so this main sets up a GUI application. The moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestFilterPage)
#include "tst_FilterPage.moc"
