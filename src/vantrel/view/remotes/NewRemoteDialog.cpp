/*
 * Shows the catalogue of storage backends as a searchable grid of tiles, with a tab per category,
 * and opens the form or wizard of the backend clicked. m_items holds the full catalogue,
 * m_filtered what the search leaves of it, and m_tabs the categories; rebuildGrids turns the last
 * two into pages. Tab i, page i and m_tabs[i] belong together, so the three must be kept in the
 * same order. The dialog deletes itself on closing, which is why work that finishes later holds it
 * through a QPointer.
 */
#include "view/remotes/NewRemoteDialog.h"

#include "config/RemoteIcons.h"
#include "controller/UsageDataCollector.h"
#include "controller/remotes/Providers.h"
#include "controller/remotes/SynologyDiscoveryService.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/KeyboardReach.h"
#include "view/components/RemoteIconImage.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/icloud/ICloudAuthWizard.h"
#include "view/remotes/RemoteAddDialog.h"
#include "view/remotes/RemoteFormRules.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

namespace {

// Six tiles of 88 with five gaps of 10 take 578 pixels, inside the 620 the dialog leaves between
// its margins at full size.
constexpr int kCatalogueColumns = 6;

// The shown name of a catalogue tab; the tabs themselves are known by their category's stored name.
QString catalogueTabLabel(const AppLocalizations *texts, const QString &tab)
{
    if (tab == u"personal"_s)
        return texts->remoteTabPersonal();
    if (tab == u"business"_s)
        return texts->remoteTabBusiness();
    if (tab == u"s3_compatible"_s)
        return texts->remoteTabS3Compatible();
    if (tab == u"servers"_s)
        return texts->remoteTabServers();
    if (tab == u"virtual"_s)
        return texts->remoteTabVirtual();
    // Takes "all" and also a category name that has no label of its own above.
    return texts->remoteTabAll();
}
// With a padding of 4 on both sides, 80 pixels of the width remain for the name.
constexpr int kCatalogueTileWidth = 88;
constexpr int kCatalogueTileHeight = 110;
constexpr int kCatalogueIconSize = 40;
constexpr int kCatalogueNamePixels = 13;
constexpr int kCatalogueTilePadding = 4;

// A backend's tile: its icon over its name, both centred. The name takes at most two lines (see
// NewRemoteDialog::tileNameLines); resting on the name shows it whole, resting elsewhere on the tile the
// backend's description. The pointer over the tile tints it.
class CatalogueTile : public QToolButton
{
public:
    CatalogueTile(const QString &name, const QString &description, const QImage &icon, QWidget *parent)
        : QToolButton(parent)
        , m_name(name)
        , m_description(description)
        , m_icon(QPixmap::fromImage(icon))
    {
        setObjectName(u"provider_"_s + name);
        // NewRemoteDialog::tileNames reads this property back; the button's own text stays unset
        // because paintEvent draws the name.
        setProperty("displayName", name);
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kCatalogueTileWidth, kCatalogueTileHeight);
        // Makes Qt send the hover events that event() turns into the tint.
        setAttribute(Qt::WA_Hover);
        m_tint = new QVariantAnimation(this);
        m_tint->setDuration(200);
        // The value is a share of the full tint, from 0 to 1, and each step asks for a repaint.
        m_tint->setStartValue(0.0);
        m_tint->setEndValue(1.0);
        connect(m_tint, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Must follow setFixedSize, since the lines are cut to a width taken from the tile's own.
        layOutName();
    }

    // The "Beta" badge in the top right corner.
    void setBeta(bool beta)
    {
        m_beta = beta;
        setProperty("beta", beta);
        update();
    }

    QRect nameRect() const
    {
        // The name starts at 4 + 40 + 8 = 52 pixels. paintEvent, the tooltip test and the line
        // breaking share this rectangle, so a change here moves all three.
        const int top = kCatalogueTilePadding + kCatalogueIconSize + 8;
        return QRect(kCatalogueTilePadding, top, width() - 2 * kCatalogueTilePadding,
                     NewRemoteDialog::tileNameMaxLines * nameLineHeight());
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip: {
            const auto *help = static_cast<QHelpEvent *>(event);
            QToolTip::showText(help->globalPos(), nameRect().contains(help->pos()) ? m_name : m_description, this);
            // Returning here keeps QToolButton from handling the tooltip event as well.
            return true;
        }
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
            // Turning a running animation round lets it go on from its present value, so a quick
            // pass of the pointer does not make the tint jump. A stopped one has to be started
            // again.
            m_tint->setDirection(event->type() == QEvent::HoverEnter ? QAbstractAnimation::Forward
                                                                     : QAbstractAnimation::Backward);
            if (m_tint->state() != QAbstractAnimation::Running)
                m_tint->start();
            break;
        case QEvent::FontChange:
            // The stored lines were broken for the old font and would no longer fit.
            layOutName();
            break;
        default:
            break;
        }
        return QToolButton::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // At rest the animation's value is not used: the pointer's presence decides between full
        // tint and none.
        const double tint = m_tint->state() == QAbstractAnimation::Running ? m_tint->currentValue().toDouble()
                                                                           : (underMouse() ? 1.0 : 0.0);
        if (tint > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            // The tint peaks at an alpha of 35 out of 255; halfway through the animation it is 17.
            painter.fillPath(path, withAlpha(theme.primary, int(35 * tint)));
        }
        QIcon(m_icon).paint(
            &painter,
            QRect((width() - kCatalogueIconSize) / 2, kCatalogueTilePadding, kCatalogueIconSize, kCatalogueIconSize));
        if (m_beta) {
            QFont bold = font();
            bold.setPixelSize(10);
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            const QString text = u"Beta"_s;
            // The text width plus 10 leaves 5 pixels on both sides of the centred text, and the
            // badge ends flush with the tile's right edge.
            const QRectF badge(width() - metrics.horizontalAdvance(text) - 10, 0, metrics.horizontalAdvance(text) + 10,
                               metrics.height() + 2);
            QPainterPath path;
            path.addRoundedRect(badge, 4, 4);
            // Deep orange with white text in both themes.
            painter.fillPath(path, QColor(0xFF, 0x57, 0x22));
            painter.setPen(Qt::white);
            painter.setFont(bold);
            painter.drawText(badge, Qt::AlignCenter, text);
        }
        painter.setPen(theme.onSurface);
        painter.setFont(nameFont());
        const QRect area = nameRect();
        const int lineHeight = nameLineHeight();
        for (int i = 0; i < m_lines.size(); ++i) {
            // Lines sit at multiples of the same line height that nameRect reserves, so the last
            // one stays inside the rectangle.
            painter.drawText(QRect(area.left(), area.top() + i * lineHeight, area.width(), lineHeight),
                             Qt::AlignHCenter | Qt::AlignVCenter, m_lines.at(i));
        }
    }

private:
    // Measuring and drawing both take the font from here; with different fonts, a line broken to
    // fit could run over the edge.
    QFont nameFont() const
    {
        QFont f = font();
        f.setPixelSize(kCatalogueNamePixels);
        return f;
    }
    int nameLineHeight() const { return QFontMetrics(nameFont()).height(); }
    void layOutName()
    {
        m_lines = NewRemoteDialog::tileNameLines(m_name, nameFont(), nameRect().width());
        // Published as properties so that the result of the layout can be read from outside this
        // local class.
        setProperty("nameLines", m_lines);
        setProperty("nameWidth", nameRect().width());
    }

    QString m_name;
    QString m_description;
    QPixmap m_icon;
    QStringList m_lines;
    bool m_beta = false;
    QVariantAnimation *m_tint = nullptr;
};

} // namespace

// Breaks a name into lines of the given width. Lines before the last permitted one are taken as Qt
// breaks them; the last takes all the remaining text and gets an ellipsis if that is too wide. A
// name that fits in fewer lines returns fewer, and an ellipsis can appear just in the last.
QStringList NewRemoteDialog::tileNameLines(const QString &name, const QFont &font, int width)
{
    constexpr int maxLines = tileNameMaxLines;
    const QFontMetrics metrics(font);
    QStringList lines;
    QTextLayout layout(name, font);
    QTextOption option;
    // Breaks between words where possible, and inside a word that is wider than the line by
    // itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before textLength() is read: it is what decides how much text the
        // line takes.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest of the name, cut to the width.
            lines << metrics.elidedText(name.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// m_filtered and m_tabs are computed from m_items, so m_items has to be declared before them in
// the class: members are initialised in order of declaration, not in the order written here.
NewRemoteDialog::NewRemoteDialog(QWidget *parent)
    : QDialog(parent)
    , m_items(getNewRemoteProviderItems())
    , m_filtered(m_items)
    , m_tabs(remoteform::visibleTabs(m_items))
{
    setObjectName(u"newRemoteDialog"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    makeFramelessDialog(this);
    // Within the screen's free area where that is smaller: the catalogue's grid scrolls.
    setFixedSize(QSize(620 + 2 * CustomDialog::horizontalPadding, 615 + 60).boundedTo(dialogRoom(parent)));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(CustomDialog::horizontalPadding, 20, CustomDialog::horizontalPadding, 20);
    auto *titleRow = new QHBoxLayout;
    m_title = CustomDialog::titleLabel(QString(), this);
    auto *close = new QToolButton(this);
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &NewRemoteDialog::reject);
    m_synology = new QPushButton(this);
    m_synology->setObjectName(u"detectedSynologyNAS"_s);
    m_synology->setIcon(AppIcons::icon(u"add"_s, AppTheme::current().icon));
    connect(m_synology, &QPushButton::clicked, this, [this] { openDetectedSynology(); });
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_synology);
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"searchProvider"_s);
    m_search->setClearButtonEnabled(true);
    // The catalogue opens in its search: what the user types first looks for a backend.
    m_search->setFocus(Qt::OtherFocusReason);
    // A magnifier from the shipped icons: no installed font need have one.
    m_searchIcon = new QAction(AppIcons::icon(u"search"_s, AppTheme::current().icon), QString(), m_search);
    m_searchIcon->setObjectName(u"searchIcon"_s);
    m_search->addAction(m_searchIcon, QLineEdit::LeadingPosition);
    // The search narrows the tiles but leaves m_tabs alone, so a tab stays in place even when its
    // page becomes empty.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filtered = remoteform::filterProviders(m_items, text);
        rebuildGrids();
    });
    column->addWidget(m_search);

    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(u"categoryTabs"_s);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        m_tabBar->addTab(QString());
    m_pages = new QStackedWidget(this);
    // Passes the tab's index straight on as the page's index. The first tab became current before
    // this connection existed, so rebuildGrids sets the page from the tab bar itself.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    column->addWidget(m_tabBar);
    column->addWidget(m_pages, 1);
    updateTexts();
    rebuildGrids();
    // Opened while rclone's backends are still being fetched, the catalogue fills in when they arrive.
    connect(&Providers::instance(), &Providers::changed, this, &NewRemoteDialog::reloadCatalogue);
}

// Rebuilds tabs and pages from the current provider list while keeping the search text and, where
// it still exists, the open tab.
void NewRemoteDialog::reloadCatalogue()
{
    // The tab is remembered by name, because its index may shift when categories come or go.
    const QString currentTab = m_tabBar->currentIndex() >= 0 ? m_tabs.value(m_tabBar->currentIndex()) : QString();
    m_items = getNewRemoteProviderItems();
    m_filtered = remoteform::filterProviders(m_items, m_search->text());
    m_tabs = remoteform::visibleTabs(m_items);
    {
        // Removing and adding tabs changes the current index several times; unblocked, those
        // signals would switch among pages that still belong to the old tabs.
        const QSignalBlocker quiet(m_tabBar);
        while (m_tabBar->count() > 0)
            m_tabBar->removeTab(0);
        for (const QString &tab : std::as_const(m_tabs))
            m_tabBar->addTab(catalogueTabLabel(AppLocalizations::of(this), tab));
        // A tab that has disappeared gives -1, which max() turns into the first tab.
        m_tabBar->setCurrentIndex(std::max(0, int(m_tabs.indexOf(currentTab))));
    }
    rebuildGrids();
}

NewRemoteDialog *NewRemoteDialog::openOver(QWidget *context)
{
    auto *dialog = new NewRemoteDialog(context);
    // open() shows the dialog window-modal and returns at once. The returned pointer is good until
    // the dialog closes and deletes itself.
    dialog->open();
    return dialog;
}

QStringList NewRemoteDialog::tabNames() const
{
    return m_tabs;
}

QStringList NewRemoteDialog::tileNames(int tab) const
{
    QStringList names;
    if (tab < 0 || tab >= m_pages->count())
        return names;
    // The tiles lie deeper than the page, which is a scroll area; findChildren searches the whole
    // subtree by default.
    const QList<QToolButton *> tiles = m_pages->widget(tab)->findChildren<QToolButton *>();
    for (const QToolButton *tile : tiles)
        names << tile->property("displayName").toString();
    return names;
}

void NewRemoteDialog::rebuildGrids()
{
    // Whether a NAS was found is looked at again with each rebuild (a keystroke in the search).
    m_synology->setVisible(!SynologyDiscoveryService::instance().discoveredDevices().isEmpty());
    // Read from the tab bar, since emptying the stack below loses the stack's own index.
    const int current = m_tabBar->currentIndex();
    while (m_pages->count() > 0) {
        QWidget *page = m_pages->widget(0);
        m_pages->removeWidget(page);
        // removeWidget() does not delete the page. Deleting it later keeps the old tiles alive
        // until control returns to the event loop, in case one of them is still handling an event.
        page->deleteLater();
    }
    // A page is made even for a category the search has emptied; skipping it would shift the pages
    // after it against their tabs.
    for (const QString &tab : m_tabs) {
        auto *scroll = new QScrollArea(m_pages);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The grid scrolls down only: its six columns fit the page.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Its tiles are the Tab stops; the area itself shows no focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        auto *grid = new QWidget(scroll);
        auto *cells = new QGridLayout(grid);
        cells->setContentsMargins(0, 4, 0, 4);
        cells->setSpacing(10);
        int at = 0;
        for (const NewRemoteProviderItem &item : std::as_const(m_filtered)) {
            // The "all" tab takes every filtered item, so a backend can have one tile there and
            // another under its category.
            if (tab != u"all"_s && remoteCategoryName(item.providerInfo.category) != tab)
                continue;
            const QString name = item.providerInfo.displayName;
            const QString path = RemoteIcons::iconPath(name, item.name, false, name);
            QImage icon = RemoteIconImage::image(path, kCatalogueIconSize);
            // A backend without a usable image still gets a tile, with the general local icon.
            if (icon.isNull())
                icon = RemoteIconImage::localImage(kCatalogueIconSize);
            auto *tile = new CatalogueTile(name, remoteform::wrapText(item.description), icon, grid);
            // The handler keeps its own copy, as m_filtered may be replaced before the click
            // comes.
            const NewRemoteProviderItem entry = item;
            connect(tile, &QToolButton::clicked, this, [this, entry] { openEntry(entry); });
            // The callback goes through click(), so it ends in the same openEntry connection as
            // the mouse.
            keyboardreach::makeReachable(tile, [tile] { tile->click(); }, { {}, 8, 1 });
            tile->setBeta(item.providerInfo.name == kICloudRemoteType);
            // Tiles fill row by row: the eighth, with at = 7, goes to row 1, column 1.
            cells->addWidget(tile, at / kCatalogueColumns, at % kCatalogueColumns);
            ++at;
        }
        // An empty row below the tiles takes the spare height, so a few tiles stay at the top
        // instead of spreading out. With 13 tiles, rows 0 to 2 are used and row 3 stretches. The
        // column after the last does the same for the width.
        cells->setRowStretch(at / kCatalogueColumns + 1, 1);
        cells->setColumnStretch(kCatalogueColumns, 1);
        scroll->setWidget(grid);
        m_pages->addWidget(scroll);
    }
    // The index is -1 while there are no tabs, and then there is no page to show.
    if (current >= 0)
        m_pages->setCurrentIndex(current);
}

// Sends iCloud to its wizard and the other backends to the common form. The catalogue closes
// itself after a successful iCloud sign-in and stays open if that ends without a remote.
void NewRemoteDialog::openEntry(const NewRemoteProviderItem &entry)
{
    if (entry.providerInfo.name == kICloudRemoteType) {
        // The iCloud Photos sign-in is its own wizard.
        QPointer<NewRemoteDialog> self(this);
        QCoro::connect(ICloudAuthWizard::show(this), this, [self](bool made) {
            if (self && made)
                self->accept();
        });
        return;
    }
    QPointer<NewRemoteDialog> self(this);
    // The form gets the chosen entry and a callback that rebuilds the grids, provided the
    // catalogue is still there when it is called.
    RemoteAddDialog::openOver(this, { entry, QString(), [self] {
                                         if (self)
                                             self->rebuildGrids();
                                     } });
}

QCoro::Task<> NewRemoteDialog::openDetectedSynology()
{
    QPointer<NewRemoteDialog> self(this);
    const std::optional<SynologyNASAnswer> answer = co_await showSynologyNASDialog(this);
    // The catalogue may have been closed and deleted while the NAS dialog was open, so no member
    // may be touched before this test.
    if (!self)
        co_return;
    handSynologyAnswerToRemoteForm(this, answer, [self] {
        if (self)
            self->rebuildGrids();
    });
}

void NewRemoteDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_title->setText(texts->newRemote());
    m_synology->setText(texts->detectedSynologyNAS());
    m_search->setPlaceholderText(texts->searchProvider());
    // Relies on the tab bar and m_tabs having the same order; the label is looked up from the
    // category name at the same index.
    for (int i = 0; i < m_tabBar->count(); ++i)
        m_tabBar->setTabText(i, catalogueTabLabel(texts, m_tabs.value(i)));
}

void NewRemoteDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    // The null test covers a palette change that arrives before the constructor has made the icon.
    // The icon is tinted when it is created, so a new theme needs a new one.
    if (event->type() == QEvent::PaletteChange && m_searchIcon)
        m_searchIcon->setIcon(AppIcons::icon(u"search"_s, AppTheme::current().icon));
}

void NewRemoteDialog::paintEvent(QPaintEvent *)
{
    // The theme is read afresh on each paint, so a repaint is enough to pick up new colours.
    const AppTheme &theme = AppTheme::current();
    paintDialogBody(this, theme.dialogBackground, CustomDialog::cornerRadius, theme.primary);
}
