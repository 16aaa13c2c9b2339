#include "view/remotes/NewRemoteDialog.h"

#include "config/RemoteIcons.h"
#include "controller/UsageDataCollector.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/RemoteIconImage.h"
#include "view/remotes/RemoteAddDialog.h"
#include "view/remotes/RemoteFormRules.h"
#include "view/remotes/RemoteViewHooks.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCatalogueColumns = 6;

} // namespace

NewRemoteDialog::NewRemoteDialog(QWidget *parent)
    : QDialog(parent)
    , m_items(getNewRemoteProviderItems())
    , m_filtered(m_items)
    , m_tabs(remoteform::visibleTabs(m_items))
{
    setObjectName(u"newRemoteDialog"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    makeFramelessDialog(this);
    setFixedSize(620 + 2 * CustomDialog::horizontalPadding, 615 + 60);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(CustomDialog::horizontalPadding, 20, CustomDialog::horizontalPadding, 20);
    auto *titleRow = new QHBoxLayout;
    m_title = CustomDialog::titleLabel(QString(), this);
    auto *close = new QToolButton(this);
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &NewRemoteDialog::reject);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"searchProvider"_s);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(new QAction(u"\U0001F50D"_s, m_search), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filtered = remoteform::filterProviders(m_items, text);
        rebuildGrids();
    });
    column->addWidget(m_search);

    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(u"categoryTabs"_s);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    for (const QString &tab : m_tabs)
        m_tabBar->addTab(tab);
    m_pages = new QStackedWidget(this);
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    column->addWidget(m_tabBar);
    column->addWidget(m_pages, 1);
    updateTexts();
    rebuildGrids();
}

NewRemoteDialog *NewRemoteDialog::openOver(QWidget *context)
{
    auto *dialog = new NewRemoteDialog(context);
    dialog->open();
    return dialog;
}

void NewRemoteDialog::setSearchText(const QString &text)
{
    m_search->setText(text);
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
    const QList<QToolButton *> tiles = m_pages->widget(tab)->findChildren<QToolButton *>();
    for (const QToolButton *tile : tiles)
        names << tile->property("displayName").toString();
    return names;
}

void NewRemoteDialog::rebuildGrids()
{
    const int current = m_tabBar->currentIndex();
    while (m_pages->count() > 0) {
        QWidget *page = m_pages->widget(0);
        m_pages->removeWidget(page);
        page->deleteLater();
    }
    for (const QString &tab : m_tabs) {
        auto *scroll = new QScrollArea(m_pages);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *grid = new QWidget(scroll);
        auto *cells = new QGridLayout(grid);
        cells->setSpacing(10);
        int at = 0;
        for (const NewRemoteProviderItem &item : std::as_const(m_filtered)) {
            if (tab != u"all"_s && remoteCategoryName(item.providerInfo.category) != tab)
                continue;
            auto *tile = new QToolButton(grid);
            const QString name = item.providerInfo.displayName;
            tile->setObjectName(u"provider_"_s + name);
            tile->setProperty("displayName", name);
            tile->setText(name);
            tile->setToolTip(remoteform::wrapText(item.description));
            tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            tile->setAutoRaise(true);
            const QString path = RemoteIcons::iconPath(name, item.name, false, name);
            QImage icon = RemoteIconImage::image(path, 40);
            if (icon.isNull())
                icon = RemoteIconImage::localImage(40);
            tile->setIcon(QIcon(QPixmap::fromImage(icon)));
            tile->setIconSize(QSize(40, 40));
            tile->setFixedSize(88, 110);
            const NewRemoteProviderItem entry = item;
            connect(tile, &QToolButton::clicked, this, [this, entry] { openEntry(entry); });
            if (item.providerInfo.name == kICloudRemoteType) {
                auto *badge = new QLabel(u"Beta"_s, tile);
                badge->setObjectName(u"betaBadge"_s);
                badge->setAutoFillBackground(true);
                QPalette palette = badge->palette();
                palette.setColor(QPalette::Window, QColor(0xFF, 0x57, 0x22));
                palette.setColor(QPalette::WindowText, Qt::white);
                badge->setPalette(palette);
                QFont bold = badge->font();
                bold.setBold(true);
                badge->setFont(bold);
                badge->move(tile->width() - badge->sizeHint().width(), 0);
            }
            cells->addWidget(tile, at / kCatalogueColumns, at % kCatalogueColumns);
            ++at;
        }
        cells->setRowStretch(at / kCatalogueColumns + 1, 1);
        cells->setColumnStretch(kCatalogueColumns, 1);
        scroll->setWidget(grid);
        m_pages->addWidget(scroll);
    }
    if (current >= 0)
        m_pages->setCurrentIndex(current);
}

void NewRemoteDialog::openEntry(const NewRemoteProviderItem &entry)
{
    if (entry.providerInfo.name == kICloudRemoteType) {
        // The iCloud Photos sign-in is its own wizard; without it the catalogue stays as it is.
        if (!RemoteViewHooks::showICloudWizard)
            return;
        QPointer<NewRemoteDialog> self(this);
        QCoro::connect(RemoteViewHooks::showICloudWizard(this), this, [self](bool made) {
            if (self && made)
                self->accept();
        });
        return;
    }
    QPointer<NewRemoteDialog> self(this);
    RemoteAddDialog::openOver(this, { entry, QString(), [self] {
                                         if (self)
                                             self->rebuildGrids();
                                     } });
}

void NewRemoteDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_title->setText(texts->newRemote());
    m_search->setPlaceholderText(texts->searchProvider());
}

void NewRemoteDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
}

void NewRemoteDialog::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    paintDialogBody(this, theme.dialogBackground, CustomDialog::cornerRadius, theme.primary);
}
