#include "util/secure/SecureSharedPreferences.h"

#include "util/secure/SecureSharedPreferencesDetail.h"

#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/PreferenceStore.h"
#include "util/secure/CredentialStore.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringDecoder>

#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/modes.h>

#include <cstring>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;
using namespace securestorage::detail;

namespace {

const QString entryPrefix = u"secure_"_s;
// Identifies the kind of machine in the device identifier; fixed, because dated identifiers of
// older entries are rebuilt from it.
const QString platformTag = u"desktop"_s;
const QString missingVariable = u"unknown"_s;
constexpr int keyRounds = 1000;
constexpr int blockSize = 16;
constexpr int legacyDays = 31;

// From the system's random source (getrandom), a cryptographic generator.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QString environmentOrPlaceholder(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? missingVariable : value;
}

// AES-256 in counter mode; the IV is the first counter block and the whole block counts up as one
// big-endian number. The block cipher and OpenSSL's counter mode are used directly, not through the EVP
// interface: EVP's first call loads OpenSSL's configuration and providers, about 2 MB of resident memory
// that nothing else in a start needs, while every start reads the stored secrets.
QByteArray aes256Ctr(const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    if (key.size() != 32 || iv.size() != blockSize)
        return {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    AES_KEY schedule;
    if (AES_set_encrypt_key(reinterpret_cast<const unsigned char *>(key.constData()), 256, &schedule) != 0)
        return {};
    unsigned char counter[blockSize];
    unsigned char keystream[blockSize] = {};
    unsigned int used = 0;
    std::memcpy(counter, iv.constData(), blockSize);
    QByteArray output(input.size(), Qt::Uninitialized);
    CRYPTO_ctr128_encrypt(reinterpret_cast<const unsigned char *>(input.constData()),
                          reinterpret_cast<unsigned char *>(output.data()), std::size_t(input.size()), &schedule,
                          counter, keystream, &used, reinterpret_cast<block128_f>(AES_encrypt));
    OPENSSL_cleanse(&schedule, sizeof schedule);
    OPENSSL_cleanse(keystream, sizeof keystream);
#pragma GCC diagnostic pop
    return output;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> strictBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty())
        return std::nullopt;
    return *decoded;
}

} // namespace

// ---- instance ---------------------------------------------------------------------------------

QCoro::Task<SecureSharedPreferences *> SecureSharedPreferences::getInstance()
{
    static SecureSharedPreferences *instance = nullptr;
    if (!instance) {
        static KeychainCredentialStore *credentials = new KeychainCredentialStore;
        instance = new SecureSharedPreferences(PreferenceStore::instance(), *credentials);
        co_await instance->_initialize();
        co_return instance;
    }
    if (!instance->m_ready)
        co_await qCoro(instance, &SecureSharedPreferences::initialized);
    co_return instance;
}

SecureSharedPreferences::SecureSharedPreferences(QSettings &preferences, CredentialStore &credentials, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_credentials(credentials)
{
}

SecureSharedPreferences::~SecureSharedPreferences() = default;

QCoro::Task<> SecureSharedPreferences::_initialize()
{
    co_await _setupEncryption();
    m_ready = true;
    Q_EMIT initialized();
}

QCoro::Task<> securestorage::detail::_initialize(SecureSharedPreferences &preferences)
{
    co_await preferences._initialize();
}

QString SecureSharedPreferences::fileValue(const QString &key) const
{
    return m_preferences.value(key).toString();
}

// Reads one piece of key material from the credential store: its text, an empty text when the store
// has none, nothing when no store answered.
QCoro::Task<std::optional<QString>> SecureSharedPreferences::takeMaterial(QString name)
{
    const CredentialRead read = co_await m_credentials.read(name);
    if (read.status == CredentialStatus::Unavailable)
        co_return std::nullopt;
    co_return read.status == CredentialStatus::Ok ? read.value : QString();
}

QCoro::Task<> SecureSharedPreferences::_setupEncryption()
{
    const QString fileSalt = fileValue(_saltKey);
    const QString fileId = fileValue(_deviceIdKey);
    const bool recordedInStore = m_preferences.value(keyInCredentialStoreKey).toBool();

    const std::optional<QString> storedSalt = co_await takeMaterial(_saltKey);
    std::optional<QString> storedId;
    if (storedSalt)
        storedId = co_await takeMaterial(_deviceIdKey);

    // The entries of the file were written under material that only the credential store holds: a
    // store that is locked, timed out or missing an entry must not lead to new material.
    if (recordedInStore && (!storedSalt || !storedId || storedSalt->isEmpty() || storedId->isEmpty())) {
        runWithoutKey();
        co_return;
    }

    if (storedSalt && storedId) {
        QString salt = *storedSalt;
        QString id = *storedId;
        const bool moveFromFile = salt.isEmpty() && id.isEmpty() && !fileSalt.isEmpty();
        if (moveFromFile) {
            salt = fileSalt;
            id = fileId;
        }
        if (salt.isEmpty())
            salt = _generateSalt();
        if (id.isEmpty())
            id = _buildStableDeviceIdentifierBase() + u'_' + _generateSalt();
        bool stored = true;
        if (salt != *storedSalt)
            stored = co_await m_credentials.write(_saltKey, salt) == CredentialStatus::Ok;
        if (stored && id != *storedId)
            stored = co_await m_credentials.write(_deviceIdKey, id) == CredentialStatus::Ok;
        if (stored) {
            m_salt = salt;
            m_deviceId = id;
            m_key = _deriveKey(id, salt);
            m_keyInCredentialStore = true;
            // Recorded before the file's copy goes, so that no start in between mints new material.
            if (!recordedInStore)
                PreferenceStore::write(m_preferences, keyInCredentialStoreKey, true);
            if (m_preferences.contains(keyInFileToldKey))
                PreferenceStore::remove(m_preferences, keyInFileToldKey);
            if (!fileSalt.isEmpty() && (moveFromFile || (fileSalt == salt && fileId == id))) {
                PreferenceStore::remove(m_preferences, _saltKey);
                PreferenceStore::remove(m_preferences, _deviceIdKey);
            } else if (!fileSalt.isEmpty() && !fileId.isEmpty()) {
                m_fileKey = _deriveKey(fileId, fileSalt);
            }
            co_return;
        }
    }

    appLogWarning(u"The system credential store is not available: the key of the secure storage is kept in the "
                  u"preference file, so anyone who can read that file can read the stored passwords"_s);
    QString salt = fileSalt;
    if (salt.isEmpty()) {
        salt = _generateSalt();
        PreferenceStore::write(m_preferences, _saltKey, salt);
    }
    QString id = fileId;
    if (id.isEmpty()) {
        id = _buildStableDeviceIdentifierBase() + u'_' + _generateSalt();
        PreferenceStore::write(m_preferences, _deviceIdKey, id);
    }
    m_salt = salt;
    m_deviceId = id;
    m_key = _deriveKey(id, salt);
    m_keyInCredentialStore = false;
}

bool SecureSharedPreferences::takeKeyInFileNotice()
{
    if (!m_ready || m_keyInCredentialStore || m_keyUnavailable || m_key.isEmpty())
        return false;
    if (m_preferences.value(keyInFileToldKey).toBool())
        return false;
    return PreferenceStore::write(m_preferences, keyInFileToldKey, true);
}

void SecureSharedPreferences::runWithoutKey()
{
    m_key.clear();
    m_fileKey.clear();
    m_salt.clear();
    m_deviceId.clear();
    m_keyInCredentialStore = false;
    m_keyUnavailable = true;
    appLogWarning(u"The key of the secure storage lives in the system credential store, which did not give it: "
                  u"stored passwords cannot be read in this run, and none are written or removed"_s);
}

bool SecureSharedPreferences::refuseWithoutKey(const QString &name) const
{
    if (!m_keyUnavailable)
        return false;
    appLogWarning(
        u"Secure entry %1 not changed: the key of the secure storage is not available in this run"_s.arg(name));
    return true;
}

bool SecureSharedPreferences::restoreKeyRecord()
{
    // Without a key nothing of this run is in the file; the next start sets up afresh.
    if (m_keyUnavailable)
        return true;
    if (m_keyInCredentialStore)
        return PreferenceStore::write(m_preferences, keyInCredentialStoreKey, true);
    return PreferenceStore::write(m_preferences, _saltKey, m_salt)
        && PreferenceStore::write(m_preferences, _deviceIdKey, m_deviceId);
}

// ---- entries ----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> SecureSharedPreferences::getString(QString name)
{
    const QString key = entryPrefix + name;
    if (m_keyUnavailable || !m_preferences.contains(key))
        co_return std::nullopt;
    const QString stored = m_preferences.value(key).toString();
    if (auto text = _decrypt(stored, m_key))
        co_return text;
    std::optional<QString> recovered;
    if (!m_fileKey.isEmpty())
        recovered = _decrypt(stored, m_fileKey);
    if (!recovered)
        recovered = _tryRecoverLegacyValue(stored);
    if (!recovered)
        co_return std::nullopt;
    co_await setString(name, *recovered);
    co_return recovered;
}

QCoro::Task<bool> SecureSharedPreferences::setString(QString name, QString text)
{
    // Callers that read an entry as absent write it back empty or anew: without the key that would
    // wipe or overwrite a secret that is only unreadable for now.
    if (refuseWithoutKey(name))
        co_return false;
    const QString key = entryPrefix + name;
    if (text.isEmpty())
        co_return PreferenceStore::remove(m_preferences, key);
    // Each encryption gives another text for the same secret: one the file holds already is kept, so
    // that saving an unchanged record does not rewrite and flush the file.
    if (m_preferences.contains(key)) {
        if (const std::optional<QString> current = _decrypt(m_preferences.value(key).toString(), m_key);
            current && *current == text)
            co_return true;
    }
    const QString stored = _encrypt(text);
    if (stored.isEmpty())
        co_return false;
    co_return PreferenceStore::write(m_preferences, key, stored);
}

QCoro::Task<std::optional<bool>> SecureSharedPreferences::getBool(QString name)
{
    const auto text = co_await getString(name);
    if (!text)
        co_return std::nullopt;
    co_return text->toLower() == u"true"_s;
}

QCoro::Task<bool> SecureSharedPreferences::setBool(QString name, bool value)
{
    // A local, not a conditional inside the co_await: GCC 12 mishandles such temporaries.
    const QString text = value ? u"true"_s : u"false"_s;
    co_return co_await setString(name, text);
}

QCoro::Task<bool> SecureSharedPreferences::remove(QString name)
{
    if (refuseWithoutKey(name))
        co_return false;
    co_return PreferenceStore::remove(m_preferences, entryPrefix + name);
}

QCoro::Task<QSet<QString>> SecureSharedPreferences::getKeys()
{
    QSet<QString> names;
    const QStringList keys = m_preferences.allKeys();
    for (const QString &key : keys) {
        if (key.startsWith(entryPrefix) && key != _saltKey && key != _deviceIdKey)
            names.insert(key.mid(entryPrefix.size()));
    }
    co_return names;
}

QCoro::Task<bool> SecureSharedPreferences::clear()
{
    // The app's reset erases everything, also in a run without the key.
    const QSet<QString> names = co_await getKeys();
    for (const QString &name : names) {
        if (!PreferenceStore::remove(m_preferences, entryPrefix + name))
            co_return false;
    }
    co_return true;
}

// ---- format -----------------------------------------------------------------------------------

QString securestorage::detail::_generateSalt()
{
    return QString::fromLatin1(randomBytes(32).toBase64());
}

QString securestorage::detail::_buildStableDeviceIdentifierBase()
{
    return platformTag + u'_' + environmentOrPlaceholder("USERNAME") + u'_' + environmentOrPlaceholder("COMPUTERNAME");
}

QString securestorage::detail::_legacyDateComponent(const QDate &date)
{
    return QString::number(date.year()) + QString::number(date.month()) + QString::number(date.day());
}

QString securestorage::detail::_buildLegacyDeviceIdentifier(const QDate &date)
{
    return _buildStableDeviceIdentifierBase() + u'_' + _legacyDateComponent(date);
}

QByteArray securestorage::detail::_deriveKey(const QString &deviceIdentifier, const QString &salt)
{
    QByteArray digest = QCryptographicHash::hash((deviceIdentifier + salt).toUtf8(), QCryptographicHash::Sha256);
    for (int round = 0; round < keyRounds; ++round)
        digest = QCryptographicHash::hash(digest, QCryptographicHash::Sha256);
    return digest;
}

QString securestorage::detail::_encryptWith(const QByteArray &key, const QString &text, const QByteArray &iv)
{
    QByteArray plain = text.toUtf8();
    const int padding = blockSize - int(plain.size() % blockSize);
    plain.append(QByteArray(padding, char(padding)));
    const QByteArray cipher = aes256Ctr(key, iv, plain);
    if (cipher.size() != plain.size())
        return {};
    const QString inner = QString::fromLatin1(iv.toBase64()) + u':' + QString::fromLatin1(cipher.toBase64());
    return QString::fromLatin1(inner.toUtf8().toBase64());
}

QString SecureSharedPreferences::_encrypt(const QString &text) const
{
    const QByteArray iv = randomBytes(blockSize);
    if (iv.size() != blockSize)
        return {};
    return _encryptWith(m_key, text, iv);
}

// Counter mode carries no check of its own: a wrong key still decrypts to bytes, which end in valid
// padding about once in 256 tries. Such bytes are not UTF-8 text in practice, and everything ever
// encrypted here was, so the decoding is strict: a wrong key is never taken for a right one.
std::optional<QString> securestorage::detail::_decrypt(const QString &stored, const QByteArray &key)
{
    const auto outer = strictBase64(stored);
    if (!outer)
        return std::nullopt;
    const auto inner = strictUtf8(*outer);
    if (!inner)
        return std::nullopt;
    const QStringList parts = inner->split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    const auto iv = strictBase64(parts.at(0));
    const auto cipher = strictBase64(parts.at(1));
    if (!iv || !cipher || iv->size() != blockSize || cipher->isEmpty() || cipher->size() % blockSize != 0)
        return std::nullopt;
    const QByteArray plain = aes256Ctr(key, *iv, *cipher);
    if (plain.size() != cipher->size())
        return std::nullopt;
    const int padding = quint8(plain.back());
    if (padding < 1 || padding > blockSize)
        return std::nullopt;
    for (qsizetype i = plain.size() - padding; i < plain.size(); ++i) {
        if (quint8(plain.at(i)) != padding)
            return std::nullopt;
    }
    return strictUtf8(plain.left(plain.size() - padding));
}

// Entries of earlier versions were encrypted under a key that included the date of the write; they
// are readable for 30 days after it.
std::optional<QString> SecureSharedPreferences::_tryRecoverLegacyValue(const QString &stored) const
{
    if (m_salt.isEmpty())
        return std::nullopt;
    const QDateTime now = Clock::instance().now();
    for (int day = 0; day < legacyDays; ++day) {
        const QDate date = now.addMSecs(-qint64(day) * 86'400'000).date();
        const QByteArray key = _deriveKey(_buildLegacyDeviceIdentifier(date), m_salt);
        if (auto text = _decrypt(stored, key))
            return text;
    }
    return std::nullopt;
}
