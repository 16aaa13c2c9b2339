#pragma once

#include "view/components/HoverWidget.h"

#include <functional>

// One entry of the menu bar's strip of menu names, of a fixed width: the label (size 14, weight 700,
// cut with an ellipsis) after a 5-pixel space, centred. Surface with on-surface text when selected;
// otherwise primary with on-primary text at alpha 200, surface at 20 % while the pointer is over it.
// A selected item does not change under the pointer. A tap calls on-tap.
class CustomMenuItem : public HoverWidget
{
    Q_OBJECT

public:
    CustomMenuItem(const QString &label, bool selected, std::function<void()> onTap, int width,
                   QWidget *parent = nullptr);

    // Seen by tests: the selected look is painted; the item holds no child or property that shows it.
    bool isSelected() const { return m_selected; }

    QColor backgroundColour() const;
    QColor textColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont() const;

    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
};
