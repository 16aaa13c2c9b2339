/*
 * Checks the packing of a file extension into a number and the refusal of characters it can't
 * hold. Up to four characters are read as base-37 digits, first one highest: 0-9 count as 1 to 10
 * and letters as 11 to 36, in either case. Both the int and the text form are compared, so they
 * can't drift apart.
 */
#include "model/ExtensionCodec.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_ExtensionCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodes_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("id");
        // 0 is left for the empty extension, because no character has the value 0.
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("one letter") << u"x"_s << 34;
        QTest::newRow("digit") << u"7"_s << 8;
        // 11 * 1369 + 12 * 37 + 13 = 15516.
        QTest::newRow("abc") << u"abc"_s << 15516;
        QTest::newRow("jpg") << u"jpg"_s << 28359;
        QTest::newRow("upper case") << u"PDF"_s << 36128;
        QTest::newRow("four letters") << u"jpeg"_s << ((20 * 37 + 26) * 37 + 15) * 37 + 17;
        QTest::newRow("longer keeps four") << u"jpegx"_s << ((20 * 37 + 26) * 37 + 15) * 37 + 17;
        // Four times 36 gives 37^4 - 1, so maxId is the top of the range.
        QTest::newRow("largest") << u"zzzz"_s << ExtensionCodec::maxId;
        QTest::newRow("mp3") << u"mp3"_s << (23 * 37 + 26) * 37 + 4;
    }

    void encodes()
    {
        QFETCH(QString, extension);
        QFETCH(int, id);
        QCOMPARE(ExtensionCodec::extToId(extension), std::optional<int>(id));
        QCOMPARE(ExtensionCodec::extToIdString(extension), std::optional<QString>(QString::number(id)));
    }

    void refusesCharactersOutsideTheAlphabet_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("error");
        // The dot is the fourth character and still gets read; from the fifth on, it would be
        // ignored.
        QTest::newRow("dot in the first four") << u"tar.gz"_s << u"Invalid character in extension: ."_s;
        QTest::newRow("dash") << u"a-b"_s << u"Invalid character in extension: -"_s;
        QTest::newRow("non-ASCII") << u"é"_s << u"Invalid character in extension: é"_s;
    }

    void refusesCharactersOutsideTheAlphabet()
    {
        QFETCH(QString, extension);
        QFETCH(QString, error);
        QString message;
        QCOMPARE(ExtensionCodec::extToId(extension, &message), std::nullopt);
        QCOMPARE(message, error);
        QCOMPARE(ExtensionCodec::extToIdString(extension), std::nullopt);
    }

    void ignoresCharactersAfterTheFourth()
    {
        QCOMPARE(ExtensionCodec::extToId(u"docx.bak"_s), ExtensionCodec::extToId(u"docx"_s));
    }
};

QTEST_GUILESS_MAIN(tst_ExtensionCodec)
#include "tst_ExtensionCodec.moc"
