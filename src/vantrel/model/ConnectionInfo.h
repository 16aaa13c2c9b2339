#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariantMap>

// One rclone remote-control connection: address, login, certificate switch and what its rclone
// reported. A plain value: copies keep every field. The texts a form edits live in the form's own
// fields, not here.
class ConnectionInfo
{
public:
    static inline const QString kDefaultRemoteAddress = QStringLiteral("http://127.0.0.1:5572");
    static inline const QString kEmbeddedDisplayName = QStringLiteral("Embedded Rclone");

    // Stored fields, in the order of the JSON record.
    bool isInternal = false;
    bool disableSSLVerification = false;
    QString displayName;
    QString remoteAddress = kDefaultRemoteAddress;
    QString userName;
    QString password;
    bool useAccount = true;
    QString rcloneVersion;

    const QString &os() const { return m_os; }
    // rclone reports macOS as "darwin"; the application calls it "macos".
    void setOs(const QString &os) { m_os = normalisedOs(os); }
    static QString normalisedOs(const QString &os);

    // Not stored, never compared: whether the last probe of the selected connection answered 200.
    bool isConnected = false;
    // Not stored, never compared: which rclone serves the embedded rclone's connection, when its name and
    // address do not tell (a new start of the embedded rclone may listen where the last one did, and numbers
    // its jobs from 1 again): its process id as the connection was registered. Empty for a connection the
    // user entered, whose rclone this application does not start.
    QString session;

    // A new connection with the stored fields of another; isConnected starts false.
    static ConnectionInfo copy(const ConnectionInfo &other);
    static ConnectionInfo fromJson(const QVariantMap &json);
    // Seen by tests: the fields as a map, so a read-back connection is compared whole.
    QVariantMap toJson() const;
    // The JSON record as stored: the nine keys in their fixed order.
    QByteArray toJsonText() const;

    // Diagnostic text; never shows the password.
    QString toString() const;

    friend bool operator==(const ConnectionInfo &a, const ConnectionInfo &b)
    {
        return a.isInternal == b.isInternal && a.disableSSLVerification == b.disableSSLVerification
            && a.displayName == b.displayName && a.remoteAddress == b.remoteAddress && a.userName == b.userName
            && a.password == b.password && a.useAccount == b.useAccount && a.m_os == b.m_os
            && a.rcloneVersion == b.rcloneVersion;
    }

private:
    QString m_os;
};

size_t qHash(const ConnectionInfo &info, size_t seed = 0);
