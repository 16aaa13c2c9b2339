#pragma once

#include "view/batch/editor/BatchSuggestionList.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;

// What the step editor's fields with offers share: the list under the field's line edit (made on first use,
// in the field's window, and gone with the driver), its highlighted row, the keys while it is open
// (handleSuggestionKey; Escape is kept from the dialog around the field while it closes the list) and its
// closing a moment after the edit loses the focus, since a click on a row takes the focus first. The field
// says which rows it offers and what choosing one does.
class BatchSuggestionDriver : public QObject
{
    Q_OBJECT

public:
    struct Field
    {
        // The rows offered now, in the order the field chooses them by.
        std::function<QList<BatchSuggestionList::Row>()> rows;
        std::function<void(int row)> choose;
        // Optional: the edit took the focus.
        std::function<void()> focusIn;
    };

    BatchSuggestionDriver(QLineEdit *edit, Field field, QObject *parent);
    ~BatchSuggestionDriver() override;

    // Shows the rows offered now with none highlighted, or closes the list when there are none.
    void refresh();
    void close();
    bool isOpen() const;
    // Seen by tests: the fields' highlighted row, which is only painted as a tint.
    int highlighted() const { return m_highlighted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(const QList<BatchSuggestionList::Row> &rows);
    bool handleKey(int key);

    QLineEdit *m_edit;
    Field m_field;
    QPointer<BatchSuggestionList> m_list;
    int m_highlighted = -1;
};
