#pragma once

#include "model/SettingsState.h"

#include <QList>
#include <QWidget>

#include <utility>

class DenseCheckboxRow;
class DropdownFormField;
class QCheckBox;

// The Interface page: dark mode, theme colour, the drag-and-drop confirmation, the job types of the
// transfer log, the notification dialogs and rclone's help text in the terminal. Each control stores
// its setting at once; the page follows the settings state while it is shown.
class InterfaceSettingsPage : public QWidget
{
    Q_OBJECT

public:
    // The theme colour choices, in the order of the drop-down: a label (the same in every language)
    // and the colour's 32-bit ARGB value.
    struct ThemeColorChoice
    {
        QString label;
        quint32 argb;
    };
    static QList<ThemeColorChoice> themeColorChoices();
    // The label the drop-down shows for a stored colour: its choice, else "Blue".
    static QString themeColorLabel(quint32 argb);

    explicit InterfaceSettingsPage(QWidget *parent = nullptr);

private:
    void refresh();

    DenseCheckboxRow *m_darkMode = nullptr;
    DropdownFormField *m_themeColor = nullptr;
    DenseCheckboxRow *m_confirmDragAndDrop = nullptr;
    QCheckBox *m_download = nullptr;
    QCheckBox *m_upload = nullptr;
    QCheckBox *m_sync = nullptr;
    // The check box rows that show one flag of the state each.
    QList<std::pair<DenseCheckboxRow *, bool SettingsState::*>> m_flags;
};

// The Interfaces & Notifications tab: the Interface page followed by the e-mail, Telegram, Slack
// and Discord notification pages in one scrolling list.
class SettingsInterfaceTab : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsInterfaceTab(QWidget *parent = nullptr);
};
