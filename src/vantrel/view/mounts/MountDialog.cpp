/*
 * Edits one mount configuration, new or saved, and can mount it at once. The constructor builds
 * the widgets from a default form; the first show then fills them from an explorer panel or the
 * stored record, while the drive letters and the mount driver are looked up alongside. Saving runs
 * as a chain: work out the mount point, join it with the form into a record, write the record, and
 * mount only after that. These steps wait in coroutines that the dialog may not outlive, which is
 * what the QPointer guards are for. On a Windows host m_folderMode decides whether the target is a
 * drive letter or a folder on a drive; elsewhere it is a folder.
 */
#include "view/mounts/MountDialog.h"

#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountController.h"
#include "controller/mounts/MountService.h"
#include "controller/mounts/MountTarget.h"
#include "controller/mounts/MountUi.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "l10n/NameRuleTexts.h"
#include "platform/MountDriver.h"
#include "platform/WindowsDrive.h"
#include "util/AppLog.h"
#include "util/RemotePath.h"
#include "view/components/DialogSeam.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/FilePicker.h"
#include "view/components/KeyboardReach.h"
#include "view/components/MessageBox.h"
#include "view/components/SharedDialogs.h"
#include "view/components/UrlLauncher.h"
#include "view/pickers/BrowseFolderSelectDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set while a dialog from showNewMount is up, so that a second request does not stack another one
// on it. Dialogs opened through run neither read nor set it.
bool s_mountDialogOpen = false;

// The replaceable driver check lives in a function-local static, built on first use. It is
// returned by reference so that setDriverTest can assign through it; while it is empty,
// checkMountDriver uses the real check.
std::function<bool(const QString &os)> &mountDialogDriverTest()
{
    static std::function<bool(const QString &os)> test;
    return test;
}

// Works like the driver check above. When a reader is set, mountDialogLocalDrives returns its list
// as it is, without the conversion to drive letters that the real drives go through.
std::function<QCoro::Task<QStringList>(bool isInternal)> &mountDialogDriveReader()
{
    static std::function<QCoro::Task<QStringList>(bool isInternal)> reader;
    return reader;
}

QCoro::Task<QStringList> mountDialogLocalDrives(bool isInternal)
{
    if (mountDialogDriveReader())
        co_return co_await mountDialogDriveReader()(isInternal);
    QStringList letters;
    const QList<WindowsDrive> drives = co_await WindowsDrive::getDrives(isInternal);
    for (const WindowsDrive &drive : drives) {
        // Only drive letters ("C:") can take a letter from a mount; other roots say nothing about them.
        if (const std::optional<QString> letter = mounttarget::driveLetterOf(drive.driveLetter))
            letters << *letter;
    }
    co_return letters;
}

// The status of a drive letter in the user's language: a local drive, a saved mount's remote, or that
// remote mounted (the rules give them in their own words).
QString mountDialogStatusText(const AppLocalizations *texts, const QString &status)
{
    static const QString mountedSuffix = u" (mounted)"_s;
    if (status == u"local drive"_s)
        return texts->driveStatusLocalDrive();
    // The suffix is cut off and the rest handed on as the remote's name, so "photos (mounted)"
    // calls driveStatusMounted with "photos". A bare "photos" falls through and is shown
    // unchanged.
    if (status.endsWith(mountedSuffix))
        return texts->driveStatusMounted(status.chopped(mountedSuffix.size()));
    return status;
}

// The base class takes its title widget as a constructor argument, so the row is built by a free
// function with an empty title. The constructor afterwards finds the label and the close button in
// it by type, and updateTexts gives the label its words.
QWidget *mountDialogTitleRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CustomDialog::titleLabel(QString()), 1);
    auto *close = new QToolButton;
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    layout->addWidget(close);
    return row;
}

QLineEdit *mountDialogField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    return field;
}

QLabel *mountDialogNote(QWidget *parent)
{
    auto *note = new QLabel(parent);
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    return note;
}

} // namespace

// The base class receives three blank buttons whose places in actionWidgets fix their roles: 0
// cancels, 1 saves, 2 saves and mounts. In the body, buildForm has to come before setForm and
// updateTexts, because both write into the widgets it creates.
MountDialog::MountDialog(int panelIndex, std::optional<qint64> mountId, QWidget *parent)
    : CustomDialog(mountDialogTitleRow(), new QWidget, { new QPushButton, new QPushButton, new QPushButton },
                   std::nullopt, parent)
    , m_panelIndex(panelIndex)
    , m_mountId(mountId)
{
    setObjectName(u"mountDialog"_s);
    const ConnectionController &connections = ConnectionController::instance();
    m_windowsHost = connections.isWindows();
    const auto &selected = connections.selectedConnection();
    // Having no selected connection counts as embedded here, which leaves the cache folder picker
    // available. checkMountDriver is stricter and does nothing without a connection.
    m_embedded = !selected || selected->isInternal;
    m_titleLabel = titleWidget()->findChild<QLabel *>();
    connect(titleWidget()->findChild<QToolButton *>(), &QToolButton::clicked, this, &QDialog::reject);
    m_cancel = qobject_cast<QPushButton *>(actionWidgets().at(0));
    m_save = qobject_cast<QPushButton *>(actionWidgets().at(1));
    m_saveAndMount = qobject_cast<QPushButton *>(actionWidgets().at(2));
    m_cancel->setObjectName(u"cancelButton"_s);
    m_save->setObjectName(u"saveButton"_s);
    m_saveAndMount->setObjectName(u"saveAndMountButton"_s);
    for (QPushButton *button : { m_cancel, m_save, m_saveAndMount })
        button->setFlat(true);
    // Editing offers the plain save alone; saving and mounting in one step is for new mounts.
    m_saveAndMount->setVisible(!isEditMode());
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { handleSave(); });
    connect(m_saveAndMount, &QPushButton::clicked, this, [this] { handleSaveAndMount(); });

    // The defaults must be ready before buildForm, which fills the mount type and cache mode lists
    // from them. They also stay in m_base as the starting point for form().
    m_base = mountform::defaultForm(MountController::instance().mountOptions());
    buildForm();
    setForm(m_base);
    updateTexts();
    // textEdited comes from the user's typing only, not from what the dialog fills in itself.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        connect(field, &QLineEdit::textEdited, this, [this] { m_typed = true; });
}

void MountDialog::reject()
{
    // Typing in a text field is what sets m_typed. If just a list, a check box or a picked folder
    // was changed, the dialog closes without a question.
    if (m_typed) {
        // The closing is left to the callback. It clears m_typed first, so that a later reject
        // would not ask again, and then calls the base class directly instead of coming back
        // through this method.
        MessageBox::askToDropEdits(this, AppLocalizations::of(this)->formDiscardUnsavedChanges(), [this] {
            m_typed = false;
            CustomDialog::reject();
        });
        return;
    }
    CustomDialog::reject();
}

// Builds the widgets once and collects functions in m_textSetters that set their words.
// updateTexts runs these at the end of construction and again on a language change, so a new
// translated label needs a setter here or a line there.
void MountDialog::buildForm()
{
    auto *outer = new QVBoxLayout(contentWidget());
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(contentWidget());
    outer->addWidget(m_stack);
    auto *loading = new QLabel(u"\u2026"_s, m_stack);
    loading->setAlignment(Qt::AlignCenter);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the fields inside, which scroll into sight; the area itself shows no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    // The order of these two calls fixes the page numbers: the form is page 0 and the loading mark
    // page 1. loadExistingMountData switches by those numbers.
    m_stack->addWidget(scroll);
    m_stack->addWidget(loading);
    body->setMinimumWidth(620);
    scroll->setMinimumSize(660, 420);
    auto *column = new QVBoxLayout(body);
    const AppLocalizations *texts = AppLocalizations::of(this);
    // The label stays blank until updateTexts runs. Its setter keeps the function rather than a
    // finished string, so each run looks the words up in the language of that moment.
    auto label = [this, body](std::function<QString()> text) {
        auto *l = new QLabel(body);
        m_textSetters << [l, text] { l->setText(text()); };
        return l;
    };

    // The remote and its folder.
    auto *remoteRow = new QHBoxLayout;
    remoteRow->addWidget(label([this]() -> QString { return AppLocalizations::of(this)->mount() + u":"_s; }));
    m_remoteList = new QComboBox(body);
    m_remoteList->setObjectName(u"remoteList"_s);
    m_remoteList->setMinimumWidth(160);
    // Alias remotes are not offered. The list is read once, while the dialog is being built, so a
    // remote added later does not appear in an open dialog.
    for (const RemoteItem &remote : FetchRemoteList::instance().remoteItemList()) {
        if (remote.remoteType != u"alias"_s)
            m_remoteList->addItem(remote.remoteName);
    }
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // setForm can select a remote without resetting the path. A choice goes back to the root,
    // since the old path belonged to the old remote, and the folder name follows the remote until
    // the user types a name.
    connect(m_remoteList, &QComboBox::activated, this, [this] {
        m_remotePath->setText(u"/"_s);
        if (!m_folderNameEdited)
            m_folderName->setText(m_remoteList->currentText());
    });
    remoteRow->addWidget(m_remoteList);
    // The dialog opens with the focus in its first field.
    m_remoteList->setFocus(Qt::OtherFocusReason);
    m_remotePath = mountDialogField(u"remotePathField"_s, body);
    remoteRow->addWidget(m_remotePath, 1);
    m_browse = new QPushButton(body);
    m_browse->setObjectName(u"browseRemotePath"_s);
    m_browse->setFlat(true);
    connect(m_browse, &QPushButton::clicked, this, [this] { browseRemotePath(); });
    remoteRow->addWidget(m_browse);
    column->addLayout(remoteRow);

    // Where it goes: a drive letter or a folder on a local drive on a Windows host, a folder elsewhere.
    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(label([this]() -> QString { return AppLocalizations::of(this)->target() + u":"_s; }));
    m_driveList = new QComboBox(body);
    m_driveList->setObjectName(u"driveList"_s);
    m_baseFolder = mountDialogField(u"baseFolderField"_s, body);
    m_folderName = mountDialogField(u"folderNameField"_s, body);
    // The two signals do different work. textEdited comes from typing alone and protects the typed
    // name from a later change of remote; textChanged also comes from setText, so the tooltip and
    // the required-field note follow names filled in by code as well.
    connect(m_folderName, &QLineEdit::textEdited, this, [this] { m_folderNameEdited = true; });
    connect(m_folderName, &QLineEdit::textChanged, this, [this] {
        m_folderName->setToolTip(m_folderName->text());
        updateTargetRow();
    });
    connect(m_baseFolder, &QLineEdit::textChanged, this, [this] { m_baseFolder->setToolTip(m_baseFolder->text()); });
    m_targetBrowse = new QPushButton(body);
    m_targetBrowse->setObjectName(u"browseTargetFolder"_s);
    m_targetBrowse->setFlat(true);
    connect(m_targetBrowse, &QPushButton::clicked, this, [this] { browseTargetFolder(); });
    targetRow->addWidget(m_driveList);
    targetRow->addWidget(m_baseFolder, 1);
    targetRow->addWidget(m_targetBrowse);
    m_folderNameLabel = label([this]() -> QString { return AppLocalizations::of(this)->mountFolderName() + u":"_s; });
    targetRow->addWidget(m_folderNameLabel);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(0);
    nameColumn->addWidget(m_folderName);
    m_folderNameError = mountDialogNote(body);
    m_folderNameError->setObjectName(u"folderNameError"_s);
    m_folderNameError->setForegroundRole(QPalette::BrightText);
    m_textSetters << [this] { m_folderNameError->setText(AppLocalizations::of(this)->thisFieldIsRequired()); };
    nameColumn->addWidget(m_folderNameError);
    targetRow->addLayout(nameColumn, 1);
    column->addLayout(targetRow);
    m_mountToLocalPath = new QCheckBox(body);
    m_mountToLocalPath->setObjectName(u"mountToLocalPath"_s);
    m_textSetters << [this] {
        const QString text = AppLocalizations::of(this)->mountLocalPath();
        m_mountToLocalPath->setText(text);
        m_mountToLocalPath->setToolTip(text);
    };
    // Connected to clicked and not to toggled, because setFolderMode calls setChecked on this box.
    // With toggled, that call would run the handler again from inside itself.
    connect(m_mountToLocalPath, &QCheckBox::clicked, this, &MountDialog::onMountToLocalPathClicked);
    column->addWidget(m_mountToLocalPath);
    // Both calls need the target widgets made above. The first fills the drive list for the
    // current mode, the second hides the parts that this host or mode does not use.
    fillDriveList();
    updateTargetRow();

    auto *autoRow = new QHBoxLayout;
    m_autoMount = new QCheckBox(body);
    m_autoMount->setObjectName(u"autoMountCheck"_s);
    m_textSetters << [this] {
        const AppLocalizations *t = AppLocalizations::of(this);
        m_autoMount->setText(t->autoMount() + u" "_s + t->autoMountDescription());
        m_autoMount->setToolTip(t->autoMountDescriptionTooltipMsg());
    };
    autoRow->addWidget(m_autoMount, 1);
    column->addLayout(autoRow);

    m_advancedToggle = new QPushButton(body);
    m_advancedToggle->setObjectName(u"advancedToggle"_s);
    m_advancedToggle->setFlat(true);
    column->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
    m_advanced = new QWidget(body);
    m_advanced->setObjectName(u"advancedOptions"_s);
    m_advanced->hide();
    // updateTexts is needed here for the button's own caption, which says show or hide depending
    // on whether the options are visible by then.
    connect(m_advancedToggle, &QPushButton::clicked, this, [this] {
        m_advanced->setVisible(!m_advanced->isVisible());
        updateTexts();
    });
    column->addWidget(m_advanced);
    column->addStretch(1);

    auto *form = new QFormLayout(m_advanced);
    form->setContentsMargins(0, 0, 0, 0);
    auto addRow = [this, form](std::function<QString()> text, QWidget *field) {
        auto *l = new QLabel(m_advanced);
        m_textSetters << [l, text] { l->setText(text() + u":"_s); };
        form->addRow(l, field);
    };
    // A form row takes one field widget, so the field and its note are stacked in a box that
    // stands in for both.
    auto withNote = [this](QWidget *field, QLabel *note) {
        auto *box = new QWidget(m_advanced);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(field);
        layout->addWidget(note);
        return box;
    };
    m_volumeName = mountDialogField(u"volumeNameField"_s, m_advanced);
    addRow([this]() -> QString { return AppLocalizations::of(this)->volumeName(); }, m_volumeName);
    m_mountType = new QComboBox(m_advanced);
    m_mountType->setObjectName(u"mountTypeList"_s);
    m_mountType->addItems(m_base.options.mountTypes);
    if (!m_base.options.mountTypes.isEmpty())
        addRow([this]() -> QString { return AppLocalizations::of(this)->mountType(); }, m_mountType);
    auto *switches = new QWidget(m_advanced);
    auto *switchRow = new QHBoxLayout(switches);
    switchRow->setContentsMargins(0, 0, 0, 0);
    m_networkMode = new QCheckBox(switches);
    m_networkMode->setObjectName(u"networkModeCheck"_s);
    m_readOnly = new QCheckBox(switches);
    m_readOnly->setObjectName(u"readOnlyCheck"_s);
    m_allowOther = new QCheckBox(switches);
    m_allowOther->setObjectName(u"allowOtherCheck"_s);
    m_textSetters << [this] {
        const AppLocalizations *t = AppLocalizations::of(this);
        m_networkMode->setText(t->networkDrive());
        m_readOnly->setText(t->readOnly());
        m_allowOther->setText(t->allowOther());
    };
    switchRow->addWidget(m_networkMode);
    switchRow->addWidget(m_readOnly);
    switchRow->addWidget(m_allowOther);
    switchRow->addStretch(1);
    form->addRow(switches);
    m_cacheMode = new QComboBox(m_advanced);
    m_cacheMode->setObjectName(u"cacheModeList"_s);
    m_cacheMode->addItems(m_base.options.cacheModes);
    addRow([this]() -> QString { return AppLocalizations::of(this)->cacheMode(); }, m_cacheMode);

    auto *cacheDirBox = new QWidget(m_advanced);
    auto *cacheDirColumn = new QVBoxLayout(cacheDirBox);
    cacheDirColumn->setContentsMargins(0, 0, 0, 0);
    auto *cacheDirRow = new QHBoxLayout;
    m_cacheDir = mountDialogField(u"cacheDirField"_s, cacheDirBox);
    cacheDirRow->addWidget(m_cacheDir, 1);
    m_cacheDirBrowse = new QPushButton(cacheDirBox);
    m_cacheDirBrowse->setObjectName(u"browseCacheDir"_s);
    m_cacheDirBrowse->setFlat(true);
    connect(m_cacheDirBrowse, &QPushButton::clicked, this, [this] { selectCacheDir(); });
    cacheDirRow->addWidget(m_cacheDirBrowse);
    cacheDirColumn->addLayout(cacheDirRow);
    // A folder picked on this machine means nothing to an rclone running on another one: there the
    // field takes a path of rclone's machine, typed.
    m_cacheDirNote = mountDialogNote(cacheDirBox);
    m_cacheDirNote->setObjectName(u"cacheDirNote"_s);
    cacheDirColumn->addWidget(m_cacheDirNote);
    // m_embedded is worked out once in the constructor, so one of the pair is offered and the
    // other hidden for as long as the dialog lives.
    m_cacheDirBrowse->setVisible(m_embedded);
    m_cacheDirNote->setVisible(!m_embedded);
    {
        auto *l = new QLabel(AppLocalizations::of(this)->mountCacheDir() + u":"_s, m_advanced);
        form->addRow(l, cacheDirBox);
    }
    m_cacheMaxSize = mountDialogField(u"cacheMaxSizeField"_s, m_advanced);
    m_cacheMaxSizeNote = mountDialogNote(m_advanced);
    m_cacheMaxSizeNote->setObjectName(u"cacheMaxSizeNote"_s);
    addRow([this]() -> QString { return AppLocalizations::of(this)->cacheMaxSize(); },
           withNote(m_cacheMaxSize, m_cacheMaxSizeNote));
    m_cacheMaxAge = mountDialogField(u"cacheMaxAgeField"_s, m_advanced);
    m_cacheMaxAgeNote = mountDialogNote(m_advanced);
    m_cacheMaxAgeNote->setObjectName(u"cacheMaxAgeNote"_s);
    addRow([this]() -> QString { return AppLocalizations::of(this)->cacheMaxAge(); },
           withNote(m_cacheMaxAge, m_cacheMaxAgeNote));
    m_dirCacheTime = mountDialogField(u"dirCacheTimeField"_s, m_advanced);
    m_dirCacheTimeNote = mountDialogNote(m_advanced);
    m_dirCacheTimeNote->setObjectName(u"dirCacheTimeNote"_s);
    addRow([this]() -> QString { return AppLocalizations::of(this)->dirCacheTime(); },
           withNote(m_dirCacheTime, m_dirCacheTimeNote));
    m_dirPerms = mountDialogField(u"dirPermsField"_s, m_advanced);
    addRow([this]() -> QString { return AppLocalizations::of(this)->dirPermissions(); }, m_dirPerms);
    m_filePerms = mountDialogField(u"filePermsField"_s, m_advanced);
    QLabel *permsHelp = mountDialogNote(m_advanced);
    permsHelp->setText(AppLocalizations::of(this)->mountPermsHelp());
    addRow([this]() -> QString { return AppLocalizations::of(this)->filePermissions(); },
           withNote(m_filePerms, permsHelp));
    m_customFlags = mountDialogField(u"customFlagsField"_s, m_advanced);
    QLabel *flagsNote = mountDialogNote(m_advanced);
    m_textSetters <<
        [this, flagsNote] { flagsNote->setText(u"*"_s + AppLocalizations::of(this)->globalFlagDescription()); };
    addRow([this]() -> QString { return AppLocalizations::of(this)->globalFlag(); },
           withNote(m_customFlags, flagsNote));
    // The notes under these fields follow the typing. The connections come after all three notes
    // have been created, because updateDescriptions rewrites all of them whichever field changed.
    for (QLineEdit *field : { m_cacheMaxSize, m_cacheMaxAge, m_dirCacheTime })
        connect(field, &QLineEdit::textChanged, this, &MountDialog::updateDescriptions);
    Q_UNUSED(texts);
}

// Writes a form into the widgets and keeps it as the new m_base. The target is not part of this:
// the drive, base folder and folder name are filled by setDefaultValuesForNewMount or
// setUnixTarget.
void MountDialog::setForm(const mountform::MountForm &form)
{
    m_base = form;
    const int remoteIndex = m_remoteList->findText(form.selectedRemote);
    if (remoteIndex < 0 && !form.selectedRemote.isEmpty()) {
        // A saved remote that is no longer offered (gone, or an alias) stays as it was saved.
        m_remoteList->addItem(form.selectedRemote);
        m_remoteList->setCurrentIndex(m_remoteList->count() - 1);
    } else {
        // An empty remote name normally has no match, so the index is -1 and the list is left with
        // nothing selected. handleSave and handleSaveAndMount then refuse until a remote is
        // chosen.
        m_remoteList->setCurrentIndex(remoteIndex);
    }
    m_remotePath->setText(form.remotePath);
    m_volumeName->setText(form.volumeName);
    // In a list that cannot be edited, setCurrentText selects the matching entry; if none matches,
    // the current entry stays as it was.
    m_mountType->setCurrentText(form.options.selectedMountType);
    m_cacheMode->setCurrentText(form.options.selectedCacheMode);
    m_networkMode->setChecked(form.networkMode);
    m_readOnly->setChecked(form.readOnly);
    m_allowOther->setChecked(form.allowOther);
    m_cacheDir->setText(form.cacheDir);
    m_cacheMaxSize->setText(form.cacheMaxSize);
    m_cacheMaxAge->setText(form.cacheMaxAge);
    m_dirCacheTime->setText(form.dirCacheTime);
    m_dirPerms->setText(form.dirPerms);
    m_filePerms->setText(form.filePerms);
    m_customFlags->setText(form.customFlags);
    m_autoMount->setChecked(form.autoMount);
    // Called outright because textChanged does not come for a field whose text was already the
    // same, and then the notes would not be refreshed.
    updateDescriptions();
}

// The counterpart of setForm. It starts from a copy of m_base, so values that have no widget, such
// as the lists of choices, are carried along, and then overwrites the rest with what the widgets
// hold. The texts are taken exactly as typed, without trimming.
mountform::MountForm MountDialog::form() const
{
    mountform::MountForm form = m_base;
    form.selectedRemote = m_remoteList->currentText();
    form.remotePath = m_remotePath->text();
    form.volumeName = m_volumeName->text();
    form.options.selectedMountType = m_mountType->count() > 0 ? m_mountType->currentText() : QString();
    form.options.selectedCacheMode = m_cacheMode->currentText();
    form.networkMode = m_networkMode->isChecked();
    form.readOnly = m_readOnly->isChecked();
    form.allowOther = m_allowOther->isChecked();
    form.cacheDir = m_cacheDir->text();
    form.cacheMaxSize = m_cacheMaxSize->text();
    form.cacheMaxAge = m_cacheMaxAge->text();
    form.dirCacheTime = m_dirCacheTime->text();
    form.dirPerms = m_dirPerms->text();
    form.filePerms = m_filePerms->text();
    form.customFlags = m_customFlags->text();
    form.autoMount = m_autoMount->isChecked();
    return form;
}

// Fills a new mount from the explorer panel it was opened for. A negative panel index means there
// is no panel to copy from, and location then stays empty.
void MountDialog::setDefaultValuesForNewMount()
{
    std::optional<PanelLocation> location;
    if (m_panelIndex >= 0)
        location = ExplorerPanel::locationAt(m_panelIndex);
    // Starting from the widgets keeps the defaults that the constructor put there; only what is
    // assigned below differs.
    mountform::MountForm defaults = form();
    const QString remote = location ? deleteColonInString(location->remote) : QString();
    // The panel's remote comes first, then the first entry of the list, then nothing, in which
    // case the folder name becomes "NewMount". A panel remote that the list does not hold is added
    // to it by setForm.
    defaults.selectedRemote
        = !remote.isEmpty() ? remote : (m_remoteList->count() > 0 ? m_remoteList->itemText(0) : QString());
    defaults.remotePath = addLeadingSlash(location ? location->path : QString());
    const QString name = defaults.selectedRemote.isEmpty() ? u"NewMount"_s : defaults.selectedRemote;
    if (m_windowsHost) {
        // The automatic entry only postpones the choice: the real letter is picked by
        // determineMountPoint at the time of saving.
        selectDrive(mounttarget::autoDrive);
    } else {
        // The base folder and both permissions are replaced for hosts other than Windows; on
        // Windows the permissions from the default form stay.
        m_baseFolder->setText(u"/mnt"_s);
        defaults.dirPerms = u"777"_s;
        defaults.filePerms = u"666"_s;
    }
    m_folderName->setText(name);
    // This has to come last, because it is what carries the remote, the path and the permissions
    // assigned above into the widgets.
    setForm(defaults);
}

// Splits a stored mount point back into the fields from which determineMountPoint puts it together
// again. In spite of the name, it serves Windows hosts too, in the first branch.
void MountDialog::setUnixTarget(const QString &savedMountPoint)
{
    if (m_windowsHost) {
        const mounttarget::WindowsTargetFields fields
            = mounttarget::readWindowsTarget(savedMountPoint, mounttarget::driveLetters(), m_localDisks);
        // The mode has to be set before the drive. setFolderMode refills the list, and selectDrive
        // adds a drive that the list lacks only in folder mode; that matters here because the
        // local drives may not have been read yet.
        setFolderMode(!fields.letterMode);
        selectDrive(fields.selectedDrive);
        m_baseFolder->setText(fields.folderPath);
        m_folderName->setText(fields.folderName);
        return;
    }
    const mounttarget::UnixTargetFields fields = mounttarget::readUnixTarget(savedMountPoint);
    m_baseFolder->setText(fields.baseFolder);
    m_folderName->setText(fields.folderName);
    // A stored folder name counts as the user's own, so choosing another remote does not replace
    // it.
    m_folderNameEdited = true;
}

// Shows the loading page while the record is read, then fills the form, then the target, and emits
// loaded once both are in place. The result is false if the dialog has gone or there was no record
// to show.
QCoro::Task<bool> MountDialog::loadExistingMountData()
{
    QPointer<MountDialog> self(this);
    m_stack->setCurrentIndex(1);
    const std::optional<std::optional<Mount>> read = co_await Mount::getMount(*m_mountId);
    if (!self)
        co_return false;
    m_stack->setCurrentIndex(0);
    // The form page was hidden during the read, so the focus is put back into its first field.
    m_remoteList->setFocus(Qt::OtherFocusReason);
    const AppLocalizations *texts = AppLocalizations::of(this);
    // Either level of the optional may be empty, and both end the same way: after the alert the
    // dialog closes, rather than present default values as if they were the saved mount.
    if (!read || !*read) {
        co_await showAlert(texts->error(), texts->failedToLoadMountConfig());
        if (self)
            reject();
        co_return false;
    }
    m_existingMount = **read;
    // The defaults are the starting point, so whatever populateFromRecord does not set keeps a
    // usable value.
    mountform::MountForm loadedForm = m_base;
    mountform::populateFromRecord(loadedForm, *m_existingMount);
    setForm(loadedForm);
    setUnixTarget(m_existingMount->get(Mount::mountPoint).value_or(QString()));
    Q_EMIT loaded();
    co_return true;
}

// Turns the target fields into the letter or path to be stored. An empty optional stops the save;
// unless the dialog has gone, the reason has been shown by then, so the callers add no alert of
// their own.
QCoro::Task<std::optional<QString>> MountDialog::determineMountPoint()
{
    QPointer<MountDialog> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    if (m_windowsHost) {
        QString drive = selectedDrive();
        if (m_folderMode) {
            const QString name = m_folderName->text().trimmed();
            // The empty name is handled apart from the name rules so that it gets its own message.
            // The name was trimmed first, so one made of spaces counts as empty.
            if (name.isEmpty()) {
                co_await showAlert(texts->validationError(), texts->mountFolderNameRequired());
                co_return std::nullopt;
            }
            if (const auto refused = namerules::itemNameRefusal(*texts, name, true)) {
                co_await showAlert(texts->validationError(), *refused);
                co_return std::nullopt;
            }
            co_return mounttarget::windowsFolderTarget(drive, m_baseFolder->text().trimmed(), name);
        }
        // A letter chosen by hand is returned unchanged; the automatic entry is the one that has
        // to be turned into a real letter.
        if (drive == mounttarget::autoDrive) {
            // The letters in use now, local drives included: a letter taken since the dialog opened is
            // not handed out.
            const QStringList freeLetters = co_await availableDriveLetters();
            if (!self)
                co_return std::nullopt;
            const std::optional<QString> letter = mounttarget::autoDriveLetter(freeLetters);
            if (!letter) {
                co_await showAlert(texts->error(), texts->noAvailableDriveLetterForMount());
                co_return std::nullopt;
            }
            drive = *letter;
        }
        co_return drive;
    }
    // From here on the host is not Windows. There is no drive to choose, and the name is required
    // whatever m_folderMode says.
    const QString name = m_folderName->text().trimmed();
    if (name.isEmpty()) {
        co_await showAlert(texts->error(), texts->mountFolderNameRequired());
        co_return std::nullopt;
    }
    if (const auto refused = namerules::itemNameRefusal(*texts, name)) {
        co_await showAlert(texts->error(), *refused);
        co_return std::nullopt;
    }
    // Working out this path can include creating the folder, so the call waits and the dialog may
    // be gone when it returns.
    const mounttarget::UnixMountPoint point
        = co_await mounttarget::determineUnixMountPoint(m_baseFolder->text().trimmed(), name, ViewRef(this));
    if (!self)
        co_return std::nullopt;
    if (!point.mountPoint) {
        // Every refusal says why; rclone's own refusal of the folder's creation is in the call log too.
        co_await showAlert(texts->error(), mountform::folderRefusalText(*texts, point.refusal));
        co_return std::nullopt;
    }
    co_return point.mountPoint;
}

// Writes the record by one of three routes: updating the mount being edited, updating a saved
// mount with the same target, or inserting a new row. The returned copy carries the row's id,
// which mounting needs to refer to the saved mount. An empty result means that an alert was shown
// or that the dialog closed during a wait; in the second case the write may still have gone
// through.
QCoro::Task<std::optional<Mount>> MountDialog::saveMountConfig(Mount mount)
{
    QPointer<MountDialog> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    if (isEditMode()) {
        // m_existingMount is empty until loadExistingMountData has succeeded, and without its id
        // the update would have no row to aim at.
        if (!m_existingMount || !m_existingMount->get(Mount::id)) {
            co_await showAlert(texts->error(),
                               texts->failedToUpdateMountConfig() + u": "_s + u"Cannot update mount with null ID."_s);
            co_return std::nullopt;
        }
        mount.set(Mount::id, *m_existingMount->get(Mount::id));
        // The new record was built from the form, which has no field for the status or the last
        // error, so both are carried over from the stored row. A row without a status gets
        // "configured".
        mount.set(Mount::status, m_existingMount->get(Mount::status).value_or(u"configured"_s));
        mount.set(Mount::lastError, m_existingMount->get(Mount::lastError).value_or(QString()));
        UsageDataCollector::instance().logEvent(u"click_update_mount_config"_s);
        const DbStatus updated = co_await Mount::update(mount);
        if (!self)
            co_return std::nullopt;
        if (!updated.ok()) {
            co_await showAlert(texts->error(), texts->failedToUpdateMountConfig());
            co_return std::nullopt;
        }
        co_return mount;
    }
    // The lookup uses the rclone info, the remote, its path and the mount point together. An
    // automatic letter has been resolved by now, so the same remote folder on E: and on F: is
    // looked up as two different targets.
    const std::optional<Mount> same = co_await Mount::findByMountConfig(
        mount.get(Mount::rcloneInfo).value_or(QString()), mount.get(Mount::remoteName).value_or(QString()),
        mount.get(Mount::remotePath).value_or(QString()), mount.get(Mount::mountPoint).value_or(QString()));
    if (!self)
        co_return std::nullopt;
    if (same && same->get(Mount::id)) {
        // The same target saved before: its options become the ones just chosen, its status stays.
        mount.set(Mount::id, *same->get(Mount::id));
        mount.set(Mount::status, same->get(Mount::status).value_or(u"configured"_s));
        mount.set(Mount::lastError, same->get(Mount::lastError).value_or(QString()));
        UsageDataCollector::instance().logEvent(u"click_update_mount_config"_s);
        const DbStatus updated = co_await Mount::update(mount);
        if (!self)
            co_return std::nullopt;
        if (!updated.ok()) {
            co_await showAlert(texts->error(), texts->failedToSaveMountConfig());
            co_return std::nullopt;
        }
        co_return mount;
    }
    UsageDataCollector::instance().logEvent(u"click_save_mount_config"_s);
    const qint64 id = co_await Mount::insert(mount);
    if (!self)
        co_return std::nullopt;
    // A negative id stands for a failed insert. Otherwise the id goes into the record, so the
    // caller holds the same row that was stored.
    if (id < 0) {
        co_await showAlert(texts->error(), texts->failedToSaveMountConfig());
        co_return std::nullopt;
    }
    mount.set(Mount::id, id);
    co_return mount;
}

// The remote is tested first because that needs no waiting; then comes the target, which may pick
// a letter or create a folder, and last the write. On a failure the method returns false and
// leaves the dialog open with its fields as they were.
QCoro::Task<bool> MountDialog::handleSave()
{
    QPointer<MountDialog> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    if (m_remoteList->currentText().isEmpty()) {
        co_await showAlert(texts->remoteSelRequired(), texts->remoteSelRequiredDescription());
        co_return false;
    }
    const std::optional<QString> mountPoint = co_await determineMountPoint();
    if (!self)
        co_return false;
    // When the optional is empty, determineMountPoint has told the user why, so this adds a line
    // to the log and no second alert.
    if (!mountPoint || mountPoint->isEmpty()) {
        appLogError(u"Mount point is null or empty."_s);
        co_return false;
    }
    const Mount record = mountform::createMountConfig(
        form(), *mountPoint, ConnectionController::instance().selectedMountOwner(), m_windowsHost);
    const std::optional<Mount> saved = co_await saveMountConfig(record);
    if (!self || !saved)
        co_return false;
    // The tray menu is set again after the write, so that it can take the saved mount into
    // account. Without an installed MountUi this step is skipped.
    if (MountUi *ui = MountUi::installed())
        ui->setTrayContextMenu();
    accept();
    co_return true;
}

// Takes the same steps as handleSave up to the write and then mounts. If mounting fails, the
// dialog stays open but the saved record remains; another try with the same mount point is found
// by saveMountConfig and updates that row instead of adding a second one.
QCoro::Task<bool> MountDialog::handleSaveAndMount()
{
    QPointer<MountDialog> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    if (m_remoteList->currentText().isEmpty()) {
        co_await showAlert(texts->remoteSelRequired(), texts->remoteSelRequiredDescription());
        co_return false;
    }
    const std::optional<QString> mountPoint = co_await determineMountPoint();
    if (!self)
        co_return false;
    if (!mountPoint || mountPoint->isEmpty()) {
        appLogError(u"Mount point is null or empty."_s);
        co_return false;
    }
    const Mount record = mountform::createMountConfig(
        form(), *mountPoint, ConnectionController::instance().selectedMountOwner(), m_windowsHost);
    // What is mounted is what was saved: a failed save mounts nothing.
    const std::optional<Mount> saved = co_await saveMountConfig(record);
    if (!self || !saved)
        co_return false;
    const bool mounted = co_await mountRemote(*saved, ViewRef(this), true);
    // Mounting can outlast the dialog, in which case the main page carries the message. Even while
    // the dialog is alive the message goes over the window beneath it, because a success closes
    // the dialog first.
    QWidget *context = self ? outcomeContext() : shareddialogs::mainPageContext();
    if (mounted) {
        if (self)
            accept();
        // The alert is not awaited, so the result is returned while the message is still on the
        // screen.
        showAlertDialog(texts->ok(), texts->mountSuccess(), context, texts->mount() + u" ("_s + *mountPoint + u")"_s);
        co_return true;
    }
    showAlertDialog(texts->ok(), texts->failedMount(), context, texts->mount());
    co_return false;
}

// Without a remote there is nothing to browse, so the call ends quietly. A cancelled pick gives an
// empty optional and leaves the path as it was.
QCoro::Task<> MountDialog::browseRemotePath()
{
    QPointer<MountDialog> self(this);
    const QString remote = m_remoteList->currentText();
    if (remote.isEmpty())
        co_return;
    const std::optional<QString> chosen = co_await BrowseFolderSelectDialog::pick(this, remote, m_remotePath->text());
    if (self && chosen)
        m_remotePath->setText(addLeadingSlash(*chosen));
}

QCoro::Task<> MountDialog::selectCacheDir()
{
    QPointer<MountDialog> self(this);
    if (!m_embedded)
        co_return;
    // The picker starts in the folder already entered, or in the home folder when the field is
    // blank.
    QString start = m_cacheDir->text().trimmed();
    if (start.isEmpty())
        start = detectHomeDir();
    const QString chosen = co_await FilePicker::pickFolder(this, AppLocalizations::of(this)->mountCacheDir(), start);
    // The path is kept with forward slashes, so a picked D:\cache becomes D:/cache. replace
    // changes its string in place and chosen is const, hence the copy.
    if (self && !chosen.isEmpty())
        m_cacheDir->setText(QString(chosen).replace(u'\\', u'/'));
}

// Gives the window that the dialog was opened over, and never the dialog itself, so that an
// outcome message does not depend on a dialog that is closing. With no parent it is the main page.
QWidget *MountDialog::outcomeContext() const
{
    QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    return over ? over : shareddialogs::mainPageContext();
}

// Both strings are taken by value because a coroutine keeps its parameters in its own frame.
// References to a caller's temporary texts could be left dangling once the alert is being waited
// for.
QCoro::Task<> MountDialog::showAlert(QString title, QString message)
{
    co_await showAlertDialog(AppLocalizations::of(this)->ok(), message, this, title);
}

void MountDialog::updateDescriptions()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString size = m_cacheMaxSize->text();
    QString sizeNote = u"*"_s + texts->cacheMaxSizeDescription() + u" "_s;
    // For "-1" there is no size to convert, so the note ends after the description. Any other text
    // is converted and added in brackets.
    if (size != u"-1"_s)
        sizeNote += u"("_s + mountform::formatBytesToMegabytes(size) + u")"_s;
    m_cacheMaxSizeNote->setText(sizeNote);
    const auto minutes = [texts](const QString &text) -> QString {
        return u"*"_s + texts->cacheMaxAgeDescription() + u" ("_s + mountform::formatNanosecondsToMinutes(text) + u" "_s
            + texts->minutes() + u")"_s;
    };
    m_cacheMaxAgeNote->setText(minutes(m_cacheMaxAge->text()));
    m_dirCacheTimeNote->setText(minutes(m_dirCacheTime->text()));
}

// Sets the fixed texts, then runs the collected setters, then rebuilds the notes, which mix
// translated words with the values in the fields. It also runs when the advanced options are
// opened or closed, so it must not change anything the user has entered.
void MountDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_titleLabel->setText(isEditMode() ? texts->editMount() : texts->mount());
    m_cancel->setText(texts->cancel());
    m_save->setText(isEditMode() ? texts->saveChanges() : texts->save());
    m_saveAndMount->setText(texts->saveAndMount());
    m_browse->setText(texts->browse());
    m_cacheDirBrowse->setText(texts->browse());
    m_cacheDirNote->setText(texts->cacheDirOnRcloneMachine());
    m_remotePath->setPlaceholderText(texts->path());
    m_baseFolder->setPlaceholderText(texts->path());
    m_folderName->setPlaceholderText(texts->mountFolderName());
    m_targetBrowse->setText(texts->browse());
    m_advancedToggle->setText(m_advanced->isVisible() ? texts->hideAdvancedOptions() : texts->showAdvancedOptions());
    for (const auto &setter : m_textSetters)
        setter();
    updateDescriptions();
}

void MountDialog::changeEvent(QEvent *event)
{
    CustomDialog::changeEvent(event);
    // The null test keeps a language change from reaching updateTexts before the constructor has
    // found the title label.
    if (event->type() == QEvent::LanguageChange && m_titleLabel)
        updateTexts();
}

// Replaces the driver check for all dialogs from the next check on; an empty function brings the
// real one back.
void MountDialog::setDriverTest(std::function<bool(const QString &os)> test)
{
    mountDialogDriverTest() = std::move(test);
}

// Takes effect at the next reading of the drives, for all dialogs; an empty function brings the
// real reader back.
void MountDialog::setLocalDriveReader(std::function<QCoro::Task<QStringList>(bool isInternal)> reader)
{
    mountDialogDriveReader() = std::move(reader);
}

// The value comes from the entry's data and not from its text, because showDriveStatus may have
// put a status after the letter.
QString MountDialog::selectedDrive() const
{
    return m_driveList->currentData().toString();
}

void MountDialog::selectDrive(const QString &value)
{
    int index = m_driveList->findData(value);
    // A folder-mode drive that the local drives do not list (a tab that is not on a local drive, drives
    // not read yet) is shown as it is rather than replaced by another drive.
    if (index < 0 && m_folderMode && !value.isEmpty()) {
        m_driveList->addItem(value, value);
        index = m_driveList->count() - 1;
    }
    // In letter mode a value that is not listed falls back to the first entry, and so does an
    // empty value in either mode.
    m_driveList->setCurrentIndex(index >= 0 ? index : 0);
}

// Refills the list with the local drives in folder mode or the letter choices otherwise, and keeps
// the selection where it can. The old value has to be read before clear, which drops it.
void MountDialog::fillDriveList()
{
    const QString chosen = selectedDrive();
    // Clearing and refilling moves the current entry several times; the blocker keeps these
    // passing states from being signalled until the method returns.
    const QSignalBlocker quiet(m_driveList);
    m_driveList->clear();
    for (const QString &value : m_folderMode ? m_localDisks : mounttarget::driveLetters())
        m_driveList->addItem(value, value);
    // The new entries show bare values, so the last known statuses are written onto them again.
    // This also emits driveStatusShown, which is the dialog's own signal and is not blocked here.
    showDriveStatus(m_driveStatus);
    // Only where the new entries hold it: a letter-mode "Auto:" is no local drive.
    if (const int index = m_driveList->findData(chosen); index >= 0)
        m_driveList->setCurrentIndex(index);
}

void MountDialog::setFolderMode(bool folderMode)
{
    // Folder mode stays false on a host other than Windows, whatever was asked for. The flag is
    // set before the calls below because the list and the visible fields both depend on it.
    m_folderMode = m_windowsHost && folderMode;
    m_mountToLocalPath->setChecked(m_folderMode);
    fillDriveList();
    updateTargetRow();
}

void MountDialog::onMountToLocalPathClicked(bool checked)
{
    setFolderMode(checked);
    // Back in letter mode, the automatic letter is selected and the base folder emptied. The
    // folder name is hidden but keeps its text, so it is there again if the box is ticked once
    // more.
    if (!m_folderMode) {
        selectDrive(mounttarget::autoDrive);
        m_baseFolder->clear();
        return;
    }
    // The left panel's first tab gives the drive and the folder on it.
    const std::optional<PanelLocation> location = ExplorerPanel::locationAt(0);
    // The entries are bare letters such as "C:", so a trailing slash is dropped before the lookup.
    // Without a location the value is empty, and selectDrive then takes the first local drive.
    selectDrive(removeTrailingSlash(location ? location->remote : QString()));
    m_baseFolder->setText(addLeadingSlash(location ? location->path : QString()));
}

// Derives what is visible from the host and the mode. Windows with a letter shows the drive list
// and the check box; Windows with a folder adds the base folder, its browse button and the folder
// name; other hosts show the base folder and the name with its label. Call it after a change of
// mode or of the folder name.
void MountDialog::updateTargetRow()
{
    const bool folderMode = m_windowsHost && m_folderMode;
    m_driveList->setVisible(m_windowsHost);
    m_mountToLocalPath->setVisible(m_windowsHost);
    m_baseFolder->setVisible(!m_windowsHost || folderMode);
    m_targetBrowse->setVisible(folderMode);
    m_folderNameLabel->setVisible(!m_windowsHost);
    m_folderName->setVisible(!m_windowsHost || folderMode);
    // The note is for folder mode on Windows. On other hosts an empty name is reported by the
    // alert in determineMountPoint.
    m_folderNameError->setVisible(folderMode && m_folderName->text().trimmed().isEmpty());
}

QCoro::Task<> MountDialog::browseTargetFolder()
{
    QPointer<MountDialog> self(this);
    // The selected drive takes the place that the remote has in browseRemotePath, so one folder
    // picker serves both fields. A cancelled pick leaves the base folder alone.
    const std::optional<QString> chosen
        = co_await BrowseFolderSelectDialog::pick(this, selectedDrive(), m_baseFolder->text().trimmed());
    if (self && chosen)
        m_baseFolder->setText(addLeadingSlash(*chosen));
}

// Keeps the statuses for later refills and rebuilds each entry's text from its data. Because the
// old text is not reused, repeated calls do not pile one status on another; a letter without a
// status is shown alone.
void MountDialog::showDriveStatus(const QMap<QString, QString> &driveStatus)
{
    m_driveStatus = driveStatus;
    const AppLocalizations *texts = AppLocalizations::of(this);
    for (int index = 0; index < m_driveList->count(); ++index) {
        const QString letter = m_driveList->itemData(index).toString();
        const QString status = driveStatus.value(letter);
        m_driveList->setItemText(index,
                                 status.isEmpty() ? letter : letter + u" "_s + mountDialogStatusText(texts, status));
    }
    Q_EMIT driveStatusShown();
}

// Returns the free letters and also brings the shown statuses and local drives up to date. The
// first show calls it for that refresh, and determineMountPoint calls it again for the letters at
// the time of saving.
QCoro::Task<QStringList> MountDialog::availableDriveLetters()
{
    if (!m_windowsHost)
        co_return {};
    QPointer<MountDialog> self(this);
    const QList<Mount> saved = co_await configuredMounts();
    const QStringList localDrives = co_await mountDialogLocalDrives(m_embedded);
    const mounttarget::DriveLetters letters = mounttarget::freeDriveLetters(saved, localDrives);
    if (self) {
        // Stored before the refill below because fillDriveList writes m_driveStatus onto the new
        // entries. The refill happens when the drives have changed and only in folder mode, where
        // they are the entries of the list.
        m_driveStatus = letters.driveStatus;
        if (m_localDisks != localDrives) {
            m_localDisks = localDrives;
            if (m_folderMode)
                fillDriveList();
        }
        showDriveStatus(letters.driveStatus);
    }
    co_return letters.freeLetters;
}

QCoro::Task<> MountDialog::checkMountDriver()
{
    // Only the embedded rclone runs on this machine, where the driver can be looked for.
    const ConnectionController &connections = ConnectionController::instance();
    const auto &selected = connections.selectedConnection();
    if (!selected || !selected->isInternal)
        co_return;
    const QString os = connections.isWindows() ? u"windows"_s
        : connections.isMacOS()                ? u"macos"_s
        : connections.isLinux()                ? u"linux"_s
                                               : QString();
    // Linux distributions bring FUSE with them: no test there, and the alert names no Linux driver.
    const auto &test = mountDialogDriverTest();
    // A replacement check is asked instead of the real one, but not for "linux", which returns
    // before either is called.
    if (os == u"linux"_s || (test ? test(os) : mountdriver::isDriverInstalled(os)))
        co_return;
    QPointer<MountDialog> self(this);
    UsageDataCollector::instance().logEvent(u"show_mount_driver_not_installed"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const bool windows = os == u"windows"_s;
    const QString message = windows ? texts->winFSPNotInstalled() : texts->macFUSENotInstalled();
    const QString page = windows ? u"https://github.com/winfsp/winfsp/releases"_s : u"https://www.fuse-t.org/"_s;
    const QStringList buttons { texts->goToDownloadPage(), texts->ok() };
    // "Go to Download Page" leaves the alert up: it comes back until OK or a close.
    while (self) {
        const int answer = co_await MessageBox::choice(this, texts->error(), message, buttons);
        // The answer is a place in the button list, so 0 is the download page and any other value
        // ends the loop. The dialog is tested as well, because it can be closed while the message
        // is up.
        if (answer != 0 || !self)
            co_return;
        UsageDataCollector::instance().logEvent(u"click_download_mount_driver"_s);
        launchURL(page);
    }
}

bool MountDialog::focusNextPrevChild(bool next)
{
    // Tab moves in reading order first; the base class takes over only if that reports no move.
    return keyboardreach::moveInReadingOrder(this, next) || CustomDialog::focusNextPrevChild(next);
}

void MountDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden. Loading again would
    // overwrite what the user has entered since, so the work below runs for the first show alone.
    if (m_started)
        return;
    m_started = true;
    QPointer<MountDialog> self(this);
    // A zero timer lets the show finish before the form is filled and drives are read. With the
    // dialog as its context, the timer does not fire once the dialog has been destroyed.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The tasks returned here are not awaited: a QCoro task starts when it is called and runs
        // on by itself, so each call comes back at its first real wait.
        if (self->isEditMode())
            self->loadExistingMountData();
        else
            self->setDefaultValuesForNewMount();
        // Side by side, neither waiting for the other.
        self->availableDriveLetters();
        // This may put up an alert over the dialog while the record or the drives are still being
        // read.
        self->checkMountDriver();
    });
}

// Opens the dialog for a new mount, or for editing when an id is given, and waits for it to end.
// The lambda's value is only a marker: what counts is whether an answer came back at all, which is
// what the returned bool says.
QCoro::Task<bool> MountDialog::run(QWidget *context, int panelIndex, std::optional<qint64> mountId)
{
    QPointer<MountDialog> dialog = new MountDialog(panelIndex, mountId, context);
    const auto saved = co_await dialogseam::openForAnswer(dialog, [](MountDialog &) { return true; });
    co_return saved.has_value();
}

void MountDialog::showNewMount(QWidget *context, int panelIndex)
{
    if (s_mountDialogOpen)
        return;
    // Set before the coroutine starts, so that a request arriving while the dialog is open is
    // turned away.
    s_mountDialogOpen = true;
    UsageDataCollector::instance().logEvent(u"show_mount_dialog"_s);
    // Runs by itself: the flag is cleared when the dialog ends, however it ends.
    [](QPointer<QWidget> ctx, int panel) -> QCoro::Task<> {
        // The lambda captures nothing and receives its values as parameters on purpose. Parameters
        // live in the coroutine's frame, while captures would be lost with the temporary lambda at
        // the first wait.
        QPointer<MountDialog> dialog = new MountDialog(panel, std::nullopt, ctx);
        const bool finished = co_await dialogseam::openAndWait(dialog);
        // The flag is not a member of the dialog, so it can be cleared even if the dialog was
        // destroyed together with its parent.
        s_mountDialogOpen = false;
        // The QPointer is null if the dialog has already been destroyed, and then there is nothing
        // left to delete.
        if (finished && dialog)
            dialog->deleteLater();
    }(context, panelIndex);
}
