#pragma once

#include <QIcon>

class QPainter;
#include <QWidget>

#include <functional>

class QToolButton;

// One tab of a tab strip, of a fixed width, with the joined-corner look of the selected tab: its
// neighbours round their corner next to it (radius 11) over the selected colour, and a 1-pixel
// separator in surface stands at the left edge of the other tabs but the first. In a light theme the
// selected tab is primary with on-primary text and the others secondary with on-secondary text; in a
// dark theme the other way round. Tabs strips lay their items side by side without spacing.
//
// Content: the icon when given; the label (size 12, cut with an ellipsis) when showLabel is set, else
// the icon centred; a 12 x 12 close button when closable. A tap calls onTap, the close button onClose.
// A negative width draws nothing and takes no space.
class CustomTabItem : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString label;
        int index = 0;
        int selectedIndex = 0;
        bool selected = false;
        bool closable = false;
        std::function<void()> onTap;
        std::function<void()> onClose;
        int width = 120;
        QIcon icon;
        bool showLabel = true;
    };

    // The shape of a tab at index in a strip whose selected index is given.
    struct Shape
    {
        int bottomLeftRadius = 0;
        int bottomRightRadius = 0;
        bool separator = false;

        bool operator==(const Shape &) const = default;
    };
    static Shape shapeFor(int index, int selectedIndex);
    // The width a tab needs to show this label whole, with an icon and without a close button.
    static int widthToShow(const QString &label, const QFont &font);
    QString label() const { return m_options.label; }

    explicit CustomTabItem(const Options &options, QWidget *parent = nullptr);

    const Options &options() const { return m_options; }
    Shape shape() const { return shapeFor(m_options.index, m_options.selectedIndex); }
    QColor tabColour() const;
    QColor textColour() const;
    QSize sizeHint() const override;
    // Turns the icon about its centre (degrees; 0 stands it upright).
    void setIconTurn(qreal degrees);
    // Seen by tests: the turn is painted with the icon and held by no child widget or property.
    qreal iconTurn() const { return m_iconTurn; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor selectedColour() const;
    QFont labelFont() const;
    void updateCloseIcon();

    void drawIcon(QPainter &painter, int x, int size) const;

    Options m_options;
    QToolButton *m_close = nullptr;
    qreal m_iconTurn = 0;
};
