/*
 * Compares the texts made of byte counts and speeds with expected ones, above all where a unit
 * changes and at zero and below. Two tests take one function each; a third runs the same six
 * counts through seven formats, so that their differences in decimals, unit spelling and largest
 * unit stand side by side. Qt Test calls a _data slot first and then the slot of the same name
 * once per row, which fetches its columns by name. Rows share no state.
 */
#include "util/FileSizeFormatter.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_FileSizeFormatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readableFileSize_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        const double kb = 1024;
        QTest::newRow("zero") << 0.0 << u"0 B"_s;
        QTest::newRow("half a byte") << 0.5 << u"0 B"_s;
        // A negative count is written as a plain whole number, and in full even when large, not
        // with an exponent.
        QTest::newRow("minus one: no unit") << -1.0 << u"-1"_s;
        QTest::newRow("large negative: no logarithm") << -5e15 << u"-5000000000000000"_s;
        QTest::newRow("one") << 1.0 << u"1 B"_s;
        QTest::newRow("1023") << 1023.0 << u"1023 B"_s;
        QTest::newRow("1024") << kb << u"1 KB"_s;
        QTest::newRow("1536: halves round up") << 1536.0 << u"2 KB"_s;
        // 1048575 / 1024 is about 1023.999 and rounds to 1024, yet the unit stays KB: it follows
        // from the bytes, not from the rounded number.
        QTest::newRow("just under a MB stays KB") << kb * kb - 1 << u"1024 KB"_s;
        QTest::newRow("1 MB") << kb * kb << u"1 MB"_s;
        QTest::newRow("1.5 MB") << 1.5 * kb * kb << u"1.5 MB"_s;
        QTest::newRow("1 GB") << kb * kb * kb << u"1 GB"_s;
        QTest::newRow("1 TB") << kb * kb * kb * kb << u"1 TB"_s;
        // TB is the last unit, so the number grows instead: 1024^5 / 1024^4 = 1024, and in the
        // next row 2 * 1024^6 / 1024^4 = 2 * 1024^2 = 2097152.
        QTest::newRow("1024^5 stays TB") << kb * kb * kb * kb * kb << u"1024 TB"_s;
        QTest::newRow("2 * 1024^6 stays TB") << 2 * kb * kb * kb * kb * kb * kb << u"2097152 TB"_s;
    }

    void readableFileSize()
    {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileSizeFormatter::readableFileSize(bytes), text);
    }

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        const qint64 kb = 1024;
        QTest::newRow("zero") << qint64(0) << u"0 B"_s;
        // Zero and below give a short "0 B", without the two decimals that positive counts carry
        // even in bytes.
        QTest::newRow("negative: no logarithm") << qint64(-7) << u"0 B"_s;
        QTest::newRow("512") << qint64(512) << u"512.00 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023.00 B"_s;
        QTest::newRow("1024") << kb << u"1.00 KB"_s;
        QTest::newRow("1536") << qint64(1536) << u"1.50 KB"_s;
        QTest::newRow("1 MB") << kb * kb << u"1.00 MB"_s;
        QTest::newRow("1 TB") << kb * kb * kb * kb << u"1.00 TB"_s;
        QTest::newRow("1024^5 stays TB") << kb * kb * kb * kb * kb << u"1024.00 TB"_s;
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileSizeFormatter::formatBytes(bytes), text);
    }

    // Every byte and speed text the application shows, each from its one function, over the same counts: none,
    // the last count of bytes, one KiB, 1.5 MiB, a TiB and a negative (unknown) count.
    void everyFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        const double kib = 1024;
        const double mib = kib * kib;
        const double tib = mib * mib;
        // The largest unit depends on the format: 1 TiB is "1 TB" in the first three, 2^40 / 2^20
        // = 1048576 MB/s as a transfer speed, and 1024 GB in the batch formats.
        const struct
        {
            const char *format;
            QStringList texts; // for 0, 1023, 1024, 1.5 MiB, 1 TiB, -1
        } formats[] = {
            { "file size", { u"0 B"_s, u"1023 B"_s, u"1 KB"_s, u"1.5 MB"_s, u"1 TB"_s, u"-1"_s } },
            { "summary", { u"0 B"_s, u"1023.00 B"_s, u"1.00 KB"_s, u"1.50 MB"_s, u"1.00 TB"_s, u"0 B"_s } },
            { "notice", { u"0 B"_s, u"1023 B"_s, u"1.00 KB"_s, u"1.50 MB"_s, u"1.00 TB"_s, u"0 B"_s } },
            { "transfer speed",
              { u"0.00 B/s"_s, u"1023.00 B/s"_s, u"1.00 kB/s"_s, u"1.50 MB/s"_s, u"1048576.00 MB/s"_s,
                u"0.00 B/s"_s } },
            { "average speed (one second)",
              { u"0 B/s"_s, u"1023 B/s"_s, u"1 KB/s"_s, u"1.5 MB/s"_s, u"1 TB/s"_s, u"0 B/s"_s } },
            { "batch", { u"0 B"_s, u"1023 B"_s, u"1.0 KB"_s, u"1.5 MB"_s, u"1024.00 GB"_s, u"-1 B"_s } },
            { "batch file", { u"0 B"_s, u"1023 B"_s, u"1.0 KB"_s, u"1.5 MB"_s, u"1024.0 GB"_s, u"-1 B"_s } },
        };
        // Counts, names and each format's texts are paired by index. A further count needs an
        // entry in all of them and a higher loop bound.
        const double counts[] = { 0, 1023, kib, 1.5 * mib, tib, -1 };
        const char *const names[] = { "0", "1023", "1024", "1.5 MiB", "TiB", "negative" };
        for (const auto &entry : formats) {
            for (int i = 0; i < 6; ++i) {
                QTest::addRow("%s, %s", entry.format, names[i])
                    << QString::fromLatin1(entry.format) << counts[i] << entry.texts.at(i);
            }
        }
    }
    void everyFormat()
    {
        QFETCH(QString, format);
        QFETCH(double, bytes);
        // The counts are whole, 1.5 MiB being 1572864, so the cast loses nothing.
        const auto whole = qint64(bytes);
        QString shown;
        if (format == u"file size"_s)
            shown = FileSizeFormatter::readableFileSize(bytes);
        else if (format == u"summary"_s)
            shown = FileSizeFormatter::formatBytes(whole);
        else if (format == u"notice"_s)
            shown = FileSizeFormatter::noticeBytes(whole);
        else if (format == u"transfer speed"_s)
            shown = FileSizeFormatter::transferSpeed(bytes);
        else if (format == u"average speed (one second)"_s)
            shown = FileSizeFormatter::averageSpeed(whole, 1.0);
        else if (format == u"batch"_s)
            shown = FileSizeFormatter::batchBytes(whole);
        else if (format == u"batch file"_s)
            shown = FileSizeFormatter::batchFileSize(whole);
        // A format name that no branch knows leaves the text empty, which fails here because no
        // row expects an empty text.
        QTEST(shown, "text");
    }
};

QTEST_GUILESS_MAIN(tst_FileSizeFormatter)
#include "tst_FileSizeFormatter.moc"
