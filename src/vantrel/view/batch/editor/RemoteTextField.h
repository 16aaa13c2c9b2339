#pragma once

#include "view/batch/editor/BatchSuggestionList.h"

#include <QStringList>
#include <QWidget>

class BatchSuggestionDriver;
class QLabel;
class QLineEdit;

// The field of a step's remote name: while it has the focus it offers the configured remotes that match
// what was typed in a list under it (mouse or arrow keys, Enter, Escape), and it marks a name that is
// neither configured, nor a local path, nor a variable reference. The caller owns the value: it is told of
// every change the user makes and sets the text back with setText.
class RemoteTextField : public QWidget
{
    Q_OBJECT

public:
    explicit RemoteTextField(QWidget *parent = nullptr);

    void setConfiguredRemotes(const QStringList &names);
    void setPlaceholderText(const QString &hint);
    // Replaces the text when it differs, cursor at the end; like typing, it refilters an open list.
    void setText(const QString &text);
    QString text() const;
    QString errorText() const;
    // Seen by tests: the list of offers, which floats in the window apart from the field, and its highlighted
    // row, which is only painted as a tint.
    bool isListOpen() const;
    QStringList offeredRemotes() const { return m_filtered; }
    int highlightedIndex() const;

    // By value: the name often comes from the offered list, which setting the text refilters.
    void selectRemote(QString name);

Q_SIGNALS:
    void textEdited(const QString &text);

private:
    void onTextChanged();
    QList<BatchSuggestionList::Row> offeredRows() const;
    void updateError();

    QLineEdit *m_edit = nullptr;
    QLabel *m_error = nullptr;
    BatchSuggestionDriver *m_suggestions = nullptr;
    QStringList m_remotes;
    QStringList m_filtered;
};
