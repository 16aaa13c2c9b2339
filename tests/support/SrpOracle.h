#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <optional>

// The server side of the Apple ID SRP-6a exchange, computed by an independent implementation
// (python3-srp, run by Debian's /usr/bin/python3 through srp_oracle.py beside this file). One exchange
// at a time; every answer is awaited for at most 30 s, blocking the caller.
class SrpOracle
{
public:
    SrpOracle();
    ~SrpOracle();

    // Whether the interpreter and the library answered.
    bool isReady() const { return m_ready; }
    QString problem() const { return m_problem; }

    // Starts an exchange with the client's public value A; answers the server's B (nothing on failure or
    // when the library refuses A).
    std::optional<QByteArray> challenge(const QString &user, const QString &password, const QString &protocol,
                                        int iterations, const QByteArray &salt, const QByteArray &clientPublic);
    // Checks the client's M1; answers the server's H(A | M1 | K) when it is right, nothing otherwise.
    std::optional<QByteArray> verify(const QByteArray &m1);

private:
    std::optional<QByteArray> ask(const QByteArray &line);

    QProcess m_process;
    bool m_ready = false;
    QString m_problem;
};
