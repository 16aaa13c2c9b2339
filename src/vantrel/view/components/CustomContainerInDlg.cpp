/*
 * Builds a frame around one child widget and paints its rounded background. The constructor
 * settles the size and the padding, while the default colour is looked up at each paint, so it
 * follows the theme then in force.
 */
#include "view/components/CustomContainerInDlg.h"

#include "view/components/AppTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

CustomContainerInDlg::CustomContainerInDlg(QWidget *child, QWidget *parent)
    : CustomContainerInDlg(child, Options {}, parent)
{
}

CustomContainerInDlg::CustomContainerInDlg(QWidget *child, const Options &options, QWidget *parent)
    : QFrame(parent)
    , m_child(child)
    , m_decoration(options.decoration)
{
    if (options.width)
        setFixedWidth(*options.width);
    if (options.height)
        setFixedHeight(*options.height);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(options.padding);
    if (m_child)
        layout->addWidget(m_child);
}

void CustomContainerInDlg::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    // The default's border colour is invalid, so the outline below is left out.
    const Decoration decoration = m_decoration.value_or(Decoration { theme.surfaceBright, 10, QColor() });
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inward puts the whole 1-pixel outline inside the widget instead of cutting it
    // at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), decoration.radius, decoration.radius);
    painter.fillPath(path, decoration.colour);
    if (decoration.border.isValid()) {
        painter.setPen(QPen(decoration.border, 1));
        painter.drawPath(path);
    }
}
