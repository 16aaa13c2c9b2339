#include "view/components/DialogCentring.h"

#include "view/components/CustomDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <memory>

namespace {

// The place a dialog's frame of the given size takes: centred over its window, or the screen's free area.
QPoint centredFramePlace(const QDialog *dialog, const QSize &frame)
{
    const QWidget *over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // The screen of the window it opens over: before its first showing the dialog's own is the primary one.
    const QScreen *screen = over && over->screen() ? over->screen() : dialog->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect wanted(QPoint(), frame);
    if (over)
        wanted.moveCenter(over->frameGeometry().center());
    else if (screen)
        wanted.moveCenter(screen->availableGeometry().center());
    return placeOnScreen(wanted, screen);
}

// Whether the window manager has framed the window: its frame holds the window and adds to it.
bool framedByTheWindowManager(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    return frame != window->geometry() && frame.contains(window->geometry());
}

// How often, and for how long, a dialog is looked at for its frame after it is shown.
constexpr int frameLookMs = 50;
constexpr int frameLooks = 60;

// Where this placed the dialog last, while its frame is not known yet.
constexpr char centredAtProperty[] = "vantrelCentredAt";

class DialogCentring : public QObject
{
public:
    explicit DialogCentring(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // A dialog shown for the first time, or again without having been moved, gets its place here,
            // before the dialog's own show takes the toolkit's.
            if (!dialog->testAttribute(Qt::WA_Moved) && !static_cast<QShowEvent *>(event)->spontaneous()) {
                centre(dialog);
                awaitFrame(dialog);
            }
            break;
        case QEvent::Move:
        case QEvent::Resize: {
            // Until the window manager's frame comes, the dialog follows its size (a message box sizes itself as
            // it shows); with the frame it is centred once more, for good: a dialog the user then resizes by its
            // frame stays where it is. One moved elsewhere meanwhile (placed by its own code) keeps its place.
            const QVariant at = dialog->property(centredAtProperty);
            if (!at.isValid() || !dialog->frameGeometry().contains(dialog->geometry()))
                break;
            if (dialog->pos() == at.toPoint())
                centre(dialog);
            else
                dialog->setProperty(centredAtProperty, QVariant());
            break;
        }
        case QEvent::Hide:
            dialog->setProperty(centredAtProperty, QVariant());
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A busy window manager may frame the dialog after its last move and resize: then no event says so, and
    // the dialog is looked at a few times until it is framed.
    static void awaitFrame(QDialog *dialog)
    {
        if (!dialog->property(centredAtProperty).isValid())
            return;
        auto *timer = new QTimer(dialog);
        timer->setInterval(frameLookMs);
        auto looks = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, looks] {
            const QVariant at = dialog->property(centredAtProperty);
            const bool done = !at.isValid() || !dialog->isVisible() || ++*looks >= frameLooks;
            if (!done && framedByTheWindowManager(dialog) && dialog->pos() == at.toPoint())
                centre(dialog);
            if (done || !dialog->property(centredAtProperty).isValid())
                timer->deleteLater();
        });
        timer->start();
    }

    static void centre(QDialog *dialog)
    {
        // While the window manager is still making the frame, the toolkit may read a frame that does not hold
        // the dialog: the next move or resize, with the frame known, places it.
        if (!dialog->frameGeometry().contains(dialog->geometry())) {
            dialog->setProperty(centredAtProperty, dialog->pos());
            return;
        }
        const QPoint place = centredFramePlace(dialog, dialog->frameGeometry().size());
        const bool framed = framedByTheWindowManager(dialog);
        dialog->setProperty(centredAtProperty, framed ? QVariant() : QVariant(place));
        if (dialog->pos() != place)
            dialog->move(place);
    }
};

} // namespace

void centreDialogsOverTheirWindow()
{
    static QPointer<DialogCentring> centring;
    if (!centring)
        centring = new DialogCentring(qApp);
}
