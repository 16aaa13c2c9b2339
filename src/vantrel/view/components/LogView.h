#pragma once

#include "util/AppLog.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDialog>

#include <deque>

// The entries of the application log (util/AppLog.h) as a list, oldest first, following the log as it
// grows and keeping its last AppLogger::maxEntries entries. Qt::DisplayRole is the message,
// Qt::ForegroundRole the colour of the entry's level, levelRole the level, timeRole the time.
class LogViewModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { levelRole = Qt::UserRole + 1, timeRole };

    explicit LogViewModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The colour a level is shown in on the viewer's dark background: verbose yellow, debug grey,
    // info light blue, warning orange, error red, critical pink.
    static QColor levelColour(const QString &level);

private:
    void append(const AppLogEntry &entry);

    std::deque<AppLogEntry> m_entries;
};

// Opens the "Application Log" dialog on the context ("logViewDialog") and returns at once: the log in an
// 800 x 800 viewer (smaller where the screen is, see logViewerSize) in fixed dark colours (background
// #212121, white text, entries on cards of #313131), and a "Close" button ("closeButton"). Escape and a
// tap outside close it too. It does not block the window behind it.
void openLogView(QWidget *context);
// The viewer's size on the context's screen: 800 x 800, less where the dialog would not fit the screen.
QSize logViewerSize(const QWidget *context);
// The dialog itself, not opened; the caller owns it.
QDialog *makeLogViewDialog(QWidget *parent);
