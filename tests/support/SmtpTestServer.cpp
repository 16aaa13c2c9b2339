/*
 * Runs a Python SMTP server as a child process and turns its standard output, one JSON object per
 * line, into a port, a count of senders and a list of messages. start() launches the child and
 * then waits for the port that its "ready" event carries. readEvents() is driven by the process's
 * signal, so the waits spin the event loop.
 */
#include "support/SmtpTestServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

SmtpTestServer::~SmtpTestServer()
{
    // The child gets 5 s to end by itself once its input is closed, then it is killed; the second
    // wait lets it be gone before QProcess is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool SmtpTestServer::start(const Options &options)
{
    // Debian's interpreter, which has the python3-aiosmtpd package (one found first on PATH may not).
    QString python = QStandardPaths::findExecutable(u"python3"_s, { u"/usr/bin"_s });
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(u"python3"_s);
    const QString script = QDir(QString::fromUtf8(VANTREL_TEST_DATA_DIR)).filePath(u"../support/smtp_fake.py"_s);
    QStringList arguments { script, u"--user"_s, options.user, u"--password"_s, options.password };
    if (!options.certificatePath.isEmpty())
        arguments << u"--tls"_s << options.certificatePath << options.keyPath;
    if (!options.login)
        arguments << u"--no-login"_s;
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &SmtpTestServer::readEvents);
    // Only standard output is parsed; the script's error messages go straight to the test's own
    // error output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    (void)QTest::qWaitFor([this] { return m_port != 0 || m_process.state() == QProcess::NotRunning; }, 30000);
    // Port 0 stands for "not listening". A child that ends early stops the wait above at once, and
    // the port is then still 0.
    return m_port != 0;
}

bool SmtpTestServer::waitForMessages(int count, int timeoutMs)
{
    return QTest::qWaitFor([this, count] { return m_messages.size() >= count; }, timeoutMs);
}

void SmtpTestServer::readEvents()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    // A read may end in the middle of a line, so the rest stays in m_pending for the next one. A
    // line that is no JSON object gives an empty kind: it changes no state but still emits
    // eventReceived().
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QJsonObject event = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        const QString kind = event.value(u"event"_s).toString();
        if (kind == u"ready"_s)
            m_port = quint16(event.value(u"port"_s).toInt());
        else if (kind == u"mail_from"_s)
            ++m_mailFromCount;
        else if (kind == u"message"_s)
            m_messages.append(event);
        Q_EMIT eventReceived();
    }
}
