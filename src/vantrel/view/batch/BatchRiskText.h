#pragma once

#include "controller/batch/BatchTemplate.h"
#include "l10n/AppLocalizations.h"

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
