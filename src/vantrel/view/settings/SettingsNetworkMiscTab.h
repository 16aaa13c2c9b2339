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

private:
    void refresh();

    DenseCheckboxRow *m_dropbox = nullptr;
    DenseCheckboxRow *m_icloud = nullptr;
};
