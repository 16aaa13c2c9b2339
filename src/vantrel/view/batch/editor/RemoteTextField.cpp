#include "view/batch/editor/RemoteTextField.h"

#include "view/batch/editor/BatchStepEditorRules.h"
#include "view/batch/editor/BatchSuggestionList.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
// A click on a row takes the focus from the field first; the list waits that long before it closes.
constexpr int kRemoteListCloseDelayMs = 200;
} // namespace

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
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        updateError();
        onTextChanged();
    });
    connect(m_edit, &QLineEdit::textEdited, this, &RemoteTextField::textEdited);
}

RemoteTextField::~RemoteTextField()
{
    // The list lives in the window, not in the field: it goes with the field.
    delete m_list;
}

void RemoteTextField::setConfiguredRemotes(const QStringList &names)
{
    if (m_remotes == names)
        return;
    m_remotes = names;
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
    return m_list && m_list->isVisible();
}

void RemoteTextField::selectRemote(const QString &name)
{
    removeList();
    m_edit->setText(name);
    m_edit->setCursorPosition(int(name.size()));
    emit textEdited(name);
}

bool RemoteTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            onTextChanged();
            break;
        case QEvent::FocusOut:
            QTimer::singleShot(kRemoteListCloseDelayMs, this, [this] {
                if (!m_edit->hasFocus())
                    removeList();
            });
            break;
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent *>(event)->key()))
                return true;
            break;
        case QEvent::ShortcutOverride:
            // Escape closes the list rather than the dialog around the field.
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

void RemoteTextField::onTextChanged()
{
    if (!m_edit->hasFocus())
        return;
    m_filtered = stepeditor::getFilteredRemotes(m_edit->text(), m_remotes);
    m_highlighted = -1;
    if (m_filtered.isEmpty())
        removeList();
    else
        showList();
}

void RemoteTextField::showList()
{
    if (m_list && m_list->parentWidget() != window())
        delete m_list;
    if (!m_list) {
        m_list = new BatchSuggestionList(m_edit);
        connect(m_list, &BatchSuggestionList::rowChosen, this, [this](int row) {
            if (row >= 0 && row < m_filtered.size())
                selectRemote(m_filtered.at(row));
        });
    }
    const QString typed = m_edit->text().trimmed();
    QList<BatchSuggestionList::Row> rows;
    for (const QString &name : std::as_const(m_filtered))
        rows.append({ name, QString(), name == typed });
    m_list->showRows(rows, m_highlighted);
}

void RemoteTextField::removeList()
{
    if (m_list)
        m_list->hide();
}

bool RemoteTextField::handleKey(int key)
{
    if (!isListOpen() || m_filtered.isEmpty())
        return false;
    return handleSuggestionKey(
        key, m_highlighted, int(m_filtered.size()),
        { [this] { showList(); }, [this](int row) { selectRemote(m_filtered.at(row)); }, [this] { removeList(); } });
}

void RemoteTextField::updateError()
{
    const QString error = errorText();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}
