#pragma once

#include "view/components/HoverWidget.h"

#include <QColor>
#include <QIcon>

#include <functional>
#include <optional>

struct AppTheme;

// A ribbon button of the menu bar: an icon (size 20, turned a quarter turn when rotateIcon is set), 8
// pixels, and a one-line label (size 14, cut with an ellipsis) on a rounded (radius 8) background,
// with 10 pixels of space above and below. Colours the caller does not give follow the theme's
// brightness (colours()).
class CustomMainMenuButton : public HoverWidget
{
    Q_OBJECT

public:
    struct Colours
    {
        std::optional<QColor> background;
        std::optional<QColor> overlay;
        std::optional<QColor> text;
        std::optional<QColor> hoverText;
    };

    struct Resolved
    {
        QColor background;
        QColor overlay;
        QColor text;
        QColor hoverText;
    };

    CustomMainMenuButton(const QIcon &icon, const QString &label, std::function<void()> onPressed,
                         bool rotateIcon = false, const Colours &colours = {}, QWidget *parent = nullptr);

    // The colours in force for a theme: the caller's where given, else the dark or light defaults
    // (text on-primary / on-secondary, hover text on-inverse-surface / on-primary, background
    // surface-bright / on-surface at alpha 20, overlay on-surface at alpha 120 / 80).
    static Resolved colours(const AppTheme &theme, const Colours &given);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont() const;

    QIcon m_icon;
    QString m_label;
    std::function<void()> m_onPressed;
    bool m_rotateIcon;
    Colours m_colours;
};
