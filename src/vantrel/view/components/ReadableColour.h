#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

// The contrast ratio of two opaque colours by their relative luminance: 1 (the same) to 21 (black on white).
inline double colourContrast(const QColor &one, const QColor &other)
{
    const auto luminance = [](const QColor &colour) {
        const auto channel
            = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The colour, drawn towards another (the text colour of its surface) as far as it needs to read on its
// background at 4.5:1: a signal colour keeps its hue where it reads, and turns lighter on a dark surface or
// darker on a light one where it does not.
inline QColor readableColour(const QColor &colour, const QColor &background, const QColor &towards)
{
    QColor shown = colour;
    for (int step = 1; step <= 20 && colourContrast(shown, background) < 4.5; ++step) {
        const double share = step / 20.0;
        shown = QColor::fromRgbF(float(colour.redF() * (1 - share) + towards.redF() * share),
                                 float(colour.greenF() * (1 - share) + towards.greenF() * share),
                                 float(colour.blueF() * (1 - share) + towards.blueF() * share));
    }
    return shown;
}
