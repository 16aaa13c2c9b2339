/*
 * Frames the workspace view in a modal dialog and looks after two things: its size and its
 * closing. The size comes from the main window and the template panel until the user resizes the
 * dialog; that size is then remembered for later dialogs. m_sizingItself and m_ownSize tell the
 * dialog's own resizes from the user's. Closing passes through reject() or closeEvent(), and both
 * hand over to requestClose() while the view has unsaved changes.
 */
#include "view/batch/workspace/BatchWorkspaceDialog.h"

#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/KeyboardReach.h"
#include "view/components/OutsideClickDismiss.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// One value shared by all workspace dialogs; it lives until the application ends and is not
// written to any settings here.
std::optional<QSize> &rememberedSize()
{
    static std::optional<QSize> size;
    return size;
}

} // namespace

std::optional<QSize> BatchWorkspaceDialog::usersSize()
{
    return rememberedSize();
}

void BatchWorkspaceDialog::forgetUsersSize()
{
    rememberedSize().reset();
}

BatchWorkspaceDialog::BatchWorkspaceDialog(BatchWorkspaceStart start, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"batchWorkspaceDialog"_s);
    // Closing asks first when it would drop changes (reject()).
    dismissOnOutsideClick(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout();
    header->setContentsMargins(16, 8, 8, 8);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_title->setFont(bold);
    header->addWidget(m_title);
    header->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"closeWorkspace"_s);
    m_close->setIcon(AppIcons::icon(u"close"_s, AppTheme::current().icon));
    m_close->setIconSize(QSize(18, 18));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &BatchWorkspaceDialog::reject);
    header->addWidget(m_close);
    layout->addLayout(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    // The view has to exist before resizeToWindow(), which asks it whether the template panel is
    // collapsed.
    m_view = new BatchWorkspaceView(std::move(start), this);
    layout->addWidget(m_view, 1);
    // The workspace opens with the focus in the job's name.
    if (auto *name = m_view->findChild<QLineEdit *>(u"jobNameField"_s))
        name->setFocus(Qt::OtherFocusReason);
    connect(m_view, &BatchWorkspaceView::templatePanelCollapsedChanged, this, [this] { resizeToWindow(); });
    m_title->setText(AppLocalizations::of(this)->batchJob());
    // The dialog is not visible yet, so this takes the plain size for the window. A remembered
    // size, if there is one, replaces it below.
    resizeToWindow();
    if (const std::optional<QSize> earlier = rememberedSize()) {
        // Where the user sized the last one, inside the screen's free area and no smaller than it needs.
        const QWidget *host = hostWindow();
        const QScreen *on = host && host->screen() ? host->screen() : screen();
        const QSize room = on ? on->availableSize() : earlier->expandedTo(minimumSizeHint());
        const QScopedValueRollback sizing(m_sizingItself, true);
        // The minimum is itself limited to the screen, so on a small screen the screen wins. A
        // remembered 2000x900 with a minimum of 900x650 and 1600x1000 free becomes 1600x900.
        m_ownSize = earlier->expandedTo(minimumSizeHint().boundedTo(room)).boundedTo(room);
        resize(m_ownSize);
    }
}

// Remembers a size only when it is the user's: not while the dialog is still hidden, not during
// its own sizing, and not when the reported size is the one it gave itself, which can arrive after
// the sizing has ended.
void BatchWorkspaceDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (isVisible() && !m_sizingItself && event->size() != m_ownSize)
        rememberedSize() = size();
}

QSize BatchWorkspaceDialog::sizeFor(const QSize &window, bool panelCollapsed)
{
    // A window 1600x1000 gives 1552x952 inside the insets, so 1460x952 with the panel open and
    // 1180x952 with it collapsed. A window 900x600 is first raised to 980x700 and then cut back to
    // 852x552 by the limits below.
    const int width = std::clamp(window.width() - 48, 980, panelCollapsed ? 1180 : 1460);
    const int height = std::clamp(window.height() - 48, 700, 980);
    // A window too small for the minimum gets what fits inside its insets.
    return { std::min(width, std::max(window.width() - 48, 320)),
             std::min(height, std::max(window.height() - 48, 320)) };
}

// Climbs from window to parent window until one has no parent. Null when the dialog itself has no
// parent.
QWidget *BatchWorkspaceDialog::hostWindow() const
{
    // Opened from a dialog (the job manager's), the workspace still takes its size from the main window
    // under it, not from the smaller dialog that opened it.
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    while (host && host->parentWidget())
        host = host->parentWidget()->window();
    return host;
}

void BatchWorkspaceDialog::resizeToWindow()
{
    // Restores the flag on every way out, the early return included.
    const QScopedValueRollback sizing(m_sizingItself, true);
    const QWidget *host = hostWindow();
    const QSize window = host ? host->size() : QSize(1600, 1000);
    const bool collapsed = m_view->templatePanelCollapsed();
    if (!isVisible()) {
        m_ownSize = sizeFor(window, collapsed);
        resize(m_ownSize);
        return;
    }
    // On screen the size is the user's: the template panel's collapse or return changes the width by what the
    // panel gives up or takes back, the height stays, and the middle stays where it was, moved in as far as
    // the screen's free area needs.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    // The free width for the content alone, since the size set below does not include the window's
    // frame.
    const int room = (screen() ? screen()->availableSize().width() : window.width()) - frame.left() - frame.right();
    const int least = std::min(minimumSizeHint().width(), room);
    // The difference between the two states at this window size. At 1600 wide, collapsing gives
    // 1180 - 1460 = -280; at 1100 both states give 1052, so the width stays as it is.
    const int change = sizeFor(window, collapsed).width() - sizeFor(window, !collapsed).width();
    QRect placed(QPoint(), QSize(std::clamp(width() + change, least, std::max(least, room)), height()));
    placed.moveCenter(geometry().center());
    // The position is found for the rectangle with its frame, so that the title bar counts too;
    // the frame's offset is then added back because setGeometry() takes the content's rectangle.
    placed.moveTopLeft(placeOnScreen(placed.marginsAdded(frame), screen()) + QPoint(frame.left(), frame.top()));
    // Set before the geometry changes, so that resizeEvent() recognises the size whenever it is
    // reported.
    m_ownSize = placed.size();
    setGeometry(placed);
}

// Qt's own tab order is the fallback when the reading-order helper does not move the focus.
bool BatchWorkspaceDialog::focusNextPrevChild(bool next)
{
    return keyboardreach::moveInReadingOrder(this, next) || QDialog::focusNextPrevChild(next);
}

void BatchWorkspaceDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placed on the first show only; a later show leaves the dialog where the user moved it.
    if (m_placed)
        return;
    m_placed = true;
    // Centred over the window it is sized for, so that it stays inside that window's insets.
    if (const QWidget *host = hostWindow(); host && host != parentWidget()) {
        // Needed only when the main window is not the direct parent, as QDialog centres over its
        // parent by itself. move() takes the frame's corner, so the frame's offset is subtracted:
        // with a 30 pixel title bar the target is 30 above the content's top.
        QRect placed = geometry();
        placed.moveCenter(host->geometry().center());
        move(placed.topLeft() - (geometry().topLeft() - frameGeometry().topLeft()));
    }
}

// Returns at once, as open() does not wait for the dialog to close. The dialog deletes itself on
// closing, so a caller that keeps the pointer must guard it.
BatchWorkspaceDialog *BatchWorkspaceDialog::showDialog(QWidget *context, BatchWorkspaceStart start)
{
    auto *dialog = new BatchWorkspaceDialog(std::move(start), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The two locations are handed on even with a saved job. The preferences are passed as a bare
// pointer, and this class takes no ownership of them.
void BatchWorkspaceDialog::openFromMenu(QWidget *context, PanelLocation source, PanelLocation destination,
                                        std::optional<BatchJob> job, std::function<void()> onSaved,
                                        QSettings *preferences)
{
    BatchWorkspaceStart start;
    start.initialJob = std::move(job);
    start.onSaved = std::move(onSaved);
    start.defaultSrcRemote = source.remote;
    start.defaultSrcPath = source.path;
    start.defaultDstRemote = destination.remote;
    start.defaultDstPath = destination.path;
    start.preferences = preferences;
    showDialog(context, std::move(start));
}

// The close button and Escape end up here. Without changes, or once dropping them has been
// confirmed, the dialog closes straight away.
void BatchWorkspaceDialog::reject()
{
    if (m_closeConfirmed || !m_view->hasChanges()) {
        QDialog::reject();
        return;
    }
    requestClose();
}

void BatchWorkspaceDialog::closeEvent(QCloseEvent *event)
{
    if (m_closeConfirmed || !m_view->hasChanges()) {
        QDialog::closeEvent(event);
        return;
    }
    // The answer comes later, so this close is refused and the dialog stays open; requestClose()
    // closes it once the user agrees.
    event->ignore();
    requestClose();
}

void BatchWorkspaceDialog::requestClose()
{
    // A second attempt to close while the question is open must not raise another one.
    if (m_asking)
        return;
    m_asking = true;
    QCoro::connect(m_view->confirmDiscard(), this, [this](bool discard) {
        // Cleared before the answer is looked at, so that after a refusal the next attempt asks
        // again.
        m_asking = false;
        if (!discard)
            return;
        // The view may still report changes at this point; the flag lets any close event that
        // follows through without a second question.
        m_closeConfirmed = true;
        QDialog::reject();
    });
}

void BatchWorkspaceDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_title->setText(AppLocalizations::of(this)->batchJob());
    QDialog::changeEvent(event);
}
