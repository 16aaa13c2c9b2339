/*
 * Loads feature topics from the forum and shows them as a list, most votes first. The work is in
 * two stages: the first show event fetches the topics and builds rows with a placeholder text,
 * then a delayed check fetches the full text of those rows that are in view. showState() chooses
 * between the progress, message and list pages and has to run after the state it reads has
 * changed. m_features is the data and m_rows finds the tile of a topic by its id. m_loadSerial
 * marks replies that belong to an earlier load, and m_requested keeps a body from being fetched
 * twice.
 */
#include "view/infoview/InfoViewFeaturesTab.h"

#include "controller/ForumData.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// loadFeatures() leaves out topics whose title begins with this mark.
const QString pinMark = u"\U0001F4CC"_s;
constexpr int openFailedNoticeMs = 4000;

// A label that reports a click with the primary button.
class ClickableLabel : public QLabel
{
public:
    ClickableLabel(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent)
        , m_onClick(std::move(onClick))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Reacts to the release and just while the pointer is still over the label, so a press can
        // be called off by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QLabel *featuresPlainLabel(const QString &text, const QString &role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Forum text is never read as markup.
    label->setTextFormat(Qt::PlainText);
    // Read by the style sheet, which takes the text colour from it.
    label->setProperty("role", role);
    return label;
}

// A small count with an icon: 24 px icon, 4 px gap, the number, in the muted text colour.
QWidget *infoStat(const QString &icon, int count, const QString &tooltip, const QString &name, QWidget *parent)
{
    auto *stat = new QWidget(parent);
    stat->setObjectName(name);
    stat->setToolTip(tooltip);
    auto *row = new QHBoxLayout(stat);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *picture = new QLabel(stat);
    picture->setTextFormat(Qt::PlainText);
    // The pixmap is drawn once in the theme's colour of this moment and does not follow a later
    // change, so changeEvent() builds the rows again. The device pixel ratio keeps it sharp on
    // scaled screens.
    picture->setPixmap(AppIcons::pixmap(icon, 24, AppTheme::current().onSurfaceVariant, stat->devicePixelRatioF()));
    picture->setFixedSize(24, 24);
    row->addWidget(picture);
    auto *number = featuresPlainLabel(QString::number(count), u"onSurfaceVariant"_s, stat);
    number->setObjectName(name + u"Count"_s);
    row->addWidget(number);
    return stat;
}

// One row: the title as a link with the description below it, then the votes and the replies.
QWidget *featureTile(const UpcomingFeature &feature, std::function<void()> onOpen, QWidget *parent)
{
    auto *tile = new QWidget(parent);
    tile->setObjectName(u"feature_"_s + QString::number(feature.id));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    auto *title = new ClickableLabel(feature.title, std::move(onOpen), tile);
    title->setObjectName(u"featureTitle"_s);
    // The title is forum text too and does not come from featuresPlainLabel(), so markup is
    // switched off here as well.
    title->setTextFormat(Qt::PlainText);
    title->setProperty("role", u"link"_s);
    title->setCursor(Qt::PointingHandCursor);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setUnderline(true);
    title->setFont(titleFont);
    text->addWidget(title);
    auto *body = featuresPlainLabel(feature.bodyLoaded ? feature.truncatedBody()
                                                       : AppLocalizations::of(parent)->featureLoadingDescription(),
                                    u"caption"_s, tile);
    // replaceFeature() finds the label by this name when the full text arrives, so the two must
    // stay the same.
    body->setObjectName(u"featureBody"_s);
    body->setWordWrap(true);
    text->addWidget(body);
    row->addLayout(text, 1);
    row->addSpacing(16);
    row->addWidget(infoStat(u"arrow_circle_up"_s, feature.votes, AppLocalizations::of(parent)->featureVotes(),
                            u"featureVotes"_s, tile),
                   0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(infoStat(u"chat_bubble"_s, feature.replies, AppLocalizations::of(parent)->featureReplies(),
                            u"featureReplies"_s, tile),
                   0, Qt::AlignTop);
    return tile;
}

QWidget *divider(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setFixedHeight(24);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    layout->addWidget(line, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

InfoViewFeaturesTab::InfoViewFeaturesTab(QWidget *parent)
    : QWidget(parent)
    , m_forum(new ForumData(ForumData::configuredBaseUrl(), this))
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , m_pages(new QStackedLayout(this))
    , m_progress(new QWidget(this))
    , m_messagePage(new QWidget(this))
    , m_message(featuresPlainLabel(QString(), u"onSurfaceVariant"_s, m_messagePage))
    , m_retry(new QPushButton(AppLocalizations::of(parent)->retry(), m_messagePage))
    , m_scroll(new QScrollArea(this))
    , m_listHost(new QWidget)
    , m_list(new QVBoxLayout(m_listHost))
{
    setObjectName(u"featuresTab"_s);

    auto *progressLayout = new QVBoxLayout(m_progress);
    auto *bar = new QProgressBar(m_progress);
    bar->setObjectName(u"featuresProgress"_s);
    // An empty range makes the bar show activity without a percentage, as the length of the load
    // is unknown.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);

    auto *messageLayout = new QVBoxLayout(m_messagePage);
    messageLayout->setContentsMargins(24, 0, 24, 0);
    messageLayout->addStretch(1);
    m_message->setObjectName(u"featuresMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    messageLayout->addWidget(m_message);
    messageLayout->addSpacing(12);
    m_retry->setObjectName(u"featuresRetry"_s);
    m_retry->setProperty("role", u"textButton"_s);
    m_retry->setCursor(Qt::PointingHandCursor);
    messageLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    messageLayout->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, &InfoViewFeaturesTab::reload);

    m_scroll->setObjectName(u"featuresList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, so long titles and texts wrap; that is why no
    // horizontal scroll bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContentsMargins(16, 8, 16, 16);
    m_list->setSpacing(0);
    m_scroll->setWidget(m_listHost);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &InfoViewFeaturesTab::scheduleVisibleCheck);
    // The range changes when rows are added or a loaded text makes one taller. Other rows then
    // move in or out of view without any scrolling, so the check is needed here too.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &InfoViewFeaturesTab::scheduleVisibleCheck);

    m_pages->addWidget(m_progress);
    m_pages->addWidget(m_messagePage);
    m_pages->addWidget(m_scroll);
    showState();
}

InfoViewFeaturesTab::~InfoViewFeaturesTab() = default;

void InfoViewFeaturesTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The forum is not contacted until the tab is first shown. Later shows keep the loaded list
    // and just check for rows that still lack their text.
    if (!m_started) {
        m_started = true;
        if (m_forum->isConfigured())
            reload();
        else
            showState();
    }
    scheduleVisibleCheck();
}

void InfoViewFeaturesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleVisibleCheck();
}

void InfoViewFeaturesTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The counts' icons are drawn in the theme's colour.
    if (event->type() == QEvent::PaletteChange && !m_features.isEmpty())
        rebuildList();
    if (event->type() == QEvent::LanguageChange) {
        m_retry->setText(AppLocalizations::of(this)->retry());
        if (!m_features.isEmpty())
            rebuildList();
        // Before the first show there is no load whose state could need new words; showEvent()
        // sets the page then.
        if (m_started)
            showState();
    }
}

// Used for the first load and by the Retry button. Starting it while another load runs is allowed:
// the newer serial makes the older one drop its result.
void InfoViewFeaturesTab::reload()
{
    QCoro::connect(loadFeatures(), this, [] {});
}

// The order of the tests matters. A missing forum setup comes before everything else, and a
// running load hides an older list or message. An empty list counts as "none yet" just when no
// load is running and no error is set. Retry is offered for errors alone.
void InfoViewFeaturesTab::showState()
{
    if (!m_forum->isConfigured()) {
        m_message->setText(AppLocalizations::of(this)->featureNoForum());
        m_message->setProperty("role", u"onSurfaceVariant"_s);
        m_retry->hide();
        m_pages->setCurrentWidget(m_messagePage);
    } else if (m_loading) {
        m_pages->setCurrentWidget(m_progress);
    } else if (!m_error.isEmpty()) {
        m_message->setText(m_error);
        m_message->setProperty("role", u"error"_s);
        m_retry->show();
        m_pages->setCurrentWidget(m_messagePage);
    } else if (m_features.isEmpty()) {
        m_message->setText(AppLocalizations::of(this)->featureNoneYet());
        m_message->setProperty("role", u"onSurfaceVariant"_s);
        m_retry->hide();
        m_pages->setCurrentWidget(m_messagePage);
    } else {
        m_pages->setCurrentWidget(m_scroll);
    }
    // The role decides the colour through the style sheet, which reads it when the style is polished.
    m_message->style()->unpolish(m_message);
    m_message->style()->polish(m_message);
}

QCoro::Task<> InfoViewFeaturesTab::loadFeatures()
{
    const QPointer<InfoViewFeaturesTab> self(this);
    // If load 1 is still waiting when load 2 starts, the reply to load 1 finds 1 != 2 and returns.
    // It leaves m_loading set, because load 2 is still under way.
    const quint64 serial = ++m_loadSerial;
    m_loading = true;
    m_error.clear();
    showState();
    const ForumTopicsResult result = co_await m_forum->fetchFeatureTopics();
    // The pointer is tested first: once the widget is gone, reading m_loadSerial would touch freed
    // memory.
    if (!self || serial != m_loadSerial)
        co_return;
    m_loading = false;
    if (!result.ok()) {
        m_error = result.error;
        // A failed load also empties the list, so rows of an earlier load do not remain behind the
        // error message.
        m_features.clear();
        rebuildList();
        showState();
        Q_EMIT loadFinished();
        co_return;
    }
    QList<UpcomingFeature> features;
    m_excerpts.clear();
    for (const ForumTopicSummary &topic : result.topics) {
        // Leading spaces are removed from a copy for the test alone, so a pin mark after spaces is
        // still found. The row shows the title as the forum gave it.
        QString title = topic.title;
        while (!title.isEmpty() && title.front().isSpace())
            title.remove(0, 1);
        if (title.startsWith(pinMark) || topic.hasAcceptedAnswer)
            continue;
        // Kept as a substitute in case fetching the full text fails.
        m_excerpts.insert(topic.id, topic.excerpt);
        features << UpcomingFeature { topic.id, topic.title, QString(), topic.votes, topic.replies, topic.url, false };
    }
    // Stable, so topics with equal votes keep the forum's order: votes of 5, 9, 5 become 9 and
    // then the two fives as they came.
    std::stable_sort(features.begin(), features.end(),
                     [](const UpcomingFeature &a, const UpcomingFeature &b) { return a.votes > b.votes; });
    // The new entries start without their text, so their ids must be free to be requested again.
    // This has to happen before the visible check is scheduled.
    m_requested.clear();
    m_features = features;
    rebuildList();
    showState();
    scheduleVisibleCheck();
    Q_EMIT loadFinished();
}

// Replaces all tiles from m_features. Texts that are already loaded are kept in the entries, so a
// change of theme or language does not fetch them again.
void InfoViewFeaturesTab::rebuildList()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        // Deleted at once, so this must not be called from a tile's own click handler.
        if (item->widget())
            delete item->widget();
        delete item;
    }
    // The map still refers to the tiles just deleted, so it is emptied before new ones are added.
    m_rows.clear();
    for (qsizetype i = 0; i < m_features.size(); ++i) {
        const UpcomingFeature &feature = m_features.at(i);
        if (i > 0)
            m_list->addWidget(divider(m_listHost));
        // The click handler keeps the id, not the entry: m_features is replaced when a text
        // arrives, and a reference into the old list would not stay valid. The entry is looked up
        // at the click, and an id no longer listed does nothing.
        const qint64 id = feature.id;
        QWidget *tile = featureTile(
            feature,
            [this, id] {
                for (const UpcomingFeature &candidate : std::as_const(m_features)) {
                    if (candidate.id == id) {
                        openFeature(candidate);
                        return;
                    }
                }
            },
            m_listHost);
        m_rows.insert(id, tile);
        m_list->addWidget(tile);
    }
    // Takes up the spare height, so a short list stays at the top with its rows at their natural
    // size.
    m_list->addStretch(1);
}

// Joins many scroll, resize and range signals into one check. The zero timer lets the current
// event finish first, so positions are not read in the middle of a change.
void InfoViewFeaturesTab::scheduleVisibleCheck()
{
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check runs, so a request made during it schedules another one.
        m_checkScheduled = false;
        updateVisibleItems();
    });
}

void InfoViewFeaturesTab::updateVisibleItems()
{
    // Nothing is fetched while the tab is hidden or another page is in front, as no row is in view
    // then.
    if (m_features.isEmpty() || !m_scroll->isVisible() || m_pages->currentWidget() != m_scroll)
        return;
    QWidget *viewport = m_scroll->viewport();
    const int top = 0;
    const int bottom = viewport->height();
    // A copy is walked because loadTopicBody() starts at once: if a fetch finished without
    // waiting, it would replace m_features during the loop.
    const QList<UpcomingFeature> features = m_features;
    for (const UpcomingFeature &feature : features) {
        if (m_requested.contains(feature.id) || feature.bodyLoaded)
            continue;
        QWidget *row = m_rows.value(feature.id);
        if (!row || !row->isVisible() || row->height() <= 0)
            continue;
        // Positions are relative to the viewport, whose top is 0. In a viewport 300 high, a row
        // from -40 to 20 is partly in view and is fetched; one that starts at 310 waits until it
        // is scrolled closer.
        const int rowTop = row->mapTo(viewport, QPoint(0, 0)).y();
        const int rowBottom = rowTop + row->height();
        if (rowBottom >= top && rowTop <= bottom)
            QCoro::connect(loadTopicBody(feature.id), this, [] {});
    }
}

QCoro::Task<> InfoViewFeaturesTab::loadTopicBody(qint64 topicId)
{
    if (m_requested.contains(topicId))
        co_return;
    // Marked before the wait, so checks that run meanwhile skip this topic. The mark stays after a
    // failure too, so a failed text is not requested again until the whole list is reloaded.
    m_requested.insert(topicId);
    const QPointer<InfoViewFeaturesTab> self(this);
    const quint64 serial = m_loadSerial;
    const ForumTopicBodyResult result = co_await m_forum->fetchTopicBody(topicId);
    // A body for a list that Retry has replaced since is dropped.
    if (!self || serial != m_loadSerial)
        co_return;
    applyTopicBody(topicId, result);
    Q_EMIT bodyFetchFinished(topicId);
}

// Puts a fetched text into its entry. After an error the excerpt from the topic list takes its
// place; with no excerpt, or with an empty text, the row stays as it was.
void InfoViewFeaturesTab::applyTopicBody(qint64 topicId, const ForumTopicBodyResult &result)
{
    const auto found = std::find_if(m_features.cbegin(), m_features.cend(),
                                    [topicId](const UpcomingFeature &feature) { return feature.id == topicId; });
    if (found == m_features.cend())
        return;
    if (!result.error.isEmpty()) {
        const QString excerpt = m_excerpts.value(topicId);
        if (!excerpt.isEmpty())
            replaceFeature(found->copyWith(excerpt));
        return;
    }
    if (!result.body || result.body->isEmpty())
        return;
    replaceFeature(found->copyWith(*result.body));
}

void InfoViewFeaturesTab::replaceFeature(const UpcomingFeature &feature)
{
    // The data is updated as well as the label, because the next rebuildList() draws from the
    // data. Changing the one label in place keeps the other tiles, and a taller row reaches the
    // visible check through the scroll range.
    QList<UpcomingFeature> features = m_features;
    for (UpcomingFeature &entry : features) {
        if (entry.id == feature.id)
            entry = feature;
    }
    m_features = features;
    if (QWidget *row = m_rows.value(feature.id)) {
        if (auto *body = row->findChild<QLabel *>(u"featureBody"_s))
            body->setText(feature.bodyLoaded ? feature.truncatedBody()
                                             : AppLocalizations::of(this)->featureLoadingDescription());
    }
}

void InfoViewFeaturesTab::openFeature(const UpcomingFeature &feature)
{
    // A missing opener and one that returns false are treated alike: the user is told through the
    // notice signal, which InfoView shows in its snack bar.
    if (!m_openUrl || !m_openUrl(QUrl(feature.url)))
        Q_EMIT notice(AppLocalizations::of(this)->featureOpenFailed(), openFailedNoticeMs);
}
