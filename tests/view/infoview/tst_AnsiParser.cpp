/*
 * Feeds text with colour escape sequences to AnsiParser and compares the spans it collects with
 * expected ones. Each table row gets its own parser, and its spans are flattened to strings so
 * that one list comparison covers text and both colours. The parser keeps its colours and spans
 * between calls, so the order of the texts in a row matters.
 */
#include "view/components/AnsiParser.h"
#include "view/components/AppTheme.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString esc(QChar(0x1B));

QStringList describe(const QList<TextSpan> &spans)
{
    QStringList out;
    for (const TextSpan &span : spans) {
        // A transparent QColor is also named "#000000", so alpha decides: "-" means no background,
        // and black stays distinct from it.
        out << span.text + u' ' + span.foreground.name()
                + (span.background.alpha() == 0 ? u" -"_s : u' ' + span.background.name());
    }
    return out;
}

} // namespace

// rclone's coloured output into spans: the basic colours and their dark and light variants, resets,
// what stays text, and colours that carry over from one text to the next.
class tst_AnsiParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spans_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("spans");
        QTest::newRow("red then reset") << false << QStringList { esc + u"[31mError"_s + esc + u"[0mdone"_s }
                                        << QStringList { u"Error #f44336 -"_s, u"done #000000 -"_s };
        // In the light variant 37 gives black, the same as the default, so this row tells only
        // about the background.
        QTest::newRow("background, then 49 clears it")
            << false << QStringList { esc + u"[42;37mok"_s + esc + u"[49m!"_s }
            << QStringList { u"ok #000000 #4caf50"_s, u"! #000000 -"_s };
        QTest::newRow("white and magenta, dark")
            << true << QStringList { esc + u"[37;45mx"_s } << QStringList { u"x #ffffff #ff00ff"_s };
        QTest::newRow("white and magenta, light")
            << false << QStringList { esc + u"[37;45mx"_s } << QStringList { u"x #000000 #9c27b0"_s };
        QTest::newRow("ESC[m resets") << false << QStringList { esc + u"[34ma"_s + esc + u"[mb"_s }
                                      << QStringList { u"a #2196f3 -"_s, u"b #000000 -"_s };
        // The parameters are 36, empty, empty: cyan is set, then the empty ones reset it, and "c"
        // comes out black.
        QTest::newRow("empty parameter counts as 0")
            << false << QStringList { esc + u"[36;;m"_s + u"c"_s } << QStringList { u"c #000000 -"_s };
        // 91 leaves the red of 31 in force. In 38;5;0 the numbers count one by one, so the last
        // acts as a plain reset.
        QTest::newRow("bright and 256 colours are ignored, a 0 among them resets")
            << false << QStringList { esc + u"[31m"_s + esc + u"[91ma"_s + esc + u"[38;5;0mb"_s }
            << QStringList { u"a #f44336 -"_s, u"b #000000 -"_s };
        QTest::newRow("ESC without [ stays text")
            << false << QStringList { u"a"_s + esc + u"Xb"_s } << QStringList { u"a"_s + esc + u"Xb #000000 -"_s };
        QTest::newRow("colours carry over to the next text")
            << false << QStringList { esc + u"[32mgreen"_s, u"still"_s, esc + u"[0mplain"_s }
            << QStringList { u"green #4caf50 -"_s, u"still #4caf50 -"_s, u"plain #000000 -"_s };
        // The unfinished sequence yields no span and is not held back to be joined with "y".
        QTest::newRow("cut sequence at the end is dropped, colours stay")
            << false << QStringList { esc + u"[33mx"_s + esc + u"[1;"_s, u"y"_s }
            << QStringList { u"x #ff9800 -"_s, u"y #ff9800 -"_s };
    }

    void spans()
    {
        QFETCH(bool, dark);
        QFETCH(QStringList, texts);
        // One parser takes all texts of the row; a new one per text would lose the carried
        // colours.
        AnsiParser parser(dark);
        for (const QString &text : std::as_const(texts))
            parser.parse(text);
        QTEST(describe(parser.spans), "spans");
    }

    // addText sets the colour that stays in force; the themed parser writes plain text in the theme's
    // text colour, readable on a dark surface.
    void addTextAndTheme()
    {
        AnsiParser parser(false);
        parser.addText(u"a"_s, QColor(0x12, 0x34, 0x56));
        parser.addText(u"b"_s);
        QCOMPARE(describe(parser.spans), (QStringList { u"a #123456 -"_s, u"b #123456 -"_s }));

        const AppTheme dark = createTheme(0xFF2196F3, Global::Brightness::dark, QLocale(u"en"_s));
        AnsiParser themed = AnsiParser::forTheme(dark);
        themed.parse(u"plain"_s + esc + u"[33myellow"_s + esc + u"[0mback"_s);
        // A failed comparison returns here, before at() could run past the end.
        QCOMPARE(themed.spans.size(), 3);
        QCOMPARE(themed.spans.at(0).foreground, dark.onSurface);
        // On a dark theme 33 is this lighter yellow, not the #ff9800 of the light rows.
        QCOMPARE(themed.spans.at(1).foreground, QColor(0xFF, 0xEB, 0x3B));
        QCOMPARE(themed.spans.at(2).foreground, dark.onSurface);
    }
};

QTEST_MAIN(tst_AnsiParser)
#include "tst_AnsiParser.moc"
