#pragma once

#include "model/RcTarget.h"
#include "model/RemoteItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The loading state of the remote list, in the order the explorer compares.
enum class RemoteListState { initial, loading, success, error };

// The configured remotes of the selected connection, reloaded from rclone, and the questions asked
// about a remote by its name (which item, which backend type, what an alias stands for). Made on
// first use, never destroyed; UI thread only. changed() follows every state change.
class FetchRemoteList : public QObject
{
    Q_OBJECT

public:
    static FetchRemoteList &instance();

    QList<RemoteItem> remoteItemList() const { return m_remoteItems; }
    RemoteListState state() const { return m_state; }

    // Reloads the list from the selected connection; true when it ended in success. A call during a reload
    // of the same connection waits for that reload and asks rclone nothing itself; a call after another
    // connection was selected starts over, and the older reload's answers are dropped.
    QCoro::Task<bool> fetchAllRemoteDetails();

    std::optional<RemoteItem> getRemoteItem(const QString &name) const;
    std::optional<QString> getRemoteType(const QString &name) const;
    std::optional<RemoteItem> resolveRemoteItem(const QString &name) const;
    bool isDropboxBusiness(const QString &name) const;
    // Seen by tests: waiting, between cases, for the feature questions of a reload to end; the application never waits
    // for them.
    // Questions for a remote's features still on their way; a reload asks them and does not wait for them.
    int runningFeatureFetches() const { return m_featureFetches; }

    void removeICloudRemote();

Q_SIGNALS:
    void changed();
    void reloadFinished();

private:
    FetchRemoteList() = default;

    void _setState(RemoteListState state);
    QCoro::Task<> _loadICloudRemote();
    void _fetchAllRemoteFeatures();
    QCoro::Task<> fetchFsInfoOf(QString remoteName, RcTarget target, quint64 generation);

    QList<RemoteItem> m_remoteItems;
    RemoteListState m_state = RemoteListState::initial;
    quint64 m_generation = 0;
    int m_featureFetches = 0;
    RcTarget m_target; // of the latest reload
};
