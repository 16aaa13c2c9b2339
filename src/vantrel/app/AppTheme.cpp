/*
 * Turns a theme colour and a brightness into a filled AppTheme, then expresses it for Qt widgets
 * as a palette and a style sheet. createTheme() sets the base roles first and copies or fades them
 * into component roles, so palette() and styleSheet() only read finished fields. Colours start as
 * 32-bit ARGB numbers, become QColor through argb(), and are written as text by css() for the
 * sheet. Font registration stands apart: it changes Qt's process-wide font tables, not a theme.
 */
#include "app/AppTheme.h"

#include "model/ThemeColorScheme.h"
#include "util/FontUtil.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>

using namespace Qt::Literals::StringLiterals;

namespace {

// fromRgba() keeps the top byte as alpha, which the QColor constructor taking a QRgb would drop:
// 0x42000000 becomes black at alpha 66, not opaque black.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// Qt style sheets take a whole-number alpha from 0 to 255, unlike the 0 to 1 of web CSS: black at
// alpha 150 gives "rgba(0, 0, 0, 150)".
QString css(const QColor &colour)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

QString css(const TextStyle &style)
{
    return u"font-size: %1px; font-weight: %2;"_s.arg(style.pixelSize).arg(style.weight);
}

} // namespace

AppTheme createTheme(quint32 themeColor, Global::Brightness brightness, const QLocale &locale)
{
    const ThemeColorScheme &scheme = ThemeColorScheme::forColor(themeColor);
    const bool light = brightness == Global::Brightness::light;
    AppTheme theme;
    theme.brightness = brightness;
    theme.primary = argb(light ? scheme.lightPrimary : scheme.darkPrimary);
    theme.onPrimary = argb(light ? 0xFFFFFFFF : 0xFFECECEC);
    theme.secondary = argb(light ? scheme.lightSecondary : scheme.darkSecondary);
    theme.onSecondary = argb(light ? 0xFF000000 : 0xFFFFFFFF);
    theme.error = argb(0xFFFF5252);
    theme.onError = argb(0xFFFF5252);
    theme.surface = argb(light ? 0xFFECECEC : 0xFF424242);
    theme.onSurface = argb(light ? 0xFF000000 : 0xFFE0E0E0);
    theme.onSecondaryFixed = argb(light ? scheme.lightAccent : scheme.darkAccent);
    theme.surfaceBright = light ? argb(0xB3FFFFFF) : argb(0xFF757575);
    theme.surfaceContainer = argb(light ? 0xFFFAFAFA : 0xFFBDBDBD);
    theme.background = argb(light ? 0xFFFFFFFF : 0xFF121212);
    theme.onBackground = argb(light ? 0xFF000000 : 0xFFFFFFFF);

    // Several roles from here on derive from those set above, so this block must stay below them;
    // changing onSurface, for one, also changes both input label colours.
    theme.inputLabel = withAlpha(theme.onSurface, 150);
    theme.inputFloatingLabel = theme.onSurface;
    theme.focusedBorder = light ? theme.primary : theme.secondary;
    theme.badgeBackground = theme.primary;
    theme.badgeText = argb(light ? 0xFFFFFFFF : 0xFFECECEC);
    theme.dialogBackground = theme.surface;
    theme.dialogBarrier = argb(0x42000000);
    theme.scrollbarThumb = withAlpha(theme.secondary, 150);
    theme.divider = argb(0xFFBDBDBD);
    theme.fontFamily = getFontFamilyForLocale(locale);
    theme.textTheme = getTextThemeForLocale(locale);
    theme.dialogTitle = theme.textTheme.headlineMedium;
    theme.dialogContent = theme.textTheme.bodyMedium;
    return theme;
}

QPalette AppTheme::palette() const
{
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, onBackground);
    p.setColor(QPalette::Base, surfaceContainer);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::PlaceholderText, inputLabel);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, onSurface);
    p.setColor(QPalette::BrightText, error);
    p.setColor(QPalette::Mid, divider);
    // setColor() without a group fills every group, so the disabled shades come last: each takes
    // its finished colour and fades it to alpha 97 of 255, about 38%.
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, withAlpha(p.color(role), 97));
    return p;
}

QString AppTheme::styleSheet() const
{
    // Only what the palette cannot say: outlines, corners, the scroll-bar thumb and the dialogs' text.
    const QString titleSelector = u"QDialog QLabel["_s + QLatin1StringView(dialogTitleProperty) + u"=\"true\"]"_s;
    // One multi-argument arg() call fills all places, reading %10 to %12 as two digits; the
    // argument order must match the numbers. The title rule beats the plain dialog label rule
    // because its attribute selector is more specific. Frame shapes 4 and 5 are Qt's horizontal
    // and vertical lines.
    return uR"(
QDialog { background: %1; }
QDialog QLabel { %10 }
%11 { %12 }
QLineEdit { border: 1px solid %2; border-radius: 4px; padding: 6px 8px; background: transparent; color: %3; }
QLineEdit:focus { border: 2px solid %4; }
QPushButton[filled="true"] { background: %5; color: %6; border: none; border-radius: 18px; padding: 8px 20px; }
QPushButton[filled="true"]:disabled { background: %7; }
QPushButton[flat="true"] { border: none; padding: 8px 12px; color: %5; }
QScrollBar:vertical, QScrollBar:horizontal { background: transparent; width: 10px; height: 10px; }
QScrollBar::handle { background: %8; border-radius: 4px; min-height: 24px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { color: %9; }
)"_s.arg(css(dialogBackground), css(inputLabel), css(onSurface), css(focusedBorder), css(primary), css(onPrimary),
         css(withAlpha(primary, 97)), css(scrollbarThumb), css(divider), css(dialogContent), titleSelector,
         css(dialogTitle));
}

void registerAppFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QString shippedFamily;
    QDirIterator fonts(u":/assets/fonts"_s, { u"*.ttf"_s, u"*.otf"_s });
    while (fonts.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(fonts.next());
        // A font that fails to load gives a negative id and is passed over; the first family found
        // becomes the substitute.
        if (id >= 0 && shippedFamily.isEmpty())
            shippedFamily = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    const QString family = getFontFamilyForLocale(QLocale());
    // An installed family is left alone, and with no shipped font loaded there is nothing to
    // substitute.
    if (!shippedFamily.isEmpty() && !QFontDatabase::hasFamily(family))
        QFont::insertSubstitution(family, shippedFamily);
}
