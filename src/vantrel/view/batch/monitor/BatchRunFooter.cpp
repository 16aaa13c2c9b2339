/*
 * Lays out one row with the outcome badge on the left, a stretch, and the buttons on the right.
 * The constructor makes the Close button through the same addButton() that windows use for theirs,
 * and later buttons are placed relative to it. showOutcome() fills the badge and
 * setOutcomeVisible() shows or hides it; neither calls the other.
 */
#include "view/batch/monitor/BatchRunFooter.h"

#include "view/components/AppTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kFooterBadgeTextWidth = 560;
} // namespace

BatchRunFooter::BatchRunFooter(QWidget *parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_badge = new BatchTintedFrame(this);
    m_badge->setObjectName(u"badge"_s);
    m_badge->setRadius(14);
    auto *badgeLayout = new QHBoxLayout(m_badge);
    badgeLayout->setContentsMargins(12, 6, 12, 6);
    m_mark = new BatchStatusMark(16, m_badge);
    badgeLayout->addWidget(m_mark);
    m_text = batchRunLabel(QString(), 13, QFont::DemiBold, m_badge);
    m_text->setObjectName(u"badgeText"_s);
    m_text->setMaximumWidth(kFooterBadgeTextWidth);
    badgeLayout->addWidget(m_text);
    m_row->addWidget(m_badge, 0, Qt::AlignLeft);
    m_row->addStretch(1);
    // m_close is still null during this call, so the button goes to the end of the row, at index 2
    // after badge and stretch. The next button takes index 2 and moves Close to 3.
    m_close = addButton(u"close"_s);
}

QPushButton *BatchRunFooter::addButton(const QString &objectName)
{
    auto *button = new QPushButton(this);
    button->setObjectName(objectName);
    button->setProperty("role", u"dialogButton"_s);
    // Before Close, which stays last.
    m_row->insertWidget(m_close ? m_row->indexOf(m_close) : m_row->count(), button);
    return button;
}

void BatchRunFooter::showOutcome(BatchStatusMark::Kind kind, const QColor &colour, const QString &text)
{
    m_badge->setColours(withAlpha(colour, 36), QColor());
    m_mark->setMark(kind, colour);
    // Measured against the fixed maximum and not the current width, so the cut does not depend on
    // whether the row has been laid out yet.
    m_text->setText(m_text->fontMetrics().elidedText(text, Qt::ElideRight, m_text->maximumWidth()));
    m_text->setToolTip(text);
    setBatchTextColour(m_text, colour);
}

void BatchRunFooter::setOutcomeVisible(bool visible)
{
    m_badge->setVisible(visible);
}
