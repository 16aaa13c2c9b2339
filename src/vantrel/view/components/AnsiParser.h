#pragma once

#include <QColor>
#include <QList>
#include <QString>

struct AppTheme;

// One run of styled text.
struct TextSpan
{
    QString text;
    QColor foreground;
    QColor background;
    bool bold = false;
    // A link target (an address), or empty.
    QString link;

    bool operator==(const TextSpan &) const = default;
};

// Turns text with ANSI colour sequences (ESC "[" numbers "m", as rclone prints them) into styled spans
// without the sequences. Only the eight basic foreground and background colours and the resets are
// read (yellow, magenta and white in their variants for a dark or a light background); other codes are
// ignored and other sequences stay as text. Spans accumulate over calls; the colours carry over.
class AnsiParser
{
public:
    explicit AnsiParser(bool dark, QColor defaultForeground = Qt::black, QColor defaultBackground = Qt::transparent);
    // A parser for text shown on the theme's surface: its brightness picks the colour variants, and
    // plain text (and a reset) takes the theme's text colour, so it stays readable in a dark theme.
    static AnsiParser forTheme(const AppTheme &theme);

    void parse(const QString &text);
    // Appends one span of text, in colour when given (which then stays in force).
    void addText(const QString &text, const QColor &colour = QColor());
    TextSpan createSpan(const QString &text) const;
    void handleCodes(const QList<int> &codes);

    QList<TextSpan> spans;

private:
    QColor foregroundFor(int code) const;

    bool m_dark;
    QColor m_defaultForeground;
    QColor m_defaultBackground;
    QColor m_foreground;
    QColor m_background;
};

// The spans as HTML for a rich-text label: each span's text escaped (never read as markup) in its
// colours; line breaks kept.
QString spansToHtml(const QList<TextSpan> &spans);
