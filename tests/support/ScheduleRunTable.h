#pragma once

#include <QString>
#include <QTableWidget>
#include <QWidget>

// The time a schedule's run table shows for run i (1 to 10), for GUI tests: the cell beside the run's number,
// as the user reads it.
inline QString scheduleRunTime(const QWidget *view, int run)
{
    auto *table = view->findChild<QTableWidget *>(QStringLiteral("runTable"));
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *number = table->item(row, 0);
        if (number && number->text() == QString::number(run))
            return table->item(row, 1) ? table->item(row, 1)->text() : QString();
    }
    return QStringLiteral("(no row numbered %1)").arg(run);
}
