#pragma once

#include "controller/batch/BatchEditorStep.h"
#include "controller/batch/BatchEditorTabs.h"

#include <QList>
#include <QWidget>

// The content of one step-editor tab inside the batch workspace. The workspace keeps the steps; the
// content shows one of them and reports each change the user makes, which the workspace takes into its
// list and answers with showStep again.
class BatchStepTabContent : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows tab of steps[index]; called again after every change of the workspace's steps.
    virtual void showStep(const QList<BatchEditorStep> &steps, int index, EditorTab tab) = 0;

Q_SIGNALS:
    void stepEdited(int index, const BatchEditorStep &step);
};
