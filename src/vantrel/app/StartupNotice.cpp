/*
 * Ends a launcher's startup notification by broadcasting a text message over Qt's own X11
 * connection. sendRemove checks the id, platform and connection, then has removeMessage build the
 * text and messagePieces cut it to the size of a client message. The pieces go out in order from a
 * temporary window, which is how a receiver joins them again.
 */
#include "app/StartupNotice.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype startupNoticePieceBytes = 20;

// The zero argument lets the server create a missing atom, so XCB_ATOM_NONE comes back only when
// the request fails. The reply is malloc memory that the caller of xcb must free.
xcb_atom_t startupNoticeAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

QByteArray startupnotice::removeMessage(const QString &id)
{
    QByteArray value = id.toUtf8();
    if (value.contains(' ') || value.contains('"') || value.contains('\\')) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // added for a quote would be doubled too. The id a"b becomes "a\"b".
        value.replace('\\', "\\\\");
        value.replace('"', "\\\"");
        value = '"' + value + '"';
    }
    return "remove: ID=" + value;
}

QList<QByteArray> startupnotice::messagePieces(const QByteArray &message)
{
    QByteArray bytes = message + '\0';
    // Rounds up to whole pieces: 14 bytes of text plus the zero make 15, padded to 20; 20 bytes of
    // text make 21, padded to 40.
    const qsizetype padded
        = (bytes.size() + startupNoticePieceBytes - 1) / startupNoticePieceBytes * startupNoticePieceBytes;
    bytes.append(padded - bytes.size(), '\0');
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += startupNoticePieceBytes)
        pieces << bytes.mid(at, startupNoticePieceBytes);
    return pieces;
}

bool startupnotice::sendRemove(const QString &id)
{
    if (id.isEmpty())
        return false;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    const xcb_atom_t begin = startupNoticeAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = startupNoticeAtom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return false;
    // The messages name a window of the sender's own, made for them alone.
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const QList<QByteArray> pieces = messagePieces(removeMessage(id));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = i == 0 ? begin : more;
        // Copying a full 20 bytes stays in bounds because messagePieces padded the last piece.
        std::memcpy(event.data.data8, pieces.at(i).constData(), startupNoticePieceBytes);
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_destroy_window(connection, sender);
    // xcb buffers requests, so without the flush the messages could wait unsent.
    xcb_flush(connection);
    return true;
}
