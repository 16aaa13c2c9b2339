#include "util/PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Whether the store already holds this value as the file gives it back. The file keeps booleans, whole
// numbers and texts as plain text, so these also count as held when their text is the one stored.
bool holds(const QSettings &store, const QString &key, const QVariant &value)
{
    if (!store.contains(key))
        return false;
    const QVariant stored = store.value(key);
    if (stored.metaType() == value.metaType())
        return stored == value;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return stored.metaType().id() == QMetaType::QString && stored.toString() == value.toString();
    default:
        return false;
    }
}

// Several starts write the same values again (placement, ports, found locations): a value the file
// already holds is not written, so the file is not rewritten and flushed to the disk for nothing.
bool flush(QSettings &store, const std::function<void(QSettings &)> &change,
           const QList<std::pair<QString, QVariant>> &values = {})
{
    if (store.format() != QSettings::IniFormat || store.fileName().isEmpty()) {
        change(store);
        store.sync();
        return store.status() == QSettings::NoError;
    }
    // Handles on one file share its in-memory copy, so the caller's handle sees the change at once. A new
    // handle reads the file again when another process has changed it since.
    QSettings writer(store.fileName(), QSettings::IniFormat);
    if (!values.isEmpty() && std::all_of(values.cbegin(), values.cend(), [&writer](const auto &entry) {
            return holds(writer, entry.first, entry.second);
        }))
        return true;
    change(writer);
    writer.sync();
    return writer.status() == QSettings::NoError;
}

} // namespace

QString PreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Vantrel/Vantrel.ini"_s;
}

std::unique_ptr<QSettings> PreferenceStore::open(const QString &filePath)
{
    const QFileInfo info(filePath);
    QDir().mkpath(info.absolutePath());
    if (!info.exists()) {
        QFile file(filePath);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    QFile::setPermissions(filePath, QFile::ReadOwner | QFile::WriteOwner);
    return std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

QSettings &PreferenceStore::instance()
{
    static QSettings *store = open(defaultFilePath()).release();
    return *store;
}

bool PreferenceStore::write(QSettings &store, const QString &key, const QVariant &value)
{
    return write(store, { { key, value } });
}

bool PreferenceStore::write(QSettings &store, const QList<std::pair<QString, QVariant>> &values)
{
    return flush(
        store,
        [&](QSettings &s) {
            for (const auto &[key, value] : values)
                s.setValue(key, value);
        },
        values);
}

bool PreferenceStore::remove(QSettings &store, const QString &key)
{
    return flush(store, [&](QSettings &s) { s.remove(key); });
}
