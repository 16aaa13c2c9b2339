#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A desktop of its own for a GUI test: an X server in memory (Xvfb) on a display number it chooses itself,
// with a window manager (openbox) that frames, stacks and focuses windows as a user's desktop does. Made
// before the QApplication, it points DISPLAY at its server; both programs end with it, and with the test
// program should that die first.
//
// Input goes through the X server (the XTest extension), so a click lands on whatever window the window
// manager stacks on top at that point, and a key goes to the window that holds the focus.
class DesktopSession
{
public:
    // Starts both programs on a screen of the given size; isReady() says whether they run.
    explicit DesktopSession(QSize screen = QSize(1024, 768));
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    bool isReady() const { return m_ready; }
    // What went wrong when it is not ready.
    QString problem() const { return m_problem; }
    // ":<n>"
    QString display() const { return m_display; }
    // The toolkit's scale on this screen (QT_SCALE_FACTOR): the points and rectangles below are in the
    // toolkit's pixels, the X server's divided by it. Set once the application is made; 1 until then.
    void setScale(qreal scale) { m_scale = scale > 0 ? scale : 1; }

    // A left click at the point of the screen, as the user's mouse makes it.
    bool click(QPoint global);
    // A press and release of the key (an X key symbol, e.g. 0xff1b for Escape) on the keyboard.
    bool key(unsigned long keysym);
    // The keys held down in order (modifiers first, e.g. 0xffe3 for the left Control) and let go in reverse.
    bool chord(const QList<unsigned long> &keysyms);
    // Where the X server has the window (an X window id) and the frame the window manager put around it,
    // as the server knows them now rather than as the toolkit last read them: on the screen, the frame
    // being the window grown by the frame's extents the window manager announces (none: the window alone).
    struct Placement
    {
        QRect window;
        QRect frame;
    };
    std::optional<Placement> placement(quint64 window);

    // What the X server tells of a window from the moment it is watched (before it is shown, once the toolkit
    // has made it: QWidget::winId()): the size it was made at, the size of each configure event in order, and
    // at which of them the server mapped it. Sizes are in the toolkit's pixels.
    struct Configures
    {
        QSize made;
        QList<QSize> sizes;
        // The number of configure events before the map; -1: not mapped since watched.
        int mappedAfter = -1;
        // The size it had when it became visible: the one a user saw first.
        QSize firstShown() const
        {
            return mappedAfter < 0 ? QSize() : mappedAfter == 0 ? made : sizes.at(mappedAfter - 1);
        }
    };
    bool watch(quint64 window);
    // The events of the watched window so far.
    Configures configures(quint64 window);
    // Whether the server shows the window (mapped, its frame too): the moment a user can see it.
    bool isViewable(quint64 window);
    // The windows the window manager manages now, of every program on the display (_NET_CLIENT_LIST).
    QList<quint64> clientWindows();

private:
    struct XInput;
    struct XEvents;
    bool fail(const QString &problem);

    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    QString m_problem;
    bool m_ready = false;
    qreal m_scale = 1;
    std::unique_ptr<XInput> m_input;
    std::unique_ptr<XEvents> m_events;
};
