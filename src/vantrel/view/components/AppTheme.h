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
    // Roles the theme leaves unset, at their fallbacks: inverse-surface is on-surface, on-inverse-surface
    // is surface, on-surface-variant is on-surface.
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor onSurfaceVariant;
    // Icons that are not coloured otherwise.
    QColor icon;
    // The title bar of the choice and message dialogs: white in the light theme; in the dark theme a
    // dark bar, so that the title (on-secondary, white there) stays readable.
    QColor titleBar;
    QColor onTitleBar;
    // The explorer's panes (file list, folder tree, photo grid) under their on-surface text: the bright
    // surface in the light theme. The dark theme's bright surface (grey 600) carries that text at about
    // 3.5:1 only, so there the panes take a darker grey that keeps it above 4.5:1, hovered rows included.
    QColor paneSurface;
    // Warnings (the too-many-open-files dialog) and links in dialogs.
    QColor warning;
    QColor link;
    // The theme colour as text (links, text and flat buttons, the job editor's steps): the primary, made lighter in
    // the dark theme or darker in the light one as far as it needs to read at 4.5:1 on the dialogs' surface and the
    // page's background.
    QColor primaryText;
    // The plain dialog buttons' face (Close, Cancel): the bright surface, darkened in the dark theme as far as its
    // on-surface text needs to read at 4.5:1.
    QColor dialogButtonFace;

    // Input fields: label and hint, the label once it floats, and the focused outline.
    QColor inputLabel;
    QColor inputFloatingLabel;
    QColor focusedBorder;
    // The ring round the control that the keyboard's focus is on (showFocusRings): the focused outline, drawn
    // towards the text colour as far as it needs to stand out on the surfaces.
    QColor focusRing;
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

    // The part of styleSheet() for the shared components and the "role" property of controls.
    QString componentStyleSheet() const;

    bool isDark() const { return brightness == Global::Brightness::dark; }

    // The theme in force in this process: the one applyAppTheme() applied last (the light Blue
    // theme before). Views that paint themselves read their colours here when they paint.
    static const AppTheme &current();
};

// Makes the theme the one in force: its palette, style sheet and font for every widget, and
// AppTheme::current() for the views that paint themselves. Widgets repaint on the palette change.
void applyAppTheme(const AppTheme &theme);

// The colour at an opacity of alpha out of 255.
QColor withAlpha(QColor colour, int alpha);

// The theme of the given brightness for a theme colour (ARGB); a colour that has no scheme
// gives the Blue one.
AppTheme createTheme(quint32 themeColor, Global::Brightness brightness, const QLocale &locale);

// Makes the fonts shipped in the resources known and lets the interface's family name resolve
// to them where that family is not installed. Call once the GUI application exists.
void registerAppFonts();
