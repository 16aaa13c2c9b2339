#pragma once

#include <QLocale>
#include <QString>

// The font family of the interface: "Poppins" for every interface language. Where Poppins is
// not installed the family name resolves to the font shipped in the resources (see
// registerAppFonts in the GUI).
QString getFontFamilyForLocale(const QLocale &locale);
