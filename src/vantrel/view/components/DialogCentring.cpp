#include "view/components/DialogCentring.h"

#include "view/components/CustomDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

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

// Where this placed the dialog last, while the dialog stays there.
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
            if (!dialog->testAttribute(Qt::WA_Moved) && !static_cast<QShowEvent *>(event)->spontaneous())
                centre(dialog);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The window manager's frame came, or the content grew or shrank: a dialog still where this put it
            // is centred again for the size of its frame now. One moved elsewhere (dragged, or placed by its
            // own code) keeps its place.
            if (const QVariant at = dialog->property(centredAtProperty); at.isValid()) {
                if (dialog->pos() == at.toPoint() || !dialog->frameGeometry().contains(dialog->geometry()))
                    centre(dialog);
                else
                    dialog->setProperty(centredAtProperty, QVariant());
            }
            break;
        case QEvent::Hide:
            dialog->setProperty(centredAtProperty, QVariant());
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void centre(QDialog *dialog)
    {
        // While the window manager is still making the frame, the toolkit may read a frame that does not hold
        // the dialog: the next move or resize, with the frame known, places it.
        if (!dialog->frameGeometry().contains(dialog->geometry()))
            return;
        const QPoint place = centredFramePlace(dialog, dialog->frameGeometry().size());
        dialog->setProperty(centredAtProperty, place);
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
