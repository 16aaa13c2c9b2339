#pragma once

#include "model/NewRemoteProviderItem.h"
#include "view/remotes/RemoteFormRules.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The form that creates one rclone remote or edits one: built from the options rclone reports for the
// backend, shaped by the provider-table row (necessary options first, fixed values read-only, the rest
// behind "Show advanced options"). Union and combine remotes edit their upstreams one row each. A save
// goes to rclone's config/create or config/update; one save runs at a time. A new remote's name follows
// rclone's rule (namerules::isValidRemoteName) and may not be one rclone already has. Cancel closes the form at any
// time, also during a save, which then ends on its own. Deletes itself when closed. UI thread only.
class RemoteAddDialog : public QDialog
{
    Q_OBJECT

public:
    struct Params
    {
        // The offer to create a remote of; none in edit mode.
        std::optional<NewRemoteProviderItem> entry;
        // The remote to edit; empty when creating.
        QString editRemoteName;
        // After a successful save, or after the console route.
        std::function<void()> onSaved;
    };

    explicit RemoteAddDialog(Params params, QWidget *parent = nullptr);
    ~RemoteAddDialog() override;

    // Opens the form over the context (modal, open()); the form deletes itself when closed.
    static RemoteAddDialog *openOver(QWidget *context, Params params);

    // When creating: fills in the remote's name and option values (by option name), as for a device
    // found on the network. Options the backend does not have are left out; edit mode ignores it.
    void prefill(const QString &remoteName, const QVariantMap &options);

    // Opens the creating form of the catalogue's offer for the backend type ("webdav", "sftp"), prefilled
    // with the name and option values; none (and nothing opens) when the catalogue offers no such backend.
    static RemoteAddDialog *openPrefilled(QWidget *context, const QString &providerType, const QString &remoteName,
                                          const QVariantMap &options, std::function<void()> onSaved);

    // Seen by tests: a fake in place of starting the console's own configuration program.
    // Starts the console's own configuration (tests replace it; the default starts the program detached).
    static void setConsoleStarter(std::function<bool(const remoteform::ConsoleCommand &)> starter);

    bool isEditMode() const { return !m_editRemoteName.isEmpty(); }
    // Values typed into the form since it was filled, not saved.
    bool hasUnsavedEdits() const;

    const NewRemoteProviderItem *entry() const { return m_entry ? &*m_entry : nullptr; }
    QString providerType() const { return m_providerType; }
    // Seen by tests: whether a save signs in through the browser, which shows only once it runs, and a save
    // under way, which the form shows only through an overlay that may be closed while the save goes on.
    bool isOAuth() const { return m_oauth; }
    bool isSaving() const { return m_saving; }

    bool isOverlayShown() const;
    void setAdvancedShown(bool shown);

    // Seen by tests: the option rows in their order, which only the form's layout holds.
    // The names of the option rows shown now, in order ("upstreams" for the upstreams editor).
    QStringList shownOptionNames() const;
    // The text under the form that names what stops a save.
    QString formError() const;

    // Checks the fields; false (and the reason shown) when the form may not be saved.
    bool checkToSave();
    // The save button: answers whether rclone accepted the remote (the form then closes).
    QCoro::Task<bool> save();
    // The overlay's close button: wakes rclone's authorisation server and hides the overlay; the save
    // itself goes on, and Cancel can close the form meanwhile.
    void cancelBusy();
    // rclone's interactive configuration in a console window, then the "Click OK when done" notice.
    QCoro::Task<> onClickedUseCLI();

    // The upstreams editor of union and combine remotes.
    int upstreamCount() const;
    void addUpstreamField(const QString &initialText = {});
    void removeUpstreamField(int index);
    // Union: the entry's text; combine: the pair's directory and remote path.
    void setUpstreamText(int index, const QString &text, const QString &remotePath = {});

Q_SIGNALS:
    // The remote to edit has been read (or could not be).
    void loaded();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

public:
    // Closes the form, also while a save runs.
    void reject() override;

private:
    QCoro::Task<> loadEditedRemote();
    void selectEntry(NewRemoteProviderItem entry);
    void rebuild();
    QWidget *makeOptionRow(int index);
    QWidget *makeUpstreamsEditor(int index);
    void pickFolderFor(int optionIndex);
    void pickUpstreamFolder(int index);
    void showExamples(int optionIndex, QWidget *anchor);
    void syncUpstreamsBackToOption();
    void setOptionText(int optionIndex, const QString &text);
    void setBusy(bool busy);
    bool isNameOfAnotherRemote(const QString &name) const;
    // Why rclone could not take the typed name of a new remote; none while it is empty or can be taken.
    std::optional<QString> nameRefusal() const;
    void updateNameError();
    void updateTexts();
    bool isVirtualUpstreams() const;
    bool isCombine() const;
    QString displayName() const;
    // What the user can type: the name, each option's text, the upstreams' entries.
    QStringList formValues() const;

    QString m_editRemoteName;
    std::function<void()> m_onSaved;
    std::optional<NewRemoteProviderItem> m_entry;
    QString m_providerType;
    QMap<QString, QString> m_necessary;
    QString m_displayNameOverride;
    bool m_oauth = false;
    bool m_showAdvanced = false;
    bool m_saving = false;
    // The typed name is one rclone already has (create only).
    bool m_nameTaken = false;
    bool m_upstreamsMade = false;
    // The stored (obscured) value of each password option of the edited remote.
    QMap<QString, QString> m_storedPasswords;
    QStringList m_unionEntries;
    QList<std::pair<QString, QString>> m_combineEntries;
    // The form's values once it was filled (none while an edited remote is read).
    std::optional<QStringList> m_startValues;

    QLabel *m_heading = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_oauthNotice = nullptr;
    QPushButton *m_cliButton = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_nameError = nullptr;
    QLabel *m_nameHint = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QPushButton *m_advancedButton = nullptr;
    QLabel *m_formError = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_normalPage = nullptr;
    QWidget *m_cliPage = nullptr;
    QLabel *m_cliMessage = nullptr;
    QPushButton *m_useCliButton = nullptr;
    QWidget *m_overlay = nullptr;
};
