#pragma once

#include "model/TransferJob.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class InfoViewFeaturesTab;
class InfoViewLogTabView;
class InfoViewShellTab;
class InfoViewTransfersTabView;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

// The information panel at the bottom of the main window: a strip of tabs (Transfer, Terminal, Log,
// Upcoming Features; Log only while the setting showJobStateLog is on) with the selected tab's
// controls on the right (transfer filters and clearing finished jobs; clearing the log; maximize or
// restore), above the selected tab's body. Every visible tab stays built while another is selected.
// The main page makes it and gives it the callbacks for opening a job's source and destination and for
// maximizing the panel. UI thread only.
class InfoView : public QWidget
{
    Q_OBJECT

public:
    using OpenSourceAndDestination = std::function<void(const QString &source, const QString &destination)>;

    // The fixed key texts of the tabs, in their order.
    static const QStringList &tabKeys();

    InfoView(OpenSourceAndDestination onOpenSourceAndDestination, std::function<void()> onToggleMaximized,
             QWidget *parent = nullptr);

    void setMaximized(bool maximized);
    bool isMaximized() const { return m_isMaximized; }

    // The key texts of the visible tabs, and the selected one's index among them.
    QStringList visibleTabs() const;
    int selectedIndex() const;
    QString selectedTab() const;
    void selectTab(int index);
    // The width of one tab item for a panel of the given width with n tabs.
    static double tabWidth(int panelWidth, int tabCount);

    void applyFilter(TransfersFilter filter);
    // Deletes the saved groups and empties the transfer list; a failed deletion is shown to the user.
    QCoro::Task<> clearCompleted();
    void clearJobStateLogs();

    // The tabs other than the transfer list are made when first shown or asked for, so the panel's first
    // frame does not wait for them.
    InfoViewLogTabView *logTab();
    InfoViewShellTab *shellTab();
    InfoViewFeaturesTab *featuresTab();

    void showSnackBar(const QString &text, int durationMs);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildHeader();
    void rebuildStrip();
    void placeTabStops();
    void onJobStatusChanged();
    // The body of the tab with this key, made on first use.
    QWidget *body(const QString &key);

    OpenSourceAndDestination m_onOpenSourceAndDestination;
    std::function<void()> m_onToggleMaximized;
    bool m_isMaximized = false;
    int m_selectedIndex = 0;
    InfoViewTransfersTabView *m_transfers;
    InfoViewLogTabView *m_log = nullptr;
    InfoViewShellTab *m_shell = nullptr;
    InfoViewFeaturesTab *m_features = nullptr;
    QWidget *m_strip;
    QHBoxLayout *m_stripLayout;
    QWidget *m_controls;
    QHBoxLayout *m_controlsLayout;
    QStackedLayout *m_body;
    QLabel *m_snackBar;
    quint64 m_snackBarSerial = 0;
    int m_lastStripWidth = -1;
};
