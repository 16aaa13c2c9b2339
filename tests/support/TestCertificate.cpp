/*
 * Has the openssl command write a new self-signed certificate and its key into a folder, and
 * returns their paths once both files exist. On failure the paths are empty, which isValid()
 * reports as false.
 */
#include "support/TestCertificate.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

TestCertificate TestCertificate::create(const QString &folder)
{
    const QString certificate = QDir(folder).filePath(u"certificate.pem"_s);
    const QString key = QDir(folder).filePath(u"key.pem"_s);
    QProcess openssl;
    // openssl explains errors on its error output; merged, they appear in the warning below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // An EC key keeps generation quick; CA:TRUE lets a client use the certificate as its own trust anchor.
    openssl.start(u"openssl"_s,
                  { u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                    u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                    u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s, u"-addext"_s,
                    u"basicConstraints=critical,CA:TRUE"_s, u"-keyout"_s, key, u"-out"_s, certificate });
    // An openssl that could not be started also ends up here, since waitForFinished() then returns
    // false.
    if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        qWarning().noquote() << "openssl could not make a test certificate:" << openssl.readAll();
        // Matters after a time-out, when the process still runs and must end before its QProcess
        // is destroyed.
        openssl.kill();
        openssl.waitForFinished(2000);
        return {};
    }
    if (!QFile::exists(certificate) || !QFile::exists(key))
        return {};
    return { certificate, key };
}
