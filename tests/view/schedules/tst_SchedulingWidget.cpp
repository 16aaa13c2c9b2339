/*
 * Drives the schedule page and the schedule view dialog as a user would, and checks what they
 * refuse, preview and show. Five text fields go in through setFields, loadFrom or key clicks;
 * validate and refusedField tell which one is refused, and the preview feeds the month tabs, the
 * calendar and the run table. The tests for previews with known dates set the world's clock before
 * anything is computed, since the runs count from that moment. Language and theme are shared by
 * the whole process, so tests that change them put English and the light theme back. Modal dialogs
 * are answered by an action queued before the call that opens them.
 */
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/JobConfig.h"
#include "support/LookShots.h"
#include "support/RunTask.h"
#include "support/ScheduleRunTable.h"
#include "support/ViewTestWorld.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomTabItem.h"
#include "view/components/DatePickerField.h"
#include "view/components/DialogSeam.h"
#include "view/components/ReadableColour.h"
#include "view/schedules/NumberInputField.h"
#include "view/schedules/ScheduleTimeTable.h"
#include "view/schedules/SchedulingDialog.h"
#include "view/schedules/SchedulingWidget.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextCharFormat>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// Lets both types travel through QTest::addColumn and QFETCH. The macro specialises a Qt template,
// so it has to stand at global scope and not inside the anonymous namespace below.
Q_DECLARE_METATYPE(ScheduleFields)
Q_DECLARE_METATYPE(ScheduleField)

namespace {

// Reads the labels from the tab widgets themselves, in the order findChildren walks the child
// lists. The tests take that order as the order of the months, so tabs created out of order would
// show up here as wrong labels.
QStringList tabLabels(const ScheduleTimeTable *table)
{
    QStringList labels;
    for (const CustomTabItem *tab : table->findChildren<CustomTabItem *>())
        labels << tab->options().label;
    return labels;
}

// Goes with tabLabels: a label with only the month, such as 03, is expected at width 40, and one
// with the year, such as 2025-12, at width 80.
QList<int> tabWidths(const ScheduleTimeTable *table)
{
    QList<int> widths;
    for (const CustomTabItem *tab : table->findChildren<CustomTabItem *>())
        widths << tab->options().width;
    return widths;
}

// Which month tabs show as chosen, in order.
QList<bool> tabsChosen(const ScheduleTimeTable *table)
{
    QList<bool> chosen;
    for (const CustomTabItem *tab : table->findChildren<CustomTabItem *>())
        chosen << tab->options().selected;
    return chosen;
}

// Switches scheduling on and stores the fields unchecked, so it also serves for jobs saved with a
// text the page must refuse, such as "1,3-".
JobConfig scheduledJob(const ScheduleFields &fields)
{
    JobConfig config = JobConfig::newJob();
    config.enableScheduling = true;
    config.schedule = fields;
    return config;
}

// The order is minutes, hours, days of the week, days of the month, months. This reads as 02:20 on
// Monday, Wednesday and Friday, in months 3, 6 and 9: the step of 3 starts at 3, and the next
// value, 12, lies past 10. Counted from January 2026 the first run is 2 March, and the first ten
// runs all fall in March, the tenth on the 23rd.
const ScheduleFields legendExample { u"20"_s, u"2"_s, u"1,3,5"_s, QString(), u"3-10/3"_s };

} // namespace

// Each test that builds a widget declares its ViewTestWorld first. Locals are destroyed in reverse
// order, so the world outlives the page or dialog that was built in it. Keep that order when
// adding a test.
class TestSchedulingWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invalidFieldsAreRefusedByName_data()
    {
        // The second column has three meanings: a field name means that field is refused, an empty
        // text means the schedule is refused without naming a field, and "-" means the fields are
        // accepted. The last one is needed because an empty text is already taken by the row with
        // all fields empty.
        QTest::addColumn<ScheduleFields>("fields");
        QTest::addColumn<QString>("refused");

        QTest::newRow("trailing dash with hours") << ScheduleFields { u"1,3-"_s, u"2"_s, {}, {}, {} } << u"Minute"_s;
        QTest::newRow("trailing dash alone") << ScheduleFields { u"1,3-"_s, {}, {}, {}, {} } << u"Minute"_s;
        QTest::newRow("hour out of range") << ScheduleFields { u"0"_s, u"24"_s, {}, {}, {} } << u"Hour"_s;
        QTest::newRow("reversed days of the month")
            << ScheduleFields { {}, {}, {}, u"20-10"_s, {} } << u"Day of Month"_s;
        QTest::newRow("zero step from a saved text") << ScheduleFields { {}, {}, {}, {}, u"1-5/0"_s } << u"Month"_s;
        QTest::newRow("all empty") << ScheduleFields {} << QString();
        // The blanks are trimmed on writing, so the job gets "5" and not " 5 ". It is the one row
        // in which nothing is refused.
        QTest::newRow("blanks around a valid field") << ScheduleFields { u" 5 "_s, {}, {}, {}, {} } << u"-"_s;
    }

    // Nothing is emptied: a refused field keeps its text, is named, and a save must stop.
    void invalidFieldsAreRefusedByName()
    {
        QFETCH(ScheduleFields, fields);
        QFETCH(QString, refused);
        ViewTestWorld world;
        SchedulingWidget page;
        page.setSchedulingEnabled(true);
        page.setFields(fields);
        // validate only reports; it neither changes the fields nor blocks writeTo, which still
        // copies the refused text into the job. Stopping the save is therefore up to the caller,
        // who has to look at the returned problem first.
        const auto problem = page.validate();
        JobConfig written;
        page.writeTo(written);
        if (refused == u"-"_s) {
            QVERIFY(!problem);
            QCOMPARE(written.schedule.minutes, u"5"_s);
            return;
        }
        QVERIFY(problem);
        // The page is never shown in this test, so isVisible would be false for each of its
        // children. isHidden tells whether the label itself was hidden, which works without a
        // window.
        QVERIFY(!page.findChild<QLabel *>(u"scheduleProblem"_s)->isHidden());
        if (refused.isEmpty()) {
            QCOMPARE(*problem, u"Please enter valid values for scheduling."_s);
            QVERIFY(!page.refusedField());
        } else {
            QVERIFY2(problem->startsWith(refused + u":"_s), qPrintable(*problem));
            QVERIFY(page.refusedField());
        }
        // The page must give back exactly what was put in. Were the refused text emptied or
        // corrected, the user would have nothing left to mend.
        QCOMPARE(page.fields(), fields);
        QCOMPARE(written.schedule.minutes, fields.minutes.trimmed());
    }

    // The refusal names the range the schedule engine gives the field (days of the week 0 to 6, 7 also read
    // as Sunday), for the field that was refused.
    void refusalNamesTheEnginesRange_data()
    {
        QTest::addColumn<ScheduleFields>("fields");
        QTest::addColumn<ScheduleField>("field");
        QTest::newRow("day of week 8") << ScheduleFields { {}, {}, u"8"_s, {}, {} } << ScheduleField::daysOfWeek;
        QTest::newRow("day of week range to 9")
            << ScheduleFields { {}, {}, u"1-9"_s, {}, {} } << ScheduleField::daysOfWeek;
        QTest::newRow("minute 60") << ScheduleFields { u"60"_s, {}, {}, {}, {} } << ScheduleField::minutes;
    }
    void refusalNamesTheEnginesRange()
    {
        QFETCH(ScheduleFields, fields);
        QFETCH(ScheduleField, field);
        ViewTestWorld world;
        // The expected numbers come from scheduleFieldLimits and not from the test, so the message
        // and the engine cannot drift apart unnoticed. The comma that closes the range matters:
        // "from 0 to 6," is not found in a text that says "from 0 to 60,", while the same words
        // without the comma would be.
        const ScheduleFieldLimits limits = scheduleFieldLimits(field);
        const auto problem = scheduleFieldsProblem(*AppLocalizations::of(nullptr), fields, true, nullptr);
        QVERIFY(problem);
        const QString range = u"from "_s + QString::number(limits.min) + u" to "_s + QString::number(limits.max) + u',';
        QVERIFY2(problem->contains(range), qPrintable(*problem));
        // Sunday as 7 is no refusal.
        QVERIFY(!scheduleFieldsProblem(*AppLocalizations::of(nullptr), ScheduleFields { {}, {}, u"7"_s, {}, {} }, true,
                                       nullptr));
    }

    void offSchedulingIsNotTested()
    {
        ViewTestWorld world;
        SchedulingWidget page;
        // The page starts with scheduling off. The same unfinished "1,3-" raises no problem while
        // it is off and is refused as soon as it is on, with no further edit. Only the simulate
        // button is disabled meanwhile; the minute field can still be edited.
        page.setFields({ u"1,3-"_s, {}, {}, {}, {} });
        QVERIFY(!page.findChild<QPushButton *>(u"schedulingSimulate"_s)->isEnabled());
        QVERIFY(!page.field(ScheduleField::minutes)->edit()->isReadOnly());
        QVERIFY(!page.validate());
        page.setSchedulingEnabled(true);
        QVERIFY(page.findChild<QPushButton *>(u"schedulingSimulate"_s)->isEnabled());
        QVERIFY(page.validate());
    }

    void legendExampleShowsMarchJuneSeptember()
    {
        ViewTestWorld world;
        // Fixes the present at Thursday 15 January 2026, ahead of March, so the first month with
        // runs is March 2026 and not one of a later year. Without a fixed clock the dates below
        // would change with the day the test is run.
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        SchedulingWidget page;
        page.setSchedulingEnabled(true);
        page.setFields(legendExample);
        QVERIFY(runTask(page.simulate()));
        QCOMPARE(tabLabels(page.findChild<ScheduleTimeTable *>()), (QStringList { u"03"_s, u"06"_s, u"09"_s }));
        QCOMPARE(tabWidths(page.findChild<ScheduleTimeTable *>()), (QList<int> { 40, 40, 40 }));
        QCOMPARE(tabsChosen(page.findChild<ScheduleTimeTable *>()), (QList<bool> { true, false, false }));
        QCOMPARE(page.findChild<ScheduleTimeTable *>()->calendar()->monthShown(), 3);
        // 2 March 2026 is a Monday.
        QCOMPARE(scheduleRunTime(&page, 1), u"2026-03-02 02:20"_s);
        // From Monday the next chosen weekday is Wednesday the 4th. The calendar keys its days as
        // year, month and day in one number, so 2 March is 20260302, and Tuesday the 3rd must be
        // absent.
        QCOMPARE(scheduleRunTime(&page, 2), u"2026-03-04 02:20"_s);
        QVERIFY(page.findChild<ScheduleTimeTable *>()->calendar()->daysWithRuns().contains(20260302));
        QVERIFY(!page.findChild<ScheduleTimeTable *>()->calendar()->daysWithRuns().contains(20260303));

        QSignalSpy chosen(&page, &SchedulingWidget::monthSelected);
        // Calls the tab's own callback, which needs neither a shown window nor a mouse position.
        // The tabs are looked up afresh for each later check, so none of them relies on a tab
        // pointer taken before the tap.
        page.findChild<ScheduleTimeTable *>()->findChildren<CustomTabItem *>().at(2)->options().onTap();
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(tabsChosen(page.findChild<ScheduleTimeTable *>()), (QList<bool> { false, false, true }));
        // The focus goes to the first day of the month and not to its first run: 1 September 2026
        // is a Tuesday, on which this schedule does not fire.
        QCOMPARE(page.focusedDay(), QDate(2026, 9, 1));
        QCOMPARE(page.findChild<ScheduleTimeTable *>()->calendar()->monthShown(), 9);
        QVERIFY(page.findChild<ScheduleTimeTable *>()->findChildren<CustomTabItem *>().at(2)->options().selected);
    }

    void decemberStartShowsYearsInTabs()
    {
        ViewTestWorld world;
        world.clock().setNow(QDateTime(QDate(2025, 12, 20), QTime(10, 0)));
        SchedulingWidget page;
        // From 20 December 2025 the runs are 25 December, 1 and 25 January, 1 and 25 February,
        // which makes five. 1 March would be the sixth, but the preview ends with its third month.
        // As the months lie in two years, the tabs carry the year and are twice as wide.
        page.loadFrom(scheduledJob({ u"0"_s, u"0"_s, {}, u"1,25"_s, {} }));
        QCOMPARE(tabLabels(page.findChild<ScheduleTimeTable *>()),
                 (QStringList { u"2025-12"_s, u"2026-01"_s, u"2026-02"_s }));
        QCOMPARE(tabWidths(page.findChild<ScheduleTimeTable *>()), (QList<int> { 80, 80, 80 }));
        QCOMPARE(scheduleRunTime(&page, 1), u"2025-12-25 00:00"_s);
        QCOMPARE(scheduleRunTime(&page, 5), u"2026-02-25 00:00"_s);
        // Fewer than ten runs: the rest of the ten rows stay, empty.
        QCOMPARE(scheduleRunTime(&page, 6), QString());
        QCOMPARE(scheduleRunTime(&page, 10), QString());
    }

    void simulateRefusesWithAnAlertAndKeepsThePreview()
    {
        ViewTestWorld world;
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        SchedulingWidget page;
        page.loadFrom(scheduledJob(legendExample));
        // loadFrom has already computed this preview without a call to simulate. The copy is taken
        // before the fields change, to show that a refused simulation leaves the old runs standing
        // beside the new, refused text.
        const SchedulePreview before = page.preview();
        QCOMPARE(before.monthsWithRuns.size(), 3);

        page.setFields({ u"1,3-"_s, u"2"_s, {}, {}, {} });
        // The action has to be queued before simulate runs, because the alert opens inside that
        // task and the task ends only once the alert is answered. The action first looks for a
        // label that begins with the field's name and its quoted text, then presses the button.
        dialogseam::queueDialogAction([](QDialog *dialog) {
            const auto labels = dialog->findChildren<QLabel *>();
            bool named = false;
            for (const QLabel *label : labels)
                named = named || label->text().startsWith(u"Minute: \"1,3-\""_s);
            QVERIFY(named);
            dialogseam::press(u"alertButton"_s)(dialog);
        });
        QVERIFY(runTask(page.simulate()));
        QCOMPARE(page.preview(), before);
        QCOMPARE(page.fields().minutes, u"1,3-"_s);

        // Scheduling is still on, so five empty fields are refused as well: this gets an alert of
        // its own, and the first preview survives a second time.
        page.setFields({});
        dialogseam::queueDialogAction(dialogseam::press(u"alertButton"_s));
        QVERIFY(runTask(page.simulate()));
        QCOMPARE(page.preview(), before);
    }

    void savedInvalidFieldStaysAndIsShown()
    {
        ViewTestWorld world;
        SchedulingWidget page;
        page.loadFrom(scheduledJob({ u"1,3-"_s, u"2"_s, {}, {}, {} }));
        QCOMPARE(page.fields().minutes, u"1,3-"_s);
        // Loading alone names the refused field; validate has not been called. The preview stays
        // empty because no runs can be computed from "1,3-", and writing the job back keeps the
        // text as it was saved.
        QCOMPARE(page.refusedField(), std::optional<ScheduleField>(ScheduleField::minutes));
        QVERIFY(page.preview().runTimes.isEmpty());
        JobConfig written;
        page.writeTo(written);
        QCOMPARE(written.schedule.minutes, u"1,3-"_s);
    }

    void batchFormIsAlwaysOn()
    {
        ViewTestWorld world;
        // With these options the page has no checkbox to switch scheduling on. It counts as on
        // from the start: writeTo sets enableScheduling, the simulate button works, and validate
        // refuses the page because no field has been filled in.
        SchedulingWidget page(SchedulingWidget::Options { false, false });
        JobConfig config = JobConfig::newJob();
        page.writeTo(config);
        QVERIFY(config.enableScheduling);
        QVERIFY(!page.findChild<QCheckBox *>(u"enableScheduling"_s));
        QVERIFY(page.findChild<QPushButton *>(u"schedulingSimulate"_s)->isEnabled());
        QVERIFY(page.validate());
    }

    void typedTextPassesTheInputFilter_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        QTest::newRow("hour 99 stays and is refused") << int(ScheduleField::hours) << u"99"_s << u"99"_s << true;
        QTest::newRow("minute 60 stays and is refused") << int(ScheduleField::minutes) << u"60"_s << u"60"_s << true;
        // keyClicks sends one character at a time, so the field passes through "1,", "1,3" and
        // "1,3-" on the way. A filter that turned down unfinished texts would make this item
        // impossible to type.
        QTest::newRow("item typed piece by piece") << int(ScheduleField::minutes) << u"1,3-5"_s << u"1,3-5"_s << false;
        QTest::newRow("zero step stays and is refused")
            << int(ScheduleField::months) << u"1-5/0"_s << u"1-5/0"_s << true;
        // Characters that have no place in a field are dropped, unlike numbers out of range: "1a2"
        // becomes 12, a valid hour, while 99 in the same field stays and is refused.
        QTest::newRow("letters dropped") << int(ScheduleField::hours) << u"1a2"_s << u"12"_s << false;
        QTest::newRow("day of month 32 stays and is refused")
            << int(ScheduleField::daysOfMonth) << u"32"_s << u"32"_s << true;
        QTest::newRow("range past the end") << int(ScheduleField::daysOfWeek) << u"1-8"_s << u"1-8"_s << true;
    }

    // A typed number the field cannot take stays as typed (no digit is dropped in silence): the page names
    // the field with its range at once, and a save refuses it.
    void typedTextPassesTheInputFilter()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        ViewTestWorld world;
        SchedulingWidget page;
        page.setSchedulingEnabled(true);
        QLineEdit *edit = page.field(ScheduleField(field))->edit();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
        const QLabel *problem = page.findChild<QLabel *>(u"scheduleProblem"_s);
        QCOMPARE(!problem->isHidden(), refused);
        if (!refused) {
            QVERIFY(!page.validate());
            return;
        }
        const ScheduleFieldLimits limits = scheduleFieldLimits(ScheduleField(field));
        const QString range = u"from "_s + QString::number(limits.min) + u" to "_s + QString::number(limits.max);
        QVERIFY2(problem->text().contains(u'"' + shown + u'"') && problem->text().contains(range),
                 qPrintable(problem->text()));
        QCOMPARE(page.refusedField(), std::optional<ScheduleField>(ScheduleField(field)));

        // Taking the last character back leaves a text the field takes: the naming goes.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(problem->isHidden());
        QVERIFY(!page.refusedField());

        // Typed again, a save refuses it with the same words.
        QTest::keyClicks(edit, typed.right(1));
        const auto saved = page.validate();
        QVERIFY(saved);
        // The label shown while typing and the text returned to the save must be the same, so the
        // user never reads two wordings for one problem.
        QCOMPARE(*saved, problem->text());
        QCOMPARE(page.refusedField(), std::optional<ScheduleField>(ScheduleField(field)));
    }

    // The first ten runs and the calendar show nothing once the schedule is off, and a job saved with its
    // schedule off opens without the runs of the job shown before.
    void previewEmptiesWhenSchedulingIsOff()
    {
        ViewTestWorld world;
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        SchedulingWidget page;
        page.loadFrom(scheduledJob(legendExample));
        QCOMPARE(scheduleRunTime(&page, 1), u"2026-03-02 02:20"_s);
        // Switching off empties the whole preview, not just the table: it equals a default
        // SchedulePreview, and no month tabs are left.
        page.findChild<QCheckBox *>(u"enableScheduling"_s)->setChecked(false);
        QCOMPARE(scheduleRunTime(&page, 1), QString());
        QCOMPARE(page.preview(), SchedulePreview {});
        QVERIFY(page.findChild<ScheduleTimeTable *>()->findChildren<CustomTabItem *>().isEmpty());

        page.loadFrom(scheduledJob(legendExample));
        QCOMPARE(scheduleRunTime(&page, 1), u"2026-03-02 02:20"_s);
        // Same fields as before with only the switch off, so an empty preview here can come only
        // from the switch. The legend example is loaded again ahead of each case, as otherwise
        // there would be no old runs that could wrongly remain.
        JobConfig off = scheduledJob(legendExample);
        off.enableScheduling = false;
        page.loadFrom(off);
        QCOMPARE(scheduleRunTime(&page, 1), QString());
        QCOMPARE(page.preview(), SchedulePreview {});

        // Nor does a job whose schedule is on with no fields show the runs of the job before it.
        page.loadFrom(scheduledJob(legendExample));
        page.loadFrom(scheduledJob({}));
        QCOMPARE(scheduleRunTime(&page, 1), QString());
    }

    // The range hints beside the fields are in the interface language, also after a switch while the page
    // is open, and are never narrower than their text.
    void rangeHintsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("hints");
        QTest::newRow("en") << u"en"_s
                            << QStringList { u"(0 to 59)"_s, u"(0 to 23)"_s, u"(0 to 6)"_s, u"(1 to 31)"_s,
                                             u"(1 to 12)"_s };
        QTest::newRow("de") << u"de"_s
                            << QStringList { u"(0 bis 59)"_s, u"(0 bis 23)"_s, u"(0 bis 6)"_s, u"(1 bis 31)"_s,
                                             u"(1 bis 12)"_s };
        QTest::newRow("ja") << u"ja"_s
                            << QStringList { u"（0〜59）"_s, u"（0〜23）"_s, u"（0〜6）"_s, u"（1〜31）"_s,
                                             u"（1〜12）"_s };
    }

    void rangeHintsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, hints);
        ViewTestWorld world;
        // Collects the hints in scheduleFieldOrder, the order of the rows above. A hint narrower
        // than its size hint adds an extra "cut", so the list no longer matches and the comparison
        // prints it. Widths count only for visible hints, which is why the page is shown and
        // exposed before each call.
        const auto shownHints = [](const SchedulingWidget &page) {
            QStringList shown;
            for (ScheduleField field : scheduleFieldOrder) {
                const QLabel *hint = page.field(field)->rangeHint();
                shown << hint->text();
                if (hint->isVisible() && hint->width() < hint->sizeHint().width())
                    shown << u"cut"_s;
            }
            return shown;
        };
        InterfaceLanguage::instance().setLocale(language);
        {
            SchedulingWidget page;
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QCOMPARE(shownHints(page), hints);
        }
        // Opened in another language, then switched.
        InterfaceLanguage::instance().setLocale(language == u"ja"_s ? u"de"_s : u"ja"_s);
        SchedulingWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        InterfaceLanguage::instance().setLocale(language);
        QApplication::processEvents();
        QCOMPARE(shownHints(page), hints);
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }

    void viewDialogReopensOnItsRememberedMonth()
    {
        ViewTestWorld world;
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        const auto preview = SchedulePreview::compute(legendExample);
        QVERIFY(preview);
        int remembered = 0;
        QDate rememberedDay = QDate(2026, 1, 15);
        // Builds the inputs anew on each call, so the second dialog gets the values the first one
        // left behind. The callback holds references to the locals here, which therefore have to
        // outlive both dialogs. The caller does the remembering: the dialog only reports the index
        // of the chosen tab.
        const auto inputs = [&] {
            return SchedulingDialog::Inputs { legendExample, *preview, remembered, rememberedDay, [&](int index) {
                                                 remembered = index;
                                                 rememberedDay = preview->monthsWithRuns.at(index);
                                             } };
        };
        {
            SchedulingDialog view(inputs());
            // The calendar opens on the remembered day, 15 January, although tab 0 stands for
            // March. Only a tap moves it to the month of a tab.
            QCOMPARE(view.findChild<ScheduleTimeTable *>()->calendar()->monthShown(), 1);
            view.findChild<ScheduleTimeTable *>()->findChildren<CustomTabItem *>().at(2)->options().onTap();
            QCOMPARE(view.findChild<ScheduleTimeTable *>()->calendar()->monthShown(), 9);
            for (ScheduleField field : scheduleFieldOrder) {
                const auto *input = view.findChild<QLineEdit *>(u"field_"_s + scheduleFieldName(field).remove(u' '));
                QVERIFY(input->isReadOnly());
            }
            // In the view dialog the fields are there to be read, so they are read-only and carry
            // no range hints.
            QVERIFY(!view.findChild<QLabel *>(u"rangeHint"_s));
            QCOMPARE(scheduleRunTime(&view, 1), u"2026-03-02 02:20"_s);
        }
        QCOMPARE(remembered, 2);
        SchedulingDialog again(inputs());
        QCOMPARE(again.selectedTab(), 2);
        QVERIFY(again.findChild<ScheduleTimeTable *>()->findChildren<CustomTabItem *>().at(2)->options().selected);
        QCOMPARE(again.findChild<ScheduleTimeTable *>()->calendar()->monthShown(), 9);
        QCOMPARE(again.findChild<ScheduleTimeTable *>()->calendar()->yearShown(), 2026);
    }

    // The schedule calendar and the date picker's calendar in each language and theme: the weekday header
    // shows each short day name whole, and the weekend's day numbers read on the calendar (4.5:1).
    void calendarsReadInEveryLanguage_data() { lookshots::addLanguageThemeRows(); }
    void calendarsReadInEveryLanguage()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        ViewTestWorld world;
        registerAppFonts();
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        // A scope guard and not plain statements at the end, because a failing QVERIFY returns
        // from the function early. The next row or test must still start in English with the light
        // theme.
        const auto reset = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        const auto check = [&](QCalendarWidget *calendar) {
            // This is the object name Qt gives the table inside a QCalendarWidget; row 0 of its
            // model holds the short day names. Each column must be wider than its name in the
            // table's own font, so a name that exactly fills its column fails too.
            const auto *days = calendar->findChild<QTableView *>(u"qt_calendar_calendarview"_s);
            QVERIFY(days);
            const QFontMetrics metrics(days->font());
            for (int column = 0; column < 7; ++column) {
                const QString name = days->model()->index(0, column).data().toString();
                QVERIFY2(days->columnWidth(column) > metrics.horizontalAdvance(name),
                         qPrintable(name + u" is cut off in "_s + calendar->objectName()));
            }
            // Contrast is measured against the palette's Base colour, the ground the day numbers
            // stand on. Saturday and Sunday are looked at because they have a text format of their
            // own, which a change of theme has to keep readable.
            const QColor base = calendar->palette().color(QPalette::Base);
            for (const Qt::DayOfWeek day : { Qt::Saturday, Qt::Sunday }) {
                const QColor ink = calendar->weekdayTextFormat(day).foreground().color();
                const double ratio = colourContrast(ink, base);
                QVERIFY2(ratio >= 4.5,
                         qPrintable(u"%1: %2 on %3 reads %4:1"_s.arg(calendar->objectName(), ink.name(), base.name())
                                        .arg(ratio, 0, 'f', 2)));
            }
        };

        // The schedule view's calendar, in the view dialog at its own size.
        const std::optional<SchedulePreview> preview = SchedulePreview::compute(legendExample);
        QVERIFY(preview);
        SchedulingDialog view({ legendExample, *preview, 0, preview->monthsWithRuns.at(0), {} });
        // The qualified call names QWidget's show directly, so a member called show in
        // SchedulingDialog cannot be picked instead. Column widths mean something only once the
        // window is laid out, hence the wait.
        view.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        check(view.findChild<ScheduleTimeTable *>()->calendar());

        // The job editor's schedule page at the default size.
        SchedulingWidget page;
        page.resize(900, 700);
        page.loadFrom(scheduledJob(legendExample));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (QCalendarWidget *calendar : page.findChildren<QCalendarWidget *>())
            check(calendar);

        // The date picker's calendar, as its dialog opens it.
        DatePickerField field([](QDate) {});
        // The check runs inside the queued action. Without this flag the test would pass unnoticed
        // if the dialog never opened or held no calendar under that name.
        bool seen = false;
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            dialog->show();
            QApplication::processEvents();
            if (auto *calendar = dialog->findChild<QCalendarWidget *>(u"datePickerCalendar"_s)) {
                seen = true;
                check(calendar);
            }
            // Closes the dialog without a choice, so that pickDate can finish. Showing it and
            // processing events beforehand gives the calendar its real column widths.
            dialog->reject();
        });
        runTask(field.pickDate(), 5000);
        QVERIFY(seen);
    }

    // The view dialog at its own size shows each run time of its table whole in every language: the
    // calendar beside it widens for the language's day names, and the times keep their room all the same.
    void viewRunTimesShowWhole_data() { lookshots::addLanguageRows(); }
    void viewRunTimesShowWhole()
    {
        QFETCH(QString, language);
        ViewTestWorld world;
        registerAppFonts();
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(language)));
        const auto reset = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        QWidget host;
        host.resize(1100, 600);
        const auto preview = SchedulePreview::compute(legendExample);
        QVERIFY(preview);
        CustomDialog *dialog
            = SchedulingDialog::makeDialog(&host, { legendExample, *preview, 0, preview->monthsWithRuns.at(0), {} });
        // Declared after host, so it runs before host is destroyed, also when a check returns
        // early.
        const auto gone = qScopeGuard([dialog] { delete dialog; });
        dialog->adjustSize();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const auto *view = dialog->findChild<SchedulingDialog *>();
        QVERIFY(view);
        const QTableWidget *table = view->findChild<QTableWidget *>(u"runTable"_s);
        // The item view's own margin on each side of a cell's text.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        QStringList cut;
        for (int run = 1; run <= 10; ++run) {
            const QString time = scheduleRunTime(view, run);
            QVERIFY2(!time.isEmpty(), qPrintable(QString::number(run)));
            const QTableWidgetItem *item = table->findItems(time, Qt::MatchExactly).value(0);
            QVERIFY(item);
            const QRect cell = table->visualItemRect(item);
            // A cell is cut in two ways: it is narrower than the text plus both margins, or it
            // reaches past the viewport. QRect::right is the last column inside the rectangle, so
            // in a viewport 200 wide 199 still fits and 200 does not. With a margin of 3, a text
            // of 110 needs 116.
            const int needed = table->fontMetrics().horizontalAdvance(time) + 2 * margin;
            // Cut times are gathered and reported together after the loop, so one failure lists
            // each of them with the width it has and the width it needs.
            if (cell.width() < needed || cell.right() >= table->viewport()->width())
                cut << u"%1 (%2 of %3 px)"_s.arg(time)
                           .arg(std::min(cell.width(), table->viewport()->width() - cell.left()))
                           .arg(needed);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
    }

    // Pictures of the page and the view dialog, for a person to look at; only with VANTREL_LOOK_SHOTS.
    void pictures_data() { lookshots::addLanguageThemeRows(); }

    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        // Read before anything is set up, so a normal run skips each row at once. The folder is
        // created if needed, and the suffix keeps the rows apart, as in schedulePage-de-dark.png.
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (folder.isEmpty())
            QSKIP("VANTREL_LOOK_SHOTS names no folder");
        QDir().mkpath(folder);
        ViewTestWorld world;
        registerAppFonts();
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        const QString suffix = u'-' + language + (dark ? u"-dark"_s : u"-light"_s);

        SchedulingWidget page;
        page.resize(900, 700);
        page.loadFrom(scheduledJob(legendExample));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.grab().save(folder + u"/schedulePage"_s + suffix + u".png"_s));

        QWidget host;
        host.resize(1100, 600);
        const auto preview = SchedulePreview::compute(legendExample);
        CustomDialog *dialog
            = SchedulingDialog::makeDialog(&host, { legendExample, *preview, 1, preview->monthsWithRuns.at(1), {} });
        dialog->adjustSize();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->grab().save(folder + u"/scheduleView"_s + suffix + u".png"_s));
        delete dialog;
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }

    void viewDialogOfAScheduleThatNeverFires()
    {
        ViewTestWorld world;
        world.clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        // 31 February: each field is valid by itself, but no date matches. compute must still
        // return a preview, only one without runs, and must come to an end although it finds none.
        const ScheduleFields never { u"0"_s, u"0"_s, {}, u"31"_s, u"2"_s };
        const auto preview = SchedulePreview::compute(never);
        QVERIFY(preview);
        QVERIFY(preview->runTimes.isEmpty());
        // There is no month with runs for tab 0 to stand for, so the calendar has just the given
        // day to go by and opens in May. The table must cope with having no first run.
        SchedulingDialog view({ never, *preview, 0, QDate(2026, 5, 3), {} });
        QVERIFY(view.findChild<ScheduleTimeTable *>()->findChildren<CustomTabItem *>().isEmpty());
        QCOMPARE(view.findChild<ScheduleTimeTable *>()->calendar()->monthShown(), 5);
        QCOMPARE(scheduleRunTime(&view, 1), QString());
    }
};

QTEST_MAIN(TestSchedulingWidget)
#include "tst_SchedulingWidget.moc"
