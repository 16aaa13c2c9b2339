#include "view/components/ExplorerPanel.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget> s_placedPanels[2];
int s_activePanelCount = 1;

} // namespace

ExplorerPanel *ExplorerPanel::at(int panelIndex)
{
    if (panelIndex < 0 || panelIndex >= 2)
        return nullptr;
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
