#pragma once

#include "model/NewRemoteProviderItem.h"

#include <QDialog>
#include <QList>

#include <qcoro/qcorotask.h>

class QAction;
class QFont;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;

// The catalogue of storage backends to add a remote of, in category tabs with a search box. A tile opens
// the remote form for that backend (above the catalogue, which stays), or the iCloud Photos sign-in.
// Deletes itself when closed. UI thread only.
class NewRemoteDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewRemoteDialog(QWidget *parent = nullptr);

    // Opens the catalogue over the context (modal, open()).
    static NewRemoteDialog *openOver(QWidget *context);

    // Seen by tests: the tabs by their category names ("all", "personal"), which the tab bar shows in the
    // user's language, and a tab's tiles by their providers' names, kept apart from the tiles' texts.
    QStringList tabNames() const;
    QStringList tileNames(int tab) const;
    // What a click on the tile does.
    void openEntry(const NewRemoteProviderItem &entry);
    const QList<NewRemoteProviderItem> &entries() const { return m_items; }
    // The NAS dialog over the catalogue; a device chosen there opens the remote form filled in for it.
    QCoro::Task<> openDetectedSynology();

    // A tile's name in at most three lines of the given width: broken at words where it can (inside a word
    // where one word is wider than a line), the last line cut with an ellipsis when the rest does not fit.
    // Three, since two lines of a tile cannot hold the longer names ("Microsoft Azure Blob Storage") whole.
    static QStringList tileNameLines(const QString &name, const QFont &font, int width);
    static constexpr int tileNameMaxLines = 3;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildGrids();
    // Reads the catalogue again (rclone's backends arrived), keeping the search and the chosen tab.
    void reloadCatalogue();
    void updateTexts();

    QList<NewRemoteProviderItem> m_items;
    QList<NewRemoteProviderItem> m_filtered;
    QStringList m_tabs;
    QLabel *m_title = nullptr;
    class QPushButton *m_synology = nullptr;
    QLineEdit *m_search = nullptr;
    QAction *m_searchIcon = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_pages = nullptr;
};
