#include "support/DesktopSession.h"

#include <QDeadlineTimer>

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

    void *x11 = nullptr;
    void *xtst = nullptr;
    void *display = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Sync sync = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    FakeKey fakeKey = nullptr;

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
        if (openDisplay && closeDisplay && sync && keysymToKeycode && fakeMotion && fakeButton && fakeKey)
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
    m_input->fakeMotion(m_input->display, -1, global.x(), global.y(), 0);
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
