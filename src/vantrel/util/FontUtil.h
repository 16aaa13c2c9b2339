#pragma once

#include <QLocale>
#include <QString>

// The font family of the interface: "Poppins" for every interface language. Where Poppins is
// not installed the family name resolves to the font shipped in the resources (see
// registerAppFonts in the GUI).
QString getFontFamilyForLocale(const QLocale &locale);

// One text style: its size in logical pixels and its weight on the 100 to 900 scale.
struct TextStyle
{
    int pixelSize = 14;
    int weight = 400;

    bool operator==(const TextStyle &) const = default;
};

// The sizes and weights of the interface's text styles, by their Material Design 3 names.
struct TextTheme
{
    TextStyle displayLarge;
    TextStyle displayMedium;
    TextStyle displaySmall;
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;

    bool operator==(const TextTheme &) const = default;
};

// Material Design 3's default text styles, the same for every interface language; both
// brightnesses of the theme use them.
TextTheme getTextThemeForLocale(const QLocale &locale);
