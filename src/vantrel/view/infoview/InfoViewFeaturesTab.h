#pragma once

#include "model/UpcomingFeature.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class ForumData;
struct ForumTopicBodyResult;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// The information panel's list of requested features from the product's forum, most voted first,
// without pinned topics and those already answered. Each row's description is fetched once, when the
// row first comes into view; a title opens its topic in the browser. Forum text is shown as plain
// text only. With no forum address set nothing is fetched and the tab says so.
// The list loads when the tab is first shown, and again with Retry after a failure. UI thread only.
class InfoViewFeaturesTab : public QWidget
{
    Q_OBJECT

public:
    // Opens an address outside the application; false when that failed.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    explicit InfoViewFeaturesTab(QWidget *parent = nullptr);
    ~InfoViewFeaturesTab() override;

    // Seen by tests: a fake in place of the desktop's browser.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    const QList<UpcomingFeature> &features() const { return m_features; }

    void openFeature(const UpcomingFeature &feature);
    void reload();

Q_SIGNALS:
    // A list load ended (with features, none, or an error).
    void loadFinished();
    // A body request ended, whatever its outcome.
    void bodyFetchFinished(qint64 topicId);
    void notice(const QString &text, int durationMs);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> loadFeatures();
    QCoro::Task<> loadTopicBody(qint64 topicId);
    void scheduleVisibleCheck();
    void updateVisibleItems();
    void applyTopicBody(qint64 topicId, const ForumTopicBodyResult &result);
    void replaceFeature(const UpcomingFeature &feature);
    void rebuildList();
    void showState();

    ForumData *m_forum;
    UrlOpener m_openUrl;
    bool m_started = false;
    QList<UpcomingFeature> m_features;
    bool m_loading = false;
    QString m_error;
    quint64 m_loadSerial = 0;
    QSet<qint64> m_requested;
    QHash<qint64, QString> m_excerpts;
    QHash<qint64, QWidget *> m_rows;
    bool m_checkScheduled = false;

    QStackedLayout *m_pages;
    QWidget *m_progress;
    QWidget *m_messagePage;
    QLabel *m_message;
    QPushButton *m_retry;
    QScrollArea *m_scroll;
    QWidget *m_listHost;
    QVBoxLayout *m_list;
};
