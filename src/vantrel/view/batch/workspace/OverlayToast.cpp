/*
 * Fades a message in over a host widget, holds it, then fades it out, all driven by one property
 * animation. The static show() creates the label as a child of the host and starts the animation,
 * whose steps reach setProgress(), which takes the opacity from frameAt() and has place() set the
 * geometry. place() works from the stored progress, so a host resize seen by the event filter can
 * reposition the toast in mid-animation.
 */
#include "view/batch/workspace/OverlayToast.h"

#include "view/components/AppTheme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shares of the animation: fading and sliding in, holding, fading out.
constexpr qreal kToastInEnd = 0.1;
constexpr qreal kToastOutStart = 0.8;
// The slide starts this far below the toast's place, as a share of its height.
constexpr qreal kToastSlide = 0.3;
constexpr int kToastBottomGap = 32;
constexpr int kToastSideGap = 24;
constexpr int kToastMaxWidth = 640;

} // namespace

OverlayToast::Frame OverlayToast::frameAt(qreal progress)
{
    const qreal p = std::clamp(progress, 0.0, 1.0);
    Frame frame;
    if (p < kToastInEnd) {
        const qreal in = p / kToastInEnd;
        frame.opacity = in;
        // At progress 0.05, in is 0.5 and the curve gives 0.875, so the drop is 0.3 * 0.125 =
        // 0.0375 of the height.
        frame.drop = kToastSlide * (1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(in));
    } else if (p < kToastOutStart) {
        frame.opacity = 1.0;
    } else {
        frame.opacity = (1.0 - p) / (1.0 - kToastOutStart);
    }
    return frame;
}

OverlayToast *OverlayToast::show(QWidget *host, const QString &message)
{
    if (!host)
        return nullptr;
    auto *toast = new OverlayToast(host, message);
    // Qualified because the static show() hides the inherited one.
    toast->QLabel::show();
    toast->raise();
    toast->m_animation->start();
    return toast;
}

OverlayToast::OverlayToast(QWidget *host, const QString &message)
    : QLabel(message, host)
{
    setObjectName(u"workspaceToast"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    const AppTheme &theme = AppTheme::current();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.inverseSurface);
    colours.setColor(QPalette::WindowText, theme.onInverseSurface);
    setPalette(colours);
    setContentsMargins(16, 10, 16, 10);
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(0);
    setGraphicsEffect(m_effect);
    m_animation = new QPropertyAnimation(this, "progress", this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kDurationMs);
    // The pointer show() returned dangles once this deletion has run.
    connect(m_animation, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    host->installEventFilter(this);
    place();
}

qreal OverlayToast::opacity() const
{
    return m_effect->opacity();
}

void OverlayToast::setProgress(qreal progress)
{
    // Stored first, since place() reads it for the drop.
    m_progress = progress;
    m_effect->setOpacity(frameAt(progress).opacity);
    place();
}

void OverlayToast::place()
{
    const QWidget *host = parentWidget();
    ensurePolished();
    // A host 500 wide allows 452, one 1000 wide is capped at 640, and one 100 wide still gets 120.
    const int available = std::min(std::max(120, host->width() - 2 * kToastSideGap), kToastMaxWidth);
    const QMargins margins = contentsMargins();
    const int natural = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin() + 4;
    const int width = std::min(natural, available);
    // Wrapping makes the height depend on the width, and the drop below needs the new height.
    resize(width, heightForWidth(width));
    const int drop = qRound(frameAt(m_progress).drop * height());
    move((host->width() - width) / 2, host->height() - height() - kToastBottomGap + drop);
}

bool OverlayToast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
