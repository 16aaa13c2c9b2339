/*
 * Converts disk figures from and to JSON. Parsing is strict: one figure that is not a number
 * rejects the whole answer, so no partial set is handed out. The figures sit in a map sorted by
 * key, which makes the text form and the hash independent of the order in which they arrived.
 */
#include "model/DiskUsage.h"

using namespace Qt::Literals::StringLiterals;

DiskUsage::DiskUsage(QString dir, QMap<QString, qint64> info)
    : m_dir(std::move(dir))
    , m_info(std::move(info))
{
}

std::optional<DiskUsage> DiskUsage::fromJson(const QJsonObject &json)
{
    const QJsonValue dir = json.value(u"dir"_s);
    const QJsonValue info = json.value(u"info"_s);
    if (!dir.isString() || !info.isObject())
        return std::nullopt;
    QMap<QString, qint64> figures;
    const QJsonObject infoObject = info.toObject();
    for (auto it = infoObject.begin(); it != infoObject.end(); ++it) {
        if (!it.value().isDouble())
            return std::nullopt;
        // toInteger() keeps large 64-bit integers exact, where a double would round beyond 2^53; a
        // number with a fraction, such as 1.5, comes out as the default, 0.
        figures.insert(it.key(), it.value().toInteger());
    }
    return DiskUsage(dir.toString(), figures);
}

QJsonObject DiskUsage::toJson() const
{
    QJsonObject info;
    for (auto it = m_info.begin(); it != m_info.end(); ++it)
        info.insert(it.key(), it.value());
    return QJsonObject { { u"dir"_s, m_dir }, { u"info"_s, info } };
}

QString DiskUsage::toString() const
{
    QStringList figures;
    for (auto it = m_info.begin(); it != m_info.end(); ++it)
        figures.append(it.key() + u": "_s + QString::number(it.value()));
    return u"DiskUsage(dir: "_s + m_dir + u", info: {"_s + figures.join(u", "_s) + u"})"_s;
}

size_t qHash(const DiskUsage &usage, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, usage.dir());
    for (auto it = usage.info().begin(); it != usage.info().end(); ++it) {
        seed = combine(seed, it.key());
        seed = combine(seed, it.value());
    }
    return seed;
}
