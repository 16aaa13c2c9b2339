#pragma once

#include "model/RemoteAbout.h"
#include "model/RemoteItem.h"
#include "view/remotes/RemoteFormRules.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QChart;
class QLabel;
class QVBoxLayout;

// The two layouts of the remote manager; a RemotePanel draws a card for grid and a row for list.
enum class RemoteViewMode { grid, list };

// One configured remote as a card or a row: its icon, name and type, how much of its storage is used
// and free (rclone's operations/about), and Open, Edit and Delete. In an explorer panel the card only
// opens the remote. A deletion asks first, refuses while an alias points at the remote, and closes the
// remote's tabs in every explorer panel. UI thread only.
class RemotePanel : public QFrame
{
    Q_OBJECT

public:
    RemotePanel(RemoteItem remoteItem, std::function<void()> onChanged, bool isFromExplorer, int panelIndex,
                RemoteViewMode viewMode, QWidget *parent = nullptr);

    const RemoteItem &remoteItem() const { return m_item; }
    // The usage answer once it came; none while it is asked or when it failed.
    std::optional<RemoteAbout> about() const { return m_about; }
    // Seen by tests: the usage answer awaited, its legend lines ("label: size") and ring chart, which the card
    // makes anew on each answer while the old ones wait to be deleted.
    bool isLoading() const { return m_loading; }
    QStringList legendTexts() const;
    QChart *chart() const { return m_chart; }
    // Seen by tests: the font size, scale and spacing of a card, from the width it was last given, which
    // show only as sizes of the painted card.
    remoteform::CardMetrics cardMetrics() const { return m_metrics; }

    void open();
    void edit();
    // Answers whether the remote was deleted.
    QCoro::Task<bool> deleteRemote();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadAbout();
    void showAbout(const std::optional<RemoteAbout> &about, const QString &failure);
    QWidget *legendLine(const QString &key, const QString &label, qint64 bytes, const QColor &colour, int size,
                        double scale);
    bool isICloud() const;
    // Sizes the card's icon, name and type for m_metrics and cuts the name to the card's width.
    void applyCardMetrics();

    RemoteItem m_item;
    std::function<void()> m_onChanged;
    bool m_isFromExplorer = false;
    int m_panelIndex = 0;
    RemoteViewMode m_viewMode = RemoteViewMode::grid;
    std::optional<RemoteAbout> m_about;
    bool m_loading = false;
    QWidget *m_usage = nullptr;
    QVBoxLayout *m_usageLayout = nullptr;
    QChart *m_chart = nullptr;
    QString m_failure;
    remoteform::CardMetrics m_metrics;
    int m_laidOutWidth = 0;
    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_type = nullptr;
};

// Removes the iCloud Photos remote: its stored sign-in and password, the photo cache, the adapter that
// serves its listings, and the remote from the list. Every step is tried; answers the parts that could
// not be removed (empty when all went).
QCoro::Task<QStringList> deleteICloudRemote();
