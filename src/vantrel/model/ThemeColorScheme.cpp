/*
 * Builds one fixed table of colour schemes, keyed by theme colour, and looks schemes up in it.
 * Both functions return references into that static table, so they stay valid while the program
 * runs.
 */
#include "model/ThemeColorScheme.h"

namespace {

// The seven colours that every scheme shares; only the primaries and secondaries differ.
constexpr ThemeColorScheme scheme(quint32 lightPrimary, quint32 lightSecondary, quint32 darkPrimary,
                                  quint32 darkSecondary)
{
    // Filled by position: the first six values are the light fields, the last five the dark ones.
    // Reordering the struct's fields would swap colours without a compile error.
    return { lightPrimary, 0xFFFFFFFF, lightSecondary, 0xFF000000, 0xFFECECEC, 0xFFBDBDBD,
             darkPrimary,  0xFFECECEC, darkSecondary,  0xFFFFFFFF, 0xFFBDBDBD };
}

} // namespace

const QMap<quint32, ThemeColorScheme> &ThemeColorScheme::themeColorSchemes()
{
    static const QMap<quint32, ThemeColorScheme> schemes {
        { orange, scheme(0xFFFF9012, 0xFFF5BE43, 0xFFF57C00, 0xFFFFA726) },
        { blue, scheme(0xFF42A5F5, 0xFF90CAF9, 0xFF1976D2, 0xFF42A5F5) },
        { red, scheme(0xFFEF5350, 0xFFEF9A9A, 0xFFD32F2F, 0xFFEF5350) },
        { purple, scheme(0xFFAB47BC, 0xFFCE93D8, 0xFF7B1FA2, 0xFFAB47BC) },
        { cyan, scheme(0xFF26C6DA, 0xFF80DEEA, 0xFF0097A7, 0xFF26C6DA) },
        { green, scheme(0xFF4CAF50, 0xFFA5D6A7, 0xFF388E3C, 0xFF66BB6A) },
        { yellow, scheme(0xFFFBC02D, 0xFFFFEB3B, 0xFFF57F17, 0xFFFBC02D) },
    };
    return schemes;
}

const ThemeColorScheme &ThemeColorScheme::forColor(quint32 argb)
{
    const auto &schemes = themeColorSchemes();
    const auto it = schemes.constFind(argb);
    // The fallback dereferences its result unchecked, so the table must keep its blue entry.
    return it != schemes.constEnd() ? *it : *schemes.constFind(blue);
}
