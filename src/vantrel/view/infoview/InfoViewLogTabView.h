#pragma once

#include <QWidget>

class ApiCallLogModel;
class QLabel;
class QStackedLayout;
class QTableView;

// The log tab: "No logs" while the API call log is empty, else its entries in a table, newest first.
class InfoViewLogTabView : public QWidget
{
    Q_OBJECT

public:
    explicit InfoViewLogTabView(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateShown();

    ApiCallLogModel *m_model;
    QTableView *m_table;
    QLabel *m_noLogs;
    QStackedLayout *m_stack;
};
