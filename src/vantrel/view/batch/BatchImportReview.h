#pragma once

#include "controller/batch/BatchFile.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace BatchImportReview {

// Steps of an imported file that would make rclone run a program or read another configuration, or that
// hold on-the-fly remotes or connection strings, are named to the user before the import is taken: true
// when there are none or the user agrees.
QCoro::Task<bool> confirmRiskyImport(QWidget *parent, BatchFileContent content);

// The lines of steps that may not run yet, for the workspace's refusal of Run.
QString runRefusalText(const QWidget *context, const QList<BatchEditorStep> &steps);

} // namespace BatchImportReview
