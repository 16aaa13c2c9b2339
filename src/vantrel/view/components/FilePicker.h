#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The application's file and folder pickers, a dialog seam (view/components/DialogSeam.h). Each call
// shows the system's picker (Qt's own where the system has none) modal to the parent's window with
// open() and answers the chosen absolute path, or an empty text when the user cancelled or the
// picker was deleted with its parent; never a nested exec().
//
// In test mode no picker is shown: the next queued result is taken. A picker that finds none, or a
// result queued for another kind of picker, reports itself to the test and answers as cancelled.
class FilePicker
{
public:
    enum class Kind { openFile, saveFile, folder };

    FilePicker() = delete;

    // An existing file. filter as in QFileDialog ("Images (*.png *.jpg)"), empty for all files.
    static QCoro::Task<QString> openFile(QWidget *parent, QString title, QString directory = {}, QString filter = {});
    // A file to write: suggested is the folder or the proposed file path; the picker asks before
    // replacing an existing file.
    static QCoro::Task<QString> saveFile(QWidget *parent, QString title, QString suggested = {}, QString filter = {});
    static QCoro::Task<QString> pickFolder(QWidget *parent, QString title, QString directory = {});

    // Seen by tests: test mode shows no picker, so the user's choice is queued beforehand: the next picker
    // of the kind answers path (empty: cancelled). The results no picker took and the titles of the
    // pickers asked, oldest first, are read afterwards; clearTestResults drops both.
    static void setNextResult(Kind kind, const QString &path);
    static int pendingResults();
    static QList<QString> askedTitles();
    static void clearTestResults();

private:
    static QCoro::Task<QString> pick(Kind kind, QWidget *parent, QString title, QString place, QString filter);
};
