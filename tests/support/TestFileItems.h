#pragma once

#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "util/ChosenLocation.h"

#include <QString>

#include <memory>
#include <optional>

// The one way tests make a FileItem: from its remote and path, as a listing would give it, with what
// the case needs set on top. The name is the path's last part; a folder has no size.
//
//     FileItem file = testItem(u"mem"_s, u"a/b.txt"_s).size(12);
//     FileItem folder = testItem(u"mem"_s, u"a"_s).folder().type(u"alias"_s).withParent();
class TestFileItem
{
public:
    TestFileItem(std::optional<QString> remote, const QString &path)
    {
        m_item.Remote = std::move(remote);
        m_item.Path = path;
        m_item.Name = path.section(u'/', -1);
    }

    TestFileItem &folder(bool isDir = true)
    {
        m_item.IsDir = isDir;
        if (isDir)
            m_item.Size = -1;
        return *this;
    }
    TestFileItem &size(qint64 bytes)
    {
        m_item.Size = bytes;
        return *this;
    }
    TestFileItem &name(const QString &name)
    {
        m_item.Name = name;
        return *this;
    }
    TestFileItem &mime(const QString &mimeType)
    {
        m_item.MimeType = mimeType;
        return *this;
    }
    TestFileItem &modTime(const QString &time)
    {
        m_item.ModTime = time;
        return *this;
    }
    TestFileItem &id(std::optional<QString> id)
    {
        m_item.ID = std::move(id);
        return *this;
    }
    // The remote item the listing came from: the item's remote under that type.
    TestFileItem &type(const QString &remoteType)
    {
        m_item.remoteItem = std::make_shared<const RemoteItem>(m_item.Remote.value_or(QString()), remoteType);
        return *this;
    }
    // The remote item shared with another item of the same listing.
    TestFileItem &remoteItem(std::shared_ptr<const RemoteItem> remote)
    {
        m_item.remoteItem = std::move(remote);
        return *this;
    }
    // The folder above the path ("" for a top-level item), on the same remote and remote item.
    TestFileItem &withParent()
    {
        FileItem parent;
        parent.Remote = m_item.Remote;
        parent.IsDir = true;
        parent.Path = m_item.Path.contains(u'/') ? m_item.Path.section(u'/', 0, -2) : QString();
        parent.Name = parent.Path.section(u'/', -1);
        parent.remoteItem = m_item.remoteItem;
        m_item.parent = std::make_shared<const FileItem>(parent);
        return *this;
    }

    operator FileItem() const { return m_item; }
    FileItem item() const { return m_item; }

private:
    FileItem m_item;
};

inline TestFileItem testItem(std::optional<QString> remote, const QString &path)
{
    return TestFileItem(std::move(remote), path);
}

// The whole of a remote as the place chosen for a side: for cases about something other than the place.
inline QList<ChosenLocation> wholeRemote(const QString &remote)
{
    return { ChosenLocation { remote, QString() } };
}
