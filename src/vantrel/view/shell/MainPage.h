#pragma once

#include "model/ConnectionInfo.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QDialog;
class QHBoxLayout;
class QLabel;
class QSettings;
class QStackedLayout;
class QVBoxLayout;

// The one page of every window process. Connected: the title bar of the frameless window, the menu
// bar, one or two explorer panels beside each other over the information panel (with a handle to
// share the height between them) and the status bar with the version, the web server badge and the
// connection line. Without a working connection: the same title bar, menu bar and information panel,
// panels ("noRclonePanel") that say no rclone is connected (and why, when the embedded rclone could
// not run), a short status bar, and the "No connection" dialog. A connection selected later switches
// the page to the connected layout.
// The page is the process's main page (ViewRef::mainPage()) from its start.
class MainPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr double startInfoViewHeight = 240;
    static constexpr qint64 telemetryIntervalMs = 86400 * 1000;

    explicit MainPage(QSettings *preferences, QWidget *parent = nullptr);
    ~MainPage() override;

    // The page of this process, or none.
    static MainPage *instance();
    // Registers the page, reads the panel count and probes the connection (initState).
    void start();

    // Seen by tests: which layout is up, for the tests of other windows that wait for the page with no view
    // of their own in it to look for.
    bool isConnectedLayout() const { return m_connectedLayout; }

    int viewCount() const { return m_viewCount; }
    // The explorer panels shown, left to right.
    QList<QWidget *> panels() const;
    QString connectionLine() const;

    void togglePanelCount();
    // Shows both panels for this run (a job's source and destination); the stored count stays.
    void showBothPanels();
    // Switches the explorer layout setting between horizontal and vertical, and rebuilds.
    void updateExplorerLayout();
    void toggleShellMaximized();
    // One drag step of the handle between the panels and the information panel.
    void dragInfoViewHandle(double dy);

    QCoro::Task<bool> testSelectedConnection();
    QCoro::Task<> initializeControllers();
    QCoro::Task<> showNoConnectionDialog();
    // Closes the "No connection" dialog when it is open (the window is being closed).
    void closeNoConnectionDialog();

Q_SIGNALS:
    // The start's probe has ended: connected or not.
    void connectionChecked(bool connected);

protected:
    void changeEvent(QEvent *event) override;
    // Tab and Shift+Tab go over the page's controls in reading order (the menu bar, the panels, the information
    // panel), whichever of them were made again since the page was built.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadPanelCount();
    void rebuild();
    void buildConnected();
    void buildNoConnection();
    // The connected layout's parts; without a connection the panels are the no-rclone panels.
    void buildMainLayout(bool connected);
    QWidget *buildNoRclonePanel(int panelIndex, QWidget *parent);
    QWidget *buildTitleBar(QWidget *parent);
    QWidget *buildStatusBar(QWidget *parent, bool connected);
    void updateTexts();
    void updateWebBadge();
    void updateChatBadges();
    void onConnectionChanged();
    QCoro::Task<> switchToConnected();
    // The start-up telemetry (main window only), once the connection has answered and then daily.
    void startTelemetry();

    QSettings *m_preferences;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_titleBar = nullptr;
    // Where the left button went down on the title bar or the menu bar, until it is released or the drag starts.
    std::optional<QPoint> m_movePressedAt;
    QHBoxLayout *m_panelRow = nullptr;
    QWidget *m_infoView = nullptr;
    QWidget *m_panelArea = nullptr;
    QWidget *m_handle = nullptr;
    QList<QPointer<QWidget>> m_panels;
    QList<QPointer<QLabel>> m_versionLabels;
    QList<QPointer<QWidget>> m_webBadges;
    QList<QPointer<QLabel>> m_chatBadges;
    QList<QPointer<QLabel>> m_noRcloneLabels;
    QPointer<QLabel> m_connectionLabel;
    QPointer<QLabel> m_homeIcon;
    int m_viewCount = 1;
    double m_infoViewHeight = startInfoViewHeight;
    bool m_shellMaximized = false;
    bool m_connectedLayout = false;
    bool m_switching = false;
    bool m_dialogShowing = false;
    QPointer<QDialog> m_noConnectionDialog;
    bool m_telemetryStarted = false;
    std::optional<ConnectionInfo> m_currentConnection;
    // The address of the selected connection whose listener answered without asking for the login the
    // way rclone does: the "No connection" dialog says so.
    std::optional<QString> m_loginNotAskedAt;
    double m_dragStart = 0;
};
