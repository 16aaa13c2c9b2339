#include "view/components/CloseButtonInReach.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Makes the stand-in when the dialog shows, keeps it over the button and removes it when the dialog hides.
class CloseButtonStandInWatcher : public QObject
{
public:
    CloseButtonStandInWatcher(QDialog *dialog, QAbstractButton *button)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_button(button)
    {
        dialog->installEventFilter(this);
        if (dialog->isVisible())
            raiseStandIn();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (watched == m_dialog)
                raiseStandIn();
            else
                follow();
            break;
        case QEvent::Hide:
            if (watched == m_dialog)
                dropStandIn();
            else
                follow();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (watched != m_dialog)
                follow();
            break;
        default:
            break;
        }
        // False lets the watched widgets go on to handle the event themselves.
        return false;
    }

private:
    void raiseStandIn()
    {
        if (!m_button || m_standIn)
            return;
        m_window = m_button->window();
        m_button->installEventFilter(this);
        // Moving the window leaves the button's position in its parent unchanged, so the button
        // alone would not report it.
        if (m_window)
            m_window->installEventFilter(this);
        auto *standIn = new QToolButton(m_dialog);
        standIn->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        standIn->setAttribute(Qt::WA_ShowWithoutActivating);
        standIn->setObjectName(u"closeButtonStandIn"_s);
        standIn->setText(m_button->text());
        standIn->setIcon(m_button->icon());
        standIn->setIconSize(m_button->iconSize());
        standIn->setToolTip(m_button->toolTip());
        standIn->setFont(m_button->font());
        standIn->setPalette(m_button->palette());
        standIn->setFocusPolicy(Qt::NoFocus);
        if (auto *tool = qobject_cast<QToolButton *>(m_button.data()))
            standIn->setAutoRaise(tool->autoRaise());
        // Past the click's own handling: closing the dialog removes the stand-in.
        connect(standIn, &QToolButton::clicked, this, [this] {
            QTimer::singleShot(0, this, [dialog = m_dialog, button = m_button] {
                if (dialog && dialog->isVisible())
                    dialog->reject();
                if (button)
                    button->click();
            });
        });
        m_standIn = standIn;
        follow();
    }

    void follow()
    {
        if (!m_standIn)
            return;
        if (!m_button || !m_button->isVisible()) {
            m_standIn->hide();
            return;
        }
        m_standIn->setGeometry(QRect(m_button->mapToGlobal(QPoint(0, 0)), m_button->size()));
        m_standIn->show();
    }

    void dropStandIn()
    {
        if (m_button)
            m_button->removeEventFilter(this);
        if (m_window)
            m_window->removeEventFilter(this);
        // The guarded pointer turns null here, which lets raiseStandIn() make a new one at the
        // next show.
        delete m_standIn.data();
    }

    QDialog *m_dialog;
    QPointer<QAbstractButton> m_button;
    QPointer<QWidget> m_window;
    QPointer<QToolButton> m_standIn;
};

} // namespace

void keepCloseButtonInReach(QDialog *dialog, QAbstractButton *closeButton)
{
    if (!dialog || !closeButton)
        return;
    new CloseButtonStandInWatcher(dialog, closeButton);
}
