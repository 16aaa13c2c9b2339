/*
 * Shows one labelled text setting and turns typing into as few change callbacks as possible. An
 * edit marks the row as pending; the pause timer, Enter or loss of focus then leads to flush(),
 * and report() passes the text on unless it equals the last one reported. Values from the page
 * come in through setValue() or resetValue() and are not reported. A picked path skips the waiting
 * and is reported at once.
 */
#include "view/settings/SettingRows.h"

#include "l10n/AppLocalizations.h"
#include "util/AppLog.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/FilePicker.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the rows, so while one picker is open a browse click in another row does nothing.
bool s_pickerOpen = false;

// Clears the picker flag however the picker ends.
struct PickerOpen
{
    PickerOpen() { s_pickerOpen = true; }
    ~PickerOpen() { s_pickerOpen = false; }
};

} // namespace

// The eye button exists only on password rows and the browse button only on location rows, so code
// that touches them elsewhere must allow for null.
SettingTextRow::SettingTextRow(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto *label = new QLabel(m_options.location ? m_options.label + u':' : m_options.label, this);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", u"largeBody"_s);
    layout->addWidget(label);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    m_edit = new QLineEdit(m_options.initialText, this);
    m_edit->setObjectName(u"field"_s);
    m_edit->setAccessibleName(m_options.label);
    label->setBuddy(m_edit);
    // The initial text counts as reported: typing a letter and deleting it again causes no
    // callback.
    m_lastReported = m_options.initialText;
    if (m_options.password) {
        m_edit->setEchoMode(QLineEdit::Password);
        m_edit->setProperty("password", true);
        m_eye = new QToolButton(this);
        m_eye->setObjectName(u"eyeButton"_s);
        m_eye->setProperty("role", u"iconButton"_s);
        m_eye->setIconSize(QSize(20, 20));
        m_eye->setCursor(Qt::PointingHandCursor);
        connect(m_eye, &QToolButton::clicked, this, [this] {
            m_passwordVisible = !m_passwordVisible;
            m_edit->setEchoMode(m_passwordVisible ? QLineEdit::Normal : QLineEdit::Password);
            updateEyeIcon();
        });
        updateEyeIcon();
    }
    fieldRow->addWidget(m_edit, 10);
    if (m_eye)
        fieldRow->addWidget(m_eye);
    if (m_options.location) {
        // The browse button, or a space of its width: the fields of a page line up.
        m_browse = new QToolButton(this);
        m_browse->setObjectName(u"browseButton"_s);
        m_browse->setProperty("role", u"iconButton"_s);
        m_browse->setIcon(AppIcons::icon(u"folder"_s, QColor(0xFF, 0xC1, 0x07)));
        m_browse->setIconSize(QSize(30, 30));
        m_browse->setToolTip(AppLocalizations::of(this)->browse());
        m_browse->setCursor(Qt::PointingHandCursor);
        QSizePolicy keep = m_browse->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_browse->setSizePolicy(keep);
        m_browse->setVisible(m_options.browse != Browse::none);
        connect(m_browse, &QToolButton::clicked, this, [this] { QCoro::connect(browse(), this, [] {}); });
        fieldRow->addWidget(m_browse, 1);
    }
    layout->addLayout(fieldRow);
    if (!m_options.description.isEmpty()) {
        auto *description = new QLabel(m_options.description, this);
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setProperty("role", u"caption"_s);
        layout->addWidget(description);
    }

    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &SettingTextRow::flush);
    // Only the user's typing counts; a value the page puts in is not a change to report.
    connect(m_edit, &QLineEdit::textEdited, this, &SettingTextRow::onEdited);
    // Brings in the loss of focus; Enter is consumed by eventFilter(), which flushes by itself.
    // Without an edit before it, flush() returns at once.
    connect(m_edit, &QLineEdit::editingFinished, this, &SettingTextRow::flush);
    m_edit->installEventFilter(this);
    // Comes last because it needs the field and the browse button to exist.
    setRowEnabled(m_options.enabled);
}

bool SettingTextRow::eventFilter(QObject *watched, QEvent *event)
{
    // A dialog presses its default button on an Enter that a field leaves unused: here Enter only
    // finishes what was typed.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            flush();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString SettingTextRow::text() const
{
    return m_edit->text();
}

// Starting the running timer again puts the commit off with each key. In the other commit mode no
// timer runs and the text waits for Enter or loss of focus.
void SettingTextRow::onEdited()
{
    m_pending = true;
    if (m_options.commit == Commit::afterPause)
        m_pause.start();
}

void SettingTextRow::flush()
{
    if (!m_pending)
        return;
    // Cleared before reporting, because the callback can lead back to setValue(), which ignores
    // its value while an edit is pending.
    m_pending = false;
    m_pause.stop();
    report(m_edit->text());
}

void SettingTextRow::report(const QString &text)
{
    if (text == m_lastReported)
        return;
    // Set before the callback, which may call resetValue() on this row; setting it afterwards
    // would overwrite the value recorded there.
    m_lastReported = text;
    if (m_options.onChanged)
        m_options.onChanged(text);
}

void SettingTextRow::setValue(const QString &text)
{
    // A refresh caused by another row must not wipe out what the user is still typing here.
    if (m_pending)
        return;
    resetValue(text);
}

// Replaces the text even during an edit and drops that edit. setText() does not emit textEdited,
// so nothing is reported; skipping an equal text leaves the cursor where it is.
void SettingTextRow::resetValue(const QString &text)
{
    m_pending = false;
    m_pause.stop();
    m_lastReported = text;
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void SettingTextRow::setRowEnabled(bool enabled)
{
    m_options.enabled = enabled;
    m_edit->setEnabled(enabled);
    if (m_browse)
        m_browse->setEnabled(enabled);
}

void SettingTextRow::setBrowse(Browse browse)
{
    m_options.browse = browse;
    if (m_browse)
        m_browse->setVisible(browse != Browse::none);
}

void SettingTextRow::updateEyeIcon()
{
    m_eye->setIcon(
        AppIcons::icon(m_passwordVisible ? u"visibility"_s : u"visibility_off"_s, AppTheme::current().onSurface));
}

QCoro::Task<> SettingTextRow::browse()
{
    if (!m_options.enabled || m_options.browse == Browse::none || s_pickerOpen)
        co_return;
    QPointer<SettingTextRow> self(this);
    QString chosen;
    {
        // Lives until the end of this block, across the wait for the picker, so the flag is clear
        // again before the choice is reported.
        const PickerOpen open;
        const QString title = AppLocalizations::of(this)->browse();
        if (m_options.browse == Browse::file) {
            chosen = co_await FilePicker::openFile(this, title, QDir::homePath());
        } else {
            QString start = m_edit->text().trimmed();
            if (start.isEmpty())
                start = QDir::homePath();
            start = QDir::toNativeSeparators(start);
            const QFileInfo info(start);
            // If the field holds the existing file "/opt/tools/rclone", the folder picker starts
            // in "/opt/tools".
            if (info.isFile()) {
                start = info.absolutePath();
                appLogInfo(u"Folder picker opens in the folder of the file: "_s + start);
            }
            chosen = co_await FilePicker::pickFolder(this, title, start);
        }
    }
    // An empty choice leaves the field and the setting alone.
    if (!self || chosen.isEmpty())
        co_return;
    chosen.replace(u'\\', u'/');
    resetValue(chosen);
    // resetValue() has just recorded the path as reported, and report() would drop it. Clearing
    // the record lets it through, even when the user picks the path already shown.
    m_lastReported.clear();
    report(chosen);
}
