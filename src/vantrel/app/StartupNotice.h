#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The end of a launcher's startup notification (the busy pointer and the "starting" entry of a task bar)
// for a start that handed over to this process: X11 startup notification's "remove" message for the id the
// launcher put into DESKTOP_STARTUP_ID, which Qt sends only for the id this process itself started with and
// only when it maps a window. UI thread only.
namespace startupnotice {

// The message text that ends the notification of id: "remove: ID=" and the id, quoted where it holds a
// blank, a quote or a backslash.
QByteArray removeMessage(const QString &id);
// The 20-byte pieces that carry a message text and its closing zero byte, the last one padded with zeros;
// the first goes as _NET_STARTUP_INFO_BEGIN, the others as _NET_STARTUP_INFO.
QList<QByteArray> messagePieces(const QByteArray &message);
// Sends the remove message for id to the root window of the X display Qt uses; false where the platform
// is not X11 or the id is empty.
bool sendRemove(const QString &id);

} // namespace startupnotice
