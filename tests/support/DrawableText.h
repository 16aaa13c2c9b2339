#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWidget>

// Characters that no font of the machine can draw: Qt lays each out with the font a widget asks for and the
// fonts it falls back on, and a character none of them has becomes glyph 0, drawn as an empty box.
// For GUI tests only (it needs QtGui).
inline bool characterHasGlyph(char32_t character, const QFont &font)
{
    using namespace Qt::Literals::StringLiterals;
    static QHash<QString, bool> known;
    const QString text = QString::fromUcs4(&character, 1);
    const QString key = font.key() + u'|' + text;
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool drawn = true;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes())
            drawn = drawn && glyph != 0;
    }
    known.insert(key, drawn);
    return drawn;
}

// The characters of a text shown in the font that would draw as boxes, as "U+XXXX" each.
inline QStringList undrawableCharacters(const QString &text, const QFont &font)
{
    using namespace Qt::Literals::StringLiterals;
    QStringList missing;
    for (const char32_t character : text.toUcs4()) {
        const QChar::Category category = QChar::category(character);
        // Spaces, line breaks, joiners and variation selectors have no glyph of their own.
        if (QChar::isSpace(character) || category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Mark_NonSpacing)
            continue;
        if (!characterHasGlyph(character, font))
            missing << u"U+%1"_s.arg(quint32(character), 4, 16, QChar(u'0')).toUpper();
    }
    return missing;
}

// The labels and buttons shown under a widget whose text has a character no font can draw, as
// "<object name>: <text> (U+XXXX)".
inline QStringList undrawableTexts(const QWidget *root)
{
    using namespace Qt::Literals::StringLiterals;
    QStringList found;
    const auto check = [&found](const QWidget *widget, QString text) {
        if (text.isEmpty() || !widget->isVisibleTo(widget->window()))
            return;
        if (Qt::mightBeRichText(text))
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        const QStringList missing = undrawableCharacters(text, widget->font());
        if (!missing.isEmpty())
            found << widget->objectName() + u": "_s + text + u" ("_s + missing.join(u' ') + u')';
    };
    for (const QLabel *label : root->findChildren<QLabel *>())
        check(label, label->text());
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        check(button, button->text());
    return found;
}
