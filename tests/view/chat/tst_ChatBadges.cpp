// The status bar's chat badges: one per bot whose switch is on, marked from its control connection's
// state; no Discord badge on the no-connection page.
#include "controller/chat/ChatStatus.h"
#include "controller/settings/SettingsController.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "view/components/AppTheme.h"
#include "view/shell/MainPage.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Drives the main page through one bot life cycle, once on the connected layout and once on the
// no-connection layout: switch off, switch on, connected, connection lost, switch off again.
// Switches go in through SettingsController and connection states through ChatStatus, both shared
// singletons, and the test then looks the labels up in the page by object name. A switch decides
// whether a badge shows, while the connection state decides its mark and its "connected" property,
// so the two are changed separately.
class tst_ChatBadges : public QObject
{
    Q_OBJECT

    static QLabel *badge(QWidget *page, const QString &name) { return page->findChild<QLabel *>(name); }
    // A missing label counts as not shown, so the Discord checks also work on the layout that has
    // no such badge. isVisibleTo asks about the label within its window, whatever the window's own
    // state on screen.
    static bool shown(QLabel *label) { return label && label->isVisibleTo(label->window()); }

private Q_SLOTS:
    void badgesFollowSwitchesAndConnections_data()
    {
        QTest::addColumn<bool>("connectedPage");
        QTest::newRow("connected page") << true;
        QTest::newRow("no-connection page") << false;
    }
    void badgesFollowSwitchesAndConnections()
    {
        QFETCH(bool, connectedPage);
        // The rclone option picks the layout: without a daemon the page must come up as the
        // no-connection one.
        ViewTestWorld world({ .rclone = connectedPage });
        QVERIFY(world.isReady());
        SettingsController &settings = SettingsController::instance();
        MainPage page(&world.preferences());
        page.resize(1000, 600);
        page.show();
        const QStringList names { u"slackBadge"_s, u"discordBadge"_s, u"telegramBadge"_s };
        QCOMPARE(page.isConnectedLayout(), connectedPage);
        QCOMPARE(badge(&page, u"discordBadge"_s) != nullptr, connectedPage);
        for (const QString &name : names)
            QVERIFY(!shown(badge(&page, name)));

        settings.updateSlackNotifyEnabled(true);
        settings.updateDiscordNotifyEnabled(true);
        settings.updateTelegramNotifyEnabled(true);
        // The badge may follow its switch only after events have run, hence the wait; the checks
        // after it read the state at once.
        QTRY_VERIFY(shown(badge(&page, u"slackBadge"_s)));
        QVERIFY(shown(badge(&page, u"telegramBadge"_s)));
        QCOMPARE(shown(badge(&page, u"discordBadge"_s)), connectedPage);
        QCOMPARE(badge(&page, u"slackBadge"_s)->text(), u"\u26A0 Slack"_s);
        QCOMPARE(badge(&page, u"slackBadge"_s)->property("connected").toBool(), false);

        // Telegram stays unconnected to show that a state reaches its own badge alone.
        ChatStatus::instance().setConnected(ChatService::slack, true);
        ChatStatus::instance().setConnected(ChatService::discord, true);
        QCOMPARE(badge(&page, u"slackBadge"_s)->text(), u"\u2714 Slack"_s);
        QCOMPARE(badge(&page, u"slackBadge"_s)->property("connected").toBool(), true);
        QCOMPARE(badge(&page, u"telegramBadge"_s)->text(), u"\u26A0 Telegram"_s);
        if (connectedPage)
            QCOMPARE(badge(&page, u"discordBadge"_s)->text(), u"\u2714 Discord"_s);

        // Pictures are taken only when the variable names a folder.
        const QString folder = qEnvironmentVariable("VANTREL_PICTURES");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QWidget *bar = page.findChild<QWidget *>(u"statusBar"_s);
            QVERIFY(bar);
            const QString name = connectedPage ? u"/statusbar-connected"_s : u"/statusbar-no-connection"_s;
            bar->grab().save(folder + name + u"-light.png"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::dark, QLocale(u"en"_s)));
            bar->grab().save(folder + name + u"-dark.png"_s);
            // Puts the light theme back for the steps and rows that follow.
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        }

        // The bot's connection falls: its badge turns grey; its switch goes off: the badge goes.
        ChatStatus::instance().setConnected(ChatService::slack, false);
        QCOMPARE(badge(&page, u"slackBadge"_s)->text(), u"\u26A0 Slack"_s);
        settings.updateSlackNotifyEnabled(false);
        QTRY_VERIFY(!shown(badge(&page, u"slackBadge"_s)));
        QVERIFY(shown(badge(&page, u"telegramBadge"_s)));
    }
};

QTEST_MAIN(tst_ChatBadges)
#include "tst_ChatBadges.moc"
