#pragma once

#include "view/components/CustomDialog.h"

class QLabel;
class QPushButton;
class QTabBar;
class QVBoxLayout;

// The settings dialog: four tabs (General, Interfaces & Notifications, Embedded Rclone, Network &
// Misc) whose controls store their settings at once; Close is its only button. A tab's content is
// made anew each time the tab is shown.
//
// Leaving the Embedded Rclone tab while rclone settings wait for a restart asks what to do with
// them (restart now, discard, go back). Closing asks nothing; the waiting changes stay recorded for
// the life of the process (RcloneSettingsRecord). Before a tab's content goes away (tab change,
// close, a language switch) its typed but not yet reported texts are reported.
class SettingsDialog : public CustomDialog
{
    Q_OBJECT

public:
    enum Tab { general = 0, interfacesAndNotifications = 1, embeddedRclone = 2, networkAndMisc = 3 };
    static constexpr int width = 800;
    static constexpr int height = 700;

    // Opens the dialog modal over the parent and returns it; it deletes itself when closed.
    static SettingsDialog *open(QWidget *parent);

    explicit SettingsDialog(QWidget *parent = nullptr);

    void selectTab(int index);

    void done(int result) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void onTabChanged(int index);
    void showPage(int index);
    void flushPendingEdits();
    void askAboutRcloneChanges();
    void retranslate();

    QTabBar *m_tabs = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QWidget *m_page = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_close = nullptr;
    int m_current = general;
    bool m_rebuildQueued = false;
};
