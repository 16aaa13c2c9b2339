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
#include "view/compare/CompareViewHooks.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/SharedDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The copies, deletions and folder pickers of the compare window.

// ---- copies ----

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
    if (isCopying() || m_controller->isComparing() || m_selection.indices.isEmpty())
        return;
    logUsage(toRight ? u"click_copy_to_right"_s : u"click_copy_to_left"_s);
    TransferItemsNotifier &queue = TransferItemsNotifier::instance();
    queue.clearTransferItems();
    m_appliedCopies.clear();
    m_isCopyCancelled = false;
    const FileComparisonType oneSided = toRight ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
    const QString sourceRemote = remoteName(toRight);
    const QString targetRemote = remoteName(!toRight);
    const QString sourceRoot = toRight ? m_controller->leftPath() : m_controller->rightPath();
    const QString targetRoot = toRight ? m_controller->rightPath() : m_controller->leftPath();
    const bool windows = ConnectionController::instance().isWindows();
    const std::optional<RemoteItem> targetItem = FetchRemoteList::instance().getRemoteItem(targetRemote);
    for (const int position : std::as_const(m_selection.indices)) {
        const CompareItem *row = m_model->rowAt(position);
        if (!row || (row->type != oneSided && row->type != FileComparisonType::notEqual))
            continue;
        const std::optional<CompactFileItem> &entry = toRight ? row->fromItem : row->toItem;
        if (!entry)
            continue;
        const std::optional<QString> folder
            = comparerules::copyDestinationFolder(entry->Path, sourceRoot, targetRoot, windows);
        if (!folder)
            continue;
        const FileItem source = makeFileItemFromCompactItem(*entry, sourceRemote);
        FileItem target;
        target.ID = QString();
        target.IsDir = source.IsDir;
        target.MimeType = source.MimeType;
        target.ModTime = source.ModTime;
        target.Name = source.Name;
        target.Size = source.Size;
        target.Path = *folder;
        target.Remote = targetRemote;
        if (targetItem)
            target.remoteItem = std::make_shared<const RemoteItem>(*targetItem);
        auto sides = std::make_shared<CompareTransferItem>();
        sides->leftItem = toRight ? source : target;
        sides->rightItem = toRight ? target : source;
        sides->type = oneSided;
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
            CompactFileItem copied;
            copied.Name = source.Name;
            copied.IsDir = source.IsDir;
            copied.Size = source.Size;
            copied.ModTime = source.ModTime;
            copied.Path = source.Path;
            // Named by where it now lies, so that the row stays apart from its neighbours.
            copied.ID = target.Path + u"/"_s + source.Name;
            (toRight ? row.toItem : row.fromItem) = copied;
            row.type = FileComparisonType::equal;
            row.error = false;
        }
        changedRows = true;
    }
    if (changedRows)
        m_model->refreshPositions(QList<int>(m_selection.indices));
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
        m_transferMessage = u"Preparing copy"_s + QString(m_preparingDots, u'.');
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
    if (isCopying() || m_controller->isComparing() || m_selection.indices.isEmpty())
        co_return;
    logUsage(leftSide ? u"click_delete_left_side"_s : u"click_delete_right_side"_s);
    const FileComparisonType oneSided = leftSide ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
    // The rows are taken now: the selection may change while the question is open.
    QList<QPair<CompareRowKey, CompactFileItem>> eligible;
    for (const int position : std::as_const(m_selection.indices)) {
        const CompareItem *row = m_model->rowAt(position);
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
    const bool yes = co_await showDeleteWarningDialog(
        l10n->warning(), leftSide ? l10n->deleteTheFilesOnLeftSide() : l10n->deleteTheFilesOnRightSide());
    if (!self || !yes)
        co_return;
    const QString remote = remoteName(leftSide);
    for (const auto &[key, entry] : std::as_const(eligible)) {
        QList<FileItem> items { makeFileItemFromCompactItem(entry, remote) };
        co_await CompareDeleteItemNotifier::instance().addTransferItem(ViewRef(this), items, key, leftSide);
        if (!self)
            co_return;
    }
    setSelection({});
}

void SyncFolderCompareDlg::onDeletionsChanged()
{
    CompareDeleteItemNotifier &deletions = CompareDeleteItemNotifier::instance();
    const CompareDeleteItemState state = deletions.state();
    m_deleteProgress->setVisible(state.isLoading);
    if (state.completedRows.isEmpty())
        return;
    QList<CompareItem> &rows = m_controller->compareItems();
    for (const CompareRowKey &key : state.completedRows) {
        const int index = m_controller->rowIndexOf(key);
        if (index >= 0 && !comparerules::applyDeletion(rows[index], state.isLeftSide))
            rows.removeAt(index);
    }
    m_folderLinks.rebuild(rows);
    m_model->rebuild();
    m_model->setSelected(m_selection.indices);
    // Taken out last: each clearRow publishes again.
    for (const CompareRowKey &key : state.completedRows)
        deletions.clearRow(key);
    refresh();
}

// ---- folder pickers ----

QCoro::Task<> SyncFolderCompareDlg::pickFolder(bool left)
{
    if (!CompareViewHooks::pickFolder)
        co_return;
    const QString remote = remoteName(left);
    if (!FetchRemoteList::instance().resolveRemoteItem(remote))
        co_return;
    QPointer<SyncFolderCompareDlg> self(this);
    const std::optional<PanelLocation> picked = co_await CompareViewHooks::pickFolder(
        this, remote, left ? m_controller->leftPath() : m_controller->rightPath());
    if (!self || !picked)
        co_return;
    // The rows stay until Reload compares the new folders.
    if (left) {
        m_controller->setLeftRemoteName(picked->remote);
        m_controller->setLeftPath(picked->path);
    } else {
        m_controller->setRightRemoteName(picked->remote);
        m_controller->setRightPath(picked->path);
    }
    refresh();
}
