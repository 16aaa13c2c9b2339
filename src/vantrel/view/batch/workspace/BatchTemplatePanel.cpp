#include "view/batch/workspace/BatchTemplatePanel.h"

#include "l10n/AppLocalizations.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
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
    m_cards->setIconSize(QSize(6, 48));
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
    const AppLocalizations *l10n = AppLocalizations::of(this);
    m_cards->clear();
    for (const BatchTemplate &each : listed) {
        QString text = each.name + u'\n' + each.description + u'\n' + templatePanelRiskName(each.risk);
        if (!each.isBuiltIn)
            text += u" · CUSTOM"_s;
        text += u" · "_s
            + (l10n ? l10n->batchStepsCountLabel(int(each.steps.size())) : QString::number(each.steps.size()));
        auto *item = new QListWidgetItem(text, m_cards);
        item->setData(Qt::UserRole, each.id);
        QPixmap edge(6, 48);
        edge.fill(categoryColor(each.categories));
        item->setIcon(QIcon(edge));
        item->setToolTip(each.description);
        if (selectedId && *selectedId == each.id)
            item->setSelected(true);
    }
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
