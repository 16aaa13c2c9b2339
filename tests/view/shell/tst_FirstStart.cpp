// Every top-level window, dialog and page at the sizes a new user meets them: on a 1024 x 768 screen (the
// size the main window starts with), on a 1300 x 900 one, and at the window's own minimum size; in light and
// dark, and in the languages whose words change what fits. Each one settles (its event loop idle within two
// seconds, with a bounded number of resizes and layouts, its memory not growing), keeps every button and field
// inside the screen and the window, shows the texts of its buttons, headings and labels whole, and closes by
// Escape, its close button or Cancel without asking (nothing was edited).
//
// The test program makes its own two screens on the offscreen platform, side by side, and opens each window
// over a host window that fills the screen of the row.
#include "app/AppLockPasswordDialog.h"
#include "app/Vantrel.h"
#include "controller/batch/BatchDryRun.h"
#include "controller/batch/BatchFile.h"
#include "controller/batch/BatchTemplate.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/SynologyDiscoveryService.h"
#include "controller/settings/SettingsController.h"
#include "db/BatchJob.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/NewRemoteProviderItem.h"
#include "support/DesktopSession.h"
#include "support/LookShots.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestFileItems.h"
#include "support/TestTime.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/Global.h"
#include "util/ViewRef.h"
#include "view/batch/BatchImportReview.h"
#include "view/batch/ExportFormatDialog.h"
#include "view/batch/SaveTemplateDialog.h"
#include "view/batch/dryrun/BatchDryRunDialog.h"
#include "view/batch/monitor/BatchExecutionMonitor.h"
#include "view/batch/workspace/BatchJobHistoryDlg.h"
#include "view/batch/workspace/BatchTemplatePanel.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/compare/FilterSettingsDialog.h"
#include "view/compare/SyncFolderCompareDlg.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DatePickerField.h"
#include "view/components/DialogCentring.h"
#include "view/components/DraggableDialog.h"
#include "view/components/ElidedLabel.h"
#include "view/components/FilePicker.h"
#include "view/components/LogView.h"
#include "view/components/MessageBox.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/components/SharedDialogs.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/connection/NewConnectionDialog.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/explorer/CreateAliasDialog.h"
#include "view/explorer/DuplicateNamesDialog.h"
#include "view/explorer/ExplorerCommandDialogs.h"
#include "view/explorer/ExplorerPanelView.h"
#include "view/explorer/LocalDiskRoots.h"
#include "view/filters/FilterPresetDialogs.h"
#include "view/icloud/ICloudAuthWizard.h"
#include "view/jobmanager/JobDryRunDialog.h"
#include "view/jobmanager/JobGroupInfoDialog.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobs/JobDialog.h"
#include "view/menu/AboutDialog.h"
#include "view/mounts/MountDialog.h"
#include "view/mounts/MountManagerDlg.h"
#include "view/pickers/BrowseFolderSelectDialog.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"
#include "view/remotes/NewRemoteDialog.h"
#include "view/remotes/RemoteAddDialog.h"
#include "view/remotes/RemoteManagerDialog.h"
#include "view/schedules/SchedulePreview.h"
#include "view/schedules/SchedulingDialog.h"
#include "view/settings/SettingsDialog.h"
#include "view/shell/MainPage.h"
#include "view/shell/ShellViews.h"
#include "view/shell/ShellWindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The screens of the test: the size a new user starts with, and a common laptop's.
const QList<QSize> kFirstStartScreens = { QSize(1024, 768), QSize(1300, 900) };
// The desktop of the program's run with a window manager, when it has one (VANTREL_TEST_DESKTOP).
DesktopSession *firstStartDesktop = nullptr;
// The desktop's screen is one more a user has (VANTREL_TEST_DESKTOP_SCREEN: a scaled laptop's, a wide one's),
// where the windows are checked in one look.
bool firstStartOtherScreen = false;

// The window's frame on the screen: on the desktop as the X server has it (the toolkit's copy follows the
// window manager's work only as its events come in, and may be read from a frame the manager is still making),
// elsewhere the toolkit's.
QRect shownFrame(const QWidget *window)
{
    if (firstStartDesktop && window->internalWinId()) {
        if (const std::optional<DesktopSession::Placement> placed
            = firstStartDesktop->placement(window->internalWinId()))
            return placed->frame;
    }
    return window->frameGeometry();
}

// The bound of a wait for the window manager's work (a map, a move, the focus): far above what it takes on a
// busy machine, reached only when the work is never done.
constexpr int kDesktopWaitMs = 20000;

// A window that settles lays itself out a few times; one that resizes itself again and again does not stop.
constexpr int kSettleEventLimit = 1500;
constexpr int kSettleMs = 2000;

// Counts the resizes and layout requests of every widget while it is installed on the application.
class LayoutEventCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) && watched->isWidgetType())
            ++count;
        return false;
    }
};

qint64 residentKb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4;
}

struct Settling
{
    bool idle = false;
    int events = 0;
    qint64 ms = 0;
    qint64 grownKb = 0;
};

// Runs the event loop until it has been free of resizes and layouts for a while, for at most two seconds
// and a bounded number of such events; then watches the memory for a moment more.
Settling settle()
{
    LayoutEventCounter counter;
    qApp->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    Settling result;
    int quiet = 0;
    while (clock.elapsed() < kSettleMs && counter.count < kSettleEventLimit) {
        const int before = counter.count;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quiet = counter.count == before ? quiet + 1 : 0;
        if (quiet >= 5) {
            result.idle = true;
            break;
        }
    }
    result.ms = clock.elapsed();
    const qint64 start = residentKb();
    for (int round = 0; round < 10 && counter.count < kSettleEventLimit; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    result.grownKb = residentKb() - start;
    result.events = counter.count;
    qApp->removeEventFilter(&counter);
    return result;
}

QString describe(const QWidget *widget)
{
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    return name;
}

bool insideScrollArea(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return true;
    }
    return false;
}

// Parts of compound controls, which their control lays out and clips on purpose.
bool partOfAControl(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox *>(up) || qobject_cast<const QComboBox *>(up)
            || qobject_cast<const QCalendarWidget *>(up) || qobject_cast<const QTabBar *>(up)
            || qobject_cast<const QLineEdit *>(up) || qobject_cast<const QScrollBar *>(up))
            return true;
    }
    return false;
}

QString plainText(QString text)
{
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

// A label that, too narrow for its whole text, shows a shorter one that fits and keeps the whole one in its
// tooltip (the file list's status line).
bool showsAShorterTextThatFits(const QLabel *label)
{
    const QString shown = label->text();
    return label->textFormat() == Qt::PlainText && !label->toolTip().isEmpty() && label->toolTip() != shown
        && label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width() - 2 * label->margin()
        && label->height() >= label->fontMetrics().height();
}

// The buttons and fields lying outside the window or the screen or cut by a parent, and the texts of
// buttons and labels shown cut, as "<name>: <what>".
QStringList layoutProblems(QWidget *window)
{
    QStringList found;
    const QRect screen = window->screen()->availableGeometry();
    const QRect frame = shownFrame(window);
    if (!screen.contains(frame))
        found << u"window: %1,%2 %3x%4 lies outside the screen %5x%6"_s.arg(frame.x())
                     .arg(frame.y())
                     .arg(frame.width())
                     .arg(frame.height())
                     .arg(screen.width())
                     .arg(screen.height());
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window) || widget->isWindow() || widget->window() != window
            || partOfAControl(widget, window))
            continue;
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget);
        auto *label = qobject_cast<QLabel *>(widget);
        if (!control && !label)
            continue;
        const QString name = describe(widget);
        QString text;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            text = button->text();
        else if (label)
            text = plainText(label->text());
        // Out of reach: outside the window, or cut by a parent, where no scroll bar brings it in.
        if (!insideScrollArea(widget, window)) {
            QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
            for (QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
                shown &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
            shown &= window->rect();
            const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
            if (control && shown != whole)
                found << name
                        + u" (%1): %2x%3 of %4x%5 shown"_s.arg(text)
                              .arg(shown.width())
                              .arg(shown.height())
                              .arg(whole.width())
                              .arg(whole.height());
            else if (label && !text.trimmed().isEmpty() && shown.height() < whole.height() - 1
                     && shown.height() < label->sizeHint().height())
                found << name + u" (%1): %2 of %3 px high shown"_s.arg(text).arg(shown.height()).arg(whole.height());
        }
        if (text.trimmed().isEmpty() || widget->width() <= 0)
            continue;
        // A text cut by its own widget.
        if (label && !qobject_cast<ElidedLabel *>(label)
            && label->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
            const QSize hint = label->sizeHint();
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > 0 && label->height() < needed - 1)
                    found << name + u" (%1): %2 px high, needs %3"_s.arg(text).arg(label->height()).arg(needed);
            } else if ((label->width() < hint.width() - 1 || label->height() < hint.height() - 1)
                       && !showsAShorterTextThatFits(label)) {
                found << name
                        + u" (%1): %2x%3, needs %4x%5"_s.arg(text)
                              .arg(label->width())
                              .arg(label->height())
                              .arg(hint.width())
                              .arg(hint.height());
            }
        } else if (label) {
            // A label that fits its text itself: its text is whole or ends in "…", never cut in height.
            const int lines = int(text.count(u'\n')) + 1;
            const int needed = label->fontMetrics().lineSpacing() * lines - label->fontMetrics().leading();
            if (label->height() < needed - 1)
                found << name + u" (%1): %2 px high, needs %3"_s.arg(text).arg(label->height()).arg(needed);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            int widest = 0;
            for (const QString &line : QString(text).remove(u'&').split(u'\n'))
                widest = std::max(widest, button->fontMetrics().horizontalAdvance(line));
            const int needed = widest + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
            if (button->width() < needed || button->height() < button->fontMetrics().height())
                found << name
                        + u" (%1): %2x%3, text needs %4 px"_s.arg(text)
                              .arg(button->width())
                              .arg(button->height())
                              .arg(needed);
        }
    }
    return found;
}

// The cells of a table's first rows shown cut: a column other than the first (the name, which may end in "…")
// that reaches past the table's edge, or whose text does not fit its cell; and a file list's name column too
// narrow to read. At its minimum size a window's table may scroll sideways, its edge cutting a column.
QStringList tableProblems(QWidget *window, bool minimum)
{
    // The text's room in a cell: the file list's delegate keeps 8 px on either side.
    constexpr int cellPadding = 8;
    constexpr int leastNameWidth = 120;
    QStringList found;
    for (QTableView *table : window->findChildren<QTableView *>()) {
        if (!table->isVisibleTo(window) || table->window() != window || !table->model())
            continue;
        const QAbstractItemModel *model = table->model();
        const int viewport = table->viewport()->width();
        const int rows = std::min(model->rowCount(), 6);
        for (int column = 0; column < model->columnCount(); ++column) {
            if (table->isColumnHidden(column) || table->columnWidth(column) <= 0)
                continue;
            const QString heading = model->headerData(column, Qt::Horizontal).toString();
            const QString name
                = describe(table) + u" column "_s + (heading.isEmpty() ? QString::number(column) : heading);
            // A column that lies wholly past the table's edge is found only by scrolling sideways. The file list
            // keeps the name in sight and shows its detail columns as far as the panel's width goes: with two
            // panels at 1024 px its table is about 340 px wide, of which the date takes 118 and the size 77, and
            // the type's least width of 99 would leave the name 46 px, less than its check box and icon take
            // alone. The name takes what the date and the size leave instead (FileListTable::columnWidthsFor),
            // and the Type column is reached by scrolling sideways, as in any narrow panel.
            const int at = table->horizontalHeader()->sectionViewportPosition(column);
            if (!minimum && table->objectName() != u"fileListTable"_s && table->horizontalHeader()->isVisibleTo(window)
                && at >= viewport) {
                found << name + u": out of sight, %1 px into a table %2 px wide"_s.arg(at).arg(viewport);
                continue;
            }
            if (column == 0) {
                if (table->objectName() == u"fileListTable"_s
                    && table->columnWidth(0) < std::min(leastNameWidth, viewport))
                    found << name + u": %1 px wide, too narrow to read"_s.arg(table->columnWidth(0));
                continue;
            }
            for (int row = 0; row < rows; ++row) {
                const QModelIndex index = model->index(row, column);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                const QRect cell = table->visualRect(index);
                const bool scrolls = table->horizontalScrollBar()->maximum() > 0;
                if ((cell.left() < 0 || cell.right() >= viewport) && cell.left() < viewport && !(minimum && scrolls)) {
                    found << name
                            + u" (%1): cut by the table's edge, %2 to %3 of %4 px"_s.arg(text)
                                  .arg(cell.left())
                                  .arg(cell.right())
                                  .arg(viewport);
                    break;
                }
                // In fractions of a pixel, as the cell's elision measures: a fraction too wide ends in "…".
                const qreal needed = QFontMetricsF(table->font()).horizontalAdvance(text) + 2 * cellPadding;
                if (cell.width() < needed) {
                    found << name + u" (%1): %2 px wide, needs %3"_s.arg(text).arg(cell.width()).arg(needed);
                    break;
                }
            }
        }
    }
    return found;
}

// The scroll areas whose content is wider than their view: what lies past the right edge is found only by
// scrolling sideways, which nobody does to look for a button.
QStringList sidewaysProblems(QWidget *window)
{
    QStringList found;
    for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
        if (!area->isVisibleTo(window) || area->window() != window || !area->widget())
            continue;
        if (area->horizontalScrollBar()->maximum() > 0)
            found << describe(area)
                    + u": its content is %1 px wide in %2 px, the rest only by scrolling sideways"_s
                          .arg(area->widget()->width())
                          .arg(area->viewport()->width());
    }
    return found;
}

// The calendars not wholly in sight: one that reaches past the edge of the scroll area it lies in shows its last
// weeks only to a user who thinks of scrolling the page.
QStringList calendarProblems(QWidget *window)
{
    QStringList found;
    for (QCalendarWidget *calendar : window->findChildren<QCalendarWidget *>()) {
        if (!calendar->isVisibleTo(window) || calendar->window() != window)
            continue;
        // The calendar's rectangle as each widget it lies in clips it, up to the window.
        QRect shown = calendar->rect();
        for (QWidget *inner = calendar; inner != window && inner->parentWidget(); inner = inner->parentWidget()) {
            shown.translate(inner->pos());
            shown &= inner->parentWidget()->rect();
        }
        if (shown.size() != calendar->size())
            found << describe(calendar)
                    + u": %1x%2 px of it in sight, of %3x%4"_s.arg(shown.width())
                          .arg(shown.height())
                          .arg(calendar->width())
                          .arg(calendar->height());
    }
    return found;
}

// How a window closes without anything edited.
enum class Closing { escape, button, none };

struct WindowRow
{
    QString name;
    // Makes the window over the host (a top-level window filling the row's screen); the window may be the
    // host's child dialog, or a top-level window of its own.
    std::function<QWidget *(QWidget *host)> make;
    Closing closing = Closing::escape;
    // The name of the button that closes it, for Closing::button.
    QString closeButton {};
    // The window needs a running rclone as its connection.
    bool rclone = false;
    // The pages the window shows one at a time: how many, and how to show one.
    std::function<int(QWidget *)> pageCount {};
    std::function<void(QWidget *, int)> showPage {};
    // The window holds edits: closing it asks first, and the test answers to drop them.
    bool edited = false;
    // Types into the window what a user would not like to lose; Escape then asks before it closes.
    std::function<void(QWidget *)> type {};
};

Job firstStartJob(qint64 id)
{
    Job job;
    job.set(Job::id, id);
    job.set(Job::title, u"Photos to the NAS"_s);
    job.set(Job::type, qint64(9));
    job.set(Job::dstRemote, u"nas"_s);
    job.set(Job::dstPath, u"backup/2024"_s);
    job.set(Job::srcRemote, u"local"_s);
    job.set(Job::srcPath, u"/home/user/Pictures"_s);
    return job;
}

NewRemoteProviderItem firstStartOffer(const QString &displayName)
{
    for (const NewRemoteProviderItem &item : getNewRemoteProviderItems()) {
        if (item.providerInfo.displayName == displayName)
            return item;
    }
    return getNewRemoteProviderItems().value(0);
}

// The dialog that open() shows, shown for real: the dialog seams' test mode, which would answer it unseen, is
// off while it opens. What waits for the dialog goes on when it closes.
template<typename Open> QWidget *shownBy(const QString &objectName, Open open)
{
    dialogseam::setTestMode({});
    open();
    dialogseam::setTestMode([](const QString &problem) { QTest::qFail(qPrintable(problem), __FILE__, __LINE__); });
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible()
            && (objectName.isEmpty() ? qobject_cast<QMessageBox *>(window) != nullptr
                                     : window->objectName() == objectName))
            return window;
    }
    return nullptr;
}

// The same for the dialog that the task start() starts opens and waits for.
template<typename Start> QWidget *shownByTask(const QString &objectName, Start start)
{
    return shownBy(objectName, [&start] { QCoro::connect(start(), qApp, [](auto &&...) {}); });
}

// An alias remote over a folder of the world's folder with a few folders in it, listed.
bool pickerRemote(TestWorld *world)
{
    if (!world || !world->rclone())
        return false;
    world->dir().createDir(u"pick/Photos/2024"_s);
    world->dir().createDir(u"pick/Documents"_s);
    world->dir().createFile(u"pick/Documents/notes.txt"_s, "notes");
    if (!world->rclone()->createAliasRemote(u"pick"_s, world->dir().filePath(u"pick"_s)))
        return false;
    return runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 20000).value_or(false);
}

QList<WindowRow> windowRows(QSettings *preferences, TestWorld *world = nullptr)
{
    QList<WindowRow> rows;
    // The main window's page as the main window starts it: connected, frameless, at the size of the screen's free
    // area (its explorer panels are made by the shell's views, which the test world leaves empty).
    WindowRow main { u"main window"_s, [preferences](QWidget *host) -> QWidget * {
                        auto *page = new MainPage(preferences);
                        page->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
                        const QRect screen = host->screen()->availableGeometry();
                        if (firstStartDesktop) {
                            // On the desktop, placed as a new user's first start places it.
                            host->hide();
                            page->start();
                            shellwindow::restoreWindowPositionAndSizeFromPrefs(page, *preferences, false);
                        } else {
                            page->setGeometry(screen);
                            host->hide();
                            page->start();
                            page->show();
                            page->setGeometry(screen);
                        }
                        if (!QTest::qWaitFor([page] { return page->isConnectedLayout(); }, 20000))
                            qWarning("the main window never connected");
                        return page;
                    } };
    main.closing = Closing::none;
    main.rclone = true;
    rows << main;
    // The main window with its explorer panels: the left one on a local folder (the file system opened on it, as
    // the local disk tab opens the home folder), the right one on an alias remote, both temporary folders of the
    // world with a few files.
    WindowRow explorers {
        u"main window with its explorer panels"_s,
        [preferences, world, main](QWidget *host) -> QWidget * {
            if (!world || !world->rclone())
                return nullptr;
            for (const QString &side : { u"home"_s, u"nas"_s }) {
                world->dir().createDir(side + u"/Pictures/2024"_s);
                world->dir().createDir(side + u"/Documents"_s);
                world->dir().createFile(side + u"/Documents/Steuererklärung 2024.pdf"_s, QByteArray(1800000, 'x'));
                world->dir().createFile(side + u"/Documents/notes.txt"_s, "notes");
                world->dir().createFile(side + u"/Urlaubsfotos Sommer 2024.zip"_s, QByteArray(1200000, 'x'));
                world->dir().createFile(side + u"/README.txt"_s, "read me");
            }
            if (!world->rclone()->createAliasRemote(u"nas"_s, world->dir().filePath(u"nas"_s)))
                return nullptr;
            runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 20000);
            const QString home = world->dir().filePath(u"home"_s);
            ShellViews::makeExplorerPanel = [preferences, home](int panelIndex, QWidget *parent) -> QWidget * {
                ExplorerPanelView::Options options;
                options.panelIndex = panelIndex;
                options.preferences = preferences;
                options.startAutomatically = false;
                auto *panel = new ExplorerPanelView(std::move(options), parent);
                if (panelIndex == 0)
                    panel->addTabWithRootItems({ localdisk::fileSystemRoot(home) }, 0,
                                               AppLocalizations::of(panel)->localDisk());
                else
                    panel->addTab(u"nas"_s, {}, u"alias"_s, false);
                return panel;
            };
            // Both panels, side by side.
            preferences->setValue(u"panelCount"_s, 2);
            QPointer<QWidget> page = main.make(host);
            // Until both panels have listed their folder and counted its files.
            const auto listed = [&page] {
                if (!page)
                    return true;
                int counted = 0;
                for (const QLabel *line : page->findChildren<QLabel *>(u"fileListSummary"_s))
                    counted += line->isVisible() && line->toolTip().contains(u'2') ? 1 : 0;
                return counted == 2;
            };
            if (!QTest::qWaitFor(listed, 20000))
                qWarning("the explorer panels never listed their folders");
            return page.data();
        }
    };
    explorers.closing = Closing::none;
    explorers.rclone = true;
    rows << explorers;
    // Two folders of an alias remote over the world's folder, compared.
    WindowRow compare { u"compare window"_s, [preferences, world](QWidget *host) -> QWidget * {
                           if (!world || !world->rclone())
                               return nullptr;
                           world->dir().createFile(u"left/photos/photo.jpg"_s, QByteArray(4000, 'x'));
                           world->dir().createFile(u"left/notes.txt"_s, "left");
                           world->dir().createFile(u"right/photos/photo.jpg"_s, QByteArray(4000, 'x'));
                           if (!world->rclone()->createAliasRemote(u"cmp"_s, world->dir().path()))
                               return nullptr;
                           runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 20000);
                           // The comparison may end while the window is looked at: its notice is no window of
                           // this row.
                           SettingsController::instance().updateShowComparisonCompleted(false);
                           return new SyncFolderCompareDlg(u"/left"_s, u"cmp"_s, u"/right"_s, u"cmp"_s, preferences,
                                                           host);
                       } };
    compare.rclone = true;
    rows << compare;
    // The workspace with a step, its step editor shown.
    rows << WindowRow { u"batch workspace with a step"_s,
                        [preferences](QWidget *host) -> QWidget * {
                            BatchWorkspaceStart start;
                            start.preferences = preferences;
                            BatchWorkspaceDialog *dialog = BatchWorkspaceDialog::showDialog(host, start);
                            dialog->view()->addStep(BatchStepType::copyFolder);
                            return dialog;
                        },
                        Closing::button,
                        u"closeWorkspace"_s,
                        false,
                        {},
                        {},
                        true };
    rows << WindowRow { u"log view"_s, [](QWidget *host) { return makeLogViewDialog(host); } };
    // A batch file imported into the workspace is not saved yet.
    WindowRow workspace { u"batch workspace"_s, [preferences](QWidget *host) -> QWidget * {
                             BatchWorkspaceStart start;
                             start.preferences = preferences;
                             return BatchWorkspaceDialog::showDialog(host, start);
                         } };
    workspace.type = [world](QWidget *window) {
        if (!world)
            return;
        const QString file = world->dir().createFile(
            u"import/nightly.json"_s,
            R"({"name": "Imported nightly", "steps": [{"type": "mkdir", "name": "Make", "remote": "nas", "path": "x"}]})");
        FilePicker::setNextResult(FilePicker::Kind::openFile, file);
        if (auto *button = window->findChild<QAbstractButton *>(u"importButton"_s))
            button->click();
        if (!QTest::qWaitFor([] { return FilePicker::pendingResults() == 0; }, 5000))
            qWarning("the import never asked for its file");
    };
    rows << workspace;
    // Each step of the job editor is a page of its own.
    const auto editorSteps
        = [](QWidget *window) { return int(static_cast<JobDialog *>(window)->state().shownSteps().size()); };
    const auto showEditorStep = [](QWidget *window, int page) {
        auto *editor = static_cast<JobDialog *>(window);
        editor->state().goTo(editor->state().shownSteps().at(page));
        editor->rebuild();
    };
    WindowRow newSync { u"job editor, new sync"_s,
                        [](QWidget *host) -> QWidget * {
                            return new JobDialog(JobDialogMode::add, JobDialogType::sync, {}, host);
                        },
                        Closing::escape,
                        {},
                        false,
                        editorSteps,
                        showEditorStep };
    const auto typeJobName = [](QWidget *window) {
        if (auto *name = window->findChild<QLineEdit *>(u"jobNameField"_s))
            QTest::keyClicks(name, u"Fotos"_s);
    };
    // Typed on its first step, where the name is, back from the last one the pages left it on.
    newSync.type = [showEditorStep, typeJobName](QWidget *window) {
        showEditorStep(window, 0);
        typeJobName(window);
    };
    rows << newSync;
    // The job editor opened from the job manager, as the manager's Add opens it: closed, it leaves the keyboard
    // in the manager, which stays.
    WindowRow overManager { u"job editor over the job manager"_s, [preferences](QWidget *host) -> QWidget * {
                               QWidget *manager = nullptr;
                               for (QWidget *window : QApplication::topLevelWidgets()) {
                                   if (window->objectName() == u"jobManagerDialog"_s && window->isVisible()
                                       && window->parentWidget() == host)
                                       manager = window;
                               }
                               if (!manager)
                                   manager = shownBy(u"jobManagerDialog"_s, [host, preferences] {
                                       JobManager::showDialog(host, std::nullopt, preferences);
                                   });
                               if (!manager || !QTest::qWaitForWindowActive(manager))
                                   return nullptr;
                               return JobDialog::show(manager, JobDialogMode::add, JobDialogType::sync);
                           } };
    overManager.type = typeJobName;
    rows << overManager;
    rows << WindowRow { u"job editor, edit"_s, [](QWidget *host) -> QWidget * {
                           Job job = firstStartJob(0);
                           job.set(Job::configJson, u"{}"_s);
                           job.set(Job::isChildJob, u"false"_s);
                           job.set(Job::id, runTask(Job::insert(job))->valueOr(-1));
                           JobDialog::Options options;
                           options.job = job;
                           return new JobDialog(JobDialogMode::edit, JobDialogType::sync, options, host);
                       } };
    // A saved job whose schedule is on: its last step shows the calendar and the first ten runs.
    rows << WindowRow { u"job editor, scheduled job"_s,
                        [](QWidget *host) -> QWidget * {
                            Job job = firstStartJob(0);
                            job.set(Job::configJson,
                                    uR"({"enableScheduling": true, "minutes": "20", "hours": "2", )"_s
                                    uR"("daysOfWeek": "1,3,5", "daysOfMonth": "", "months": "3-10/3"})"_s);
                            job.set(Job::isChildJob, u"false"_s);
                            job.set(Job::id, runTask(Job::insert(job))->valueOr(-1));
                            JobDialog::Options options;
                            options.job = job;
                            auto *editor = new JobDialog(JobDialogMode::edit, JobDialogType::sync, options, host);
                            if (!runTask(editor->loaded(), 10000).value_or(false))
                                qWarning("the scheduled job never loaded");
                            return editor;
                        },
                        Closing::escape,
                        {},
                        false,
                        editorSteps,
                        showEditorStep };
    rows << WindowRow { u"job editor, one-time copy"_s, [](QWidget *host) -> QWidget * {
                           return new JobDialog(JobDialogMode::oneTime, JobDialogType::copy, {}, host);
                       } };
    rows << WindowRow { u"job manager"_s, [preferences](QWidget *host) -> QWidget * {
                           return shownBy(u"jobManagerDialog"_s, [host, preferences] {
                               JobManager::showDialog(host, std::nullopt, preferences);
                           });
                       } };
    rows << WindowRow { u"job history"_s, [](QWidget *host) -> QWidget * {
                           return JobHistoryDlg::makeDialog(host, { firstStartJob(7) }, 0);
                       } };
    rows << WindowRow { u"schedule view"_s, [](QWidget *host) -> QWidget * {
                           const ScheduleFields fields = { u"20"_s, u"2"_s, u"1,3,5"_s, u""_s, u"3-10/3"_s };
                           const std::optional<SchedulePreview> preview = SchedulePreview::compute(fields);
                           return SchedulingDialog::makeDialog(
                               host, { fields, preview.value_or(SchedulePreview {}), 0, QDate(2026, 3, 1), {} });
                       } };
    // A dry run of a batch whose copy would transfer many files: the window grows as the results come in,
    // after it shows.
    WindowRow batchDryRun {
        u"batch dry run"_s,
        [world](QWidget *host) -> QWidget * {
            if (!world || !world->rclone())
                return nullptr;
            for (int index = 0; index < 30; ++index)
                world->dir().createFile(u"dry/src/IMG_%1.jpg"_s.arg(index, 4, 10, QChar(u'0')), "picture");
            world->dir().createDir(u"dry/dst"_s);
            if (!world->rclone()->createAliasRemote(u"dry"_s, world->dir().filePath(u"dry"_s)))
                return nullptr;
            const QList<BatchStep> steps {
                { u"s1"_s,
                  BatchStepType::copyFolder,
                  { { u"src_remote"_s, u"dry"_s },
                    { u"src_path"_s, u"src"_s },
                    { u"dst_remote"_s, u"dry"_s },
                    { u"dst_path"_s, u"dst"_s } },
                  0 },
                { u"s2"_s, BatchStepType::mkdir, { { u"remote"_s, u"dry"_s }, { u"path"_s, u"made"_s } }, 1 },
            };
            QPointer<QWidget> dialog = shownByTask(u"batchDryRunDialog"_s, [host, steps] {
                return BatchDryRunDialog::show(host, u"Nightly backup"_s, steps);
            });
            QPointer<BatchDryRunDialog> content = dialog ? dialog->findChild<BatchDryRunDialog *>() : nullptr;
            if (!QTest::qWaitFor([&content] { return !content || content->run().endTime.isValid(); }, 30000))
                qWarning("the batch dry run never finished");
            // The copy's results, the longest, once the window has grown to hold them.
            if (auto *copy = dialog ? dialog->findChild<QWidget *>(u"stepTile0"_s) : nullptr)
                QTest::mouseClick(copy, Qt::LeftButton);
            settle();
            return dialog.data();
        }
    };
    batchDryRun.rclone = true;
    rows << batchDryRun;
    rows << WindowRow { u"batch run history"_s, [](QWidget *host) -> QWidget * {
                           BatchJob job;
                           job.set(BatchJob::id, qint64(3));
                           job.set(BatchJob::title, u"Nightly backup"_s);
                           return new BatchJobHistoryDlg(job, host);
                       } };
    rows << WindowRow { u"mount manager"_s, [](QWidget *host) -> QWidget * { return new MountManagerDlg(host); } };
    WindowRow newMount { u"new mount"_s, [](QWidget *host) -> QWidget * {
                            return shownByTask(u"mountDialog"_s,
                                               [host] { return MountDialog::run(host, -1, std::nullopt); });
                        } };
    // A remote folder, a target and a name typed.
    newMount.type = [](QWidget *window) {
        for (const auto &[field, text] : { std::pair { u"remotePathField"_s, u"/Photos/2024"_s },
                                           std::pair { u"baseFolderField"_s, u"/home/anna/nas"_s },
                                           std::pair { u"folderNameField"_s, u"fotos"_s } }) {
            if (auto *edit = window->findChild<QLineEdit *>(field))
                QTest::keyClicks(edit, text);
        }
    };
    rows << newMount;
    rows << WindowRow { u"remote manager"_s, [preferences](QWidget *host) -> QWidget * {
                           return new RemoteManagerDialog(preferences, host);
                       } };
    rows << WindowRow { u"new remote"_s, [](QWidget *host) -> QWidget * { return new NewRemoteDialog(host); } };
    // A name rclone refuses, with its reason under the field.
    WindowRow s3 { u"remote form, S3"_s, [](QWidget *host) -> QWidget * {
                      return new RemoteAddDialog({ firstStartOffer(u"Amazon S3"_s), {}, {} }, host);
                  } };
    s3.type = [](QWidget *window) {
        if (auto *name = static_cast<RemoteAddDialog *>(window)->findChild<QLineEdit *>(u"remoteNameField"_s))
            QTest::keyClicks(name, u"-my photos "_s);
    };
    rows << s3;
    rows << WindowRow { u"settings"_s,
                        [](QWidget *host) -> QWidget * { return SettingsDialog::open(host); },
                        Closing::escape,
                        {},
                        false,
                        [](QWidget *window) { return window->findChild<QTabBar *>(u"settingsTabs"_s)->count(); },
                        [](QWidget *window, int page) { static_cast<SettingsDialog *>(window)->selectTab(page); } };
    rows << WindowRow { u"connection manager"_s,
                        [](QWidget *host) -> QWidget * { return new ConnectionManagerDialog(host); } };
    WindowRow connection { u"new connection"_s, [](QWidget *host) -> QWidget * {
                              return new NewConnectionDialog([](ConnectionInfo) -> QCoro::Task<> { co_return; },
                                                             std::nullopt, host);
                          } };
    connection.type = [](QWidget *window) {
        if (auto *name = window->findChild<QLineEdit *>(u"displayName"_s))
            QTest::keyClicks(name, u"NAS im Keller"_s);
    };
    rows << connection;
    rows << WindowRow { u"synology"_s, [](QWidget *host) -> QWidget * {
                           return new SynologyNASDetectionDialog(
                               { SynologyDiscoveryService::parseDeviceInfo(u"192.168.1.23"_s, u"00:11:32:aa:bb:cc"_s),
                                 SynologyDiscoveryService::parseDeviceInfo(u"192.168.1.40"_s, std::nullopt) },
                               host);
                       } };
    WindowRow icloud { u"icloud wizard"_s, [](QWidget *host) -> QWidget * { return new ICloudAuthWizard(host); } };
    icloud.type = [](QWidget *window) {
        if (auto *appleId = window->findChild<QLineEdit *>(u"appleIdField"_s))
            QTest::keyClicks(appleId, u"anna@example.com"_s);
    };
    rows << icloud;
    rows << WindowRow { u"about"_s,
                        [](QWidget *host) -> QWidget * { return VantrelAboutDialog::buildMainAboutDialog(host); } };
    rows << WindowRow { u"about rclone"_s,
                        [](QWidget *host) -> QWidget * { return VantrelAboutDialog::buildAboutRcloneDialog(host); } };
    rows << WindowRow { u"question"_s, [](QWidget *host) -> QWidget * {
                           return shareddialogs::makeQuestionDialog(u"Delete"_s, u"Delete 3 items from the remote?"_s,
                                                                    { u"Cancel"_s, u"Delete"_s }, std::nullopt, host);
                       } };
    rows << WindowRow { u"alert"_s, [](QWidget *host) -> QWidget * {
                           return shareddialogs::makeAlertDialog(u"OK"_s, u"Mounted on /home/user/nas."_s, u"Mount"_s,
                                                                 {}, host);
                       } };
    // One button with nothing to answer: Escape closes them as it does.
    rows << WindowRow { u"no connection"_s, [](QWidget *host) -> QWidget * {
                           return shareddialogs::makeChoiceDialog(
                               u"No connection"_s, u"No valid connection is selected."_s,
                               { ButtonAction::closing(u"Close"_s, false) }, false, host);
                       } };
    rows << WindowRow { u"feature coming soon"_s, [](QWidget *host) -> QWidget * {
                           const AppLocalizations *texts = AppLocalizations::of(host);
                           return shareddialogs::makeChoiceDialog(
                               texts->featureComing(), texts->featureComingDescription(),
                               { ButtonAction::closing(texts->ok(), false) }, false, host);
                       } };
    rows << WindowRow { u"message"_s, [](QWidget *host) -> QWidget * {
                           return shareddialogs::makeMessageDialog(u"Mount"_s, u"The mount point is in use."_s, host);
                       } };
    rows << WindowRow { u"rich text"_s, [](QWidget *host) -> QWidget * {
                           return shareddialogs::makeRichTextDialog(
                               { TextSpan { u"Vantrel keeps your files where they are. "_s.repeated(30), QColor(),
                                            QColor(), false, QString() } },
                               host);
                       } };
    rows << WindowRow { u"too many open files"_s,
                        [](QWidget *host) -> QWidget * { return shareddialogs::makeTooManyOpenFilesDialog(host); },
                        Closing::button, u"okButton"_s };
    rows << WindowRow { u"dropbox dot files"_s, [](QWidget *host) -> QWidget * {
                           return shareddialogs::makeDropboxDotFileDialog(u"upload failed: .DS_Store"_s, host);
                       } };
    rows << WindowRow { u"compare filters"_s,
                        [](QWidget *host) -> QWidget * { return new FilterSettingsDialog(host); } };
    rows << WindowRow { u"save template"_s, [](QWidget *host) -> QWidget * {
                           return new SaveTemplateDialog(u"Nightly backup"_s, u"Photos to the NAS"_s,
                                                         TemplateRisk::medium, host);
                       } };
    rows << WindowRow { u"export format"_s, [](QWidget *host) -> QWidget * {
                           return new ExportFormatDialog(u"batch-job"_s, u"{}"_s, u"#!/bin/sh"_s, host);
                       } };
    rows << WindowRow { u"network error"_s, [](QWidget *host) -> QWidget * {
                           return shareddialogs::makeNetworkErrorDialog(u"Network error"_s,
                                                                        u"The connection was refused."_s, host);
                       } };
    // A dry run of a job between two folders of an alias remote, its results shown.
    WindowRow dryRun { u"job dry run"_s, [world](QWidget *host) -> QWidget * {
                          if (!pickerRemote(world))
                              return nullptr;
                          Job job = firstStartJob(0);
                          job.set(Job::srcRemote, u"pick"_s);
                          job.set(Job::srcPath, u"Documents"_s);
                          job.set(Job::dstRemote, u"pick"_s);
                          job.set(Job::dstPath, u"Backup"_s);
                          job.set(Job::configJson, u"{}"_s);
                          QPointer<QWidget> dialog = shownBy(u"jobDryRunDialog"_s, [host, job] {
                              JobDryRunDialog::showDialog(host, job, {}, ViewRef {});
                          });
                          QPointer<JobDryRunDialog> content = dialog ? dialog->findChild<JobDryRunDialog *>() : nullptr;
                          if (!QTest::qWaitFor(
                                  [&content] { return !content || content->findChild<QLabel *>(u"dryRunBlock"_s); },
                                  20000))
                              qWarning("the dry run never finished");
                          return dialog.data();
                      } };
    dryRun.rclone = true;
    rows << dryRun;
    // The log lines of one of its results, as its link opens them.
    WindowRow dryRunDetails { u"job dry run details"_s, [dryRun](QWidget *host) -> QWidget * {
                                 QPointer<QWidget> results = dryRun.make(host);
                                 auto *content = results ? results->findChild<JobDryRunDialog *>() : nullptr;
                                 if (!content || content->entries().isEmpty())
                                     return nullptr;
                                 return shownBy(u"dryRunDetailsDialog"_s, [content] { content->seeDetails(0); });
                             } };
    dryRunDetails.rclone = true;
    rows << dryRunDetails;
    rows << WindowRow { u"job group info"_s, [](QWidget *host) -> QWidget * {
                           DbJobGroupInfo group;
                           group.set(DbJobGroupInfo::id, qint64(4));
                           group.set(DbJobGroupInfo::jobName, u"Photos to the NAS"_s);
                           group.set(DbJobGroupInfo::srcRemote, u"local"_s);
                           group.set(DbJobGroupInfo::srcPath, u"/home/user/Pictures"_s);
                           group.set(DbJobGroupInfo::dstRemote, u"nas"_s);
                           group.set(DbJobGroupInfo::dstPath, u"backup/2024"_s);
                           group.set(DbJobGroupInfo::jobGroupType, u"sync"_s);
                           group.set(DbJobGroupInfo::startTime, u"2026-03-01T10:00:00"_s);
                           group.set(DbJobGroupInfo::bytes, qint64(1800000));
                           group.set(DbJobGroupInfo::totalBytes, qint64(3600000));
                           group.set(DbJobGroupInfo::transfers, qint64(3));
                           group.set(DbJobGroupInfo::totalTransfers, qint64(6));
                           group.set(DbJobGroupInfo::errors, qint64(1));
                           group.set(DbJobGroupInfo::errorMessage, u"directory not found"_s);
                           QList<DbTransferredItem> items;
                           for (int index = 0; index < 6; ++index) {
                               DbTransferredItem item;
                               item.set(DbTransferredItem::id, qint64(index + 1));
                               item.set(DbTransferredItem::name,
                                        u"Photos/2024/IMG_%1.jpg"_s.arg(index, 4, 10, QChar(u'0')));
                               item.set(DbTransferredItem::size, qint64(600000));
                               item.set(DbTransferredItem::bytes, qint64(index < 3 ? 600000 : 0));
                               if (index == 4)
                                   item.set(DbTransferredItem::error, u"directory not found"_s);
                               items << item;
                           }
                           return makeJobGroupInfoDialog(group, items, host);
                       } };
    rows << WindowRow { u"create alias"_s, [](QWidget *host) -> QWidget * {
                           const FileItem target = testItem(u"nas"_s, u"backup/2024/Photos"_s).folder().type(u"sftp"_s);
                           return new CreateAliasDialog(u"Photos"_s, target, {}, host);
                       } };
    // Closed by its Cancel only: Escape and a click beside it are not taken for an answer.
    rows << WindowRow { u"duplicate names"_s,
                        [](QWidget *host) -> QWidget * {
                            QList<FileItem> twins;
                            for (const QString &name : { u"report.pdf"_s, u"report.pdf"_s, u"IMG_0001.jpg"_s })
                                twins << testItem(u"drive"_s, u"Documents/"_s + name);
                            return shownByTask(u"duplicateNamesDialog"_s, [host, twins] {
                                return askToRenameDuplicates(host, u"drive"_s, u"Documents"_s, twins);
                            });
                        },
                        Closing::button, u"duplicateNamesCancel"_s };
    WindowRow folderPicker { u"folder picker"_s, [world](QWidget *host) -> QWidget * {
                                if (!pickerRemote(world))
                                    return nullptr;
                                return new BrowseFolderSelectDialog(u"pick"_s, u"Photos/2024"_s, host);
                            } };
    // The pickers close by their Cancel or close button: a stray Escape keeps the folder being chosen.
    folderPicker.closing = Closing::button;
    folderPicker.closeButton = u"cancelButton"_s;
    folderPicker.rclone = true;
    rows << folderPicker;
    WindowRow remotePicker { u"remote and folder picker"_s, [world](QWidget *host) -> QWidget * {
                                if (!pickerRemote(world))
                                    return nullptr;
                                BrowseRemoteFolderDialog::Options options;
                                options.remoteItem = FetchRemoteList::instance().getRemoteItem(u"pick"_s).value_or(
                                    RemoteItem(u"pick"_s, u"alias"_s));
                                options.initPath = u"Photos"_s;
                                return new BrowseRemoteFolderDialog(options, host);
                            } };
    remotePicker.closing = Closing::button;
    remotePicker.closeButton = u"cancelButton"_s;
    remotePicker.rclone = true;
    rows << remotePicker;
    // The Job Manager's Import: the same picker choosing a file, with the file column beside the folders.
    WindowRow filePicker { u"remote file picker"_s, [world](QWidget *host) -> QWidget * {
                              if (!pickerRemote(world))
                                  return nullptr;
                              BrowseRemoteFolderDialog::Options options;
                              options.remoteItem = FetchRemoteList::instance().getRemoteItem(u"pick"_s).value_or(
                                  RemoteItem(u"pick"_s, u"alias"_s));
                              options.initPath = u"Documents"_s;
                              options.selectFile = true;
                              options.fileExtension = u".json"_s;
                              auto *picker = new BrowseRemoteFolderDialog(options, host);
                              // As once the user has chosen a folder: its files beside it.
                              if (QWidget *files = picker->findChild<QWidget *>(u"fileColumn"_s))
                                  files->show();
                              return picker;
                          } };
    filePicker.closing = Closing::button;
    filePicker.closeButton = u"cancelButton"_s;
    filePicker.rclone = true;
    rows << filePicker;
    // The review of an imported batch file whose steps delete or overwrite.
    rows << WindowRow {
        u"batch import review"_s,
        [](QWidget *host) -> QWidget * {
            const BatchImportResult imported = BatchFile::parseImport(
                uR"({"name": "Nightly backup", "steps": [{"type": "copyFolder", "name": "Copy", "customFlags": "--password-command /usr/local/bin/ask-pass"}, {"type": "sync", "name": "Keep", "syncFlags": ["--backup-dir=nas,url='http://127.0.0.1:8099/':old"]}]})"_s);
            if (!imported.content)
                return nullptr;
            const BatchFileContent content = *imported.content;
            return shownByTask({}, [host, content] { return BatchImportReview::confirmRiskyImport(host, content); });
        }
    };
    // A run whose first step fails at once.
    rows << WindowRow {
        u"batch execution monitor"_s,
        [](QWidget *host) -> QWidget * {
            BatchJob job;
            job.set(BatchJob::title, u"Nightly backup"_s);
            job.setSteps(
                { { u"s1"_s, BatchStepType::mkdir, { { u"remote"_s, u"nas"_s } }, 0 },
                  { u"s2"_s, BatchStepType::mkdir, { { u"remote"_s, u"nas"_s }, { u"path"_s, u"made"_s } }, 1 } });
            QPointer<QWidget> dialog = shownByTask(u"batchExecutionMonitor"_s,
                                                   [host, job] { return BatchExecutionMonitor::show(host, job); });
            auto *close = dialog ? dialog->findChild<QAbstractButton *>(u"close"_s) : nullptr;
            if (!QTest::qWaitFor([&close] { return !close || close->isEnabled(); }, 20000))
                qWarning("the batch run never ended");
            return dialog.data();
        }
    };
    rows << WindowRow { u"filter preset name"_s, [](QWidget *host) -> QWidget * {
                           return shownByTask(u"filterPresetNameDialog"_s,
                                              [host] { return askFilterPresetName(host); });
                       } };
    rows << WindowRow { u"filter presets"_s, [](QWidget *host) -> QWidget * {
                           return shownByTask(u"filterPresetListDialog"_s,
                                              [host] { return FilterPresetListDialog::choose(host); });
                       } };
    // The explorer's commands: delete, rename, new folder, a drop to confirm, a folder's size and a public
    // link, with the waits before the last two.
    const auto explorerItems = [] {
        QList<FileItem> items;
        for (const QString &name : { u"Steuererklärung 2024.pdf"_s, u"Urlaubsfotos Sommer 2024.zip"_s,
                                     u"IMG_0001.jpg"_s, u"notes.txt"_s, u"Pictures"_s, u"README.txt"_s })
            items << testItem(u"nas"_s, u"Documents/"_s + name);
        return items;
    };
    rows << WindowRow { u"explorer delete"_s, [explorerItems](QWidget *host) -> QWidget * {
                           return explorerdialogs::makeDeleteDialog(explorerItems(), host);
                       } };
    rows << WindowRow { u"explorer rename"_s, [](QWidget *host) -> QWidget * {
                           return explorerdialogs::makeRenameDialog(u"Steuererklärung 2024.pdf"_s, host);
                       } };
    rows << WindowRow { u"explorer new folder"_s, [](QWidget *host) -> QWidget * {
                           return explorerdialogs::makeCreateDirectoryDialog(u"Documents"_s, host);
                       } };
    rows << WindowRow { u"explorer drop"_s, [explorerItems](QWidget *host) -> QWidget * {
                           return explorerdialogs::makeDropConfirmDialog(explorerItems(), true, u"nas:backup/2024"_s,
                                                                         host);
                       } };
    rows << WindowRow { u"explorer size, waiting"_s,
                        [](QWidget *host) -> QWidget * {
                            return explorerdialogs::makeProgressDialog(u"Size"_s, true, host);
                        },
                        Closing::button, u"cancelButton"_s };
    rows << WindowRow { u"explorer public link, waiting"_s,
                        [](QWidget *host) -> QWidget * {
                            return explorerdialogs::makeProgressDialog(u"Public link"_s, false, host);
                        },
                        Closing::none };
    rows << WindowRow { u"explorer size"_s, [](QWidget *host) -> QWidget * {
                           return explorerdialogs::makeSizeDialog(u"nas:Documents/Steuererklärung"_s, 1284, 3600000000,
                                                                  host);
                       } };
    rows << WindowRow { u"explorer public link"_s, [](QWidget *host) -> QWidget * {
                           return explorerdialogs::makePublicLinkDialog(
                               u"https://drive.example.com/s/9f8e7d6c5b4a39281706f5e4d3c2b1a0?download=1"_s, host);
                       } };
    // The wait under the main page's busy indicator: nothing to read, closed by what it waits for.
    rows << WindowRow { u"loading"_s, [](QWidget *host) -> QWidget * { return shareddialogs::makeLoadingDialog(host); },
                        Closing::none };
    // A standard question of the message box seam.
    rows << WindowRow { u"message box question"_s, [](QWidget *host) -> QWidget * {
                           return shownByTask({}, [host] {
                               return MessageBox::question(host, u"Delete"_s,
                                                           u"Delete this run from the job's history? The files it "_s
                                                           u"copied stay where they are."_s);
                           });
                       } };
    // The date picker a schedule's date field opens.
    rows << WindowRow { u"date picker"_s, [](QWidget *host) -> QWidget * {
                           auto *field = new DatePickerField({}, u"MM/dd/yyyy"_s, host);
                           return shownByTask(u"datePickerDialog"_s, [field] { return field->pickDate(); });
                       } };
    // The app lock's prompt: only its own buttons end it (Exit ends the application).
    rows << WindowRow { u"app lock"_s,
                        [](QWidget *host) -> QWidget * {
                            return new AppLockPasswordDialog(AppLockPasswordDialog::Operations {}, host);
                        },
                        Closing::none };
    // Remote forms whose options differ in kind: fields and a port (SFTP), a remote to wrap and passwords
    // (Crypt), a sign-in through the browser (Google Drive).
    for (const QString &provider : { u"SFTP"_s, u"Crypt"_s, u"Google Drive"_s }) {
        rows << WindowRow { u"remote form, "_s + provider, [provider](QWidget *host) -> QWidget * {
                               return new RemoteAddDialog({ firstStartOffer(provider), {}, {} }, host);
                           } };
    }
    return rows;
}

struct Look
{
    QString language;
    bool dark = false;
};

constexpr unsigned long kEscapeKey = 0xff1b;

// A point of the host window beside the window: a corner of the screen's free area that the window leaves
// free; none when it covers them all.
std::optional<QPoint> besideWindow(const QWidget *window)
{
    const QRect screen = window->screen()->availableGeometry().adjusted(6, 6, -6, -6);
    const QRect covered = shownFrame(window).adjusted(-2, -2, 2, 2);
    for (const QPoint corner : { screen.bottomLeft(), screen.bottomRight(), screen.topLeft(), screen.topRight() }) {
        if (!covered.contains(corner))
            return corner;
    }
    return std::nullopt;
}

// A window opens centred over the window it belongs to (over the screen's free area when it belongs to none),
// moved in only as far as the screen needs: its frame, where the X server has it, against that place. The
// window manager's own frame (a title bar, borders) may shift it by as much as the frame adds. A dialog that
// places itself by a rule of its own (DraggableDialog: near the middle, as its first placement says) is no
// row of this.
QStringList placementProblems(const QWidget *window, DesktopSession &desktop);

// The same, given the window manager the time it takes to carry out a move the window asked for: on a busy
// machine the X server has the window where it was for a moment after the event loop has settled.
QStringList placementProblemsOnceMoved(const QPointer<QWidget> &window, DesktopSession &desktop)
{
    QStringList found;
    if (QTest::qWaitFor(
            [&] {
                found = window ? placementProblems(window, desktop) : QStringList();
                return found.isEmpty();
            },
            kDesktopWaitMs))
        return {};
    for (QString &problem : found)
        problem += u" (after %1 s for the window manager to carry out the move)"_s.arg(kDesktopWaitMs / 1000);
    return found;
}

QStringList placementProblems(const QWidget *window, DesktopSession &desktop)
{
    if (qobject_cast<const DraggableDialog *>(window))
        return {};
    const std::optional<DesktopSession::Placement> placed = desktop.placement(window->winId());
    if (!placed)
        return { u"window: the X server does not know it"_s };
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = placed->frame;
    const QRect client = placed->window;
    const QWidget *over = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QRect centred(QPoint(), frame.size());
    if (const std::optional<DesktopSession::Placement> host = over ? desktop.placement(over->winId()) : std::nullopt)
        centred.moveCenter(host->frame.center());
    else
        centred.moveCenter(area.center());
    const auto movedIn = [](int at, int length, int start, int room) {
        return length >= room ? start : std::clamp(at, start, start + room - length);
    };
    const QPoint wanted(movedIn(centred.x(), frame.width(), area.x(), area.width()),
                        movedIn(centred.y(), frame.height(), area.y(), area.height()));
    const int slackX = std::max(client.left() - frame.left(), frame.right() - client.right()) + 2;
    const int slackY = std::max(client.top() - frame.top(), frame.bottom() - client.bottom()) + 2;
    if (std::abs(frame.x() - wanted.x()) <= slackX && std::abs(frame.y() - wanted.y()) <= slackY)
        return {};
    return { u"window: its frame %1x%2 opens at %3,%4, centred it lies at %5,%6"_s.arg(frame.width())
                 .arg(frame.height())
                 .arg(frame.x())
                 .arg(frame.y())
                 .arg(wanted.x())
                 .arg(wanted.y()) };
}

// What the X server and the toolkit say of a window shown on the desktop, as one line.
QString desktopReading(QWidget *window, DesktopSession &desktop)
{
    const quint64 id = window->winId();
    const std::optional<DesktopSession::Placement> placed = desktop.placement(id);
    const auto text = [](const QRect &rect) {
        return u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    };
    return u"the X server has it %1 at %2 (its frame %3); the toolkit at %4 (its frame %5)"_s.arg(
        desktop.isViewable(id) ? u"shown"_s : u"not shown"_s, placed ? text(placed->window) : u"nowhere"_s,
        placed ? text(placed->frame) : u"none"_s, text(window->geometry()), text(window->frameGeometry()));
}

// Whether the window is on the desktop as a user sees it: shown by the X server at a size of its own, which the
// window manager has configured (its frame around the window, where it has one) and which the toolkit has heard,
// as it lays out the window's contents by it. The toolkit's place of the window and its frame are no part of it:
// it may keep the place it gave a window the window manager has put elsewhere, and read a frame from one the
// window manager is still making (0 x 0, 1 x 1) until the next event of the window.
bool onTheDesktop(QWidget *window, DesktopSession &desktop)
{
    if (!window->windowHandle() || !window->windowHandle()->isExposed() || !desktop.isViewable(window->winId()))
        return false;
    const std::optional<DesktopSession::Placement> placed = desktop.placement(window->winId());
    if (!placed || placed->window.isEmpty() || !placed->frame.contains(placed->window))
        return false;
    // The toolkit's pixels are the server's divided by its scale, rounded.
    return std::abs(placed->window.width() - window->width()) <= 1
        && std::abs(placed->window.height() - window->height()) <= 1;
}

// Waits until the window is on the desktop (a bound far above a busy window manager's delay); answers what it
// waited for and what it saw instead when the bound passes, nothing when the window is there or was closed.
QString waitUntilOnTheDesktop(const QPointer<QWidget> &window, DesktopSession &desktop, int ms)
{
    if (QTest::qWaitFor([&] { return !window || onTheDesktop(window, desktop); }, ms))
        return {};
    return u"waited %1 s for the window to be shown and configured by the window manager, read from the X "_s
           u"server, and heard so by the toolkit: "_s.arg(ms / 1000)
        + desktopReading(window, desktop);
}

QString activeWindowName()
{
    QWidget *active = QApplication::activeWindow();
    return active ? describe(active) : u"no window"_s;
}

// A window whose minimum size, its frame included, is larger than the screen's free area can neither be
// shrunk to fit nor maximised into it.
QStringList minimumProblems(const QWidget *window)
{
    const QRect area = window->screen()->availableGeometry();
    const QSize least = window->minimumSize() + (shownFrame(window).size() - window->geometry().size());
    if (least.width() <= area.width() && least.height() <= area.height())
        return {};
    return { u"window: its least size %1x%2 (its frame included) exceeds the screen's free area %3x%4"_s
                 .arg(least.width())
                 .arg(least.height())
                 .arg(area.width())
                 .arg(area.height()) };
}

// After a window closed, in the moment the window manager takes: the keyboard focus is in a live window of
// the program, the modal dialog still up where one is (not a window it blocks, and not no window at all,
// where Escape and every key would go nowhere until a click).
QStringList focusProblemsAfter(const QString &closing)
{
    const auto live = [] {
        QWidget *active = QApplication::activeWindow();
        QWidget *modal = QApplication::activeModalWidget();
        return active && active->isVisible() && (!modal || active == modal);
    };
    if (QTest::qWaitFor(live, kDesktopWaitMs))
        return {};
    QWidget *modal = QApplication::activeModalWidget();
    return { closing + u" leaves the keyboard focus in "_s + activeWindowName()
             + (modal ? u", not in "_s + describe(modal) : QString())
             + u" (after %1 s for the window manager to hand it on)"_s.arg(kDesktopWaitMs / 1000) };
}

// Maximised by the window manager, the main window fills the screen's free area.
QStringList maximizeProblems(QWidget *window)
{
    window->showMaximized();
    const QRect area = window->screen()->availableGeometry();
    if (QTest::qWaitFor([&] { return shownFrame(window) == area; }, kDesktopWaitMs))
        return {};
    const QRect frame = shownFrame(window);
    return { u"maximised (after %1 s for the window manager), it lies at %2,%3 %4x%5 in the free area %6,%7 %8x%9"_s
                 .arg(kDesktopWaitMs / 1000)
                 .arg(frame.x())
                 .arg(frame.y())
                 .arg(frame.width())
                 .arg(frame.height())
                 .arg(area.x())
                 .arg(area.y())
                 .arg(area.width())
                 .arg(area.height()) };
}

} // namespace

class tst_FirstStart : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

    void applyLook(const Look &look)
    {
        InterfaceLanguage::instance().setLocale(look.language);
        applyAppTheme(createTheme(0xFF2196F3, look.dark ? Global::Brightness::dark : Global::Brightness::light,
                                  QLocale(look.language)));
    }

    // Opens the row's window over a host on the screen, at the size it takes or at its minimum size, and
    // checks it; answers what it found.
    QStringList openAndCheck(const WindowRow &row, QScreen *screen, bool minimum)
    {
        QStringList found;
        QWidget host;
        host.setObjectName(u"host"_s);
        host.setGeometry(screen->availableGeometry());
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            return { u"the host window never showed"_s };
        const int askedBefore = int(MessageBox::asked().size());
        QPointer<QWidget> window = row.make(&host);
        if (!window)
            return { u"no window was made"_s };
        if (minimum) {
            // The smallest size its layout accepts: with texts that wrap, the height they need at the least width.
            QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
            if (window->hasHeightForWidth())
                least.setHeight(std::max(least.height(), window->heightForWidth(least.width())));
            window->resize(least.boundedTo(screen->availableSize()));
        }
        window->show();
        const auto exposed
            = [&window] { return !window || (window->windowHandle() && window->windowHandle()->isExposed()); };
        if (!QTest::qWaitFor(exposed, 5000) || !window)
            return { u"the window never showed"_s };
        const auto check = [&](const QString &where) {
            const Settling settled = settle();
            if (!settled.idle)
                found << where
                        + u"never settles: %1 resizes and layouts in %2 ms"_s.arg(settled.events).arg(settled.ms);
            if (settled.grownKb > 8 * 1024)
                found << where + u"memory grew %1 kB while idle"_s.arg(settled.grownKb);
            if (!window)
                return;
            for (const QString &problem : layoutProblems(window) + tableProblems(window, minimum))
                found << where + problem;
        };
        check({});
        const int pages = window && row.pageCount ? row.pageCount(window) : 0;
        for (int page = 1; page < pages && window && found.size() < 20; ++page) {
            row.showPage(window, page);
            check(u"page %1: "_s.arg(page));
        }
        if (!window)
            return found << u"the window closed by itself"_s;
        if (row.edited)
            MessageBox::setNextAnswer(QMessageBox::Yes);
        switch (row.closing) {
        case Closing::escape: {
            QWidget *focus = window->focusWidget() ? window->focusWidget() : window.data();
            QTest::keyClick(focus, Qt::Key_Escape);
            break;
        }
        case Closing::button:
            if (auto *button = window->findChild<QAbstractButton *>(row.closeButton))
                button->click();
            else
                found << u"no button "_s + row.closeButton;
            break;
        case Closing::none:
            break;
        }
        if (row.closing != Closing::none && !QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 2000))
            found << u"Escape or its closing button leaves it open"_s;
        if (int(MessageBox::asked().size()) != askedBefore + (row.edited ? 1 : 0))
            found << (row.edited ? u"closing dropped the edits without asking"_s
                                 : u"closing asked a question with nothing edited"_s);
        delete window.data();
        return found;
    }

    // Opens the row's window on the desktop over a host like the main window (frameless, over the whole free
    // area), and checks it as a user meets it: framed, stacked and focused by the window manager, reached by
    // the mouse and the keyboard through the X server. Answers what it found.
    QStringList openOnTheDesktop(const WindowRow &row, const QString &pictureName, bool clickBeside)
    {
        QStringList found;
        QWidget host(nullptr, Qt::Window | Qt::FramelessWindowHint);
        host.setObjectName(u"host"_s);
        host.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        host.show();
        if (!QTest::qWaitForWindowActive(&host))
            return { u"the host window never takes the focus"_s };
        const auto open = [&row, &host, &found]() -> QPointer<QWidget> {
            QPointer<QWidget> window = row.make(&host);
            if (!window)
                return window;
            window->show();
            // Mapped and configured by the window manager, as the X server has it, and heard so by the toolkit;
            // a window that never takes the focus is told below. A window manager on a busy machine may take
            // seconds to map a window: the wait ends as soon as it is.
            if (const QString late = waitUntilOnTheDesktop(window, *firstStartDesktop, kDesktopWaitMs); !late.isEmpty())
                found << late;
            if (row.closing != Closing::none)
                static_cast<void>(QTest::qWaitFor([&window] { return !window || window->isActiveWindow(); }, 5000));
            settle();
            if (window && window->windowHandle()) {
                if (const QString late = waitUntilOnTheDesktop(window, *firstStartDesktop, kDesktopWaitMs);
                    !late.isEmpty())
                    found << u"settled: "_s + late;
            }
            return window;
        };
        const auto closed = [](const QPointer<QWidget> &window) {
            return QTest::qWaitFor([&window] { return !window || !window->isVisible(); }, 3000);
        };
        const int askedBefore = int(MessageBox::asked().size());
        QPointer<QWidget> window = open();
        if (!window)
            return { u"no window was made"_s };
        if (row.closing != Closing::none && !window->isActiveWindow())
            found << u"it never takes the keyboard focus (%1 has it)"_s.arg(activeWindowName());
        // The whole screen, the window manager's frames included, for a person to look at.
        if (const QString folder = lookshots::folder("VANTREL_FIRST_START_SHOTS"); !folder.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u'/' + pictureName + u".png"_s);
        for (const QString &problem : layoutProblems(window) + tableProblems(window, false) + sidewaysProblems(window)
                 + calendarProblems(window) + placementProblemsOnceMoved(window, *firstStartDesktop)
                 + minimumProblems(window))
            found << problem;
        // The window's other pages, each as the user turns to it.
        const int pages = row.pageCount ? row.pageCount(window) : 0;
        for (int page = 1; page < pages && window; ++page) {
            row.showPage(window, page);
            settle();
            if (const QString folder = lookshots::folder("VANTREL_FIRST_START_SHOTS"); !folder.isEmpty())
                QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u'/' + pictureName
                                                                     + u"-page%1.png"_s.arg(page));
            for (const QString &problem : layoutProblems(window) + tableProblems(window, false)
                     + sidewaysProblems(window) + calendarProblems(window))
                found << u"page %1: "_s.arg(page) + problem;
        }
        if (!window)
            return found << u"the window closed by itself"_s;
        if (row.closing == Closing::none) {
            if (qobject_cast<MainPage *>(window.data()))
                found << maximizeProblems(window);
            delete window.data();
            return found;
        }

        // Escape does what the window's Close or Cancel does, asking first where typed values would be lost.
        if (row.type) {
            row.type(window);
            settle();
            if (const QString folder = lookshots::folder("VANTREL_FIRST_START_SHOTS"); !folder.isEmpty())
                QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u'/' + pictureName + u"-typed.png"_s);
            for (const QString &problem : layoutProblems(window) + tableProblems(window, false)
                     + sidewaysProblems(window) + calendarProblems(window))
                found << u"typed into: "_s + problem;
            MessageBox::setNextAnswer(QMessageBox::No);
            firstStartDesktop->key(kEscapeKey);
            if (!QTest::qWaitFor([] { return MessageBox::pendingAnswers() == 0; }, 3000)) {
                found << (window && window->isVisible() ? u"Escape over typed values does nothing"_s
                                                        : u"Escape drops the typed values without asking"_s);
            } else if (!window || !window->isVisible()) {
                found << u"kept after Escape's question, the typed values are gone all the same"_s;
            } else {
                MessageBox::setNextAnswer(QMessageBox::Yes);
                firstStartDesktop->key(kEscapeKey);
                if (!closed(window))
                    found << u"Escape, its question answered, leaves it open"_s;
                else
                    found << focusProblemsAfter(u"Escape, its question answered,"_s);
            }
        } else if (row.closing == Closing::escape) {
            if (row.edited)
                MessageBox::setNextAnswer(QMessageBox::Yes);
            firstStartDesktop->key(kEscapeKey);
            if (!closed(window))
                found << u"Escape leaves it open (%1 has the focus)"_s.arg(activeWindowName());
            else
                found << focusProblemsAfter(u"Escape"_s);
        } else if (auto *button = window->findChild<QAbstractButton *>(row.closeButton)) {
            if (row.edited)
                MessageBox::setNextAnswer(QMessageBox::Yes);
            button->click();
            if (!closed(window))
                found << u"its button "_s + row.closeButton + u" leaves it open"_s;
            else
                found << focusProblemsAfter(u"its button "_s + row.closeButton);
        }
        if (int(MessageBox::asked().size()) != askedBefore + (row.edited || row.type ? 1 + (row.type ? 1 : 0) : 0))
            found << u"closing asked %1 questions"_s.arg(int(MessageBox::asked().size()) - askedBefore);
        MessageBox::clearTestAnswers();
        delete window.data();

        // A click beside a dialog over the window: where the dialog has a barrier up, the click closes it;
        // otherwise the dialog keeps the keyboard focus, the window under it being blocked.
        if (!clickBeside)
            return found;
        window = open();
        auto *dialog = qobject_cast<QDialog *>(window.data());
        const std::optional<QPoint> beside = window ? besideWindow(window) : std::nullopt;
        QWidget *barrier = dialog ? outsideClickBarrier(dialog) : nullptr;
        if (dialog && (dialog->isModal() || barrier) && beside && window->isActiveWindow()) {
            const bool closes = barrier && barrier->isVisible();
            if (closes && row.edited)
                MessageBox::setNextAnswer(QMessageBox::Yes);
            firstStartDesktop->click(*beside);
            if (closes) {
                if (!closed(window))
                    found << u"a click beside it, at %1,%2, leaves it open (%3 has the focus)"_s.arg(beside->x())
                                 .arg(beside->y())
                                 .arg(activeWindowName());
                else
                    found << focusProblemsAfter(u"a click beside it"_s);
            } else {
                // The window manager may hand the blocked window the focus for the moment the toolkit takes to give
                // it back to the dialog, which on a busy machine is longer than the wait; a focus that stays there is
                // the fault.
                // Time passes on purpose: the focus must not move to the blocked window.
                QTest::qWait(300);
                static_cast<void>(
                    QTest::qWaitFor([&window] { return !window || window->isActiveWindow(); }, kDesktopWaitMs));
                if (window && !window->isActiveWindow())
                    found << u"a click beside it moves the keyboard focus to "_s + activeWindowName();
            }
        }
        MessageBox::clearTestAnswers();
        delete window.data();
        return found;
    }

private Q_SLOTS:
    // As the application starts.
    void initTestCase()
    {
        registerAppFonts();
        keepFocusInModalDialogs();
        centreDialogsOverTheirWindow();
    }

    void init() { m_world = std::make_unique<ViewTestWorld>(); }
    void cleanup()
    {
        applyLook({ u"en"_s, false });
        m_world.reset();
    }

    // The Application Log, opened from the "No connection" question, fits the screen and closes by its Close
    // and by Escape though the question stays open behind it; opened where no question is, it leaves the main
    // window free, so that the main window's own close still works.
    void logViewBlocksNoWindowAndFits()
    {
        QWidget host;
        host.setGeometry(QGuiApplication::screens().at(0)->availableGeometry());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        dialogseam::setTestMode({});
        const auto testMode = qScopeGuard([] {
            dialogseam::setTestMode(
                [](const QString &problem) { QTest::qFail(qPrintable(problem), __FILE__, __LINE__); });
        });
        const auto logView = [] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->objectName() == u"logViewDialog"_s && window->isVisible())
                    return QPointer<QWidget>(window);
            }
            return QPointer<QWidget>();
        };

        QPointer<QDialog> question
            = shareddialogs::makeChoiceDialog(u"No connection"_s, u"No valid connection is selected."_s,
                                              { ButtonAction::closing(u"Close"_s, false) }, false, &host);
        question->open();
        QVERIFY(QTest::qWaitForWindowExposed(question));
        openLogView(&host);
        QPointer<QWidget> log = logView();
        QVERIFY(log);
        QVERIFY(QTest::qWaitForWindowExposed(log));
        const QRect screen = host.screen()->availableGeometry();
        QVERIFY2(screen.contains(log->frameGeometry()),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(log->x()).arg(log->y()).arg(log->width()).arg(log->height())));
        auto *close = log->findChild<QAbstractButton *>(u"closeButton"_s);
        QVERIFY(close);
        // Through the window system, where a window that a modal one blocks hears no click.
        QTest::mouseClick(log->windowHandle(), Qt::LeftButton, {}, close->mapTo(log, close->rect().center()));
        QTRY_VERIFY(!log || !log->isVisible());
        question->reject();

        openLogView(&host);
        log = logView();
        QVERIFY(log);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(log));
        QTest::keyClick(log->focusWidget() ? log->focusWidget() : log.data(), Qt::Key_Escape);
        QTRY_VERIFY(!log || !log->isVisible());
        delete question.data();
    }

    // The main window's own close works while the "No connection" question blocks the window, the Application
    // Log opened from it or not: a click on the title bar's × (or a close request of the window) takes the
    // question away and closes the window as its close always does: hidden in the tray, or, where no tray is,
    // quitting after the question the quit asks while a job runs.
    void windowCloseWorksOverTheNoConnectionQuestion_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("logView");
        QTest::addColumn<bool>("click");
        QTest::newRow("click, into the tray") << true << false << true;
        QTest::newRow("click with the log open, into the tray") << true << true << true;
        QTest::newRow("click without a tray, a job running") << false << false << true;
        QTest::newRow("close request with the log open, into the tray") << true << true << false;
    }

    void windowCloseWorksOverTheNoConnectionQuestion()
    {
        QFETCH(bool, tray);
        QFETCH(bool, logView);
        QFETCH(bool, click);
        shellwindow::trayHostAvailable = [tray] { return tray; };
        // The close notice of the tray was shown in an earlier run.
        m_world->preferences().setValue(u"tray_already_warned"_s, true);
        dialogseam::setTestMode({});
        const auto reset = qScopeGuard([] {
            shellwindow::trayHostAvailable = {};
            JobStatusNotifier::instance().reset();
            dialogseam::setTestMode(
                [](const QString &problem) { QTest::qFail(qPrintable(problem), __FILE__, __LINE__); });
        });
        const auto shownDialog = [](const QString &objectName, const QString &title) {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                const auto *heading = window->findChild<QLabel *>(u"dialogTitle"_s);
                if (window->isVisible() && window->objectName() == objectName
                    && (title.isEmpty() || (heading && heading->text() == title)))
                    return QPointer<QWidget>(window);
            }
            return QPointer<QWidget>();
        };
        const auto clickAt = [](QWidget *button) {
            // Through the window system, to the window that lies at the point: one a modal dialog blocks
            // hears nothing.
            const QPoint at = button->mapToGlobal(button->rect().center());
            QWindow *under = QGuiApplication::topLevelAt(at);
            QVERIFY(under);
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(at));
        };

        Vantrel root(&m_world->preferences());
        root.setGeometry(QGuiApplication::screens().at(0)->availableGeometry());
        auto *page = new MainPage(&m_world->preferences());
        root.setHomePage(page);
        page->start();
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const QString noConnection = AppLocalizations::of(page)->noConnection();
        QTRY_VERIFY_WITH_TIMEOUT(shownDialog(u"choiceDialog"_s, noConnection), 20000);
        QPointer<QWidget> question = shownDialog(u"choiceDialog"_s, noConnection);
        QVERIFY(QTest::qWaitForWindowExposed(question));
        QPointer<QWidget> log;
        if (logView) {
            auto *open = question->findChild<QAbstractButton *>(u"choiceButton1"_s);
            QVERIFY(open);
            clickAt(open);
            QTRY_VERIFY(shownDialog(u"logViewDialog"_s, {}));
            log = shownDialog(u"logViewDialog"_s, {});
            QVERIFY(QTest::qWaitForWindowExposed(log));
            QVERIFY(question->isVisible());
        }
        const auto closeLog = qScopeGuard([&log] { delete log.data(); });
        auto *close = page->findChild<QAbstractButton *>(u"closeButton"_s);
        QVERIFY(close && close->window() == &root);
        // Followed from just before the close: on no connection the monitor gives a job up after a while.
        if (!tray) {
            QVERIFY(runTask(JobStatusNotifier::instance().addJobStatusFetch(7, {}, JobGroupType::copy, u"src"_s)));
            QVERIFY(JobStatusNotifier::instance().hasRunningJobs());
        }
        if (click)
            clickAt(close);
        else
            root.close();
        QTRY_VERIFY2(!question || !question->isVisible(), "the question stays open");
        if (tray) {
            QTRY_VERIFY2(!root.isVisible(), "the window stays open");
        } else {
            // The quit asks first while a job runs; Cancel keeps the application.
            const QString asks = AppLocalizations::of(page)->appRunningInBackgroundTitle();
            QTRY_VERIFY2_WITH_TIMEOUT(shownDialog(u"choiceDialog"_s, asks), "the quit does not ask",
                                      testtime::scaledMs(10000));
            QPointer<QWidget> quit = shownDialog(u"choiceDialog"_s, asks);
            QVERIFY(QTest::qWaitForWindowExposed(quit));
            auto *cancel = quit->findChild<QAbstractButton *>(u"choiceButton1"_s);
            QVERIFY(cancel);
            clickAt(cancel);
            QTRY_VERIFY(!quit || !quit->isVisible());
            QVERIFY(root.isVisible());
        }
        // The log, a window of its own, stays as it does when the window closes without a question.
        if (logView)
            QVERIFY(log && log->isVisible());
    }

    // A dialog opened from the job manager closes on a click anywhere beside it, on the main window beside the
    // manager too, not only on the manager's strip around it; the manager stays. The job editor asks first
    // when the click would drop edits.
    void dialogOverTheJobManagerClosesOnAClickBesideBoth_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("edited");
        // Whether the dialog has rounded corners of its own.
        QTest::addColumn<bool>("rounded");
        QTest::newRow("job history") << u"job history"_s << false << true;
        QTest::newRow("batch run history") << u"batch run history"_s << false << false;
        QTest::newRow("job editor") << u"job editor, new sync"_s << false << true;
        QTest::newRow("job editor, edited") << u"job editor, new sync"_s << true << true;
    }

    void dialogOverTheJobManagerClosesOnAClickBesideBoth()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, edited);
        QFETCH(bool, rounded);
        const QList<WindowRow> rows = windowRows(&m_world->preferences());
        const auto rowNamed = [&rows](const QString &name) {
            return *std::find_if(rows.begin(), rows.end(), [&name](const WindowRow &row) { return row.name == name; });
        };
        QWidget main;
        main.setGeometry(QGuiApplication::screens().constLast()->availableGeometry());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QPointer<QDialog> manager = qobject_cast<QDialog *>(rowNamed(u"job manager"_s).make(&main));
        QVERIFY(manager);
        dismissOnOutsideClick(manager);
        manager->open();
        QVERIFY(QTest::qWaitForWindowExposed(manager));
        QPointer<QDialog> shown = qobject_cast<QDialog *>(rowNamed(dialog).make(manager));
        QVERIFY(shown);
        shown->open();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        if (edited) {
            auto *name = shown->findChild<QLineEdit *>();
            QVERIFY(name);
            QTest::keyClicks(name, u"x"_s);
        }
        QApplication::processEvents();
        // A point of the main window beside the manager.
        const QPoint beside = main.geometry().topLeft() + QPoint(6, 6);
        QVERIFY(!manager->frameGeometry().contains(beside));
        QWidget *barrier = outsideClickBarrier(shown);
        QVERIFY(barrier);
        QVERIFY2(barrier->geometry().contains(beside), "the main window beside the manager takes no click");
        // The barrier's opening has the dialog's rounded shape: its corners show the dimmed windows behind, not
        // the manager's own surface in a square around the dialog.
        if (rounded) {
            const QPoint corner = shown->geometry().bottomLeft() + QPoint(1, -1);
            QTRY_VERIFY(barrier->mask().contains(barrier->mapFromGlobal(corner)));
            QVERIFY(!shown->mask().isEmpty());
            QVERIFY(!barrier->mask().contains(barrier->mapFromGlobal(shown->geometry().center())));
        }
        if (edited)
            MessageBox::setNextAnswer(QMessageBox::No);
        QTest::mouseClick(barrier->windowHandle(), Qt::LeftButton, {}, barrier->mapFromGlobal(beside));
        if (edited) {
            QTRY_COMPARE(MessageBox::pendingAnswers(), 0);
            QVERIFY(shown && shown->isVisible());
            MessageBox::setNextAnswer(QMessageBox::Yes);
            QTest::mouseClick(barrier->windowHandle(), Qt::LeftButton, {}, barrier->mapFromGlobal(beside));
        }
        QTRY_VERIFY(!shown || !shown->isVisible());
        QVERIFY(manager && manager->isVisible());
        delete shown.data();
        delete manager.data();
    }

    // The outcome of a mount made from the mount manager is told over the manager, which stays in sight: the
    // barrier around the alert shows the manager dimmed where it lies, not the main window alone.
    void alertOverTheMountManagerKeepsTheManagerInSight()
    {
        QWidget main;
        main.setAutoFillBackground(true);
        QPalette red = main.palette();
        red.setColor(QPalette::Window, QColor(0xd0, 0x20, 0x20));
        main.setPalette(red);
        main.setGeometry(QGuiApplication::screens().at(0)->availableGeometry());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QPointer<MountManagerDlg> manager = new MountManagerDlg(&main);
        manager->open();
        QVERIFY(QTest::qWaitForWindowExposed(manager));
        ViewRef::setMainPage(&main);
        const auto noMainPage = qScopeGuard([] { ViewRef::setMainPage(nullptr); });
        // The new mount's dialog, opened from the manager, closes as its mount succeeds; the alert follows.
        QPointer<MountDialog> mountDialog = new MountDialog(-1, std::nullopt, manager);
        mountDialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(mountDialog));
        QWidget *context = mountDialog->outcomeContext();
        mountDialog->accept();
        delete mountDialog.data();
        settle();
        QPointer<QDialog> alert
            = shareddialogs::makeAlertDialog(u"OK"_s, u"Drive mounted successfully."_s, u"Mount"_s, {}, context);
        alert->open();
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        settle();
        QWidget *barrier = outsideClickBarrier(alert);
        QVERIFY(barrier && barrier->isVisible());
        const QImage shown = barrier->grab().toImage();
        const QImage managerShown = manager->grab().toImage();
        // Points of the manager that the alert leaves free, well inside its rounded corners.
        const QRect free = manager->geometry().adjusted(20, 20, -20, -20);
        int checked = 0;
        for (const QPoint at : { free.topLeft(), free.topRight(), free.bottomLeft(), free.bottomRight() }) {
            if (alert->frameGeometry().adjusted(-4, -4, 4, 4).contains(at))
                continue;
            ++checked;
            const QColor onBarrier = shown.pixelColor(barrier->mapFromGlobal(at));
            const QColor ofManager = managerShown.pixelColor(manager->mapFromGlobal(at));
            QVERIFY2(qAbs(onBarrier.red() - ofManager.red()) < 12 && qAbs(onBarrier.green() - ofManager.green()) < 12
                         && qAbs(onBarrier.blue() - ofManager.blue()) < 12,
                     qPrintable(u"at %1,%2 the barrier shows %3, the manager is %4"_s.arg(at.x()).arg(at.y()).arg(
                         onBarrier.name(), ofManager.name())));
        }
        QVERIFY(checked > 0);
        alert->reject();
        QTRY_VERIFY(!alert || !alert->isVisible());
        delete alert.data();
        manager->reject();
        delete manager.data();
    }

    // The batch workspace's template cards follow the list's width without being made again, in a loop or at
    // all, whether the list's scroll bar shows or not; a description longer than two lines ends in "…" on its
    // second line and shows both lines whole.
    void templateCardsFollowTheWidthWithoutRebuilding()
    {
        applyLook({ u"de"_s, false });
        QList<BatchTemplate> listed;
        for (int index = 0; index < 12; ++index) {
            BatchTemplate shown;
            shown.id = u"t"_s + QString::number(index);
            shown.name = u"Vorlage "_s + QString::number(index);
            shown.description = index % 2 == 0 ? u"Kurz."_s
                                               : u"Dateien aus dem Download- oder Aufnahmeordner in die Cloud "
                                                 u"hochladen und danach lokal aufräumen, jeden Tag und jede Woche, "
                                                 u"mit Prüfsummen und einem Bericht per E-Mail an die Gruppe."_s;
            shown.categories = { u"backup"_s };
            shown.isBuiltIn = true;
            listed << shown;
        }
        BatchTemplatePanel panel;
        panel.resize(340, 520);
        panel.setTemplates(listed, u"all"_s, std::nullopt, false);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        Settling settled = settle();
        QVERIFY2(settled.idle, qPrintable(QString::number(settled.events)));
        auto *cards = panel.findChild<QListWidget *>(u"templateCards"_s);
        const QPointer<QWidget> first = cards->itemWidget(cards->item(0));
        QVERIFY(first);
        int cut = 0;
        for (const int width : { 520, 300, 700, 340 }) {
            panel.resize(width, 520);
            settled = settle();
            QVERIFY2(settled.idle, qPrintable(u"%1 px: %2 events"_s.arg(width).arg(settled.events)));
            QCOMPARE(cards->itemWidget(cards->item(0)), first.data());
            for (int row = 0; row < cards->count(); ++row) {
                QListWidgetItem *item = cards->item(row);
                QWidget *card = cards->itemWidget(item);
                QVERIFY2(item->sizeHint().width() <= cards->viewport()->width(),
                         qPrintable(u"%1 px: card %2 is %3 px wide in %4"_s.arg(width)
                                        .arg(row)
                                        .arg(item->sizeHint().width())
                                        .arg(cards->viewport()->width())));
                QVERIFY(item->sizeHint().width() >= cards->viewport()->width() - 40);
                auto *description = card->findChild<QLabel *>(u"templateDescription"_s);
                QVERIFY(description);
                const QStringList lines = description->text().split(u'\n');
                QVERIFY2(lines.size() <= 2, qPrintable(description->text()));
                // Whole, or cut with "…" at the end of its second line.
                if (lines.join(u' ') != listed.at(row).description.simplified()) {
                    QVERIFY2(lines.size() == 2 && lines.last().endsWith(u"…"_s), qPrintable(description->text()));
                    ++cut;
                }
                QVERIFY2(description->height() >= description->fontMetrics().lineSpacing() * int(lines.size()),
                         qPrintable(u"%1 px for %2 lines"_s.arg(description->height()).arg(lines.size())));
                for (const QString &line : lines)
                    QVERIFY2(description->fontMetrics().horizontalAdvance(line) <= description->width(),
                             qPrintable(line));
            }
        }
        // The long descriptions were cut in the narrow lists.
        QVERIFY(cut >= 6);
    }

    // "Start minimized" hides the window in the tray where the desktop has one; without one the window starts
    // minimised to the task bar, never hidden with nothing to bring it back, and says once why.
    void startMinimizedWithoutATrayShowsTheWindowMinimised_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }

    void startMinimizedWithoutATrayShowsTheWindowMinimised()
    {
        QFETCH(bool, tray);
        shellwindow::trayHostAvailable = [tray] { return tray; };
        const auto reset = qScopeGuard([] { shellwindow::trayHostAvailable = {}; });
        QStringList told;
        if (!tray) {
            dialogseam::queueDialogAction([&told](QDialog *dialog) {
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    told << label->text();
                dialog->reject();
            });
        }
        QWidget window;
        shellwindow::restoreWindowPositionAndSizeFromPrefs(&window, m_world->preferences(), true);
        QCOMPARE(window.isVisible(), !tray);
        QCOMPARE(window.isMinimized(), !tray);
        if (!tray) {
            QTRY_VERIFY(!told.isEmpty());
            QVERIFY2(told.contains(AppLocalizations::of(&window)->startMinimizedWithoutTray()),
                     qPrintable(told.join(u" | "_s)));
        }
        // Once: showing the window again says nothing more.
        window.showNormal();
        // Time passes on purpose: a second notice would come with the next turns of the loop.
        QTest::qWait(50);
        QCOMPARE(dialogseam::pendingDialogActions(), 0);
        // Nor does the next start, with the same preferences: the notice has been said.
        const qsizetype opened = dialogseam::openedDialogs().size();
        QWidget nextStart;
        shellwindow::restoreWindowPositionAndSizeFromPrefs(&nextStart, m_world->preferences(), true);
        QCOMPARE(nextStart.isMinimized(), !tray);
        // Time passes on purpose: a notice of this start would come with the next turns of the loop.
        QTest::qWait(50);
        QCOMPARE(dialogseam::openedDialogs().size(), opened);
    }

    // The batch workspace, shrunk by the user to its least size, keeps that height when its templates fold away and
    // come back (its width follows what the panel gives up or takes back, and what the layout needs at least),
    // and stays on the screen, instead of going back to its first size around its middle.
    void batchWorkspaceKeepsTheUsersSize()
    {
        if (QGuiApplication::screens().size() != kFirstStartScreens.size())
            QSKIP("the test's own screens are made on the offscreen platform only");
        QScreen *screen = QGuiApplication::screens().at(0);
        const QRect area = screen->availableGeometry();
        QWidget host;
        host.setGeometry(area);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        BatchWorkspaceStart start;
        start.preferences = &m_world->preferences();
        QPointer<BatchWorkspaceDialog> dialog = BatchWorkspaceDialog::showDialog(&host, start);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        settle();
        dialog->resize(dialog->minimumSizeHint());
        settle();
        const QSize shrunk = dialog->size();
        for (const bool collapsed : { true, false }) {
            dialog->view()->toggleTemplatePanel();
            QCOMPARE(dialog->view()->templatePanelCollapsed(), collapsed);
            settle();
            const QRect frame = dialog->frameGeometry();
            const QString where
                = u"templates %1: %2,%3 %4x%5, shrunk to %6x%7"_s.arg(collapsed ? u"folded"_s : u"back"_s)
                      .arg(frame.x())
                      .arg(frame.y())
                      .arg(frame.width())
                      .arg(frame.height())
                      .arg(shrunk.width())
                      .arg(shrunk.height());
            QVERIFY2(dialog->height() == shrunk.height(), qPrintable(where));
            QVERIFY2(area.contains(frame), qPrintable(where));
        }
        delete dialog.data();
    }

    // Each window on each screen in English and light, in German and dark on the smaller screen, in Japanese on
    // the larger one, and at its own minimum size in German.
    void everyWindowOpensSettlesReadsWholeAndCloses_data()
    {
        QTest::addColumn<int>("row");
        QSettings none;
        const QList<WindowRow> rows = windowRows(&none);
        for (int index = 0; index < rows.size(); ++index)
            QTest::newRow(qPrintable(rows[index].name)) << index;
    }

    void everyWindowOpensSettlesReadsWholeAndCloses()
    {
        if (QGuiApplication::screens().size() != kFirstStartScreens.size())
            QSKIP("the test's own screens are made on the offscreen platform only");
        QFETCH(int, row);
        if (windowRows(&m_world->preferences()).at(row).rclone) {
            m_world.reset();
            m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
            QVERIFY(m_world->isReady());
        }
        const WindowRow shown = windowRows(&m_world->preferences(), m_world.get()).at(row);
        struct Case
        {
            int screen;
            Look look;
            bool minimum;
        };
        const QList<Case> cases = {
            { 0, { u"en"_s, false }, false }, { 1, { u"en"_s, false }, false }, { 0, { u"de"_s, true }, false },
            { 1, { u"ja"_s, false }, false }, { 0, { u"ja"_s, true }, false },  { 0, { u"de"_s, false }, true },
        };
        QStringList problems;
        for (const Case &each : cases) {
            applyLook(each.look);
            QScreen *screen = QGuiApplication::screens().at(each.screen);
            const QString where = u"%1x%2 %3 %4%5: "_s.arg(screen->size().width())
                                      .arg(screen->size().height())
                                      .arg(each.look.language, each.look.dark ? u"dark"_s : u"light"_s,
                                           each.minimum ? u" at its minimum size"_s : QString());
            for (const QString &problem : openAndCheck(shown, screen, each.minimum))
                problems << where + problem;
            if (problems.size() > 30)
                break;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
    }

    // Each window on a desktop with a window manager at 1024 x 768, in English and light, in German and dark (the
    // scheduled job's editor in Japanese too); on the other screens a user has (1280 x 800 at 125 %, 1366 x 768) in
    // English and light.
    void everyWindowOnTheDesktop_data() { everyWindowOpensSettlesReadsWholeAndCloses_data(); }
    void everyWindowOnTheDesktop()
    {
        if (!firstStartDesktop)
            QSKIP("runs on a desktop of its own (VANTREL_TEST_DESKTOP=openbox)");
        QFETCH(int, row);
        if (windowRows(&m_world->preferences()).at(row).rclone) {
            m_world.reset();
            m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
            QVERIFY(m_world->isReady());
        }
        QStringList problems;
        // What a click beside does is the same in every look; on the other screens one look tells what differs.
        QList<Look> looks { Look { u"en"_s, false } };
        if (!firstStartOtherScreen)
            looks << Look { u"de"_s, true };
        // Japanese day names are wider than the English and German ones: the scheduling step's calendar in it.
        if (!firstStartOtherScreen
            && windowRows(&m_world->preferences()).at(row).name == u"job editor, scheduled job"_s)
            looks << Look { u"ja"_s, false };
        for (const Look &look : looks) {
            applyLook(look);
            const WindowRow shown = windowRows(&m_world->preferences(), m_world.get()).at(row);
            const QString picture = u"desktop-"_s + QString(shown.name).replace(u", "_s, u"-"_s).replace(u' ', u'-')
                + u"-"_s + look.language + (look.dark ? u"-dark"_s : u"-light"_s);
            for (const QString &problem : openOnTheDesktop(shown, picture, !look.dark))
                problems << look.language + (look.dark ? u" dark: "_s : u" light: "_s) + problem;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
    }

    // A dialog is shown at the size it keeps: the X server maps it at the size of its first configure event, the
    // one it has once the window manager has placed it and its layout has settled, and no later configure event
    // changes that size (one shown at 0 x 0 first is a dialog that is not there). Read from the server's own
    // events of the window, from before it is shown.
    void firstFrameIsTheFinalSize_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : { u"rich text"_s, u"no connection"_s, u"too many open files"_s, u"network error"_s,
                                     u"dropbox dot files"_s })
            QTest::newRow(qPrintable(name)) << name;
    }
    void firstFrameIsTheFinalSize()
    {
        if (!firstStartDesktop)
            QSKIP("runs on a desktop of its own (VANTREL_TEST_DESKTOP=openbox)");
        QFETCH(QString, name);
        const QList<WindowRow> rows = windowRows(&m_world->preferences(), m_world.get());
        const auto row
            = std::find_if(rows.begin(), rows.end(), [&name](const WindowRow &each) { return each.name == name; });
        QVERIFY(row != rows.end());
        QWidget host(nullptr, Qt::Window | Qt::FramelessWindowHint);
        host.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        std::unique_ptr<QWidget> window(row->make(&host));
        QVERIFY(window);
        QVERIFY2(!window->isVisible(), "made shown: its first frame is not watched");
        QVERIFY(firstStartDesktop->watch(window->winId()));
        window->show();
        const QPointer<QWidget> shown(window.get());
        QString late = waitUntilOnTheDesktop(shown, *firstStartDesktop, kDesktopWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        settle();
        late = waitUntilOnTheDesktop(shown, *firstStartDesktop, kDesktopWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        // Time passes on purpose: a dialog that takes another size once shown does so in the moments after it
        // settled; the events are read until none has come for half a second.
        QElapsedTimer quiet;
        quiet.start();
        qsizetype heard = -1;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const qsizetype now = firstStartDesktop->configures(window->winId()).sizes.size();
                if (now != heard) {
                    heard = now;
                    quiet.restart();
                }
                return quiet.elapsed() >= 500;
            },
            10000));
        const DesktopSession::Configures told = firstStartDesktop->configures(window->winId());
        const std::optional<DesktopSession::Placement> placed = firstStartDesktop->placement(window->winId());
        QVERIFY(placed);
        QStringList sizes { u"made %1x%2"_s.arg(told.made.width()).arg(told.made.height()) };
        for (int i = 0; i < told.sizes.size(); ++i)
            sizes << (i == told.mappedAfter ? u"mapped, "_s : QString())
                    + u"%1x%2"_s.arg(told.sizes.at(i).width()).arg(told.sizes.at(i).height());
        if (told.mappedAfter == told.sizes.size())
            sizes << u"mapped"_s;
        const QString seen = u"final %1x%2; the server's events: %3"_s.arg(placed->window.width())
                                 .arg(placed->window.height())
                                 .arg(sizes.join(u", "_s));
        QVERIFY2(told.mappedAfter >= 0, qPrintable(u"never mapped since watched; "_s + seen));
        const auto near = [](QSize one, QSize other) {
            return std::abs(one.width() - other.width()) <= 1 && std::abs(one.height() - other.height()) <= 1;
        };
        QVERIFY2(near(told.firstShown(), placed->window.size()), qPrintable(u"first shown at another size; "_s + seen));
        for (qsizetype i = told.mappedAfter; i < told.sizes.size(); ++i)
            QVERIFY2(near(told.sizes.at(i), placed->window.size()), qPrintable(u"resized once shown; "_s + seen));
    }

    // Pictures on the first screen of the main window, the batch workspace with its step editor, the job editor
    // and the log view, for a person to look at; saved only with VANTREL_FIRST_START_SHOTS naming a folder.
    void pictures_data() { lookshots::addLanguageThemeRows(); }
    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        m_world.reset();
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY(m_world->isReady());
        applyLook({ language, dark });
        const QString folder = lookshots::folder("VANTREL_FIRST_START_SHOTS");
        const QString suffix = u"-"_s + language + (dark ? u"-dark"_s : u"-light"_s);
        QScreen *screen = QGuiApplication::screens().at(0);
        const QList<WindowRow> rows = windowRows(&m_world->preferences(), m_world.get());
        const auto rowNamed = [&rows](const QString &name) {
            return *std::find_if(rows.begin(), rows.end(), [&name](const WindowRow &row) { return row.name == name; });
        };

        QWidget host;
        host.setGeometry(screen->availableGeometry());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        {
            std::unique_ptr<QWidget> main(rowNamed(u"main window with its explorer panels"_s).make(&host));
            settle();
            lookshots::take(main.get(), folder, u"main"_s + suffix, QSize(800, 600));
        }
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        {
            QPointer<QWidget> workspace = rowNamed(u"batch workspace"_s).make(&host);
            QVERIFY(workspace);
            auto *dialog = qobject_cast<BatchWorkspaceDialog *>(workspace);
            QVERIFY(dialog);
            dialog->view()->addStep(BatchStepType::copyFolder);
            settle();
            lookshots::take(dialog, folder, u"batch-workspace"_s + suffix, QSize(600, 400));
            dialog->view()->addStep(BatchStepType::sync);
            QVERIFY(dialog->view()->hasChanges());
            delete workspace.data();
        }
        // A log with an entry of each common level, one of them long.
        appLogInfo(u"Connected to rclone v1.60.1 at http://127.0.0.1:5582"_s);
        appLogWarning(u"The usage statistics were not uploaded before quitting (time-out)"_s);
        appLogError(u"operations/copyfile: failed to copy \"Photos/2024/IMG_0001.jpg\": directory not found "_s
                    u"on the remote \"nas\"; the job goes on with the next file"_s);
        for (const QString &name : { u"job editor, new sync"_s, u"log view"_s }) {
            std::unique_ptr<QWidget> window(rowNamed(name).make(&host));
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            settle();
            lookshots::take(window.get(), folder, QString(name).replace(u", "_s, u"-"_s).replace(u' ', u'-') + suffix,
                            QSize(300, 300));
        }
    }
};

// The offscreen platform gets the test's two screens, side by side; any other platform (Xvfb for pictures)
// keeps its own.
int main(int argc, char **argv)
{
    QTemporaryDir folder;
    // Made before the application and ended after it.
    std::unique_ptr<DesktopSession> desktop;
    if (qEnvironmentVariable("VANTREL_TEST_DESKTOP") == u"openbox"_s) {
        QSize screen = kFirstStartScreens.first();
        // Another screen ("1280x800"), scaled by the toolkit where QT_SCALE_FACTOR says so.
        if (const QStringList size = qEnvironmentVariable("VANTREL_TEST_DESKTOP_SCREEN").split(u'x');
            size.size() == 2 && size.at(0).toInt() > 0 && size.at(1).toInt() > 0) {
            screen = QSize(size.at(0).toInt(), size.at(1).toInt());
            firstStartOtherScreen = true;
        }
        desktop = std::make_unique<DesktopSession>(screen);
        if (!desktop->isReady()) {
            fprintf(stderr, "no desktop for the test: %s\n", qPrintable(desktop->problem()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        firstStartDesktop = desktop.get();
    } else if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QString screens;
        int x = 0;
        for (const QSize &size : kFirstStartScreens) {
            if (!screens.isEmpty())
                screens += u',';
            screens
                += uR"({"name":"screen%1x%2","x":%3,"y":0,"width":%1,"height":%2,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1})"_s
                       .arg(size.width())
                       .arg(size.height())
                       .arg(x);
            x += size.width();
        }
        QFile config(folder.filePath(u"screens.json"_s));
        if (config.open(QIODevice::WriteOnly))
            config.write((u"{\"screens\":["_s + screens + u"]}"_s).toUtf8());
        config.close();
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.fileName().toUtf8());
    }
    QApplication app(argc, argv);
    if (desktop)
        desktop->setScale(QGuiApplication::primaryScreen()->devicePixelRatio());
    QTEST_SET_MAIN_SOURCE_PATH
    tst_FirstStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FirstStart.moc"
