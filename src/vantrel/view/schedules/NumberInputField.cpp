#include "view/schedules/NumberInputField.h"

#include "l10n/AppLocalizations.h"
#include "util/Schedule.h"

#include <QEvent>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

using namespace Qt::Literals::StringLiterals;

namespace {

// The line edit already holds the new text when it asks, so the filter's "old value" is one that cannot be
// mistaken for it: a refusal answers something other than the new text.
bool outOfFieldRange(const CustomRangeFormatter &formatter, const QString &text)
{
    return !text.isEmpty() && formatter.formatEditUpdate(QString(), text) != text;
}

// The input filter as a validator: a refused edit leaves the box as it was.
class ScheduleFieldValidator : public QValidator
{
public:
    ScheduleFieldValidator(int min, int max, QObject *parent)
        : QValidator(parent)
        , m_formatter(min, max)
    {
    }

    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int keptPos = pos;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c.isDigit() && c.unicode() < 128)
                kept.append(c);
            else if (c == u',' || c == u'-' || c == u'/')
                kept.append(c);
            else if (i < pos)
                --keptPos;
        }
        input = kept;
        pos = keptPos;
        // A number out of the field's range or a broken item stays as typed and counts as not acceptable:
        // dropping the keystroke would turn "99" into "9" without a word. The page names the refusal.
        return outOfFieldRange(m_formatter, kept) ? Intermediate : Acceptable;
    }

private:
    CustomRangeFormatter m_formatter;
};

} // namespace

NumberInputField::NumberInputField(const QString &label, int min, int max, bool readonly, bool showRange,
                                   QWidget *parent)
    : QWidget(parent)
    , m_min(min)
    , m_max(max)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_label = new QLabel;
    m_label->setFixedWidth(100);
    m_label->setWordWrap(true);
    setLabel(label);
    m_edit = new QLineEdit;
    m_edit->setFixedWidth(70);
    QFont font = m_edit->font();
    font.setPointSize(12);
    m_edit->setFont(font);
    m_edit->setReadOnly(readonly);
    m_edit->setValidator(new ScheduleFieldValidator(min, max, m_edit));
    row->addWidget(m_label, 0, Qt::AlignTop);
    row->addWidget(m_edit, 0, Qt::AlignTop);
    if (showRange) {
        m_range = new QLabel;
        m_range->setObjectName(u"rangeHint"_s);
        // As wide as its text needs in the interface language, and no narrower than the box before it, so
        // that the hints of the fields stand in one column.
        m_range->setMinimumWidth(70);
        applyRangeText();
        QFont small = m_range->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        m_range->setFont(small);
        m_range->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(m_range, 0, Qt::AlignTop);
    }
    row->addStretch();
}

bool NumberInputField::refusesText() const
{
    return outOfFieldRange(CustomRangeFormatter(m_min, m_max), m_edit->text().trimmed());
}

void NumberInputField::setLabel(const QString &label)
{
    m_label->setText(label + u":"_s);
}

void NumberInputField::applyRangeText()
{
    if (m_range)
        m_range->setText(AppLocalizations::of(this)->schedulingRangeHint(m_min, m_max));
}

void NumberInputField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        applyRangeText();
    QWidget::changeEvent(event);
}

NumberInputField *buildNumberInputField(const QString &label, int min, int max, bool readonly, bool showRange,
                                        QWidget *parent)
{
    return new NumberInputField(label, min, max, readonly, showRange, parent);
}
