/*
 * Keeps two panel slots and a panel count in file-wide statics, through which the other functions
 * here find a panel and read its location.
 */
#include "view/components/ExplorerPanel.h"

#include <QPointer>
#include <QWidget>

namespace {

// A QPointer turns null by itself when its widget is deleted, so panels need not sign off.
QPointer<QWidget> s_placedPanels[2];
int s_activePanelCount = 1;

} // namespace

ExplorerPanel *ExplorerPanel::at(int panelIndex)
{
    if (panelIndex < 0 || panelIndex >= 2)
        return nullptr;
    // ExplorerPanel does not derive from QWidget, so this casts across to it; an empty slot or a
    // widget of another class gives null.
    return dynamic_cast<ExplorerPanel *>(s_placedPanels[panelIndex].data());
}

void ExplorerPanel::place(int panelIndex, QWidget *panel)
{
    if (panelIndex >= 0 && panelIndex < 2)
        s_placedPanels[panelIndex] = panel;
}

int ExplorerPanel::activeCount()
{
    return s_activePanelCount;
}

void ExplorerPanel::setActiveCount(int count)
{
    s_activePanelCount = count;
}

std::optional<PanelLocation> ExplorerPanel::locationAt(int panelIndex)
{
    const ExplorerPanel *panel = at(panelIndex);
    if (!panel)
        return std::nullopt;
    return panel->currentLocation();
}

std::pair<PanelLocation, PanelLocation> ExplorerPanel::compareSides(int panelCount)
{
    const PanelLocation left = locationAt(0).value_or(PanelLocation {});
    return { left, panelCount >= 2 ? locationAt(1).value_or(PanelLocation {}) : left };
}

std::pair<PanelLocation, PanelLocation> ExplorerPanel::batchDefaults()
{
    return { locationAt(0).value_or(PanelLocation {}), locationAt(1).value_or(PanelLocation {}) };
}
