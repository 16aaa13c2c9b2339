#pragma once

#include "view/components/HoverWidget.h"

#include <QPixmap>

// An entry of a pop-up list: an image in a 25-pixel box, 8 pixels, and a label, padded 12 on every
// side over a transparent background. The label is on-surface at weight 500 while the pointer is over
// the entry, else on-surface at alpha 150, weight 400.
class HoverableItemContent : public HoverWidget
{
    Q_OBJECT

public:
    HoverableItemContent(const QPixmap &image, const QString &label, QWidget *parent = nullptr);

    QColor labelColour() const;
    // Seen by tests: no view of the application shows this item yet; the gallery's picture of it lays it out.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    QPixmap m_image;
    QString m_label;
};
