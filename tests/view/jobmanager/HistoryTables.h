#pragma once

#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobHistoryModel.h"
#include "view/jobmanager/JobHistoryTable.h"

#include <QStackedWidget>
#include <QTableView>

#include <algorithm>

// Reads the history window as it is on screen: a table per tab, in the tabs' order, and each table's
// model as its view shows it.
inline QList<JobHistoryTable *> historyTables(const JobHistoryDlg &dialog)
{
    // The stack raises the table it shows, so the order of the children is not the tabs' order.
    QList<JobHistoryTable *> tables = dialog.findChildren<JobHistoryTable *>();
    const auto place = [](const JobHistoryTable *table) {
        const auto *stack = qobject_cast<const QStackedWidget *>(table->parentWidget());
        return stack ? stack->indexOf(table) : -1;
    };
    std::sort(tables.begin(), tables.end(),
              [&place](const JobHistoryTable *a, const JobHistoryTable *b) { return place(a) < place(b); });
    return tables;
}

inline QTableView *historyView(const JobHistoryTable *table)
{
    return table ? table->findChild<QTableView *>(QStringLiteral("jobHistoryTable")) : nullptr;
}

inline JobHistoryModel *historyModel(const JobHistoryTable *table)
{
    QTableView *view = historyView(table);
    return view ? qobject_cast<JobHistoryModel *>(view->model()) : nullptr;
}
