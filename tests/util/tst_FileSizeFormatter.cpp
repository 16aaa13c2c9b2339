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
        QTest::newRow("minus one: no unit") << -1.0 << u"-1"_s;
        QTest::newRow("large negative: no logarithm") << -5e15 << u"-5000000000000000"_s;
        QTest::newRow("one") << 1.0 << u"1 B"_s;
        QTest::newRow("1023") << 1023.0 << u"1023 B"_s;
        QTest::newRow("1024") << kb << u"1 KB"_s;
        QTest::newRow("1536: halves round up") << 1536.0 << u"2 KB"_s;
        QTest::newRow("just under a MB stays KB") << kb * kb - 1 << u"1024 KB"_s;
        QTest::newRow("1 MB") << kb * kb << u"1 MB"_s;
        QTest::newRow("1.5 MB") << 1.5 * kb * kb << u"1.5 MB"_s;
        QTest::newRow("1 GB") << kb * kb * kb << u"1 GB"_s;
        QTest::newRow("1 TB") << kb * kb * kb * kb << u"1 TB"_s;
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
};

QTEST_GUILESS_MAIN(tst_FileSizeFormatter)
#include "tst_FileSizeFormatter.moc"
