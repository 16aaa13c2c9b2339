#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QSettings;
class CredentialStore;
class SecureSharedPreferences;

namespace securestorage::detail {
// Opens an instance made over stores of its own (getInstance() opens the process-wide one); the
// instance is usable once this has completed. Declared here for the class to befriend it; the other
// pieces of the entry format are in SecureSharedPreferencesDetail.h.
QCoro::Task<> _initialize(SecureSharedPreferences &preferences);
} // namespace securestorage::detail

// Passwords, tokens and other secrets, kept as encrypted "secure_" entries in the preference store
// beside the plain settings (AES-256-CTR, PKCS#7, a fresh IV per write).
//
// The key is derived from a salt and a device identifier. Those live in the system's credential
// store, so the preference file alone does not open the secrets; only when no credential store
// answers are they kept in the preference file itself ("secure_salt", "secure_device_id"), which a
// warning in the application log says. Material found in the file while a credential store answers
// and holds none is moved there.
//
// One instance per process (getInstance), opened once; all calls run on the UI thread. Failures are
// values: a read that cannot decrypt yields nothing, a failed write yields false. Nothing here ever
// logs a secret.
class SecureSharedPreferences : public QObject
{
    Q_OBJECT

public:
    static inline const QString _saltKey = QStringLiteral("secure_salt");
    static inline const QString _deviceIdKey = QStringLiteral("secure_device_id");
    // Plain entry of the preference file, true once the key material lives in the credential store.
    static inline const QString keyInCredentialStoreKey = QStringLiteral("vtrel.secureKeyInCredentialStore");
    // Plain entry of the preference file, true once the user was told that the key material lives in the file.
    static inline const QString keyInFileToldKey = QStringLiteral("vtrel.secureKeyInFileTold");

    // The process-wide instance over PreferenceStore::instance() and the system's credential store.
    // Callers that arrive while the first opening runs wait for it.
    static QCoro::Task<SecureSharedPreferences *> getInstance();

    // An instance over the given stores (not owned); usable after securestorage::detail::_initialize()
    // completed.
    SecureSharedPreferences(QSettings &preferences, CredentialStore &credentials, QObject *parent = nullptr);
    ~SecureSharedPreferences() override;

    // Whether the key material came from the credential store (false: the in-file fallback).
    bool keyInCredentialStore() const { return m_keyInCredentialStore; }
    // Whether this run has no key: the material is recorded as living in the credential store, which
    // did not give it. Entries read as absent, and writes and removals are refused.
    bool isKeyUnavailable() const { return m_keyUnavailable; }
    // Whether the user is to be told now that the key material lives in the preference file (no credential
    // store answered): true once for that file, which then records it; again only after the material has
    // lived in a credential store in between.
    bool takeKeyInFileNotice();

    // The preference store was emptied under this instance, which keeps its key: writes back what
    // the file must hold for that key (the in-file material, or the record that the material lives
    // in the credential store), so that entries written later in this run are readable at the next
    // start. False when the file did not take it.
    bool restoreKeyRecord();

    QCoro::Task<std::optional<QString>> getString(QString name);
    QCoro::Task<bool> setString(QString name, QString text);
    QCoro::Task<std::optional<bool>> getBool(QString name);
    QCoro::Task<bool> setBool(QString name, bool value);
    QCoro::Task<bool> remove(QString name);
    QCoro::Task<QSet<QString>> getKeys();
    QCoro::Task<bool> clear();

    QSettings &preferences() const { return m_preferences; }
    CredentialStore &credentialStore() const { return m_credentials; }

Q_SIGNALS:
    void initialized();

private:
    friend QCoro::Task<> securestorage::detail::_initialize(SecureSharedPreferences &preferences);

    QCoro::Task<> _initialize();
    QCoro::Task<> _setupEncryption();
    QCoro::Task<std::optional<QString>> takeMaterial(QString name);
    QString _encrypt(const QString &text) const;
    std::optional<QString> _tryRecoverLegacyValue(const QString &stored) const;
    QString fileValue(const QString &key) const;
    void runWithoutKey();
    bool refuseWithoutKey(const QString &name) const;

    QSettings &m_preferences;
    CredentialStore &m_credentials;
    QByteArray m_key;
    // Key of the material still in the file while the credential store holds other material, so
    // entries written during a run without a credential store stay readable.
    QByteArray m_fileKey;
    QString m_salt;
    QString m_deviceId;
    bool m_keyInCredentialStore = false;
    bool m_keyUnavailable = false;
    bool m_ready = false;
};
