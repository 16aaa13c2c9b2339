#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QListWidget;

// The list under a step-editor field that offers texts to take: it floats over the window just below the
// field, never takes the focus (typing goes on in the field) and reports the row a click chose. It stays
// under the field when a scroll area around the field scrolls, and closes when the field scrolls out of sight.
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

Q_SIGNALS:
    void rowChosen(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void watchAncestors();

    QPointer<QWidget> m_anchor;
    // The widgets between the field and the window: a scroll area moves one of them, not the field.
    QList<QPointer<QWidget>> m_ancestors;
    QListWidget *m_list = nullptr;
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
