#pragma once

#include "model/FileItem.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The dialog about names that several items of a folder share. Answers true when the user chose to
// rename them, false on Cancel or when the dialog went away. folderText names the folder dedupe works
// on ("remote:path"), so the dialog can say how far the renaming reaches.
QCoro::Task<bool> askToRenameDuplicates(QWidget *parent, QString remoteName, QString folderText,
                                        QList<FileItem> duplicates);
