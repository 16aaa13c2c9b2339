#include "support/DesktopSession.h"

#include <QDeadlineTimer>
#include <QPointF>
#include <QRectF>

#include <csignal>
#include <dlfcn.h>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDesktopStartMs = 20000;

// Ends the child with the test program, however that ends.
void endWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

// The few calls of the X libraries the input needs, loaded when first used, so that the test support links
// no X library of its own.
struct DesktopSession::XInput
{
    using OpenDisplay = void *(*)(const char *);
    using CloseDisplay = int (*)(void *);
    using Sync = int (*)(void *, int);
    using KeysymToKeycode = unsigned char (*)(void *, unsigned long);
    using FakeMotion = int (*)(void *, int, int, int, unsigned long);
    using FakeButton = int (*)(void *, unsigned int, int, unsigned long);
    using FakeKey = int (*)(void *, unsigned int, int, unsigned long);
    using InternAtom = unsigned long (*)(void *, const char *, int);
    using GetWindowProperty = int (*)(void *, unsigned long, unsigned long, long, long, int, unsigned long,
                                      unsigned long *, int *, unsigned long *, unsigned long *, unsigned char **);
    using TranslateCoordinates = int (*)(void *, unsigned long, unsigned long, int, int, int *, int *, unsigned long *);
    using GetGeometry = int (*)(void *, unsigned long, unsigned long *, int *, int *, unsigned int *, unsigned int *,
                                unsigned int *, unsigned int *);
    using DefaultRootWindow = unsigned long (*)(void *);
    using Free = int (*)(void *);

    void *x11 = nullptr;
    void *xtst = nullptr;
    void *display = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Sync sync = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    FakeKey fakeKey = nullptr;
    InternAtom internAtom = nullptr;
    GetWindowProperty getWindowProperty = nullptr;
    TranslateCoordinates translateCoordinates = nullptr;
    GetGeometry getGeometry = nullptr;
    DefaultRootWindow defaultRootWindow = nullptr;
    Free free = nullptr;

    explicit XInput(const QString &name)
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !xtst)
            return;
        const auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
        sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
        keysymToKeycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
        fakeMotion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
        fakeKey = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
        internAtom = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
        getWindowProperty = reinterpret_cast<GetWindowProperty>(dlsym(x11, "XGetWindowProperty"));
        translateCoordinates = reinterpret_cast<TranslateCoordinates>(dlsym(x11, "XTranslateCoordinates"));
        getGeometry = reinterpret_cast<GetGeometry>(dlsym(x11, "XGetGeometry"));
        defaultRootWindow = reinterpret_cast<DefaultRootWindow>(dlsym(x11, "XDefaultRootWindow"));
        free = reinterpret_cast<Free>(dlsym(x11, "XFree"));
        if (openDisplay && closeDisplay && sync && keysymToKeycode && fakeMotion && fakeButton && fakeKey && internAtom
            && getWindowProperty && translateCoordinates && getGeometry && defaultRootWindow && free)
            display = openDisplay(name.toLocal8Bit().constData());
    }

    ~XInput()
    {
        if (display)
            closeDisplay(display);
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }

    // XSync's second argument: keep the events queued for other clients.
    void send() const { sync(display, 0); }
};

DesktopSession::DesktopSession(QSize screen)
{
    if (!m_folder.isValid()) {
        fail(u"no temporary folder"_s);
        return;
    }
    // The server writes the display number it found free to its standard output once it accepts clients.
    m_server.setProgram(u"Xvfb"_s);
    const QString depth = u"%1x%2x24"_s.arg(screen.width()).arg(screen.height());
    m_server.setArguments(
        QStringList { u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, depth, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s });
    m_server.setChildProcessModifier(endWithParent);
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setStandardErrorFile(m_folder.filePath(u"xvfb.log"_s));
    m_server.start();
    if (!m_server.waitForStarted(kDesktopStartMs)) {
        fail(u"Xvfb does not start: "_s + m_server.errorString());
        return;
    }
    QDeadlineTimer deadline(kDesktopStartMs);
    QByteArray said;
    while (!said.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        said += m_server.readAllStandardOutput();
    }
    bool number = false;
    const int displayNumber = said.trimmed().toInt(&number);
    if (!number) {
        fail(u"Xvfb names no display"_s);
        return;
    }
    m_display = u":"_s + QString::number(displayNumber);
    qputenv("DISPLAY", m_display.toLocal8Bit());

    // The window manager runs its start-up command once it manages the screen; the command's words come out
    // on the manager's own standard output.
    m_manager.setProgram(u"openbox"_s);
    m_manager.setArguments({ u"--startup"_s, u"echo managing"_s });
    m_manager.setChildProcessModifier(endWithParent);
    m_manager.setStandardErrorFile(m_folder.filePath(u"openbox.log"_s));
    m_manager.start();
    if (!m_manager.waitForStarted(kDesktopStartMs)) {
        fail(u"openbox does not start: "_s + m_manager.errorString());
        return;
    }
    said.clear();
    while (!said.contains("managing") && !deadline.hasExpired() && m_manager.state() == QProcess::Running) {
        m_manager.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        said += m_manager.readAllStandardOutput();
    }
    if (!said.contains("managing")) {
        fail(u"openbox never manages the screen"_s);
        return;
    }
    m_input = std::make_unique<XInput>(m_display);
    if (!m_input->display) {
        fail(u"no input through the X server (libX11, libXtst)"_s);
        return;
    }
    m_ready = true;
}

DesktopSession::~DesktopSession()
{
    m_input.reset();
    for (QProcess *program : { &m_manager, &m_server }) {
        if (program->state() == QProcess::NotRunning)
            continue;
        program->terminate();
        if (!program->waitForFinished(5000)) {
            program->kill();
            program->waitForFinished(5000);
        }
    }
}

bool DesktopSession::fail(const QString &problem)
{
    m_problem = problem;
    m_ready = false;
    return false;
}

bool DesktopSession::click(QPoint global)
{
    if (!m_ready)
        return false;
    const QPoint device = (QPointF(global) * m_scale).toPoint();
    m_input->fakeMotion(m_input->display, -1, device.x(), device.y(), 0);
    m_input->fakeButton(m_input->display, 1, 1, 0);
    m_input->fakeButton(m_input->display, 1, 0, 0);
    m_input->send();
    return true;
}

bool DesktopSession::key(unsigned long keysym)
{
    if (!m_ready)
        return false;
    const unsigned int code = m_input->keysymToKeycode(m_input->display, keysym);
    if (code == 0)
        return false;
    m_input->fakeKey(m_input->display, code, 1, 0);
    m_input->fakeKey(m_input->display, code, 0, 0);
    m_input->send();
    return true;
}

std::optional<DesktopSession::Placement> DesktopSession::placement(quint64 window)
{
    if (!m_ready || window == 0)
        return std::nullopt;
    m_input->send();
    unsigned long root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!m_input->getGeometry(m_input->display, window, &root, &x, &y, &width, &height, &border, &depth))
        return std::nullopt;
    unsigned long child = 0;
    if (!m_input->translateCoordinates(m_input->display, window, m_input->defaultRootWindow(m_input->display), 0, 0, &x,
                                       &y, &child))
        return std::nullopt;
    Placement placed;
    placed.window = QRect(x, y, int(width), int(height));
    placed.frame = placed.window;
    // _NET_FRAME_EXTENTS: left, right, top, bottom, as 32-bit cardinals (longs on the client's side).
    const unsigned long extents = m_input->internAtom(m_input->display, "_NET_FRAME_EXTENTS", 1);
    constexpr unsigned long cardinal = 6;
    unsigned long type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (extents != 0
        && m_input->getWindowProperty(m_input->display, window, extents, 0, 4, 0, cardinal, &type, &format, &items,
                                      &after, &data)
            == 0
        && data) {
        if (type == cardinal && format == 32 && items == 4) {
            const auto *sides = reinterpret_cast<const long *>(data);
            placed.frame = placed.window.adjusted(-int(sides[0]), -int(sides[2]), int(sides[1]), int(sides[3]));
        }
        m_input->free(data);
    }
    if (m_scale != 1) {
        const auto scaled = [this](const QRect &device) {
            return QRectF(QPointF(device.topLeft()) / m_scale, QSizeF(device.size()) / m_scale).toRect();
        };
        placed.window = scaled(placed.window);
        placed.frame = scaled(placed.frame);
    }
    return placed;
}
