/*
 * Draws the box shown during a drag, saying what a drop would do. The constructor lays out one
 * fixed row of labels and spacers, publishes the starting target to DragTargetNotifier and
 * subscribes to target and Ctrl changes. Each change is stored in Private and followed by
 * rebuild(), which derives icons, words, gaps and size from the stored state alone. paintEvent()
 * only fills the rounded background behind the labels.
 */
#include "view/explorer/DragFeedback.h"

#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/ShellKeys.h"
#include "view/explorer/ExplorerCommon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDragIconSize = 20;
constexpr int kDragGap = 10;
constexpr int kRadius = 10;
constexpr int kDragMargin = 8;
constexpr int kTextSize = 16;
// Material red 700 for the refusal, yellow 700 for the folder, as the file list draws folders.
const QColor kErrorColour(0xD3, 0x2F, 0x2F);
const QColor kFolderColour(0xFB, 0xC0, 0x2D);
// Black in both themes, because paintEvent() fills the box with a grey light enough for it in
// either.
const QColor kTextColour(Qt::black);

// The layout's spacers: before the lead icon, and around the folder icon.
void setGaps(QHBoxLayout *layout, int lead, int folder)
{
    // The indexes follow the order in which the constructor fills the row: 0 gap, 1 lead icon, 2
    // gap, 3 verb, 4 gap, 5 folder, 6 gap, 7 name. spacerItem() is null for a widget's entry, so
    // adding or moving an item there means changing these numbers. Gap 2 is left alone and keeps
    // its 10 pixels in both states.
    layout->itemAt(0)->spacerItem()->changeSize(lead, 0);
    layout->itemAt(4)->spacerItem()->changeSize(folder, 0);
    layout->itemAt(6)->spacerItem()->changeSize(folder, 0);
}

} // namespace

struct DragFeedback::Private
{
    FileItem dragged;
    // Empty means that a drop is refused at the current place.
    std::optional<FileItem> target;
    bool ctrl = false;

    QLabel *leadIcon = nullptr;
    QLabel *verb = nullptr;
    QLabel *folderIcon = nullptr;
    QLabel *name = nullptr;
    // The sentence as rebuild() last composed it, kept for text().
    QString text;
};

DragFeedback::DragFeedback(FileItem dragged, std::optional<FileItem> target, bool ctrlHeld, QWidget *parent)
    : QWidget(parent)
    , d(new Private)
{
    d->dragged = std::move(dragged);
    d->target = std::move(target);
    d->ctrl = ctrlHeld;
    setObjectName(u"dragFeedback"_s);
    // Lets what lies beneath show through outside the rounded corners and through the partly
    // transparent fill.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kDragMargin, kDragMargin, kDragMargin, kDragMargin);
    layout->setSpacing(0);
    d->leadIcon = new QLabel(this);
    d->leadIcon->setObjectName(u"dragFeedbackIcon"_s);
    d->leadIcon->setFixedSize(kDragIconSize, kDragIconSize);
    d->verb = new QLabel(this);
    d->verb->setObjectName(u"dragFeedbackVerb"_s);
    d->folderIcon = new QLabel(this);
    d->folderIcon->setObjectName(u"dragFeedbackFolder"_s);
    d->folderIcon->setFixedSize(kDragIconSize, kDragIconSize);
    d->name = new QLabel(this);
    d->name->setObjectName(u"dragFeedbackTarget"_s);
    // Target names are arbitrary: as plain text, a folder called "<b>x</b>" is shown literally
    // instead of being read as markup.
    for (QLabel *label : { d->verb, d->name })
        label->setTextFormat(Qt::PlainText);
    // Refusal: gap, icon, gap, text. Target: icon, verb, gap, folder, gap, name.
    layout->addSpacing(kDragGap);
    layout->addWidget(d->leadIcon);
    layout->addSpacing(kDragGap);
    layout->addWidget(d->verb);
    layout->addSpacing(kDragGap);
    layout->addWidget(d->folderIcon);
    layout->addSpacing(kDragGap);
    layout->addWidget(d->name);

    // The drag starts over its target: the shared entry says so too, so that the first place that
    // refuses the drop is heard as a change.
    DragTargetNotifier::instance().setTarget(d->target);
    // Connected after the starting target is published, so the constructor's own setTarget() does
    // not come back here; the rebuild() at the end draws the first state.
    connect(&DragTargetNotifier::instance(), &DragTargetNotifier::targetChanged, this, [this] {
        d->target = DragTargetNotifier::instance().target();
        rebuild();
    });
    connect(&ShellKeys::instance(), &ShellKeys::ctrlKeyDownChanged, this, [this](bool down) {
        d->ctrl = down;
        rebuild();
    });
    rebuild();
}

// Defined here because unique_ptr needs the complete Private type to delete it.
DragFeedback::~DragFeedback() = default;

QString DragFeedback::text() const
{
    return d->text;
}

QString DragFeedback::targetName(const FileItem &target)
{
    const QString name = target.DisplayName.value_or(target.Name);
    // value_or() replaces only an absent display name. One that is present but empty arrives here
    // as empty and leads to the remote, then to Name if there is no remote either.
    if (!name.isEmpty())
        return name;
    return target.Remote.value_or(target.Name);
}

// Sets everything that differs between refusal and target on each call, so it can run in any order
// of changes without leaving traces of the previous state.
void DragFeedback::rebuild()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    const qreal ratio = devicePixelRatioF();
    QFont font(AppTheme::current().fontFamily);
    font.setPixelSize(kTextSize);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, kTextColour);
    for (QLabel *label : { d->verb, d->name }) {
        label->setFont(font);
        label->setPalette(colours);
    }
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    if (!d->target) {
        d->leadIcon->setPixmap(AppIcons::pixmap(u"error"_s, kDragIconSize, kErrorColour, ratio));
        d->verb->setText(texts->cannotDropHere());
        d->folderIcon->hide();
        d->name->hide();
        d->name->clear();
        // The gap before the icon belongs to the refusal only; the folder's gaps go with it.
        setGaps(layout, kDragGap, 0);
        d->text = d->verb->text();
    } else {
        // One decision picks both the icon and the verb, so the two cannot disagree.
        const bool move = isDropMove(d->dragged, *d->target, d->ctrl);
        d->leadIcon->setPixmap(
            AppIcons::pixmap(move ? u"arrow_forward"_s : u"add"_s, kDragIconSize, kTextColour, ratio));
        d->verb->setText(move ? texts->moveTo() : texts->copyTo());
        d->folderIcon->setPixmap(AppIcons::pixmap(u"folder"_s, kDragIconSize, kFolderColour, ratio));
        d->name->setText(targetName(*d->target));
        d->folderIcon->show();
        d->name->show();
        setGaps(layout, 0, kDragGap);
        d->text = d->verb->text() + u" "_s + d->name->text();
    }
    // Changing a spacer's size does not make the layout recompute by itself, so it is invalidated
    // before adjustSize() reads the new size. With a target the width is 86 plus both texts:
    // margins 16, icons 40, gaps 30. A refusal takes 56 plus its text: margins 16, icon 20, gaps
    // 20.
    layout->invalidate();
    adjustSize();
    update();
}

void DragFeedback::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A light grey in the light theme, a mid grey in the dark one, at about 80 %.
    QColor fill = AppTheme::current().isDark() ? QColor(0x9E, 0x9E, 0x9E) : QColor(0xE0, 0xE0, 0xE0);
    fill.setAlpha(204);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, fill);
}

void DragFeedback::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}
