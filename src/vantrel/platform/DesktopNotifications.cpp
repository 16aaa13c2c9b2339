/*
 * Sends notices to the desktop's notification server over the session bus and routes button
 * presses back to the response hook; it also builds the Windows toast XML as plain text. Showing a
 * notice files its own number and payload under the number the server answered with. The two bus
 * signals look that entry up: an action reads it, a close removes it.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>
#include <QXmlStreamWriter>

#include <qcoro/qcorodbuspendingcall.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString notificationsService = u"org.freedesktop.Notifications"_s;
const QString notificationsPath = u"/org/freedesktop/Notifications"_s;
const QString notificationsInterface = u"org.freedesktop.Notifications"_s;

} // namespace

DesktopNotifications &DesktopNotifications::instance()
{
    // Held by pointer and not deleted, so no destructor runs during static teardown at exit.
    static auto *notifications = new DesktopNotifications;
    return *notifications;
}

DesktopNotifications::DesktopNotifications()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Any sender: the server that owns the name sends the signals under its unique name.
    bus.connect(QString(), notificationsPath, notificationsInterface, u"ActionInvoked"_s, this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(QString(), notificationsPath, notificationsInterface, u"NotificationClosed"_s, this,
                SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<std::optional<int>> DesktopNotifications::show(DesktopNotice notice)
{
    // The number is taken before anything can fail, so a failed attempt uses one up and the
    // numbers handed out may have gaps.
    const int id = m_nextId++;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    QDBusMessage call
        = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsInterface, u"Notify"_s);
    // The protocol reads this list as pairs of key and label, so these two entries make one
    // button. The key is what ActionInvoked returns.
    const QStringList actions { QString::fromUtf16(notificationActionSyncDetails), notice.buttonLabel };
    // The casts fix the D-Bus types that Notify expects. Zero replaces no earlier notification,
    // and -1 leaves the display time to the server.
    call << u"Vantrel"_s << uint(0) << QString() << notice.title << notice.body << actions << QVariantMap() << int(-1);
    QDBusPendingCall pending = bus.asyncCall(call, busTimeoutMs);
    // The caller goes on while the server answers. The notice was taken by value, so its payload
    // is still there to be stored afterwards.
    const QDBusMessage answer = co_await pending;
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        co_return std::nullopt;
    m_shown.insert(answer.arguments().constFirst().toUInt(), Shown { id, notice.payload });
    co_return id;
}

void DesktopNotifications::onActionInvoked(uint serverId, const QString &actionKey)
{
    const auto it = m_shown.constFind(serverId);
    if (it == m_shown.constEnd())
        return; // another application's notification
    // The response holds copies, so it does not depend on the stored entry while the hook runs.
    // The entry stays until the close signal, and an action arriving after that is ignored.
    const NotificationResponse response { it->id, actionKey, it->payload };
    if (DesktopNotificationHooks::onResponse)
        DesktopNotificationHooks::onResponse(response);
}

void DesktopNotifications::onNotificationClosed(uint serverId, uint)
{
    // Closes of other applications' notifications arrive here too; removing an unknown number does
    // nothing.
    m_shown.remove(serverId);
}

namespace WindowsToast {

Settings initSettingsWindows()
{
    return { u"Vantrel"_s, u"Com.Halvern.Vantrel"_s, u"5f3c9a1e-7b2d-4c8e-9a61-3d0e8b4f2c17"_s };
}

QString toastXml(const DesktopNotice &notice, const QString &appIconPath)
{
    QString xml;
    // The writer escapes texts and attribute values, so an ampersand or a quote in a title or
    // payload cannot break the XML.
    QXmlStreamWriter w(&xml);
    w.writeStartElement(u"toast"_s);
    w.writeAttribute(u"launch"_s, notice.payload);
    w.writeStartElement(u"visual"_s);
    w.writeStartElement(u"binding"_s);
    w.writeAttribute(u"template"_s, u"ToastGeneric"_s);
    w.writeTextElement(u"text"_s, notice.title);
    w.writeTextElement(u"text"_s, notice.body);
    w.writeStartElement(u"group"_s);
    w.writeStartElement(u"subgroup"_s);
    for (const QString &line : notice.detailLines)
        w.writeTextElement(u"text"_s, line);
    w.writeEndElement(); // subgroup
    w.writeEndElement(); // group
    // An empty element needs no end call, but its attributes must be written directly after it,
    // before the next element starts.
    w.writeEmptyElement(u"image"_s);
    w.writeAttribute(u"placement"_s, u"appLogoOverride"_s);
    w.writeAttribute(u"src"_s, appIconPath);
    w.writeEndElement(); // binding
    w.writeEndElement(); // visual
    w.writeStartElement(u"actions"_s);
    w.writeEmptyElement(u"action"_s);
    w.writeAttribute(u"content"_s, notice.buttonLabel);
    // The same payload is the toast's launch value, so a click on the body and one on the button
    // carry the same data.
    w.writeAttribute(u"arguments"_s, notice.payload);
    w.writeAttribute(u"imageUri"_s, u"images/app_icon.png"_s);
    w.writeAttribute(u"hint-actionId"_s, QString::fromUtf16(notificationActionSyncDetails));
    w.writeAttribute(u"activationType"_s, u"foreground"_s);
    w.writeAttribute(u"afterActivationBehavior"_s, u"default"_s);
    w.writeEndElement(); // actions
    w.writeEndElement(); // toast
    return xml;
}

} // namespace WindowsToast
