#pragma once

#include "controller/batch/BatchTemplate.h"
#include "l10n/AppLocalizations.h"
#include "view/components/ReadableColour.h"

#include <QColor>

// The name of a risk level as the badges and the template dialog show it, in the interface language
// (the stored form, LOW, MEDIUM or HIGH, is for files only).
inline QString batchRiskText(const AppLocalizations &texts, TemplateRisk risk)
{
    switch (risk) {
    case TemplateRisk::low:
        return texts.batchRiskLow();
    case TemplateRisk::high:
        return texts.batchRiskHigh();
    case TemplateRisk::medium:
        break;
    }
    return texts.batchRiskMedium();
}

// The colour of a risk level's badge, green, orange or red, on the surface it lies on: the shade drawn
// towards the surface's text colour where the plain one would not read (the green on the dark theme).
inline QColor batchRiskColour(TemplateRisk risk, const QColor &surface, const QColor &text)
{
    const QColor plain = risk == TemplateRisk::low ? QColor(0x2E7D32)
        : risk == TemplateRisk::high               ? QColor(0xC62828)
                                                   : QColor(0xEF6C00);
    return readableColour(plain, surface, text);
}
