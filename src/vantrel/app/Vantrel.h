#pragma once

#include "util/Clock.h"
#include "view/components/AppTheme.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class AppLockPasswordDialog;
class QSettings;
class QtWindowControl;

// The application's root view, the one window of this process. It builds the frame around the
// home page: the title "Vantrel " and the version, the light or dark theme made from the theme
// colour, and the interface language; it applies the theme again when one of these settings (and
// no other) changes. It hears the window's events (closing is intercepted), stores the placement
// 2 s after the last move or resize in the main window, and asks for the app-lock password at
// start and when the window comes back.
class Vantrel : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 placementDelayMs = 2000;

    explicit Vantrel(QSettings *preferences, QWidget *parent = nullptr);
    ~Vantrel() override;

    // The page the root shows; the root takes it over.
    void setHomePage(QWidget *page);

    QtWindowControl *windowControl() const { return m_windowControl; }
    QSettings *preferences() const { return m_preferences; }

    // The theme in force for the theme-mode setting (the system's choice for "system").
    const AppTheme &theme() const;
    // Seen by tests: whether the first frame has come and a password dialog shows, the two states that
    // decide when the lock may ask; nothing on screen tells them apart from a dialog on its way.
    bool firstFrameShown() const { return m_firstFrameShown; }
    bool isPasswordDialogShowing() const { return m_dialogShowing; }

    // Asks for the app-lock password. Answers true when unlocked (or not locked), false when no
    // dialog can be shown now (one is showing, or the first frame has not come yet: the prompt
    // then comes after it). Leaving the dialog without unlocking ends the process.
    QCoro::Task<bool> promptForPassword();
    void handleRestoreLockCheck();
    // Starts (or restarts) the 2 s wait before the placement is stored; main window only.
    void saveWindowPositionAndSize();
    // Seen by tests: how the process ends (exitApp after a reset, the end of the event loop after Exit), replaced
    // so that a test's process goes on.
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }
    // Runs fn once after the next frame.
    void runAfterFrame(std::function<void()> fn);

Q_SIGNALS:
    void firstFrame();
    // The first time the window is really painted (a hidden window is not): what the start-up
    // benchmark measures.
    void firstPaint();
    void passwordDialogOpened(AppLockPasswordDialog *dialog);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // While locked: covers each other window of the application that shows, and keeps its cover on top.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    // Marks the first frame (once) and runs what waited for a frame.
    void frameDone();
    void onWindowFocus();
    void onWindowRestore();
    void onWindowMinimize();
    QCoro::Task<> onWindowClose();
    // At once, after a reset (whose stores must not be written again), or through the end of the event loop.
    void exitProcess(int code);
    void quitProcess(int code);
    // Hides the content of every window of the application behind a plain cover while the app lock holds it (the
    // lock's own dialogs excepted), or shows it again.
    void coverWhileLocked(bool covered);
    void coverOtherWindow(QWidget *window);
    QCoro::Task<bool> resetAppData();

    QSettings *m_preferences;
    QWidget *m_homePage = nullptr;
    QWidget *m_lockCover = nullptr;
    // The covers over the application's other windows, while locked.
    QList<QPointer<QWidget>> m_otherCovers;
    bool m_coveringOthers = false;
    QtWindowControl *m_windowControl = nullptr;
    DebounceTimer *m_placementTimer = nullptr;
    AppTheme m_light;
    AppTheme m_dark;
    bool m_firstBuild = true;
    bool m_firstFrameShown = false;
    bool m_painted = false;
    // From the first paint until the repaint that showing the window asked for has come.
    bool m_showRepaintPending = false;
    bool m_dialogShowing = false;
    bool m_promptWaiting = false;
    bool m_askOnRestore = false;
    bool m_closing = false;
    QList<std::function<void()>> m_afterFrame;
    std::function<void(int)> m_exit;
};
