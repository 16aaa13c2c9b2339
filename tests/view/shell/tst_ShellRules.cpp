/*
 * Checks the shell's rules as plain calls from values to a value, with no window, stored
 * preference or running clock involved. Qt Test runs each slot whose name ends in _data first,
 * then calls its partner once per row, and QFETCH finds a value by the column's name, so name and
 * type must agree in both. The slots share no state and do not depend on each other's order. The
 * three placement tests follow one path: a window's geometry becomes text in placementValue,
 * parseWindowInfo reads it back, and fitPlacement moves the result into the free area of a screen.
 */
#include "view/shell/ShellRules.h"
#include "view/shell/ShellTimedTasks.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using shellrules::TrayItem;
using shellrules::TrayMount;

// Test data travels through Qt's meta-type system, so the optional has to be known there to serve
// as a column for addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<QRectF>)

class tst_ShellRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The count stays within 1 and 2: 0 and -1 are raised to 1, and 3 is lowered to 2.
    void panelCount_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("0") << QVariant(0) << 1;
        QTest::newRow("-1") << QVariant(-1) << 1;
        QTest::newRow("1") << QVariant(1) << 1;
        QTest::newRow("2") << QVariant(2) << 2;
        QTest::newRow("3") << QVariant(3) << 2;
        // An absent value means two panels. It has to be told apart before the conversion to a
        // number, because an invalid QVariant converts to 0, which would end as 1.
        QTest::newRow("absent") << QVariant() << 2;
        QTest::newRow("text as stored by the INI file") << QVariant(u"1"_s) << 1;
    }
    void panelCount()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, count);
        QCOMPARE(shellrules::panelCountFromStored(stored), count);
    }

    // The key is the prefix followed by x, y, width and height of each area in list order, joined
    // by hyphens. Whole numbers keep one decimal, so 1920 is written as 1920.0. A changed format
    // would no longer match the keys already stored.
    void displayKey_data()
    {
        QTest::addColumn<QList<QRectF>>("areas");
        QTest::addColumn<QString>("key");
        QTest::newRow("one display") << QList<QRectF> { QRectF(0, 0, 1920, 1040) }
                                     << u"display-config-0.0-0.0-1920.0-1040.0"_s;
        // The doubled hyphen is the separator followed by the minus sign of x = -1280.
        QTest::newRow("second display on the left")
            << QList<QRectF> { QRectF(0, 0, 1920, 1040), QRectF(-1280, 0, 1280, 1024) }
            << u"display-config-0.0-0.0-1920.0-1040.0--1280.0-0.0-1280.0-1024.0"_s;
        QTest::newRow("fractional scaling")
            << QList<QRectF> { QRectF(0, 0, 1536.5, 864) } << u"display-config-0.0-0.0-1536.5-864.0"_s;
        QTest::newRow("a display without an area is skipped")
            << QList<QRectF> { QRectF(), QRectF(0, 0, 800, 600) } << u"display-config-0.0-0.0-800.0-600.0"_s;
    }
    void displayKey()
    {
        QFETCH(QList<QRectF>, areas);
        QFETCH(QString, key);
        QCOMPARE(shellrules::displayConfigurationId(areas), key);
    }

    // The hyphen is both separator and minus sign, so splitting the text at every hyphen would not
    // do: "-1920.0--30.0-1024.0-768.0" has to give -1920, -30, 1024 and 768. Text that does not
    // yield exactly four numbers gives no placement.
    void placementReadBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<std::optional<QRectF>>("placement");
        QTest::newRow("plain") << u"100.0-50.0-1280.0-800.0"_s << std::optional(QRectF(100, 50, 1280, 800));
        QTest::newRow("left of the primary display")
            << u"-8.0-50.0-1024.0-768.0"_s << std::optional(QRectF(-8, 50, 1024, 768));
        QTest::newRow("above and left") << u"-1920.0--30.0-1024.0-768.0"_s
                                        << std::optional(QRectF(-1920, -30, 1024, 768));
        QTest::newRow("fractions") << u"10.5-20.25-1024.0-768.0"_s << std::optional(QRectF(10.5, 20.25, 1024, 768));
        QTest::newRow("three parts") << u"1.0-2.0-3.0"_s << std::optional<QRectF>();
        QTest::newRow("five parts") << u"1.0-2.0-3.0-4.0-5.0"_s << std::optional<QRectF>();
        QTest::newRow("not numbers") << u"a-b-c-d"_s << std::optional<QRectF>();
        QTest::newRow("empty") << QString() << std::optional<QRectF>();
        // The text does parse into four numbers, but the width is -1024. A minus sign is accepted
        // for the position and refused for the size.
        QTest::newRow("negative size") << u"0.0-0.0--1024.0-768.0"_s << std::optional<QRectF>();
    }
    void placementReadBack()
    {
        QFETCH(QString, stored);
        QFETCH(std::optional<QRectF>, placement);
        QCOMPARE(shellrules::parseWindowInfo(stored), placement);
    }

    // The room is the free area of the window's screen (none: not known).
    void placementStoredAndReadBack_data()
    {
        QTest::addColumn<QRectF>("geometry");
        QTest::addColumn<QSizeF>("room");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRectF>("readBack");
        QTest::newRow("large window") << QRectF(40, 30, 1400, 900) << QSizeF() << u"40.0-30.0-1400.0-900.0"_s
                                      << QRectF(40, 30, 1400, 900);
        // With the room unknown, the smallest stored size is 1024 x 768, so 800 x 600 is raised to
        // it. The position stays as it was.
        QTest::newRow("shrunk below the minimum")
            << QRectF(0, 0, 800, 600) << QSizeF() << u"0.0-0.0-1024.0-768.0"_s << QRectF(0, 0, 1024, 768);
        QTest::newRow("negative position") << QRectF(-8, -31, 1200, 800) << QSizeF(1920, 1040)
                                           << u"-8.0--31.0-1200.0-800.0"_s << QRectF(-8, -31, 1200, 800);
        // 1280 x 800 at 125 %: the window that fills the free area is stored as it is, not 1024 x 768.
        QTest::newRow("filling a scaled laptop screen")
            << QRectF(0, 0, 1024, 640) << QSizeF(1024, 640) << u"0.0-0.0-1024.0-640.0"_s << QRectF(0, 0, 1024, 640);
        // The minimum is itself limited by the room: 900 x 500 grows to 1024 x 640, since 768
        // would not fit. At x = 10 the stored window ends at 1034, past the 1024 of the room;
        // storing leaves the position alone, and fitPlacement corrects it on reading.
        QTest::newRow("shrunk on a scaled laptop screen") << QRectF(10, 20, 900, 500) << QSizeF(1024, 640)
                                                          << u"10.0-20.0-1024.0-640.0"_s << QRectF(10, 20, 1024, 640);
        QTest::newRow("shrunk on a large screen") << QRectF(10, 20, 900, 500) << QSizeF(1920, 1040)
                                                  << u"10.0-20.0-1024.0-768.0"_s << QRectF(10, 20, 1024, 768);
    }
    void placementStoredAndReadBack()
    {
        QFETCH(QRectF, geometry);
        QFETCH(QSizeF, room);
        QFETCH(QString, stored);
        QFETCH(QRectF, readBack);
        QCOMPARE(shellrules::placementValue(geometry, room), stored);
        QCOMPARE(shellrules::parseWindowInfo(stored), std::optional(readBack));
    }

    // A stored placement on the screen's free area at the next start.
    void placementFitsTheScreen_data()
    {
        QTest::addColumn<QRectF>("placement");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("inside") << QRectF(40, 30, 900, 600) << QRect(0, 0, 1024, 768) << QRect(40, 30, 900, 600);
        // What an earlier start stored on 1280 x 800 at 125 %.
        QTest::newRow("taller than the screen")
            << QRectF(0, 0, 1024, 768) << QRect(0, 0, 1024, 640) << QRect(0, 0, 1024, 640);
        // The size fits, so only the position moves: x becomes 1024 - 800 = 224 and y becomes 768
        // - 600 = 168.
        QTest::newRow("past the right and bottom edges")
            << QRectF(700, 500, 800, 600) << QRect(0, 0, 1024, 768) << QRect(224, 168, 800, 600);
        QTest::newRow("left of and above the area")
            << QRectF(-8, -31, 800, 600) << QRect(0, 24, 1024, 744) << QRect(0, 24, 800, 600);
        // The size is cut to 1024 x 640 before the position is settled. A window as large as the
        // area then has only the area's own corner left.
        QTest::newRow("larger than the screen, off it")
            << QRectF(300, 200, 1400, 900) << QRect(0, 0, 1024, 640) << QRect(0, 0, 1024, 640);
        QTest::newRow("on a second screen")
            << QRectF(1300, 100, 900, 700) << QRect(1024, 0, 1280, 1024) << QRect(1300, 100, 900, 700);
    }
    void placementFitsTheScreen()
    {
        QFETCH(QRectF, placement);
        QFETCH(QRect, area);
        QFETCH(QRect, placed);
        QCOMPARE(shellrules::fitPlacement(placement, area), placed);
        // States the rule behind the rows independently of their expected values: whatever was
        // stored, the window ends up wholly inside the area.
        QVERIFY(area.contains(shellrules::fitPlacement(placement, area)));
    }

    // A positive dy is a drag downwards and makes the view lower: the new height is height - dy,
    // so 240 with dy = -20 gives 260.
    void infoViewHandle_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("next");
        // Window 1000 high: the range is [100, 800], and upward drags stop at 600.
        QTest::newRow("down at 110 ignored") << 110.0 << 5.0 << 110.0;
        // The result of 605 would lie within the range, yet the drag is dropped, because the
        // height before the move decides whether it counts.
        QTest::newRow("up at H-400 ignored") << 600.0 << -5.0 << 600.0;
        QTest::newRow("ordinary drag up") << 240.0 << -20.0 << 260.0;
        QTest::newRow("ordinary drag down") << 240.0 << 20.0 << 220.0;
        QTest::newRow("large drag down clamped") << 240.0 << 500.0 << 100.0;
        // The drag starts at 500, below the stop at 600, so it counts; 500 + 900 = 1400 is then
        // cut to 800.
        QTest::newRow("large drag up clamped") << 500.0 << -900.0 << 800.0;
    }
    void infoViewHandle()
    {
        QFETCH(double, height);
        QFETCH(double, dy);
        QFETCH(double, next);
        QCOMPARE(shellrules::nextInfoViewHeight(height, dy, 1000), next);
    }

    void trayMenu_data()
    {
        QTest::addColumn<QList<TrayMount>>("mounts");
        QTest::addColumn<QStringList>("mountKeys");
        // Without mounts there is nothing to unmount, so the new-mount entry stands alone, with
        // neither the unmount-all entry nor the empty key before it.
        QTest::newRow("no mount") << QList<TrayMount> {} << QStringList { u"mount-remote-new-mount"_s };
        QTest::newRow("one mounted") << QList<TrayMount> { { 4, u"drive"_s, u"docs"_s, u"/mnt/d"_s, true } }
                                     << QStringList { u"mount-remote-4"_s, QString(), u"mount-remote-unmount-all"_s,
                                                      u"mount-remote-new-mount"_s };
        // The mount with id 5 has no mount point and gets no entry, while id 4 is listed although
        // it is not mounted.
        QTest::newRow("two, one without a mount point")
            << QList<TrayMount> { { 4, u"drive"_s, u"docs"_s, u"/mnt/d"_s, false },
                                  { 5, u"s3"_s, u""_s, u""_s, false },
                                  { 9, u"s3"_s, u"bucket"_s, u"X:"_s, true } }
            << QStringList { u"mount-remote-4"_s, u"mount-remote-9"_s, QString(), u"mount-remote-unmount-all"_s,
                             u"mount-remote-new-mount"_s };
    }
    void trayMenu()
    {
        QFETCH(QList<TrayMount>, mounts);
        QFETCH(QStringList, mountKeys);
        const shellrules::TrayLabels labels { u"Show Window"_s, u"Exit"_s, u"Unmount all"_s, u"New mount"_s };
        const QList<TrayItem> menu = shellrules::trayMenu(labels, { u"drive"_s, u"s3"_s }, mounts);
        QStringList top;
        for (const TrayItem &item : menu)
            top << item.key;
        // The positions used below rest on this order. QCOMPARE leaves the function when it fails,
        // so at(2) and at(3) are not reached on a shorter menu.
        QCOMPARE(top,
                 (QStringList { u"show-window"_s, QString(), u"open-remote"_s, u"mount-remote"_s, QString(),
                                u"exit-app"_s }));
        QCOMPARE(menu.at(2).children.size(), 2);
        QCOMPARE(menu.at(2).children.at(1).key, u"open-remote-s3"_s);
        QStringList keys;
        for (const TrayItem &item : menu.at(3).children)
            keys << item.key;
        QCOMPARE(keys, mountKeys);
        // A mount without an entry, such as id 5, matches nothing here and is passed over. That no
        // expected entry is missing was settled by the comparison of the keys above. For id 4 the
        // label is "drive:docs (/mnt/d)".
        for (const TrayMount &mount : mounts) {
            for (const TrayItem &item : menu.at(3).children) {
                if (item.key != u"mount-remote-"_s + QString::number(mount.id))
                    continue;
                QCOMPARE(item.kind, TrayItem::Kind::checkbox);
                QCOMPARE(item.checked, mount.mounted);
                QCOMPARE(item.label,
                         mount.remoteName + u":"_s + mount.remotePath + u" ("_s + mount.mountPoint + u")"_s);
            }
        }
    }

    // The status bar's connection line shows the parts known and no empty field with its separator.
    void connectionLine_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("line");
        const QString address = u"http://127.0.0.1:5582"_s;
        QTest::newRow("all known") << u"v1.60.1"_s << address << u"linux"_s
                                   << u"Connected to rclone v1.60.1 (http://127.0.0.1:5582, linux)"_s;
        QTest::newRow("system not reported yet")
            << u"v1.60.1"_s << address << QString() << u"Connected to rclone v1.60.1 (http://127.0.0.1:5582)"_s;
        // Two spaces count as not known; testing only for an empty string would leave a comma with
        // nothing after it.
        QTest::newRow("system reported blank")
            << u"v1.60.1"_s << address << u"  "_s << u"Connected to rclone v1.60.1 (http://127.0.0.1:5582)"_s;
        QTest::newRow("version not reported yet")
            << QString() << address << u"windows"_s << u"Connected to rclone (http://127.0.0.1:5582, windows)"_s;
        QTest::newRow("address only") << QString() << address << QString()
                                      << u"Connected to rclone (http://127.0.0.1:5582)"_s;
        QTest::newRow("system only") << u"v1.60.1"_s << QString() << u"linux"_s
                                     << u"Connected to rclone v1.60.1 (linux)"_s;
        // With neither address nor system the brackets go as well, and a missing version leaves no
        // second space.
        QTest::newRow("nothing known") << QString() << QString() << QString() << u"Connected to rclone"_s;
    }
    void connectionLine()
    {
        QFETCH(QString, version);
        QFETCH(QString, address);
        QFETCH(QString, os);
        QFETCH(QString, line);
        QCOMPARE(shellrules::connectionLineText(u"Connected to"_s, version, address, os), line);
    }

    // A check is due from 30 days on, and also when the stored time is empty or unreadable, so a
    // damaged value cannot put the check off for good.
    void updateCheckDue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("due");
        // The rows are computed from this moment, and updateCheckDue() passes the same one again,
        // so both have to be changed together.
        const QDateTime now(QDate(2025, 3, 31), QTime(12, 0));
        QTest::newRow("never checked") << QString() << true;
        QTest::newRow("30 days ago") << now.addDays(-30).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) << true;
        // This is 2 March at 07:00, 29 days and 5 hours before now: the started thirtieth day is
        // not rounded up.
        QTest::newRow("29 days and some hours")
            << now.addDays(-29).addSecs(-5 * 3600).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) << false;
        QTest::newRow("with microseconds") << u"2025-03-01T10:15:30.123456"_s << true;
        QTest::newRow("unreadable") << u"yesterday"_s << true;
    }
    void updateCheckDue()
    {
        QFETCH(QString, stored);
        QFETCH(bool, due);
        QCOMPARE(shelltasks::updateCheckDue(stored, QDateTime(QDate(2025, 3, 31), QTime(12, 0))), due);
    }
};

// Creates a QCoreApplication only, which suffices for rules on plain values; a test that needs a
// widget cannot be added under this main.
QTEST_GUILESS_MAIN(tst_ShellRules)
#include "tst_ShellRules.moc"
