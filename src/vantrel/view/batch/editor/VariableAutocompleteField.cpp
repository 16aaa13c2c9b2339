/*
 * Recomputes the suggestions when the text, the cursor or the selection changes and tells the
 * driver, which pulls them back through offeredRows(). A chosen row is merged into the text by the
 * step editor rules; then errors and suggestions are computed again and the caller is told. The
 * error label joins the caller's own error with the validation errors of the text.
 */
#include "view/batch/editor/VariableAutocompleteField.h"

#include "view/batch/editor/BatchSuggestionDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kVariableErrorLines = 3;
} // namespace

// Whether step outputs are offered is settled here from the parameter key and stays so for the
// field's lifetime.
VariableAutocompleteField::VariableAutocompleteField(const QString &parameterKey, QWidget *parent)
    : QWidget(parent)
    , m_stepOutputsAllowed(stepeditor::parameterTakesStepOutputs(parameterKey))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"variableEdit"_s);
    layout->addWidget(m_edit);
    m_error = new QLabel(this);
    m_error->setObjectName(u"variableErrors"_s);
    m_error->setProperty("role", u"error"_s);
    m_error->setWordWrap(true);
    m_error->setVisible(false);
    layout->addWidget(m_error);
    // The row number indexes m_suggestions, so offeredRows() must keep its order. The empty last
    // entry means that gaining the focus alone triggers nothing here.
    m_driver = new BatchSuggestionDriver(
        m_edit, { [this] { return offeredRows(); }, [this](int row) { insertSuggestion(m_suggestions.at(row)); }, {} },
        this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        updateErrors();
        onTextChanged();
    });
    // The cursor can enter or leave a reference without any typing, so its moves recompute the
    // offers too.
    connect(m_edit, &QLineEdit::cursorPositionChanged, this, &VariableAutocompleteField::onTextChanged);
    connect(m_edit, &QLineEdit::selectionChanged, this, &VariableAutocompleteField::onTextChanged);
    connect(m_edit, &QLineEdit::textEdited, this, &VariableAutocompleteField::textEdited);
}

void VariableAutocompleteField::setSteps(const QList<BatchEditorStep> &steps, int editedIndex)
{
    m_steps = steps;
    m_editedIndex = editedIndex;
    // The same text can become valid or invalid when the steps around it change.
    updateErrors();
}

void VariableAutocompleteField::setPlaceholderText(const QString &hint)
{
    m_edit->setPlaceholderText(hint);
}

void VariableAutocompleteField::setText(const QString &text)
{
    if (m_edit->text() == text)
        return;
    m_edit->setText(text);
    m_edit->setCursorPosition(int(text.size()));
}

QString VariableAutocompleteField::text() const
{
    return m_edit->text();
}

void VariableAutocompleteField::setExtraError(const QString &error)
{
    if (m_extraError == error)
        return;
    m_extraError = error;
    updateErrors();
}

bool VariableAutocompleteField::isListOpen() const
{
    return m_driver->isOpen();
}

int VariableAutocompleteField::highlightedIndex() const
{
    return m_driver->highlighted();
}

void VariableAutocompleteField::insertSuggestion(stepeditor::VarSuggestion suggestion)
{
    m_driver->close();
    // With a selection the insertion counts from its start, wherever the cursor stands: characters
    // 4 to 9 selected give 4.
    const int cursor = m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
    const stepeditor::TextWithCursor next = stepeditor::insertSuggestion(m_edit->text(), cursor, suggestion);
    {
        // Text and cursor go in together: the list is computed once, for the final cursor.
        const QSignalBlocker blocker(m_edit);
        m_edit->setText(next.text);
        m_edit->setCursorPosition(next.cursor);
    }
    // The blocker held back textChanged, so its two calls are made here. textEdited is emitted by
    // hand because QLineEdit does not send it for setText().
    updateErrors();
    onTextChanged();
    Q_EMIT textEdited(next.text);
}

void VariableAutocompleteField::onTextChanged()
{
    // Clearing the suggestions is what closes the list: refresh() then finds no rows to show.
    if (!m_edit->hasFocus() || m_edit->hasSelectedText())
        m_suggestions.clear();
    else
        m_suggestions = stepeditor::computeSuggestions(m_edit->text(), m_edit->cursorPosition(), m_steps, m_editedIndex,
                                                       m_stepOutputsAllowed);
    m_driver->refresh();
}

QList<BatchSuggestionList::Row> VariableAutocompleteField::offeredRows() const
{
    QList<BatchSuggestionList::Row> rows;
    for (const stepeditor::VarSuggestion &suggestion : std::as_const(m_suggestions))
        rows.append({ suggestion.label, suggestion.description, false });
    return rows;
}

void VariableAutocompleteField::updateErrors()
{
    QStringList lines;
    if (!m_extraError.isEmpty())
        lines << m_extraError;
    lines << stepeditor::getValidationErrors(m_edit->text(), m_steps, m_editedIndex);
    // The caller's error went in first, so the cut cannot drop it: with it and four validation
    // errors, two of the four are shown.
    lines = lines.mid(0, kVariableErrorLines);
    const QString text = lines.join(u'\n');
    if (m_error->text() != text)
        m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}
