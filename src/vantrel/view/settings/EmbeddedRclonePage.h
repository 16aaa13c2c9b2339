#pragma once

#include "model/SettingsState.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class DenseCheckboxRow;
class DropdownFormField;
class QLabel;
class SettingTextRow;

// The Embedded Rclone page: how the application runs its own rclone (executable, configuration file,
// global flags, configuration password, logging, stop on exit) and three folders of the application
// (database, default download and upload). Changes are stored at once; those rclone reads at its
// start wait for a restart, which the page offers through a warning and a restart button, keeping
// RcloneSettingsRecord up to date at each redraw.
//
// The database moves when its folder is chosen with the browse button or the typed folder is
// finished (Enter, focus loss, the dialog closing), never after a mere pause in typing. A folder that
// holds another database switches nothing before the user has said which of the two to keep.
class EmbeddedRclonePage : public QWidget
{
    Q_OBJECT

public:
    explicit EmbeddedRclonePage(QWidget *parent = nullptr);

private:
    void refresh();
    QCoro::Task<> restartRclone();
    QCoro::Task<> moveDatabase(QString folder);

    SettingsState m_state;
    bool m_restartRequired = false;
    QWidget *m_warning = nullptr;
    DenseCheckboxRow *m_killWithApp = nullptr;
    SettingTextRow *m_rcloneLocation = nullptr;
    SettingTextRow *m_configLocation = nullptr;
    SettingTextRow *m_databaseFolder = nullptr;
    SettingTextRow *m_downloadFolder = nullptr;
    SettingTextRow *m_uploadFolder = nullptr;
    SettingTextRow *m_globalFlags = nullptr;
    SettingTextRow *m_configPassword = nullptr;
    DenseCheckboxRow *m_logEnabled = nullptr;
    SettingTextRow *m_logFolder = nullptr;
    SettingTextRow *m_logFileName = nullptr;
    DropdownFormField *m_logLevel = nullptr;
};
