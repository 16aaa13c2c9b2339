#pragma once

#include "controller/batch/BatchEditorStep.h"
#include "view/batch/editor/BatchStepEditorRules.h"
#include "view/batch/editor/BatchSuggestionList.h"

#include <QList>
#include <QWidget>

class BatchSuggestionDriver;
class QLabel;
class QLineEdit;

// The step editor's field for a value that may hold variable references ("{{current_date}}",
// "{{step1.full_path}}"): while a reference is typed it offers the matching names in a list under the
// field and inserts the chosen one at the cursor; the invalid references of its text are shown under it.
// Earlier steps' outputs are offered only when the field's parameter may take them. The caller owns the
// value: it is told of every change and sets the text back with setText.
class VariableAutocompleteField : public QWidget
{
    Q_OBJECT

public:
    // parameterKey: the step parameter the field fills ("path", "src_path", "pattern", ...).
    explicit VariableAutocompleteField(const QString &parameterKey, QWidget *parent = nullptr);

    // The workspace's steps and the index of the edited one, for suggestions and validation.
    void setSteps(const QList<BatchEditorStep> &steps, int editedIndex);
    void setPlaceholderText(const QString &hint);
    // Replaces the text when it differs, cursor at the end.
    void setText(const QString &text);
    QString text() const;
    // A further error line from the caller (a path the engine would refuse), shown first; empty for none.
    void setExtraError(const QString &error);

    // Seen by tests: the list of offers, which floats in the window apart from the field, and its highlighted
    // row, which is only painted as a tint.
    bool isListOpen() const;
    QList<stepeditor::VarSuggestion> suggestions() const { return m_suggestions; }
    int highlightedIndex() const;

    // By value: the suggestion comes from m_suggestions, which the text's change recomputes.
    void insertSuggestion(stepeditor::VarSuggestion suggestion);

Q_SIGNALS:
    void textEdited(const QString &text);

private:
    void onTextChanged();
    QList<BatchSuggestionList::Row> offeredRows() const;
    void updateErrors();

    bool m_stepOutputsAllowed = true;
    QLineEdit *m_edit = nullptr;
    QLabel *m_error = nullptr;
    BatchSuggestionDriver *m_driver = nullptr;
    QList<BatchEditorStep> m_steps;
    int m_editedIndex = 0;
    QString m_extraError;
    QList<stepeditor::VarSuggestion> m_suggestions;
};
