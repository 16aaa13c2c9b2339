#pragma once

#include "model/ConnectionInfo.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Creates an external rclone connection, or edits one. It saves only after a connection test with the
// values shown has passed, and only under a name no other connection has. Closes accepted after a save.
class NewConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    using SaveCallback = std::function<QCoro::Task<>(ConnectionInfo)>;

    NewConnectionDialog(SaveCallback save, std::optional<ConnectionInfo> editing, QWidget *parent = nullptr);

    // Seen by tests: whether the last connection test passed, which the dialog tells only in a message that
    // closes, and which a change of a field takes back.
    bool testPassed() const { return m_testPassed; }
    // The connection with the fields' texts laid over.
    ConnectionInfo workingConnection() const;

    QCoro::Task<> testConnection();
    QCoro::Task<> save();
    // Closes the dialog, asking first where it would drop typed values.
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateTexts();
    void updateHints();
    // The fields' texts and choices, to tell typed values from those the dialog opened with.
    QStringList fieldValues() const;

    SaveCallback m_save;
    std::optional<ConnectionInfo> m_editing;
    ConnectionInfo m_working;
    bool m_testPassed = false;
    QStringList m_startValues;
    // The fields the user has typed into; every field once a test or save was asked for. A field says it is
    // required only then, not before anything was typed.
    QList<const QLineEdit *> m_touched;
    bool m_allTouched = false;

    QLabel *m_title = nullptr;
    QLineEdit *m_displayName = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_userName = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_displayNameError = nullptr;
    QLabel *m_addressError = nullptr;
    QLabel *m_userNameError = nullptr;
    QLabel *m_passwordError = nullptr;
    QCheckBox *m_useAccount = nullptr;
    QCheckBox *m_disableSsl = nullptr;
    QWidget *m_accountBox = nullptr;
    QLabel *m_warning = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_saveButton = nullptr;
};
