#pragma once

#include <QWidget>

#include <functional>

class DenseCheckboxRow;

// The Network & Misc tab: the Network section (proxy settings, not offered yet, and the rclone
// connection manager), the web server page, the Diagnostics section with the application log and
// the Misc section with the Dropbox and iCloud Photos switches.
class SettingsNetworkMiscTab : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsNetworkMiscTab(QWidget *parent = nullptr);

    // Opens the connection manager over the given view; set at the GUI wiring point. Without one (a
    // wiring fault) the button only logs a warning.
    using ConnectionManagerOpener = std::function<void(QWidget *context)>;
    static void setConnectionManagerOpener(ConnectionManagerOpener opener);
    static bool hasConnectionManagerOpener();

private:
    void refresh();

    DenseCheckboxRow *m_dropbox = nullptr;
    DenseCheckboxRow *m_icloud = nullptr;
};
