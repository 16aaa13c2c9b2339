/*
 * Builds a page with its own title bar above centred status text, and lets that bar act for the
 * window the page sits in. The constructor lays out the widgets and makes the page an event filter
 * on the bar. When the page is given a new parent, changeEvent also filters the surrounding window
 * and copies its title. From then on eventFilter keeps the title in step and turns mouse input on
 * the bar into moving, maximising or restoring the window.
 */
#include "view/PlaceholderMainPage.h"

#include "app/QtWindowControl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

PlaceholderMainPage::PlaceholderMainPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"placeholderMainPage"_s);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(u"titleBar"_s);
    // A plain child widget does not paint its own background, so the highlight colour shows only
    // with the fill switched on.
    m_titleBar->setAutoFillBackground(true);
    m_titleBar->setBackgroundRole(QPalette::Highlight);
    m_titleBar->setForegroundRole(QPalette::HighlightedText);
    m_titleBar->installEventFilter(this);
    auto *bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(12, 6, 6, 6);
    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(u"windowTitle"_s);
    m_title->setForegroundRole(QPalette::HighlightedText);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    bar->addWidget(m_title);
    bar->addStretch();
    auto *minimize = new QPushButton(u"\u2013"_s, m_titleBar);
    minimize->setObjectName(u"minimizeButton"_s);
    auto *close = new QPushButton(u"\u2715"_s, m_titleBar);
    close->setObjectName(u"closeButton"_s);
    for (QPushButton *button : { minimize, close }) {
        button->setFlat(true);
        button->setProperty("role", u"titleBarButton"_s);
        button->setFixedSize(32, 28);
        button->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(button);
    }
    // window() is looked up at the click, not here, so the buttons act on whichever window holds
    // the page by then.
    connect(minimize, &QPushButton::clicked, this, [this] { window()->showMinimized(); });
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });

    m_state = new QLabel(this);
    m_state->setObjectName(u"connectionState"_s);
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setWordWrap(true);
    QFont stateFont = m_state->font();
    stateFont.setPointSizeF(stateFont.pointSizeF() * 1.3);
    m_state->setFont(stateFont);
    m_state->setText(u"Connecting to rclone\u2026"_s);

    auto *note = new QLabel(u"The main page with its panels, menus and tray replaces this page."_s, this);
    note->setObjectName(u"placeholderNote"_s);
    note->setAlignment(Qt::AlignCenter);
    note->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleBar);
    layout->addStretch();
    layout->addWidget(m_state);
    layout->addSpacing(12);
    layout->addWidget(note);
    layout->addStretch();
}

QString PlaceholderMainPage::connectedText(const QString &version, const QString &address, const QString &os)
{
    return u"Connected to rclone "_s + version + u" ("_s + address + u", "_s + os + u")"_s;
}

void PlaceholderMainPage::setConnectionState(const QString &text)
{
    m_state->setText(text);
}

QString PlaceholderMainPage::connectionState() const
{
    return m_state->text();
}

void PlaceholderMainPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        // The title is copied at once because WindowTitleChange reports only later changes.
        // Installing the filter again on the same window does not make it run twice.
        window()->installEventFilter(this);
        m_title->setText(window()->windowTitle());
    }
}

bool PlaceholderMainPage::eventFilter(QObject *watched, QEvent *event)
{
    // No return here: the event goes on to the window, which still has to handle its own title
    // change.
    if (watched == window() && event->type() == QEvent::WindowTitleChange)
        m_title->setText(window()->windowTitle());
    // The type test comes before the cast, which is valid only for mouse events. The press is
    // consumed even when the window control is of another kind and no move starts.
    if (watched == m_titleBar && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (auto *control = qobject_cast<QtWindowControl *>(&WindowControl::instance()))
            control->startMove();
        return true;
    }
    if (watched == m_titleBar && event->type() == QEvent::MouseButtonDblClick) {
        // Qt sends the second press of a double click as MouseButtonDblClick, so it does not reach
        // the branch above and start another move.
        window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
