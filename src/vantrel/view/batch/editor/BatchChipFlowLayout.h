#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out left to right and wraps them onto further lines, as chips are shown.
class BatchChipFlowLayout : public QLayout
{
public:
    explicit BatchChipFlowLayout(QWidget *parent = nullptr, int spacing = 6);
    ~BatchChipFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_gap = 6;
};
