#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class DenseCheckboxRow;
class DropdownFormField;
class QScrollArea;
class SettingTextRow;

// The General page: interface language, launch at login, start minimized, Synology detection and
// the app lock with its password. It follows the settings state while it is shown.
//
// The app lock lives in the secure storage, not in the settings state. Only a digest of the
// password is stored, so the password field never shows it: it starts empty, which means
// "unchanged", and a typed password is stored (as its digest) when the typing is finished.
class GeneralSettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettingsPage(QWidget *parent = nullptr);

private:
    void refresh();
    QCoro::Task<> readAppLock();
    void setAppLockEnabled(bool enabled);

    QScrollArea *m_scroll = nullptr;
    DropdownFormField *m_language = nullptr;
    DenseCheckboxRow *m_launchAtLogin = nullptr;
    DenseCheckboxRow *m_startMinimized = nullptr;
    DenseCheckboxRow *m_synology = nullptr;
    DenseCheckboxRow *m_appLock = nullptr;
    QWidget *m_passwordBox = nullptr;
    SettingTextRow *m_passwordRow = nullptr;
    bool m_appLockEnabled = false;
};

// The General tab: the General page above the button that restores the default settings.
class SettingsGeneralTab : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsGeneralTab(QWidget *parent = nullptr);
};
