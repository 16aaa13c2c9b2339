/*
 * Runs a private X display with its own window manager, sends it mouse and key input, and reads
 * back where windows stand and how they were resized. The constructor starts Xvfb, learns its
 * display number, starts openbox there and then opens two connections: Xlib for input and
 * properties, xcb for structure events. The first step to fail stores its message and leaves
 * m_ready false, and the calls below then answer false or empty. Callers work in toolkit pixels,
 * the server in device pixels; m_scale converts between them.
 */
#include "support/DesktopSession.h"

#include <QDeadlineTimer>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <type_traits>
#include <xcb/xcb.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Limits the start of each program, and once more the time both together may take to report that
// they are ready.
constexpr int kDesktopStartMs = 20000;

// Ends the child with the test program, however that ends.
void endWithParent()
{
    // Runs in the child before the program is loaded, and the setting outlives the exec. Linux
    // sends the signal when the thread that started the child ends, so the session belongs on a
    // thread that lives as long as it is needed.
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
    // Stays null unless the libraries, each function and the connection were all obtained; the
    // session's constructor tests this one pointer for all of them.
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
        // The names carry the runtime version, so no development package has to be installed.
        // RTLD_LOCAL keeps the symbols out of the lookups of other libraries.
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
        // Connects only when no lookup came back null, so a non-null display vouches for the
        // function pointers too.
        if (openDisplay && closeDisplay && sync && keysymToKeycode && fakeMotion && fakeButton && fakeKey && internAtom
            && getWindowProperty && translateCoordinates && getGeometry && defaultRootWindow && free)
            display = openDisplay(name.toLocal8Bit().constData());
    }

    ~XInput()
    {
        // The display is closed while the libraries are still loaded, since closeDisplay points
        // into libX11.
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

// A connection of its own (xcb, loaded when first used) that hears the structure events of the windows it is
// told to watch: the toolkit's own connection reads and drops them, and its cached geometry follows them only
// once its event loop has run.
struct DesktopSession::XEvents
{
    void *library = nullptr;
    xcb_connection_t *connection = nullptr;
    // decltype takes the signature from the xcb header without calling the function, so nothing
    // has to be linked.
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_poll_for_event) pollForEvent = nullptr;
    decltype(&xcb_change_window_attributes_checked) changeAttributes = nullptr;
    decltype(&xcb_request_check) requestCheck = nullptr;
    decltype(&xcb_get_geometry) getGeometry = nullptr;
    decltype(&xcb_get_geometry_reply) getGeometryReply = nullptr;
    decltype(&xcb_get_window_attributes) getAttributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) getAttributesReply = nullptr;
    // Holds what was heard per window id, in device pixels. watch() makes the entries; events of
    // windows without one are dropped.
    QHash<quint64, Configures> heard;

    explicit XEvents(const QString &name)
    {
        library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        // Fills one function pointer, with the cast taken from the pointer's own type, and tells
        // whether the symbol was found.
        const auto load = [this](auto &function, const char *symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
            return function != nullptr;
        };
        decltype(&xcb_connect) connect = nullptr;
        decltype(&xcb_connection_has_error) hasError = nullptr;
        if (!load(connect, "xcb_connect") || !load(hasError, "xcb_connection_has_error")
            || !load(disconnect, "xcb_disconnect") || !load(flush, "xcb_flush")
            || !load(pollForEvent, "xcb_poll_for_event")
            || !load(changeAttributes, "xcb_change_window_attributes_checked")
            || !load(requestCheck, "xcb_request_check") || !load(getGeometry, "xcb_get_geometry")
            || !load(getGeometryReply, "xcb_get_geometry_reply") || !load(getAttributes, "xcb_get_window_attributes")
            || !load(getAttributesReply, "xcb_get_window_attributes_reply"))
            return;
        xcb_connection_t *made = connect(name.toLocal8Bit().constData(), nullptr);
        // xcb_connect() hands back an object even when the connection failed, so the error has to
        // be asked for, and a failed connection still has to be released.
        if (made && hasError(made) == 0)
            connection = made;
        else if (made)
            disconnect(made);
    }

    ~XEvents()
    {
        // disconnect points into the library, so it has to run before the library is unloaded.
        if (connection)
            disconnect(connection);
        if (library)
            dlclose(library);
    }

    // Takes in every event the server has sent so far.
    void hear()
    {
        flush(connection);
        // Polling does not wait: the loop ends as soon as no further event has arrived, and the
        // caller has to ask again later for more.
        while (xcb_generic_event_t *event = pollForEvent(connection)) {
            // The top bit marks events sent by another client. Window managers send such configure
            // events too, so the bit is masked off and both kinds count.
            switch (event->response_type & 0x7f) {
            case XCB_CONFIGURE_NOTIFY: {
                const auto *configured = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
                if (const auto watched = heard.find(configured->window); watched != heard.end())
                    watched->sizes << QSize(configured->width, configured->height);
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto *mapped = reinterpret_cast<const xcb_map_notify_event_t *>(event);
                // Only the first mapping is noted, as the number of sizes heard before it: two
                // configure events and then the map give 2, and a later map leaves that alone.
                if (const auto watched = heard.find(mapped->window); watched != heard.end() && watched->mappedAfter < 0)
                    watched->mappedAfter = int(watched->sizes.size());
                break;
            }
            default:
                break;
            }
            // xcb allocates each event with malloc and leaves it to the caller to free.
            std::free(event);
        }
    }
};

DesktopSession::DesktopSession(QSize screen)
{
    if (!m_folder.isValid()) {
        fail(u"no temporary folder"_s);
        return;
    }
    // The server writes the display number it found free to its standard output once it accepts clients.
    m_server.setProgram(u"Xvfb"_s);
    // A screen of 1280 by 800 gives "1280x800x24", the last number being the colour depth in bits.
    const QString depth = u"%1x%2x24"_s.arg(screen.width()).arg(screen.height());
    // "-displayfd 1" sends the number to standard output, and "-noreset" keeps the server from
    // starting over when its last client leaves.
    m_server.setArguments(
        QStringList { u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, depth, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s });
    m_server.setChildProcessModifier(endWithParent);
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // The log goes to a file, so standard output carries the display number alone and no unread
    // error pipe can fill up.
    m_server.setStandardErrorFile(m_folder.filePath(u"xvfb.log"_s));
    m_server.start();
    if (!m_server.waitForStarted(kDesktopStartMs)) {
        fail(u"Xvfb does not start: "_s + m_server.errorString());
        return;
    }
    // This one deadline also covers the wait for openbox below.
    QDeadlineTimer deadline(kDesktopStartMs);
    QByteArray said;
    // Reads on until the newline, since a first piece "9" of "99" would also parse as a number. A
    // server that ends early ends the loop as well.
    while (!said.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        // The time may run out between the loop's test and this call, hence at least 1 ms.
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
    // Has to be set before openbox starts, because the child inherits this process's environment.
    qputenv("DISPLAY", m_display.toLocal8Bit());

    // The window manager runs its start-up command once it manages the screen; the command's words come out
    // on the manager's own standard output.
    m_manager.setProgram(u"openbox"_s);
    // The command is one argument, blank included; openbox splits it itself.
    m_manager.setArguments({ u"--startup"_s, u"echo managing"_s });
    m_manager.setChildProcessModifier(endWithParent);
    m_manager.setStandardErrorFile(m_folder.filePath(u"openbox.log"_s));
    m_manager.start();
    if (!m_manager.waitForStarted(kDesktopStartMs)) {
        fail(u"openbox does not start: "_s + m_manager.errorString());
        return;
    }
    // The buffer still holds the display number.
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
    // The second connection is opened apart from the first, so that reading events here takes none
    // from Xlib's queue.
    m_events = std::make_unique<XEvents>(m_display);
    if (!m_events->connection) {
        fail(u"no events from the X server (libxcb)"_s);
        return;
    }
    // Set last, so m_input and m_events are both usable wherever m_ready is true.
    m_ready = true;
}

DesktopSession::~DesktopSession()
{
    // Both connections close while the server still runs: Xlib by default ends the whole program
    // when it finds its server gone.
    m_events.reset();
    m_input.reset();
    // The manager goes before the server, as it is the server's client. Each gets five seconds to
    // end after SIGTERM before it is killed.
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
    // m_input and m_events may still be null at this point, which is why the other calls test
    // m_ready before they touch either.
    m_problem = problem;
    m_ready = false;
    return false;
}

bool DesktopSession::click(QPoint global)
{
    if (!m_ready)
        return false;
    // At a scale of 2 the toolkit's point (100, 40) is the device point (200, 80).
    const QPoint device = (QPointF(global) * m_scale).toPoint();
    // Screen -1 means the one the pointer is on. The pointer has to arrive before the press, as
    // the server delivers the button to the window under it.
    m_input->fakeMotion(m_input->display, -1, device.x(), device.y(), 0);
    m_input->fakeButton(m_input->display, 1, 1, 0);
    m_input->fakeButton(m_input->display, 1, 0, 0);
    // Returns once the server has processed the input; the application may not have handled it
    // yet.
    m_input->send();
    return true;
}

bool DesktopSession::key(unsigned long keysym)
{
    if (!m_ready)
        return false;
    const unsigned int code = m_input->keysymToKeycode(m_input->display, keysym);
    // Keycode 0 means that no key of the current layout has this symbol. Only the key itself is
    // pressed: a capital letter yields the key of the small one, so Shift has to come through
    // chord().
    if (code == 0)
        return false;
    m_input->fakeKey(m_input->display, code, 1, 0);
    m_input->fakeKey(m_input->display, code, 0, 0);
    m_input->send();
    return true;
}

bool DesktopSession::chord(const QList<unsigned long> &keysyms)
{
    if (!m_ready || keysyms.isEmpty())
        return false;
    // The codes are all looked up before the first press, so an unknown symbol cannot leave a
    // modifier held down.
    QList<unsigned int> codes;
    for (const unsigned long keysym : keysyms) {
        const unsigned int code = m_input->keysymToKeycode(m_input->display, keysym);
        if (code == 0)
            return false;
        codes << code;
    }
    for (const unsigned int code : std::as_const(codes))
        m_input->fakeKey(m_input->display, code, 1, 0);
    // Released in reverse, as a hand does: Ctrl, Shift, S pressed means S, Shift, Ctrl let go.
    for (auto code = codes.crbegin(); code != codes.crend(); ++code)
        m_input->fakeKey(m_input->display, *code, 0, 0);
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
    // getGeometry gave x and y relative to the parent, which is the manager's frame once the
    // window has been reparented. Translating the window's own corner (0, 0) to the root replaces
    // them with screen coordinates.
    if (!m_input->translateCoordinates(m_input->display, window, m_input->defaultRootWindow(m_input->display), 0, 0, &x,
                                       &y, &child))
        return std::nullopt;
    Placement placed;
    placed.window = QRect(x, y, int(width), int(height));
    // Without usable frame extents the frame stays equal to the window.
    placed.frame = placed.window;
    // _NET_FRAME_EXTENTS: left, right, top, bottom, as 32-bit cardinals (longs on the client's side).
    const unsigned long extents = m_input->internAtom(m_input->display, "_NET_FRAME_EXTENTS", 1);
    // The predefined atom XA_CARDINAL, written as a number because no Xlib header is included.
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
        // A property of another type, width or length is ignored, since the cast below relies on
        // four longs.
        if (type == cardinal && format == 32 && items == 4) {
            const auto *sides = reinterpret_cast<const long *>(data);
            // adjusted() takes left, top, right, bottom, hence the order 0, 2, 1, 3. A 400 by 300
            // window at (100, 120) with extents 1, 1, 20, 5 gets a 402 by 325 frame at (99, 100).
            placed.frame = placed.window.adjusted(-int(sides[0]), -int(sides[2]), int(sides[1]), int(sides[3]));
        }
        m_input->free(data);
    }
    if (m_scale != 1) {
        // Each edge rounded on its own: a window inside the screen stays inside it in the toolkit's pixels.
        const auto scaled = [this](const QRect &device) {
            // Device x 1 and width 3 at scale 2 give the edges 0.5 and 2, so left 1 and width 1.
            // Rounding the width 1.5 by itself to 2 would end at 3, past the true edge.
            const QRectF exact(QPointF(device.topLeft()) / m_scale, QSizeF(device.size()) / m_scale);
            // QRect's right and bottom name the last pixel inside, hence the - 1.
            return QRect(QPoint(qRound(exact.left()), qRound(exact.top())),
                         QPoint(qRound(exact.right()) - 1, qRound(exact.bottom()) - 1));
        };
        placed.window = scaled(placed.window);
        placed.frame = scaled(placed.frame);
    }
    return placed;
}

bool DesktopSession::watch(quint64 window)
{
    if (!m_ready || window == 0)
        return false;
    const auto id = xcb_window_t(window);
    // Event masks are kept per client, so this selection leaves the toolkit's own on the same
    // window as it was.
    const uint32_t mask[] = { XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    // The check waits for the server's answer: after it the selection is in force, or an error, as
    // for a window that no longer exists, has been reported.
    if (xcb_generic_error_t *error = m_events->requestCheck(
            m_events->connection, m_events->changeAttributes(m_events->connection, id, XCB_CW_EVENT_MASK, mask))) {
        std::free(error);
        return false;
    }
    xcb_get_geometry_reply_t *geometry
        = m_events->getGeometryReply(m_events->connection, m_events->getGeometry(m_events->connection, id), nullptr);
    if (!geometry)
        return false;
    Configures watched;
    watched.made = QSize(geometry->width, geometry->height);
    std::free(geometry);
    // Events of the window's earlier life (a window id the server gave out before) are not its own.
    m_events->hear();
    // Entered only after hear(), which drops events of windows it does not know. A window watched
    // again starts with a fresh record.
    m_events->heard.insert(window, watched);
    return true;
}

DesktopSession::Configures DesktopSession::configures(quint64 window)
{
    if (!m_ready)
        return {};
    m_events->hear();
    // A copy, so the stored sizes stay in device pixels and a second call does not scale them
    // twice. A window never watched gives an empty record.
    Configures told = m_events->heard.value(window);
    if (m_scale != 1) {
        const auto scaled = [this](QSize device) { return (QSizeF(device) / m_scale).toSize(); };
        told.made = scaled(told.made);
        for (QSize &size : told.sizes)
            size = scaled(size);
    }
    return told;
}

bool DesktopSession::isViewable(quint64 window)
{
    if (!m_ready || window == 0)
        return false;
    xcb_get_window_attributes_reply_t *attributes = m_events->getAttributesReply(
        m_events->connection, m_events->getAttributes(m_events->connection, xcb_window_t(window)), nullptr);
    if (!attributes)
        return false;
    // Viewable means that the window and its ancestors are all mapped; one mapped inside a hidden
    // frame does not count.
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

QList<quint64> DesktopSession::clientWindows()
{
    QList<quint64> windows;
    if (!m_ready)
        return windows;
    m_input->send();
    // The window manager keeps this list of the windows it manages on the root window.
    const unsigned long list = m_input->internAtom(m_input->display, "_NET_CLIENT_LIST", 1);
    // The predefined atom XA_WINDOW.
    constexpr unsigned long windowType = 33;
    unsigned long type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so at most 1024 windows are read. A missing atom, a failed
    // call or no data gives an empty list.
    if (list == 0
        || m_input->getWindowProperty(m_input->display, m_input->defaultRootWindow(m_input->display), list, 0, 1024, 0,
                                      windowType, &type, &format, &items, &after, &data)
            != 0
        || !data)
        return windows;
    if (type == windowType && format == 32) {
        // 32-bit items come as longs on the client's side.
        const auto *ids = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < items; ++i)
            windows << quint64(ids[i]);
    }
    // Xlib allocated the data, so it is released with XFree whether or not its type matched.
    m_input->free(data);
    return windows;
}
