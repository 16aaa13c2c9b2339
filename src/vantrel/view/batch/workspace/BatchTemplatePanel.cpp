#include "view/batch/workspace/BatchTemplatePanel.h"

#include "l10n/AppLocalizations.h"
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
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList kTemplatePanelTags = { u"all"_s, u"backup"_s, u"sync"_s, u"migration"_s, u"cleanup"_s, u"user"_s };

QString templatePanelRiskName(TemplateRisk risk)
{
    return TemplateRiskX::storedName(risk);
}

QColor templatePanelRiskColour(TemplateRisk risk)
{
    return risk == TemplateRisk::low ? QColor(0x2E7D32)
        : risk == TemplateRisk::high ? QColor(0xC62828)
                                     : QColor(0xEF6C00);
}

// The template icon names and the pictures drawn for them.
const QHash<QString, QString> kTemplatePanelPictures = {
    { u"folder-open"_s, u"folder"_s },      { u"sync"_s, u"menu_sync"_s },   { u"sweep-delete"_s, u"delete"_s },
    { u"snowflake"_s, u"snowflake"_s },     { u"cloud"_s, u"menu_cloud"_s }, { u"film"_s, u"video"_s },
    { u"boxes-tree"_s, u"account_tree"_s }, { u"padlock"_s, u"lock"_s },     { u"sparkle"_s, u"star"_s },
};

} // namespace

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
        connect(chip, &QPushButton::clicked, this, [this, index] { emit tagChosen(kTemplatePanelTags[index]); });
        chips->addWidget(chip, index / 3, index % 3);
        m_chips.append(chip);
    }
    layout->addLayout(chips);
    m_cards = new QListWidget(this);
    m_cards->setObjectName(u"templateCards"_s);
    m_cards->setWordWrap(true);
    m_cards->setSpacing(4);
    m_cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_cards, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { emit templateClicked(item->data(Qt::UserRole).toString()); });
    layout->addWidget(m_cards, 1);
    retranslate();
}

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
    m_collapse->setText(compact ? u"▲"_s : u"◀"_s);
    for (int index = 0; index < m_chips.size(); ++index)
        m_chips[index]->setChecked(kTemplatePanelTags[index] == tag);
    m_count->setText(QString::number(listed.size()));
    m_cards->clear();
    for (const BatchTemplate &each : listed) {
        auto *item = new QListWidgetItem(m_cards);
        item->setData(Qt::UserRole, each.id);
        // The card's texts for searches and accessibility; the card widget draws them.
        item->setData(Qt::AccessibleTextRole, each.name);
        item->setToolTip(each.description);
        QWidget *card = makeCard(each);
        const int width = std::max(120, m_cards->viewport()->width() - 2 * m_cards->spacing());
        item->setSizeHint(
            QSize(width, card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height()));
        m_cards->setItemWidget(item, card);
        if (selectedId && *selectedId == each.id)
            item->setSelected(true);
    }
}

QPixmap BatchTemplatePanel::templatePicture(const QString &iconName, int size, const QColor &colour)
{
    return AppIcons::pixmap(kTemplatePanelPictures.value(iconName, u"view_list"_s), size, colour);
}

QWidget *BatchTemplatePanel::makeCard(const BatchTemplate &shown)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    auto *card = new QWidget();
    card->setObjectName(u"templateCard_"_s + shown.id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 4, 6, 4);
    row->setSpacing(8);
    auto *edge = new QFrame(card);
    edge->setObjectName(u"categoryEdge"_s);
    edge->setFixedWidth(5);
    edge->setAutoFillBackground(true);
    QPalette edgeColours = edge->palette();
    edgeColours.setColor(QPalette::Window, categoryColor(shown.categories));
    edge->setPalette(edgeColours);
    row->addWidget(edge);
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
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setMinimumWidth(40);
    name->setText(shown.name);
    name->setToolTip(shown.name);
    head->addWidget(name, 1);
    if (!shown.isBuiltIn) {
        auto *remove = new QToolButton(card);
        remove->setObjectName(u"deleteTemplate"_s);
        remove->setAutoRaise(true);
        remove->setIcon(AppIcons::icon(u"close"_s, theme.error));
        remove->setIconSize(QSize(14, 14));
        if (l10n)
            remove->setToolTip(l10n->batchDeleteTemplate());
        // Queued: the answer rebuilds the cards, this one among them.
        connect(
            remove, &QToolButton::clicked, this, [this, id = shown.id] { emit deleteRequested(id); },
            Qt::QueuedConnection);
        head->addWidget(remove);
    }
    column->addLayout(head);
    auto *description = new QLabel(card);
    description->setObjectName(u"templateDescription"_s);
    description->setWordWrap(true);
    description->setText(shown.description);
    description->setMaximumHeight(2 * description->fontMetrics().lineSpacing() + 2);
    column->addWidget(description);
    auto *meta = new QHBoxLayout();
    meta->setSpacing(6);
    auto *risk = new QLabel(templatePanelRiskName(shown.risk), card);
    risk->setObjectName(u"templateRisk"_s);
    QFont small = risk->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setBold(true);
    risk->setFont(small);
    QPalette riskColours = risk->palette();
    riskColours.setColor(QPalette::WindowText, templatePanelRiskColour(shown.risk));
    risk->setPalette(riskColours);
    if (l10n)
        risk->setToolTip(l10n->batchRiskLevel());
    meta->addWidget(risk);
    QString rest;
    if (!shown.isBuiltIn)
        rest += u"·  CUSTOM  "_s;
    rest += u"·  "_s
        + (l10n ? l10n->batchStepsCountLabel(int(shown.steps.size())) : QString::number(shown.steps.size()));
    auto *details = new QLabel(rest, card);
    details->setObjectName(u"templateDetails"_s);
    QFont smaller = details->font();
    smaller.setPointSizeF(smaller.pointSizeF() * 0.85);
    details->setFont(smaller);
    meta->addWidget(details, 1);
    column->addLayout(meta);
    row->addLayout(column, 1);
    // Clicks on the texts reach the list, which applies the template.
    for (QLabel *label : card->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    edge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The name is cut once the card knows its width.
    const int nameWidth = std::max(60, m_cards->viewport()->width() - 110);
    name->setText(name->fontMetrics().elidedText(shown.name, Qt::ElideRight, nameWidth));
    return card;
}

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
    const QString labels[] = { l10n->batchTagAll(),       l10n->batchTagBackup(),  l10n->batchTagSync(),
                               l10n->batchTagMigration(), l10n->batchTagCleanup(), l10n->batchTagMyTemplates() };
    for (int index = 0; index < m_chips.size(); ++index)
        m_chips[index]->setText(labels[index]);
}
