#include "view/components/AppTheme.h"

#include "model/ThemeColorScheme.h"
#include "util/FontUtil.h"
#include "view/components/KeyboardReach.h"
#include "view/components/ReadableColour.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QResource>

using namespace Qt::Literals::StringLiterals;

namespace {

QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QString css(const QColor &colour)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

// The colour seen when over is laid on base at the given opacity (0 to 1); the result is opaque when
// base is.
QColor blend(const QColor &base, const QColor &over, double opacity)
{
    const double a = over.alphaF() * opacity;
    return QColor::fromRgbF(float(base.redF() * (1 - a) + over.redF() * a),
                            float(base.greenF() * (1 - a) + over.greenF() * a),
                            float(base.blueF() * (1 - a) + over.blueF() * a), base.alphaF());
}

QString css(const TextStyle &style)
{
    return u"font-size: %1px; font-weight: %2;"_s.arg(style.pixelSize).arg(style.weight);
}

AppTheme &currentTheme()
{
    static AppTheme theme = createTheme(0xFF2196F3, Global::Brightness::light, QLocale());
    return theme;
}

} // namespace

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

const AppTheme &AppTheme::current()
{
    return currentTheme();
}

void applyAppTheme(const AppTheme &theme)
{
    currentTheme() = theme;
    // Under an application style sheet Qt hands no palette on from a widget to its children, and each new style
    // sheet puts back the palette a widget had when it was first polished: a pane that a view coloured itself (the
    // explorer's path row and tree, the transfer table's viewport) would keep the colours of the theme it was built
    // in. The sheet in force is taken away first, so that the new palette reaches every widget as it does without
    // one, and the views' own colours follow it; the new sheet then polishes what that gave.
    if (!qApp->styleSheet().isEmpty())
        qApp->setStyleSheet(QString());
    qApp->setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
    QFont font = qApp->font();
    font.setFamily(theme.fontFamily);
    qApp->setFont(font);
    keyboardreach::showFocusRings();
}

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
    // White reads on the error colour: a snack bar or strip in that colour draws its text in this one.
    theme.onError = argb(0xFFFFFFFF);
    theme.surface = argb(light ? 0xFFECECEC : 0xFF424242);
    theme.onSurface = argb(light ? 0xFF000000 : 0xFFE0E0E0);
    theme.onSecondaryFixed = argb(light ? scheme.lightAccent : scheme.darkAccent);
    theme.surfaceBright = light ? argb(0xB3FFFFFF) : argb(0xFF757575);
    theme.surfaceContainer = argb(light ? 0xFFFAFAFA : 0xFFBDBDBD);
    theme.background = argb(light ? 0xFFFFFFFF : 0xFF121212);
    theme.onBackground = argb(light ? 0xFF000000 : 0xFFFFFFFF);
    theme.inverseSurface = theme.onSurface;
    theme.onInverseSurface = theme.surface;
    theme.onSurfaceVariant = theme.onSurface;
    theme.icon = light ? argb(0xDD000000) : argb(0xFFFFFFFF);
    theme.titleBar = argb(light ? 0xFFFFFFFF : 0xFF303030);
    theme.onTitleBar = theme.onSecondary;
    theme.paneSurface = light ? theme.surfaceBright : argb(0xFF505050);
    theme.warning = argb(0xFFFF9800);
    theme.link = argb(light ? 0xFF1E88E5 : 0xFF64B5F6);
    theme.primaryText = theme.primary;
    for (const QColor &under : { theme.surface, theme.background })
        theme.primaryText = readableColour(theme.primaryText, under, light ? QColor(Qt::black) : QColor(Qt::white));
    theme.dialogButtonFace = theme.surfaceBright;
    for (int step = 0; !light && step < 20 && colourContrast(theme.onSurface, theme.dialogButtonFace) < 4.5; ++step)
        theme.dialogButtonFace = theme.dialogButtonFace.darker(105);

    theme.inputLabel = withAlpha(theme.onSurface, 150);
    theme.inputFloatingLabel = theme.onSurface;
    theme.focusedBorder = light ? theme.primary : theme.secondary;
    theme.focusRing = theme.focusedBorder;
    for (const QColor &under : { theme.surface, theme.background })
        theme.focusRing = readableColour(theme.focusRing, under, light ? QColor(Qt::black) : QColor(Qt::white));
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
    // Fields, lists and menus carry on-surface text: the dark theme's surface container is a light grey,
    // under which that text could not be read, so they take its surface instead.
    p.setColor(QPalette::Base, isDark() ? surface : surfaceContainer);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::PlaceholderText, inputLabel);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::Link, primaryText);
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, onSurface);
    p.setColor(QPalette::BrightText, error);
    p.setColor(QPalette::Mid, divider);
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, withAlpha(p.color(role), 97));
    return p;
}

QString AppTheme::styleSheet() const
{
    // Only what the palette cannot say: outlines, corners, the scroll-bar thumb and the dialogs' text.
    const QString titleSelector = u"QDialog QLabel["_s + QLatin1StringView(dialogTitleProperty) + u"=\"true\"]"_s;
    return uR"(
QDialog { background: %1; }
QDialog QLabel { %10 }
%11 { %12 }
QLineEdit { border: 1px solid %2; border-radius: 4px; padding: 6px 8px; background: transparent; color: %3; }
QLineEdit:focus { border: 2px solid %4; }
QPushButton[filled="true"] { background: %5; color: %6; border: none; border-radius: 18px; padding: 8px 20px; }
QPushButton[filled="true"]:disabled { background: %7; }
QPushButton[flat="true"] { border: none; padding: 8px 12px; color: %13; }
QScrollBar:vertical, QScrollBar:horizontal { background: transparent; width: 10px; height: 10px; }
QScrollBar::handle { background: %8; border-radius: 4px; min-height: 24px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { color: %9; }
)"_s.arg(css(dialogBackground), css(inputLabel), css(onSurface), css(focusRing), css(primary), css(onPrimary),
           css(withAlpha(primary, 97)), css(scrollbarThumb), css(divider), css(dialogContent), titleSelector,
           css(dialogTitle), css(primaryText))
        + componentStyleSheet();
}

QString AppTheme::componentStyleSheet() const
{
    // The shared components (view/components) and the roles that views give their controls through the
    // "role" property instead of style sheets of their own. {name} stands for a colour of the theme.
    QString sheet = uR"(
QDialog[customFrame="true"] { background: transparent; }
QLabel[role="sharedDialogTitle"] { font-size: 25px; font-weight: 400; color: {onSecondary}; }
QLabel[role="sharedDialogTitleBold"] { font-size: 25px; font-weight: 700; color: {onSecondary}; }
QLabel[role="titleBarTitle"] { font-size: {titleMediumSize}px; font-weight: {titleMediumWeight}; color: {onTitleBar}; }
QWidget[role="titleBar"] { background: {titleBar}; }
QLabel[role="onSecondary"], QCheckBox[role="onSecondary"] { color: {onSecondary}; }
QLabel[role="onSurface"] { color: {onSurface}; }
QLabel[role="onSurfaceVariant"] { color: {onSurfaceVariant}; }
QLabel[role="hint"] { color: {hint}; }
QLabel[role="error"] { color: {error}; }
QLabel[role="link"] { color: {primaryText}; text-decoration: underline; }
QLabel[role="largeBody"] { font-size: 15px; color: {onSecondary}; }
QLabel[role="caption"] { font-size: {bodySmallSize}px; color: {caption}; }
QLabel[role="badge"] { font-size: 10px; font-weight: 600; color: {badgeText}; background: {badgeBackground};
    border-radius: 4px; padding: 1px 5px; }
QPushButton[role="dialogButton"] { background: {dialogButtonFace}; color: {onSurface}; border: 1px solid {outline};
    border-radius: 5px; padding: 7px 18px; }
QPushButton[role="dialogButton"]:hover { background: {buttonHover}; }
QPushButton[role="dialogButton"]:pressed { background: {buttonPressed}; }
QPushButton[role="dialogButton"]:disabled { color: {disabledText}; }
QPushButton[role="textButton"] { background: transparent; border: none; border-radius: 5px; padding: 8px 12px;
    color: {textButton}; }
QPushButton[role="textButton"]:hover { background: {textButtonHover}; }
QPushButton[role="raisedButton"] { background: {raised}; color: {textButton}; border: none; border-radius: 18px;
    padding: 8px 20px; }
QPushButton[role="raisedButton"]:hover { background: {raisedHover}; }
QPushButton[role="dangerText"] { background: transparent; border: none; padding: 8px 12px; color: {error}; }
QPushButton[role="dangerFilled"] { background: {error}; color: {onPrimary}; border: none; border-radius: 18px;
    padding: 8px 20px; }
QPushButton[role="titleBarButton"] { color: {onPrimary}; background: transparent; border: none; font-size: 14px; }
QPushButton[role="titleBarButton"]:hover { background: {titleBarButtonHover}; }
QToolButton[role="iconButton"] { background: transparent; border: none; border-radius: 4px; padding: 0px; }
QToolButton[role="iconButton"]:hover { background: {iconButtonHover}; }
QLineEdit[password="true"] { lineedit-password-character: 8226; }
QWidget[role="inverseStrip"] { background: {inverseSurface}; }
QWidget[role="inverseStrip"] QCheckBox, QWidget[role="inverseStrip"] QLabel { color: {onInverseSurface}; }
)"_s;
    const QColor textButton = primaryText;
    const QList<std::pair<QString, QString>> values {
        { u"onSecondary"_s, css(onSecondary) },
        { u"onSurface"_s, css(onSurface) },
        { u"onSurfaceVariant"_s, css(onSurfaceVariant) },
        { u"hint"_s, css(withAlpha(onSurface, 179)) },
        { u"onTitleBar"_s, css(onTitleBar) },
        { u"titleBar"_s, css(titleBar) },
        { u"titleMediumSize"_s, QString::number(textTheme.titleMedium.pixelSize) },
        { u"titleMediumWeight"_s, QString::number(textTheme.titleMedium.weight) },
        { u"error"_s, css(error) },
        { u"bodySmallSize"_s, QString::number(textTheme.bodySmall.pixelSize) },
        { u"caption"_s, css(QColor(0x8A, 0x8A, 0x8A)) },
        { u"badgeText"_s, css(badgeText) },
        { u"badgeBackground"_s, css(badgeBackground) },
        { u"surfaceBright"_s, css(surfaceBright) },
        { u"outline"_s, css(withAlpha(onSurface, 128)) },
        { u"buttonHover"_s, css(blend(surfaceBright, primary, 0.16)) },
        { u"buttonPressed"_s, css(blend(surfaceBright, primary, 0.28)) },
        { u"disabledText"_s, css(withAlpha(onSurface, 77)) },
        { u"textButton"_s, css(textButton) },
        { u"textButtonHover"_s, css(withAlpha(textButton, 30)) },
        { u"raised"_s, css(blend(surface, onSurface, isDark() ? 0.12 : 0.0).lighter(isDark() ? 110 : 103)) },
        { u"raisedHover"_s, css(blend(surface, textButton, 0.15)) },
        { u"onPrimary"_s, css(onPrimary) },
        { u"primary"_s, css(primary) },
        { u"primaryText"_s, css(primaryText) },
        { u"dialogButtonFace"_s, css(dialogButtonFace) },
        { u"titleBarButtonHover"_s, css(withAlpha(onPrimary, 60)) },
        { u"iconButtonHover"_s, css(withAlpha(onSurface, 30)) },
        { u"inverseSurface"_s, css(inverseSurface) },
        { u"onInverseSurface"_s, css(onInverseSurface) },
    };
    for (const auto &[name, value] : values)
        sheet.replace(u'{' + name + u'}', value);
    return sheet;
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
        const QString path = fonts.next();
        // A face the system already has is not registered again: registering reads much of the file (its
        // character map and tables, some 250 KB a face) and the text is drawn from the system's face all the
        // same. The shipped files are named Family-Style, so the face is known without reading the file.
        const QStringList name = QFileInfo(path).completeBaseName().split(u'-');
        if (name.size() == 2 && QFontDatabase::styles(name.at(0)).contains(name.at(1))) {
            if (shippedFamily.isEmpty())
                shippedFamily = name.at(0);
            continue;
        }
        // The fonts are stored uncompressed in the program: given as they lie there, only the parts the
        // font engine reads are brought into memory, where a file name has the whole file copied.
        const QResource resource(path);
        const int id = resource.compressionAlgorithm() == QResource::NoCompression
            ? QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())))
            : QFontDatabase::addApplicationFont(path);
        if (id >= 0 && shippedFamily.isEmpty())
            shippedFamily = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    const QString family = getFontFamilyForLocale(QLocale());
    if (!shippedFamily.isEmpty() && !QFontDatabase::hasFamily(family))
        QFont::insertSubstitution(family, shippedFamily);
}
