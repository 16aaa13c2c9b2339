/*
 * Shows a page in place of an iCloud Photos folder without content. The constructor builds three
 * pages into one stack; showFor picks a page from the path and the provider's state, or returns
 * false when none fits. Loads run in the provider, and on success their callbacks emit
 * reloadWanted, so that the owner can list the folder again. The smart folder and shared library
 * loads share m_loading, so one of them runs at a time, while a resync is tracked by the
 * provider's own sync state.
 */
#include "view/explorer/ICloudFolderState.h"

#include "controller/icloud/ICloudProvider.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/SnackBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <array>

using namespace Qt::Literals::StringLiterals;
using lumafold::SmartFolderType;

namespace {

constexpr int kUnavailableMessageMs = 5000;

// pointDelta is added to the size the label already has. With 0 no font is set, and the label
// keeps following its parent's font.
QLabel *centredText(const QString &text, int pointDelta, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    if (pointDelta != 0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() + pointDelta);
        label->setFont(font);
    }
    return label;
}

// Theme colour and pixel ratio are read once, at the time the page is built.
QLabel *halfOpaqueIcon(const QString &name, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    QColor colour = AppTheme::current().onSurface;
    colour.setAlphaF(0.5);
    icon->setPixmap(AppIcons::pixmap(name, 48, colour, parent->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

QProgressBar *thinBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setFixedSize(200, 4);
    bar->setTextVisible(false);
    return bar;
}

// The bar and the count under it: stored / expected, or a running bar and "n ..." while the expected count
// is not known.
void showProgress(QProgressBar *bar, QLabel *count, qint64 done, qint64 expected)
{
    // Besides choosing the look, this keeps zero out of the division below; a total of -1 takes
    // the other branch as well.
    if (expected >= 1) {
        bar->setRange(0, 1000);
        // Scaled to 1000 steps because the bar takes int while the counts are 64 bits wide: 250 of
        // 2000 gives 125. The cap holds the bar at full when more is stored than was expected.
        bar->setValue(int(std::min<qint64>(1000, done * 1000 / expected)));
        count->setText(QString::number(done) + u" / "_s + QString::number(expected));
    } else {
        // Minimum and maximum both 0 switch a QProgressBar to its running, indefinite display.
        bar->setRange(0, 0);
        count->setText(QString::number(done) + u" ..."_s);
    }
}

// A column of at most maxWidth pixels in the middle of the page.
QVBoxLayout *centredColumn(QWidget *page, int maxWidth)
{
    // Returns the layout of the inner widget, not of the page. Callers get that widget through
    // parentWidget() and use it as the parent of what they add.
    auto *outer = new QVBoxLayout(page);
    outer->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *inner = new QVBoxLayout(column);
    inner->setSpacing(8);
    // The large factor gives the column the width first, up to its maximum; what is left over goes
    // to the stretches on both sides and centres it.
    row->addWidget(column, 100);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    return inner;
}

} // namespace

std::optional<SmartFolderType> icloudfolders::smartFolderType(const QString &path)
{
    // The last segment alone decides, and empty parts are dropped, so "Shared Library/Videos/"
    // gives videos. A path made of slashes has no segments and gives none.
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    static const std::array<std::pair<QStringView, SmartFolderType>, 10> names { {
        { u"Favorites", SmartFolderType::favorites },
        { u"Videos", SmartFolderType::videos },
        { u"Live Photos", SmartFolderType::livePhotos },
        { u"Screenshots", SmartFolderType::screenshots },
        { u"Panoramas", SmartFolderType::panoramas },
        { u"Bursts", SmartFolderType::bursts },
        { u"Time-lapse", SmartFolderType::timeLapse },
        { u"Slo-mo", SmartFolderType::sloMo },
        { u"Hidden", SmartFolderType::hidden },
        { u"Recently Deleted", SmartFolderType::recentlyDeleted },
    } };
    for (const auto &[name, type] : names) {
        // An exact comparison that respects case, against fixed English names rather than
        // translated ones. The parent folder plays no part.
        if (segments.last() == name)
            return type;
    }
    return std::nullopt;
}

// The slash in the second test keeps a sibling such as "Shared Library 2" out.
bool icloudfolders::isSharedLibraryPath(const QString &path)
{
    return path == u"Shared Library"_s || path.startsWith(u"Shared Library/"_s);
}

icloudfolders::EmptyState icloudfolders::emptyStateFor(const QString &path)
{
    const ICloudProvider &provider = ICloudProvider::instance();
    // Tested first, so "Shared Library/Videos" asks for the shared library as long as that is not
    // loaded, and is treated as a smart folder only after that.
    if (isSharedLibraryPath(path) && !provider.isSharedLibraryLoaded())
        return EmptyState::sharedLibrary;
    const std::optional<SmartFolderType> smart = smartFolderType(path);
    if (smart && provider.isLazySmartFolder(*smart))
        return EmptyState::lazySmartFolder;
    // The empty path is the root of the library. Other folders, such as an empty album, get no
    // page.
    if (path.isEmpty() || path == u"All Photos"_s)
        return EmptyState::emptyLibrary;
    return EmptyState::none;
}

ICloudFolderState::ICloudFolderState(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"iCloudFolderState"_s);
    m_pages = new QStackedLayout(this);
    // The pages must exist before the signal is connected and before the first updateSyncControl,
    // which uses the bar, the count and the button made here.
    buildEmptyLibrary();
    buildSmartFolder();
    buildSharedLibrary();
    connect(&ICloudProvider::instance(), &ICloudProvider::syncStateChanged, this,
            &ICloudFolderState::updateSyncControl);
    // The signal reports later changes; this call sets the state the provider is in now.
    updateSyncControl();
}

void ICloudFolderState::buildEmptyLibrary()
{
    const AppLocalizations *t = AppLocalizations::of(this);
    m_emptyLibrary = new QWidget(this);
    m_emptyLibrary->setObjectName(u"iCloudEmptyLibrary"_s);
    QVBoxLayout *column = centredColumn(m_emptyLibrary, 420);
    QWidget *host = column->parentWidget();
    column->addWidget(halfOpaqueIcon(u"image"_s, host));
    QLabel *title = centredText(t->iCloudPhotosNoPhotos(), 3, host);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(centredText(t->iCloudPhotosNoPhotosDesc(), -1, host));

    auto *box = new QWidget(host);
    // The style sheet below selects by this name, which keeps the border off the labels inside the
    // box.
    box->setObjectName(u"iCloudPrerequisites"_s);
    // Lets the plain widget paint the box its style sheet describes.
    box->setAttribute(Qt::WA_StyledBackground);
    // The colour is written with its alpha value, so a translucent divider stays translucent.
    box->setStyleSheet(u"#iCloudPrerequisites { border: 1px solid %1; border-radius: 8px; }"_s.arg(
        AppTheme::current().divider.name(QColor::HexArgb)));
    auto *boxColumn = new QVBoxLayout(box);
    QLabel *prereqTitle = new QLabel(t->iCloudPhotosPrereqTitle(), box);
    QFont semiBold = prereqTitle->font();
    semiBold.setWeight(QFont::DemiBold);
    prereqTitle->setFont(semiBold);
    boxColumn->addWidget(prereqTitle);
    for (const QString &line : { t->iCloudPhotosPrereqADP(), t->iCloudPhotosPrereqWeb() }) {
        auto *text = new QLabel(line, box);
        text->setWordWrap(true);
        boxColumn->addWidget(text);
    }
    column->addWidget(box);

    // Bar and count take turns with the button below them; updateSyncControl decides which are
    // visible.
    m_syncBar = thinBar(host);
    column->addWidget(m_syncBar, 0, Qt::AlignHCenter);
    m_syncCount = centredText(QString(), -1, host);
    column->addWidget(m_syncCount);
    m_syncButton
        = new QPushButton(AppIcons::icon(u"restore"_s, AppTheme::current().primary), t->iCloudPhotosResync(), host);
    m_syncButton->setObjectName(u"iCloudSyncAgain"_s);
    column->addWidget(m_syncButton, 0, Qt::AlignHCenter);
    connect(m_syncButton, &QPushButton::clicked, this, &ICloudFolderState::resync);
    m_pages->addWidget(m_emptyLibrary);
}

void ICloudFolderState::buildSmartFolder()
{
    m_smartFolder = new QWidget(this);
    m_smartFolder->setObjectName(u"iCloudSmartFolderLoading"_s);
    QVBoxLayout *column = centredColumn(m_smartFolder, 360);
    QWidget *host = column->parentWidget();
    column->addWidget(new BusyIndicator(20, 2, host), 0, Qt::AlignHCenter);
    // Empty for now: the page serves all smart folders, and showFor fills in the name.
    m_smartFolderName = centredText(QString(), -1, host);
    column->addWidget(m_smartFolderName);
    m_pages->addWidget(m_smartFolder);
}

void ICloudFolderState::buildSharedLibrary()
{
    const AppLocalizations *t = AppLocalizations::of(this);
    m_sharedLibrary = new QWidget(this);
    m_sharedLibrary->setObjectName(u"iCloudSharedLibrary"_s);
    QVBoxLayout *column = centredColumn(m_sharedLibrary, 360);
    QWidget *host = column->parentWidget();
    column->addWidget(halfOpaqueIcon(u"people"_s, host));
    QLabel *title = centredText(u"Shared Library"_s, 3, host);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(centredText(t->iCloudPhotosLoadFolder(), -1, host));
    m_sharedBar = thinBar(host);
    column->addWidget(m_sharedBar, 0, Qt::AlignHCenter);
    m_sharedCount = centredText(QString(), -1, host);
    column->addWidget(m_sharedCount);
    m_loadButton
        = new QPushButton(AppIcons::icon(u"arrow_down"_s, AppTheme::current().primary), t->iCloudPhotosLoadNow(), host);
    m_loadButton->setObjectName(u"iCloudLoadNow"_s);
    column->addWidget(m_loadButton, 0, Qt::AlignHCenter);
    connect(m_loadButton, &QPushButton::clicked, this, &ICloudFolderState::loadSharedLibrary);
    m_pages->addWidget(m_sharedLibrary);
    // Needs the three widgets above; shows either the button or the bar with its count, according
    // to m_loading.
    updateSharedProgress();
}

// Returns whether a page applies to the folder. On false the stack keeps its former page, so the
// caller has to act on the result.
bool ICloudFolderState::showFor(const FileItem &folder)
{
    // Compared before m_folder is overwritten; afterwards the two would always match.
    const bool sameFolder = folder.Path == m_folder.Path && folder.Remote == m_folder.Remote;
    m_folder = folder;
    m_state = icloudfolders::emptyStateFor(folder.Path);
    switch (m_state) {
    case icloudfolders::EmptyState::none:
        return false;
    case icloudfolders::EmptyState::emptyLibrary:
        m_pages->setCurrentWidget(m_emptyLibrary);
        updateSyncControl();
        return true;
    case icloudfolders::EmptyState::sharedLibrary:
        m_pages->setCurrentWidget(m_sharedLibrary);
        updateSharedProgress();
        return true;
    case icloudfolders::EmptyState::lazySmartFolder:
        m_pages->setCurrentWidget(m_smartFolder);
        // The last part that is not empty: "Shared Library/Videos" shows "Videos".
        m_smartFolderName->setText(folder.Path.section(u'/', -1, -1, QString::SectionSkipEmpty));
        // m_triedPath stops a loop: a load that succeeds but finds nothing leads to a reload,
        // which can bring the same empty folder back here. Arriving from another folder clears it,
        // so each new visit may try once.
        if (!sameFolder)
            m_triedPath.reset();
        if (!m_loading && m_triedPath != folder.Path) {
            QPointer<ICloudFolderState> self(this);
            // Postponed to the event loop, so showFor returns before the load begins. The folder
            // may have changed by then, which is why loadSmartFolder tests the state again.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->loadSmartFolder();
            });
        }
        return true;
    }
    return false;
}

// Runs for each state change of the provider, and when the empty library page is shown. During a
// sync the button is hidden, so no second one can be started from here.
void ICloudFolderState::updateSyncControl()
{
    const ICloudSyncState state = ICloudProvider::instance().syncState();
    m_syncBar->setVisible(state.isSyncing);
    m_syncCount->setVisible(state.isSyncing);
    m_syncButton->setVisible(!state.isSyncing);
    if (state.isSyncing)
        showProgress(m_syncBar, m_syncCount, state.syncedCount, state.totalCount);
}

void ICloudFolderState::updateSharedProgress()
{
    m_sharedBar->setVisible(m_loading);
    m_sharedCount->setVisible(m_loading);
    m_loadButton->setVisible(!m_loading);
    if (m_loading)
        showProgress(m_sharedBar, m_sharedCount, m_loadedCount, m_totalCount);
}

// The folder is read when the resync ends, not when it starts, so the one shown at that moment is
// listed again. A failure brings a message and no reload.
void ICloudFolderState::resync()
{
    QPointer<ICloudFolderState> self(this);
    QCoro::connect(ICloudProvider::instance().resyncICloudPhotos(), this, [self](bool ok) {
        if (!self)
            return;
        if (ok)
            Q_EMIT self->reloadWanted(self->m_folder);
        else
            SnackBar::show(self, AppLocalizations::of(self)->iCloudPhotosServiceUnavailable(), kUnavailableMessageMs);
    });
}

void ICloudFolderState::loadSmartFolder()
{
    // The timer set in showFor can fire after the user has moved on or another load has begun.
    if (m_loading || m_state != icloudfolders::EmptyState::lazySmartFolder)
        return;
    const std::optional<SmartFolderType> type = icloudfolders::smartFolderType(m_folder.Path);
    if (!type)
        return;
    m_loading = true;
    // Noted before the outcome is known, so a failed load is not repeated by itself either while
    // the folder stays the same.
    m_triedPath = m_folder.Path;
    // A copy to compare with when the load ends, as m_folder follows the user meanwhile.
    const QString path = m_folder.Path;
    QPointer<ICloudFolderState> self(this);
    QCoro::connect(ICloudProvider::instance().loadSmartFolder(*type), this, [self, path](bool ok) {
        if (!self)
            return;
        // Cleared before the signal, since a slot may list the folder and call showFor again,
        // which starts no load while this flag is set.
        self->m_loading = false;
        // A folder left meanwhile is not listed again by its load.
        if (ok && self->m_folder.Path == path)
            Q_EMIT self->reloadWanted(self->m_folder);
    });
}

void ICloudFolderState::loadSharedLibrary()
{
    if (m_loading)
        return;
    m_loading = true;
    m_loadedCount = 0;
    // No total is known yet, so showProgress displays the running bar and "0 ..." until the first
    // report arrives.
    m_totalCount = -1;
    updateSharedProgress();
    QPointer<ICloudFolderState> self(this);
    // The provider may report after this widget is gone, so the callback holds a guarded pointer
    // instead of this.
    auto progress = [self](qint64 stored, qint64 total) {
        if (!self)
            return;
        self->m_loadedCount = stored;
        self->m_totalCount = total;
        self->updateSharedProgress();
    };
    QCoro::connect(ICloudProvider::instance().loadSharedLibrary(progress), this, [self](bool ok) {
        if (!self)
            return;
        // Cleared first, so that the update hides the bar and brings the button back. That happens
        // on failure too, and the user can try again.
        self->m_loading = false;
        self->updateSharedProgress();
        // Unlike a smart folder load, this one does not compare paths: the folder shown at the end
        // is the one listed again.
        if (ok)
            Q_EMIT self->reloadWanted(self->m_folder);
    });
}
