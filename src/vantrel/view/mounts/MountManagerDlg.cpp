/*
 * Lists the saved mounts in a dialog and runs the actions on them as coroutines.
 * loadConfiguredMounts fetches the records into m_mounts, showList rebuilds the rows from them,
 * and a row's buttons start the handle methods with their own copy of the record. After a change
 * those methods load the list again instead of patching a row, so what is shown follows what is
 * saved. The dialog deletes itself on close, which can happen while a coroutine waits; the methods
 * therefore hold a QPointer to it and test that before they use the dialog again.
 */
#include "view/mounts/MountManagerDlg.h"

#include "config/RemoteIcons.h"
#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/mounts/MountService.h"
#include "controller/mounts/MountUi.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "platform/FileManager.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogSeam.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/components/RemoteIconImage.h"
#include "view/components/SharedDialogs.h"
#include "view/mounts/MountDialog.h"
#include "view/mounts/MountFormRules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used for the remote's icon and for the fallback image alike, so the titles of all rows start at
// the same place.
constexpr int kManagerRowIconSize = 20;

// Built before the dialog exists, as an argument to its base class. The constructor finds the two
// buttons again by object name, so the names here and there must match. The title stays empty
// until updateTexts fills it.
QWidget *managerTitleRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CustomDialog::titleLabel(QString()), 1);
    auto *refresh = new QToolButton;
    refresh->setObjectName(u"refreshButton"_s);
    refresh->setText(u"\u21bb"_s);
    refresh->setAutoRaise(true);
    layout->addWidget(refresh);
    auto *close = new QToolButton;
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    layout->addWidget(close);
    return row;
}

// The status is compared with the exact words that the handle methods save. "configured" and any
// unknown word fall through to the dimmed text colour at 60 % opacity.
QColor managerStatusColour(const QString &status)
{
    const AppTheme &theme = AppTheme::current();
    if (status == u"mounted"_s)
        return QColor(0x2e, 0x7d, 0x32);
    if (status == u"error"_s)
        return theme.error;
    if (status == u"unmounted"_s)
        return QColor(0xef, 0x6c, 0x00);
    QColor dimmed = theme.onSurface;
    dimmed.setAlphaF(0.6);
    return dimmed;
}

// One starter shared by all dialogs, made on the first call. It is returned by reference so that
// setFileManagerStarter can assign to it.
std::function<bool(const QString &, const QStringList &)> &managerFileManagerStarter()
{
    static std::function<bool(const QString &, const QStringList &)> starter;
    return starter;
}

bool managerStartDetached(const QString &program, const QStringList &arguments)
{
    // An empty std::function tests as false, which leads to the real start below.
    if (managerFileManagerStarter())
        return managerFileManagerStarter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

} // namespace

// The base class receives blank widgets, and the body names, connects and fills them. The three
// buttons are told apart only by position: new mount, unmount all, close.
MountManagerDlg::MountManagerDlg(QWidget *parent)
    : CustomDialog(managerTitleRow(), new QWidget, { new QPushButton, new QPushButton, new QPushButton }, std::nullopt,
                   parent)
{
    setObjectName(u"mountManagerDialog"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    dismissOnOutsideClick(this);
    // An unnamed search returns whichever label it finds first, so another QLabel in the title row
    // could be picked instead.
    m_titleLabel = titleWidget()->findChild<QLabel *>();
    connect(titleWidget()->findChild<QToolButton *>(u"closeButton"_s), &QToolButton::clicked, this, &QDialog::reject);
    connect(titleWidget()->findChild<QToolButton *>(u"refreshButton"_s), &QToolButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(u"click_refresh_mounts"_s);
        loadConfiguredMounts();
    });
    m_newMount = qobject_cast<QPushButton *>(actionWidgets().at(0));
    m_unmountAll = qobject_cast<QPushButton *>(actionWidgets().at(1));
    m_close = qobject_cast<QPushButton *>(actionWidgets().at(2));
    m_newMount->setObjectName(u"newMountButton"_s);
    m_unmountAll->setObjectName(u"unmountAllButton"_s);
    m_close->setObjectName(u"closeDialogButton"_s);
    for (QPushButton *button : { m_newMount, m_unmountAll, m_close })
        button->setFlat(true);
    connect(m_newMount, &QPushButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(u"click_new_mount"_s);
        handleNewMount();
    });
    connect(m_unmountAll, &QPushButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(u"click_unmount_all"_s);
        handleUnmountAll();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(contentWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(contentWidget());
    m_stack->setMinimumSize(640, 360);
    layout->addWidget(m_stack);
    auto *loading = new QLabel(u"\u2026"_s, m_stack);
    loading->setAlignment(Qt::AlignCenter);
    m_empty = new QLabel(m_stack);
    m_empty->setObjectName(u"noSavedMounts"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    scroll->setWidget(m_list);
    // The order of these calls fixes the page numbers used elsewhere: 0 loading, 1 no saved
    // mounts, 2 the list.
    m_stack->addWidget(loading);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(scroll);
    // Comes after all the widgets are made, since it writes to each of them.
    updateTexts();
    // The task is not awaited: it runs up to its first suspension, which already shows the loading
    // page, and goes on from the event loop after the constructor has returned.
    loadConfiguredMounts();
}

// Applies to every manager dialog in the process until it is set again; an empty function restores
// the real start.
void MountManagerDlg::setFileManagerStarter(std::function<bool(const QString &, const QStringList &)> start)
{
    managerFileManagerStarter() = std::move(start);
}

void MountManagerDlg::showManager(QWidget *context)
{
    UsageDataCollector::instance().logEvent(u"show_mount_manager"_s);
    // The context is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures live in the lambda object, which is gone once this statement ends. The
    // QPointer turns null if the widget is destroyed.
    [](QPointer<QWidget> ctx) -> QCoro::Task<> {
        QPointer<MountManagerDlg> dialog = new MountManagerDlg(ctx);
        co_await dialogseam::openAndWait(dialog);
    }(context);
}

// m_mounts keeps the previous list until the new one has arrived. The tray menu is rebuilt even if
// the dialog was closed meanwhile, but listShown is emitted only by a living dialog.
QCoro::Task<> MountManagerDlg::loadConfiguredMounts()
{
    QPointer<MountManagerDlg> self(this);
    m_loading = true;
    m_stack->setCurrentIndex(0);
    const QList<Mount> mounts = co_await configuredMounts();
    if (self) {
        m_mounts = mounts;
        // Cleared before showList, which would otherwise stay on the loading page.
        m_loading = false;
        showList();
    }
    if (MountUi *ui = MountUi::installed())
        ui->setTrayContextMenu();
    // Tested anew because the tray menu code ran since the last test.
    if (self)
        Q_EMIT listShown();
}

void MountManagerDlg::showList()
{
    // takeAt hands over the item but leaves its widget alive, so both are deleted. The stretch at
    // the end has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Mount &mount : std::as_const(m_mounts))
        m_listLayout->addWidget(buildRow(mount));
    // Keeps a short list at the top. It is added each time because the loop above removes it with
    // the rows.
    m_listLayout->addStretch(1);
    // A language change during a load also comes here; the loading page then stays up over the
    // rebuilt rows.
    m_stack->setCurrentIndex(m_loading ? 0 : (m_mounts.isEmpty() ? 1 : 2));
}

// Builds one row from a record: icon, title over status, then the buttons. Whether the status is
// "mounted" decides which buttons exist and which are enabled.
QWidget *MountManagerDlg::buildRow(const Mount &mount)
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    // A record without a status counts as not mounted, so it can be mounted, edited and deleted.
    const QString status = mount.get(Mount::status).value_or(u"configured"_s);
    const bool mounted = status == u"mounted"_s;
    auto *row = new QWidget(m_list);
    // Makes a row findable by its record: id 7 gives "mountRow7", a record without an id
    // "mountRow-1".
    row->setObjectName(u"mountRow"_s + QString::number(mount.get(Mount::id).value_or(-1)));
    auto *layout = new QHBoxLayout(row);
    auto *icon = new QLabel(row);
    const QString remoteName = mount.get(Mount::remoteName).value_or(QString());
    const std::optional<RemoteItem> remote = FetchRemoteList::instance().getRemoteItem(remoteName);
    QImage image;
    if (remote) {
        image = RemoteIconImage::image(RemoteIcons::iconPath(remote->remoteName, remote->remoteType, remote->isLocal,
                                                             remote->provider.value_or(QString())),
                                       kManagerRowIconSize);
    }
    // Covers both a remote that is not in the list and one whose icon gives no image.
    if (image.isNull())
        image = RemoteIconImage::localImage(kManagerRowIconSize);
    icon->setPixmap(QPixmap::fromImage(image));
    layout->addWidget(icon);
    auto *textColumn = new QVBoxLayout;
    auto *title = new QLabel(row);
    title->setObjectName(u"mountTitle"_s);
    const QString titleText = mountform::mountRowTitle(mount);
    // A title wider than 380 pixels is cut at its end, where the mount point stands; the tooltip
    // keeps the full text.
    title->setText(title->fontMetrics().elidedText(titleText, Qt::ElideRight, 380));
    title->setToolTip(titleText);
    // Only the label is translated; the status is shown as the stored word.
    auto *subtitle = new QLabel(AppLocalizations::of(row)->status() + u": "_s + status, row);
    subtitle->setObjectName(u"mountStatus"_s);
    QFont bold = subtitle->font();
    bold.setBold(true);
    subtitle->setFont(bold);
    QPalette palette = subtitle->palette();
    palette.setColor(QPalette::WindowText, managerStatusColour(status));
    subtitle->setPalette(palette);
    textColumn->addWidget(title);
    textColumn->addWidget(subtitle);
    layout->addLayout(textColumn, 1);

    // Each call appends to the row's layout, so the buttons stand in the order of the calls below.
    // The pointers are captured by value.
    auto button = [row, layout](const QString &name, const QString &glyph, const QString &tip, bool enabled) {
        auto *b = new QToolButton(row);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(tip);
        b->setEnabled(enabled);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    QPointer<MountManagerDlg> self(this);
    if (mounted) {
        // The lambda copies the record, here and for the other buttons: the parameter refers to an
        // element of m_mounts, which the next load replaces.
        connect(button(u"unmountButton"_s, u"\u25a0"_s, texts->unmount(), true), &QToolButton::clicked, this,
                [this, mount] { handleUnmount(mount); });
    } else {
        connect(button(u"mountButton"_s, u"\u25b6"_s, texts->mount(), true), &QToolButton::clicked, this,
                [this, mount] { handleMount(mount); });
    }
    // While mounted the button is disabled rather than left out, and its tooltip gives the reason.
    connect(button(u"editButton"_s, u"\u270e"_s, mounted ? texts->cannotEditMounted() : texts->edit(), !mounted),
            &QToolButton::clicked, this, [this, mount] { handleEdit(mount); });
    connect(button(u"openButton"_s, u"\u2197"_s, texts->open(), mounted), &QToolButton::clicked, this, [this, mount] {
        const QString point = mount.get(Mount::mountPoint).value_or(QString());
        if (!point.isEmpty())
            openMountPath(point);
    });
    connect(button(u"deleteButton"_s, u"\u2715"_s, mounted ? texts->cannotDeleteMounted() : texts->delete_(), !mounted),
            &QToolButton::clicked, this, [this, mount] { handleDelete(mount); });
    return row;
}

// The texts are taken by value so that they live in the coroutine's frame for as long as the alert
// is open.
QCoro::Task<> MountManagerDlg::alert(QString title, QString message)
{
    co_await showAlertDialog(AppLocalizations::of(this)->ok(), message, this, title);
}

QCoro::Task<> MountManagerDlg::handleMount(Mount mount)
{
    QPointer<MountManagerDlg> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const MountOutcome outcome = co_await mountSavedRemote(mount, ViewRef(this), true);
    const bool mounted = outcome.mounted;
    const qint64 id = mount.get(Mount::id).value_or(-1);
    // The outcome is saved before the dialog is tested, because the mount has succeeded or failed
    // whether or not the dialog is still open.
    if (mounted)
        co_await Mount::updateStatus(id, u"mounted"_s);
    else
        co_await Mount::updateStatus(id, u"error"_s, u"Mount command failed"_s);
    if (!self)
        co_return;
    // A refused folder says why: the user has to empty it or choose another.
    // Texts chosen by a condition are made before the co_await, here and below: GCC 12 destroys the
    // temporaries of a conditional inside a co_await expression twice.
    const QString reason = mountform::folderRefusalText(*texts, outcome.folderRefusal);
    QString message = texts->mountSuccess();
    // folderRefusalText gives "" when no folder was refused, and the general failure text then
    // stands alone, without a colon after it.
    if (!mounted)
        message = reason.isEmpty() ? texts->failedMount() : texts->failedMount() + u": "_s + reason;
    co_await alert(texts->mount(), message);
    if (self)
        co_await loadConfiguredMounts();
}

QCoro::Task<> MountManagerDlg::handleUnmount(Mount mount)
{
    QPointer<MountManagerDlg> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString point = mount.get(Mount::mountPoint).value_or(QString());
    const std::optional<qint64> id = mount.get(Mount::id);
    // Both are needed: the mount point says what to unmount, the id says which record takes the
    // result. Without either, nothing is tried.
    if (point.isEmpty() || !id) {
        co_await alert(texts->error(), texts->invalidMountConfig());
        co_return;
    }
    UsageDataCollector::instance().logEvent(u"click_unmount_saved_config"_s);
    const bool unmounted = co_await unmountRemote(point, ViewRef(this));
    if (!self)
        co_return;
    if (unmounted)
        co_await Mount::updateStatus(*id, u"unmounted"_s);
    else
        co_await Mount::updateStatus(*id, u"error"_s, u"Unmount command failed"_s);
    if (!self)
        co_return;
    const QString message = unmounted ? texts->unmountSuccess() : texts->unmountFailed();
    co_await alert(texts->unmount(), message);
    // The user can close the manager while the alert is shown, hence one more test before loading.
    if (self)
        co_await loadConfiguredMounts();
}

QCoro::Task<> MountManagerDlg::handleEdit(Mount mount)
{
    QPointer<MountManagerDlg> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const std::optional<qint64> id = mount.get(Mount::id);
    if (!id) {
        co_await alert(texts->error(), texts->invalidMountData());
        co_return;
    }
    // The edit button is disabled for a mounted record, but this method is public and can be
    // called without it. An absent status compares unequal, so such a record can be edited.
    if (mount.get(Mount::status) == std::optional<QString>(u"mounted"_s)) {
        co_await alert(texts->editMount(), texts->cannotEditMounted());
        co_return;
    }
    UsageDataCollector::instance().logEvent(u"click_edit_mount_config"_s);
    const bool saved = co_await MountDialog::run(this, -2, *id);
    // A cancelled dialog changed nothing, so the list is not fetched again.
    if (saved && self)
        co_await loadConfiguredMounts();
}

QCoro::Task<> MountManagerDlg::handleNewMount()
{
    QPointer<MountManagerDlg> self(this);
    // Passes no record id, where handleEdit passes that of the record to change.
    const bool saved = co_await MountDialog::run(this, -1, std::nullopt);
    if (saved && self)
        co_await loadConfiguredMounts();
}

QCoro::Task<> MountManagerDlg::handleDelete(Mount mount)
{
    QPointer<MountManagerDlg> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const std::optional<qint64> id = mount.get(Mount::id);
    if (!id)
        co_return;
    // The value given with each button is what the dialog answers: false for cancel, true for
    // delete. Only true goes on to remove the record.
    const QList<ButtonAction> actions { ButtonAction::closing(texts->cancel(), false),
                                        ButtonAction::closing(texts->delete_(), true) };
    const bool yes = co_await showChoiceDialog(texts->deleteMountConfig(), texts->confirmDeleteMountConfig(), actions);
    if (!yes || !self)
        co_return;
    UsageDataCollector::instance().logEvent(u"click_delete_mount_config"_s);
    const DbStatus removed = co_await Mount::remove(*id);
    if (!self)
        co_return;
    // The database's own error text is added to the message. The list is loaded after a failure
    // too, so that it shows what is really saved.
    if (!removed.ok()) {
        co_await alert(texts->error(), texts->failedToDeleteMountConfig() + u": "_s + removed.error());
        if (self)
            co_await loadConfiguredMounts();
        co_return;
    }
    co_await alert(texts->delete_(), texts->mountConfigDeleted());
    if (self)
        co_await loadConfiguredMounts();
}

QCoro::Task<> MountManagerDlg::handleUnmountAll()
{
    QPointer<MountManagerDlg> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const bool done = co_await unmountAllRemotes(ViewRef(this));
    if (!self)
        co_return;
    // One answer stands for the whole run, so the message does not say which mount failed. The
    // list is loaded again only after a success.
    const QString message = done ? texts->unmountAllSuccess() : texts->unmountAllFailed();
    co_await alert(texts->unmountAll(), message);
    if (done && self)
        co_await loadConfiguredMounts();
}

QCoro::Task<> MountManagerDlg::openMountPath(QString mountPoint)
{
    QPointer<MountManagerDlg> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const auto &connection = ConnectionController::instance().selectedConnection();
    // Without a selected connection the path is treated as one on this machine, as it is for an
    // internal connection.
    if (connection && !connection->isInternal) {
        // The folder is on the machine that rclone runs on, not necessarily this one.
        co_await alert(texts->open(), texts->mountPathOnOtherMachine());
        co_return;
    }
    // Linux opens through the desktop's own file manager (xdg-open); on Windows a bare drive letter
    // needs its backslash to name the drive's root.
    platform::FileManagerCommand command = platform::fileManagerCommand(mountPoint, QString());
    // "X:" becomes "X:\", while a folder such as "X:\data" does not end in a colon and keeps the
    // command's own arguments.
    if (command.program == u"explorer"_s && mountPoint.endsWith(u':'))
        command.arguments = QStringList { mountPoint + u'\\' };
    // A true answer means only that the program was started, not that it could show the folder.
    // The message names the program that failed to start.
    if (!managerStartDetached(command.program, command.arguments) && self)
        co_await alert(texts->error(), texts->failedToOpenMountPath() + u": "_s + command.program);
}

// Sets only the fixed texts. Those inside the rows are made in buildRow, so a new language also
// needs showList.
void MountManagerDlg::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_titleLabel->setText(texts->mountManager());
    m_empty->setText(texts->noSavedMounts());
    m_newMount->setText(texts->newMount());
    m_unmountAll->setText(texts->unmountAll());
    m_close->setText(texts->close());
}

void MountManagerDlg::changeEvent(QEvent *event)
{
    CustomDialog::changeEvent(event);
    // m_titleLabel is null until the constructor has found it, and an event before that has no
    // texts to update. The rows are rebuilt from m_mounts without a new fetch.
    if (event->type() == QEvent::LanguageChange && m_titleLabel) {
        updateTexts();
        showList();
    }
}
