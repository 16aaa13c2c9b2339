/*
 * Compares strings only and touches no file. POSIX and Windows forms stand in the same tables
 * without a platform switch, so the same results are expected on whichever system runs them. The
 * two tables check exact texts, while the last test builds overlong names and checks properties of
 * the result, with lengths counted in UTF-8 bytes.
 */
#include "util/LocalPath.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Local paths split into their root, and names from elsewhere reduced to one safe path component.
class tst_LocalPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitLocalRoot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("rest");
        QTest::newRow("posix file") << u"/tmp/x.json"_s << true << u"/"_s << u"tmp/x.json"_s;
        // Both leading slashes go into the root, so the rest does not begin with one.
        QTest::newRow("posix doubled slash") << u"//tmp/x.json"_s << true << u"/"_s << u"tmp/x.json"_s;
        QTest::newRow("posix root") << u"/"_s << true << u"/"_s << QString();
        QTest::newRow("drive") << u"C:/Users/me/x.json"_s << true << u"C:/"_s << u"Users/me/x.json"_s;
        // Backslashes become forward slashes, while the drive letter keeps its case.
        QTest::newRow("drive backslashes") << u"d:\\Temp\\x.json"_s << true << u"d:/"_s << u"Temp/x.json"_s;
        QTest::newRow("bare drive") << u"C:"_s << true << u"C:/"_s << QString();
        QTest::newRow("relative") << u"tmp/x.json"_s << false << QString() << QString();
        // With text right after the colon, Windows reads the path from the drive's current folder,
        // so it is not absolute, unlike the bare "C:".
        QTest::newRow("drive-relative") << u"C:x.json"_s << false << QString() << QString();
        QTest::newRow("empty") << QString() << false << QString() << QString();
    }
    void splitLocalRoot()
    {
        QFETCH(QString, path);
        QFETCH(bool, absolute);
        QFETCH(QString, root);
        QFETCH(QString, rest);
        // The leading :: is needed because the slot of the same name hides the function inside
        // this class.
        const std::optional<LocalRootAndPath> split = ::splitLocalRoot(path);
        QCOMPARE(split.has_value(), absolute);
        // The parentheses around the expected value keep the comma in its braces from splitting
        // the macro's arguments.
        if (absolute)
            QCOMPARE(*split, (LocalRootAndPath { root, rest }));
    }

    void safePathComponent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << u"IMG_0001.HEIC"_s << u"IMG_0001.HEIC"_s;
        QTest::newRow("unicode") << u"Été à Zürich 📷.jpg"_s << u"Été à Zürich 📷.jpg"_s;
        QTest::newRow("hidden file") << u".profile"_s << u".profile"_s;
        // Only the separators change; the dots may stay, as ".._.._etc_passwd" is a single name
        // and climbs nowhere.
        QTest::newRow("parent traversal") << u"../../etc/passwd"_s << u".._.._etc_passwd"_s;
        QTest::newRow("windows traversal") << u"..\\..\\boot.ini"_s << u".._.._boot.ini"_s;
        QTest::newRow("absolute") << u"/etc/passwd"_s << u"_etc_passwd"_s;
        QTest::newRow("drive") << u"C:\\Windows\\x.dll"_s << u"C__Windows_x.dll"_s;
        QTest::newRow("dot") << u"."_s << u"_"_s;
        QTest::newRow("dot dot") << u".."_s << u"_"_s;
        QTest::newRow("empty") << QString() << u"_"_s;
        QTest::newRow("spaces only") << u"   "_s << u"_"_s;
        QTest::newRow("trailing dots and spaces") << u"photo.jpg. . "_s << u"photo.jpg"_s;
        QTest::newRow("reserved characters") << u"a<b>c:d\"e|f?g*h.png"_s << u"a_b_c_d_e_f_g_h.png"_s;
        // The _s literal carries its own length, so the null character and the "d" after it reach
        // the function too.
        QTest::newRow("control characters") << u"a\nb\tc\u0000d"_s << u"a_b_c_d"_s;
        // Windows reserves such names in either case and also with an extension. Only the whole
        // part before the dot counts, so CONSOLE stays as it is.
        QTest::newRow("device name") << u"CON"_s << u"_CON"_s;
        QTest::newRow("device name with extension") << u"nul.txt"_s << u"_nul.txt"_s;
        QTest::newRow("device-like name") << u"CONSOLE.txt"_s << u"CONSOLE.txt"_s;
    }
    void safePathComponent()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(::safePathComponent(name), safe);
    }

    // A name longer than a file system entry is cut to 255 UTF-8 bytes, keeping its extension and
    // never splitting a character.
    void longNamesKeepTheirExtension()
    {
        // Each é takes 2 bytes in UTF-8: 300 * 2 + 4 = 604 bytes.
        const QString longName = QString(300, u'é') + u".jpg"_s;
        const QString safe = ::safePathComponent(longName);
        QVERIFY(safe.toUtf8().size() <= 255);
        QVERIFY(safe.endsWith(u".jpg"_s));
        QVERIFY(safe.startsWith(u"ééé"_s));
        // The x's fill 200 bytes and leave 55. An emoji takes 4, so 13 fit in 52 bytes and the
        // limit falls inside the next one.
        const QString emoji = QString(200, u'x') + QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀");
        const QString cut = ::safePathComponent(emoji);
        QVERIFY(cut.toUtf8().size() <= 255);
        QVERIFY(!cut.back().isHighSurrogate());
        // A lone surrogate has no UTF-8 form and would be replaced, so the text survives the round
        // trip only if no pair was split.
        QCOMPARE(QString::fromUtf8(cut.toUtf8()), cut);
    }
};

QTEST_GUILESS_MAIN(tst_LocalPath)
#include "tst_LocalPath.moc"
