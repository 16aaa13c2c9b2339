/*
 * Shows one label per window for a limited time and keeps a record of the texts. SnackBar::show()
 * finds the label of the context's window by its object name, or makes it, and showText() colours,
 * fills, places and starts the timer for it. The label is hidden afterwards, not deleted, so the
 * next message on that window uses it again.
 */
#include "view/components/SnackBar.h"

#include "view/components/AppTheme.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kHistoryLimit = 50;
constexpr int kMargin = 16;

// One list for the whole process, shared by the labels of all windows.
QList<QString> &history()
{
    static QList<QString> texts;
    return texts;
}

// The label floats over its window and keeps to the bottom centre when the window is resized.
class SnackBarLabel : public QLabel
{
public:
    explicit SnackBarLabel(QWidget *window)
        : QLabel(window)
    {
        setObjectName(u"snackBar"_s);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child gets no event when its parent is resized, so the label watches the window
        // itself.
        window->installEventFilter(this);
    }

    void showText(const QString &text, int durationMs, SnackBar::Tone tone)
    {
        const AppTheme &theme = AppTheme::current();
        QPalette colours = palette();
        switch (tone) {
        case SnackBar::Tone::neutral:
            colours.setColor(QPalette::Window, theme.inverseSurface);
            colours.setColor(QPalette::WindowText, theme.onInverseSurface);
            break;
        case SnackBar::Tone::success:
            colours.setColor(QPalette::Window, QColor(0x2E, 0x7D, 0x32)); // green 800: white stays readable
            colours.setColor(QPalette::WindowText, Qt::white);
            break;
        case SnackBar::Tone::error:
            colours.setColor(QPalette::Window, theme.error);
            colours.setColor(QPalette::WindowText, theme.onError);
            break;
        }
        setPalette(colours);
        setContentsMargins(16, 10, 16, 10);
        setText(text);
        place();
        QLabel::show();
        raise();
        // Each message takes a new number, and a timer hides the label only if its number is still
        // the latest. With message 1 for 3000 ms and message 2 shown 1000 ms later, the first
        // timer fires with 1 against 2 and leaves message 2 up.
        const quint64 serial = ++m_serial;
        QTimer::singleShot(durationMs, this, [this, serial] {
            if (serial == m_serial)
                hide();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize && isVisible())
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    // The size must be settled before the move, which is computed from it. In a window 800 wide
    // the label may take 768; one that ends up 300 wide goes to x = 250. The width limit never
    // falls below 120, even in a narrower window.
    void place()
    {
        auto *window = parentWidget();
        setMaximumWidth(std::max(120, window->width() - 2 * kMargin));
        adjustSize();
        move((window->width() - width()) / 2, window->height() - height() - kMargin);
    }

    quint64 m_serial = 0;
};

} // namespace

void SnackBar::show(QWidget *context, const QString &text, int durationMs, Tone tone)
{
    if (!context)
        return;
    history().append(text);
    while (history().size() > kHistoryLimit)
        history().removeFirst();
    QWidget *window = context->window();
    // The label class has no Q_OBJECT, so dynamic_cast tells it from another QLabel of that name.
    // Only direct children are searched, which keeps the labels of nested views out.
    auto *label = dynamic_cast<SnackBarLabel *>(window->findChild<QLabel *>(u"snackBar"_s, Qt::FindDirectChildrenOnly));
    if (!label)
        label = new SnackBarLabel(window);
    label->showText(text, durationMs, tone);
}

QList<QString> SnackBar::shown()
{
    return history();
}

void SnackBar::clearShown()
{
    history().clear();
}
