/*
 * Filters the configured remotes by the typed text into m_filtered, which the suggestion driver
 * reads back as rows and which a chosen row number indexes. A change of text first updates the
 * error line and then, if the edit has the focus, refilters and refreshes the list. User edits and
 * choices are reported through textEdited, while setText stays silent towards the caller.
 */
#include "view/batch/editor/RemoteTextField.h"

#include "view/batch/editor/BatchStepEditorRules.h"
#include "view/batch/editor/BatchSuggestionDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

RemoteTextField::RemoteTextField(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"remoteEdit"_s);
    m_edit->setClearButtonEnabled(false);
    layout->addWidget(m_edit);
    m_error = new QLabel(this);
    m_error->setObjectName(u"remoteError"_s);
    m_error->setProperty("role", u"error"_s);
    m_error->setVisible(false);
    layout->addWidget(m_error);
    // The row number is an index into m_filtered, so offeredRows() has to keep that list's order
    // and length.
    m_suggestions = new BatchSuggestionDriver(m_edit,
                                              { [this] { return offeredRows(); },
                                                [this](int row) { selectRemote(m_filtered.at(row)); },
                                                [this] { onTextChanged(); } },
                                              this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        updateError();
        onTextChanged();
    });
    connect(m_edit, &QLineEdit::textEdited, this, &RemoteTextField::textEdited);
}

void RemoteTextField::setConfiguredRemotes(const QStringList &names)
{
    if (m_remotes == names)
        return;
    m_remotes = names;
    // The error can change with the names at once; the offers are filtered anew at the next text
    // change or focus.
    updateError();
}

void RemoteTextField::setPlaceholderText(const QString &hint)
{
    m_edit->setPlaceholderText(hint);
}

void RemoteTextField::setText(const QString &text)
{
    if (m_edit->text() == text)
        return;
    m_edit->setText(text);
    m_edit->setCursorPosition(int(text.size()));
}

QString RemoteTextField::text() const
{
    return m_edit->text();
}

QString RemoteTextField::errorText() const
{
    return stepeditor::getRemoteError(m_edit->text(), m_remotes);
}

bool RemoteTextField::isListOpen() const
{
    return m_suggestions->isOpen();
}

int RemoteTextField::highlightedIndex() const
{
    return m_suggestions->highlighted();
}

void RemoteTextField::selectRemote(QString name)
{
    {
        // The chosen name goes in without offering itself again: the list stays closed until the user types,
        // rather than covering the fields below.
        const QSignalBlocker blocker(m_edit);
        m_edit->setText(name);
        m_edit->setCursorPosition(int(name.size()));
    }
    // The blocked signal kept the textChanged handler from running, so its work is done here,
    // except for the refresh that would open the list again.
    m_filtered = stepeditor::getFilteredRemotes(name, m_remotes);
    updateError();
    m_suggestions->close();
    Q_EMIT textEdited(name);
}

void RemoteTextField::onTextChanged()
{
    // A setText() from the caller also ends up here, and must not open a list under a field the
    // user is not in.
    if (!m_edit->hasFocus())
        return;
    m_filtered = stepeditor::getFilteredRemotes(m_edit->text(), m_remotes);
    m_suggestions->refresh();
}

QList<BatchSuggestionList::Row> RemoteTextField::offeredRows() const
{
    // Spaces around the typed text do not count for the emphasis: " backup " still emphasises the
    // row "backup".
    const QString typed = m_edit->text().trimmed();
    QList<BatchSuggestionList::Row> rows;
    for (const QString &name : std::as_const(m_filtered))
        rows.append({ name, QString(), name == typed });
    return rows;
}

void RemoteTextField::updateError()
{
    const QString error = errorText();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}
