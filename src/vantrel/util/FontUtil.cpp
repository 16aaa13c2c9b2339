/*
 * Supplies the interface's font family and its text sizes and weights as fixed values; the locale
 * passed in has no influence on either.
 */
#include "util/FontUtil.h"

using namespace Qt::Literals::StringLiterals;

QString getFontFamilyForLocale(const QLocale &locale)
{
    Q_UNUSED(locale)
    return u"Poppins"_s;
}

TextTheme getTextThemeForLocale(const QLocale &locale)
{
    Q_UNUSED(locale)
    constexpr int regular = 400;
    constexpr int medium = 500;
    // Each style starts at TextStyle's defaults, 14 pixels and weight 400, so one left out below
    // would keep those without any error.
    TextTheme theme;
    theme.displayLarge = { 57, regular };
    theme.displayMedium = { 45, regular };
    theme.displaySmall = { 36, regular };
    theme.headlineLarge = { 32, regular };
    theme.headlineMedium = { 28, regular };
    theme.headlineSmall = { 24, regular };
    theme.titleLarge = { 22, regular };
    theme.titleMedium = { 16, medium };
    theme.titleSmall = { 14, medium };
    theme.bodyLarge = { 16, regular };
    theme.bodyMedium = { 14, regular };
    theme.bodySmall = { 12, regular };
    theme.labelLarge = { 14, medium };
    theme.labelMedium = { 12, medium };
    theme.labelSmall = { 11, medium };
    return theme;
}
