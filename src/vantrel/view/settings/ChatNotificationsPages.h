#pragma once

#include "model/SettingsState.h"

#include <QIcon>
#include <QList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class BusyIndicator;
class DenseCheckboxRow;
class QLabel;
class QPushButton;
class SettingTextRow;
class SettingsController;

// The one form of the Slack, Discord and Telegram pages of the settings dialog: the section, a switch bound
// to the service's switch setting and, while it is on, the guide link, the service's fields, the test
// button and a note. Every change is stored at once (tokens go to the secure storage through the settings
// controller); the page follows the settings while it is shown. A test runs once at a time; one still
// running when the page goes shows nothing. Tokens never reach a message shown.
class ChatNotificationsPage : public QWidget
{
    Q_OBJECT

public:
    struct Field
    {
        QString name;
        QString label;
        QString helper;
        QString SettingsState::*value;
        void (SettingsController::*setter)(QString);
        bool secret = false;
    };
    struct Form
    {
        QString name;
        QString title;
        QString switchTitle;
        QString switchDescription;
        bool SettingsState::*enabled;
        void (SettingsController::*setEnabled)(bool);
        QString guideText;
        QString guidePath;
        QList<Field> fields;
        QIcon testIcon;
        QString testText;
        QString testingText;
        QString note;
    };
    struct TestOutcome
    {
        bool success = false;
        QString message;
    };

    bool isTesting() const { return m_testing; }

protected:
    ChatNotificationsPage(Form form, QWidget *parent);

    virtual bool testReady(const SettingsState &state) const = 0;
    // A reason not to test at all, shown in red without starting the test.
    virtual std::optional<QString> refusal(const SettingsState &) const { return std::nullopt; }
    virtual QCoro::Task<TestOutcome> runTest(SettingsState state) = 0;
    // The secrets of the state that no shown message may carry.
    virtual QStringList secrets(const SettingsState &state) const = 0;
    // Shows the settings; each derived page calls it once it is made.
    void refresh();

private:
    void setTesting(bool testing);
    void openGuide();
    QCoro::Task<> test();

    Form m_form;
    DenseCheckboxRow *m_switch = nullptr;
    QWidget *m_body = nullptr;
    QList<SettingTextRow *> m_rows;
    QPushButton *m_testButton = nullptr;
    BusyIndicator *m_spinner = nullptr;
    bool m_testing = false;
};

class SlackNotifications : public ChatNotificationsPage
{
    Q_OBJECT

public:
    explicit SlackNotifications(QWidget *parent = nullptr);

protected:
    bool testReady(const SettingsState &state) const override;
    QCoro::Task<TestOutcome> runTest(SettingsState state) override;
    QStringList secrets(const SettingsState &state) const override;
};

class DiscordNotifications : public ChatNotificationsPage
{
    Q_OBJECT

public:
    explicit DiscordNotifications(QWidget *parent = nullptr);

protected:
    bool testReady(const SettingsState &state) const override;
    QCoro::Task<TestOutcome> runTest(SettingsState state) override;
    QStringList secrets(const SettingsState &state) const override;
};

class TelegramNotifications : public ChatNotificationsPage
{
    Q_OBJECT

public:
    explicit TelegramNotifications(QWidget *parent = nullptr);

protected:
    bool testReady(const SettingsState &state) const override;
    std::optional<QString> refusal(const SettingsState &state) const override;
    QCoro::Task<TestOutcome> runTest(SettingsState state) override;
    QStringList secrets(const SettingsState &state) const override;
};

// Slack's logo at the given side: four rounded bars, one along each edge, in Slack's four colours.
QIcon slackLogoIcon(int side = 16);
