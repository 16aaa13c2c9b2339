#include "view/components/OutsideClickDismiss.h"

#include "view/components/AppTheme.h"

#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>

using namespace Qt::Literals::StringLiterals;

namespace {

const char *const outsideClickBarrierProperty = "outsideClickBarrier";
const char *const outsideClickWatchedProperty = "outsideClickWatched";

// The shaded window over the dialog's parent window, with a hole where the dialog is.
class OutsideClickBarrier : public QWidget
{
public:
    OutsideClickBarrier(QDialog *dialog, QWidget *covered)
        : QWidget(dialog, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
        , m_dialog(dialog)
        , m_covered(covered)
    {
        setObjectName(u"outsideClickBarrier"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }

    // Over the covered window, with the dialog's place left open so that its clicks reach the dialog
    // whichever window the system keeps on top.
    void follow()
    {
        if (!m_dialog || !m_covered)
            return;
        setGeometry(m_covered->geometry());
        setMask(QRegion(rect()) - QRegion(dialogArea()));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setClipRegion(QRegion(rect()) - QRegion(dialogArea()));
        painter.fillRect(rect(), AppTheme::current().dialogBarrier);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_dialog && !dialogArea().contains(event->position().toPoint()))
            m_dialog->reject();
    }

private:
    // The dialog's place in this window's coordinates.
    QRect dialogArea() const
    {
        if (!m_dialog)
            return {};
        return QRect(mapFromGlobal(m_dialog->frameGeometry().topLeft()), m_dialog->frameGeometry().size());
    }

    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_covered;
};

// Makes the barrier when the dialog shows, moves it with both windows and removes it when the dialog hides.
class OutsideClickWatcher : public QObject
{
public:
    explicit OutsideClickWatcher(QDialog *dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (watched == m_dialog)
                raiseBarrier();
            break;
        case QEvent::Hide:
            if (watched == m_dialog)
                dropBarrier();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_barrier)
                m_barrier->follow();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void raiseBarrier()
    {
        QWidget *covered = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
        if (!covered || m_barrier)
            return;
        m_covered = covered;
        covered->installEventFilter(this);
        m_barrier = new OutsideClickBarrier(m_dialog, covered);
        m_dialog->setProperty(outsideClickBarrierProperty, QVariant::fromValue<QObject *>(m_barrier));
        m_barrier->follow();
        m_barrier->show();
        m_dialog->raise();
        m_dialog->activateWindow();
    }

    void dropBarrier()
    {
        if (m_covered)
            m_covered->removeEventFilter(this);
        m_covered = nullptr;
        m_dialog->setProperty(outsideClickBarrierProperty, QVariant());
        delete m_barrier;
    }

    QDialog *m_dialog;
    QPointer<QWidget> m_covered;
    QPointer<OutsideClickBarrier> m_barrier;
};

} // namespace

void dismissOnOutsideClick(QDialog *dialog)
{
    if (!dialog || dialog->property(outsideClickWatchedProperty).toBool())
        return;
    dialog->setProperty(outsideClickWatchedProperty, true);
    new OutsideClickWatcher(dialog);
}

QWidget *outsideClickBarrier(const QDialog *dialog)
{
    return dialog ? qobject_cast<QWidget *>(dialog->property(outsideClickBarrierProperty).value<QObject *>()) : nullptr;
}
