/*
 * Talks to a Python child process in lines: each request is one compact JSON object, each answer
 * one line read back. The constructor starts the child and sends a probe, whose answer decides
 * isReady(). challenge() and verify() encode binary values as Base64 and share ask(), which blocks
 * without needing an event loop. Failures come back as an empty optional, so callers cannot tell a
 * time-out from a refusal.
 */
#include "support/SrpOracle.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Applies to the start of the process and, afresh, to each answer.
constexpr int answerTimeoutMs = 30000;

// Debian's interpreter: scripts/setup installs python3-srp for it, not for any other python3.
const QString interpreter = u"/usr/bin/python3"_s;

QString scriptPath()
{
    return QStringLiteral(VANTREL_TEST_DATA_DIR) + u"/../support/srp_oracle.py"_s;
}

} // namespace

SrpOracle::SrpOracle()
{
    if (!QFile::exists(interpreter)) {
        m_problem = interpreter + u" is missing (scripts/setup installs it)"_s;
        return;
    }
    m_process.setProgram(interpreter);
    m_process.setArguments({ scriptPath() });
    // Error output stays out of the answer lines and is kept for the problem text below.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(answerTimeoutMs)) {
        m_problem = u"cannot start the SRP oracle: "_s + m_process.errorString();
        return;
    }
    // A request that needs the library proves it is installed.
    const auto answer = ask(R"({"op": "verify", "M1": ""})");
    // Whatever line comes back counts, even a refusal of this M1; only silence or a child that has
    // ended leaves the oracle not ready.
    m_ready = answer.has_value();
    if (!m_ready)
        m_problem = u"the SRP oracle does not answer (is python3-srp installed?): "_s
            + QString::fromUtf8(m_process.readAllStandardError());
}

SrpOracle::~SrpOracle()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

std::optional<QByteArray> SrpOracle::ask(const QByteArray &line)
{
    // Also covers an oracle whose constructor gave up early: its process never ran, so each
    // request fails at once.
    if (m_process.state() != QProcess::Running)
        return std::nullopt;
    // The newline ends the request, so line itself must hold none; compact JSON has none, as line
    // breaks within strings are escaped.
    m_process.write(line + '\n');
    QDeadlineTimer deadline(answerTimeoutMs);
    // Output may arrive in pieces, so this repeats until a whole line is there. One deadline
    // covers all rounds: if the first piece takes 10 s, the next wait lasts at most 20 s.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return std::nullopt;
    }
    return m_process.readLine().trimmed();
}

std::optional<QByteArray> SrpOracle::challenge(const QString &user, const QString &password, const QString &protocol,
                                               int iterations, const QByteArray &salt, const QByteArray &clientPublic)
{
    const QJsonObject request { { u"op"_s, u"challenge"_s },
                                { u"user"_s, user },
                                { u"password"_s, password },
                                { u"protocol"_s, protocol },
                                { u"iterations"_s, iterations },
                                { u"salt"_s, QString::fromLatin1(salt.toBase64()) },
                                { u"A"_s, QString::fromLatin1(clientPublic.toBase64()) } };
    const auto answer = ask(QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (!answer)
        return std::nullopt;
    const QJsonValue b = QJsonDocument::fromJson(*answer).object().value(u"B"_s);
    // An answer without a B, or one that is no JSON, ends here instead of passing for an empty
    // public value.
    if (!b.isString())
        return std::nullopt;
    return QByteArray::fromBase64(b.toString().toLatin1());
}

std::optional<QByteArray> SrpOracle::verify(const QByteArray &m1)
{
    const QJsonObject request { { u"op"_s, u"verify"_s }, { u"M1"_s, QString::fromLatin1(m1.toBase64()) } };
    const auto answer = ask(QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (!answer)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(*answer).object();
    // A missing "ok" reads as false, so an answer that cannot be parsed counts as a refusal.
    if (!object.value(u"ok"_s).toBool())
        return std::nullopt;
    return QByteArray::fromBase64(object.value(u"M2"_s).toString().toLatin1());
}
