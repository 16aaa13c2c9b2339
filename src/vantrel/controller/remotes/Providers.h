#pragma once

#include "model/ProviderItem.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

// The cached catalogue of rclone's backends: filled by the first successful fetch, never refreshed
// afterwards. Made on first use, never destroyed; UI thread only.
class Providers : public QObject
{
    Q_OBJECT

public:
    static Providers &instance();

    const QList<ProviderItem> &providers() const { return m_providers; }
    bool isLoading() const { return m_isLoading; }

    // Fetches the catalogue when it is empty and no fetch runs; a caller that arrives during a
    // fetch returns at once.
    QCoro::Task<> init();

    // rclone's backends read one by one; one malformed entry makes the whole catalogue empty.
    static QList<ProviderItem> parseProviders(const QList<QJsonObject> &entries);

Q_SIGNALS:
    // A fetch has ended: the catalogue may have arrived. Views that show it read it again.
    void changed();

private:
    Providers() = default;

    QList<ProviderItem> m_providers;
    bool m_isLoading = false;
};
