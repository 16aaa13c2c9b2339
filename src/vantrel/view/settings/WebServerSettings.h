#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The web server section of the Network & Misc tab: the switch that starts and stops the built-in web
// server, its port, user name and password, remote access and the restart button. Every change is stored
// at once; the server itself changes only through the switches and the restart button, so a new port is
// shown as waiting for a restart until the server listens on it. Switched on without a password, the
// switch stays on and the server stopped, and the section says why. The server keeps running when the
// section goes. UI thread only.
class WebServerSettings : public QWidget
{
    Q_OBJECT

public:
    explicit WebServerSettings(QWidget *parent = nullptr);

    // Sets the server's configuration from the settings and restarts it (stopped when it is switched off);
    // answers whether it runs.
    static bool applyConfigAndStart();

private:
    void refresh();
    void onEnabledToggled(bool on);
    void onRemoteAccessToggled(bool on);
    void onPortEdited(const QString &text);
    void updatePasswordEcho();

    QCheckBox *m_enabled = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    QCheckBox *m_remote = nullptr;
    QLabel *m_remoteNote = nullptr;
    QLabel *m_notice = nullptr;
    QPushButton *m_restart = nullptr;
    QLabel *m_webUi = nullptr;
    bool m_passwordHidden = true;
};
