#pragma once

#include <QList>
#include <QMap>
#include <QtGlobal>

// The colours from which the light and the dark theme of one theme colour are built, as
// 32-bit ARGB values. The table is made on first use and never changes.
struct ThemeColorScheme
{
    quint32 lightPrimary;
    quint32 lightOnPrimary;
    quint32 lightSecondary;
    quint32 lightOnSecondary;
    quint32 lightSurface;
    quint32 lightAccent;
    quint32 darkPrimary;
    quint32 darkOnPrimary;
    quint32 darkSecondary;
    quint32 darkOnSecondary;
    quint32 darkAccent;

    static constexpr quint32 orange = 0xFFFF9800;
    static constexpr quint32 blue = 0xFF2196F3;
    static constexpr quint32 red = 0xFFF44336;
    static constexpr quint32 purple = 0xFF9C27B0;
    static constexpr quint32 cyan = 0xFF00BCD4;
    static constexpr quint32 green = 0xFF4CAF50;
    static constexpr quint32 yellow = 0xFFFFEB3B;

    // Keyed by the ARGB value of the theme colour (the palette's shade 500).
    static const QMap<quint32, ThemeColorScheme> &themeColorSchemes();
    // The scheme of the theme colour; Blue for a colour that is not in the table.
    static const ThemeColorScheme &forColor(quint32 argb);

    bool operator==(const ThemeColorScheme &) const = default;
};
