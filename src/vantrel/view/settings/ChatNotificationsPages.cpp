/*
 * Builds the settings pages for Slack, Discord and Telegram messages out of one shared page. Each
 * service supplies a form of texts, icons and member pointers into the settings, from which the
 * base constructor makes the switch, the guide link, the text rows and the test button. Edits go
 * through the setters to SettingsController, and its changed signal brings the stored values back
 * through refresh(). A test flushes the rows, lets the service's page refuse or run it, and shows
 * the outcome in a snack bar. A page calls refresh() at the end of its own constructor, because
 * the base class cannot ask for its rules earlier.
 */
#include "view/settings/ChatNotificationsPages.h"

#include "controller/notify/DiscordService.h"
#include "controller/notify/SlackService.h"
#include "controller/notify/TelegramService.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/SnackBar.h"
#include "view/components/UrlLauncher.h"
#include "view/settings/NotificationSettingsRules.h"
#include "view/settings/SettingRows.h"
#include "view/settings/SettingsCommon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int chatSnackMs = 4000;
// Used for the button's icon size as well as for the spinner, so that one fits exactly where the
// other was.
constexpr int chatSpinnerSide = 16;

} // namespace

// Paints four round-ended bars, one along each edge of the square. For a side of 16 each bar is
// 10.4 long and 5.12 thick and starts 2.8 in from the corner.
QIcon slackLogoIcon(int side)
{
    const qreal ratio = 2.0;
    // The pixmap has twice the side in pixels and a device pixel ratio of 2, so the drawing below
    // still counts in units from 0 to side while staying sharp on dense screens.
    QPixmap picture(int(side * ratio), int(side * ratio));
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it is cleared before the bars go on.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal length = side * 0.65;
    const qreal thickness = side * 0.32;
    const qreal radius = thickness / 2;
    const qreal middle = (side - length) / 2;
    // The order decides the overlaps near the corners: the left and right bars are painted last
    // and cover the ends of the top and bottom ones.
    const struct
    {
        QRectF bar;
        QColor colour;
    } bars[] = {
        { QRectF(middle, 0, length, thickness), QColor(0xE0, 0x1E, 0x5A) },
        { QRectF(middle, side - thickness, length, thickness), QColor(0x2E, 0xB6, 0x7D) },
        { QRectF(0, middle, thickness, length), QColor(0x36, 0xC5, 0xF0) },
        { QRectF(side - thickness, middle, thickness, length), QColor(0xEC, 0xB2, 0x2E) },
    };
    for (const auto &[bar, colour] : bars) {
        painter.setBrush(colour);
        painter.drawRoundedRect(bar, radius, radius);
    }
    // Painting must have ended before the pixmap is copied into the icon.
    painter.end();
    return QIcon(picture);
}

// The form is moved into m_form first, and everything after reads it from there. Values taken from
// the settings here are only the starting ones; refresh() keeps them current.
ChatNotificationsPage::ChatNotificationsPage(Form form, QWidget *parent)
    : QWidget(parent)
    , m_form(std::move(form))
{
    setObjectName(m_form.name);
    SettingsController &settings = SettingsController::instance();
    const SettingsState &state = settings.state();
    const AppTheme &theme = AppTheme::current();

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The member pointers in the form select which setting this page reads and writes. The setter
    // is captured by value and called on the controller, so the callback needs neither the page
    // nor its form.
    m_switch = new DenseCheckboxRow(
        m_form.switchTitle, m_form.switchDescription, state.*(m_form.enabled),
        [setter = m_form.setEnabled](bool value) { (SettingsController::instance().*setter)(value); }, content);
    m_switch->setObjectName(u"enabled"_s);
    column->addWidget(m_switch);

    // Everything below the switch sits in this one widget, so refresh() can show or hide it with a
    // single call.
    m_body = new QWidget(content);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    column->addWidget(m_body);

    auto *guide = new QPushButton(m_form.guideText, m_body);
    guide->setObjectName(u"setupGuide"_s);
    // Flat, borderless, underlined and in the primary colour, the button looks like a link but
    // keeps a button's click and keyboard handling.
    guide->setFlat(true);
    guide->setCursor(Qt::PointingHandCursor);
    guide->setIcon(AppIcons::icon(u"menu_guide"_s, theme.primary));
    QFont guideFont = guide->font();
    guideFont.setItalic(true);
    guideFont.setUnderline(true);
    guide->setFont(guideFont);
    QPalette guideColours = guide->palette();
    guideColours.setColor(QPalette::ButtonText, theme.primary);
    guide->setPalette(guideColours);
    guide->setStyleSheet(u"text-align: left; border: none; padding: 0px;"_s);
    connect(guide, &QPushButton::clicked, this, &ChatNotificationsPage::openGuide);
    body->addWidget(guide, 0, Qt::AlignLeft);

    // Rows are appended in the order of the form's fields; refresh() relies on the same index to
    // find the setting of a row.
    for (const Field &field : std::as_const(m_form.fields)) {
        SettingTextRow::Options options;
        options.label = field.label;
        options.description = field.helper;
        options.initialText = state.*(field.value);
        // This flag only sets the row's password option. What is removed from test messages comes
        // from secrets() of the service's page, so a new secret field has to be entered there too.
        options.password = field.secret;
        options.onChanged
            = [setter = field.setter](const QString &text) { (SettingsController::instance().*setter)(text); };
        auto *row = new SettingTextRow(options, m_body);
        row->setObjectName(field.name);
        m_rows.append(row);
        body->addWidget(row);
    }

    auto *testRow = new QHBoxLayout;
    m_testButton = new QPushButton(m_form.testText, m_body);
    m_testButton->setObjectName(u"sendTestMessage"_s);
    m_testButton->setCursor(Qt::PointingHandCursor);
    m_testButton->setIcon(m_form.testIcon);
    m_testButton->setIconSize(QSize(chatSpinnerSide, chatSpinnerSide));
    // The spinner takes the icon's place while a test runs.
    m_spinner = new BusyIndicator(chatSpinnerSide, 2, m_testButton);
    m_spinner->setObjectName(u"testSpinner"_s);
    // Without an explicit hide it would appear together with the button.
    m_spinner->hide();
    // test() is a coroutine; the page is the context of its completion, and the callback is empty
    // because test() reports its result itself.
    connect(m_testButton, &QPushButton::clicked, this, [this] { QCoro::connect(test(), this, [] {}); });
    testRow->addWidget(m_testButton);
    testRow->addStretch(1);
    body->addLayout(testRow);
    // A form with an empty note, such as Telegram's, gets no label and so no gap at the bottom.
    if (!m_form.note.isEmpty()) {
        QLabel *note = SettingsCommon::caption(m_form.note, m_body);
        note->setObjectName(u"note"_s);
        QFont small = note->font();
        small.setPointSize(12);
        note->setFont(small);
        body->addWidget(note);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitledBorderContainer(content, m_form.title, {}, false, this));

    // The first refresh is the derived page's: its rules do not exist yet while this runs.
    connect(&settings, &SettingsController::changed, this, &ChatNotificationsPage::refresh);
}

// Brings the widgets in line with the stored settings. It runs after a change of any setting, and
// also from setTesting(), so it must leave alone what the user is typing. It asks the virtual
// testReady() and therefore may run only once the derived page is constructed.
void ChatNotificationsPage::refresh()
{
    const SettingsState &state = SettingsController::instance().state();
    const bool on = state.*(m_form.enabled);
    m_switch->setChecked(on);
    m_body->setVisible(on);
    for (int i = 0; i < m_rows.size(); ++i) {
        SettingTextRow *row = m_rows.at(i);
        const QString stored = state.*(m_form.fields.at(i).value);
        // Equal text is not set again, which would move the cursor for nothing. A row with an edit
        // still pending keeps its text, since the stored value is older than what was typed.
        if (row->text() != stored && !row->isPending()) {
            row->setValue(stored);
            // Puts the cursor behind the new text without selecting it.
            row->lineEdit()->end(false);
        }
    }
    m_testButton->setEnabled(testReady(state));
}

// Switches the test button between its normal and its running look. The flag is set first because
// the refresh() at the end asks testReady(), which takes the running test into account.
void ChatNotificationsPage::setTesting(bool testing)
{
    m_testing = testing;
    m_testButton->setText(testing ? m_form.testingText : m_form.testText);
    // An empty icon makes room for the spinner while the test runs.
    m_testButton->setIcon(testing ? QIcon() : m_form.testIcon);
    if (testing) {
        const int left = m_testButton->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, m_testButton);
        // Coordinates are the button's own. With a margin of 2 and a height of 30 the spinner goes
        // to x = 4 and y = (30 - 16) / 2 = 7. The place is worked out at each start, as the
        // button's height may have changed since the last one.
        m_spinner->move(std::max(4, left), (m_testButton->height() - chatSpinnerSide) / 2);
        m_spinner->raise();
    }
    m_spinner->setVisible(testing);
    refresh();
}

// When the address cannot be opened, it is shown instead, so the user can still go there by hand.
void ChatNotificationsPage::openGuide()
{
    const QString address = notifysettings::guideAddress(m_form.guidePath);
    if (!launchURL(address))
        SnackBar::show(this, address, chatSnackMs);
}

// Runs one connection test from click to result. The steps before the wait decide whether it
// starts at all; after the wait the page may no longer exist.
QCoro::Task<> ChatNotificationsPage::test()
{
    // Keeps a second call from starting another test while the first still waits.
    if (m_testing)
        co_return;
    // Flushed before the state is read, so that text typed just before the click takes part in the
    // test.
    for (SettingTextRow *row : std::as_const(m_rows))
        row->flush();
    // A copy on purpose: the settings may change during the wait, and the secrets removed from the
    // message must be those the test was run with.
    const SettingsState state = SettingsController::instance().state();
    // Asked before testReady(), because a refusal carries a reason to show while testReady() only
    // says no and ends the test silently.
    if (const std::optional<QString> reason = refusal(state)) {
        SnackBar::show(this, *reason, chatSnackMs, SnackBar::Tone::error);
        co_return;
    }
    if (!testReady(state))
        co_return;
    setTesting(true);
    // The page can be destroyed while the test waits. The pointer is then null, and no member may
    // be touched any more.
    QPointer<ChatNotificationsPage> self(this);
    const TestOutcome outcome = co_await runTest(state);
    if (!self)
        co_return;
    // The message may come from the service or its error, so the tokens used are taken out before
    // it reaches the screen.
    SnackBar::show(this, notifysettings::withoutSecrets(outcome.message, secrets(state)), chatSnackMs,
                   outcome.success ? SnackBar::Tone::success : SnackBar::Tone::error);
    // Also refreshes the page, which enables the button again if the settings still allow a test.
    setTesting(false);
}

namespace {

// The values are matched to the form by position alone. Many neighbours are plain texts, so two
// swapped ones would still compile and only show up on the page. The last value of each field row
// makes it a password row: here both tokens, but not the user ID.
ChatNotificationsPage::Form slackForm(const AppLocalizations *texts)
{
    return {
        u"SlackNotifications"_s,
        texts->slackRemoteControlTitle(),
        texts->slackRemoteControlEnable(),
        texts->slackRemoteControlDescription(),
        &SettingsState::slackNotifyEnabled,
        &SettingsController::updateSlackNotifyEnabled,
        texts->slackRemoteControlSetupGuide(),
        u"/support/tutorials/slack-remote-control"_s,
        {
            { u"slackAppToken"_s, texts->slackRemoteControlAppTokenLabel(), texts->slackRemoteControlAppTokenHelper(),
              &SettingsState::slackAppToken, &SettingsController::updateSlackAppToken, true },
            { u"slackBotToken"_s, texts->slackRemoteControlBotTokenLabel(), texts->slackRemoteControlBotTokenHelper(),
              &SettingsState::slackBotToken, &SettingsController::updateSlackBotToken, true },
            { u"slackUserId"_s, texts->slackRemoteControlUserIdLabel(), texts->slackRemoteControlUserIdHelper(),
              &SettingsState::slackUserId, &SettingsController::updateSlackUserId, false },
        },
        slackLogoIcon(),
        texts->slackRemoteControlSendTestMessage(),
        texts->slackRemoteControlTesting(),
        texts->slackRemoteControlNote(),
    };
}

// Only the bot token is a password row. The application ID is needed to register the commands; the
// test message itself goes out with the token and the user ID.
ChatNotificationsPage::Form discordForm(const AppLocalizations *texts)
{
    return {
        u"DiscordNotifications"_s,
        texts->discordRemoteControlTitle(),
        texts->discordRemoteControlEnable(),
        texts->discordRemoteControlDescription(),
        &SettingsState::discordNotifyEnabled,
        &SettingsController::updateDiscordNotifyEnabled,
        texts->discordRemoteControlSetupGuide(),
        u"/support/tutorials/discord-remote-control"_s,
        {
            { u"discordBotToken"_s, texts->discordRemoteControlBotTokenLabel(),
              texts->discordRemoteControlBotTokenHelper(), &SettingsState::discordBotToken,
              &SettingsController::updateDiscordBotToken, true },
            { u"discordUserId"_s, texts->discordRemoteControlUserIdLabel(), texts->discordRemoteControlUserIdHelper(),
              &SettingsState::discordUserId, &SettingsController::updateDiscordUserId, false },
            { u"discordApplicationId"_s, texts->discordRemoteControlApplicationIdLabel(),
              texts->discordRemoteControlApplicationIdHelper(), &SettingsState::discordApplicationId,
              &SettingsController::updateDiscordApplicationId, false },
        },
        AppIcons::icon(u"arrow_forward"_s, AppTheme::current().primary),
        texts->discordRemoteControlSendTestMessage(),
        texts->discordRemoteControlTesting(),
        texts->discordRemoteControlTip(),
    };
}

// The empty last value means that this page has no note under the test button.
ChatNotificationsPage::Form telegramForm(const AppLocalizations *texts)
{
    return {
        u"TelegramNotifications"_s,
        texts->telegramRemoteControlTitle(),
        texts->telegramRemoteControlEnable(),
        texts->telegramRemoteControlDescription(),
        &SettingsState::telegramNotifyEnabled,
        &SettingsController::updateTelegramNotifyEnabled,
        texts->telegramRemoteControlSetupGuide(),
        u"/support/tutorials/telegram-remote-control"_s,
        {
            { u"telegramToken"_s, texts->telegramRemoteControlBotTokenLabel(),
              texts->telegramRemoteControlBotFatherHelper(), &SettingsState::telegramToken,
              &SettingsController::updateTelegramToken, true },
            { u"telegramChatId"_s, texts->telegramRemoteControlChatIdLabel(),
              texts->telegramRemoteControlChatIdHelper(), &SettingsState::telegramChatId,
              &SettingsController::updateTelegramChatId, false },
        },
        AppIcons::icon(u"arrow_forward"_s, AppTheme::current().primary),
        texts->telegramRemoteControlSendTestMessage(),
        texts->telegramRemoteControlTesting(),
        {},
    };
}

} // namespace

// The texts are looked up from the parent, because the form is built before the base class and
// this page is not yet a widget that could be asked. The Discord and Telegram pages do the same.
SlackNotifications::SlackNotifications(QWidget *parent)
    : ChatNotificationsPage(slackForm(AppLocalizations::of(parent)), parent)
{
    refresh();
}

bool SlackNotifications::testReady(const SettingsState &state) const
{
    return notifysettings::slackTestReady(state, isTesting());
}

// The state is taken by value: a coroutine keeps its own copy of such a parameter, so it stays
// valid across the wait whatever becomes of the caller's.
QCoro::Task<ChatNotificationsPage::TestOutcome> SlackNotifications::runTest(SettingsState state)
{
    // Texts are read before the wait: the page may be gone after it.
    const QString succeeded = AppLocalizations::of(this)->slackRemoteControlTestSuccess();
    const QString failed = AppLocalizations::of(this)->slackRemoteControlTestFailure();
    const ConnectionTestResult result
        = co_await SlackService::testConnection(state.slackAppToken, state.slackBotToken, state.slackUserId);
    // A message from the service wins, whether the test succeeded or not; the page's own text only
    // fills in for an empty one. A success with no message gives the success text, a failure with
    // "invalid_auth" gives "invalid_auth".
    co_return TestOutcome { result.success,
                            !result.message.isEmpty() ? result.message
                                : result.success      ? succeeded
                                                      : failed };
}

// The user ID is left out, so it may appear in a message.
QStringList SlackNotifications::secrets(const SettingsState &state) const
{
    return { state.slackAppToken, state.slackBotToken };
}

DiscordNotifications::DiscordNotifications(QWidget *parent)
    : ChatNotificationsPage(discordForm(AppLocalizations::of(parent)), parent)
{
    refresh();
}

bool DiscordNotifications::testReady(const SettingsState &state) const
{
    return notifysettings::discordTestReady(state, isTesting());
}

// Waits twice, and the page may go during either wait, so both texts are read up front and no
// member is used afterwards.
QCoro::Task<ChatNotificationsPage::TestOutcome> DiscordNotifications::runTest(SettingsState state)
{
    const QString succeeded = AppLocalizations::of(this)->discordRemoteControlTestSuccess();
    const QString failed = AppLocalizations::of(this)->discordRemoteControlTestFailure();
    // The commands are registered first so that they answer once the test message arrives; whether Discord
    // took them does not decide the test.
    co_await DiscordService::registerCommands(state.discordApplicationId, state.discordBotToken);
    const ConnectionTestResult result
        = co_await DiscordService::testConnection(state.discordBotToken, state.discordUserId);
    // As on the Slack page, the service's own message comes before the prepared texts.
    co_return TestOutcome { result.success,
                            !result.message.isEmpty() ? result.message
                                : result.success      ? succeeded
                                                      : failed };
}

QStringList DiscordNotifications::secrets(const SettingsState &state) const
{
    return { state.discordBotToken };
}

TelegramNotifications::TelegramNotifications(QWidget *parent)
    : ChatNotificationsPage(telegramForm(AppLocalizations::of(parent)), parent)
{
    refresh();
}

// Looks at no field, so the button stays usable with empty ones and a click gets the explanation
// from refusal() instead of a disabled button.
bool TelegramNotifications::testReady(const SettingsState &) const
{
    return !isTesting();
}

// Both values are needed, and one made only of blanks counts as empty: a token with a chat ID of "
// " is refused before anything is sent.
std::optional<QString> TelegramNotifications::refusal(const SettingsState &state) const
{
    if (state.telegramToken.trimmed().isEmpty() || state.telegramChatId.trimmed().isEmpty())
        return AppLocalizations::of(this)->telegramRemoteControlTokenChatIdRequired();
    return std::nullopt;
}

QCoro::Task<ChatNotificationsPage::TestOutcome> TelegramNotifications::runTest(SettingsState state)
{
    const QString succeeded = AppLocalizations::of(this)->telegramRemoteControlTestSuccess();
    const QString failedPrefix = AppLocalizations::of(this)->telegramRemoteControlSendFailurePrefix();
    const TelegramSendResult result = co_await TelegramService::sendTestTelegram(state);
    // Unlike on the other two pages, a success always shows the page's own text. A failure joins
    // prefix and message with a blank: "Failed:" and "chat not found" become "Failed: chat not
    // found".
    co_return TestOutcome { result.success, result.success ? succeeded : failedPrefix + u' ' + result.message };
}

// The token is the one password field of this page; the chat ID is not removed from messages.
QStringList TelegramNotifications::secrets(const SettingsState &state) const
{
    return { state.telegramToken };
}
