/*
 * Drives a window-modal dialog that compares two folders side by side and lets the result be
 * filtered, selected, copied and deleted. Rows flow from the controller's rowsAppended signal
 * through the folder links into the row model, and refresh() rewrites the widgets from the
 * controller, the notifiers and the dialog's own fields. The selection is held twice, as positions
 * among the visible rows and as indices into the full row list, so that it can follow its rows
 * when a toggle hides or shows others. The first comparison waits for a first paint or a timer;
 * reload() starts another.
 */
#include "view/compare/SyncFolderCompareDlg.h"

#include "controller/UsageDataCollector.h"
#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/compare/CompareRetrievingNotifier.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "model/FileItem.h"
#include "model/RemoteItem.h"
#include "util/FileSizeFormatter.h"
#include "util/PreferenceStore.h"
#include "view/compare/CompareRowsDelegate.h"
#include "view/compare/CompareRowsModel.h"
#include "view/compare/FilterSettingsDialog.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/ElidedLabel.h"
#include "view/components/SharedDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The order here is the index of a toggle everywhere: compareDlgToggle, compareDlgToggleIndex, the
// toolbar buttons in build() and the event names in setToggle count the same way, so they must
// change together. The strings are also the keys in the preference store; a renamed key would make
// a saved choice read as false.
const QString kToggleKeys[]
    = { u"isShowCopyToRight"_s, u"isShowCopyToLeft"_s, u"isShowEqual"_s, u"isShowNotEqual"_s, u"isShowError"_s };
// The slider works in whole steps and the folder jumps in fractions: step 250 is handed on as 250
// / 1000 = 0.25, and refresh() multiplies by the same number to place the handle.
constexpr int kSliderSteps = 1000;
// Distance in pixels, across plus down, at which a press turns into a band selection: 2 across and
// 1 down gives 3 and is still a click, 2 and 2 gives 4 and starts the band.
constexpr int kDragThreshold = 4;

// Gives a reference, so one index serves for reading and writing: loadToggles() and setToggle()
// assign through it, refresh() and saveToggles() read. An index outside 0 to 3 lands on
// isShowError, so callers have to keep to 0 to 4.
bool &compareDlgToggle(CompareDisplayToggles &toggles, int which)
{
    switch (which) {
    case 0:
        return toggles.isShowCopyToRight;
    case 1:
        return toggles.isShowCopyToLeft;
    case 2:
        return toggles.isShowEqual;
    case 3:
        return toggles.isShowNotEqual;
    default:
        return toggles.isShowError;
    }
}

// The error flag outranks the type: copyToRight with error set gives 4, not 0. A type other than
// the first three gives 3, the toggle for unequal rows.
int compareDlgToggleIndex(FileComparisonType type, bool error)
{
    if (error)
        return 4;
    switch (type) {
    case FileComparisonType::copyToRight:
        return 0;
    case FileComparisonType::copyToLeft:
        return 1;
    case FileComparisonType::equal:
        return 2;
    default:
        return 3;
    }
}

QToolButton *compareDlgIconButton(const QString &name, QWidget *parent, int size = 20)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPixmap compareDlgDimmed(const QPixmap &picture)
{
    QPixmap dim(picture.size());
    // A new QPixmap holds undefined pixels, so it is cleared before the picture is painted over it
    // at 30 % opacity; otherwise leftovers would show through.
    dim.fill(Qt::transparent);
    QPainter painter(&dim);
    painter.setOpacity(0.3);
    painter.drawPixmap(0, 0, picture);
    return dim;
}

} // namespace

// The settings in force; their defaults where no settings were loaded (a window made without the process
// entry, as in the benchmark).
SettingsState SyncFolderCompareDlg::settings()
{
    return SettingsController::hasInstance() ? SettingsController::instance().state() : SettingsState {};
}

void SyncFolderCompareDlg::logUsage(const QString &event)
{
    UsageDataCollector::instance().logEvent(event);
}

// The order of the steps matters. The controller comes first because the model and loadToggles()
// use it, build() needs the model for the table, and the texts and the first refresh() come last
// because they write to the widgets without asking whether these exist.
SyncFolderCompareDlg::SyncFolderCompareDlg(const QString &leftPath, const QString &leftRemoteName,
                                           const QString &rightPath, const QString &rightRemoteName,
                                           QSettings *preferences, QWidget *parent)
    : QDialog(parent)
    , m_preferences(preferences)
{
    setObjectName(u"syncFolderCompareDlg"_s);
    m_controller = new FolderCompareController(leftRemoteName, leftPath, rightRemoteName, rightPath, this);
    // The model is given the address of the controller's own row list, so both look at the same
    // rows; std::as_const picks the const accessor.
    m_model = new CompareRowsModel(&std::as_const(*m_controller).compareItems(), this);
    loadToggles();
    build();

    connect(m_controller, &FolderCompareController::rowsAppended, this, [this](int first, int) {
        // The links take in the rows from index first onward, whether or not a walk is running, so
        // that setToggle() can later work out the visibility of the whole list through them.
        m_folderLinks.append(m_controller->compareItems(), first);
        // While the walk runs, the row list takes the new rows with the counters (refresh): every insertion
        // lays out and paints the whole table again. Which of them it will show is noted now, while they are
        // fresh: read again at the refresh, tens of thousands of rows could hold the window for 10 ms.
        if (!m_controller->isComparing())
            m_model->appendNewRows();
        else
            m_model->noteNewRows();
    });
    // Goes through refreshSoon() and not refresh(), so that a burst of changes during a walk ends
    // in one pass over the widgets.
    connect(m_controller, &FolderCompareController::changed, this, &SyncFolderCompareDlg::refreshSoon);
    connect(m_controller, &FolderCompareController::comparisonFinished, this, &SyncFolderCompareDlg::onFinished);
    connect(m_controller, &FolderCompareController::comparisonFailed, this, &SyncFolderCompareDlg::onFailed);
    // The notifiers are shared instances and not owned by the dialog; with this as the receiver,
    // their connections end when the dialog is destroyed.
    connect(&CompareRetrievingNotifier::instance(), &CompareRetrievingNotifier::changed, this,
            &SyncFolderCompareDlg::refreshSoon);
    connect(&TransferItemsNotifier::instance(), &TransferItemsNotifier::changed, this,
            &SyncFolderCompareDlg::onTransferChanged);
    connect(&CompareDeleteItemNotifier::instance(), &CompareDeleteItemNotifier::changed, this,
            &SyncFolderCompareDlg::onDeletionsChanged);

    m_refreshLater = new QTimer(this);
    // Fires once and is armed anew by refreshSoon() with whatever is left of the refresh interval.
    m_refreshLater->setSingleShot(true);
    connect(m_refreshLater, &QTimer::timeout, this, &SyncFolderCompareDlg::refresh);

    // Each toggle restarts this timer, so the write comes only after saveTogglesDelayMs without
    // another toggle.
    m_saveToggles = new QTimer(this);
    m_saveToggles->setSingleShot(true);
    m_saveToggles->setInterval(saveTogglesDelayMs);
    connect(m_saveToggles, &QTimer::timeout, this, &SyncFolderCompareDlg::saveToggles);

    m_preparingTimer = new QTimer(this);
    m_preparingTimer->setInterval(preparingTickMs);
    connect(m_preparingTimer, &QTimer::timeout, this, [this] {
        // The timer ticks for the whole life of the dialog; outside the start state of a transfer
        // a tick does nothing.
        if (m_transferState != CompareTransferState::start)
            return;
        // Counts 0, 1, 2, 3 and then (3 + 1) % 4 = 0 again.
        m_preparingDots = (m_preparingDots + 1) % 4;
        // Checked before the refresh, so that a state changed by the check is on screen within the
        // same tick.
        checkTransfer();
        refresh();
    });
    m_preparingTimer->start();
    retranslate();
    refresh();
    // The window opens with the focus on its first control.
    m_useHashes->setFocus(Qt::OtherFocusReason);
}

// A delayed save may still be waiting, and its timer dies with the dialog, so the toggles are
// written at once. A preference store passed to the constructor must therefore outlive the dialog.
SyncFolderCompareDlg::~SyncFolderCompareDlg()
{
    saveToggles();
}

// Returns without waiting for the user. The dialog deletes itself when it is closed, so a caller
// that keeps the pointer has to guard it, with a QPointer for instance. The parent is the
// top-level window of the context, which is the window the modality blocks.
SyncFolderCompareDlg *SyncFolderCompareDlg::show(QWidget *context, const QString &leftPath,
                                                 const QString &leftRemoteName, const QString &rightPath,
                                                 const QString &rightRemoteName, QSettings *preferences)
{
    auto *dialog = new SyncFolderCompareDlg(leftPath, leftRemoteName, rightPath, rightRemoteName, preferences,
                                            context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The static show() hides the inherited one by name, hence the explicit base class.
    dialog->QDialog::show();
    return dialog;
}

void SyncFolderCompareDlg::build()
{
    // 1280 x 760, less on a smaller screen; where the screen is narrower than the bars need, the window's
    // content scrolls rather than reaching past the screen.
    resize(QSize(1280, 760).boundedTo(dialogRoom(parentWidget())));
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"compareScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside, which scroll into sight; the area itself shows no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the body follow the size of the window; scroll bars come in only once the window is
    // smaller than the body's minimum size.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    frame->addWidget(scroll);
    // Made without a parent, because the scroll area takes it over at the end of build(). Controls
    // created with the dialog as parent move under the body as their rows join its layout.
    auto *body = new QWidget;
    body->setObjectName(u"compareBody"_s);
    // Where the content covers the whole window, the window's own paint never comes: its content's tells
    // of the first frame as well (paintEvent).
    body->installEventFilter(this);
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(0);

    m_title = new QLabel(this);
    m_title->setObjectName(u"compareTitle"_s);
    QFont titleFont = m_title->font();
    // Relative to the default font, so the title keeps its proportion to the other texts: 10
    // points become 13.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // The title row: the title, and the window's own close button at its right end, as the other dialogs
    // have it; it closes as the window's close does (asking first while copies run).
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_title, 1);
    m_closeButton = compareDlgIconButton(u"closeButton"_s, this);
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    titleRow->addWidget(m_closeButton, 0, Qt::AlignTop);
    outer->addLayout(titleRow);

    // Top bar.
    auto *top = new QHBoxLayout;
    m_useHashes = new QCheckBox(this);
    m_useHashes->setObjectName(u"useHashes"_s);
    // toggled also fires when refresh() brings the box in line with the controller; the controller
    // then merely gets back the value it already holds.
    connect(m_useHashes, &QCheckBox::toggled, this, [this](bool on) { m_controller->setUseHashes(on); });
    top->addWidget(m_useHashes);
    top->addStretch();
    m_progress = new QLabel(this);
    m_progress->setObjectName(u"progressText"_s);
    QFont bold = m_progress->font();
    bold.setBold(true);
    m_progress->setFont(bold);
    top->addWidget(m_progress);
    // Stop and reload share one place in the bar: refresh() shows the first while a comparison
    // runs and the second at other times.
    m_stop = new QPushButton(this);
    m_stop->setObjectName(u"stopButton"_s);
    connect(m_stop, &QPushButton::clicked, this, &SyncFolderCompareDlg::stop);
    m_reload = new QPushButton(this);
    m_reload->setObjectName(u"reloadButton"_s);
    connect(m_reload, &QPushButton::clicked, this, &SyncFolderCompareDlg::reload);
    top->addWidget(m_stop);
    top->addWidget(m_reload);
    outer->addLayout(top);

    // Path bar.
    auto *paths = new QHBoxLayout;
    // Called once for each side; left chooses the object names, the members that keep the widgets
    // and the side pickFolder() is asked for. The click handler copies left, since it lives on
    // after this call.
    auto pathSide = [this, paths](bool left) {
        auto *label = new QLabel(this);
        label->setObjectName(left ? u"leftPath"_s : u"rightPath"_s);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMinimumWidth(100);
        // With the Ignored policy a long path is cut off instead of widening the window; refresh()
        // puts the full text into the tooltip.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *pick = compareDlgIconButton(left ? u"leftFolderButton"_s : u"rightFolderButton"_s, this);
        pick->setIcon(AppIcons::icon(u"folder"_s, QColor(0xFF, 0xB3, 0x00)));
        // This is how a plain slot starts a coroutine in this class: the continuation is tied to
        // this and runs only if the dialog still exists. Nothing has to follow, so it is empty.
        connect(pick, &QToolButton::clicked, this, [this, left] { QCoro::connect(pickFolder(left), this, [] {}); });
        paths->addWidget(label, 1);
        paths->addWidget(pick);
        (left ? m_leftPathLabel : m_rightPathLabel) = label;
        (left ? m_leftPick : m_rightPick) = pick;
    };
    pathSide(true);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    paths->addWidget(divider);
    pathSide(false);
    outer->addLayout(paths);

    // Toolbar: toggles and navigation, file operations, the jumps among changed folders.
    auto *tools = new QHBoxLayout;
    tools->setObjectName(u"compareToolbar"_s);
    tools->setSpacing(4);
    m_displayLabel = new QLabel(this);
    tools->addWidget(m_displayLabel);
    // Same order as kToggleKeys. The last entry carries a type only to fill the pair: with the
    // error flag set, compareDlgToggleIndex returns 4 without looking at it.
    const QList<QPair<FileComparisonType, bool>> kinds { { FileComparisonType::copyToRight, false },
                                                         { FileComparisonType::copyToLeft, false },
                                                         { FileComparisonType::equal, false },
                                                         { FileComparisonType::notEqual, false },
                                                         { FileComparisonType::copyToRight, true } };
    const QStringList toggleNames { u"toggleCopyToRight"_s, u"toggleCopyToLeft"_s, u"toggleEqual"_s,
                                    u"toggleNotEqual"_s, u"toggleError"_s };
    for (int i = 0; i < kinds.size(); ++i) {
        auto *button = compareDlgIconButton(toggleNames[i], this);
        button->setCheckable(true);
        const QPixmap on = CompareRowsModel::markPicture(kinds[i].first, kinds[i].second);
        QIcon icon;
        // One icon carries both looks, the full mark for checked and the dimmed one for unchecked,
        // so a change of the checked state swaps the picture without further code.
        icon.addPixmap(on, QIcon::Normal, QIcon::On);
        icon.addPixmap(compareDlgDimmed(on), QIcon::Normal, QIcon::Off);
        button->setIcon(icon);
        const FileComparisonType type = kinds[i].first;
        const bool error = kinds[i].second;
        // Connected to clicked and not to toggled: refresh() sets the checked state itself, and
        // only a user's click may lead to setToggle(), which calls refresh() again.
        connect(button, &QToolButton::clicked, this,
                [this, type, error](bool checked) { setToggle(type, error, checked); });
        m_toggleButtons << button;
        tools->addWidget(button);
    }
    auto *divider2 = new QFrame(this);
    divider2->setFrameShape(QFrame::VLine);
    tools->addWidget(divider2);
    m_navigateLabel = new QLabel(this);
    tools->addWidget(m_navigateLabel);
    m_lowerButton = compareDlgIconButton(u"lowerFolder"_s, this, 24);
    m_lowerButton->setIcon(AppIcons::icon(u"arrow_down"_s, AppTheme::current().icon));
    connect(m_lowerButton, &QToolButton::clicked, this, &SyncFolderCompareDlg::lowerFolder);
    m_upperButton = compareDlgIconButton(u"upperFolder"_s, this, 24);
    m_upperButton->setIcon(AppIcons::icon(u"arrow_up"_s, AppTheme::current().icon));
    connect(m_upperButton, &QToolButton::clicked, this, &SyncFolderCompareDlg::upperFolder);
    tools->addWidget(m_lowerButton);
    tools->addWidget(m_upperButton);
    tools->addStretch();

    auto operationButton = [this, tools](const QString &name, FileOperationType operation) {
        auto *button = new QPushButton(this);
        button->setObjectName(name);
        // eventFilter() recognises the copy and delete buttons by this property and reads from it
        // which operation to preview while the pointer is over one.
        button->setProperty("compareOperation", int(operation));
        button->installEventFilter(this);
        tools->addWidget(button);
        return button;
    };
    m_deleteLeft = operationButton(u"deleteLeft"_s, FileOperationType::deleteLeftSide);
    m_copyRight = operationButton(u"copyRight"_s, FileOperationType::copyToRight);
    m_filterButton = compareDlgIconButton(u"filterButton"_s, this);
    m_filterButton->setIcon(AppIcons::icon(u"app_registration"_s, AppTheme::current().icon));
    tools->addWidget(m_filterButton);
    m_copyLeft = operationButton(u"copyLeft"_s, FileOperationType::copyToLeft);
    m_deleteRight = operationButton(u"deleteRight"_s, FileOperationType::deleteRightSide);
    connect(m_deleteLeft, &QPushButton::clicked, this, [this] { QCoro::connect(deleteSelected(true), this, [] {}); });
    connect(m_deleteRight, &QPushButton::clicked, this, [this] { QCoro::connect(deleteSelected(false), this, [] {}); });
    connect(m_copyRight, &QPushButton::clicked, this, [this] { copySelected(true); });
    connect(m_copyLeft, &QPushButton::clicked, this, [this] { copySelected(false); });
    connect(m_filterButton, &QToolButton::clicked, this, [this] {
        if (!isCopying()) {
            logUsage(u"show_filter_setting_dlg"_s);
            FilterSettingsDialog::show(this);
        }
    });

    // The jumps among changed folders take a row of their own under the toolbar: on one row with it they
    // need more than a 1024-pixel screen has, in the longer languages most.
    auto *jumps = new QHBoxLayout;
    jumps->setObjectName(u"compareJumps"_s);
    jumps->setSpacing(4);
    m_majorLabel = new ElidedLabel(this);
    m_majorLabel->setObjectName(u"majorChangeLabel"_s);
    m_majorLabel->setMinimumWidth(60);
    jumps->addWidget(m_majorLabel, 1);
    m_countButton = compareDlgIconButton(u"sortByCount"_s, this);
    m_sizeButton = compareDlgIconButton(u"sortBySize"_s, this);
    for (QToolButton *button : { m_countButton, m_sizeButton }) {
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        jumps->addWidget(button);
    }
    // The two sort buttons exclude each other without a button group: refresh() sets both from
    // m_folderSortBySize. A click on the one already checked would uncheck it, and the same
    // refresh checks it again.
    connect(m_countButton, &QToolButton::clicked, this, [this] { setFolderSortBySize(false); });
    connect(m_sizeButton, &QToolButton::clicked, this, [this] { setFolderSortBySize(true); });
    jumps->addWidget(new QLabel(u":"_s, this));
    const QStringList findNames { u"findSmallest"_s, u"findSmaller"_s, u"findLarger"_s, u"findLargest"_s };
    const QStringList findIcons { u"arrow_circle_up"_s, u"arrow_up"_s, u"arrow_down"_s, u"arrow_circle_up"_s };
    for (int i = 0; i < 4; ++i) {
        auto *button = compareDlgIconButton(findNames[i], this);
        // The fourth button uses the picture of the first, turned by 180 degrees, so the two ends
        // of the jumps point in opposite directions.
        QPixmap picture = AppIcons::pixmap(findIcons[i], 20, AppTheme::current().icon);
        if (i == 3)
            picture = picture.transformed(QTransform().rotate(180));
        button->setIcon(picture);
        m_findButtons << button;
    }
    connect(m_findButtons[0], &QToolButton::clicked, this, &SyncFolderCompareDlg::findSmallest);
    connect(m_findButtons[1], &QToolButton::clicked, this, [this] { findStep(false); });
    connect(m_findButtons[2], &QToolButton::clicked, this, [this] { findStep(true); });
    connect(m_findButtons[3], &QToolButton::clicked, this, &SyncFolderCompareDlg::findLargest);
    jumps->addWidget(m_findButtons[0]);
    jumps->addWidget(m_findButtons[1]);
    auto *sliderBox = new QVBoxLayout;
    sliderBox->setSpacing(0);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(u"folderSlider"_s);
    m_slider->setRange(0, kSliderSteps);
    m_slider->setFixedWidth(110);
    // sliderMoved is sent while the user drags and not for setValue(), so the handle can be placed
    // by refresh() without setting off another jump.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { moveSlider(double(value) / kSliderSteps); });
    auto *sliderLabels = new QHBoxLayout;
    m_sliderLeft = new QLabel(this);
    m_sliderLeft->setObjectName(u"sliderLeftLabel"_s);
    m_sliderRight = new QLabel(this);
    m_sliderRight->setObjectName(u"sliderRightLabel"_s);
    sliderLabels->addWidget(m_sliderLeft);
    sliderLabels->addStretch();
    sliderLabels->addWidget(m_sliderRight);
    sliderBox->addWidget(m_slider);
    sliderBox->addLayout(sliderLabels);
    jumps->addLayout(sliderBox);
    jumps->addWidget(m_findButtons[2]);
    jumps->addWidget(m_findButtons[3]);
    outer->addSpacing(4);
    outer->addLayout(tools);
    outer->addLayout(jumps);

    // Column headers.
    auto *headers = new QHBoxLayout;
    headers->setContentsMargins(4, 4, 20, 2);
    // Makes six labels in the order name, size, date for the left side and then the right.
    // retranslate() finds them as side * 3 + column, so index 4 is the size heading on the right.
    for (int side = 0; side < 2; ++side) {
        for (int column = 0; column < 3; ++column) {
            auto *label = new QLabel(this);
            if (column == 0) {
                label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                headers->addWidget(label, 1);
            } else {
                // These widths, and the gap of 25 between the sides, are those of the table
                // columns set further down; they must change together or the headings drift away
                // from their columns.
                label->setFixedWidth(column == 1 ? 85 : 130);
                headers->addWidget(label);
            }
            m_headers << label;
        }
        if (side == 0)
            headers->addSpacing(25);
    }
    outer->addLayout(headers);

    // Filled and shown by onFinished() when some folders could not be listed, and hidden again by
    // reload().
    m_listingWarning = new QLabel(this);
    m_listingWarning->setObjectName(u"listingWarning"_s);
    m_listingWarning->setWordWrap(true);
    m_listingWarning->setVisible(false);
    QPalette warningPalette = m_listingWarning->palette();
    warningPalette.setColor(QPalette::WindowText, AppTheme::current().error);
    m_listingWarning->setPalette(warningPalette);
    outer->addWidget(m_listingWarning);

    // Its text depends on the language alone and is set in retranslate(); refresh() decides
    // whether it shows.
    m_sidesChangedNotice = new QLabel(this);
    m_sidesChangedNotice->setObjectName(u"sidesChangedNotice"_s);
    m_sidesChangedNotice->setWordWrap(true);
    m_sidesChangedNotice->setVisible(false);
    m_sidesChangedNotice->setPalette(warningPalette);
    outer->addWidget(m_sidesChangedNotice);

    // The rows: one line each, made only for the lines in view.
    m_table = new QTableView(this);
    m_table->setObjectName(u"compareRows"_s);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new CompareRowsDelegate(m_table));
    // The table's own selection is off because eventFilter() turns the mouse input into
    // m_selection, and the model is told about it through setSelected().
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    // Per pixel, so that the scroll bar's value is an offset in pixels; selectInBand() and
    // scrollToPosition() both count on that.
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could be larger than the row pitch and would win over it. Lowered to
    // 1, it lets the rows be exactly rowPitch high, which scrollToPosition() multiplies by.
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(comparerules::rowPitch);
    m_table->horizontalHeader()->hide();
    QHeaderView *columns = m_table->horizontalHeader();
    for (int column = 0; column < CompareRowsModel::columnCount_; ++column) {
        if (column == CompareRowsModel::leftName || column == CompareRowsModel::rightName) {
            columns->setSectionResizeMode(column, QHeaderView::Stretch);
        } else {
            columns->setSectionResizeMode(column, QHeaderView::Fixed);
            const bool size = column == CompareRowsModel::leftSize || column == CompareRowsModel::rightSize;
            columns->resizeSection(column, column == CompareRowsModel::mark ? 25 : size ? 85 : 130);
        }
    }
    // Mouse events of a table arrive at its viewport, so the filter sits there. The rubber band is
    // a child of the viewport too and can use the event coordinates as they come.
    m_table->viewport()->installEventFilter(this);
    m_band = new QRubberBand(QRubberBand::Rectangle, m_table->viewport());
    // Needs the table and the close button to exist, since it sets colours on both.
    applyThemeColours();
    outer->addWidget(m_table, 1);

    // Status area.
    outer->addSpacing(5);
    auto *status = new QHBoxLayout;
    m_leftSummary = new QLabel(this);
    m_leftSummary->setObjectName(u"leftSummary"_s);
    m_status = new QLabel(this);
    m_status->setObjectName(u"statusMessage"_s);
    m_status->setFont(bold);
    m_status->setAlignment(Qt::AlignCenter);
    m_rightSummary = new QLabel(this);
    m_rightSummary->setObjectName(u"rightSummary"_s);
    m_rightSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_transferLabel = new QLabel(this);
    m_transferLabel->setObjectName(u"transferMessage"_s);
    m_transferBar = new QProgressBar(this);
    m_transferBar->setFixedWidth(100);
    m_transferBar->setRange(0, 1000);
    m_transferBar->setTextVisible(false);
    m_cancelTransfer = new QPushButton(this);
    m_cancelTransfer->setObjectName(u"cancelTransfer"_s);
    connect(m_cancelTransfer, &QPushButton::clicked, this,
            [this] { QCoro::connect(askCancelTransfer(false), this, [] {}); });
    status->addWidget(m_leftSummary, 1);
    status->addWidget(m_status, 1);
    status->addWidget(m_rightSummary, 1);
    status->addWidget(m_transferLabel);
    status->addWidget(m_transferBar);
    status->addWidget(m_cancelTransfer);
    outer->addLayout(status);
    // Handed over once its layout is complete, as a scroll area expects; from then on the scroll
    // area owns the body.
    scroll->setWidget(body);
}

// Sets the texts that depend on the language alone. Those that depend on state as well are written
// by refresh(), which is why changeEvent() calls both after a change of language.
void SyncFolderCompareDlg::retranslate()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->compare());
    m_title->setText(l10n->compare());
    m_closeButton->setToolTip(l10n->close());
    m_useHashes->setText(l10n->useHashesForComparison());
    m_stop->setText(l10n->stop());
    m_reload->setText(l10n->reload());
    m_displayLabel->setText(l10n->display() + u":"_s);
    m_navigateLabel->setText(l10n->navigate() + u":"_s);
    m_lowerButton->setToolTip(l10n->lowerFolder());
    m_upperButton->setToolTip(l10n->upperFolder());
    m_deleteLeft->setText(l10n->delete_());
    m_deleteRight->setText(l10n->delete_());
    m_copyRight->setText(l10n->copy() + u" \u2192"_s);
    m_copyLeft->setText(u"\u2190 "_s + l10n->copy());
    m_filterButton->setToolTip(l10n->filter());
    m_majorLabel->setFullText(l10n->findFolderMajorChange());
    m_countButton->setText(l10n->count());
    m_sizeButton->setText(l10n->size());
    m_findButtons[0]->setToolTip(l10n->findTheFolderSmallest());
    m_findButtons[1]->setToolTip(l10n->findTheFolderSmaller());
    m_findButtons[2]->setToolTip(l10n->findTheFolderLarger());
    m_findButtons[3]->setToolTip(l10n->findTheFolderLargest());
    for (int side = 0; side < 2; ++side) {
        m_headers[side * 3]->setText(l10n->name());
        m_headers[side * 3 + 1]->setText(l10n->size());
        m_headers[side * 3 + 2]->setText(l10n->dateModified());
    }
    m_sidesChangedNotice->setText(l10n->compareSidesChanged());
    m_cancelTransfer->setText(l10n->cancel());
}

void SyncFolderCompareDlg::applyThemeColours()
{
    // The row list on the theme's surface, in both brightnesses.
    const AppTheme &theme = AppTheme::current();
    // Starts from the table's present palette, so the roles not set here keep their colours.
    QPalette rows = m_table->palette();
    rows.setColor(QPalette::Base, theme.surface);
    rows.setColor(QPalette::AlternateBase, theme.surface);
    rows.setColor(QPalette::Text, theme.onSurface);
    m_table->setPalette(rows);
    m_closeButton->setIcon(AppIcons::icon(u"close"_s, theme.onSurface));
}

void SyncFolderCompareDlg::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
    // Setting the table's palette sends the event to the table and its children, not back to the
    // dialog, so this does not loop.
    if (event->type() == QEvent::PaletteChange)
        applyThemeColours();
    QDialog::changeEvent(event);
}

QString SyncFolderCompareDlg::remoteName(bool left) const
{
    // The controller may have no name for a side; it then reads as empty, and the path bar text
    // begins with the colon.
    return (left ? m_controller->leftRemoteName() : m_controller->rightRemoteName()).value_or(QString());
}

QString SyncFolderCompareDlg::progressText() const
{
    // Draws on the controller's counters and on the retrieving notifier, so changes signalled by
    // either one lead to refreshSoon().
    return comparerules::progressText(*AppLocalizations::of(this), m_controller->isComparing(),
                                      m_controller->leftFileCount(), m_controller->rightFileCount(),
                                      m_controller->excludedCount(), CompareRetrievingNotifier::instance().state());
}

void SyncFolderCompareDlg::refreshSoon()
{
    // While the walk runs, rows arrive many times a second: the counters and texts follow them at most
    // every refreshIntervalMs, so that the window is not laid out again for each batch. The refresh comes as
    // an event of its own, never inside the batch of rows that asked for it: the two at once held the window
    // twice as long.
    if (m_controller->isComparing()) {
        // A timer already running is left alone: if each batch restarted it, a steady stream of
        // rows would put the refresh off until the stream ends.
        if (!m_refreshLater->isActive()) {
            // Without an earlier refresh the whole interval counts as passed and the wait is 0.
            // With an interval of, say, 100 ms and 30 ms gone, the wait is 70 ms; with 250 ms
            // gone, the negative rest of -150 is raised to 0.
            const qint64 since = m_lastRefresh.isValid() ? m_lastRefresh.elapsed() : refreshIntervalMs;
            m_refreshLater->start(int(std::max<qint64>(0, refreshIntervalMs - since)));
        }
        return;
    }
    refresh();
}

// Brings the widgets in line with the controller, the notifiers and the dialog's fields. Callers
// change the state first and call this last; it may run only after build().
void SyncFolderCompareDlg::refresh()
{
    // A delayed refresh still waiting would only repeat this one.
    if (m_refreshLater)
        m_refreshLater->stop();
    // refreshSoon() measures from this moment, so a direct refresh also pushes back the next
    // delayed one.
    m_lastRefresh.start();
    // Takes in the rows that were merely noted while the walk ran. It has to come before the
    // selection status below, which reads the model's visible rows.
    m_model->appendNewRows();
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const bool comparing = m_controller->isComparing();
    const bool copying = isCopying();
    m_progress->setText(progressText());
    m_stop->setVisible(comparing);
    m_reload->setVisible(!comparing);
    m_reload->setProperty("emphasised", m_needsReload);
    QFont reloadFont = m_reload->font();
    reloadFont.setBold(m_needsReload);
    m_reload->setFont(reloadFont);
    m_useHashes->setChecked(m_controller->useHashes());

    // A side without a folder shows none, not the remote whose root its empty path would name.
    m_leftPathLabel->setText(m_controller->leftHasFolder() ? remoteName(true) + u":"_s + m_controller->leftPath()
                                                           : QString());
    m_rightPathLabel->setText(m_controller->rightHasFolder() ? remoteName(false) + u":"_s + m_controller->rightPath()
                                                             : QString());
    m_leftPathLabel->setToolTip(m_leftPathLabel->text());
    m_rightPathLabel->setToolTip(m_rightPathLabel->text());

    for (int i = 0; i < m_toggleButtons.size(); ++i) {
        m_toggleButtons[i]->setChecked(compareDlgToggle(m_toggles, i));
        m_toggleButtons[i]->setEnabled(!copying);
    }
    m_lowerButton->setEnabled(!copying);
    m_upperButton->setEnabled(!copying);
    // Rows of folders the path bar no longer shows are only looked at: the buttons are greyed and the
    // window says why. So are they while deletions run.
    const bool sidesChanged = m_controller->sidesChanged() && !m_controller->compareItems().isEmpty();
    const bool deleting = CompareDeleteItemNotifier::instance().state().isLoading;
    m_sidesChangedNotice->setVisible(sidesChanged);
    // Deleting needs everything else to be at rest, a copy run included.
    for (QPushButton *button : { m_deleteLeft, m_deleteRight })
        button->setEnabled(!comparing && !copying && !sidesChanged && !deleting);
    // A running copy does not grey these two, unlike the delete buttons; a comparison, a deletion
    // or changed sides do.
    for (QPushButton *button : { m_copyRight, m_copyLeft })
        button->setEnabled(!comparing && !sidesChanged && !deleting);
    m_filterButton->setEnabled(!copying);
    m_countButton->setChecked(!m_folderSortBySize);
    m_sizeButton->setChecked(m_folderSortBySize);
    for (QToolButton *button : std::as_const(m_findButtons))
        button->setEnabled(!copying);
    const comparerules::FolderList &list = folderList();
    m_slider->setEnabled(!list.isEmpty() && !copying);
    {
        // Keeps valueChanged from going out for a move the user did not make; the block ends with
        // the inner scope.
        const QSignalBlocker block(m_slider);
        // Rounded to the nearest step and not cut: 0.2496 * 1000 = 249.6 gives step 250, where a
        // plain cast would give 249.
        m_slider->setValue(int(std::round(m_folderSliderValue * kSliderSteps)));
    }
    m_sliderLeft->setText(comparerules::sliderLeftLabel(list));
    m_sliderRight->setText(list.isEmpty() ? u"0%"_s : u"100%"_s);
    // Squeezed by the bar, the labels would give up their room under the slider: each keeps the room of the
    // widest it shows, in the font of the language in force.
    for (QLabel *label : { m_sliderLeft, m_sliderRight })
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(u"100%"_s));

    // The status area: the copy run while there is one, else the selection.
    const bool transferShown = m_transferState != CompareTransferState::none;
    // A finished run still counts as shown: its figures stay until the state returns to none, as
    // in tapRow() and reload(). While a transfer is shown, m_statusMessage keeps the text it was
    // last given instead of being worked out from the selection.
    if (!transferShown) {
        m_statusMessage = comparerules::selectionStatus(*l10n, m_fileOperationType, m_controller->compareItems(),
                                                        m_model->visible(), m_selection.indices);
        m_leftSummary->setText(QString::number(m_controller->leftFolderCount()) + u" "_s + l10n->folder() + u", "_s
                               + QString::number(m_controller->leftFileCount()) + u" "_s + l10n->files() + u", "_s
                               + FileSizeFormatter::readableFileSize(double(m_controller->leftTotalSize())));
        m_rightSummary->setText(QString::number(m_controller->rightFolderCount()) + u" "_s + l10n->folder() + u", "_s
                                + QString::number(m_controller->rightFileCount()) + u" "_s + l10n->files() + u", "_s
                                + FileSizeFormatter::readableFileSize(double(m_controller->rightTotalSize())));
    } else {
        const TransferItemsInfo &info = TransferItemsNotifier::instance().state();
        m_leftSummary->setText(l10n->speed() + u": "_s + FileSizeFormatter::transferSpeed(info.totalSpeed) + u", "_s
                               + l10n->timeLeft() + u": "_s
                               + comparerules::remainingTime(info.totalSize, info.totalReceivedSize, info.totalSpeed));
        m_rightSummary->clear();
    }
    m_status->setText(m_statusMessage);
    m_transferLabel->setVisible(transferShown);
    m_transferLabel->setText(m_transferMessage);
    m_transferBar->setVisible(transferShown);
    const TransferItemsInfo &info = TransferItemsNotifier::instance().state();
    // The bar runs from 0 to 1000, so a progress of 0.25 stands at 250; the finer range makes
    // small advances visible that whole percents would hide.
    m_transferBar->setValue(int(comparerules::progress(info.totalReceivedSize, info.totalSize) * 1000));
    m_cancelTransfer->setVisible(copying);
    m_cancelTransfer->setEnabled(!comparing);
}

void SyncFolderCompareDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again gets another show event, but the first comparison
    // begins only once.
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the window is on screen before the first listing is asked for. Its first
    // paint tells; a window that is not painted soon (shown minimised, say) begins all the same.
    QTimer::singleShot(firstFrameWaitMs, this, &SyncFolderCompareDlg::beginFirstComparison);
}

void SyncFolderCompareDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Once the frame this paint belongs to is out: the window and its children paint in one go.
    if (m_started && !m_firstComparisonBegun)
        QTimer::singleShot(0, this, &SyncFolderCompareDlg::beginFirstComparison);
}

void SyncFolderCompareDlg::beginFirstComparison()
{
    // Several calls may be waiting in the event loop, from showEvent(), paintEvent() and
    // eventFilter(). The first one to arrive does the work and the others end at this test.
    if (m_firstComparisonBegun)
        return;
    m_firstComparisonBegun = true;
    m_selection = {};
    m_selectedRows.clear();
    m_anchorRow.reset();
    m_model->setSelected({});
    m_model->clearDeletionFailures();
    QCoro::connect(m_controller->startComparison(), this, [] {});
    // QCoro tasks start at once, so the controller has already run up to its first wait when the
    // call above returns; the model is rebuilt from the list as that part left it.
    m_model->rebuild();
    refresh();
}

// Starts the comparison again, unless a copy run is under way. The transfer state goes back to
// none before the refresh, so that the status area shows the folder figures and not those of an
// earlier run.
void SyncFolderCompareDlg::reload()
{
    if (isCopying())
        return;
    logUsage(u"click_start_comparison"_s);
    m_transferState = CompareTransferState::none;
    resetTransferringData();
    // The selection, its row indices and the anchor are all dropped, along with the model's copy:
    // they name rows by number, and the new run fills the list afresh.
    m_selection = {};
    m_selectedRows.clear();
    m_anchorRow.reset();
    m_model->setSelected({});
    m_model->clearDeletionFailures();
    m_listingWarning->setVisible(false);
    m_appliedCopies.clear();
    QCoro::connect(m_controller->startComparison(), this, [] {});
    m_model->rebuild();
    // Cleared before the refresh, which is what takes the bold type off the reload button.
    m_needsReload = false;
    refresh();
}

void SyncFolderCompareDlg::stop()
{
    logUsage(u"on_stop_comparison"_s);
    m_controller->stopComparison();
    // Called directly, because refreshSoon() would put it off if the controller still counts as
    // comparing at this moment.
    refresh();
}

void SyncFolderCompareDlg::onFinished(const CompareSummary &summary)
{
    // The model took every visible row as it came (and anew at each toggle): no pass over all rows here.
    if (!summary.failedListings.isEmpty()) {
        // Names the folders in one line of text. The warning is only ever turned on in this
        // method; reload() hides it beforehand, so a run without failures leaves it hidden.
        m_listingWarning->setText(
            AppLocalizations::of(this)->compareFoldersNotListed(summary.failedListings.join(u", "_s)));
        m_listingWarning->setVisible(true);
    }
    refresh();
    // The files per extension of each side, for the usage statistics.
    const auto reportExtensions = [](const QString &event, const QMap<QString, qint64> &stats) {
        // The logger takes a list of pairs; since a QMap is walked in key order, the pairs come
        // sorted by extension.
        QList<QPair<QString, qint64>> counts;
        for (auto it = stats.begin(); it != stats.end(); ++it)
            counts.append({ it.key(), it.value() });
        UsageDataCollector::instance().logFileExtensionStats(event, counts);
    };
    reportExtensions(u"compare_left_ext_stat"_s, m_controller->leftExtensionStats());
    reportExtensions(u"compare_right_ext_stat"_s, m_controller->rightExtensionStats());
    // Built on the next turn of the event loop: the last rows are drawn first, and the end of a long
    // comparison does not hold the window for the rows and the message together.
    if (settings().showComparisonCompleted)
        QTimer::singleShot(0, this, [this, summary] { QCoro::connect(showCompletedMessage(summary), this, [] {}); });
}

void SyncFolderCompareDlg::onFailed(const CompareFailure &failure)
{
    // The rows are rebuilt before the refresh, so that the window behind the message shows the
    // list as the controller holds it after the failure.
    m_model->rebuild();
    refresh();
    const AppLocalizations *l10n = AppLocalizations::of(this);
    // Three kinds of failure come from the choice of folders: the same one on both sides, or none
    // on the left or right. Their message is titled as a request to choose; the others are titled
    // as a warning.
    const bool inputRequired = failure.kind == CompareFailureKind::sameFolder
        || failure.kind == CompareFailureKind::noLeftFolder || failure.kind == CompareFailureKind::noRightFolder;
    const QString title = inputRequired ? l10n->compareSelectRemote() : l10n->warning();
    QCoro::connect(showMessageDialog(title, FolderCompareController::failureMessage(*l10n, failure)), this, [] {});
}

// The summary is taken by value, because the coroutine goes on after the caller has returned and a
// reference could point to an object that is gone.
QCoro::Task<> SyncFolderCompareDlg::showCompletedMessage(CompareSummary summary)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(CustomDialog::messageLabel(FolderCompareController::completionMessage(*l10n, summary)));
    auto *dontShow = new QCheckBox(l10n->dontShowMsgAgain());
    dontShow->setObjectName(u"dontShowAgain"_s);
    // The box asks the opposite of what the setting stores: showComparisonCompleted true means
    // unchecked, and ticking the box stores false.
    dontShow->setChecked(!settings().showComparisonCompleted);
    connect(dontShow, &QCheckBox::toggled, content,
            [](bool checked) { SettingsController::instance().updateShowComparisonCompleted(!checked); });
    column->addWidget(dontShow);
    auto *ok = shareddialogs::textButton(l10n->ok(), u"okButton"_s);
    auto *dialog
        = new CustomDialog(CustomDialog::titleLabel(l10n->comparisonCompleted()), content, { ok }, std::nullopt, this);
    dialog->setObjectName(u"comparisonCompletedDialog"_s);
    dialog->setDismissible(true);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // The message is a child of this window and can be destroyed with it during the wait. The
    // guarded pointer is then null and nothing is deleted twice; the code after the wait must not
    // use this, which may be gone as well.
    QPointer<CustomDialog> guard(dialog);
    co_await dialogseam::openAndWait(dialog);
    if (guard)
        guard->deleteLater();
}

// ---- display toggles, visibility and selection ----

void SyncFolderCompareDlg::loadToggles()
{
    // The store given to the constructor goes first and the shared one is the fallback;
    // saveToggles() makes the same choice, so values are read from where they were written.
    QSettings &store = m_preferences ? *m_preferences : PreferenceStore::instance();
    // A key that was never stored reads as false, so on first use all five toggles are off.
    for (int i = 0; i < 5; ++i)
        compareDlgToggle(m_toggles, i) = store.value(kToggleKeys[i], false).toBool();
    // The controller is told as well, just as after a click in setToggle(), so that it starts from
    // the same toggles as the buttons.
    m_controller->setDisplayToggles(m_toggles);
}

void SyncFolderCompareDlg::saveToggles()
{
    QSettings &store = m_preferences ? *m_preferences : PreferenceStore::instance();
    // One write of the file for the five values: a toggle does not wait for five.
    QList<std::pair<QString, QVariant>> values;
    for (int i = 0; i < 5; ++i)
        values.append({ kToggleKeys[i], compareDlgToggle(m_toggles, i) });
    PreferenceStore::write(store, values);
}

void SyncFolderCompareDlg::setToggle(FileComparisonType type, bool error, bool on)
{
    if (isCopying()) {
        // The click has already flipped the button; the refresh sets it back from m_toggles, which
        // has not changed.
        refresh();
        return;
    }
    // Indexed by the same number as kToggleKeys, so the order must match.
    static const QStringList events { u"click_toggle_copy_to_right"_s, u"click_toggle_copy_to_left"_s,
                                      u"click_toggle_equal"_s, u"click_toggle_not_equal"_s,
                                      u"click_toggle_show_error"_s };
    const int which = compareDlgToggleIndex(type, error);
    logUsage(events[which]);
    compareDlgToggle(m_toggles, which) = on;
    m_controller->setDisplayToggles(m_toggles);
    // The controller's rows stay as they are; only the list of visible row indices is worked out
    // anew. From here on the positions in m_selection belong to the old list, until the next step
    // maps them over.
    m_model->setVisible(m_folderLinks.applyVisibility(m_controller->compareItems(), m_toggles));
    // The selection stays on its rows, wherever they now show.
    followSelection();
    // Written once the toggling pauses (and when the window goes): a write of the preference file waits
    // for the disk, and a few quick toggles need one write.
    m_saveToggles->start();
    refresh();
}

// Takes positions among the visible rows and derives from them the row indices that outlast a
// change of toggles. With rows 2, 5 and 9 visible, positions 0, 2 and 7 become rows 2 and 9;
// position 7 lies past the end and is dropped from both lists.
void SyncFolderCompareDlg::setSelection(comparerules::Selection selection)
{
    m_selection = std::move(selection);
    const QList<int> &visible = m_model->visible();
    m_selectedRows.clear();
    QList<int> positions;
    for (const int position : std::as_const(m_selection.indices)) {
        if (position >= 0 && position < visible.size()) {
            positions.append(position);
            m_selectedRows.append(visible[position]);
        }
    }
    m_selection.indices = positions;
    if (m_selection.anchor && *m_selection.anchor >= 0 && *m_selection.anchor < visible.size())
        m_anchorRow = visible[*m_selection.anchor];
    else
        m_anchorRow.reset();
    m_model->setSelected(m_selection.indices);
    refresh();
}

// A binary search, so the visible list must be in ascending order. With rows 2, 5 and 9 visible,
// row 5 gives position 1; the search for row 6 stops at 9, which is another row, and gives -1 for
// hidden.
int SyncFolderCompareDlg::positionOfRow(int rowIndex) const
{
    const QList<int> &visible = m_model->visible();
    const auto found = std::lower_bound(visible.cbegin(), visible.cend(), rowIndex);
    return found != visible.cend() && *found == rowIndex ? int(found - visible.cbegin()) : -1;
}

// Turns the remembered rows back into positions after the visible list has changed. If rows 2 and
// 9 were selected and now 5 and 9 are visible, row 9 moves to position 0 and row 2 leaves the
// selection for good: showing it again does not select it. The caller has to refresh.
void SyncFolderCompareDlg::followSelection()
{
    QList<int> rows;
    QList<int> positions;
    for (const int rowIndex : std::as_const(m_selectedRows)) {
        const int position = positionOfRow(rowIndex);
        if (position >= 0) {
            rows.append(rowIndex);
            positions.append(position);
        }
    }
    m_selectedRows = std::move(rows);
    m_selection.indices = std::move(positions);
    // When the anchor's row is hidden, only its position is cleared. m_anchorRow stays, so the
    // anchor comes back if a later toggle shows the row again before another selection is made.
    const int anchor = m_anchorRow ? positionOfRow(*m_anchorRow) : -1;
    if (anchor >= 0)
        m_selection.anchor = anchor;
    else
        m_selection.anchor.reset();
    m_model->setSelected(m_selection.indices);
}

// Keeps the remembered row numbers right when one row leaves the list: that row is dropped and the
// ones after it move down by one. Forgetting row 5 turns 2, 5, 9 into 2, 8. The positions in
// m_selection are not touched; followSelection() derives them from these rows.
void SyncFolderCompareDlg::forgetRow(int rowIndex)
{
    const auto shift = [rowIndex](int index) { return index > rowIndex ? index - 1 : index; };
    m_selectedRows.removeAll(rowIndex);
    for (int &index : m_selectedRows)
        index = shift(index);
    if (m_anchorRow)
        m_anchorRow = *m_anchorRow == rowIndex ? std::nullopt : std::optional<int>(shift(*m_anchorRow));
    m_model->rowRemoved(rowIndex);
}

// A click on a row, with position counted among the visible rows. It is ignored during a copy run;
// after a finished one it also ends the display of that run, so the status area goes back to
// describing the selection.
void SyncFolderCompareDlg::tapRow(int position, bool ctrl, bool shift)
{
    if (isCopying())
        return;
    TransferItemsNotifier &queue = TransferItemsNotifier::instance();
    if (m_transferState == CompareTransferState::finish) {
        queue.clearTransferItems();
        m_transferState = CompareTransferState::none;
        resetTransferringData();
    }
    // Entries left in the queue without a finished run are dropped too before the selection
    // changes.
    if (!queue.state().transferItems.isEmpty())
        queue.clearTransferItems();
    // The rule for Ctrl and Shift works on a copy; setSelection() then takes it over whole and
    // keeps positions, row indices and the model in step.
    comparerules::Selection next = m_selection;
    comparerules::tap(next, position, ctrl, shift);
    setSelection(std::move(next));
}

// Both ends are in viewport pixels, so the scroll offset is passed along with them; y2 is the
// smaller one when the drag goes upwards. Only the indices are replaced, and the anchor stays
// where it was.
void SyncFolderCompareDlg::selectInBand(int y1, int y2)
{
    comparerules::Selection next;
    next.anchor = m_selection.anchor;
    next.indices = comparerules::rowsInBand(y1, y2, m_table->verticalScrollBar()->value(), m_model->rowCount());
    setSelection(std::move(next));
}

// Watches three kinds of objects: the body for its first paint, the table's viewport for the
// mouse, and the copy and delete buttons for hovering. Returning true keeps an event from the
// table; paints and hovering go on to their widgets.
bool SyncFolderCompareDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->objectName() == u"compareBody"_s && m_started
        && !m_firstComparisonBegun)
        QTimer::singleShot(0, this, &SyncFolderCompareDlg::beginFirstComparison);
    // The body's filter is installed early in build(), before the table is made, so events may
    // arrive while there is no table yet.
    if (m_table && watched == m_table->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_pressPoint = mouse->position().toPoint();
                m_dragSelecting = false;
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A move that did not begin with a left press in this table is no drag of ours and is
            // passed on.
            if (!m_pressPoint || !(mouse->buttons() & Qt::LeftButton))
                return false;
            const QPoint point = mouse->position().toPoint();
            if (!m_dragSelecting && (point - *m_pressPoint).manhattanLength() < kDragThreshold)
                return true;
            if (!m_dragSelecting) {
                m_dragSelecting = true;
                // Done once as the drag begins: the old rows are let go and the anchor is kept.
                // From then on each move sets the selection from the band alone.
                setSelection({ {}, m_selection.anchor });
            }
            // A drag upwards or to the left gives a rectangle of negative size; normalized() swaps
            // its corners so that the band can be drawn.
            m_band->setGeometry(QRect(*m_pressPoint, point).normalized());
            m_band->show();
            selectInBand(m_pressPoint->y(), point.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_pressPoint && !m_dragSelecting) {
                // rowAt() gives -1 below the last row, so a click on the empty part leaves the
                // selection alone. After a drag this branch is skipped, because the band has
                // already made the selection.
                const int position = m_table->rowAt(mouse->position().toPoint().y());
                if (position >= 0) {
                    tapRow(position, mouse->modifiers() & Qt::ControlModifier, mouse->modifiers() & Qt::ShiftModifier);
                }
            }
            // Ends the gesture whichever way it went; without this, the next release could be
            // taken for a click.
            m_pressPoint.reset();
            m_dragSelecting = false;
            m_band->hide();
            return true;
        }
        case QEvent::MouseButtonDblClick:
            // Qt sends this in place of the second press, so m_pressPoint stays empty and the
            // release that follows does not tap again: a double click counts as one.
            return true;
        default:
            return false;
        }
    }
    if (auto *button = qobject_cast<QPushButton *>(watched); button && button->property("compareOperation").isValid()) {
        if (event->type() == QEvent::Enter)
            setHoveredOperation(FileOperationType(button->property("compareOperation").toInt()));
        else if (event->type() == QEvent::Leave)
            setHoveredOperation(FileOperationType::none);
    }
    return QDialog::eventFilter(watched, event);
}

void SyncFolderCompareDlg::setHoveredOperation(FileOperationType operation)
{
    // Without a selection, or while they have no action, the buttons preview nothing.
    if (operation != FileOperationType::none && (actionsBlocked() || m_selection.indices.isEmpty()))
        return;
    // Setting none always gets through the test above, so a preview goes away when the pointer
    // leaves, even if the actions were blocked or the selection was emptied meanwhile.
    m_fileOperationType = operation;
    refresh();
}

// ---- navigation among changed folders ----

const comparerules::FolderList &SyncFolderCompareDlg::folderList() const
{
    // The jumps, the slider and its labels all ask here, so they agree on the sort order. It is a
    // reference to the controller's list and not a copy, to be used at once and not kept across a
    // comparison.
    return m_folderSortBySize ? m_controller->folderSizeList() : m_controller->folderCountList();
}

void SyncFolderCompareDlg::selectOnly(int position)
{
    // The position is made the anchor as well, so that later taps start from the row jumped to.
    setSelection({ { position }, position });
}

void SyncFolderCompareDlg::scrollToPosition(int position)
{
    QScrollBar *bar = m_table->verticalScrollBar();
    // Aims at having the middle of the row at half the height of the view. With a pitch of 20 and
    // a view of 400, position 50 gives 1000 - 200 + 10 = 810; position 3 gives -130, which is
    // raised to the bar's minimum.
    const int target
        = std::clamp(comparerules::rowPitch * position - m_table->viewport()->height() / 2 + comparerules::rowPitch / 2,
                     bar->minimum(), bar->maximum());
    // No start value is set, so the movement begins wherever the bar stands. The animation deletes
    // itself when it ends and, as a child of the dialog, goes with it if the dialog closes first.
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Both parts of a jump are optional. The slider value is stored first, because selectOnly()
// refreshes and would otherwise draw the handle at its old place.
void SyncFolderCompareDlg::applyJump(const comparerules::FolderJump &jump)
{
    if (jump.slider)
        m_folderSliderValue = *jump.slider;
    if (jump.position) {
        selectOnly(*jump.position);
        scrollToPosition(*jump.position);
    }
    // Needed for a jump without a position, where selectOnly() and the refresh inside it are
    // skipped.
    refresh();
}

void SyncFolderCompareDlg::lowerFolder()
{
    if (isCopying())
        return;
    // An empty result leaves the selection and the scroll position as they are. The jump carries
    // no slider value, so the handle stays put as well.
    if (const auto q = comparerules::lowerFolder(m_controller->compareItems(), m_model->visible(), m_selection))
        applyJump({ q, std::nullopt });
}

void SyncFolderCompareDlg::upperFolder()
{
    if (isCopying())
        return;
    if (const auto q = comparerules::upperFolder(m_controller->compareItems(), m_model->visible(), m_selection))
        applyJump({ q, std::nullopt });
}

// Changes which list the jumps and the slider go by, not the order of the rows in the table.
void SyncFolderCompareDlg::setFolderSortBySize(bool bySize)
{
    m_folderSortBySize = bySize;
    refresh();
}

// Goes by folderList(), so whether the smallest is meant by count or by size follows the sort
// button that is checked.
void SyncFolderCompareDlg::findSmallest()
{
    if (!isCopying())
        applyJump(comparerules::smallestFolder(folderList(), m_controller->compareItems(), m_model->visible()));
}

void SyncFolderCompareDlg::findLargest()
{
    if (!isCopying())
        applyJump(comparerules::largestFolder(folderList(), m_controller->compareItems(), m_model->visible()));
}

// Unlike the jumps to either end, a step is reckoned from the current selection, which is passed
// along for that.
void SyncFolderCompareDlg::findStep(bool larger)
{
    if (!isCopying()) {
        applyJump(comparerules::stepFolder(folderList(), m_controller->compareItems(), m_model->visible(), m_selection,
                                           larger));
    }
}

// Takes the fraction from 0 to 1 that the slider connection works out. If the jump found brings a
// slider value of its own, applyJump() stores it and the refresh moves the handle there, so it may
// settle beside the point it was dragged to.
void SyncFolderCompareDlg::moveSlider(double value)
{
    if (isCopying())
        return;
    applyJump(comparerules::sliderFolder(folderList(), m_controller->compareItems(), m_model->visible(), value));
}
