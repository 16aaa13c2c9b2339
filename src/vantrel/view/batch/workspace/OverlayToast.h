#pragma once

#include <QLabel>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// A short message over a window's bottom centre, in the theme's inverse colours. It plays one animation
// and then deletes itself: it fades in while sliding up into place, holds, and fades out. Toasts are not
// queued; a later one is drawn over an earlier one. UI thread only.
class OverlayToast : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    // The whole life of a toast, fade in and out included.
    static constexpr int kDurationMs = 3000;

    // Where the animation stands at a progress from 0 to 1: the opacity, and how far below its place
    // the toast is, as a fraction of its own height.
    struct Frame
    {
        qreal opacity = 0;
        qreal drop = 0;
    };
    static Frame frameAt(qreal progress);

    // Shown at once over host (a window); nothing is shown without a host.
    static OverlayToast *show(QWidget *host, const QString &message);

    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    qreal opacity() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OverlayToast(QWidget *host, const QString &message);
    void place();

    qreal m_progress = 0;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QPropertyAnimation *m_animation = nullptr;
};
