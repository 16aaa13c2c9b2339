#pragma once

#include "db/Mount.h"
#include "view/components/CustomDialog.h"
#include "view/mounts/MountFormRules.h"

#include <QMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

// The dialog in which the user defines a saved mount: the remote and its folder, where it goes, its
// options, and whether it mounts at start. Makes a new row or edits a saved one; for a new mount it can
// save and mount in one go. Accepted after a successful save; its options never reach the controller.
class MountDialog : public CustomDialog
{
    Q_OBJECT

public:
    // panelIndex: the explorer panel whose tab prefills a new mount (0, 1); -1 none, -2 editing.
    MountDialog(int panelIndex, std::optional<qint64> mountId, QWidget *parent = nullptr);

    // A new mount from an explorer panel or the tray; a second call while one is open does nothing.
    static void showNewMount(QWidget *context, int panelIndex);
    // Opens the dialog (new or edit) and answers whether it saved.
    static QCoro::Task<bool> run(QWidget *context, int panelIndex, std::optional<qint64> mountId);
    // The window the mount's outcome is told over once this dialog has closed: the one it was opened over
    // (the mount manager, say), which then stays in sight behind the alert; else the main page.
    QWidget *outcomeContext() const;

    bool isEditMode() const { return m_mountId.has_value(); }
    // The form as the controls hold it.
    mountform::MountForm form() const;
    // What Save, Save changes and Save and mount do; each answers whether it saved (and mounted).
    QCoro::Task<bool> handleSave();
    QCoro::Task<bool> handleSaveAndMount();
    // The mount point the target fields give, after their checks (alerts for a refusal); none when refused.
    QCoro::Task<std::optional<QString>> determineMountPoint();
    // Writes the record: an edited row keeps its id, status and last error; a new one that matches a
    // saved row (connection, remote, path, mount point) updates that row's options. Answers the record
    // as stored, none when the database refused (after an alert).
    QCoro::Task<std::optional<Mount>> saveMountConfig(Mount mount);
    // Loads the edited row; false (after an alert) when it cannot.
    QCoro::Task<bool> loadExistingMountData();

    // Seen by tests: whether a mount driver is installed and which drive letters this machine has belong
    // to the machine, so tests give their own. The mount driver test by the system rclone reports, and the
    // reader of the drive letters ("C:") given whether the connection is the embedded rclone; an empty
    // function restores the default.
    static void setDriverTest(std::function<bool(const QString &os)> test);
    static void setLocalDriveReader(std::function<QCoro::Task<QStringList>(bool isInternal)> reader);

    // After the first frame, for the embedded rclone only: an alert when the mount driver is missing. It
    // only warns; saving and mounting stay possible.
    QCoro::Task<> checkMountDriver();
    // Windows host: reads the saved mounts of the connection and the local drives, shows in the drive
    // list what occupies each letter, and answers the free letters in alphabetical order.
    QCoro::Task<QStringList> availableDriveLetters();
    // The drive list's value now chosen ("Auto:", "M:"; a local drive such as "D:" in folder mode).
    QString selectedDrive() const;

    // Cancel, the title bar's close and Escape: values the user typed are dropped only when the user says so.
    void reject() override;

Q_SIGNALS:
    void loaded();
    // The drive list shows what occupies each letter anew.
    void driveStatusShown();

protected:
    // Tab and Shift+Tab in reading order: the buttons, made first, after the content above them.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildForm();
    void setForm(const mountform::MountForm &form);
    void setDefaultValuesForNewMount();
    void setUnixTarget(const QString &savedMountPoint);
    void updateDescriptions();
    void updateTexts();
    QCoro::Task<> browseRemotePath();
    QCoro::Task<> selectCacheDir();
    QCoro::Task<> showAlert(QString title, QString message);
    void selectDrive(const QString &value);
    void showDriveStatus(const QMap<QString, QString> &driveStatus);
    // Windows host: the drive list's entries for the mode (local drives or letters), the chosen value
    // kept where the new entries hold it.
    void fillDriveList();
    void setFolderMode(bool folderMode);
    void onMountToLocalPathClicked(bool checked);
    void updateTargetRow();
    QCoro::Task<> browseTargetFolder();

    int m_panelIndex;
    std::optional<qint64> m_mountId;
    std::optional<Mount> m_existingMount;
    mountform::MountForm m_base;
    bool m_windowsHost = false;
    bool m_embedded = true;
    bool m_started = false;
    bool m_folderNameEdited = false;
    // A field was typed into since the dialog opened.
    bool m_typed = false;
    bool m_folderMode = false;
    QStringList m_localDisks;
    QMap<QString, QString> m_driveStatus;

    QLabel *m_titleLabel = nullptr;
    QStackedWidget *m_stack = nullptr;
    QComboBox *m_remoteList = nullptr;
    QLineEdit *m_remotePath = nullptr;
    QComboBox *m_driveList = nullptr;
    QLineEdit *m_baseFolder = nullptr;
    QLineEdit *m_folderName = nullptr;
    QLabel *m_folderNameLabel = nullptr;
    QLabel *m_folderNameError = nullptr;
    QCheckBox *m_mountToLocalPath = nullptr;
    QPushButton *m_targetBrowse = nullptr;
    QCheckBox *m_autoMount = nullptr;
    QPushButton *m_advancedToggle = nullptr;
    QWidget *m_advanced = nullptr;
    QLineEdit *m_volumeName = nullptr;
    QComboBox *m_mountType = nullptr;
    QCheckBox *m_networkMode = nullptr;
    QCheckBox *m_readOnly = nullptr;
    QCheckBox *m_allowOther = nullptr;
    QComboBox *m_cacheMode = nullptr;
    QLineEdit *m_cacheDir = nullptr;
    QPushButton *m_cacheDirBrowse = nullptr;
    QLabel *m_cacheDirNote = nullptr;
    QLineEdit *m_cacheMaxSize = nullptr;
    QLineEdit *m_cacheMaxAge = nullptr;
    QLineEdit *m_dirCacheTime = nullptr;
    QLineEdit *m_dirPerms = nullptr;
    QLineEdit *m_filePerms = nullptr;
    QLineEdit *m_customFlags = nullptr;
    QLabel *m_cacheMaxSizeNote = nullptr;
    QLabel *m_cacheMaxAgeNote = nullptr;
    QLabel *m_dirCacheTimeNote = nullptr;
    QList<std::function<void()>> m_textSetters; // re-read on a change of language
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_saveAndMount = nullptr;
    QPushButton *m_browse = nullptr;
};
