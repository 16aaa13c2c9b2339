#pragma once

#include "db/Mount.h"
#include "view/components/CustomDialog.h"

#include <QList>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The saved mounts of the selected connection with their status, and what can be done with each:
// mount, unmount, open, edit, delete; plus a new mount, unmount all and a refresh. The only place that
// records a mount's or unmount's outcome in the saved mount. Deletes itself when closed.
class MountManagerDlg : public CustomDialog
{
    Q_OBJECT

public:
    explicit MountManagerDlg(QWidget *parent = nullptr);

    static void showManager(QWidget *context);

    const QList<Mount> &mounts() const { return m_mounts; }
    QCoro::Task<> loadConfiguredMounts();
    QCoro::Task<> handleMount(Mount mount);
    QCoro::Task<> handleUnmount(Mount mount);
    QCoro::Task<> handleEdit(Mount mount);
    QCoro::Task<> handleDelete(Mount mount);
    QCoro::Task<> handleNewMount();
    QCoro::Task<> handleUnmountAll();
    // Opens a mounted folder in the file manager of this machine; for an external connection's mount
    // it says that the folder is on rclone's machine instead.
    QCoro::Task<> openMountPath(QString mountPoint);

    // Seen by tests: a test must not start this machine's file manager. What starts it (program, arguments)
    // and answers whether it started; empty for the real start.
    static void setFileManagerStarter(std::function<bool(const QString &program, const QStringList &arguments)> start);

Q_SIGNALS:
    void listShown();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showList();
    QWidget *buildRow(const Mount &mount);
    void updateTexts();
    QCoro::Task<> alert(QString title, QString message);

    QList<Mount> m_mounts;
    bool m_loading = true;
    QLabel *m_titleLabel = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QPushButton *m_newMount = nullptr;
    QPushButton *m_unmountAll = nullptr;
    QPushButton *m_close = nullptr;
};
