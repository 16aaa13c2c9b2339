#include "view/compare/SyncFolderCompareDlg.h"

#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "util/FileSizeFormatter.h"
#include "view/compare/CompareRowsModel.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/SharedDialogs.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The copies, deletions and folder pickers of the compare window.

bool SyncFolderCompareDlg::actionsBlocked() const
{
    return isCopying() || CompareDeleteItemNotifier::instance().state().isLoading || m_controller->sidesChanged();
}

// ---- copies ----

namespace {

// Why a row's file was not deleted, in the user's words.
QString deletionFailureText(const AppLocalizations &l10n, const CompareDeleteFailure &failure)
{
    switch (failure.reason) {
    case CompareDeleteFailure::Reason::nothingToDelete:
        return l10n.compareNothingToDelete();
    case CompareDeleteFailure::Reason::refused:
        return l10n.compareDeletionRefused();
    case CompareDeleteFailure::Reason::failed:
        break;
    }
    return failure.error.isEmpty() ? l10n.compareDeletionDidNotSucceed() : failure.error;
}

// The compared folder of a side, where everything the window deletes or copies onto on that side must lie.
ChosenLocation chosenLocation(const CompareSide &side)
{
    return { side.remote.value_or(QString()), side.path };
}

// Where a copy into the folder lands, as the copy queue names it to rclone.
QString copiedPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder + name;
    return folder + u"/"_s + name;
}

} // namespace

FileItem SyncFolderCompareDlg::makeFileItemFromCompactItem(const CompactFileItem &entry, const QString &remoteName)
{
    const std::optional<RemoteItem> remote = FetchRemoteList::instance().getRemoteItem(remoteName);
    std::shared_ptr<const RemoteItem> remoteItem = remote ? std::make_shared<const RemoteItem>(*remote) : nullptr;
    auto parent = std::make_shared<FileItem>();
    parent->ID = QString();
    parent->IsDir = true;
    parent->Path = entry.ParentPath;
    parent->Size = -1;
    parent->Remote = remoteName;
    parent->remoteItem = remoteItem;
    FileItem item;
    item.ID = entry.ID;
    item.IsDir = entry.IsDir;
    item.ModTime = entry.ModTime;
    item.Name = entry.Name;
    item.Path = entry.Path;
    item.Size = entry.Size;
    item.Remote = remoteName;
    item.parent = parent;
    item.remoteItem = remoteItem;
    return item;
}

void SyncFolderCompareDlg::copySelected(bool toRight)
{
    if (actionsBlocked() || m_controller->isComparing() || m_selectedRows.isEmpty())
        return;
    logUsage(toRight ? u"click_copy_to_right"_s : u"click_copy_to_left"_s);
    TransferItemsNotifier &queue = TransferItemsNotifier::instance();
    queue.clearTransferItems();
    m_appliedCopies.clear();
    m_isCopyCancelled = false;
    const FileComparisonType oneSided = toRight ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
    // The places the rows were compared on (the path bar shows the same, or the action has none).
    const CompareSide &source = toRight ? m_controller->comparedLeft() : m_controller->comparedRight();
    const CompareSide &target = toRight ? m_controller->comparedRight() : m_controller->comparedLeft();
    const QString sourceRemote = source.remote.value_or(QString());
    const QString targetRemote = target.remote.value_or(QString());
    const QString sourceRoot = source.path;
    const QString targetRoot = target.path;
    const bool windows = ConnectionController::instance().isWindows();
    const std::optional<RemoteItem> targetItem = FetchRemoteList::instance().getRemoteItem(targetRemote);
    const QList<CompareItem> &rows = m_controller->compareItems();
    for (const int rowIndex : std::as_const(m_selectedRows)) {
        const CompareItem *row = rowIndex < rows.size() ? &rows[rowIndex] : nullptr;
        if (!row || (row->type != oneSided && row->type != FileComparisonType::notEqual))
            continue;
        const std::optional<CompactFileItem> &entry = toRight ? row->fromItem : row->toItem;
        if (!entry)
            continue;
        const std::optional<QString> folder
            = comparerules::copyDestinationFolder(entry->Path, sourceRoot, targetRoot, windows);
        if (!folder)
            continue;
        const FileItem from = makeFileItemFromCompactItem(*entry, sourceRemote);
        FileItem to;
        to.ID = QString();
        to.IsDir = from.IsDir;
        to.MimeType = from.MimeType;
        to.ModTime = from.ModTime;
        to.Name = from.Name;
        to.Size = from.Size;
        to.Path = *folder;
        to.Remote = targetRemote;
        if (targetItem)
            to.remoteItem = std::make_shared<const RemoteItem>(*targetItem);
        auto sides = std::make_shared<CompareTransferItem>();
        sides->leftItem = toRight ? from : to;
        sides->rightItem = toRight ? to : from;
        sides->type = oneSided;
        sides->leftWithin = chosenLocation(toRight ? source : target);
        sides->rightWithin = chosenLocation(toRight ? target : source);
        TransferItem item;
        item.item = sides;
        item.row = CompareRowKey::of(*row);
        item.size = entry->Size;
        item.operationType = toRight ? FileOperationType::copyToRight : FileOperationType::copyToLeft;
        QCoro::connect(queue.addTransferItem(ViewRef(this), std::move(item)), this, [] {});
    }
    if (!queue.state().transferItems.isEmpty()) {
        m_transferState = CompareTransferState::start;
        m_preparingDots = 0;
    }
    m_fileOperationType = FileOperationType::none;
    checkTransfer();
    refresh();
}

void SyncFolderCompareDlg::onTransferChanged()
{
    if (isCopying())
        checkTransfer();
    refresh();
}

void SyncFolderCompareDlg::checkTransfer()
{
    if (!isCopying())
        return;
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const TransferItemsInfo &info = TransferItemsNotifier::instance().state();
    const bool complete = comparerules::transferComplete(info);
    if (complete) {
        m_selection = {};
        m_model->setSelected({});
    }
    m_statusMessage = comparerules::transferStatus(*l10n, info, m_isCopyCancelled);

    // Each outcome is written to its row once; rows are found by their keys, wherever they are now.
    QList<CompareItem> &rows = m_controller->compareItems();
    bool changedRows = false;
    for (const TransferItem &item : info.transferItems) {
        if (!item.isCompleted || m_appliedCopies.contains(item.serial))
            continue;
        m_appliedCopies.insert(item.serial);
        m_needsReload = true;
        const int index = m_controller->rowIndexOf(item.row);
        if (index < 0)
            continue;
        CompareItem &row = rows[index];
        if (!item.isSuccess) {
            if (!m_isCopyCancelled)
                row.error = true;
        } else {
            const bool toRight = item.operationType == FileOperationType::copyToRight;
            const FileItem &source = toRight ? item.item->leftItem : item.item->rightItem;
            const FileItem &target = toRight ? item.item->rightItem : item.item->leftItem;
            // The copy is an entry of the side it landed on, named by where it lies there: whatever is done
            // to it later on that side (a deletion) reaches that file, never the source.
            CompactFileItem copied;
            copied.Name = source.Name;
            copied.IsDir = source.IsDir;
            copied.Size = source.Size;
            copied.ModTime = source.ModTime;
            copied.Path = copiedPath(target.Path, source.Name);
            copied.ParentPath = target.Path;
            copied.ID = copied.Path;
            (toRight ? row.toItem : row.fromItem) = copied;
            row.type = FileComparisonType::equal;
            row.error = false;
        }
        changedRows = true;
    }
    if (changedRows) {
        m_controller->recountTotals();
        m_model->refreshPositions(QList<int>(m_selection.indices));
    }
    if (changedRows)
        Q_EMIT m_model->dataChanged(m_model->index(0, 0),
                                    m_model->index(m_model->rowCount() - 1, CompareRowsModel::columnCount_ - 1));

    if (info.totalReceivedSize > 0 || complete) {
        m_transferState = CompareTransferState::transferring;
        m_transferMessage = comparerules::percentText(info.totalReceivedSize, info.totalSize) + u"("_s
            + FileSizeFormatter::readableFileSize(double(info.totalReceivedSize)) + u"/"_s
            + FileSizeFormatter::readableFileSize(double(info.totalSize)) + u") "_s + l10n->completed() + u"."_s;
        if (complete)
            QTimer::singleShot(0, this, &SyncFolderCompareDlg::finishTransfer);
    } else {
        m_transferMessage = l10n->preparingCopy() + QString(m_preparingDots, u'.');
    }
}

void SyncFolderCompareDlg::finishTransfer()
{
    if (m_transferState == CompareTransferState::transferring
        && comparerules::transferComplete(TransferItemsNotifier::instance().state())) {
        m_transferState = CompareTransferState::finish;
        refresh();
    }
}

void SyncFolderCompareDlg::resetTransferringData()
{
    m_isCopyCancelled = false;
    m_fileOperationType = FileOperationType::none;
    m_statusMessage.clear();
    m_transferMessage.clear();
}

QCoro::Task<> SyncFolderCompareDlg::askCancelTransfer(bool thenClose)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    QPointer<SyncFolderCompareDlg> self(this);
    const QString message = thenClose ? u"You will lose the information in the current window, and the Job will be "
                                        u"stopped. Do you want to continue?"_s
                                      : l10n->compareTransferCancel();
    QList<ButtonAction> actions { ButtonAction::closing(l10n->cancel(), false),
                                  ButtonAction::closing(l10n->proceed(), true) };
    const bool proceed = co_await showChoiceDialog(l10n->warning(), message, actions);
    if (!self || !proceed)
        co_return;
    QCoro::connect(TransferItemsNotifier::instance().cancelTransferring(), self.data(), [] {});
    m_isCopyCancelled = true;
    if (thenClose) {
        m_closeConfirmed = true;
        close();
    }
    refresh();
}

void SyncFolderCompareDlg::closeEvent(QCloseEvent *event)
{
    if (isCopying() && !m_closeConfirmed) {
        event->ignore();
        QCoro::connect(askCancelTransfer(true), this, [] {});
        return;
    }
    QDialog::closeEvent(event);
}

// ---- deletions ----

QCoro::Task<bool> SyncFolderCompareDlg::showDeleteWarningDialog(QString title, QString message)
{
    if (!settings().confirmDeleteFilesCompare)
        co_return true;
    const AppLocalizations *l10n = AppLocalizations::of(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(CustomDialog::messageLabel(message));
    auto *dontShow = new QCheckBox(l10n->dontShowMsgAgain());
    dontShow->setObjectName(u"dontShowAgain"_s);
    // Stored at once, whatever the answer: ticking it and then cancelling still turns the question off.
    connect(dontShow, &QCheckBox::toggled, content,
            [](bool checked) { SettingsController::instance().updateConfirmDeleteFilesCompare(!checked); });
    column->addWidget(dontShow);
    auto *cancel = shareddialogs::textButton(l10n->cancel(), u"cancelButton"_s);
    auto *proceed = shareddialogs::textButton(l10n->continueMsg(), u"continueButton"_s);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(title), content, { cancel, proceed }, std::nullopt, this);
    dialog->setObjectName(u"deleteWarningDialog"_s);
    // Cancel is the default: Enter typed out of habit deletes nothing.
    cancel->setDefault(true);
    dialog->setDismissible(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<CustomDialog> guard(dialog);
    const bool finished = co_await dialogseam::openAndWait(dialog);
    const bool yes = finished && guard && guard->result() == QDialog::Accepted;
    if (guard)
        guard->deleteLater();
    co_return yes;
}

QCoro::Task<> SyncFolderCompareDlg::deleteSelected(bool leftSide)
{
    if (actionsBlocked() || m_controller->isComparing() || m_selectedRows.isEmpty())
        co_return;
    logUsage(leftSide ? u"click_delete_left_side"_s : u"click_delete_right_side"_s);
    const FileComparisonType oneSided = leftSide ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
    // The rows are taken now: the selection may change while the question is open.
    QList<QPair<CompareRowKey, CompactFileItem>> eligible;
    const QList<CompareItem> &rows = m_controller->compareItems();
    for (const int rowIndex : std::as_const(m_selectedRows)) {
        const CompareItem *row = rowIndex < rows.size() ? &rows[rowIndex] : nullptr;
        if (!row)
            continue;
        if (row->type != oneSided && row->type != FileComparisonType::notEqual
            && row->type != FileComparisonType::equal)
            continue;
        const std::optional<CompactFileItem> &entry = leftSide ? row->fromItem : row->toItem;
        if (entry)
            eligible.append({ CompareRowKey::of(*row), *entry });
    }
    if (eligible.isEmpty())
        co_return;
    const AppLocalizations *l10n = AppLocalizations::of(this);
    QPointer<SyncFolderCompareDlg> self(this);
    // Made before the co_await: GCC 12 destroys the temporaries of a conditional inside one twice.
    const QString question = leftSide ? l10n->deleteTheFilesOnLeftSide() : l10n->deleteTheFilesOnRightSide();
    const bool yes = co_await showDeleteWarningDialog(l10n->warning(), question);
    // The answer may come after a folder was picked or a comparison started: the rows taken above then
    // no longer describe the side.
    if (!self || !yes || m_controller->sidesChanged() || m_controller->isComparing())
        co_return;
    const CompareSide &side = leftSide ? m_controller->comparedLeft() : m_controller->comparedRight();
    const QString remote = side.remote.value_or(QString());
    const ChosenLocation within = chosenLocation(side);
    for (const auto &[key, entry] : std::as_const(eligible)) {
        QList<FileItem> items { makeFileItemFromCompactItem(entry, remote) };
        co_await CompareDeleteItemNotifier::instance().deleteRowFiles(ViewRef(this), items, key, leftSide, within);
        if (!self)
            co_return;
    }
    setSelection({});
}

void SyncFolderCompareDlg::checkAndShowDeleteLoadingDialog(bool loading)
{
    if (loading && !m_deleteProgress) {
        // Modal over the window: no other action starts while deletions run. The x stops following them
        // (rclone completes them) and so ends the loading state, which closes the dialog.
        const AppLocalizations *l10n = AppLocalizations::of(this);
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new BusyIndicator(24, 3));
        row->addSpacing(16);
        auto *label = CustomDialog::messageLabel(l10n->deletingItem() + u"..."_s);
        label->setObjectName(u"deleteProgressText"_s);
        row->addWidget(label, 1);
        auto *stopFollowing = new QToolButton;
        stopFollowing->setObjectName(u"deleteProgressClose"_s);
        stopFollowing->setAutoRaise(true);
        stopFollowing->setIconSize(QSize(14, 14));
        stopFollowing->setIcon(AppIcons::icon(u"close"_s, AppTheme::current().icon));
        stopFollowing->setToolTip(l10n->close());
        connect(stopFollowing, &QToolButton::clicked, this,
                [] { CompareDeleteItemNotifier::instance().stopFollowing(); });
        row->addWidget(stopFollowing, 0, Qt::AlignTop);
        auto *dialog = new CustomDialog(nullptr, content, {}, std::nullopt, this);
        dialog->setObjectName(u"deleteProgressDialog"_s);
        dialog->setDismissible(false);
        m_deleteProgress = dialog;
        // In the dialog seam's test mode it is made but not shown (tests find it by its name).
        if (!dialogseam::isTestMode())
            dialog->open();
    } else if (!loading && m_deleteProgress) {
        QDialog *dialog = m_deleteProgress;
        m_deleteProgress.clear();
        dialog->done(QDialog::Rejected);
        dialog->deleteLater();
    }
}

void SyncFolderCompareDlg::onDeletionsChanged()
{
    CompareDeleteItemNotifier &deletions = CompareDeleteItemNotifier::instance();
    checkAndShowDeleteLoadingDialog(deletions.state().isLoading);
    // Taking outcomes out below publishes again; they are all applied in one pass.
    if (m_applyingDeletions)
        return;
    const CompareDeleteItemState state = deletions.state();
    if (state.completedRows.isEmpty() && state.failedRows.isEmpty()) {
        refresh();
        return;
    }
    m_applyingDeletions = true;
    const AppLocalizations *l10n = AppLocalizations::of(this);
    QList<CompareItem> &rows = m_controller->compareItems();
    // Each outcome is applied on its own side, to the row of the file it was asked for.
    bool removed = false;
    for (const CompareDeleteDone &done : state.completedRows) {
        const int index = m_controller->rowIndexOfEntry(done.row, done.isLeftSide);
        if (index < 0)
            continue;
        m_model->clearDeletionFailure(index, done.isLeftSide);
        if (!comparerules::applyDeletion(rows[index], done.isLeftSide)) {
            rows.removeAt(index);
            forgetRow(index);
            removed = true;
        }
    }
    for (const CompareDeleteFailure &failure : state.failedRows) {
        const int index = m_controller->rowIndexOfEntry(failure.row, failure.isLeftSide);
        if (index >= 0)
            m_model->setDeletionFailure(index, failure.isLeftSide,
                                        l10n->compareDeletionFailed(deletionFailureText(*l10n, failure)));
    }
    if (removed)
        m_folderLinks.rebuild(rows);
    if (!state.completedRows.isEmpty()) {
        m_controller->recountTotals();
        m_model->rebuild();
        followSelection();
    }
    for (const CompareDeleteDone &done : state.completedRows)
        deletions.clearRow(done.row);
    for (const CompareDeleteFailure &failure : state.failedRows)
        deletions.clearRow(failure.row);
    m_applyingDeletions = false;
    refresh();
}

// ---- folder pickers ----

QCoro::Task<> SyncFolderCompareDlg::pickFolder(bool left)
{
    // A side without a remote of its own is picked on the other side's.
    const QString remote = remoteName(left).isEmpty() ? remoteName(!left) : remoteName(left);
    if (!FetchRemoteList::instance().resolveRemoteItem(remote))
        co_return;
    QPointer<SyncFolderCompareDlg> self(this);
    BrowseRemoteFolderDialog::Options options;
    options.remoteItem = FetchRemoteList::instance().getRemoteItem(remote);
    options.initPath = left ? m_controller->leftPath() : m_controller->rightPath();
    const std::optional<FileItem> picked = co_await BrowseRemoteFolderDialog::pick(this, options);
    if (!self || !picked)
        co_return;
    // The rows stay until Reload compares the new folders; until then they cannot be acted on.
    if (left) {
        m_controller->setLeftRemoteName(remoteOf(*picked));
        m_controller->setLeftPath(picked->Path);
    } else {
        m_controller->setRightRemoteName(remoteOf(*picked));
        m_controller->setRightPath(picked->Path);
    }
    refresh();
}
