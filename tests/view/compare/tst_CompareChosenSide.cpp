#include "controller/compare/CompareDeleteItemNotifier.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/compare/TransferItemsNotifier.h"
#include "controller/jobs/CoreStatsNotifier.h"
#include "controller/jobs/JobGroupManager.h"
#include "controller/jobs/JobStatusNotifier.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/settings/SettingsController.h"
#include "l10n/InterfaceLanguage.h"
#include "support/CompareWindowRows.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/SettledWait.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "view/compare/CompareRowsModel.h"
#include "view/compare/SyncFolderCompareDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kChosenSideWaitMs = comparewindow::kCompareWaitMs;

// Where the file lies now: on the left, on the right, or on both.
struct Presence
{
    bool left = false;
    bool right = false;

    bool operator==(const Presence &) const = default;
};

QString presenceText(const Presence &presence)
{
    return u"left "_s + (presence.left ? u"yes"_s : u"no"_s) + u", right "_s + (presence.right ? u"yes"_s : u"no"_s);
}

} // namespace

// The compare window copies a file each way and deletes on each side through a real rclone, over local
// folders and a crypt remote: each deletion takes exactly the file of the side it was asked on, the other
// side keeps its file, and the window's rows say what the disk holds (also after Reload). The window deletes one
// file a row; a row of several files, each deleted in its own folder, is tst_CompareActions' case.
class tst_CompareChosenSide : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    QString m_local;
    // The folders of the "disk" sides, on the file system as the Local Disk tab names them, apart from the
    // home folder: L, and its neighbour L-old (a name that begins like it) reached through a link.
    std::unique_ptr<TestDir> m_data;
    std::unique_ptr<TestDir> m_links;

    // The remote and compared folder of a side of the kind "local" or "crypt".
    struct Side
    {
        QString remote;
        QString folder;
    };

    Side sideOf(const QString &kind, bool left) const
    {
        if (kind == u"crypt"_s)
            return { u"secret"_s, left ? u"/leftbox"_s : u"/rightbox"_s };
        if (kind == u"disk"_s)
            return { u"/"_s, left ? m_data->filePath(u"L"_s) : m_links->filePath(u"data/L-old"_s) };
        return { m_local, left ? u"/left"_s : u"/right"_s };
    }

    // The file at the path below the side's folder, as rclone finds it.
    // rclone's file system of the side's remote: the local disk's is "/" itself.
    static QString fsOf(const Side &side) { return side.remote == u"/"_s ? side.remote : side.remote + u":"_s; }
    // The side's folder as a recorded "remote:path" names it.
    static QString textOf(const Side &side, const QString &within)
    {
        return (side.remote == u"/"_s ? QString() : side.remote + u":"_s) + side.folder + within;
    }

    bool existsOn(const Side &side, const QString &relative)
    {
        const QString fs = fsOf(side);
        const QString path = side.folder.mid(1) + u"/"_s + relative;
        const QJsonObject answer
            = m_world->rclone()->call(u"operations/stat"_s, QJsonObject { { u"fs"_s, fs }, { u"remote"_s, path } });
        return answer.value(u"item"_s).isObject();
    }

    void writeOn(const Side &side, const QString &relative, const QByteArray &content)
    {
        TestDir source;
        source.createFile(u"f"_s, content);
        const QString srcFs = m_world->rclone()->aliasFor(source) + u":"_s;
        const QString dstFs = fsOf(side);
        const QString dstPath = side.folder.mid(1) + u"/"_s + relative;
        int status = 0;
        m_world->rclone()->call(
            u"operations/copyfile"_s,
            QJsonObject {
                { u"srcFs"_s, srcFs }, { u"srcRemote"_s, u"f"_s }, { u"dstFs"_s, dstFs }, { u"dstRemote"_s, dstPath } },
            &status);
        QCOMPARE(status, 200);
    }

    // A recorded "remote:path" as remote and path, the path resolved and without its leading "/".
    static QString placeOf(const QString &text)
    {
        const FsAndPath split = text.startsWith(u'/') ? FsAndPath { u"/"_s, text } : getFsAndPath(text);
        return split.fs + u" | "_s + removeLeadingSlash(normaliseRemotePath(split.path).path);
    }

    // The row of the file as the window holds it, each side's entry by its path and its deletion's failure,
    // and where the window stands: what a wait for the row saw instead.
    static QString rowReport(SyncFolderCompareDlg &dialog, const QString &name)
    {
        const int position = comparewindow::positionOf(dialog, name);
        QString row = u"no row"_s;
        if (position >= 0) {
            const CompareItem *item = dialog.model().rowAt(position);
            const QList<CompareItem> &rows = dialog.controller().compareItems();
            int index = -1;
            for (int i = 0; i < rows.size(); ++i) {
                if (&rows[i] == item)
                    index = i;
            }
            const auto side = [&](const std::optional<CompactFileItem> &entry, bool left) -> QString {
                const QString failure = dialog.model().deletionFailure(index, left);
                return (entry ? entry->Path : u"none"_s) + (failure.isEmpty() ? QString() : u" ("_s + failure + u")"_s);
            };
            row = u"left entry "_s + side(item->fromItem, true) + u", right entry "_s + side(item->toItem, false);
        }
        return row + u"\n"_s + comparewindow::stateReport(dialog);
    }

    // What the window's row of the file shows; both false when no row shows it.
    static Presence shown(SyncFolderCompareDlg &dialog, const QString &name)
    {
        const int position = comparewindow::positionOf(dialog, name);
        if (position < 0)
            return {};
        const CompareItem *row = dialog.model().rowAt(position);
        return { row->fromItem.has_value(), row->toItem.has_value() };
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY2(m_world->isReady(), m_world->rclone()->output().constData());
        comparewindow::prepare(*m_world);
        SettingsController::instance().updateConfirmDeleteFilesCompare(false);
        m_local = u"disk"_s;
        QVERIFY(m_world->rclone()->createAliasRemote(m_local, m_world->dir().path()));
        QDir().mkpath(m_world->dir().filePath(u"vault"_s));
        QVERIFY(m_world->rclone()->createCryptRemote(u"secret"_s, m_local + u":vault"_s, u"chosen-side"_s));
        runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), kChosenSideWaitMs);
        m_data = std::make_unique<TestDir>();
        m_links = std::make_unique<TestDir>();
        m_data->createDir(u"L"_s);
        m_data->createDir(u"L-old"_s);
        QVERIFY(!m_links->createLink(u"data"_s, m_data->path()).isEmpty());
    }

    void cleanup()
    {
        comparewindow::resetQueues();
        m_world.reset();
        m_links.reset();
        m_data.reset();
    }

    // Steps, in order: "copy>" and "copy<" copy the row to the right or the left, "delL" and "delR" delete its
    // file on that side. start says where the file lies first.
    void copiesAndDeletionsKeepToTheirSide_data()
    {
        QTest::addColumn<QString>("leftKind");
        QTest::addColumn<QString>("rightKind");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("steps");
        const QList<std::pair<QString, QString>> kinds {
            { u"local"_s, u"local"_s }, { u"local"_s, u"crypt"_s }, { u"crypt"_s, u"local"_s }, { u"disk"_s, u"disk"_s }
        };
        struct Sequence
        {
            const char *name;
            QString start;
            QStringList steps;
        };
        const QList<Sequence> sequences {
            { "copy right, delete right", u"left"_s, { u"copy>"_s, u"delR"_s } },
            { "copy left, delete left", u"right"_s, { u"copy<"_s, u"delL"_s } },
            { "copy right, delete left", u"left"_s, { u"copy>"_s, u"delL"_s } },
            { "delete left, copy left, delete left", u"both"_s, { u"delL"_s, u"copy<"_s, u"delL"_s } },
            { "delete right, copy right, delete right", u"both"_s, { u"delR"_s, u"copy>"_s, u"delR"_s } },
        };
        for (const auto &[left, right] : kinds) {
            for (const QString &folder : { QString(), u"deep/er"_s }) {
                for (const Sequence &sequence : sequences) {
                    const QString name = left + u"/"_s + right + u", "_s
                        + (folder.isEmpty() ? u"file"_s : u"file in folders"_s) + u", "_s
                        + QString::fromLatin1(sequence.name);
                    QTest::newRow(name.toUtf8().constData())
                        << left << right << folder << sequence.start << sequence.steps;
                }
            }
        }
    }
    void copiesAndDeletionsKeepToTheirSide()
    {
        QFETCH(QString, leftKind);
        QFETCH(QString, rightKind);
        QFETCH(QString, folder);
        QFETCH(QString, start);
        QFETCH(QStringList, steps);
        const Side left = sideOf(leftKind, true);
        const Side right = sideOf(rightKind, false);
        const QString relative = folder.isEmpty() ? u"precious.txt"_s : folder + u"/precious.txt"_s;
        const QString name = u"precious.txt"_s;
        Presence model { start != u"right"_s, start != u"left"_s };
        // Each side holds a file of its own beside it, which nothing here may touch.
        writeOn(left, u"keep-left.txt"_s, "left's own");
        writeOn(right, u"keep-right.txt"_s, "right's own");
        if (model.left)
            writeOn(left, relative, "precious");
        if (model.right)
            writeOn(right, relative, "precious");

        auto dialog = std::make_unique<SyncFolderCompareDlg>(left.folder, left.remote, right.folder, right.remote,
                                                             &m_world->preferences());
        dialog->show();
        QVERIFY(comparewindow::waitCompared(*dialog));
        QCOMPARE(presenceText(shown(*dialog, name)), presenceText(model));

        for (const QString &step : std::as_const(steps)) {
            const int position = comparewindow::positionOf(*dialog, name);
            QVERIFY2(position >= 0, qPrintable(step));
            dialog->tapRow(position, false, false);
            if (step.startsWith(u"copy"_s)) {
                const bool toRight = step == u"copy>"_s;
                dialog->copySelected(toRight);
                SETTLED_TRY_VERIFY(step + u": the copy's finish"_s,
                                   dialog->transferState() == CompareTransferState::finish, comparewindow::copiesOver(),
                                   comparewindow::stateReport(*dialog), kChosenSideWaitMs);
                QCOMPARE(dialog->statusMessage(), u"1/1 copied."_s);
                (toRight ? model.right : model.left) = true;
                // The copy's record names the folder that held the file, its name, and the folder it landed
                // in, each on its own side.
                const QList<TransferItem> copies = TransferItemsNotifier::instance().state().transferItems;
                QCOMPARE(copies.size(), 1);
                const JobGroupInfoPtr group
                    = JobGroupManager::instance().getJobGroupInfo(u"job/"_s + QString::number(copies.first().jobid));
                QVERIFY(group);
                const QString within = folder.isEmpty() ? QString() : u"/"_s + folder;
                const Side &from = toRight ? left : right;
                const Side &to = toRight ? right : left;
                QCOMPARE(placeOf(group->srcRemote), placeOf(textOf(from, within)));
                QCOMPARE(group->srcPath, name);
                QCOMPARE(placeOf(group->dstRemote), placeOf(textOf(to, within)));
            } else {
                const bool onLeft = step == u"delL"_s;
                QVERIFY(runTask(dialog->deleteSelected(onLeft), kChosenSideWaitMs));
                (onLeft ? model.left : model.right) = false;
                // The deletion's job, once started, is followed until it has ended.
                SETTLED_TRY_VERIFY(step + u": the deletion's end"_s,
                                   !CompareDeleteItemNotifier::instance().state().isLoading,
                                   !JobStatusNotifier::instance().hasRunningJobs(), comparewindow::stateReport(*dialog),
                                   kChosenSideWaitMs);
            }
            SETTLED_TRY_COMPARE_TEXT(step + u": the row of "_s + name, presenceText(shown(*dialog, name)),
                                     presenceText(model), comparewindow::settled(*dialog), rowReport(*dialog, name),
                                     kChosenSideWaitMs);
            const Presence disk { existsOn(left, relative), existsOn(right, relative) };
            QVERIFY2(disk == model, qPrintable(step + u": the disk holds "_s + presenceText(disk)));
        }
        QVERIFY(existsOn(left, u"keep-left.txt"_s));
        QVERIFY(existsOn(right, u"keep-right.txt"_s));

        // Compared afresh, the window says the same.
        QVERIFY(comparewindow::reloadCompared(*dialog));
        QCOMPARE(presenceText(shown(*dialog, name)), presenceText(model));
    }

    // A row whose entry names a file by a path that is not its side's (the other side's file, a parent, a
    // way out through "..") is refused on delete: nothing leaves the disk, the row shows the refusal, and
    // the user is told.
    void forgedRowIsRefusedOnItsSide_data()
    {
        QTest::addColumn<bool>("onLeft");
        QTest::addColumn<QString>("path");
        // The interface language the row's refusal is read in.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("refusal");
        const QString english = u"Not deleted: The deletion was refused"_s;
        QTest::newRow("right entry naming the left file") << false << u"/left/precious.txt"_s << u"en"_s << english;
        QTest::newRow("left entry naming the right file") << true << u"/right/precious.txt"_s << u"en"_s << english;
        QTest::newRow("right entry naming a file above its folder") << false << u"/outside.txt"_s << u"en"_s << english;
        QTest::newRow("left entry leaving through ..")
            << true << u"/left/../right/precious.txt"_s << u"en"_s << english;
        QTest::newRow("right entry naming its own folder, in German")
            << false << u"/right"_s << u"de"_s << u"Nicht gelöscht: Das Löschen wurde abgelehnt"_s;
    }
    void forgedRowIsRefusedOnItsSide()
    {
        QFETCH(bool, onLeft);
        QFETCH(QString, path);
        QFETCH(QString, language);
        QFETCH(QString, refusal);
        const auto back = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        if (language != u"en"_s)
            QVERIFY(InterfaceLanguage::instance().setLocale(language));
        const Side left = sideOf(u"local"_s, true);
        const Side right = sideOf(u"local"_s, false);
        writeOn(left, u"precious.txt"_s, "precious");
        writeOn(right, u"precious.txt"_s, "precious");
        QFile outside(m_world->dir().filePath(u"outside.txt"_s));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();
        const QStringList before = TestDir::tree(m_world->dir().path());
        auto dialog = std::make_unique<SyncFolderCompareDlg>(left.folder, left.remote, right.folder, right.remote,
                                                             &m_world->preferences());
        dialog->show();
        QVERIFY(comparewindow::waitCompared(*dialog));
        const int position = comparewindow::positionOf(*dialog, u"precious.txt"_s);
        QVERIFY(position >= 0);
        CompareItem *row = nullptr;
        for (CompareItem &candidate : dialog->controller().compareItems()) {
            if (!candidate.isDir && candidate.fromItem && candidate.fromItem->Name == u"precious.txt"_s)
                row = &candidate;
        }
        QVERIFY(row);
        (onLeft ? row->fromItem : row->toItem)->Path = path;
        m_world->coreUi().snackBars.clear();
        dialog->tapRow(position, false, false);
        QVERIFY(runTask(dialog->deleteSelected(onLeft), kChosenSideWaitMs));
        SETTLED_TRY_VERIFY(u"the deletion's end"_s, !CompareDeleteItemNotifier::instance().state().isLoading,
                           !JobStatusNotifier::instance().hasRunningJobs(), comparewindow::stateReport(*dialog),
                           kChosenSideWaitMs);
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
        QCOMPARE(TestDir::tree(m_world->dir().path()), before);
        QCOMPARE(presenceText(shown(*dialog, u"precious.txt"_s)), presenceText(Presence { true, true }));
        int rowIndex = -1;
        for (int i = 0; i < dialog->controller().compareItems().size(); ++i) {
            if (&dialog->controller().compareItems()[i] == row)
                rowIndex = i;
        }
        QCOMPARE(dialog->model().deletionFailure(rowIndex, onLeft), refusal);
        QVERIFY(dialog->model().deletionFailure(rowIndex, !onLeft).isEmpty());
        QCOMPARE(m_world->coreUi().snackBars.size(), 1);
        const QString chosen = (onLeft ? left : right).remote + u":"_s + (onLeft ? left : right).folder;
        QVERIFY2(m_world->coreUi().snackBars.first().contains(chosen), qPrintable(m_world->coreUi().snackBars.first()));
    }

    // A folder picked while the delete question is open: the rows were taken from the folders compared before,
    // so Continue deletes nothing, on either folder.
    void folderPickedDuringTheDeleteQuestionDeletesNothing()
    {
        SettingsController::instance().updateConfirmDeleteFilesCompare(true);
        const Side left = sideOf(u"disk"_s, true);
        const Side right = sideOf(u"disk"_s, false);
        writeOn(left, u"precious.txt"_s, "precious");
        m_data->createFile(u"elsewhere/precious.txt"_s, "elsewhere");
        const QStringList before = TestDir::tree(m_data->path());
        auto dialog = std::make_unique<SyncFolderCompareDlg>(left.folder, left.remote, right.folder, right.remote,
                                                             &m_world->preferences());
        dialog->show();
        QVERIFY(comparewindow::waitCompared(*dialog));
        const int position = comparewindow::positionOf(*dialog, u"precious.txt"_s);
        QVERIFY(position >= 0);
        dialog->tapRow(position, false, false);
        SyncFolderCompareDlg *window = dialog.get();
        bool asked = false;
        dialogseam::queueDialogAction([window, &asked, this](QDialog *question) {
            asked = question->objectName() == u"deleteWarningDialog"_s;
            window->controller().setLeftPath(m_data->filePath(u"elsewhere"_s));
            dialogseam::press(u"continueButton"_s)(question);
        });
        QVERIFY(runTask(dialog->deleteSelected(true), kChosenSideWaitMs));
        QVERIFY(asked);
        QVERIFY(!CompareDeleteItemNotifier::instance().state().isLoading);
        QCOMPARE(CompareDeleteItemNotifier::instance().pendingCount(), 0);
        QVERIFY(!JobStatusNotifier::instance().hasRunningJobs());
        QCOMPARE(TestDir::tree(m_data->path()), before);
    }
};

QTEST_MAIN(tst_CompareChosenSide)
#include "tst_CompareChosenSide.moc"
