#include "controller/connection/ConnectionController.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/CoreTransferredNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/jobs/TransferRows.h"
#include "controller/rc/API.h"
#include "controller/rc/APICallLogNotifier.h"
#include "controller/settings/SettingsController.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/ApiTestSupport.h"
#include "support/DbTestEnv.h"
#include "support/LookShots.h"
#include "support/MonitorReset.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/FileSizeFormatter.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomTabItem.h"
#include "view/components/ReadableColour.h"
#include "view/infoview/ApiCallLogModel.h"
#include "view/infoview/InfoView.h"
#include "view/infoview/InfoViewLogTabView.h"
#include "view/infoview/InfoViewShellTab.h"
#include "view/infoview/InfoViewTransfersTabView.h"
#include "view/infoview/TransferRowDelegate.h"
#include "view/infoview/TransferTableModel.h"
#include "view/infoview/TransferTexts.h"
#include "view/infoview/terminal/TerminalView.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The job row of a job id, as the table hands it to its actions.
TransferJob jobRow(qint64 jobId)
{
    TransferJob row;
    row.jobId = jobId;
    return row;
}

constexpr int kJobTimeoutMs = 60000;

void resetMonitor()
{
    resetTransferMonitor();
    TransfersFilterNotifier::instance().setState(TransfersFilter::all);
    APICallLogNotifier::instance().clearLogs();
}

// The job rows of the table with their status labels, "<id> <label>", top first.
QStringList jobRows(const TransferTableModel &model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i, TransferTableModel::statusColumn);
        rows << QString::number(model.rowAt(index)->jobId) + u' ' + index.data().toString();
    }
    return rows;
}

QString statusOf(const TransferTableModel &model, qint64 jobId)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i, TransferTableModel::statusColumn);
        if (model.rowAt(index)->jobId == jobId)
            return index.data().toString();
    }
    return {};
}

int fileRowsOf(const TransferTableModel &model, qint64 jobId)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i, 0);
        if (model.rowAt(index)->jobId == jobId)
            return model.rowCount(index);
    }
    return -1;
}

// The paint events a widget receives and the area they cover.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;
    QRegion region;
    void clear()
    {
        count = 0;
        region = {};
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

} // namespace

// The information panel against a real rclone whose transfers are throttled: the tabs and their
// controls, a running copy with its files, cancelling, a failed copy retried, the API call log tab,
// and clearing finished jobs.
class tst_InfoView : public QObject
{
    Q_OBJECT

    // A copy run to its end through the test rclone and registered with the monitor as a finished job
    // group; its job id, or 0 when rclone refused it or it did not end in time.
    qint64 finishedCopy(const QString &source, const QString &destination)
    {
        int status = 0;
        const QJsonObject body { { u"srcFs"_s, source }, { u"dstFs"_s, destination }, { u"_async"_s, true } };
        const qint64 id = m_rclone.call(u"sync/copy"_s, body, &status).value(u"jobid"_s).toInteger();
        if (status != 200 || id <= 0)
            return 0;
        const bool ended = QTest::qWaitFor(
            [&] {
                return m_rclone.call(u"job/status"_s, { { u"jobid"_s, id } }).value(u"finished"_s).toBool();
            },
            kJobTimeoutMs);
        if (!ended)
            return 0;
        JobGroupManager::instance().addOrUpdateJobGroupInfo(JobGroupInfo::keyOfJob(id), JobGroupType::copy, source,
                                                            QDateTime::currentDateTime());
        return runTask(CoreTransferredNotifier::instance().coreTransferred(id)) ? id : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        RcloneDaemon::Options options;
        // About 2 s per 400 kB file, however busy the machine: the copy is seen running.
        options.extraArgs = { u"--bwlimit"_s, u"200k"_s };
        QVERIFY2(m_rclone.start(options), m_rclone.output().constData());
    }

    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        resetMonitor();
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
        m_opened.clear();
        m_toggles = 0;
        m_view = std::make_unique<InfoView>(
            [this](const QString &source, const QString &destination) { m_opened << source << destination; },
            [this] { ++m_toggles; });
        m_view->resize(1600, 420);
        m_view->show();
    }

    InfoViewTransfersTabView *transfersTab() const { return m_view->findChild<InfoViewTransfersTabView *>(); }

    // The message shown now at the bottom of the panel ("" when none).
    QString snackBarText() const
    {
        auto *bar = m_view->findChild<QLabel *>(u"infoSnackBar"_s);
        return bar->isVisible() ? bar->text() : QString();
    }

    void cleanup()
    {
        m_view.reset();
        resetMonitor();
        ConnectionHooks::logUsageEvent = {};
        m_world.reset();
    }

    void tabs_data()
    {
        QTest::addColumn<bool>("showLog");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("with the log") << true
                                      << QStringList { u"Transferring"_s, u"Terminal"_s, u"Log"_s, u"Features"_s };
        QTest::newRow("without the log") << false << QStringList { u"Transferring"_s, u"Terminal"_s, u"Features"_s };
    }

    // The visible tabs follow the setting at once; selecting one sends its usage event and shows its
    // controls, and the maximize button calls the main page.
    void tabs()
    {
        QFETCH(bool, showLog);
        QFETCH(QStringList, tabs);
        QStringList events;
        ConnectionHooks::logUsageEvent = [&events](const QString &event, const QVariantMap &) { events << event; };
        SettingsController::instance().updateShowJobStateLog(showLog);
        QCOMPARE(m_view->visibleTabs(), tabs);
        QVERIFY(m_view->findChild<QToolButton *>(u"clearCompletedButton"_s));
        // The four filter buttons, one checked: the filter in force; a click makes another the filter.
        QStringList checked;
        for (const QString &name : { u"All"_s, u"Running"_s, u"Failed/Canceled"_s, u"Success"_s }) {
            auto *button = m_view->findChild<QPushButton *>(u"filter_"_s + name);
            QVERIFY2(button, qPrintable(name));
            QCOMPARE(button->text(), name);
            if (button->isChecked())
                checked << name;
        }
        QCOMPARE(checked, QStringList { u"All"_s });
        m_view->findChild<QPushButton *>(u"filter_Running"_s)->click();
        QCOMPARE(TransfersFilterNotifier::instance().state(), TransfersFilter::running);
        QTRY_VERIFY(m_view->findChild<QPushButton *>(u"filter_Running"_s)
                    && m_view->findChild<QPushButton *>(u"filter_Running"_s)->isChecked());
        m_view->findChild<QPushButton *>(u"filter_All"_s)->click();
        QCOMPARE(TransfersFilterNotifier::instance().state(), TransfersFilter::all);
        events.clear();

        m_view->selectTab(2);
        QCOMPARE(m_view->selectedTab(), tabs.at(2));
        QCOMPARE(events, QStringList { u"click_infoview_tab_"_s + tabs.at(2) });
        QTRY_COMPARE(m_view->findChild<QToolButton *>(u"clearLogButton"_s) != nullptr, showLog);
        QTRY_VERIFY(!m_view->findChild<QToolButton *>(u"clearCompletedButton"_s));
        m_view->selectTab(7);
        QCOMPARE(events.size(), 1);

        // Hiding the log while it is selected moves the selection to the tab in its place.
        if (showLog) {
            SettingsController::instance().updateShowJobStateLog(false);
            QCOMPARE(m_view->selectedTab(), u"Features"_s);
        }
        // The terminal takes the keyboard when its tab is chosen, away from the button that had it.
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        auto *maximize = m_view->findChild<QToolButton *>(u"maximizeButton"_s);
        maximize->setFocus();
        m_view->selectTab(int(m_view->visibleTabs().indexOf(u"Terminal"_s)));
        QTRY_VERIFY(m_view->shellTab()->terminalView()->hasFocus());
        events.clear();

        m_view->findChild<QToolButton *>(u"maximizeButton"_s)->click();
        QCOMPARE(m_toggles, 1);
        ConnectionHooks::logUsageEvent = {};
        SettingsController::instance().updateShowJobStateLog(true);
    }

    void tabWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("tabWidth");
        QTest::newRow("narrow") << 700 << 50.0;
        QTest::newRow("wide") << 1600 << 200.0;
        QTest::newRow("middle, limited by the strip") << 900 << 200.0 * (900.0 / 1400) * (900.0 / 1400);
        QTest::newRow("tiny") << 100 << 200.0 * (100.0 / 1400) * (100.0 / 1400);
    }

    void tabWidth()
    {
        QFETCH(int, width);
        QFETCH(double, tabWidth);
        QVERIFY(qAbs(InfoView::tabWidth(width, 4) - tabWidth) < 0.01);
    }

    // At the default window width every tab shows its label whole, in English, German and Japanese, and
    // each filter button's label fits inside its border.
    void labelsFitAtTheDefaultWidth()
    {
        m_view->resize(1024, 420);
        for (const char *language : { "en", "de", "ja" }) {
            InterfaceLanguage::instance().setLocale(QLocale(QString::fromLatin1(language)));
            const QStringList tabs = m_view->visibleTabs();
            // The strip is laid out again in the language, and the earlier one's tabs are gone.
            const QString transfer = AppLocalizations::of(m_view.get())->transfer();
            const auto shows = [this, &transfer] {
                const QList<CustomTabItem *> items = m_view->findChildren<CustomTabItem *>();
                return std::any_of(items.cbegin(), items.cend(),
                                   [&transfer](const CustomTabItem *tab) { return tab->label() == transfer; });
            };
            QTRY_VERIFY(shows());
            QTRY_COMPARE(m_view->findChildren<CustomTabItem *>().size(), tabs.size());
            for (CustomTabItem *tab : m_view->findChildren<CustomTabItem *>()) {
                QVERIFY2(tab->width() >= CustomTabItem::widthToShow(tab->label(), m_view->font()),
                         qPrintable(QString::fromLatin1(language) + u": "_s + tab->label()));
            }
            for (QPushButton *button : m_view->findChildren<QPushButton *>()) {
                if (!button->objectName().startsWith(u"filter_"_s))
                    continue;
                QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 16,
                         qPrintable(button->text()));
            }
        }
        InterfaceLanguage::instance().setLocale(QLocale(u"en"_s));
    }

    // Every title of the transfer table shows whole in its column, in the language's own font: German's
    // "Verbleibende Zeit" and "Geschwindigkeit" need more than the English widths.
    void transferTitlesFitTheirColumns_data() { lookshots::addLanguageRows(); }
    void transferTitlesFitTheirColumns()
    {
        QFETCH(QString, language);
        const auto restore = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(QLocale(u"en"_s));
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        // The theme follows the language (its font), then the language's texts come.
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(language)));
        InterfaceLanguage::instance().setLocale(QLocale(language));
        QTreeView *table = m_view->findChild<QTreeView *>(u"transferTable"_s);
        // The titles are the language's once the view has handled the switch.
        QTRY_COMPARE(table->model()->headerData(1, Qt::Horizontal).toString(),
                     AppLocalizations::of(m_view.get())->job());
        QHeaderView *header = table->header();
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        QStringList cut;
        int titles = 0;
        for (int column = 0; column < header->count(); ++column) {
            const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
            if (title.isEmpty())
                continue;
            ++titles;
            const int needed = header->fontMetrics().horizontalAdvance(title) + margins;
            if (header->sectionSize(column) < needed)
                cut << u"%1 (%2 < %3)"_s.arg(title).arg(header->sectionSize(column)).arg(needed);
        }
        QCOMPARE(titles, 8);
        // The speed column holds the widest speed whole (the rows' 12 px figures inside the cell's 6 px insets).
        QFont figures = table->font();
        figures.setPixelSize(12);
        const QString fastest = FileSizeFormatter::transferSpeed(1023.99 * 1048576.0);
        const int speedNeeds = QFontMetrics(figures).horizontalAdvance(fastest) + 2 * 6;
        if (header->sectionSize(TransferTableModel::speedColumn) < speedNeeds)
            cut << u"%1 (%2 < %3)"_s.arg(fastest)
                       .arg(header->sectionSize(TransferTableModel::speedColumn))
                       .arg(speedNeeds);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));

        // In a window 1024 px wide every column lies inside the table, the figures at the right too: none is
        // reached only by scrolling sideways. The table, shown as for a first job, takes the room the empty
        // list's note has, less what the panel is narrower than 1024 px.
        m_view->resize(1024, 420);
        auto *noJobs = m_view->findChild<QLabel *>(u"noJobs"_s);
        table->resize(1024 - (m_view->width() - noJobs->width()), noJobs->height());
        table->show();
        const int viewport = table->viewport()->width();
        QStringList outside;
        for (int column = 0; column < header->count(); ++column) {
            const int end = header->sectionPosition(column) + header->sectionSize(column);
            if (end > viewport)
                outside
                    << u"%1 ends at %2"_s.arg(table->model()->headerData(column, Qt::Horizontal).toString()).arg(end);
        }
        QVERIFY2(outside.isEmpty(), qPrintable(u"table %1 px wide: "_s.arg(viewport) + outside.join(u", "_s)));
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    }

    // The progress bar's empty track stands out from the row in both themes, and the bar of a running job
    // from the track and from the row, on both stripes and under the pointer.
    void progressTrackStandsOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void progressTrackStandsOut()
    {
        QFETCH(bool, dark);
        const AppTheme theme
            = createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(u"en"_s));
        const QColor bar = TransferRowDelegate::barColour(int(TransferJobStatus::running));
        for (const int stripe : { 0, 1 }) {
            for (const bool hovered : { false, true }) {
                const QString where = u"stripe %1%2"_s.arg(stripe).arg(hovered ? u", hovered"_s : QString());
                const QColor row = TransferRowDelegate::rowBackground(theme, stripe, hovered);
                const QColor track = TransferRowDelegate::trackColour(theme, row);
                QVERIFY2(colourContrast(track, row) >= 1.4,
                         qPrintable(where + u": track on row %1"_s.arg(colourContrast(track, row))));
                QVERIFY2(colourContrast(bar, track) >= 1.4,
                         qPrintable(where + u": bar on track %1"_s.arg(colourContrast(bar, track))));
                // The row's own text stays readable where the pointer is.
                QVERIFY2(colourContrast(theme.onSurface, row) >= 4.5,
                         qPrintable(where + u": text on row %1"_s.arg(colourContrast(theme.onSurface, row))));
            }
        }
    }

    // A throttled copy shows as Running with its files beneath it; Cancel (confirmed) stops the job in
    // rclone and the row ends Canceled, without a Retry.
    void runningCopyIsCancelled()
    {
        TestDir dir;
        for (int i = 0; i < 4; ++i)
            dir.createFile(u"src/f%1.bin"_s.arg(i), QByteArray(400 * 1024, char('a' + i)));
        const QString fs = m_rclone.aliasFor(dir);
        freshBandwidthLimit();
        const qint64 id = startMonitoredCopy(fs + u":src"_s, fs + u":dst"_s);
        QVERIFY(id > 0);
        TransferTableModel &model = *transfersTab()->model();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(model, id), u"Running"_s, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(fileRowsOf(model, id) > 0, 20000);
        QCOMPARE(m_view->findChild<QTreeView *>(u"transferTable"_s)->isVisible(), true);
        const QModelIndex firstFile = model.index(0, TransferTableModel::sourceColumn, model.index(0, 0));
        QVERIFY2(firstFile.data().toString().startsWith(u"f"_s), qPrintable(firstFile.data().toString()));
        // The running job's cancel button names itself; a file row has none.
        QCOMPARE(model.index(0, TransferTableModel::cancelColumn).data(Qt::ToolTipRole).toString(), u"Cancel"_s);
        QVERIFY(model.index(0, TransferTableModel::cancelColumn, model.index(0, 0)).data(Qt::ToolTipRole).isNull());
        // Every status has its own picture.
        for (int status = 0; status <= int(TransferJobStatus::canceled); ++status)
            QVERIFY(!TransferRowDelegate::statusIcon(TransferJobStatus(status)).isNull());

        MessageBox::setNextChoice(1);
        QVERIFY(runTask(transfersTab()->showTransferCancellationDialog(JobGroupInfo::keyOfJob(id))));
        QCOMPARE(MessageBox::asked().last().title, u"Warning"_s);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(model, id), u"Canceled"_s, kJobTimeoutMs);
        const QJsonObject status = m_rclone.call(u"job/status"_s, { { u"jobid"_s, id } });
        QCOMPARE(status.value(u"finished"_s).toBool(), true);
        QCOMPARE(status.value(u"success"_s).toBool(), false);
        const QModelIndex row = model.index(0, TransferTableModel::statusColumn);
        QCOMPARE(model.statusAt(row)->getStatusExplain(), u"Stopped by user."_s);
    }

    // A copy from a folder that does not exist fails; Retry starts it again as a new job, which shows
    // as a new row above; a retry that starts nothing says so.
    void failedCopyIsRetried()
    {
        TestDir dir;
        dir.createDir(u"dst"_s);
        const QString fs = m_rclone.aliasFor(dir);
        const qint64 id = startMonitoredCopy(fs + u":missing"_s, fs + u":dst"_s);
        QVERIFY(id > 0);
        TransferTableModel &model = *transfersTab()->model();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(model, id), u"Failed"_s, kJobTimeoutMs);

        dir.createFile(u"missing/back.txt"_s, "back");
        QVERIFY(runTask(transfersTab()->retryJob(jobRow(id))));
        QCOMPARE(snackBarText(), u"Job retry started"_s);
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 2, kJobTimeoutMs);
        const qint64 retried = model.rowAt(model.index(0, TransferTableModel::statusColumn))->jobId;
        QVERIFY(retried > id);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(model, retried), u"Success"_s, kJobTimeoutMs);
        QCOMPARE(dir.readFile(u"dst/back.txt"_s), QByteArray("back"));
        const QStringList rows = jobRows(model);
        QCOMPARE(rows, (QStringList { QString::number(retried) + u" Success"_s, QString::number(id) + u" Failed"_s }));

        // A retry that starts nothing is said as well: the group's saved job has been deleted since.
        const JobGroupInfoPtr failed = transferJobGroup(id);
        failed->jobManagerJobId = 999999;
        QVERIFY(runTask(transfersTab()->retryJob(jobRow(id))));
        QCOMPARE(snackBarText(), u"The job could not be started again."_s);
        failed->jobManagerJobId.reset();
        // A group whose first request is not known (as one loaded back from the database) says why.
        const std::shared_ptr<const RunRequest> request = std::exchange(failed->request, nullptr);
        QVERIFY(request);
        QVERIFY(runTask(transfersTab()->retryJob(jobRow(id))));
        QCOMPARE(snackBarText(), AppLocalizations::of(m_view.get())->retryRequestUnknown());
        failed->request = request;

        // Filters: only the failed job under Failed/Canceled.
        m_view->findChild<QPushButton *>(u"filter_Failed/Canceled"_s)->click();
        QCOMPARE(jobRows(model), QStringList { QString::number(id) + u" Failed"_s });
        m_view->findChild<QPushButton *>(u"filter_All"_s)->click();
        QCOMPARE(jobRows(model).size(), 2);

        // Double-clicking a job opens its source and destination.
        transfersTab()->onRowDoubleTap(*model.rowAt(model.index(1, 0)));
        const JobGroupInfoPtr group = transferJobGroup(id);
        QCOMPARE(m_opened, (QStringList { group->srcRemote, group->dstRemote }));
        QVERIFY(m_opened.first().startsWith(fs + u":missing"_s));
    }

    // The rows' own words (status, its explanation, the job type, the new-file mark, the file count, Retry) are
    // shown in the interface language; an error text of rclone's stays as rclone wrote it.
    void rowWordsFollowTheLanguage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("explain");
        const auto row = [](const char *name, TransferJobStatus status, const QString &label, const QString &error,
                            const QString &shown, const QString &explain) {
            QTest::newRow(name) << int(status) << label << error << shown << explain;
        };
        row("queued", TransferJobStatus::queued, u"Queued"_s, {}, u"Wartend"_s,
            u"Wartet auf freie Übertragungsplätze."_s);
        row("running", TransferJobStatus::running, u"Running"_s, {}, u"Läuft"_s,
            u"Überträgt … Restzeit nach aktuellem Tempo."_s);
        row("success", TransferJobStatus::successOperated, u"Success"_s, {}, u"Erfolgreich"_s,
            u"Abgeschlossen – Änderungen übernommen."_s);
        row("no changes", TransferJobStatus::successNoOperation, u"No Changes"_s, {}, u"Keine Änderungen"_s,
            u"Abgeschlossen – keine Änderungen gefunden."_s);
        row("failed", TransferJobStatus::failed, u"Failed"_s, {}, u"Fehler"_s,
            u"Übertragung wegen Fehlern fehlgeschlagen."_s);
        row("failed with rclone's error", TransferJobStatus::failed, u"Failed"_s, u"Directory not found"_s, u"Fehler"_s,
            u"Directory not found"_s);
        row("file row's error", TransferJobStatus::failed, u"Permission denied"_s, {}, u"Permission denied"_s,
            u"Übertragung wegen Fehlern fehlgeschlagen."_s);
        // The monitor's stand-in where rclone gave no text (also a failed run loaded at the next start).
        row("failed without rclone's text", TransferJobStatus::failed, u"Failed"_s, u"Error"_s, u"Fehler"_s,
            u"Übertragung wegen Fehlern fehlgeschlagen."_s);
        row("canceled", TransferJobStatus::canceled, u"Canceled"_s, {}, u"Abgebrochen"_s,
            u"Vom Benutzer abgebrochen."_s);
    }

    void rowWordsFollowTheLanguage()
    {
        QFETCH(int, status);
        QFETCH(QString, label);
        QFETCH(QString, errorText);
        QFETCH(QString, shown);
        QFETCH(QString, explain);
        InterfaceLanguage::instance().setLocale(QLocale(u"de"_s));
        const AppLocalizations *texts = AppLocalizations::of(nullptr);
        const TransferJobStatusInfo info { TransferJobStatus(status), label, errorText };
        const QString shownText = transferStatusText(texts, info);
        const QString explainText = transferStatusExplainText(texts, info);
        const QString copyType = transferJobTypeText(texts, u"Copy"_s);
        const QString newMark = transferPlaceText(texts, u"(New)"_s);
        const QString path = transferPlaceText(texts, u"tmp1:dst"_s);
        const QString files = transferFilesText(texts, u"3/4"_s);
        // A new folder or a rename counts no files: no line, rather than a label without a number.
        const QString noFiles = transferFilesText(texts, TransferJob().getFiles());
        // The Retry link takes the room its German word needs in the view's font.
        const QFont font = m_view->font();
        QFont linkFont = font;
        linkFont.setPixelSize(12);
        linkFont.setWeight(QFont::Medium);
        const int retryWidth = TransferRowDelegate::retryLinkRect(QRect(0, 0, 150, 60), font).width();
        const int retryNeeds = QFontMetrics(linkFont).horizontalAdvance(texts->transferRetry());
        InterfaceLanguage::instance().setLocale(QLocale(u"en"_s));
        QCOMPARE(shownText, shown);
        QCOMPARE(explainText, explain);
        QCOMPARE(copyType, u"Kopieren"_s);
        QCOMPARE(newMark, u"(Neu)"_s);
        QCOMPARE(path, u"tmp1:dst"_s);
        QCOMPARE(files, u"Dateien ~3/4"_s);
        QCOMPARE(noFiles, QString());
        QVERIFY2(retryWidth >= retryNeeds, qPrintable(u"%1 < %2"_s.arg(retryWidth).arg(retryNeeds)));
    }

    // Every language's status words and explanations fit the status cell: the label beside the Retry link
    // on one line, the explanation on the lines under the box, in the cell's width at the default layout.
    void rowWordsFitTheStatusCell()
    {
        auto *table = m_view->findChild<QTreeView *>(u"transferTable"_s);
        QVERIFY(table);
        const QRect cell(0, 0, table->columnWidth(TransferTableModel::statusColumn), TransferRowDelegate::rowHeight);
        const QRect box = TransferRowDelegate::statusBoxRect(cell);
        const QRect explain(cell.left() + 4, box.bottom() + 2, cell.width() - 8, cell.bottom() - box.bottom() - 2);
        // The explanation may reach the row's last pixel; below it the next row paints over it.
        const int room = cell.bottom() + 1 - explain.top();
        QStringList unfit;
        for (const char *language : { "en", "de", "es", "fr", "id", "ja", "ko", "zh", "zh_TW" }) {
            InterfaceLanguage::instance().setLocale(QLocale(QString::fromLatin1(language)));
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(QString::fromLatin1(language))));
            QFont small = table->font();
            small.setPixelSize(10);
            QFont label = table->font();
            label.setPixelSize(12);
            const QRect retry = TransferRowDelegate::retryLinkRect(cell, table->font());
            const int labelRoom = retry.left() - 6 - (box.left() + 24);
            const AppLocalizations *texts = AppLocalizations::of(nullptr);
            for (const TransferJobStatus status :
                 { TransferJobStatus::queued, TransferJobStatus::running, TransferJobStatus::successOperated,
                   TransferJobStatus::successNoOperation, TransferJobStatus::failed, TransferJobStatus::canceled }) {
                static const QStringList words { u"Queued"_s,     u"Running"_s, u"Success"_s,
                                                 u"No Changes"_s, u"Failed"_s,  u"Canceled"_s };
                const TransferJobStatusInfo info { status, words.at(int(status)), {} };
                const QString text = transferStatusExplainText(texts, info);
                const int height
                    = QFontMetrics(small).boundingRect(explain, Qt::AlignHCenter | Qt::TextWordWrap, text).height();
                if (height > room)
                    unfit << QString::fromLatin1(language) + u": "_s + text;
                const QString word = transferStatusText(texts, info);
                if (status == TransferJobStatus::failed && QFontMetrics(label).horizontalAdvance(word) > labelRoom)
                    unfit << QString::fromLatin1(language) + u": "_s + word;
            }
        }
        InterfaceLanguage::instance().setLocale(QLocale(u"en"_s));
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        QVERIFY2(unfit.isEmpty(), qPrintable(unfit.join(u'\n')));
    }

    // A real failed job reads in German in the table.
    void failedJobReadsInGerman()
    {
        TestDir dir;
        dir.createDir(u"dst"_s);
        const QString fs = m_rclone.aliasFor(dir);
        InterfaceLanguage::instance().setLocale(QLocale(u"de"_s));
        const qint64 id = startMonitoredCopy(fs + u":missing"_s, fs + u":dst"_s);
        QVERIFY(id > 0);
        TransferTableModel &model = *transfersTab()->model();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(model, id), u"Fehler"_s, kJobTimeoutMs);
        InterfaceLanguage::instance().setLocale(QLocale(u"en"_s));
        QCOMPARE(statusOf(model, id), u"Failed"_s);
    }

    // A failing request leaves an ERROR row in the log tab; clearing empties it to "No logs".
    void logTabShowsFailures()
    {
        TestDir dir;
        const QString fs = m_rclone.aliasFor(dir);
        InfoViewLogTabView *log = m_view->logTab();
        m_view->selectTab(2);
        QTRY_VERIFY(log->findChild<QLabel *>(u"noLogs"_s)->isVisible());
        const qint64 result = runTask(API::copyFileJob(fs, u"absent.txt"_s, fs, u"copy.txt"_s, false,
                                                       JobGroupType::copy, ViewRef(m_view.get())))
                                  .value_or(0);
        QCOMPARE(result, -1);
        QTRY_VERIFY(log->findChild<QTableView *>(u"logTable"_s)->isVisible());
        const QAbstractItemModel *model = log->findChild<QTableView *>(u"logTable"_s)->model();
        QVERIFY(model->rowCount() >= 1);
        QCOMPARE(model->index(0, ApiCallLogModel::eventTypeColumn).data().toString(), u"ERROR"_s);
        QCOMPARE(model->index(0, ApiCallLogModel::messageColumn).data().toString(),
                 u"Failed to complete Copy request."_s);
        QVERIFY(!model->index(0, ApiCallLogModel::detailsColumn).data().toString().isEmpty());

        // A newer entry stands above; sorting by time turns the order.
        addAPICallLog(ViewRef(m_view.get()), u"INFO"_s, u"getVersion"_s, OperationStatus::exception, u"timeout"_s);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, ApiCallLogModel::messageColumn).data().toString(),
                 u"Error during getVersion request."_s);
        log->findChild<QTableView *>(u"logTable"_s)->sortByColumn(ApiCallLogModel::timeColumn, Qt::AscendingOrder);
        QCOMPARE(model->index(0, ApiCallLogModel::eventTypeColumn).data().toString(), u"ERROR"_s);
        addAPICallLog(ViewRef(m_view.get()), u"INFO"_s, u"Mount"_s, OperationStatus::success, {});
        QCOMPARE(model->index(2, ApiCallLogModel::jobTypeColumn).data().toString(), u"Mount"_s);

        m_view->findChild<QToolButton *>(u"clearLogButton"_s)->click();
        QCOMPARE(model->rowCount(), 0);
        QTRY_VERIFY(log->findChild<QLabel *>(u"noLogs"_s)->isVisible());
    }

    // Clearing finished jobs empties the table; a database that refuses the deletion is said to the user.
    // The rows of live jobs change every second: the table repaints the changed rows it shows, and
    // nothing for rows beneath the visible part.
    void changedRowsRepaintWhereShown()
    {
        TestDir dir;
        for (int i = 0; i < 10; ++i)
            dir.createFile(u"src/f%1.txt"_s.arg(i), "x");
        const QString fs = m_rclone.aliasFor(dir);
        for (const QString &target : { u"a"_s, u"b"_s })
            QVERIFY(finishedCopy(fs + u":src"_s, fs + u":"_s + target) > 0);
        TransferTableModel &model = *transfersTab()->model();
        // Changes of several jobs are taken in together, at most once a second.
        QTRY_COMPARE(model.rowCount(), 2);
        QTRY_COMPARE(model.rowCount(model.index(0, 0)), 10);
        const QModelIndex top = model.index(0, 0);
        const QModelIndex below = model.index(1, 0);
        QCOMPARE(model.rowCount(top), 10);
        QCOMPARE(model.rowCount(below), 10);
        QTreeView *table = m_view->findChild<QTreeView *>(u"transferTable"_s);
        QTRY_VERIFY(table->isVisible());
        const auto rowRect = [table](const QModelIndex &index) {
            const QRect cell = table->visualRect(index);
            // The cells of a row; the blank beyond the last column never changes.
            return QRect(0, cell.top(), std::min(table->viewport()->width(), table->header()->length()), cell.height());
        };
        QVERIFY(rowRect(below).top() > table->viewport()->height());
        PaintRecorder painted(table->viewport());
        // The refreshes so far and their paints are done, so that none is counted below.
        const auto *refreshPause = transfersTab()->findChild<QTimer *>(u"transferRefreshPause"_s);
        QVERIFY(refreshPause);
        QTRY_VERIFY(!refreshPause->isActive());
        QCoreApplication::sendPostedEvents();
        painted.clear();

        const int lastColumn = TransferTableModel::columnCount_ - 1;
        Q_EMIT model.dataChanged(model.index(2, 0, below), model.index(9, lastColumn, below));
        // Time passes on purpose: rows out of sight must not be painted.
        QTest::qWait(100);
        QCOMPARE(painted.count, 0);

        Q_EMIT model.dataChanged(model.index(0, 0, top), model.index(1, lastColumn, top));
        QTRY_VERIFY(painted.count > 0);
        const QRegion changed = QRegion(rowRect(model.index(0, 0, top))) + rowRect(model.index(1, 0, top));
        QVERIFY(changed.subtracted(painted.region).isEmpty());
        QVERIFY(!painted.region.intersects(rowRect(top)));
        QVERIFY(!painted.region.intersects(rowRect(model.index(2, 0, top))));

        // Changed figures repaint their own cells, not the job's name or paths beside them.
        // The paint above is done before the next is counted.
        QCoreApplication::sendPostedEvents();
        painted.clear();
        const QModelIndex firstFile = model.index(0, 0, top);
        Q_EMIT model.dataChanged(firstFile.siblingAtColumn(TransferTableModel::statusColumn),
                                 model.index(1, TransferTableModel::speedColumn, top));
        QTRY_VERIFY(painted.count > 0);
        const auto cell = [&](int row, int column) { return table->visualRect(model.index(row, column, top)); };
        const QRegion figures
            = QRegion(cell(0, TransferTableModel::statusColumn).united(cell(1, TransferTableModel::speedColumn)));
        QVERIFY(figures.subtracted(painted.region).isEmpty());
        QVERIFY(!painted.region.intersects(cell(0, TransferTableModel::sourceColumn)));
        QVERIFY(!painted.region.intersects(cell(1, TransferTableModel::cancelColumn)));
    }

    // A job row tells which of its cells changed: its figures while it runs, the cancel button once it
    // ends, the whole row when its name changes.
    void changedCellsOfAJob_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("bytes") << u"bytes"_s << int(TransferTableModel::statusColumn)
                               << int(TransferTableModel::speedColumn);
        QTest::newRow("finished") << u"finished"_s << int(TransferTableModel::statusColumn)
                                  << int(TransferTableModel::cancelColumn);
        QTest::newRow("source") << u"source"_s << int(TransferTableModel::sourceColumn)
                                << int(TransferTableModel::speedColumn);
        QTest::newRow("name") << u"name"_s << int(TransferTableModel::expandColumn)
                              << int(TransferTableModel::cancelColumn);
    }
    void changedCellsOfAJob()
    {
        QFETCH(QString, change);
        QFETCH(int, first);
        QFETCH(int, last);
        TestDir dir;
        dir.createFile(u"src/f.txt"_s, "x");
        const qint64 id = finishedCopy(m_rclone.aliasFor(dir) + u":src"_s, m_rclone.aliasFor(dir) + u":dst"_s);
        QVERIFY(id > 0);
        const QString key = JobGroupInfo::keyOfJob(id);
        TransferTableModel &model = *transfersTab()->model();
        QTRY_COMPARE(model.rowCount(), 1);
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(key);
        QVERIFY(group);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        if (change == u"bytes"_s)
            group->bytes += 100;
        else if (change == u"finished"_s)
            group->isFinished = !group->isFinished;
        else if (change == u"source"_s)
            group->srcRemote += u"/other"_s;
        else
            group->jobName = u"renamed"_s;
        model.refreshGroup(key);
        const auto jobRow = std::find_if(changed.cbegin(), changed.cend(), [](const QList<QVariant> &arguments) {
            return !arguments.at(0).toModelIndex().parent().isValid();
        });
        QVERIFY(jobRow != changed.cend());
        QCOMPARE(jobRow->at(0).toModelIndex().column(), first);
        QCOMPARE(jobRow->at(1).toModelIndex().column(), last);
        QCOMPARE(jobRow->at(0).toModelIndex().row(), 0);
    }

    // A job that starts while others are shown gets a row of its own above them: the rows shown stay as
    // they are (no reset, no new layout), with their file rows and their place in the tree, and a change
    // of one job's figures afterwards touches that job's row alone.
    void startedJobInsertsItsRowOnly()
    {
        TestDir dir;
        for (int i = 0; i < 3; ++i)
            dir.createFile(u"src/f%1.txt"_s.arg(i), "x");
        const QString fs = m_rclone.aliasFor(dir);
        const qint64 first = finishedCopy(fs + u":src"_s, fs + u":a"_s);
        QVERIFY(first > 0);
        TransferTableModel &model = *transfersTab()->model();
        QTreeView *table = m_view->findChild<QTreeView *>(u"transferTable"_s);
        QTRY_COMPARE(model.rowCount(), 1);
        QTRY_COMPARE(model.rowCount(model.index(0, 0)), 3);
        const QPersistentModelIndex firstJob = model.index(0, TransferTableModel::statusColumn);
        const QPersistentModelIndex lastFile = model.index(2, TransferTableModel::sourceColumn, model.index(0, 0));
        const QString lastFileSource = lastFile.data().toString();
        QVERIFY(!lastFileSource.isEmpty());

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const qint64 second = finishedCopy(fs + u":src"_s, fs + u":b"_s);
        QVERIFY(second > 0);
        QTRY_COMPARE(model.rowCount(), 2);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(layout.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QVERIFY(!inserted.first().at(0).toModelIndex().isValid());
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 0);
        QCOMPARE(model.rowAt(model.index(0, 0))->jobId, second);
        QCOMPARE(model.rowCount(model.index(0, 0)), 3);
        // The first job's row and file rows moved down one, and still name the same job and file.
        QCOMPARE(firstJob.row(), 1);
        QCOMPARE(model.rowAt(firstJob)->jobId, first);
        QCOMPARE(lastFile.parent().row(), 1);
        QCOMPARE(model.rowAt(lastFile)->jobId, first);
        QCOMPARE(lastFile.data().toString(), lastFileSource);
        QVERIFY(table->isExpanded(model.index(0, 0)));
        QVERIFY(table->isExpanded(model.index(1, 0)));

        // The first job's figures change and its group is published again: its row alone changes.
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::keyOfJob(first));
        QVERIFY(group);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        group->bytes += 100;
        group->touch();
        QVERIFY(runTask(CoreTransferredNotifier::instance().coreTransferred(first)));
        QTRY_VERIFY(!changed.isEmpty());
        // The refresh pause goes by, and the changes it held may change no other row.
        const auto *refreshPause = transfersTab()->findChild<QTimer *>(u"transferRefreshPause"_s);
        QVERIFY(refreshPause);
        QTRY_VERIFY(!refreshPause->isActive());
        for (const QList<QVariant> &arguments : std::as_const(changed)) {
            const QModelIndex topLeft = arguments.at(0).toModelIndex();
            const QModelIndex bottomRight = arguments.at(1).toModelIndex();
            QVERIFY(!topLeft.parent().isValid());
            QCOMPARE(topLeft.row(), 1);
            QCOMPARE(bottomRight.row(), 1);
        }
        QCOMPARE(reset.count(), 0);
        QCOMPARE(layout.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 0);
    }

    void clearCompletedReportsDatabaseErrors()
    {
        TestDir dir;
        dir.createFile(u"src/a.txt"_s, "a");
        const QString fs = m_rclone.aliasFor(dir);
        const qint64 id = startMonitoredCopy(fs + u":src"_s, fs + u":dst"_s);
        TransferTableModel &model = *transfersTab()->model();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(model, id), u"Success"_s, kJobTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(savedGroups() == 1, 10000);

        QVERIFY(runTask(m_view->clearCompleted()));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(transfersTab()->findChild<QLabel *>(u"noJobs"_s)->isVisible());
        QCOMPARE(savedGroups(), 0);
        QCOMPARE(snackBarText(), QString());

        {
            RawDb raw(QDir(databaseFolder()).filePath(u"vantrel.db"_s));
            QSqlQuery drop(raw.db());
            QVERIFY(drop.exec(u"DROP TABLE JobGroupInfo"_s));
        }
        QVERIFY(runTask(m_view->clearCompleted()));
        QVERIFY2(snackBarText().startsWith(u"The finished jobs could not be removed"_s), qPrintable(snackBarText()));
        // In the interface language, with the database's own reason after it.
        InterfaceLanguage::instance().setLocale(QLocale(u"de"_s));
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(QLocale(u"en"_s)); });
        QVERIFY(runTask(m_view->clearCompleted()));
        const QString german = u"Die abgeschlossenen Jobs konnten nicht aus der Datenbank entfernt werden: "_s;
        QVERIFY2(snackBarText().startsWith(german) && snackBarText().size() > german.size(),
                 qPrintable(snackBarText()));
    }

    // Pictures of the terminal tab in both themes, for a person to look at. Only when VANTREL_PICTURE_DIR
    // names a folder.
    void terminalPictures()
    {
        const QString folder = qEnvironmentVariable("VANTREL_PICTURE_DIR");
        if (folder.isEmpty())
            QSKIP("VANTREL_PICTURE_DIR is not set");
        m_view->selectTab(int(m_view->visibleTabs().indexOf(u"Terminal"_s)));
        QTRY_VERIFY(m_view->shellTab()->terminalView()->isVisible());
        for (const Global::Brightness brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            applyAppTheme(createTheme(0xFF2196F3, brightness, QLocale(u"en"_s)));
            // Pictures only: the paints that follow the change settle before the picture.
            QTest::qWait(500);
            const QString file = folder + u"/terminal"_s
                + (brightness == Global::Brightness::dark ? u"-dark"_s : u"-light"_s) + u".png"_s;
            QVERIFY(m_view->grab().save(file));
        }
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }

    // Pictures of the transfer tab during a real copy, for a person to look at: light and dark, English,
    // German and Japanese. Only when VANTREL_PICTURE_DIR names a folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("VANTREL_PICTURE_DIR");
        if (folder.isEmpty())
            QSKIP("VANTREL_PICTURE_DIR is not set");
        TestDir dir;
        for (int i = 0; i < 6; ++i)
            dir.createFile(u"src/photo-%1.jpg"_s.arg(i), QByteArray(300 * 1024, 'p'));
        const QString fs = m_rclone.aliasFor(dir);
        const qint64 failed = startMonitoredCopy(fs + u":missing"_s, fs + u":dst"_s);
        TransferTableModel &model = *transfersTab()->model();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(model, failed), u"Failed"_s, kJobTimeoutMs);
        // A job's end collapses the jobs (its folders published): the copy starts after that.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().state().isEmpty(), 10000);
        const qint64 id = startMonitoredCopy(fs + u":src"_s, fs + u":dst"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fileRowsOf(model, id) >= 2, 20000);
        const QList<std::pair<QString, QLocale>> languages { { u"en"_s, QLocale(u"en"_s) },
                                                             { u"de"_s, QLocale(u"de"_s) },
                                                             { u"ja"_s, QLocale(u"ja"_s) } };
        for (const auto &[name, locale] : languages) {
            for (const Global::Brightness brightness : { Global::Brightness::light, Global::Brightness::dark }) {
                applyAppTheme(createTheme(0xFF2196F3, brightness, locale));
                InterfaceLanguage::instance().setLocale(locale);
                // Pictures only: the paints that follow the change settle before the picture.
                QTest::qWait(50);
                const QString file = folder + u"/transfer-"_s + name
                    + (brightness == Global::Brightness::dark ? u"-dark"_s : u"-light"_s) + u".png"_s;
                QVERIFY(m_view->grab().save(file));
            }
        }
        InterfaceLanguage::instance().setLocale(QLocale(u"en"_s));
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }

private:
    // rclone's limit saves up credit (up to a few megabytes) while nothing is copied, and a copy started after a
    // long pause would run at full speed until it is spent: a new limit starts without credit, so that the
    // copy keeps the pace the case counts on, however long the cases before it took.
    void freshBandwidthLimit() { m_rclone.call(u"core/bwlimit"_s, { { u"rate"_s, u"200k"_s } }); }

    // Starts an asynchronous copy through the application and follows it with the monitor, as the file
    // operations do.
    qint64 startMonitoredCopy(const QString &srcFs, const QString &dstFs)
    {
        const qint64 id
            = runTask(API::syncCopyJob(srcFs, dstFs, JobGroupType::copy, ViewRef(m_view.get()))).value_or(-1);
        if (id <= 0)
            return id;
        JobStatusFetchOptions options;
        options.isDirectory = true;
        options.dstRemote = dstFs;
        if (!runTask(
                JobStatusNotifier::instance().addJobStatusFetch(id, { dstFs }, JobGroupType::copy, srcFs, options)))
            return -1;
        return id;
    }

    static int savedGroups()
    {
        const auto all = runTask(DbJobGroupInfo::getAll());
        return all && all->ok() ? int(all->value().size()) : -1;
    }

    RcloneDaemon m_rclone;
    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<InfoView> m_view;
    QStringList m_opened;
    int m_toggles = 0;
};

QTEST_MAIN(tst_InfoView)
#include "tst_InfoView.moc"
