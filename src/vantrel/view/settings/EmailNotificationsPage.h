#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class DenseCheckboxRow;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class SettingTextRow;

// The e-mail notification page of the settings dialog: the switch, the choice between the user's own SMTP
// server and the product's relay, the SMTP settings, the recipients as chips, the size threshold and the
// test mail. Every change is stored at once; the page follows the settings while it is shown. A test still
// on its way when the page goes shows nothing.
class EmailNotifications : public QWidget
{
    Q_OBJECT

public:
    explicit EmailNotifications(QWidget *parent = nullptr);

private:
    void refresh();
    void rebuildChips();
    void addRecipient();
    void removeRecipient(const QString &address);
    QCoro::Task<> sendTest();

    DenseCheckboxRow *m_switch = nullptr;
    QWidget *m_body = nullptr;
    QRadioButton *m_ownSmtp = nullptr;
    QRadioButton *m_relay = nullptr;
    QWidget *m_smtp = nullptr;
    SettingTextRow *m_host = nullptr;
    SettingTextRow *m_port = nullptr;
    SettingTextRow *m_username = nullptr;
    SettingTextRow *m_fromAddress = nullptr;
    SettingTextRow *m_password = nullptr;
    QLineEdit *m_recipientInput = nullptr;
    QToolButton *m_addRecipient = nullptr;
    QWidget *m_chips = nullptr;
    QStringList m_shownChips;
    SettingTextRow *m_sizeLimit = nullptr;
    QComboBox *m_sizeUnit = nullptr;
    QPushButton *m_sendTest = nullptr;
};
