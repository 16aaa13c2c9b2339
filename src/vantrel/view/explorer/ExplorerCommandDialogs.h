#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QString>

class QDialog;
class QWidget;

// The dialogs of the explorer's commands, made but not opened (the commands open them through the
// dialog seam; pictures and tests make them directly). Each closes with an answer that
// dialogAnswer() reads: the pressed button's word ("Delete", "Rename", "Create", "OK"), empty when it
// was cancelled or dismissed. Object names are given for the seam's press().
namespace explorerdialogs {

// "deleteDialog": how many items, the first five names, "Cancel" ("cancelButton"), "Delete"
// ("deleteButton").
QDialog *makeDeleteDialog(const QList<FileItem> &items, QWidget *parent);
// "renameDialog": a name field ("nameField") holding the name, all of it selected; Enter or "Rename"
// ("renameButton") answers "Rename".
QDialog *makeRenameDialog(const QString &name, QWidget *parent);
// "createDirectoryDialog": an empty name field ("nameField"); Enter or "Create" ("createButton")
// answers "Create".
QDialog *makeCreateDirectoryDialog(const QString &parentName, QWidget *parent);
// "dropConfirmDialog": what a drop is about to copy or move where, the items as a table
// ("dropItemsTable"), the setting's check box ("confirmDragAndDrop", stored at once), "Cancel" and "OK"
// ("okButton").
// linkLines name the links where the items would land (the dialog then warns that OK writes through them).
QDialog *makeDropConfirmDialog(const QList<FileItem> &items, bool move, const QString &targetName, QWidget *parent,
                               const QStringList &linkLines = {});
// "sizeProgressDialog" with "Cancel" ("cancelButton"), or "publicLinkProgressDialog" without buttons:
// a spinner and "Loading...". Not dismissible.
QDialog *makeProgressDialog(const QString &title, bool withCancel, QWidget *parent);
// "sizeDialog": the folder's path, file count and total size ("sizeText"), "Close" ("closeButton").
QDialog *makeSizeDialog(const QString &path, qint64 count, qint64 bytes, QWidget *parent);
// "publicLinkDialog": the link as selectable text ("linkText"), "Copy to Clipboard" ("copyButton": puts
// the link on the system clipboard and says so) and "Close" ("closeButton").
QDialog *makePublicLinkDialog(const QString &link, QWidget *parent);

QString dialogAnswer(const QDialog *dialog);
// The typed text of a rename or new-folder dialog.
QString dialogText(const QDialog *dialog);

} // namespace explorerdialogs
