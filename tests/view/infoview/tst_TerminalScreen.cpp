/*
 * Drives a terminal screen without a widget or a shell: output bytes go in through write(), and
 * cells, lines, the cursor and the scroll-back are read back. Keys and pastes take the other way
 * and come out as bytes of the input signal, which the tests collect in a byte array. Sizes are
 * given as rows, then columns, while points are column, then line, both counted from zero. Line
 * numbers begin at the oldest scroll-back line, so the screen's own lines follow scrollbackCount()
 * others.
 */
#include "view/infoview/terminal/TerminalScreen.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The screen model over libvterm: text and colours from control sequences, the bounded scroll-back,
// text ranges for the selection, and the bytes keys and pastes become.
class tst_TerminalScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textColoursAndCursor()
    {
        TerminalScreen screen(5, 20);
        QSignalSpy changed(&screen, &TerminalScreen::changed);
        screen.write("plain \x1b[1;31mred\x1b[0m\r\nnext line\r\nab");
        QVERIFY(!changed.isEmpty());
        QCOMPARE(screen.lineText(0), u"plain red"_s);
        QCOMPARE(screen.lineText(1), u"next line"_s);
        QCOMPARE(screen.cursor(), QPoint(2, 2));
        const TerminalLine line = screen.line(0);
        QVERIFY(line.at(0).flags & TerminalCell::defaultForeground);
        // "plain " fills columns 0 to 5, so column 6 holds the first red letter.
        const TerminalCell red = line.at(6);
        QCOMPARE(red.character, char32_t(U'r'));
        QVERIFY(red.flags & TerminalCell::bold);
        QVERIFY(!(red.flags & TerminalCell::defaultForeground));
        // The exact shade belongs to the palette, so the test asks only for a clear red.
        QVERIFY(qRed(red.foreground) > 150 && qGreen(red.foreground) < 100);
        // A character split across two writes is still one character.
        screen.write("\r\n\xc3");
        // C3 A9 is the UTF-8 form of one character, and its first byte came with the previous
        // write. The decoder has to keep that byte between calls.
        screen.write("\xa9t\xc3\xa9");
        QCOMPARE(screen.lineText(3), u"\u00e9t\u00e9"_s);
        // Clearing the screen and moving the cursor.
        screen.write("\x1b[2J\x1b[3;5Hxy");
        QCOMPARE(screen.lineText(0), QString());
        QCOMPARE(screen.lineText(2), u"    xy"_s);
    }

    void scrollbackKeepsTheLastTenThousandLines()
    {
        TerminalScreen screen(4, 30);
        QByteArray output;
        const int total = TerminalScreen::scrollbackLimit + 60;
        for (int i = 1; i <= total; ++i)
            output += "line " + QByteArray::number(i) + "\r\n";
        screen.write(output);
        QCOMPARE(screen.scrollbackCount(), TerminalScreen::scrollbackLimit);
        QCOMPARE(screen.lineCount(), TerminalScreen::scrollbackLimit + 4);
        // The screen holds the last three lines and the empty prompt line; the oldest lines are gone.
        QCOMPARE(screen.lineText(screen.lineCount() - 2), u"line "_s + QString::number(total));
        QCOMPARE(screen.lineText(0), u"line "_s + QString::number(total - 3 - TerminalScreen::scrollbackLimit + 1));
        QVERIFY(screen.allText().endsWith(u"line "_s + QString::number(total)));
    }

    void growingTakesLinesBackFromTheScrollback()
    {
        TerminalScreen screen(3, 20);
        screen.write("one\r\ntwo\r\nthree\r\nfour");
        QCOMPARE(screen.scrollbackCount(), 1);
        screen.resize(5, 20);
        // Two rows are added but one line is waiting in the scroll-back, so "one" returns to the
        // top and the last row stays empty.
        QCOMPARE(screen.scrollbackCount(), 0);
        QCOMPARE(screen.lineText(0), u"one"_s);
        QCOMPARE(screen.lineText(3), u"four"_s);
    }

    void textRanges_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("expected");
        // The end column belongs to the range: columns 2 to 6 of "hello world" give five
        // characters.
        QTest::newRow("within a line") << QPoint(2, 0) << QPoint(6, 0) << u"llo w"_s;
        // The blank cells to the right of "world" are not copied; the line break follows the text
        // directly.
        QTest::newRow("across lines") << QPoint(6, 0) << QPoint(2, 1) << u"world\nsec"_s;
        QTest::newRow("backwards is the same") << QPoint(2, 1) << QPoint(6, 0) << u"world\nsec"_s;
        QTest::newRow("past the line's end") << QPoint(8, 1) << QPoint(30, 1) << QString();
    }

    void textRanges()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QString, expected);
        TerminalScreen screen(4, 40);
        screen.write("hello world\r\nsecond");
        QCOMPARE(screen.text(from, to), expected);
    }

    void keysBecomeBytes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << u"a"_s << QByteArray("a");
        QTest::newRow("enter") << int(Qt::Key_Return) << 0 << u"\r"_s << QByteArray("\r");
        // The key decides here, not its text: the text is a backspace character, the byte sent is
        // DEL.
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << u"\b"_s << QByteArray("\x7f");
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << QString() << QByteArray("\x1b[A");
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << u"\t"_s << QByteArray("\t");
        QTest::newRow("ctrl+c") << int(Qt::Key_C) << int(Qt::ControlModifier) << u"\x03"_s << QByteArray("\x03");
        QTest::newRow("ctrl+d") << int(Qt::Key_D) << int(Qt::ControlModifier) << u"\x04"_s << QByteArray("\x04");
        QTest::newRow("shifted letter") << int(Qt::Key_B) << int(Qt::ShiftModifier) << u"B"_s << QByteArray("B");
        // With no known key the text is sent, encoded as UTF-8.
        QTest::newRow("non-ASCII") << int(Qt::Key_unknown) << 0 << u"\u00fc"_s << QByteArray("\xc3\xbc");
    }

    void keysBecomeBytes()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        TerminalScreen screen(4, 20);
        QByteArray sent;
        // Bytes are appended, so a key or a paste that arrives in several signals still compares
        // as one sequence.
        connect(&screen, &TerminalScreen::input, this, [&sent](const QByteArray &b) { sent += b; });
        screen.sendKey(key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(sent, bytes);
    }

    void pasteIsMarkedOnlyWhenAskedFor()
    {
        TerminalScreen screen(4, 20);
        QByteArray sent;
        connect(&screen, &TerminalScreen::input, this, [&sent](const QByteArray &b) { sent += b; });
        screen.paste(u"ls -l"_s);
        QCOMPARE(sent, QByteArray("ls -l"));
        sent.clear();
        // The program in the terminal turns on bracketed paste by printing this sequence; from
        // then on a paste is wrapped in start and end markers.
        screen.write("\x1b[?2004h");
        screen.paste(u"ls"_s);
        QCOMPARE(sent, QByteArray("\x1b[200~ls\x1b[201~"));
    }
};

QTEST_MAIN(tst_TerminalScreen)
#include "tst_TerminalScreen.moc"
