#include "controller/UsageDataCollector.h"
#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/compare/CompareRetrievingNotifier.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/ExtensionCodec.h"
#include "support/CompareWindowRows.h"
#include "support/LookShots.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "view/compare/CompareRowsModel.h"
#include "view/compare/FilterSettingsDialog.h"
#include "view/compare/SyncFolderCompareDlg.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogSeam.h"
#include "view/components/ElidedLabel.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/filters/FilterTreeModel.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = comparewindow::kCompareWaitMs;

} // namespace

// The compare window over generated folders through a real rclone: compare, select, copy to the right
// and the rows turn equal; Reload agrees; deletions; toggles that persist; a side that cannot be listed.
class tst_SyncFolderCompareDlg : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    QString m_remote;

    void write(const QString &relative, qint64 size)
    {
        const QString path = m_world->dir().filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(size, 'x')) == size);
    }

    bool exists(const QString &relative) const { return QFileInfo::exists(m_world->dir().filePath(relative)); }

    std::unique_ptr<SyncFolderCompareDlg> open(const QString &left, const QString &right)
    {
        auto dialog = std::make_unique<SyncFolderCompareDlg>(left, m_remote, right, m_remote, &m_world->preferences());
        dialog->show();
        return dialog;
    }

    static std::optional<FileComparisonType> typeOf(SyncFolderCompareDlg &dialog, const QString &name)
    {
        const int position = comparewindow::positionOf(dialog, name);
        return position < 0 ? std::nullopt : dialog.model().rowAt(position)->type;
    }

    // The names of the selected rows' files, in selection order.
    static QStringList selectedNames(SyncFolderCompareDlg &dialog)
    {
        QStringList names;
        for (const int position : dialog.selection().indices) {
            const CompareItem *row = dialog.model().rowAt(position);
            const std::optional<CompactFileItem> &entry = row->fromItem ? row->fromItem : row->toItem;
            names << entry->Name;
        }
        return names;
    }

    // Three files on the left (a.txt, b.txt, c.txt) and, on the right, those of rightNames with the
    // same sizes: the rows a.txt, b.txt, c.txt, one-sided or equal.
    void writeTrio(const QString &folder, const QStringList &rightNames)
    {
        const QStringList names { u"a.txt"_s, u"b.txt"_s, u"c.txt"_s };
        for (int i = 0; i < names.size(); ++i) {
            write(folder + u"/left/"_s + names[i], i + 1);
            if (rightNames.contains(names[i]))
                write(folder + u"/right/"_s + names[i], i + 1);
        }
        QDir().mkpath(m_world->dir().filePath(folder + u"/right"_s));
    }

    // The window's picture once two in a row agree (its counters settle after the comparison).
    static QImage settledPicture(QWidget &window)
    {
        QImage last = window.grab().toImage();
        QImage next;
        // When the picture keeps changing, the last one is taken all the same.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                next = window.grab().toImage();
                const bool same = next == last;
                last = next;
                return same;
            },
            5000));
        return last;
    }

    // The share of the pixels of after that are those of before under the colour veil (within 2 levels
    // per channel): near 1 for a dimmed window, far below for one left as it was or turned black.
    static double veiledShare(const QImage &before, const QImage &after, const QColor &veil)
    {
        const QImage b = before.convertToFormat(QImage::Format_RGB32);
        const QImage a = after.convertToFormat(QImage::Format_RGB32);
        if (a.size() != b.size())
            return 0.0;
        const double alpha = veil.alphaF();
        qint64 matching = 0;
        for (int y = 0; y < b.height(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(b.constScanLine(y));
            const auto *to = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            for (int x = 0; x < b.width(); ++x) {
                const int expected[3] = { int(qRed(from[x]) * (1 - alpha) + veil.red() * alpha + 0.5),
                                          int(qGreen(from[x]) * (1 - alpha) + veil.green() * alpha + 0.5),
                                          int(qBlue(from[x]) * (1 - alpha) + veil.blue() * alpha + 0.5) };
                const int got[3] = { qRed(to[x]), qGreen(to[x]), qBlue(to[x]) };
                bool close = true;
                for (int c = 0; c < 3; ++c)
                    close = close && std::abs(expected[c] - got[c]) <= 2;
                if (close)
                    ++matching;
            }
        }
        return double(matching) / double(qint64(b.width()) * b.height());
    }

    // A folder of the test's remote as the folder picker answers it.
    FileItem pickedFolder(const QString &path) const
    {
        FileItem folder;
        folder.IsDir = true;
        folder.Remote = m_remote;
        folder.Path = path;
        return folder;
    }

    static bool pressFolderButton(SyncFolderCompareDlg &dialog, bool left)
    {
        auto *button = dialog.findChild<QToolButton *>(left ? u"leftFolderButton"_s : u"rightFolderButton"_s);
        if (!button)
            return false;
        button->click();
        return true;
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        comparewindow::prepare(*m_world);
        m_remote = u"cmp"_s;
        QVERIFY(m_world->rclone()->createAliasRemote(m_remote, m_world->dir().path()));
        runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), kWaitMs);
        write(u"pictures/photos/photo.jpg"_s, 4000);
        write(u"pictures/photos/same.txt"_s, 10);
        write(u"pictures/notes/left.txt"_s, 20);
        write(u"backup/photos/same.txt"_s, 10);
        write(u"backup/notes/right.txt"_s, 30);
    }

    void cleanup()
    {
        comparewindow::resetQueues();
        m_world.reset();
    }

    // The window is on screen before its comparison begins: its first frame comes first. A window that is
    // not painted (kept off the screen) begins all the same.
    void comparisonBeginsAfterTheFirstFrame()
    {
        class FirstPaint : public QObject
        {
        public:
            explicit FirstPaint(const FolderCompareController &controller)
                : m_controller(controller)
            {
            }
            bool painted = false;
            bool begunBeforeIt = true;

        protected:
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && !painted) {
                    painted = true;
                    begunBeforeIt = m_controller.isComparing() || !m_controller.compareItems().isEmpty();
                }
                return false;
            }

        private:
            const FolderCompareController &m_controller;
        };
        auto shown = std::make_unique<SyncFolderCompareDlg>(u"/pictures"_s, m_remote, u"/backup"_s, m_remote,
                                                            &m_world->preferences());
        FirstPaint firstPaint(shown->controller());
        // The window or its content, which may cover all of it.
        shown->installEventFilter(&firstPaint);
        if (QWidget *body = shown->findChild<QWidget *>(u"compareBody"_s))
            body->installEventFilter(&firstPaint);
        shown->show();
        QVERIFY(comparewindow::waitCompared(*shown));
        QVERIFY(firstPaint.painted);
        QVERIFY(!firstPaint.begunBeforeIt);
        QCOMPARE(typeOf(*shown, u"photo.jpg"_s), FileComparisonType::copyToRight);
        shown.reset();

        auto offScreen = std::make_unique<SyncFolderCompareDlg>(u"/pictures"_s, m_remote, u"/backup"_s, m_remote,
                                                                &m_world->preferences());
        offScreen->setAttribute(Qt::WA_DontShowOnScreen);
        offScreen->show();
        QTRY_VERIFY_WITH_TIMEOUT(typeOf(*offScreen, u"photo.jpg"_s) == FileComparisonType::copyToRight, kWaitMs);
    }

    // The end of a comparison reports the files per extension of each side to the usage statistics,
    // left first, each extension under its code.
    void endReportsTheExtensionsOfEachSide()
    {
        UsageDataCollector::instance().resetForTest();
        SyncFolderCompareDlg dialog(u"/pictures"_s, m_remote, u"/backup"_s, m_remote, &m_world->preferences());
        dialog.show();
        QVERIFY(comparewindow::waitCompared(dialog));
        QJsonObject left;
        QJsonObject right;
        int leftAt = -1;
        int rightAt = -1;
        const QList<QByteArray> events = UsageDataCollector::instance().bufferedEvents();
        for (int i = 0; i < events.size(); ++i) {
            const QJsonObject event = QJsonDocument::fromJson(events.at(i)).object();
            const QString name = event.value(u"event"_s).toString();
            if (name == u"compare_left_ext_stat"_s) {
                left = event.value(u"parameters"_s).toObject();
                leftAt = i;
            } else if (name == u"compare_right_ext_stat"_s) {
                right = event.value(u"parameters"_s).toObject();
                rightAt = i;
            }
        }
        QVERIFY(leftAt >= 0 && rightAt > leftAt);
        const QString jpg = *ExtensionCodec::extToIdString(u"jpg"_s);
        const QString txt = *ExtensionCodec::extToIdString(u"txt"_s);
        QCOMPARE(left, QJsonObject({ { jpg, 1 }, { txt, 2 } }));
        QCOMPARE(right, QJsonObject({ { txt, 2 } }));
    }

    void copyToTheRightMakesRowsEqual()
    {
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        QCOMPARE(typeOf(*dialog, u"photo.jpg"_s), FileComparisonType::copyToRight);
        QCOMPARE(typeOf(*dialog, u"same.txt"_s), FileComparisonType::equal);
        QCOMPARE(dialog->progressText(), u"All data retrieved (5 / 5 compared)"_s);

        dialog->tapRow(comparewindow::positionOf(*dialog, u"photo.jpg"_s), false, false);
        dialog->setHoveredOperation(FileOperationType::copyToRight);
        QCOMPARE(dialog->statusMessage(), u"Copy 1 item to right. (4 KB)"_s);
        const qint64 rightFiles = dialog->controller().rightFileCount();
        const qint64 rightBytes = dialog->controller().rightTotalSize();
        const QString rightBefore = dialog->findChild<QLabel *>(u"rightSummary"_s)->text();
        dialog->copySelected(true);
        QVERIFY(dialog->isCopying());
        QTRY_COMPARE_WITH_TIMEOUT(dialog->transferState(), CompareTransferState::finish, kWaitMs);
        QCOMPARE(dialog->statusMessage(), u"1/1 copied."_s);
        QVERIFY(dialog->selection().indices.isEmpty());
        QVERIFY(dialog->needsReload());
        QCOMPARE(QFileInfo(m_world->dir().filePath(u"backup/photos/photo.jpg"_s)).size(), 4000);
        QCOMPARE(typeOf(*dialog, u"photo.jpg"_s), FileComparisonType::equal);
        // The right side's totals count the copied file.
        QCOMPARE(dialog->controller().rightFileCount(), rightFiles + 1);
        QCOMPARE(dialog->controller().rightTotalSize(), rightBytes + 4000);

        // A tap after the run returns the status line to the selection.
        dialog->tapRow(0, false, false);
        QVERIFY(dialog->findChild<QLabel *>(u"rightSummary"_s)->text() != rightBefore);
        QCOMPARE(dialog->transferState(), CompareTransferState::none);
        QCOMPARE(dialog->statusMessage(), u"1 item selected."_s);

        bool reloadNeeded = true;
        QVERIFY(comparewindow::waitCompared(*dialog, [&] {
            dialog->reload();
            reloadNeeded = dialog->needsReload();
        }));
        QVERIFY(!reloadNeeded);
        QCOMPARE(typeOf(*dialog, u"photo.jpg"_s), FileComparisonType::equal);
        QVERIFY(dialog->controller().summary().failedListings.isEmpty());
    }

    // Until the first byte of a copy arrives, the progress text says that the copy is being prepared, in
    // the interface language.
    void preparingCopyInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("preparing");
        QTest::newRow("English") << u"en"_s << u"Preparing copy"_s;
        QTest::newRow("German") << u"de"_s << u"Kopie wird vorbereitet"_s;
        QTest::newRow("Japanese") << u"ja"_s << u"コピーを準備中"_s;
    }
    void preparingCopyInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, preparing);
        InterfaceLanguage::instance().setLocale(language);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        dialog->tapRow(comparewindow::positionOf(*dialog, u"photo.jpg"_s), false, false);
        dialog->copySelected(true);
        QVERIFY(dialog->isCopying());
        QCOMPARE(dialog->transferMessage(), preparing);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->transferState(), CompareTransferState::finish, kWaitMs);
        QCOMPARE(QFileInfo(m_world->dir().filePath(u"backup/photos/photo.jpg"_s)).size(), 4000);
    }

    void deleteOnTheLeftWithoutConfirmation()
    {
        SettingsController::instance().updateConfirmDeleteFilesCompare(false);
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        dialog->tapRow(comparewindow::positionOf(*dialog, u"left.txt"_s), false, false);
        dialog->tapRow(comparewindow::positionOf(*dialog, u"same.txt"_s), true, false);
        const qint64 leftFiles = dialog->controller().leftFileCount();
        const qint64 leftBytes = dialog->controller().leftTotalSize();
        const qint64 gone = QFileInfo(m_world->dir().filePath(u"pictures/notes/left.txt"_s)).size()
            + QFileInfo(m_world->dir().filePath(u"pictures/photos/same.txt"_s)).size();
        const qint64 rightFiles = dialog->controller().rightFileCount();
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        QVERIFY(dialog->selection().indices.isEmpty());
        // The left-only row goes; the pair keeps its right entry, now to be copied to the left.
        QTRY_COMPARE_WITH_TIMEOUT(comparewindow::positionOf(*dialog, u"left.txt"_s), -1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(typeOf(*dialog, u"same.txt"_s), FileComparisonType::copyToLeft, kWaitMs);
        QVERIFY(!exists(u"pictures/notes/left.txt"_s));
        QVERIFY(!exists(u"pictures/photos/same.txt"_s));
        QVERIFY(exists(u"backup/photos/same.txt"_s));
        QVERIFY(CompareDeleteItemNotifier::instance().state().completedRows.isEmpty());
        // The left side's totals lose both files; the right side keeps its own.
        QCOMPARE(dialog->controller().leftFileCount(), leftFiles - 2);
        QCOMPARE(dialog->controller().leftTotalSize(), leftBytes - gone);
        QCOMPARE(dialog->controller().rightFileCount(), rightFiles);
    }

    void confirmationTickedThenCancelledDeletesNothing()
    {
        SettingsController::instance().updateConfirmDeleteFilesCompare(true);
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        dialog->tapRow(comparewindow::positionOf(*dialog, u"right.txt"_s), false, false);
        dialogseam::queueDialogAction(dialogseam::check(u"dontShowAgain"_s, dialogseam::press(u"cancelButton"_s)));
        QVERIFY(runTask(dialog->deleteSelected(false), kWaitMs));
        QVERIFY(exists(u"backup/notes/right.txt"_s));
        QCOMPARE(dialog->selection().indices.size(), 1);
        QVERIFY(!SettingsController::instance().state().confirmDeleteFilesCompare);
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"deleteWarningDialog"_s });
    }

    void togglesPersistAndHideRows()
    {
        {
            auto dialog = open(u"/pictures"_s, u"/backup"_s);
            QVERIFY(comparewindow::waitCompared(*dialog));
            QVERIFY(comparewindow::positionOf(*dialog, u"same.txt"_s) >= 0);
            dialog->setToggle(FileComparisonType::copyToRight, false, true);
            // Only left-only files and the folders holding them directly.
            QVERIFY(comparewindow::positionOf(*dialog, u"same.txt"_s) < 0);
            QVERIFY(comparewindow::positionOf(*dialog, u"right.txt"_s) < 0);
            QVERIFY(comparewindow::positionOf(*dialog, u"photo.jpg"_s) >= 0);
            QCOMPARE(dialog->model().rowCount(), 4); // photos, photo.jpg, notes, left.txt
            // Written once the toggling pauses, the window still open.
            QTRY_VERIFY_WITH_TIMEOUT(m_world->preferences().value(u"isShowCopyToRight"_s).toBool(),
                                     SyncFolderCompareDlg::saveTogglesDelayMs * 5);
        }
        QCOMPARE(m_world->preferences().value(u"isShowCopyToRight"_s).toBool(), true);
        QCOMPARE(m_world->preferences().value(u"isShowEqual"_s).toBool(), false);
        auto again = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(again->toggles().isShowCopyToRight);
        QVERIFY(comparewindow::waitCompared(*again));
        QVERIFY(comparewindow::positionOf(*again, u"same.txt"_s) < 0);
        QVERIFY(comparewindow::positionOf(*again, u"photo.jpg"_s) >= 0);
    }

    void sideThatCannotBeListedSaysSo()
    {
        auto dialog = open(u"/pictures"_s, u"/missing"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        const auto *warning = dialog->findChild<QLabel *>(u"listingWarning"_s);
        QVERIFY(warning);
        QVERIFY(warning->isVisibleTo(dialog.get()));
        QVERIFY2(warning->text().contains(u"missing"_s), qPrintable(warning->text()));
        QVERIFY(dialog->controller().summary().failedListings.size() >= 1);
    }

    // A folder picked on the path bar leaves the rows of the comparison before it on screen, but they
    // describe other folders: Copy and Delete do nothing with them, and the window says so, until Reload
    // compares the folders the path bar shows.
    void pickedFolderLeavesRowsToLookAtOnly()
    {
        SettingsController::instance().updateConfirmDeleteFilesCompare(false);
        write(u"elsewhere/notes/left.txt"_s, 20);
        write(u"elsewhere/photos/photo.jpg"_s, 4000);
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        const auto *notice = dialog->findChild<QLabel *>(u"sidesChangedNotice"_s);
        QVERIFY(notice);
        QVERIFY(!notice->isVisibleTo(dialog.get()));
        dialogseam::queueDialogAction(BrowseRemoteFolderDialog::answer(pickedFolder(u"/elsewhere"_s)));
        QVERIFY(pressFolderButton(*dialog, true));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->controller().leftPath(), u"/elsewhere"_s, kWaitMs);
        QVERIFY(notice->isVisibleTo(dialog.get()));
        QCOMPARE(notice->text(), AppLocalizations::of(dialog.get())->compareSidesChanged());
        QVERIFY(dialog->actionsBlocked());
        for (const QString &button : { u"deleteLeft"_s, u"copyRight"_s, u"copyLeft"_s, u"deleteRight"_s })
            QVERIFY2(!dialog->findChild<QPushButton *>(button)->isEnabled(), qPrintable(button));
        // The old rows are still there to look at and select.
        QCOMPARE(typeOf(*dialog, u"left.txt"_s), FileComparisonType::copyToRight);

        dialog->tapRow(comparewindow::positionOf(*dialog, u"left.txt"_s), false, false);
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        // No deletion was asked for (one would still be followed now).
        QVERIFY(!CompareDeleteItemNotifier::instance().state().isLoading);
        QCOMPARE(CompareDeleteItemNotifier::instance().pendingCount(), 0);
        dialog->tapRow(comparewindow::positionOf(*dialog, u"photo.jpg"_s), false, false);
        dialog->copySelected(true);
        QCOMPARE(dialog->transferState(), CompareTransferState::none);
        QVERIFY(TransferItemsNotifier::instance().state().transferItems.isEmpty());
        QVERIFY(exists(u"elsewhere/notes/left.txt"_s));
        QVERIFY(exists(u"pictures/notes/left.txt"_s));
        QVERIFY(!exists(u"backup/photos/photo.jpg"_s));
        QCOMPARE(QFileInfo(m_world->dir().filePath(u"elsewhere/photos/photo.jpg"_s)).size(), 4000);

        // Reload compares the folders the path bar shows; their rows can be acted on.
        QVERIFY(comparewindow::reloadCompared(*dialog));
        QVERIFY(!notice->isVisibleTo(dialog.get()));
        QVERIFY(!dialog->actionsBlocked());
        dialog->tapRow(comparewindow::positionOf(*dialog, u"left.txt"_s), false, false);
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(comparewindow::positionOf(*dialog, u"left.txt"_s), -1, kWaitMs);
        QVERIFY(!exists(u"elsewhere/notes/left.txt"_s));
        QVERIFY(exists(u"pictures/notes/left.txt"_s));
    }

    // The selection stays on the file selected when a display toggle shows more rows before it.
    void selectionFollowsItsRowWhenRowsShow()
    {
        SettingsController::instance().updateConfirmDeleteFilesCompare(false);
        writeTrio(u"trio"_s, { u"b.txt"_s });
        m_world->preferences().setValue(u"isShowEqual"_s, true);
        auto dialog = open(u"/trio/left"_s, u"/trio/right"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        QCOMPARE(dialog->model().rowCount(), 1);
        dialog->tapRow(comparewindow::positionOf(*dialog, u"b.txt"_s), false, false);
        QCOMPARE(selectedNames(*dialog), QStringList { u"b.txt"_s });
        dialog->setToggle(FileComparisonType::copyToRight, false, true);
        QCOMPARE(dialog->model().rowCount(), 3);
        QCOMPARE(selectedNames(*dialog), QStringList { u"b.txt"_s });
        QCOMPARE(dialog->selection().anchor, comparewindow::positionOf(*dialog, u"b.txt"_s));
        // Hidden again, it leaves the selection: nothing unseen is acted on.
        dialog->setToggle(FileComparisonType::equal, false, false);
        QVERIFY(dialog->selection().indices.isEmpty());
        dialog->setToggle(FileComparisonType::equal, false, true);
        dialog->tapRow(comparewindow::positionOf(*dialog, u"b.txt"_s), false, false);
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(typeOf(*dialog, u"b.txt"_s), FileComparisonType::copyToLeft, kWaitMs);
        QVERIFY(!exists(u"trio/left/b.txt"_s));
        QVERIFY(exists(u"trio/left/a.txt"_s));
        QVERIFY(exists(u"trio/left/c.txt"_s));
    }

    // Deletions show a modal progress dialog and hold back new actions until they end; a row selected
    // meanwhile stays selected when a deleted row before it goes.
    void selectionFollowsItsRowWhenRowsGo()
    {
        SettingsController::instance().updateConfirmDeleteFilesCompare(false);
        writeTrio(u"trio"_s, {});
        auto dialog = open(u"/trio/left"_s, u"/trio/right"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        QCOMPARE(dialog->model().rowCount(), 3);
        dialog->tapRow(comparewindow::positionOf(*dialog, u"a.txt"_s), false, false);
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        // The first poll comes half a second after the request: the deletion is still followed.
        QVERIFY(CompareDeleteItemNotifier::instance().state().isLoading);
        QVERIFY(dialog->deleteProgressDialog());
        QCOMPARE(dialog->deleteProgressDialog()->objectName(), u"deleteProgressDialog"_s);
        QVERIFY(dialog->actionsBlocked());
        QVERIFY(!dialog->findChild<QPushButton *>(u"deleteLeft"_s)->isEnabled());
        dialog->tapRow(comparewindow::positionOf(*dialog, u"b.txt"_s), false, false);
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(comparewindow::positionOf(*dialog, u"a.txt"_s), -1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->deleteProgressDialog(), kWaitMs);
        QVERIFY(exists(u"trio/left/b.txt"_s));
        QCOMPARE(selectedNames(*dialog), QStringList { u"b.txt"_s });

        QVERIFY(!dialog->actionsBlocked());
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(comparewindow::positionOf(*dialog, u"b.txt"_s), -1, kWaitMs);
        QVERIFY(!exists(u"trio/left/b.txt"_s));
        QVERIFY(exists(u"trio/left/c.txt"_s));
        QCOMPARE(comparewindow::positionOf(*dialog, u"c.txt"_s), 0);
    }

    // A deletion on the right asked for while one on the left is still to be seen finished (its
    // progress dialog closed with the x): each row changes on the side its file was deleted on.
    void eachRowKeepsTheSideOfItsDeletion()
    {
        SettingsController::instance().updateConfirmDeleteFilesCompare(false);
        writeTrio(u"trio"_s, { u"a.txt"_s, u"b.txt"_s });
        auto dialog = open(u"/trio/left"_s, u"/trio/right"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        dialog->tapRow(comparewindow::positionOf(*dialog, u"a.txt"_s), false, false);
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        QVERIFY(dialog->deleteProgressDialog());
        auto *stopFollowing = dialog->deleteProgressDialog()->findChild<QToolButton *>(u"deleteProgressClose"_s);
        QVERIFY(stopFollowing);
        stopFollowing->click();
        QVERIFY(!dialog->deleteProgressDialog());
        QCOMPARE(CompareDeleteItemNotifier::instance().pendingCount(), 1);
        dialog->tapRow(comparewindow::positionOf(*dialog, u"b.txt"_s), false, false);
        QVERIFY(runTask(dialog->deleteSelected(false), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!CompareDeleteItemNotifier::instance().state().isLoading, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(typeOf(*dialog, u"a.txt"_s), FileComparisonType::copyToLeft, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(typeOf(*dialog, u"b.txt"_s), FileComparisonType::copyToRight, kWaitMs);
        const CompareItem *a = dialog->model().rowAt(comparewindow::positionOf(*dialog, u"a.txt"_s));
        QVERIFY(!a->fromItem && a->toItem);
        const CompareItem *b = dialog->model().rowAt(comparewindow::positionOf(*dialog, u"b.txt"_s));
        QVERIFY(b->fromItem && !b->toItem);
        QVERIFY(!exists(u"trio/left/a.txt"_s));
        QVERIFY(exists(u"trio/right/a.txt"_s));
        QVERIFY(exists(u"trio/left/b.txt"_s));
        QVERIFY(!exists(u"trio/right/b.txt"_s));
    }

    // A deletion that fails leaves its row, which says on that side that the file was not deleted and
    // why.
    void failedDeletionShowsOnItsRow()
    {
        SettingsController::instance().updateConfirmDeleteFilesCompare(false);
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        // Gone behind the window's back: rclone's deletion of it fails.
        QVERIFY(QFile::remove(m_world->dir().filePath(u"pictures/notes/left.txt"_s)));
        dialog->tapRow(comparewindow::positionOf(*dialog, u"left.txt"_s), false, false);
        QVERIFY(runTask(dialog->deleteSelected(true), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!CompareDeleteItemNotifier::instance().state().isLoading, kWaitMs);
        const int position = comparewindow::positionOf(*dialog, u"left.txt"_s);
        QVERIFY(position >= 0);
        QCOMPARE(dialog->model().rowAt(position)->type, FileComparisonType::copyToRight);
        const int rowIndex = dialog->model().visible().at(position);
        const QString note = dialog->model().deletionFailure(rowIndex, true);
        const QString expectedStart = AppLocalizations::of(dialog.get())->compareDeletionFailed(QString());
        QVERIFY2(note.startsWith(expectedStart) && note.size() > expectedStart.size(), qPrintable(note));
        QVERIFY(dialog->model().deletionFailure(rowIndex, false).isEmpty());
        const QModelIndex name = dialog->model().index(position, CompareRowsModel::leftName);
        QCOMPARE(name.data(Qt::DisplayRole).toString(), u"left.txt  \u2014  "_s + note);
        QCOMPARE(name.data(Qt::ForegroundRole).value<QColor>(), AppTheme::current().error);
        QVERIFY(!dialog->model().index(position, CompareRowsModel::rightName).data(Qt::DisplayRole).isValid());
        QVERIFY(CompareDeleteItemNotifier::instance().state().failedRows.isEmpty());

        // A new comparison starts without the note.
        QVERIFY(comparewindow::reloadCompared(*dialog));
        QCOMPARE(comparewindow::positionOf(*dialog, u"left.txt"_s), -1);
        QVERIFY(dialog->model().deletionFailure(rowIndex, true).isEmpty());
    }

    // Opened with the right side empty (a panel without a tab), the window compares nothing and asks
    // for the right folder; once one is picked, Reload compares.
    void sideWithoutFolderIsAskedFor()
    {
        QString shown;
        dialogseam::queueDialogAction([&shown](QDialog *opened) {
            for (const QLabel *label : opened->findChildren<QLabel *>())
                shown += label->text() + u"\n"_s;
            dialogseam::press(u"okButton"_s)(opened);
        });
        auto dialog = std::make_unique<SyncFolderCompareDlg>(u"/pictures"_s, m_remote, QString(), QString(),
                                                             &m_world->preferences());
        dialog->show();
        // The queued action reads the message a turn of the event loop after the dialog opens.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kWaitMs);
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"messageDialog"_s });
        const AppLocalizations *texts = AppLocalizations::of(dialog.get());
        QVERIFY2(shown.contains(texts->compareChooseRightFolder()), qPrintable(shown));
        QVERIFY2(shown.contains(texts->compareSelectRemote()), qPrintable(shown));
        QVERIFY(!dialog->controller().isComparing());
        QCOMPARE(dialog->controller().failure().kind, CompareFailureKind::noRightFolder);
        QCOMPARE(dialog->model().rowCount(), 0);
        QCOMPARE(dialog->findChild<QLabel *>(u"rightPath"_s)->text(), QString());

        dialogseam::queueDialogAction([this](QDialog *opened) {
            // The picker opens on the left side's remote, the only one there is.
            auto *picker = qobject_cast<BrowseRemoteFolderDialog *>(opened);
            QVERIFY(picker);
            QVERIFY(picker->selectedRemote());
            QCOMPARE(picker->selectedRemote()->remoteName, m_remote);
            BrowseRemoteFolderDialog::answer(pickedFolder(u"/backup"_s))(opened);
        });
        QVERIFY(pressFolderButton(*dialog, false));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->controller().rightPath(), u"/backup"_s, kWaitMs);
        QVERIFY(comparewindow::reloadCompared(*dialog));
        QCOMPARE(typeOf(*dialog, u"photo.jpg"_s), FileComparisonType::copyToRight);
        QCOMPARE(dialog->findChild<QLabel *>(u"rightPath"_s)->text(), m_remote + u":/backup"_s);
    }

    // The filter button opens the settings dialog; the pattern ticked there leaves its files out of the
    // next comparison (Reload), not the one on screen.
    void filterSettingsApplyFromTheNextComparison()
    {
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        QVERIFY(comparewindow::positionOf(*dialog, u"photo.jpg"_s) >= 0);
        dialogseam::queueDialogAction([](QDialog *opened) {
            auto *settings = qobject_cast<FilterSettingsDialog *>(opened);
            QVERIFY(settings);
            settings->findChild<QLineEdit *>(u"newPattern"_s)->setText(u"*.jpg"_s);
            settings->findChild<QPushButton *>(u"add"_s)->click();
            settings->model()->toggle(settings->model()->indexOf(settings->tree().others().children.front().get()));
            QVERIFY(settings->storeAndClose());
        });
        auto *button = dialog->findChild<QToolButton *>(u"filterButton"_s);
        QVERIFY(button->isEnabled());
        button->click();
        // The dialog's answer comes on the next turn of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_world->preferences().value(FilterSettingsNotifier::storeKey).toStringList(),
            (QStringList { ExcludeRule { ExcludeRuleType::customRule, u"*.jpg"_s, true, 0 }.toJsonText(),
                           ExcludeRule { ExcludeRuleType::existRule, u"*.jpg"_s, false, 0 }.toJsonText() }),
            kWaitMs);
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"filterSettingsDialog"_s });
        QVERIFY(comparewindow::positionOf(*dialog, u"photo.jpg"_s) >= 0);
        QVERIFY(comparewindow::reloadCompared(*dialog));
        QCOMPARE(comparewindow::positionOf(*dialog, u"photo.jpg"_s), -1);
        QVERIFY(comparewindow::positionOf(*dialog, u"same.txt"_s) >= 0);
    }

    // The window's own close button, at the right end of its title row, closes it as the window's close
    // does: while copies run it asks first, and staying keeps the window open; otherwise it closes at once.
    void closeButtonClosesAsTheWindowsClose()
    {
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        auto *close = dialog->findChild<QToolButton *>(u"closeButton"_s);
        QVERIFY(close);
        QVERIFY(close->isVisible());
        QCOMPARE(close->toolTip(), AppLocalizations::of(dialog.get())->close());
        QVERIFY(!close->icon().isNull());
        const auto *title = dialog->findChild<QLabel *>(u"compareTitle"_s);
        const auto *hashes = dialog->findChild<QWidget *>(u"useHashes"_s);
        const QRect closeArea(close->mapTo(dialog.get(), QPoint()), close->size());
        const QRect titleArea(title->mapTo(dialog.get(), QPoint()), title->size());
        QVERIFY(closeArea.left() >= titleArea.right());
        QVERIFY(closeArea.bottom() < hashes->mapTo(dialog.get(), QPoint()).y());
        QVERIFY(closeArea.right() > dialog->width() - 40);

        dialog->tapRow(comparewindow::positionOf(*dialog, u"photo.jpg"_s), false, false);
        dialog->copySelected(true);
        QVERIFY(dialog->isCopying());
        dialogseam::queueDialogAction(dialogseam::dismiss());
        close->click();
        QTRY_COMPARE(dialogseam::openedDialogs(), QList<QString> { u"choiceDialog"_s });
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isCopyCancelled());

        QTRY_COMPARE_WITH_TIMEOUT(dialog->transferState(), CompareTransferState::finish, kWaitMs);
        close->click();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialogseam::openedDialogs().size(), 1);
    }

    // A modal dialog over the window (its filter settings) dims the window with a veil painted inside it,
    // not with a translucent window that the window system must compose (without a compositor that comes
    // out black): a picture of the window shows its own content under the theme's barrier colour. The
    // barrier that takes the clicks beside the dialog is opaque and shows that same dimmed picture; the veil
    // goes with the dialog.
    void dialogOverTheWindowDimsItsContent()
    {
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QImage before = settledPicture(*dialog);

        auto *filter = new FilterSettingsDialog(dialog.get());
        const auto cleanup = qScopeGuard([filter] { delete filter; });
        filter->open();
        QVERIFY(QTest::qWaitForWindowExposed(filter));
        const QColor veil = AppTheme::current().dialogBarrier;
        QVERIFY(veil.alpha() > 0 && veil.alpha() < 255);
        const QImage dimmed = dialog->grab().toImage();
        const double share = veiledShare(before, dimmed, veil);
        QVERIFY2(share > 0.98, qPrintable(QString::number(share)));

        QWidget *barrier = outsideClickBarrier(filter);
        QVERIFY(barrier);
        QVERIFY(barrier->isVisible());
        QVERIFY(!barrier->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(barrier->geometry(), dialog->geometry());
        // Beside the dialog the barrier shows the window's dimmed picture (a corner the dialog leaves free).
        const QRect corner(0, 0, 60, 40);
        QVERIFY(!filter->frameGeometry().intersects(QRect(barrier->mapToGlobal(corner.topLeft()), corner.size())));
        QTRY_COMPARE(barrier->grab(corner).toImage().convertToFormat(QImage::Format_RGB32),
                     dialog->grab(corner).toImage().convertToFormat(QImage::Format_RGB32));
        QCOMPARE(dialog->grab(corner).toImage().convertToFormat(QImage::Format_RGB32),
                 dimmed.copy(corner).convertToFormat(QImage::Format_RGB32));

        filter->reject();
        QTRY_VERIFY(!dialog->findChild<QWidget *>(u"dialogBackdrop"_s));
        QVERIFY(!outsideClickBarrier(filter));
        QVERIFY(veiledShare(before, dialog->grab().toImage(), QColor(0, 0, 0, 0)) > 0.98);
    }

    void sameFolderOnBothSidesIsRefused()
    {
        dialogseam::queueDialogAction(dialogseam::press(u"okButton"_s));
        auto dialog = open(u"/pictures"_s, u"/pictures"_s);
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::openedDialogs(), QList<QString> { u"messageDialog"_s }, kWaitMs);
        QVERIFY(!dialog->controller().isComparing());
        QCOMPARE(dialog->model().rowCount(), 0);
    }

    // At the window's default size every text of its toolbar shows whole in every language: the long label
    // beside the folder search unshortened, the buttons' words, and the slider's percentages under its ends.
    void toolbarTextsShowWhole_data() { lookshots::addLanguageRows(); }
    void toolbarTextsShowWhole()
    {
        QFETCH(QString, language);
        InterfaceLanguage::instance().setLocale(language);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        // The default size, which a screen smaller than the test's does not leave it.
        dialog->resize(1280, 760);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(comparewindow::waitCompared(*dialog));
        QApplication::processEvents();
        QCOMPARE(dialog->findChild<QLabel *>(u"sliderRightLabel"_s)->text(), u"100%"_s);
        const auto *toolbar = dialog->findChild<QBoxLayout *>(u"compareToolbar"_s);
        QVERIFY(toolbar);
        QList<QWidget *> shown;
        QList<const QLayout *> layouts { toolbar };
        while (!layouts.isEmpty()) {
            const QLayout *layout = layouts.takeFirst();
            for (int i = 0; i < layout->count(); ++i) {
                if (QWidget *widget = layout->itemAt(i)->widget())
                    shown << widget;
                else if (const QLayout *inner = layout->itemAt(i)->layout())
                    layouts << inner;
            }
        }
        const QRect room = dialog->contentsRect();
        QStringList cut;
        for (QWidget *widget : std::as_const(shown)) {
            if (!widget->isVisible())
                continue;
            QString text;
            bool whole = true;
            if (const auto *elided = qobject_cast<ElidedLabel *>(widget)) {
                // On one line or broken onto two, between words or (Japanese) between characters.
                text = elided->fullText();
                const QStringList lines = elided->text().split(u'\n');
                whole = QString(elided->text()).remove(u'\n').remove(u' ') == QString(text).remove(u' ');
                for (const QString &line : lines)
                    whole = whole && elided->fontMetrics().horizontalAdvance(line) <= elided->contentsRect().width();
                whole = whole && lines.size() * elided->fontMetrics().lineSpacing() <= elided->contentsRect().height();
            } else if (const auto *label = qobject_cast<QLabel *>(widget)) {
                text = label->text();
                const QRect inside = label->contentsRect();
                whole = label->fontMetrics().horizontalAdvance(text) <= inside.width()
                    && label->fontMetrics().height() <= inside.height();
            } else if (const auto *button = qobject_cast<QAbstractButton *>(widget)) {
                text = button->text();
                whole = button->width() >= button->sizeHint().width();
            }
            const QRect onDialog(widget->mapTo(dialog.get(), QPoint(0, 0)), widget->size());
            if (!whole || !room.contains(onDialog))
                cut << widget->objectName() + u" \""_s + text + u'"';
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
    }

    // The window in both themes and in German and Japanese, its texts from the catalogue; with
    // VANTREL_LOOK_SHOTS naming a folder the pictures are saved there to be looked at.
    void pictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en-light") << u"en"_s << false;
        QTest::newRow("en-dark") << u"en"_s << true;
        QTest::newRow("de-light") << u"de"_s << false;
        QTest::newRow("de-dark") << u"de"_s << true;
        QTest::newRow("ja-light") << u"ja"_s << false;
        QTest::newRow("ja-dark") << u"ja"_s << true;
    }

    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        auto dialog = open(u"/pictures"_s, u"/backup"_s);
        QVERIFY(comparewindow::waitCompared(*dialog));
        dialog->tapRow(0, false, false);
        dialog->tapRow(dialog->model().rowCount() - 1, false, true);
        dialog->setHoveredOperation(FileOperationType::copyToRight);
        const AppLocalizations *texts = AppLocalizations::of(dialog.get());
        QVERIFY2(dialog->statusMessage().startsWith(texts->copyItemsRight(2)), qPrintable(dialog->statusMessage()));
        QCOMPARE(dialog->findChild<QPushButton *>(u"reloadButton"_s)->text(), texts->reload());
        // The long label beside the folder search shows what fits on its two lines and ends a shortened text
        // with an ellipsis; the whole text is its tooltip. Once the dialog is laid out, each line it shows fits.
        const auto *major = dialog->findChild<ElidedLabel *>(u"majorChangeLabel"_s);
        QVERIFY(major);
        const QString whole = texts->findFolderMajorChange();
        QCOMPARE(major->toolTip(), whole);
        QTRY_VERIFY(major->contentsRect().width() > 0);
        const QStringList lines = major->text().split(u'\n');
        QVERIFY2(lines.size() <= 2, qPrintable(major->text()));
        for (const QString &line : lines)
            QVERIFY2(major->fontMetrics().horizontalAdvance(line) <= major->contentsRect().width(), qPrintable(line));
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(dialog->grab().save(folder + u"/compare-"_s + language + (dark ? u"-dark"_s : u"-light"_s)
                                        + u".png"_s));
            // The filter settings open over it: the window dimmed, the dialog where it shows.
            auto *filter = new FilterSettingsDialog(dialog.get());
            const auto cleanup = qScopeGuard([filter] { delete filter; });
            filter->open();
            QVERIFY(QTest::qWaitForWindowExposed(filter));
            QPixmap picture = dialog->grab();
            {
                QPainter painter(&picture);
                painter.drawPixmap(filter->mapToGlobal(QPoint()) - dialog->mapToGlobal(QPoint()), filter->grab());
            }
            QVERIFY(picture.save(folder + u"/compare-filter-"_s + language + (dark ? u"-dark"_s : u"-light"_s)
                                 + u".png"_s));
        }
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }
};

QTEST_MAIN(tst_SyncFolderCompareDlg)
#include "tst_SyncFolderCompareDlg.moc"
