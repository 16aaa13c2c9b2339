#include "util/PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

bool flush(QSettings &store, const std::function<void(QSettings &)> &change)
{
    if (store.format() != QSettings::IniFormat || store.fileName().isEmpty()) {
        change(store);
        store.sync();
        return store.status() == QSettings::NoError;
    }
    // Handles on one file share its in-memory copy, so the caller's handle sees the change at once.
    QSettings writer(store.fileName(), QSettings::IniFormat);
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
    return flush(store, [&](QSettings &s) { s.setValue(key, value); });
}

bool PreferenceStore::write(QSettings &store, const QList<std::pair<QString, QVariant>> &values)
{
    return flush(store, [&](QSettings &s) {
        for (const auto &[key, value] : values)
            s.setValue(key, value);
    });
}

bool PreferenceStore::remove(QSettings &store, const QString &key)
{
    return flush(store, [&](QSettings &s) { s.remove(key); });
}
