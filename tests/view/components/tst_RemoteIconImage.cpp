/*
 * Checks that icons come out square at exactly the size asked for, whether smaller or larger than
 * the file, and that a missing icon or path has a defined result.
 */
#include "config/RemoteIcons.h"
#include "view/components/RemoteIconImage.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_RemoteIconImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("tab") << 20;
        QTest::newRow("remote grid") << 30;
        QTest::newRow("larger than the file") << 96;
    }
    void sizes()
    {
        QFETCH(int, size);
        const QImage image = RemoteIconImage::image(RemoteIcons::iconPathForType(u"dropbox"_s), size);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(RemoteIconImage::localImage(size).size(), QSize(size, size));
    }

    // protondrive must give the very pixels of the local image at 20, while iCloud Drive, with its
    // space and capitals, must find an icon of its own.
    void typeImageFallsBackToLocal()
    {
        QCOMPARE(RemoteIconImage::typeImage(u"protondrive"_s), RemoteIconImage::localImage(20));
        QVERIFY(RemoteIconImage::typeImage(u"iCloud Drive"_s) != RemoteIconImage::localImage(20));
        QCOMPARE(RemoteIconImage::typeImage(u"iCloud Drive"_s).size(), QSize(20, 20));
    }

    void emptyPathIsNull() { QVERIFY(RemoteIconImage::image(QString(), 30).isNull()); }
};

QTEST_MAIN(tst_RemoteIconImage)
#include "tst_RemoteIconImage.moc"
