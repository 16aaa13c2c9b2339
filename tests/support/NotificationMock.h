#pragma once

// The desktop's notification daemon as python3-dbusmock plays it, on the private session bus of
// dbus-run-session: started by start(), stopped with the object. It records every call it is sent.
#include "support/TestTime.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

class NotificationMock
{
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");

    NotificationMock() = default;
    NotificationMock(const NotificationMock &) = delete;
    NotificationMock &operator=(const NotificationMock &) = delete;
    ~NotificationMock() { stop(); }

    // Starts the daemon and waits until it owns its name on the session bus.
    bool start()
    {
        const QString python
            = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
        if (python.isEmpty())
            return false;
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.start(python,
                       { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                         QStringLiteral("notification_daemon") });
        if (!m_daemon.waitForStarted(10000))
            return false;
        return QTest::qWaitFor(
            [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value(); }, 30000);
    }

    bool isRunning() const { return m_daemon.state() == QProcess::Running; }

    // Holds the daemon still, as a desktop under load does: what it is sent waits until resume().
    bool pause() { return signal(SIGSTOP); }
    bool resume() { return signal(SIGCONT); }

    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        resume();
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // A method of the mock's own interface ("GetMethodCalls", "ClearCalls", "EmitSignal", ...).
    static QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                              QStringLiteral("org.freedesktop.DBus.Mock"), method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    }

    // The number the daemon gives the next notification. It numbers them across its whole life, so a test
    // learns where it stands from a notification of its own instead of counting from one; 0 without an answer.
    static uint nextNotificationId()
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                              service, QStringLiteral("Notify"));
        message << QStringLiteral("test") << uint(0) << QString() << QStringLiteral("test") << QString()
                << QStringList() << QVariantMap() << int(-1);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, testtime::scaledMs(10000));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        return reply.arguments().constFirst().toUInt() + 1;
    }

    // The arguments of every Notify call recorded, oldest first (GetMethodCalls answers a(tav)).
    static QList<QVariantList> notifyArguments()
    {
        QList<QVariantList> calls;
        const QDBusMessage reply = call(QStringLiteral("GetMethodCalls"), { QStringLiteral("Notify") });
        if (reply.type() != QDBusMessage::ReplyMessage)
            return calls;
        const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            array.beginStructure();
            quint64 timestamp = 0;
            QVariantList arguments;
            array >> timestamp >> arguments;
            array.endStructure();
            calls << arguments;
        }
        array.endArray();
        return calls;
    }

private:
    bool signal(int number)
    {
        const qint64 pid = m_daemon.processId();
        return pid > 0 && ::kill(pid_t(pid), number) == 0;
    }

    QProcess m_daemon;
};
