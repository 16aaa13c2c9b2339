#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// rclone's answer to "core/du": the directory asked about and its figures ("Free", "Total", ...).
class DiskUsage
{
public:
    DiskUsage() = default;
    DiskUsage(QString dir, QMap<QString, qint64> info);

    const QString &dir() const { return m_dir; }
    const QMap<QString, qint64> &info() const { return m_info; }

    // None when "dir" is not a text or "info" not an object.
    static std::optional<DiskUsage> fromJson(const QJsonObject &json);
    // Seen by tests: the answer written back and as text, to compare it with what rclone sent; the application only
    // reads it.
    QJsonObject toJson() const;
    QString toString() const;

    bool operator==(const DiskUsage &) const = default;

private:
    QString m_dir;
    QMap<QString, qint64> m_info;
};

size_t qHash(const DiskUsage &usage, size_t seed = 0);
