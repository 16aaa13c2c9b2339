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
    // The letter that Alt with it selects this entry, underlined while shown is set (while Alt is held).
    // A label without that letter shows it after itself in brackets, as Japanese menus do.
    void setMnemonic(QChar letter, bool shown);
    QChar mnemonic() const { return m_mnemonic; }
    // The label as painted: with an ampersand before the underlined letter while the mnemonic shows.
    QString paintedLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont() const;

    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
    QChar m_mnemonic;
    bool m_mnemonicShown = false;
};
