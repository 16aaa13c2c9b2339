#pragma once

#include "model/FileItem.h"

#include <QDialog>

#include <functional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;

// Turns the folder shown in an explorer tab into an rclone alias remote: asks for the name (only
// a-z, A-Z, 0-9, "_", "-" and ".", at most 80 characters), refuses a name a remote has already, creates
// the alias through rclone and then opens a tab on it. Stays open after a refusal or a failure, with
// the name as typed. Deletes itself when closed.
class CreateAliasDialog : public QDialog
{
    Q_OBJECT

public:
    // target: the folder the alias points at; openTab opens a tab on the new remote in the panel.
    CreateAliasDialog(const QString &suggestedName, FileItem target, std::function<void(const QString &)> openTab,
                      QWidget *parent = nullptr);

    // What Create does; answers whether the alias was made (the dialog then closes).
    QCoro::Task<bool> create();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateTexts();

    FileItem m_target;
    std::function<void(const QString &)> m_openTab;
    QLineEdit *m_name = nullptr;
    QPushButton *m_create = nullptr;
    class QLabel *m_title = nullptr;
    class QLabel *m_label = nullptr;
    class QLabel *m_hint = nullptr;
    bool m_busy = false;
};
