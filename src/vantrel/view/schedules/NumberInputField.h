#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// One labelled schedule field: the label with a colon in a column 100 wide, a text box 70 wide whose
// edits pass the field's input filter (characters other than digits, ",", "-" and "/" dropped), and,
// with showRange, the range hint "(min to max)" in the interface language. Text the filter refuses (a
// number out of the range, a broken item) stays as typed and is reported by refusesText().
class NumberInputField : public QWidget
{
    Q_OBJECT

public:
    NumberInputField(const QString &label, int min, int max, bool readonly, bool showRange, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QLabel *rangeHint() const { return m_range; }
    // Whether the text is one the field's filter refuses; an item still being typed ("1-") is not.
    bool refusesText() const;
    int min() const { return m_min; }
    int max() const { return m_max; }
    void setLabel(const QString &label);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyRangeText();

    int m_min = 0;
    int m_max = 0;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_range = nullptr;
};

NumberInputField *buildNumberInputField(const QString &label, int min, int max, bool readonly = false,
                                        bool showRange = true, QWidget *parent = nullptr);
