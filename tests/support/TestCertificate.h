#pragma once

#include <QString>

// A self-signed certificate for 127.0.0.1 and localhost, written as PEM files into a folder, for the
// TLS variants of the test servers. Clients trust it by adding the certificate as their only CA.
struct TestCertificate
{
    QString certificatePath;
    QString keyPath;

    bool isValid() const { return !certificatePath.isEmpty() && !keyPath.isEmpty(); }

    // Runs the openssl command (with a time limit); answers an invalid value when it fails.
    static TestCertificate create(const QString &folder);
};
