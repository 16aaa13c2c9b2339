#pragma once

#include "controller/settings/RcloneSettingsRecord.h"
#include "support/ViewTestWorld.h"
#include "util/ViewRef.h"
#include "view/settings/SettingsDialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QTabBar>

// The world of the settings dialog's tests: the view world with a main page for the shared dialogs
// and the process-wide record of waiting rclone changes emptied before and after.
struct SettingsTestWorld : ViewTestWorld
{
    explicit SettingsTestWorld(const Options &options = {})
        : ViewTestWorld(options)
    {
        ViewRef::setMainPage(&page);
        RcloneSettingsRecord::instance().clear();
    }
    ~SettingsTestWorld() override
    {
        RcloneSettingsRecord::instance().clear();
        ViewRef::setMainPage(nullptr);
    }

    QWidget page;
};

// The text of every label of a dialog, joined; for checking what a shared dialog said.
inline QString dialogText(QDialog *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(u'\n');
}

// Presses the button with this text in the dialog, after noting what the dialog said.
inline dialogseam::DialogAction pressNoting(const QString &button, QString *said)
{
    return [button, said](QDialog *dialog) {
        *said = dialogText(dialog);
        dialogseam::press(button)(dialog);
    };
}
