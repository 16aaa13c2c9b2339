#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QListWidget;

// The list under a step-editor field that offers texts to take: it floats over the window just below the
// field, never takes the focus (typing goes on in the field) and reports the row a click chose.
class BatchSuggestionList : public QFrame
{
    Q_OBJECT

public:
    struct Row
    {
        QString label;
        QString description;
        bool emphasised = false;
    };

    // anchor: the field the list stays under; the list lives in the field's window.
    explicit BatchSuggestionList(QWidget *anchor);

    void showRows(const QList<Row> &rows, int highlighted);
    int rowCount() const;
    int highlighted() const;
    QString rowLabel(int row) const;
    QListWidget *list() const { return m_list; }

Q_SIGNALS:
    void rowChosen(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_anchor;
    QListWidget *m_list = nullptr;
    int m_highlighted = -1;
};

// What a field does with a key while its suggestion list is open: Down and Up move the highlight over the
// count rows and show the list again, Enter takes the highlighted row (without one the key goes on to the
// field), Escape closes the list. Answers whether the key was used.
struct SuggestionKeyActions
{
    std::function<void()> show;
    std::function<void(int row)> choose;
    std::function<void()> close;
};
bool handleSuggestionKey(int key, int &highlighted, int count, const SuggestionKeyActions &actions);
