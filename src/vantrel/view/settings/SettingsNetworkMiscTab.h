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

    // Opens the connection manager over the given view; set by the view that provides it. Without
    // one, the button announces the feature as coming soon.
    using ConnectionManagerOpener = std::function<void(QWidget *context)>;
    static void setConnectionManagerOpener(ConnectionManagerOpener opener);

private:
    void refresh();

    DenseCheckboxRow *m_dropbox = nullptr;
    DenseCheckboxRow *m_icloud = nullptr;
};
