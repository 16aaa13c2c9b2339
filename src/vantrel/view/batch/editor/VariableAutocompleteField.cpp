#include "view/batch/editor/VariableAutocompleteField.h"

#include "view/batch/editor/BatchSuggestionList.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kVariableListCloseDelayMs = 200;
constexpr int kVariableErrorLines = 3;
} // namespace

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
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        updateErrors();
        onTextChanged();
    });
    connect(m_edit, &QLineEdit::cursorPositionChanged, this, &VariableAutocompleteField::onTextChanged);
    connect(m_edit, &QLineEdit::selectionChanged, this, &VariableAutocompleteField::onTextChanged);
    connect(m_edit, &QLineEdit::textEdited, this, &VariableAutocompleteField::textEdited);
}

VariableAutocompleteField::~VariableAutocompleteField()
{
    // The list lives in the window, not in the field: it goes with the field.
    delete m_list;
}

void VariableAutocompleteField::setSteps(const QList<BatchEditorStep> &steps, int editedIndex)
{
    m_steps = steps;
    m_editedIndex = editedIndex;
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

QString VariableAutocompleteField::errorText() const
{
    return m_error->text();
}

bool VariableAutocompleteField::isListOpen() const
{
    return m_list && m_list->isVisible();
}

void VariableAutocompleteField::insertSuggestion(const stepeditor::VarSuggestion &suggestion)
{
    removeList();
    const int cursor = m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
    const stepeditor::TextWithCursor next = stepeditor::insertSuggestion(m_edit->text(), cursor, suggestion);
    {
        // Text and cursor go in together: the list is computed once, for the final cursor.
        const QSignalBlocker blocker(m_edit);
        m_edit->setText(next.text);
        m_edit->setCursorPosition(next.cursor);
    }
    updateErrors();
    onTextChanged();
    emit textEdited(next.text);
}

bool VariableAutocompleteField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusOut:
            QTimer::singleShot(kVariableListCloseDelayMs, this, [this] {
                if (!m_edit->hasFocus())
                    removeList();
            });
            break;
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent *>(event)->key()))
                return true;
            break;
        case QEvent::ShortcutOverride:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && isListOpen()) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VariableAutocompleteField::onTextChanged()
{
    m_highlighted = -1;
    if (!m_edit->hasFocus() || m_edit->hasSelectedText()) {
        m_suggestions.clear();
        removeList();
        return;
    }
    m_suggestions = stepeditor::computeSuggestions(m_edit->text(), m_edit->cursorPosition(), m_steps, m_editedIndex,
                                                   m_stepOutputsAllowed);
    if (m_suggestions.isEmpty())
        removeList();
    else
        showList();
}

void VariableAutocompleteField::showList()
{
    if (m_list && m_list->parentWidget() != window())
        delete m_list;
    if (!m_list) {
        m_list = new BatchSuggestionList(m_edit);
        connect(m_list, &BatchSuggestionList::rowChosen, this, [this](int row) {
            if (row >= 0 && row < m_suggestions.size())
                insertSuggestion(m_suggestions.at(row));
        });
    }
    QList<BatchSuggestionList::Row> rows;
    for (const stepeditor::VarSuggestion &suggestion : std::as_const(m_suggestions))
        rows.append({ suggestion.label, suggestion.description, false });
    m_list->showRows(rows, m_highlighted);
}

void VariableAutocompleteField::removeList()
{
    if (m_list)
        m_list->hide();
}

bool VariableAutocompleteField::handleKey(int key)
{
    if (!isListOpen() || m_suggestions.isEmpty())
        return false;
    return handleSuggestionKey(key, m_highlighted, int(m_suggestions.size()),
                               { [this] { showList(); }, [this](int row) { insertSuggestion(m_suggestions.at(row)); },
                                 [this] { removeList(); } });
}

void VariableAutocompleteField::updateErrors()
{
    QStringList lines;
    if (!m_extraError.isEmpty())
        lines << m_extraError;
    lines << stepeditor::getValidationErrors(m_edit->text(), m_steps, m_editedIndex);
    lines = lines.mid(0, kVariableErrorLines);
    const QString text = lines.join(u'\n');
    if (m_error->text() != text)
        m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}
