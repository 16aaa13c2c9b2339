#pragma once

#include "model/ConnectionInfo.h"

#include <QDialog>

#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

// The rclone connections: the embedded rclone and the external servers the user saved, which one this
// window uses, and their creation, editing, deletion and the embedded rclone's self-update. Shows what
// ConnectionController holds; opening it changes nothing.
class ConnectionManagerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectionManagerDialog(QWidget *parent = nullptr);

    // Logs the opening and shows the dialog over the context's window.
    static void show(QWidget *context);

    QCoro::Task<> connectExternal(ConnectionInfo connection);
    QCoro::Task<> connectEmbedded();
    QCoro::Task<> newConnection();
    QCoro::Task<> editConnection(ConnectionInfo connection);
    QCoro::Task<> deleteConnection(ConnectionInfo connection);
    QCoro::Task<> selfUpdate();
    // Whether rclone's self-update is offered: not for an rclone that is the system's to update (one the
    // system's package manager owns, or that this user may not replace). Run when the dialog is made; the
    // embedded card shows the button once the answer is known, or a line saying why it is not offered.
    QCoro::Task<> checkSelfUpdateOffer();

    // Whether the remote list of the connection can be asked for (an answer of any kind passes).
    static QCoro::Task<bool> checkRemoteList(ConnectionInfo connection);
    static QCoro::Task<> showConnectionFailedDialog(std::optional<QString> errorMessage = std::nullopt);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *embeddedCard(const ConnectionInfo &internal, bool selected);
    QWidget *externalCard(const ConnectionInfo &connection, bool selected);
    void showNotice(const QString &title, const QString &message);

    bool m_selfUpdating = false;
    // None until checkSelfUpdateOffer has answered.
    std::optional<bool> m_rcloneUpdatedBySystem;
    QVBoxLayout *m_content = nullptr;
    QWidget *m_body = nullptr;
};
