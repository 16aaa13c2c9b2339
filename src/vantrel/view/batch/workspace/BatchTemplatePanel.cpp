/*
 * Builds the template list as one widget card per item and reports what the user does as signals.
 * It filters and deletes nothing itself: search text, chip, card and delete clicks go out, and the
 * cards are replaced only through setTemplates(). That call makes each card with makeCard() and
 * then cuts its texts to the width with fitCard(). The templates and the width are kept, so that a
 * resize seen by eventFilter() can refit the same cards through fitCards() without building them
 * again.
 */
#include "view/batch/workspace/BatchTemplatePanel.h"

#include "l10n/AppLocalizations.h"
#include "view/batch/BatchRiskText.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The position in this list ties a chip to its tag and to its label: retranslate() holds one label
// per entry in the same order. A tag added here needs its label at the same place there, or the
// label array is read past its end.
const QStringList kTemplatePanelTags = { u"all"_s, u"backup"_s, u"sync"_s, u"migration"_s, u"cleanup"_s, u"user"_s };

// The narrow bar at a card's left edge in the colour of its category.
class TemplatePanelCardEdge : public QWidget
{
public:
    TemplatePanelCardEdge(const QColor &colour, QWidget *parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setObjectName(u"categoryEdge"_s);
        setFixedWidth(5);
        // A press on the bar passes to what lies beneath it, so the bar does not swallow a click
        // meant for the card's row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawRoundedRect(rect(), 2, 2);
    }

private:
    QColor m_colour;
};

// The template icon names and the pictures drawn for them.
const QHash<QString, QString> kTemplatePanelPictures = {
    { u"folder-open"_s, u"folder"_s },      { u"sync"_s, u"menu_sync"_s },   { u"sweep-delete"_s, u"delete"_s },
    { u"snowflake"_s, u"snowflake"_s },     { u"cloud"_s, u"menu_cloud"_s }, { u"film"_s, u"video"_s },
    { u"boxes-tree"_s, u"account_tree"_s }, { u"padlock"_s, u"lock"_s },     { u"sparkle"_s, u"star"_s },
};

} // namespace

// The order matters at the end: retranslate() writes to the title, collapse button, search field
// and chips, so they must all exist by then. No card is made here, and m_cardsWidth stays at -1
// until the first setTemplates().
BatchTemplatePanel::BatchTemplatePanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"templatePanel"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *header = new QHBoxLayout();
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_count = new QLabel(this);
    m_count->setObjectName(u"templateCount"_s);
    m_collapse = new QToolButton(this);
    m_collapse->setObjectName(u"collapseTemplates"_s);
    m_collapse->setAutoRaise(true);
    connect(m_collapse, &QToolButton::clicked, this, &BatchTemplatePanel::collapseRequested);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_count);
    header->addWidget(m_collapse);
    layout->addLayout(header);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"templateSearch"_s);
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &BatchTemplatePanel::queryChanged);
    layout->addWidget(m_search);
    auto *chips = new QGridLayout();
    for (int index = 0; index < kTemplatePanelTags.size(); ++index) {
        auto *chip = new QPushButton(this);
        chip->setObjectName(u"tag_"_s + kTemplatePanelTags[index]);
        chip->setCheckable(true);
        chip->setAutoExclusive(false);
        // A click toggles a checkable chip at once, before anyone has acted on the tag. The next
        // setTemplates() sets every chip's check from the tag it is given, so that the marked chip
        // agrees with the cards listed.
        connect(chip, &QPushButton::clicked, this, [this, index] { Q_EMIT tagChosen(kTemplatePanelTags[index]); });
        // Three chips to a row: index 4, "cleanup", lands in row 1, column 1.
        chips->addWidget(chip, index / 3, index % 3);
        m_chips.append(chip);
    }
    layout->addLayout(chips);
    m_cards = new QListWidget(this);
    m_cards->setObjectName(u"templateCards"_s);
    m_cards->setWordWrap(true);
    m_cards->setSpacing(4);
    m_cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The item carries only the template's id, put under Qt::UserRole by setTemplates(), so the
    // signal does not depend on rows that a rebuild may change.
    connect(m_cards, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Q_EMIT templateClicked(item->data(Qt::UserRole).toString()); });
    layout->addWidget(m_cards, 1);
    // The filter sits on the list and not on the panel, because the width the cards depend on is
    // the list's own.
    m_cards->installEventFilter(this);
    retranslate();
}

// A template with several categories gets a single colour, decided by the order of the tests and
// not by the order of its list: { "cleanup", "sync" } gives the green of "sync". Without a known
// category the edge is blue-grey.
QColor BatchTemplatePanel::categoryColor(const QStringList &categories)
{
    if (categories.contains(u"backup"_s))
        return QColor(0x1E88E5);
    if (categories.contains(u"sync"_s))
        return QColor(0x43A047);
    if (categories.contains(u"migration"_s))
        return QColor(0x8E24AA);
    if (categories.contains(u"cleanup"_s))
        return QColor(0xFB8C00);
    return QColor(0x78909C);
}

void BatchTemplatePanel::setTemplates(const QList<BatchTemplate> &listed, const QString &tag,
                                      const std::optional<QString> &selectedId, bool compact)
{
    // Kept for fitCards(), which needs the full name and description again; the labels hold only
    // the shortened texts.
    m_shown = { listed, tag, selectedId, compact };
    // Taken once for all cards of this round. From here on the width is no longer negative, which
    // lets eventFilter() react to resizes.
    m_cardsWidth = cardsWidth();
    m_collapse->setText(compact ? u"▲"_s : u"◀"_s);
    for (int index = 0; index < m_chips.size(); ++index)
        m_chips[index]->setChecked(kTemplatePanelTags[index] == tag);
    m_count->setText(QString::number(listed.size()));
    // Clearing also discards the card widgets of the old items, so no pointer to a card may be
    // held across this call.
    m_cards->clear();
    for (const BatchTemplate &each : listed) {
        // Constructing the item with the list appends it, so row n shows listed[n]. fitCards()
        // relies on that match.
        auto *item = new QListWidgetItem(m_cards);
        item->setData(Qt::UserRole, each.id);
        // The card's texts for searches and accessibility; the card widget draws them.
        item->setData(Qt::AccessibleTextRole, each.name);
        item->setToolTip(each.description);
        // Without a selected id no card is chosen; an id that is not in the list likewise selects
        // nothing.
        const bool selected = selectedId && *selectedId == each.id;
        QWidget *card = makeCard(each, selected);
        // The item gets its size hint before the card is set on it, so the list can lay out the
        // row at its final height.
        fitCard(item, card, each, m_cardsWidth);
        m_cards->setItemWidget(item, card);
        if (selected)
            item->setSelected(true);
    }
}

// With a list 300 wide, a frame of 1, a spacing of 4 and a scroll bar of 14 this gives 300 - 2 - 8
// - 14 = 276. The floor of 120 keeps a very narrow list from producing a useless or negative
// width.
int BatchTemplatePanel::cardsWidth() const
{
    const int inside = m_cards->width() - 2 * m_cards->frameWidth();
    return std::max(120, inside - 2 * m_cards->spacing() - m_cards->verticalScrollBar()->sizeHint().width());
}

// Safe to repeat on the same card: the texts are cut from the template and not from what the
// labels show, so a card made wider gets back words it had lost. The labels are found by the
// object names given in makeCard(), and renaming one there would silently skip its part here.
void BatchTemplatePanel::fitCard(QListWidgetItem *item, QWidget *card, const BatchTemplate &shown, int width)
{
    if (auto *name = card->findChild<QLabel *>(u"templateName"_s)) {
        QFont bold = name->font();
        bold.setBold(true);
        // The deductions mirror makeCard(): edge 5, row spacing 8, right margin 8, icon 18, head
        // spacing 6, and 28 more for the delete button of a user template. At width 276 that
        // leaves 231 for a built-in name and 203 for a user's. A changed margin or icon size there
        // must be changed here too.
        const int nameWidth = std::max(60, width - 5 - 8 - 8 - 18 - 6 - (shown.isBuiltIn ? 0 : 28));
        // Cut first and escaped afterwards: the label reads this as markup, so a name with "<"
        // must be escaped, and cutting the escaped form could split an entity. The bold font is
        // used for measuring because the name is drawn bold.
        name->setText(u"<b>"_s + QFontMetrics(bold).elidedText(shown.name, Qt::ElideRight, nameWidth).toHtmlEscaped()
                      + u"</b>"_s);
    }
    if (auto *description = card->findChild<QLabel *>(u"templateDescription"_s)) {
        // At most two lines, laid out for the card's width in the label's font (fallback fonts included); a
        // longer text ends in "…" on the second line.
        const QString text = shown.description.simplified();
        const int textWidth = std::max(40, width - 5 - 8 - 8);
        const QFontMetrics metrics(description->font());
        QTextLayout layout(text, description->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        // The first pass takes what fits on line one. The second takes the whole rest of the text,
        // shortens it to the width and stops, so a third line is never laid out.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before textLength() is read, as it decides how much text the
            // line takes.
            line.setLineWidth(textWidth);
            if (lines.size() == 1) {
                lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, textWidth);
                break;
            }
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        description->setText(lines.join(u'\n'));
        // With a line spacing of 16, two lines give 2 * 16 + 2 = 34 pixels. The height is fixed
        // because the row's height is computed from the card's size hint just below.
        const int height = lines.isEmpty() ? 0 : description->fontMetrics().lineSpacing() * int(lines.size()) + 2;
        description->setFixedHeight(height);
        description->setVisible(!lines.isEmpty());
    }
    // Makes the layout take in the new texts and heights now; otherwise the size hint read next
    // could still be the one from before.
    card->layout()->activate();
    item->setSizeHint(QSize(width, card->sizeHint().height()));
}

void BatchTemplatePanel::fitCards()
{
    // Cleared before the early return, so that a later resize can always schedule another fit.
    m_fitPending = false;
    const int width = cardsWidth();
    // The list may have returned to its old width between the resize and this call; then there is
    // nothing to do.
    if (width == m_cardsWidth)
        return;
    m_cardsWidth = width;
    for (int row = 0; row < m_cards->count() && row < m_shown.listed.size(); ++row) {
        QListWidgetItem *item = m_cards->item(row);
        if (QWidget *card = m_cards->itemWidget(item))
            fitCard(item, card, m_shown.listed.at(row), width);
    }
}

QPixmap BatchTemplatePanel::templatePicture(const QString &iconName, int size, const QColor &colour)
{
    return AppIcons::pixmap(kTemplatePanelPictures.value(iconName, u"view_list"_s), size, colour);
}

// The name and description labels are left empty, so a card is finished only after fitCard().
// Colours and the localized texts are fixed at this point and change when the card is made anew.
QWidget *BatchTemplatePanel::makeCard(const BatchTemplate &shown, bool selected)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    // Made inside the list from the start: a card reparented later would have its colours reset by the
    // dialog's style sheet.
    auto *card = new QWidget(m_cards->viewport());
    card->setObjectName(u"templateCard_"_s + shown.id);
    auto *row = new QHBoxLayout(card);
    // These margins and the spacing are counted in fitCard(); keep the two in step.
    row->setContentsMargins(0, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(new TemplatePanelCardEdge(categoryColor(shown.categories), card));
    auto *column = new QVBoxLayout();
    column->setSpacing(3);
    auto *head = new QHBoxLayout();
    head->setSpacing(6);
    auto *icon = new QLabel(card);
    icon->setObjectName(u"templateIcon"_s);
    icon->setPixmap(templatePicture(shown.icon, 18, theme.primary));
    head->addWidget(icon);
    auto *name = new QLabel(card);
    name->setObjectName(u"templateName"_s);
    // Ignored across, so that a long name cannot widen the card; the name gets whatever the icon
    // and the button leave.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Applies the style sheet to the label now, so that fitCard() measures with the font that will
    // be drawn.
    name->ensurePolished();
    name->setToolTip(shown.name);
    head->addWidget(name, 1);
    if (!shown.isBuiltIn) {
        // Not a label, so the loop at the end leaves it its own clicks: pressing it asks for
        // deletion and does not choose the card. The id is copied into the handler, as the
        // template reference need not outlive this call.
        auto *remove = new QToolButton(card);
        remove->setObjectName(u"deleteTemplate"_s);
        remove->setAutoRaise(true);
        remove->setIcon(AppIcons::icon(u"close"_s, theme.error));
        remove->setIconSize(QSize(14, 14));
        if (l10n)
            remove->setToolTip(l10n->batchDeleteTemplate());
        // Queued: the answer rebuilds the cards, this one among them.
        connect(
            remove, &QToolButton::clicked, this, [this, id = shown.id] { Q_EMIT deleteRequested(id); },
            Qt::QueuedConnection);
        head->addWidget(remove);
    }
    column->addLayout(head);
    auto *description = new QLabel(card);
    description->setObjectName(u"templateDescription"_s);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Descriptions are shown literally, even where they contain something that looks like markup;
    // that is why fitCard() does not escape them.
    description->setTextFormat(Qt::PlainText);
    description->ensurePolished();
    column->addWidget(description);
    // The risk's word lies on the list, or on its highlight where the card is the one chosen.
    const QPalette &surface = m_cards->palette();
    const QColor riskColour = selected
        ? batchRiskColour(shown.risk, surface.color(QPalette::Highlight), surface.color(QPalette::HighlightedText))
        : batchRiskColour(shown.risk, surface.color(QPalette::Base), surface.color(QPalette::Text));
    // This line is markup, so the localized words put into it are escaped. Without localizations
    // the risk's stored name and the bare step count stand in.
    QString meta = u"<span style=\"color:%1\"><b>%2</b></span>"_s.arg(
        riskColour.name(),
        l10n ? batchRiskText(*l10n, shown.risk).toHtmlEscaped() : TemplateRiskX::storedName(shown.risk));
    if (!shown.isBuiltIn)
        meta += u"  ·  CUSTOM"_s;
    meta += u"  ·  "_s
        + (l10n ? l10n->batchStepsCountLabel(int(shown.steps.size())) : QString::number(shown.steps.size()))
              .toHtmlEscaped();
    auto *details = new QLabel(meta, card);
    details->setObjectName(u"templateDetails"_s);
    if (l10n)
        details->setToolTip(l10n->batchRiskLevel());
    column->addWidget(details);
    row->addLayout(column, 1);
    // Clicks on the texts reach the list, which applies the template.
    for (QLabel *label : card->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

bool BatchTemplatePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The cards' texts are cut to the width they were fitted to: a list laid out at another width fits them
    // again once the resize has run its course. Only the list's own width counts, never its scroll bar's
    // coming and going, so that fitting the cards cannot start another round.
    if (watched == m_cards && event->type() == QEvent::Resize && m_cardsWidth >= 0 && !m_fitPending
        && cardsWidth() != m_cardsWidth) {
        // A drag of the window's edge sends many resizes; the flag lets the first one queue a fit
        // and the others join it. fitCards() then reads the width that holds when it runs.
        m_fitPending = true;
        QTimer::singleShot(0, this, &BatchTemplatePanel::fitCards);
    }
    // The resize is only observed, and the list still handles it itself.
    return QWidget::eventFilter(watched, event);
}

// Renews the panel's fixed texts. The words on the cards come from makeCard() and follow with the
// next setTemplates().
void BatchTemplatePanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void BatchTemplatePanel::retranslate()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (!l10n)
        return;
    m_title->setText(l10n->batchTemplates());
    m_collapse->setToolTip(l10n->batchCollapsePanel());
    m_search->setPlaceholderText(l10n->batchSearchTemplates());
    // Same order as kTemplatePanelTags; the last one, "My templates", belongs to the tag "user".
    const QString labels[] = { l10n->batchTagAll(),       l10n->batchTagBackup(),  l10n->batchTagSync(),
                               l10n->batchTagMigration(), l10n->batchTagCleanup(), l10n->batchTagMyTemplates() };
    for (int index = 0; index < m_chips.size(); ++index)
        m_chips[index]->setText(labels[index]);
}
