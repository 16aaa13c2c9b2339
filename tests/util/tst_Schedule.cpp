#include "support/ManualClock.h"
#include "util/Schedule.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// One random field and the values it means, built side by side so the oracle never parses a text.
struct RandomField
{
    QString text;
    QSet<int> values; // in range only
    bool empty = true;
};

// Valid fields only: values in range and forward ranges (a field that names a value outside its range,
// or a reversed range, is refused before it could mean anything).
RandomField randomField(QRandomGenerator &random, int min, int max, int emptyPercent)
{
    RandomField field;
    if (int(random.bounded(100)) < emptyPercent) {
        // An empty field stands for every value of its range.
        for (int value = min; value <= max; ++value)
            field.values.insert(value);
        return field;
    }
    field.empty = false;
    QStringList items;
    const int count = 1 + int(random.bounded(3));
    for (int i = 0; i < count; ++i) {
        const int kind = int(random.bounded(10));
        const int a = min + int(random.bounded(max - min + 1));
        if (kind < 4) {
            items << QString::number(a);
            field.values.insert(a);
        } else {
            const int b = std::min(max, a + int(random.bounded(6)));
            const int step = kind >= 7 ? 1 + int(random.bounded(4)) : 1;
            items << (step > 1 ? u"%1-%2/%3"_s.arg(a).arg(b).arg(step) : u"%1-%2"_s.arg(a).arg(b));
            for (int v = a; v <= b; v += step)
                field.values.insert(v);
        }
    }
    field.text = items.join(u',');
    return field;
}

struct RandomSchedule
{
    RandomField minutes, hours, weekdays, days, months;
    QString describe() const
    {
        return u"min=%1 h=%2 dow=%3 dom=%4 mon=%5"_s.arg(minutes.text, hours.text, weekdays.text, days.text,
                                                         months.text);
    }
};

// A minute of the local wall clock, as a label.
struct WallMinute
{
    QDate date;
    int hour;
    int minute;
    bool operator==(const WallMinute &) const = default;
};

// Whether the oracle's sets accept the wall-clock minute: every field must hold it; the days of the week
// name Sunday as 0 or 7.
bool oracleMatches(const RandomSchedule &s, const WallMinute &m)
{
    const int weekday = m.date.dayOfWeek() % 7;
    return s.minutes.values.contains(m.minute) && s.hours.values.contains(m.hour)
        && s.months.values.contains(m.date.month()) && s.days.values.contains(m.date.day())
        && (s.weekdays.values.contains(weekday) || (weekday == 0 && s.weekdays.values.contains(7)));
}

QString label(const QDateTime &local)
{
    return local.toString(u"yyyy-MM-dd HH:mm"_s);
}

} // namespace

// Schedule fields and the coming run times, checked against a minute-by-minute oracle in Berlin time
// across both daylight-saving changes.
class tst_Schedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("stepped") << u"0-30/10"_s << 0 << 59 << QList<int> { 0, 10, 20, 30 };
        QTest::newRow("step to end") << u"1-10/3"_s << 0 << 59 << QList<int> { 1, 4, 7, 10 };
        QTest::newRow("duplicates") << u"1,1,2-3"_s << 0 << 59 << QList<int> { 1, 2, 3 };
        QTest::newRow("empty") << QString() << 1 << 5 << QList<int> { 1, 2, 3, 4, 5 };
        QTest::newRow("reversed") << u"30-10/5"_s << 0 << 59 << QList<int> {};
        QTest::newRow("as written") << u"75,3"_s << 0 << 59 << QList<int> { 3, 75 };
        QTest::newRow("mixed") << u"1,3-5,10-50/20"_s << 0 << 59 << QList<int> { 1, 3, 4, 5, 10, 30, 50 };
    }
    void parseField()
    {
        QFETCH(QString, field);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QList<int>, values);
        QCOMPARE(::parseField(field, min, max), std::optional<QList<int>>(values));
    }

    // A field that cannot be read is refused, naming the item at fault and the field it stands in.
    void parseFieldErrors_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("item");
        QTest::newRow("empty item") << u"1,,2"_s << QString();
        QTest::newRow("trailing comma") << u"5,"_s << QString();
        QTest::newRow("step without range") << u"5/2"_s << u"5/2"_s;
        QTest::newRow("letter") << u"a"_s << u"a"_s;
        QTest::newRow("too large") << u"99999999999"_s << u"99999999999"_s;
        QTest::newRow("step zero") << u"1-5/0"_s << u"1-5/0"_s;
        QTest::newRow("negative") << u"1,-3"_s << u"-3"_s;
    }
    void parseFieldErrors()
    {
        QFETCH(QString, field);
        QFETCH(QString, item);
        QString error;
        QVERIFY(!::parseField(field, 0, 59, &error));
        QCOMPARE(error, u"Invalid schedule item \""_s + item + u"\" in \""_s + field + u"\""_s);
    }

    void hugeRangeEndsAtOnce() { QCOMPARE(::parseField(u"0-2000000000"_s, 0, 59)->size(), 60); }

    void formatter_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("trailing comma") << 0 << 59 << u"12,"_s << true;
        QTest::newRow("trailing dash") << 0 << 59 << u"7-"_s << true;
        QTest::newRow("trailing slash") << 0 << 59 << u"3-9/"_s << true;
        QTest::newRow("out of range") << 0 << 59 << u"60"_s << false;
        QTest::newRow("step zero") << 0 << 59 << u"1-5/0"_s << false;
        QTest::newRow("day zero") << 1 << 31 << u"0-5"_s << false;
        QTest::newRow("three parts") << 0 << 23 << u"1-23-5"_s << false;
        QTest::newRow("list") << 0 << 59 << u"1,3-5"_s << true;
        QTest::newRow("letter") << 0 << 59 << u"1a"_s << false;
        QTest::newRow("blank") << 0 << 59 << u"1, 2"_s << false;
        QTest::newRow("empty") << 0 << 59 << QString() << true;
    }
    void formatter()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        const QString result = CustomRangeFormatter(min, max).formatEditUpdate(u"old"_s, typed);
        QCOMPARE(result, taken ? typed : u"old"_s);
    }

    void addMonthsKeepsTime()
    {
        const QDateTime leap(QDate(2024, 2, 29), QTime(13, 5, 7, 250));
        QCOMPARE(addMonths(leap, 1200), QDateTime(QDate(2124, 2, 29), QTime(13, 5, 7, 250)));
        QCOMPARE(addMonths(leap, 12), QDateTime(QDate(2025, 2, 28), QTime(13, 5, 7, 250)));
        QCOMPARE(addMonths(QDateTime(QDate(2026, 1, 31), QTime(1, 0)), 1), QDateTime(QDate(2026, 2, 28), QTime(1, 0)));
        QCOMPARE(addMonths(QDateTime(QDate(2026, 11, 30), QTime(1, 0)), 3), QDateTime(QDate(2027, 2, 28), QTime(1, 0)));
    }

    void examples()
    {
        ScopedManualClock clock(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 30)));
        // Every minute from now on, up to 5,000 runs; the minute now has begun is gone.
        auto all = getNextRunTimes({}, {}, {}, {}, {}, 3);
        QCOMPARE(all->size(), 5000);
        QCOMPARE(all->first(), QDateTime(QDate(2026, 1, 15), QTime(10, 1)));
        QCOMPARE(all->last(), QDateTime(QDate(2026, 1, 18), QTime(21, 20)));

        auto weekdays = getNextRunTimes(u"20"_s, u"2"_s, u"1,3,5"_s, {}, u"3-10/3"_s, 3);
        QVERIFY(!weekdays->isEmpty());
        QSet<int> months;
        for (const QDateTime &run : *weekdays) {
            QCOMPARE(run.time(), QTime(2, 20));
            QVERIFY(QList<int>({ 1, 3, 5 }).contains(run.date().dayOfWeek()));
            months.insert(run.date().month());
        }
        QCOMPARE(months, (QSet<int> { 3, 6, 9 }));

        // Friday the 13th only: both day fields must match.
        auto friday13 = getNextRunTimes(u"0"_s, u"0"_s, u"5"_s, u"13"_s, {}, 3);
        QCOMPARE(friday13->first(), QDateTime(QDate(2026, 2, 13), QTime(0, 0)));
        for (const QDateTime &run : *friday13)
            QVERIFY(run.date().dayOfWeek() == 5 && run.date().day() == 13);

        QVERIFY(getNextRunTimes(u"0"_s, u"0"_s, {}, u"31"_s, u"2"_s, 3)->isEmpty());
        QVERIFY(!getNextRunTimes(u"30-10/5"_s, {}, {}, {}, {}, 3));
        QCOMPARE(*getNextRunTimes(u"0"_s, u"12"_s, {}, {}, {}, 1, 1),
                 QList<QDateTime> { QDateTime(QDate(2026, 1, 15), QTime(12, 0)) });
        QVERIFY(!getNextRunTimes(u"5/2"_s, {}, {}, {}, {}, 3));

        // Months with runs only count: runs in January, March and April seen from December.
        clock->setNow(QDateTime(QDate(2026, 12, 5), QTime(8, 0)));
        auto sparse = getNextRunTimes(u"0"_s, u"9"_s, {}, u"1"_s, u"1,3,4"_s, 3);
        QCOMPARE(
            *sparse,
            (QList<QDateTime> { QDateTime(QDate(2027, 1, 1), QTime(9, 0)), QDateTime(QDate(2027, 3, 1), QTime(9, 0)),
                                QDateTime(QDate(2027, 4, 1), QTime(9, 0)) }));
    }

    // Daylight-saving days in Berlin: 02:30 never shows on 29 March 2026 and shows twice on 25 October;
    // the runs stay at their wall-clock minute and each calendar day counts once. The walks start where a
    // step of 86,400 seconds would go wrong: from 23:30 before the 23-hour day it lands at 00:30 two days
    // on, and from midnight of the 25-hour day it lands at 23:00 on the same day.
    void daylightSaving()
    {
        ScopedManualClock clock(QDateTime(QDate(2026, 3, 28), QTime(23, 30)));
        const auto spring = getNextRunTimes(u"30"_s, u"2,3"_s, {}, {}, {}, 2, 4);
        QStringList labels;
        for (const QDateTime &run : *spring)
            labels << label(run);
        QCOMPARE(labels,
                 (QStringList { u"2026-03-29 03:30"_s, u"2026-03-30 02:30"_s, u"2026-03-30 03:30"_s,
                                u"2026-03-31 02:30"_s }));

        clock->setNow(QDateTime(QDate(2026, 10, 25), QTime(0, 0)));
        const auto autumn = getNextRunTimes(u"30"_s, u"2,3"_s, {}, {}, {}, 1, 6);
        labels.clear();
        for (const QDateTime &run : *autumn)
            labels << label(run);
        QCOMPARE(labels,
                 (QStringList { u"2026-10-25 02:30"_s, u"2026-10-25 03:30"_s, u"2026-10-26 02:30"_s,
                                u"2026-10-26 03:30"_s, u"2026-10-27 02:30"_s, u"2026-10-27 03:30"_s }));

        const ScheduleMatcher matcher = *ScheduleMatcher::parse(u"30"_s, u"2"_s, {}, {}, {});
        QVERIFY(matcher.matches(QDateTime(QDate(2026, 10, 25), QTime(2, 30))));
    }

    // The test every schedule passes where it enters: the first field at fault, or none. A field that is
    // not empty restricts, so one that names nothing in range is refused instead of meaning every value;
    // the preview and the scheduler's matcher refuse the same fields, naming the field.
    void validation_data()
    {
        QTest::addColumn<QStringList>("fields"); // minutes, hours, days of the week, days of the month, months
        QTest::addColumn<int>("wrong"); // a ScheduleField, or -1 for none
        const auto row
            = [](const char *name, QStringList fields, int wrong) { QTest::newRow(name) << fields << wrong; };
        constexpr int none = -1;
        row("all empty", { {}, {}, {}, {}, {} }, none);
        row("every kind of item", { u"1,3-5,10-50/20"_s, u"0-23/6"_s, u"1-5"_s, u"1,15"_s, u"3-10/3"_s }, none);
        row("sunday as 7", { u"0"_s, u"2"_s, u"7"_s, {}, {} }, none);
        row("weekend up to 7", { u"0"_s, u"2"_s, u"6-7"_s, {}, {} }, none);
        row("full ranges", { u"0-59"_s, u"0-23"_s, u"0-7"_s, u"1-31"_s, u"1-12"_s }, none);
        row("day of week 8", { u"0"_s, u"2"_s, u"8"_s, {}, {} }, int(ScheduleField::daysOfWeek));
        row("day of month 32", { u"0"_s, u"2"_s, {}, u"32"_s, {} }, int(ScheduleField::daysOfMonth));
        row("day of month 0", { u"0"_s, u"2"_s, {}, u"0"_s, {} }, int(ScheduleField::daysOfMonth));
        row("day of month 32 in a list", { u"0"_s, u"2"_s, {}, u"1,32"_s, {} }, int(ScheduleField::daysOfMonth));
        row("reversed days of the week", { u"0"_s, u"2"_s, u"5-1"_s, {}, {} }, int(ScheduleField::daysOfWeek));
        row("reversed days of the month", { u"0"_s, u"2"_s, {}, u"5-1"_s, {} }, int(ScheduleField::daysOfMonth));
        row("month 13", { u"0"_s, u"2"_s, {}, {}, u"13"_s }, int(ScheduleField::months));
        row("range past december", { u"0"_s, u"2"_s, {}, {}, u"11-14"_s }, int(ScheduleField::months));
        row("minute 60", { u"60"_s, {}, {}, {}, {} }, int(ScheduleField::minutes));
        row("step past the hour", { u"0-60/15"_s, {}, {}, {}, {} }, int(ScheduleField::minutes));
        row("reversed stepped minutes", { u"30-10/5"_s, {}, {}, {}, {} }, int(ScheduleField::minutes));
        row("hour 24", { u"0"_s, u"24"_s, {}, {}, {} }, int(ScheduleField::hours));
        row("unfinished item", { u"1,3-"_s, u"2"_s, {}, {}, {} }, int(ScheduleField::minutes));
        row("step zero", { u"0"_s, u"2"_s, {}, u"1-5/0"_s, {} }, int(ScheduleField::daysOfMonth));
        row("step without range", { u"5/2"_s, {}, {}, {}, {} }, int(ScheduleField::minutes));
        row("blank", { u"0"_s, u"1, 2"_s, {}, {}, {} }, int(ScheduleField::hours));
        row("first of two faults", { u"0"_s, u"2"_s, u"9"_s, u"40"_s, {} }, int(ScheduleField::daysOfWeek));
    }
    void validation()
    {
        QFETCH(QStringList, fields);
        QFETCH(int, wrong);
        ScopedManualClock clock(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        const auto refused = validateSchedule(fields[0], fields[1], fields[2], fields[3], fields[4]);
        QString error;
        const auto matcher = ScheduleMatcher::parse(fields[0], fields[1], fields[2], fields[3], fields[4], &error);
        const auto runs = getNextRunTimes(fields[0], fields[1], fields[2], fields[3], fields[4], 1, 1);
        if (wrong < 0) {
            QVERIFY2(!refused, qPrintable(refused ? refused->message : QString()));
            QVERIFY(matcher && matcher->canFire());
            QCOMPARE(runs->size(), 1);
            return;
        }
        QVERIFY(refused);
        QCOMPARE(int(refused->field), wrong);
        QVERIFY(!refused->message.isEmpty());
        QVERIFY(!matcher);
        QVERIFY2(error.startsWith(scheduleFieldName(ScheduleField(wrong)) + u": "_s), qPrintable(error));
        QVERIFY(!runs);
    }

    // Sunday is 0 or 7, alone or at the end of a range; every other field keeps to what it names.
    void daysOfTheWeek_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QSet<int>>("weekdays"); // Monday 1 to Sunday 7
        QTest::newRow("7") << u"7"_s << QSet<int> { 7 };
        QTest::newRow("0") << u"0"_s << QSet<int> { 7 };
        QTest::newRow("0 and 7") << u"0,7"_s << QSet<int> { 7 };
        QTest::newRow("6-7") << u"6-7"_s << QSet<int> { 6, 7 };
        QTest::newRow("5-7/2") << u"5-7/2"_s << QSet<int> { 5, 7 };
        QTest::newRow("1-5") << u"1-5"_s << QSet<int> { 1, 2, 3, 4, 5 };
    }
    void daysOfTheWeek()
    {
        QFETCH(QString, field);
        QFETCH(QSet<int>, weekdays);
        ScopedManualClock clock(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
        const auto runs = getNextRunTimes(u"0"_s, u"12"_s, field, {}, {}, 1);
        QVERIFY(runs && !runs->isEmpty());
        QSet<int> seen;
        for (const QDateTime &run : *runs)
            seen.insert(run.date().dayOfWeek());
        QCOMPARE(seen, weekdays);
        const ScheduleMatcher matcher = *ScheduleMatcher::parse(u"0"_s, u"12"_s, field, {}, {});
        // 18 January 2026 is a Sunday.
        for (int day = 12; day <= 18; ++day) {
            const QDate date(2026, 1, day);
            QCOMPARE(matcher.matches(date, QTime(12, 0)), weekdays.contains(date.dayOfWeek()));
            // The scheduler's minute check reads the fields once for all matchers; it agrees.
            QCOMPARE(matcher.matches(ScheduleMatcher::minuteOf(date, QTime(12, 0))),
                     weekdays.contains(date.dayOfWeek()));
            QVERIFY(!matcher.matches(ScheduleMatcher::minuteOf(date, QTime(12, 1))));
        }
    }

    // Random schedules against an oracle that walks every minute of three months as instants and reads
    // the wall clock of each.
    void oracle_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("spring") << QDateTime(QDate(2026, 3, 10), QTime(17, 42, 13));
        QTest::newRow("autumn") << QDateTime(QDate(2026, 10, 2), QTime(0, 0, 0));
    }
    void oracle()
    {
        QFETCH(QDateTime, start);
        ScopedManualClock clock(start);
        const QDateTime windowEnd = start.addMonths(3);

        // Every wall-clock minute of the window, in order of time, each label once (its first showing).
        QList<WallMinute> minutes;
        QSet<QString> seen;
        QDateTime instant = QDateTime::fromSecsSinceEpoch((start.toSecsSinceEpoch() + 59) / 60 * 60);
        const qint64 endSecs = windowEnd.toSecsSinceEpoch();
        for (; instant.toSecsSinceEpoch() < endSecs; instant = instant.addSecs(60)) {
            const QDateTime local = instant.toLocalTime();
            const WallMinute minute { local.date(), local.time().hour(), local.time().minute() };
            const QString key = label(local);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            minutes.append(minute);
        }

        QRandomGenerator random(20260329);
        for (int round = 0; round < 60; ++round) {
            RandomSchedule s;
            s.minutes = randomField(random, 0, 59, 10);
            s.hours = randomField(random, 0, 23, 25);
            s.weekdays = randomField(random, 0, 7, 60);
            s.days = randomField(random, 1, 31, 60);
            s.months = randomField(random, 1, 12, 70);
            if (round % 3 == 0)
                s.hours = RandomField { u"1-3"_s, { 1, 2, 3 }, false };

            QStringList expected;
            for (const WallMinute &m : minutes) {
                if (oracleMatches(s, m))
                    expected << QDateTime(m.date, QTime(m.hour, m.minute)).toString(u"yyyy-MM-dd HH:mm"_s);
            }
            const auto runs
                = getNextRunTimes(s.minutes.text, s.hours.text, s.weekdays.text, s.days.text, s.months.text, 3);
            QVERIFY2(runs, qPrintable(s.describe()));
            QStringList ours;
            for (const QDateTime &run : *runs) {
                if (run < windowEnd)
                    ours << label(run);
            }
            // The preview covers the first three months that have runs, up to 5,000 runs: within the window
            // it lists exactly the oracle's runs of those months, or a prefix of them when it hit the cap.
            QSet<QString> runMonths;
            QStringList covered;
            for (const QString &run : std::as_const(expected)) {
                const QString month = run.left(7);
                if (!runMonths.contains(month) && runMonths.size() == 3)
                    break;
                runMonths.insert(month);
                covered << run;
            }
            if (runs->size() < 5000)
                QCOMPARE(ours, covered);
            else
                QCOMPARE(ours, covered.mid(0, ours.size()));

            // The scheduler's matcher agrees minute by minute.
            const ScheduleMatcher matcher
                = *ScheduleMatcher::parse(s.minutes.text, s.hours.text, s.weekdays.text, s.days.text, s.months.text);
            for (int i = 0; i < minutes.size(); i += 7) {
                const WallMinute &m = minutes[i];
                QCOMPARE(matcher.matches(QDateTime(m.date, QTime(m.hour, m.minute))), oracleMatches(s, m));
            }
        }
    }
};

int main(int argc, char **argv)
{
    // Berlin time, with its two daylight-saving days, before Qt first reads the zone.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    tst_Schedule test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Schedule.moc"
