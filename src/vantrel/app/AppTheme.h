#pragma once

#include "util/FontUtil.h"
#include "util/Global.h"

#include <QColor>
#include <QLocale>
#include <QPalette>
#include <QString>

// The colour roles, font and component styles of one brightness of the application's theme,
// built from the theme colour setting. Views read the roles by name; the palette and the style
// sheet carry them to Qt's own widgets.
struct AppTheme
{
    // Set to true on the label that carries a dialog's title: it takes the headline style, the
    // dialog's other labels the body style.
    static constexpr const char *dialogTitleProperty = "dialogTitle";

    Global::Brightness brightness = Global::Brightness::light;

    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor onSecondaryFixed;
    QColor surfaceBright;
    QColor surfaceContainer;
    QColor background;
    QColor onBackground;

    // Input fields: label and hint, the label once it floats, and the focused outline.
    QColor inputLabel;
    QColor inputFloatingLabel;
    QColor focusedBorder;
    QColor badgeBackground;
    QColor badgeText;
    QColor dialogBackground;
    QColor dialogBarrier;
    int dialogCornerRadius = 12;
    QColor scrollbarThumb;
    QColor divider;

    QString fontFamily;
    TextTheme textTheme;
    TextStyle dialogTitle;
    TextStyle dialogContent;

    QPalette palette() const;
    QString styleSheet() const;
};

// The theme of the given brightness for a theme colour (ARGB); a colour that has no scheme
// gives the Blue one.
AppTheme createTheme(quint32 themeColor, Global::Brightness brightness, const QLocale &locale);

// Makes the fonts shipped in the resources known and lets the interface's family name resolve
// to them where that family is not installed. Call once the GUI application exists.
void registerAppFonts();
