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

    // Seen by tests:
    // Test seam. The next picker of this kind answers path (empty: cancelled).
    static void setNextResult(Kind kind, const QString &path);
    // Seen by tests:
    // Queued results no picker has taken yet.
    static int pendingResults();
    // Seen by tests:
    // The pickers asked in test mode so far (their titles), oldest first.
    static QList<QString> askedTitles();
    // Drops the queued results and the record of asked pickers.
    static void clearTestResults();

private:
    static QCoro::Task<QString> pick(Kind kind, QWidget *parent, QString title, QString place, QString filter);
};
