#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

class QSettings;

// The per-user preference store: one INI file in the user's configuration folder, readable and
// writable by its owner only. Every window process opens the same file; a value written by one
// process reaches the others when they next open it. Used from the UI thread only.
class PreferenceStore
{
public:
    // The process-wide store, opened on first use at defaultFilePath(). Never destroyed.
    static QSettings &instance();
    static QString defaultFilePath();

    // Opens an INI store at filePath, creating its folder and an empty owner-only file first, so the
    // file never exists with wider permissions (later rewrites keep the permissions of the file).
    static std::unique_ptr<QSettings> open(const QString &filePath);

    // Write and remove, each flushed to the file at once. QSettings keeps the first error it met for
    // ever, so each write goes through a short-lived second handle on the same file, whose status
    // tells about this write alone. Answer whether the file took the change. Values the file already
    // holds are not written again: the file is left as it is and the answer is true.
    static bool write(QSettings &store, const QString &key, const QVariant &value);
    // Several values in one write of the file.
    static bool write(QSettings &store, const QList<std::pair<QString, QVariant>> &values);
    static bool remove(QSettings &store, const QString &key);
};
