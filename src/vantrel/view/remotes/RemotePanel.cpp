/*
 * Draws one remote as a card or a list row and carries out open, edit and delete for it. The
 * constructor lays out the parts and shows a busy sign, loadAbout() asks for the usage, and
 * showAbout() replaces whatever stands in m_usage with the result. A grid card that changes width
 * recomputes m_metrics and draws the kept m_about and m_failure again. The iCloud card makes no
 * such request; in the grid it holds a small widget that follows the sync. The panel can be
 * destroyed during any wait, for example by the manager's rebuild, so resumed code tests a
 * QPointer before it touches members.
 */
#include "view/remotes/RemotePanel.h"

#include "config/RemoteIcons.h"
#include "config/RemoteProviderInfo.h"
#include "controller/UsageDataCollector.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/icloud/ICloudRemoteAdapter.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/ICloudPhotoCacheDb.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"
#include "util/Global.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/RemoteIconImage.h"
#include "view/components/SharedDialogs.h"
#include "view/components/SnackBar.h"
#include "view/remotes/RemoteAddDialog.h"
#include "view/remotes/RemoteFormRules.h"

#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each colour serves both the ring's slice and the size in the legend line, which is how a reader
// matches the two.
const QColor kUsedColour(0x80, 0xB9, 0xE2);
const QColor kFreeColour(0xAC, 0xAC, 0xAC);
const QColor kOtherColour(0xAF, 0xCF, 0x3C);
// The usage ring's least size, on a card with little room.
constexpr int kLeastChartSize = 56;

// A provider that is set goes to the icon lookup as its catalogue display name, an unset one as
// empty text. When the path yields no image, the local icon stands in.
QImage remotePanelIcon(const RemoteItem &item, int size)
{
    QString provider = item.provider.value_or(QString());
    if (!provider.isEmpty())
        provider = getRemoteProviderInfoByName(provider).displayName;
    const QString path = RemoteIcons::iconPath(item.remoteName, item.remoteType, item.isLocal, provider);
    const QImage image = RemoteIconImage::image(path, size);
    return image.isNull() ? RemoteIconImage::localImage(size) : image;
}

// The iCloud Photos card's figure in place of the usage chart: while a sync runs, a spinner over how many
// photos it has stored (of how many, once the library's count is known); otherwise how many photos the
// cache holds, read again at each step of the sync progress.
class ICloudCardStatus : public QWidget
{
public:
    ICloudCardStatus(int fontSize, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"iCloudStatus"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_busy = new BusyIndicator(20, 2, this);
        m_text = new QLabel(this);
        m_text->setObjectName(u"iCloudStatusText"_s);
        m_text->setAlignment(Qt::AlignCenter);
        QFont font = m_text->font();
        // A pixel size must be greater than zero; 6 is the floor for small cards.
        font.setPixelSize(std::max(6, fontSize));
        m_text->setFont(font);
        column->addWidget(m_busy, 0, Qt::AlignCenter);
        column->addSpacing(8);
        column->addWidget(m_text, 0, Qt::AlignCenter);
        ICloudProvider &provider = ICloudProvider::instance();
        connect(&provider, &ICloudProvider::syncStateChanged, this, [this] { showState(); });
        connect(&provider, &ICloudProvider::syncProgressChanged, this, [this] { readCount(); });
        // The count starts at 0, so outside a sync the card says "Not measured" until readCount()
        // has its answer.
        showState();
        readCount();
    }

private:
    // With 120 photos stored, a total of 500 shows both numbers, while a total of 0 shows 120
    // alone. Outside a sync the text comes from m_count, and a count of 0 reads "Not measured".
    void showState()
    {
        const AppLocalizations *texts = AppLocalizations::of(this);
        const ICloudSyncState state = ICloudProvider::instance().syncState();
        m_busy->setVisible(state.isSyncing);
        if (state.isSyncing) {
            m_text->setText(state.totalCount >= 1 ? texts->iCloudCardSyncingOfTotal(state.syncedCount, state.totalCount)
                                                  : texts->iCloudCardSyncing(state.syncedCount));
        } else {
            m_text->setText(m_count < 1 ? texts->notMeasured() : texts->iCloudCardPhotos(m_count));
        }
    }

    // Runs at each progress step although a running sync shows the provider's own figures: m_count
    // is then up to date when the sync ends and showState() turns to it.
    QCoro::Task<> readCount()
    {
        QPointer<ICloudCardStatus> self(this);
        const DbResult<qint64> count = co_await ICloudPhotoCacheDb::instance().getSyncedCount();
        if (!self)
            co_return;
        // A failed read keeps the last count.
        if (count)
            m_count = count.valueOr(0);
        showState();
    }

    BusyIndicator *m_busy = nullptr;
    QLabel *m_text = nullptr;
    qint64 m_count = 0;
};

} // namespace

// The item and the callback are taken by value and kept for the panel's life. The panel index
// names the explorer panel that open() adds its tab to.
RemotePanel::RemotePanel(RemoteItem remoteItem, std::function<void()> onChanged, bool isFromExplorer, int panelIndex,
                         RemoteViewMode viewMode, QWidget *parent)
    : QFrame(parent)
    , m_item(std::move(remoteItem))
    , m_onChanged(std::move(onChanged))
    , m_isFromExplorer(isFromExplorer)
    , m_panelIndex(panelIndex)
    , m_viewMode(viewMode)
{
    setObjectName(u"remotePanel_"_s + m_item.remoteName);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const bool grid = viewMode == RemoteViewMode::grid;
    // Until the card is given its width it is laid out for the width it usually has.
    m_metrics = remoteform::cardMetrics(isFromExplorer ? 180 : 260);

    m_icon = new QLabel(this);
    m_name = new QLabel(this);
    QLabel *name = m_name;
    name->setObjectName(u"remoteName"_s);
    // A name that looks like markup is shown as typed instead of being rendered.
    name->setTextFormat(Qt::PlainText);
    // The label may be cut to fit the card, so the full remote name stays readable here.
    name->setToolTip(m_item.remoteName);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    name->setFont(nameFont);
    m_type = new QLabel(m_item.remoteType, this);
    QLabel *type = m_type;
    type->setObjectName(u"remoteType"_s);
    // The text colour is the label's own at 60 percent opacity, so it is derived from the palette
    // in force rather than fixed.
    QPalette dimmed = type->palette();
    QColor dim = dimmed.color(QPalette::WindowText);
    dim.setAlphaF(0.6);
    dimmed.setColor(QPalette::WindowText, dim);
    type->setPalette(dimmed);
    QLabel *icon = m_icon;

    m_usage = new QWidget(this);
    m_usage->setObjectName(u"usage"_s);
    m_usageLayout = new QVBoxLayout(m_usage);
    m_usageLayout->setContentsMargins(0, 0, 0, 0);

    auto *openButton = new CustomFilledButton(
        texts->open(), [this] { open(); }, true, this);
    openButton->setObjectName(u"openRemote"_s);
    // The shared dialog button's style pads 18 px on each side inside a 1 px border.
    openButton->setMinimumWidth(openButton->fontMetrics().horizontalAdvance(openButton->text()) + 2 * 18 + 2 + 2);
    // Both stay null on an explorer card and are set together otherwise, so the list layout's test
    // of editButton covers deleteButton too.
    QPushButton *editButton = nullptr;
    QPushButton *deleteButton = nullptr;
    if (!isFromExplorer) {
        editButton = new QPushButton(texts->edit(), this);
        editButton->setObjectName(u"editRemote"_s);
        // The iCloud remote cannot be edited here but can be deleted: deleteRemote() has a branch
        // of its own for it.
        editButton->setEnabled(!isICloud());
        connect(editButton, &QPushButton::clicked, this, &RemotePanel::edit);
        deleteButton = new QPushButton(texts->delete_(), this);
        deleteButton->setObjectName(u"deleteRemote"_s);
        connect(deleteButton, &QPushButton::clicked, this, [this] { deleteRemote(); });
    }

    setFrameShape(QFrame::StyledPanel);
    if (grid) {
        auto *column = new QVBoxLayout(this);
        auto *head = new QHBoxLayout;
        head->addWidget(icon);
        auto *names = new QVBoxLayout;
        names->addWidget(name);
        names->addWidget(type);
        head->addLayout(names, 1);
        column->addLayout(head);
        // The stretch of 1 hands the card's spare height to the usage area, between the names and
        // the buttons.
        column->addWidget(m_usage, 1, Qt::AlignCenter);
        auto *buttons = new QHBoxLayout;
        if (isFromExplorer) {
            openButton->setMinimumSize(50, 30);
            buttons->addWidget(openButton, 0, Qt::AlignCenter);
        } else {
            buttons->addWidget(editButton);
            buttons->addWidget(deleteButton);
            buttons->addSpacing(20);
            buttons->addWidget(openButton);
        }
        column->addLayout(buttons);
        setMinimumSize(isFromExplorer ? 170 : 250, isFromExplorer ? 150 : 250);
        applyCardMetrics();
    } else {
        // resizeEvent() skips list rows, so this is their single pass for icon, fonts and the
        // shortened name.
        applyCardMetrics();
        auto *line = new QHBoxLayout(this);
        auto *remoteColumn = new QHBoxLayout;
        remoteColumn->addWidget(icon);
        auto *names = new QVBoxLayout;
        names->addWidget(name);
        names->addWidget(type);
        remoteColumn->addSpacing(8);
        remoteColumn->addLayout(names, 1);
        line->addLayout(remoteColumn, 3);
        // This width, the stretches 3 and 4 and the spacing of 120 are repeated by the header row
        // in RemoteManagerDialog::rebuild().
        m_usage->setFixedWidth(150);
        line->addWidget(m_usage);
        auto *buttons = new QHBoxLayout;
        buttons->addSpacing(120);
        buttons->addWidget(openButton);
        if (editButton) {
            buttons->addWidget(editButton);
            buttons->addWidget(deleteButton);
        }
        buttons->addStretch(1);
        line->addLayout(buttons, 4);
    }

    // showAbout() looks at the remote type before its arguments, so the empty values passed here
    // are not read as a missing answer.
    if (isICloud()) {
        showAbout(std::nullopt, QString());
    } else {
        auto *busy
            = m_viewMode == RemoteViewMode::grid ? static_cast<QWidget *>(new BusyIndicator(30, 3, m_usage)) : [this] {
                  auto *bar = new QProgressBar(m_usage);
                  // An empty range makes the bar show movement without a value while the answer is
                  // awaited.
                  bar->setRange(0, 0);
                  bar->setFixedSize(150, 7);
                  bar->setTextVisible(false);
                  return bar;
              }();
        m_usageLayout->addWidget(busy, 0, Qt::AlignCenter);
        // Comes after the busy sign is in the layout, because showAbout() removes what it finds
        // there; a sign added later would stay beside the figures.
        loadAbout();
    }
}

bool RemotePanel::isICloud() const
{
    return m_item.remoteType == kICloudRemoteType;
}

// Only a grid card's new width matters. A change of height alone is left to the layout, which
// spares loading the icon and building the chart again.
void RemotePanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (m_viewMode != RemoteViewMode::grid || width() == m_laidOutWidth)
        return;
    // Kept for the comparison below: when the new width gives equal metrics, the usage area stays
    // as it is.
    const remoteform::CardMetrics before = m_metrics;
    m_metrics = remoteform::cardMetrics(width());
    applyCardMetrics();
    // The usage lines and the photo count take the card's font size too; a request still running
    // shows them when it answers.
    if (!(m_metrics == before) && !m_loading)
        showAbout(m_about, m_failure);
}

// Applies m_metrics to the icon, name and type; the usage area takes its sizes separately in
// showAbout().
void RemotePanel::applyCardMetrics()
{
    // resizeEvent() compares against this and skips a width already laid out.
    m_laidOutWidth = width();
    // Until a layout or a resize has set the geometry, width() is just Qt's default for a new
    // widget, so the usual card widths stand in: 180 in the explorer, 260 in the manager.
    const int cardWidth = testAttribute(Qt::WA_Resized) ? width() : (m_isFromExplorer ? 180 : 260);
    // An explorer card's icon grows with the scale, cut to whole pixels: 1.25 gives 30. The other
    // two sizes are fixed.
    const int iconSize = m_viewMode == RemoteViewMode::list ? 28 : m_isFromExplorer ? int(24 * m_metrics.scale) : 32;
    m_icon->setPixmap(QPixmap::fromImage(remotePanelIcon(m_item, iconSize)));
    QFont nameFont = m_name->font();
    // With a font size of 14 and a scale of 1, the name gets 16 px and the type 14 px.
    nameFont.setPixelSize(int((m_metrics.fontSize + 2) * m_metrics.scale));
    m_name->setFont(nameFont);
    // The name gets two thirds of the card: 171 px of 260, or 118 px of 180. It is measured in the
    // font set just above, so the font has to be ready first. A display name takes precedence over
    // the remote's name.
    m_name->setText(QFontMetrics(nameFont).elidedText(m_item.displayName.value_or(m_item.remoteName), Qt::ElideRight,
                                                      int(cardWidth * 0.66)));
    QFont typeFont = m_type->font();
    typeFont.setPixelSize(std::max(6, int(m_metrics.fontSize * m_metrics.scale)));
    m_type->setFont(typeFont);
}

// Asks for the remote's usage and hands the answer to showAbout(). A timeout counts as no figures
// and reads "Not measured".
QCoro::Task<> RemotePanel::loadAbout()
{
    QPointer<RemotePanel> self(this);
    // Holds resizeEvent() back from showAbout() during the request, which would otherwise replace
    // the busy sign with the figures of before, or with "Not measured" when there are none.
    m_loading = true;
    const RemoteAboutAnswer answer = co_await API::fetchRemoteAbout(m_item.remoteName);
    if (!self)
        co_return;
    m_loading = false;
    if (answer.timeoutError) {
        showAbout(std::nullopt, QString());
    } else {
        showAbout(answer.about, QString());
    }
}

// Builds one line of dot, label and size, owned by m_usage but not yet in its layout; the caller
// places it. The object name's prefix "legend_" is what legendTexts() searches for.
QWidget *RemotePanel::legendLine(const QString &key, const QString &label, qint64 bytes, const QColor &colour, int size,
                                 double scale)
{
    auto *line = new QWidget(m_usage);
    line->setObjectName(u"legend_"_s + key);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto *dot = new QLabel(line);
    // A size of 14 gives a dot of 12 px; the floor of 2 keeps the pixmap from being empty.
    const int diameter = std::max(2, size - 2);
    QPixmap pixmap(diameter, diameter);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(pixmap.rect());
    }
    dot->setPixmap(pixmap);
    auto *text = new QLabel(label, line);
    auto *value = new QLabel(FileSizeFormatter::readableFileSize(double(bytes)), line);
    value->setObjectName(u"legendValue"_s);
    QFont font = text->font();
    font.setPixelSize(std::max(6, int(size * scale)));
    text->setFont(font);
    value->setFont(font);
    QPalette palette = value->palette();
    palette.setColor(QPalette::WindowText, colour);
    value->setPalette(palette);
    // The whole line as one text, label, colon and size, so that legendTexts() need not look into
    // the child labels.
    line->setProperty("legendText", QString(label + u": "_s + value->text()));
    row->addWidget(dot);
    row->addSpacing(5);
    row->addWidget(text, 1);
    row->addWidget(value);
    // The line keeps its own width where its words fit and widens where a language's words are longer
    // (Japanese "使用済み" beside a size at a card's larger fonts): a card is wider than its lines.
    line->setFixedWidth(std::max(int(130 * scale), line->sizeHint().width()));
    return line;
}

// Empties the usage area and fills it for the remote type, the view mode and the figures at hand.
// It can be called again at any time with the same values, which is how a resize redraws the card.
void RemotePanel::showAbout(const std::optional<RemoteAbout> &about, const QString &failure)
{
    // resizeEvent() passes m_about and m_failure themselves by reference. Clearing either member
    // before this point would clear the argument with it.
    m_about = about;
    // takeAt() gives up the layout item but not its widget, so both are released here; spacing
    // items have no widget. The widgets go later through the event loop, yet they have left the
    // layout at once.
    while (QLayoutItem *item = m_usageLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The chart belongs to the chart view just scheduled for deletion, so the pointer must not
    // outlive this call.
    m_chart = nullptr;
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_failure = failure;
    const remoteform::CardMetrics metrics = m_metrics;
    auto notMeasured = [this, texts] {
        auto *label = new QLabel(texts->notMeasured(), m_usage);
        label->setObjectName(u"notMeasured"_s);
        m_usageLayout->addWidget(label, 0, Qt::AlignCenter);
    };
    if (isICloud()) {
        if (m_viewMode == RemoteViewMode::grid)
            m_usageLayout->addWidget(new ICloudCardStatus(metrics.fontSize, m_usage), 0, Qt::AlignCenter);
        else
            notMeasured();
        return;
    }
    if (!about) {
        if (failure.isEmpty()) {
            notMeasured();
        } else {
            m_usageLayout->addWidget(new QLabel(failure, m_usage));
        }
        return;
    }
    // A free figure of -5 is shown as 0 bytes. On a grid card -1 leaves the line out instead,
    // which is tested on the raw figure further down.
    const qint64 free = remoteform::countedFree(about->free);
    if (m_viewMode == RemoteViewMode::list) {
        const std::optional<double> fraction = remoteform::usageFraction(*about);
        if (!fraction) {
            notMeasured();
            return;
        }
        auto *bar = new QProgressBar(m_usage);
        bar->setObjectName(u"usageBar"_s);
        // In thousandths, so the bar moves finely: 30 used and 70 free give 0.3 and a value of
        // 300.
        bar->setRange(0, 1000);
        bar->setValue(int(*fraction * 1000));
        bar->setFixedSize(150, 7);
        bar->setTextVisible(false);
        m_usageLayout->addWidget(bar);
        m_usageLayout->addSpacing(4);
        m_usageLayout->addWidget(legendLine(u"used"_s, texts->used(), about->used, kUsedColour, 11, 1));
        m_usageLayout->addWidget(legendLine(u"free"_s, texts->free(), free, kFreeColour, 11, 1));
        if (about->other != -1)
            m_usageLayout->addWidget(legendLine(u"other"_s, texts->other(), about->other, kOtherColour, 11, 1));
        return;
    }
    // A figure of -1 counts as not reported and gets no line; with all three missing the card says
    // "Not measured".
    QList<QWidget *> lines;
    if (about->used != -1)
        lines << legendLine(u"used"_s, texts->used(), about->used, kUsedColour, metrics.fontSize, metrics.scale);
    if (about->free != -1)
        lines << legendLine(u"free"_s, texts->free(), free, kFreeColour, metrics.fontSize, metrics.scale);
    if (about->other != -1)
        lines << legendLine(u"other"_s, texts->other(), about->other, kOtherColour, metrics.fontSize, metrics.scale);
    if (lines.isEmpty()) {
        notMeasured();
        return;
    }
    // One width for the card's lines, so that their dots stay in a column when one widened for its words.
    int widest = 0;
    for (const QWidget *line : std::as_const(lines))
        widest = std::max(widest, line->width());
    for (QWidget *line : std::as_const(lines))
        line->setFixedWidth(widest);
    // An explorer card is too small for the ring and shows the lines alone.
    if (!m_isFromExplorer) {
        // 30 used, 60 free and 10 other become 30, 60 and 10 percent. Without an other figure, the
        // first two are taken over their own sum of 90, as 33.3 and 66.7.
        const remoteform::UsageShares shares = remoteform::usageShares(*about);
        auto *series = new QPieSeries;
        // The hole is 0.625 of the available size, so a ring 110 px across would have a hole of
        // about 69 px.
        series->setHoleSize(25.0 / 40.0);
        series->setPieSize(1.0);
        const int gap = shares.hasOther ? 3 : 2;
        const QList<std::pair<double, QColor>> slices = shares.hasOther
            ? QList<std::pair<double, QColor>> { { shares.used, kUsedColour },
                                                 { shares.free, kFreeColour },
                                                 { shares.other, kOtherColour } }
            : QList<std::pair<double, QColor>> { { shares.used, kUsedColour }, { shares.free, kFreeColour } };
        for (const auto &[percent, colour] : slices) {
            QPieSlice *slice = series->append(QString::number(percent, 'f', 1) + u"%"_s, percent);
            slice->setColor(colour);
            // The border takes the window's colour and so reads as a gap between the slices, 3 px
            // wide with three slices and 2 px with two.
            slice->setBorderColor(palette().color(QPalette::Window));
            slice->setBorderWidth(gap);
        }
        m_chart = new QChart;
        m_chart->addSeries(series);
        m_chart->legend()->hide();
        m_chart->setBackgroundVisible(false);
        // Together with the layout margins below, this removes the chart's own padding, which
        // would eat much of so small a ring.
        m_chart->setMargins(QMargins());
        m_chart->layout()->setContentsMargins(0, 0, 0, 0);
        m_chart->setBackgroundRoundness(0);
        m_chart->setAnimationOptions(QChart::SeriesAnimations);
        m_chart->setAnimationDuration(150);
        m_chart->setAnimationEasingCurve(QEasingCurve::Linear);
        // The view takes ownership of the chart, so deleting the view in the next showAbout()
        // frees both.
        auto *view = new QChartView(m_chart, m_usage);
        view->setObjectName(u"usageChart"_s);
        view->setRenderHint(QPainter::Antialiasing);
        // 110 px where the card has the room; on a card the layout gives less (a shorter screen, a language
        // whose lines are taller) the ring gives way, rather than lying over the lines under it.
        view->setMinimumSize(kLeastChartSize, kLeastChartSize);
        view->setMaximumSize(110, 110);
        view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        view->setFrameShape(QFrame::NoFrame);
        view->setBackgroundBrush(Qt::transparent);
        // A picture that takes no keys: no Tab stop.
        view->setFocusPolicy(Qt::NoFocus);
        m_usageLayout->addWidget(view, 0, Qt::AlignCenter);
    }
    for (QWidget *line : lines)
        m_usageLayout->addWidget(line, 0, Qt::AlignCenter);
}

// Goes through the layout rather than the child widgets, so lines already replaced but not yet
// deleted do not appear. The ring and the "Not measured" label lack the prefix and are passed
// over.
QStringList RemotePanel::legendTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_usageLayout->count(); ++i) {
        QWidget *widget = m_usageLayout->itemAt(i)->widget();
        if (widget && widget->objectName().startsWith(u"legend_"_s))
            texts << widget->property("legendText").toString();
    }
    return texts;
}

void RemotePanel::open()
{
    UsageDataCollector::instance().logEvent(u"click_open_remote"_s);
    // Name and index are copied first, since accepting a manager that deletes itself on closing
    // takes this panel along.
    const QString name = m_item.remoteName;
    const int panelIndex = m_panelIndex;
    if (!m_isFromExplorer) {
        // The manager closes first, so the new tab shows at once.
        if (auto *dialog = qobject_cast<QDialog *>(window()))
            dialog->accept();
    }
    // Without an explorer panel at that index, no tab is added.
    if (ExplorerPanel *panel = ExplorerPanel::at(panelIndex))
        panel->addTab(name);
}

void RemotePanel::edit()
{
    UsageDataCollector::instance().logEvent(u"click_edit_remote"_s);
    QPointer<RemotePanel> self(this);
    RemoteAddDialog::openOver(this, { std::nullopt, m_item.remoteName, [self] {
                                         if (self) {
                                             // The old figures may no longer fit the edited
                                             // remote, so the card drops to "Not measured" until
                                             // the new request answers.
                                             self->showAbout(std::nullopt, QString());
                                             self->loadAbout();
                                         }
                                     } });
}

// Gives true once the remote is deleted, and false when other remotes depend on it, the user
// declines or the deletion fails. The card may vanish during any of the waits.
QCoro::Task<bool> RemotePanel::deleteRemote()
{
    QPointer<RemotePanel> self(this);
    UsageDataCollector::instance().logEvent(u"click_delete_remote"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    // Name and type are copied because they are needed after waits that the panel may not survive.
    const QString name = m_item.remoteName;
    const bool iCloud = m_item.remoteType == kICloudRemoteType;
    // Remotes built on this one (alias, crypt, union, ...) would be left pointing at nothing: they are
    // named from rclone's configuration as it is now, the remote list when rclone cannot say.
    QList<RemoteItem> configured = FetchRemoteList::instance().remoteItemList();
    if (!iCloud) {
        const std::optional<QMap<QString, QVariantMap>> dump = co_await API::fetchConfigDump();
        if (!self)
            co_return false;
        // An answer replaces the list even when it holds no remotes; without an answer the list
        // read above stays in use.
        if (dump) {
            configured.clear();
            for (auto it = dump->cbegin(); it != dump->cend(); ++it) {
                RemoteItem remote(it.key(), it.value().value(u"type"_s).toString());
                // The full option map is needed, as remotesPointingAt() searches the option values
                // for references.
                remote.options = it.value();
                configured.append(remote);
            }
        }
    }
    // A crypt remote whose "remote" option is "drive:private" stops the deletion of "drive" and is
    // named in the warning.
    const QStringList users = remoteform::remotesPointingAt(configured, name);
    if (!users.isEmpty()) {
        co_await showMessageDialog(texts->warning(), texts->remoteDeleteUsedByWarning(users.join(u", "_s)));
        co_return false;
    }
    QList<ButtonAction> actions { ButtonAction::closing(texts->cancel(), false),
                                  ButtonAction::closing(texts->delete_(), true) };
    // Once confirmed, the deletion goes ahead even if the panel has gone: the steps up to the
    // result use local copies and no members.
    const bool confirmed = co_await showChoiceDialog(texts->confirmDelete(), texts->sureToDelete(name), actions, true);
    if (!confirmed)
        co_return false;
    UsageDataCollector::instance().logEvent(u"click_delete_remote"_s);
    bool deleted = false;
    QStringList kept;
    if (iCloud) {
        kept = co_await deleteICloudRemote();
        // Counts as deleted even when something could not be removed; what remains is listed in
        // kept and reported after the tabs are closed.
        deleted = true;
    } else {
        deleted = co_await API::deleteRemote(name);
        if (deleted)
            co_await API::clearFsCache();
    }
    if (!deleted) {
        if (self)
            SnackBar::show(self, texts->failedToDeleteRemote(), 3000);
        co_return false;
    }
    // Every tab of the deleted remote goes, in both panels: a tab left on a remote that no longer exists
    // only shows errors.
    for (int i = 0; i < 2; ++i) {
        // Either explorer panel may be absent, so each is tested before its tabs are removed.
        if (ExplorerPanel *panel = ExplorerPanel::at(i))
            panel->removeTabByRemoteName(name);
    }
    if (!kept.isEmpty())
        co_await showMessageDialog(texts->warning(), texts->remoteDeleteKept(kept.join(u", "_s)));
    // The callback is copied because the manager's rebuild destroys this panel, and the member
    // with it, while the function is still running. If the panel has already gone, nothing is
    // called.
    const std::function<void()> onChanged = self ? m_onChanged : std::function<void()> {};
    if (onChanged)
        onChanged();
    co_return true;
}

// Removes the stored session and password, the photo cache, the current adapter and the list
// entry, in that order. A failed step does not stop the later ones; the result names what could
// not be removed and is empty when all went well.
QCoro::Task<QStringList> deleteICloudRemote()
{
    QStringList kept;
    // Without a secure store both keys are skipped and do not count as kept.
    if (SecureSharedPreferences *secure = Global::securePreferences) {
        for (const QString &key : { u"icloud_session"_s, u"icloud_password"_s }) {
            const bool removed = co_await secure->remove(key);
            if (!removed)
                kept << key;
        }
    }
    const DbStatus cleared = co_await ICloudPhotoCacheDb::instance().clearAll();
    if (!cleared.ok())
        kept << u"photo cache"_s;
    // Reached even when a key or the cache remained, so the remote leaves the list in either case.
    ICloudRemoteAdapter::setCurrent(nullptr);
    FetchRemoteList::instance().removeICloudRemote();
    co_return kept;
}
