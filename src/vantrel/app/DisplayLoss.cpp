#include "app/DisplayLoss.h"

#include "util/AppLog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <dlfcn.h>
#include <xcb/xcb.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QtMessageHandler s_next = nullptr;
std::function<void()> s_onLoss;
bool s_lost = false;

xcb_connection_t *displayConnection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The head of glib's GSource and its GSourceFuncs (prepare, check, dispatch, finalize), which glib keeps as they
// are: two calls need no glib headers, and glib is in the process only where Qt's event loop uses it.
struct GlibSourceHead
{
    void *callbackData;
    void *callbackFuncs;
    const void *const *sourceFuncs;
};

// Qt's glib event loop reads the X connection in a source of its own, the one being dispatched while Qt tells
// that the connection broke. Destroyed, it is never dispatched again: no later turn of the loop reads the
// connection (which Qt would end with exit(1)).
bool stopReadingDisplay()
{
    using CurrentSource = void *(*)();
    using DestroySource = void (*)(void *);
    const auto current = reinterpret_cast<CurrentSource>(dlsym(RTLD_DEFAULT, "g_main_current_source"));
    const auto destroy = reinterpret_cast<DestroySource>(dlsym(RTLD_DEFAULT, "g_source_destroy"));
    if (!current || !destroy)
        return false;
    void *source = current();
    if (!source)
        return false;
    const auto *head = static_cast<const GlibSourceHead *>(source);
    Dl_info where {};
    // Only the source whose dispatch lives in Qt's xcb platform: any other would be one the loop still needs.
    if (!head->sourceFuncs || !head->sourceFuncs[2] || !dladdr(head->sourceFuncs[2], &where) || !where.dli_fname
        || !QByteArray(where.dli_fname).contains("XcbQpa"))
        return false;
    destroy(source);
    return true;
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (s_next)
        s_next(type, context, text);
    QCoreApplication *app = QCoreApplication::instance();
    if (type != QtWarningMsg || s_lost || !app || QThread::currentThread() != app->thread())
        return;
    xcb_connection_t *connection = displayConnection();
    if (!connection || xcb_connection_has_error(connection) == 0)
        return;
    s_lost = true;
    if (!stopReadingDisplay()) {
        appLogError(u"The display connection broke: the runs are left to the next start"_s);
        return;
    }
    appLogError(u"The display connection broke: the application ends as the quit does"_s);
    if (s_onLoss)
        s_onLoss();
}

} // namespace

namespace displayloss {

void install(std::function<void()> onLoss)
{
    s_onLoss = std::move(onLoss);
    s_next = qInstallMessageHandler(onMessage);
}

} // namespace displayloss
