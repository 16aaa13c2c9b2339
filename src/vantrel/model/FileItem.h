#pragma once

#include "model/OptionalText.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

struct RemoteItem;

// One file or folder of a listing: rclone's "operations/list" fields plus where the item came from.
// A plain value; the parent folder and the remote are shared, immutable pointers so that a listing of
// many items carries one copy of each. A listing may hold a million: the members are laid out without
// padding between them, the flags together at the end.
struct FileItem
{
    OptionalText ID;
    QString MimeType;
    QString ModTime;
    QString Name;
    QString Path;
    qint64 Size = -1;
    OptionalText Remote;
    // Few remotes give a display name: absent, it takes a pointer's room.
    RareOptionalText DisplayName;
    std::shared_ptr<const FileItem> parent;
    std::shared_ptr<const RemoteItem> remoteItem;
    OptionalTextMap Hashes;
    bool IsDir = false;
    bool Dirty = false;

    // Reads one listing entry. A missing or mistyped required key answers nothing, with the reason in
    // *error when given. parent and remoteItem stay empty.
    static std::optional<FileItem> fromJson(const QJsonObject &json, QString *error = nullptr);
};

// Its members hold no pointer into the item itself (Qt's shared texts and maps, shared pointers): a list
// of items may move them in memory as bytes when it grows.
Q_DECLARE_TYPEINFO(FileItem, Q_RELOCATABLE_TYPE);

// The remote the item was listed from; empty when it has none.
inline QString remoteOf(const FileItem &item)
{
    return item.Remote.value_or(QString());
}
