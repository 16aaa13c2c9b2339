/*
 * Answers questions about a storage root from its optional parts, and gives it a text form and a
 * hash that agrees with its equality.
 */
#include "model/RemoteItem.h"

#include "util/Redact.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

RemoteItem RemoteItem::createSynthetic(const QString &displayName)
{
    RemoteItem item;
    item.remoteName = u"lumafold"_s;
    item.remoteType = u"lumafold"_s;
    item.displayName = displayName;
    return item;
}

QVariant RemoteItem::getOption(const QString &name) const
{
    if (!options)
        return {};
    return options->value(name);
}

std::optional<bool> RemoteItem::getFeature(const QString &name) const
{
    // Without the contains() test a missing flag would come back as false and look like a feature
    // the remote is known to lack.
    if (!fsInfo || !fsInfo->features || !fsInfo->features->contains(name))
        return std::nullopt;
    return fsInfo->features->value(name);
}

QStringList RemoteItem::getHashes() const
{
    if (!fsInfo || !fsInfo->hashes)
        return {};
    return *fsInfo->hashes;
}

QString RemoteItem::toString() const
{
    const auto orNull = [](const std::optional<QString> &text) { return text ? *text : u"null"_s; };
    // The text is made from what redactJson gives back, not from the raw options.
    const QString optionsText = options
        ? QString::fromUtf8(
            QJsonDocument(redactJson(QJsonObject::fromVariantMap(*options)).toObject()).toJson(QJsonDocument::Compact))
        : u"null"_s;
    QString fsInfoText = u"null"_s;
    if (fsInfo) {
        const QStringList features = fsInfo->features ? QStringList(fsInfo->features->keys()) : QStringList();
        fsInfoText = u"RemoteFsInfo(features: "_s + features.join(u","_s) + u", hashes: "_s + getHashes().join(u","_s)
            + u")"_s;
    }
    return u"RemoteItem: remoteName: "_s + remoteName + u" (displayName: "_s + orNull(displayName) + u", remoteType: "_s
        + remoteType + u", path: "_s + path + u", provider: "_s + orNull(provider) + u", isLocal: "_s
        + (isLocal ? u"true"_s : u"false"_s) + u", options: "_s + optionsText + u", fsInfo: "_s + fsInfoText + u")"_s;
}

size_t qHash(const RemoteItem &item, size_t seed)
{
    // These are the fields operator== compares. Hashing one that it ignores, such as the display
    // name, would let equal items get different hashes and break lookups. has_value() keeps an
    // unset provider apart from an empty one.
    return qHashMulti(seed, item.remoteName, item.remoteType, item.path, item.isLocal,
                      item.provider.value_or(QString()), item.provider.has_value());
}
