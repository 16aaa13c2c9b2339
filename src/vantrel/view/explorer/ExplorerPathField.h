#pragma once

#include "model/FileItem.h"

#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPointer>

#include <functional>

#include <qcoro/qcorotask.h>

class QTimer;

// The path field of an explorer tab's path row: the shown folder's path inside the tab's remote. A
// typed path opens on Enter; while the text holds a "/" a popup lists the matching subfolders of the
// folder before the last "/" (after 200 ms of quiet, one listing at a time, answered from the short
// listing cache when it can), chosen with the mouse or the arrow keys. Its context menu copies the
// folder's full rclone path. UI thread only.
class ExplorerPathField : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int debounceMs = 200;
    static constexpr int popupWidth = 300;
    static constexpr int popupMaxHeight = 300;

    struct Access
    {
        // The view's shown folder.
        std::function<FileItem()> selectedFolder;
        // Opens the folder a text names (the view's handlePathChange).
        std::function<void(const QString &text)> submit;
    };

    explicit ExplorerPathField(Access access, QWidget *parent = nullptr);
    ~ExplorerPathField() override;

    // Sets the text without it counting as typing (no popup follows).
    void setPathText(const QString &text);
    void closePopup();
    bool isPopupShown() const;
    QListWidget *popup() const { return m_popup; }
    // What "Copy Full Path (with Remote)" puts on the clipboard.
    QString fullPathWithRemote() const;
    // A popup entry was chosen.
    void selectFolderFromPopup(const FileItem &folder);

Q_SIGNALS:
    // The popup opened (its entries are in popupFolders()).
    void popupOpened();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTextChanged(const QString &text);
    void onFocusChanged();
    void onDebounce();
    QCoro::Task<> showFolderPopup();
    void createPopup();
    void placePopup();
    void moveHighlight(int step);
    void scrollToSelectedPopupItem();

    Access m_access;
    QTimer *m_debounce = nullptr;
    QString m_debounceText;
    bool m_settingText = false;
    bool m_fetchingPopup = false;
    QList<FileItem> m_popupFolders;
    int m_popupSelectedIndex = -1;
    QPointer<QListWidget> m_popup;
};
