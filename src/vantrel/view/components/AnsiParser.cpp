/*
 * Turns text holding terminal colour sequences into a list of coloured spans, and spans into HTML.
 * The parser walks the text one character at a time, collects plain text in a buffer and closes a
 * span with the current colours when a sequence ends. Spans and colours live in the parser object,
 * so a later call appends to the list and starts with the colours the previous one left.
 */
#include "view/components/AnsiParser.h"

#include "view/components/AppTheme.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor red(0xF4, 0x43, 0x36);
const QColor green(0x4C, 0xAF, 0x50);
const QColor yellow(0xFF, 0xEB, 0x3B);
const QColor orange(0xFF, 0x98, 0x00);
const QColor blue(0x21, 0x96, 0xF3);
const QColor purple(0x9C, 0x27, 0xB0);
const QColor cyan(0x00, 0xBC, 0xD4);
const QColor magenta(0xFF, 0x00, 0xFF);

enum class State { text, afterEscape, inSequence };

} // namespace

AnsiParser::AnsiParser(bool dark, QColor defaultForeground, QColor defaultBackground)
    : m_dark(dark)
    , m_defaultForeground(defaultForeground)
    , m_defaultBackground(defaultBackground)
    , m_foreground(defaultForeground)
    , m_background(defaultBackground)
{
}

AnsiParser AnsiParser::forTheme(const AppTheme &theme)
{
    // The transparent default background makes spansToHtml leave out the background style until a
    // sequence sets one.
    return AnsiParser(theme.isDark(), theme.onSurface, Qt::transparent);
}

// Only the last digit counts, so 31 and 41 both give red and one table serves text and background.
// Digits 3, 5 and 7 depend on the theme.
QColor AnsiParser::foregroundFor(int code) const
{
    switch (code % 10) {
    case 0:
        return Qt::black;
    case 1:
        return red;
    case 2:
        return green;
    case 3:
        return m_dark ? yellow : orange;
    case 4:
        return blue;
    case 5:
        return m_dark ? magenta : purple;
    case 6:
        return cyan;
    case 7:
        return m_dark ? QColor(Qt::white) : QColor(Qt::black);
    default:
        return {};
    }
}

void AnsiParser::handleCodes(const QList<int> &codes)
{
    // An empty list counts as a single 0, a full reset.
    const QList<int> applied = codes.isEmpty() ? QList<int> { 0 } : codes;
    // Codes apply in order and unlisted ones are ignored: for 1;31 the 1 does nothing and the 31
    // sets red text.
    for (const int code : applied) {
        if (code == 0) {
            m_foreground = m_defaultForeground;
            m_background = m_defaultBackground;
        } else if (code == 39) {
            m_foreground = m_defaultForeground;
        } else if (code == 49 || code == 40) {
            m_background = m_defaultBackground;
        } else if (code >= 30 && code <= 37) {
            m_foreground = foregroundFor(code);
        } else if (code >= 41 && code <= 47) {
            // 40 (black background) reads as no background, like 49.
            m_background = foregroundFor(code);
        }
    }
}

TextSpan AnsiParser::createSpan(const QString &text) const
{
    return TextSpan { text, m_foreground, m_background, false, QString() };
}

void AnsiParser::addText(const QString &text, const QColor &colour)
{
    // A valid colour stays current for the text that follows; an invalid one keeps the present
    // colour.
    if (colour.isValid())
        m_foreground = colour;
    spans.append(createSpan(text));
}

void AnsiParser::parse(const QString &text)
{
    State state = State::text;
    QString buffer;
    QString escape;
    QList<int> codes;
    int number = 0;
    for (const QChar c : text) {
        switch (state) {
        case State::text:
            if (c == QChar(0x1B)) {
                escape = c;
                codes.clear();
                number = 0;
                state = State::afterEscape;
            } else {
                buffer.append(c);
            }
            break;
        case State::afterEscape:
            escape.append(c);
            if (c == u'[') {
                state = State::inSequence;
            } else {
                // Not a colour sequence, so the escape character and the one after it stay in the
                // text.
                buffer.append(escape);
                state = State::text;
            }
            break;
        case State::inSequence:
            escape.append(c);
            // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
            // wrong value.
            if (c.isDigit() && c.unicode() < 128) {
                // The cap keeps a long run of digits from overflowing the int.
                number = qMin(number * 10 + (c.unicode() - u'0'), 100000);
            } else if (c == u';') {
                codes.append(number);
                number = 0;
            } else {
                // The text so far must become a span before handleCodes changes the colours it was
                // written in.
                if (!buffer.isEmpty()) {
                    spans.append(createSpan(buffer));
                    buffer.clear();
                }
                if (c == u'm') {
                    // The last number has no semicolon after it; with no digits at all it is 0, so
                    // a bare "m" resets.
                    codes.append(number);
                    handleCodes(codes);
                } else {
                    // Sequences with another final character are kept as text and open the next
                    // span.
                    buffer.append(escape);
                }
                state = State::text;
            }
            break;
        }
    }
    if (!buffer.isEmpty())
        spans.append(createSpan(buffer));
}

QString spansToHtml(const QList<TextSpan> &spans)
{
    QString html;
    for (const TextSpan &span : spans) {
        QString style;
        if (span.foreground.isValid() && span.foreground.alpha() > 0)
            style += u"color:"_s + span.foreground.name(QColor::HexRgb) + u';';
        if (span.background.isValid() && span.background.alpha() > 0)
            style += u"background-color:"_s + span.background.name(QColor::HexRgb) + u';';
        if (span.bold)
            style += u"font-weight:700;"_s;
        QString text = span.text.toHtmlEscaped();
        // Line breaks are replaced after escaping, otherwise the br tags would be escaped too.
        text.replace(u"\n"_s, u"<br>"_s);
        QString part = style.isEmpty() ? text : u"<span style=\""_s + style + u"\">"_s + text + u"</span>"_s;
        if (!span.link.isEmpty())
            part = u"<a href=\""_s + span.link.toHtmlEscaped() + u"\" style=\"text-decoration:none;\">"_s + part
                + u"</a>"_s;
        html += part;
    }
    return html;
}
