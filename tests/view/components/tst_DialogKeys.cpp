#include "controller/settings/SettingsController.h"
#include "db/Job.h"
#include "model/RemoteItem.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/ViewRef.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/compare/SyncFolderCompareDlg.h"
#include "view/components/AppTheme.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobs/JobDialog.h"
#include "view/menu/AboutDialog.h"
#include "view/mounts/MountDialog.h"
#include "view/mounts/MountManagerDlg.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"
#include "view/remotes/NewRemoteDialog.h"
#include "view/remotes/RemoteManagerDialog.h"
#include "view/settings/SettingsDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Makes the dialog or tool window of a row; the remote is an alias of a folder with "left" and "right" in it.
using Make = std::function<QWidget *(const QString &remote, QSettings *preferences)>;

// The widget's name, else its class.
QString nameOf(const QWidget *widget)
{
    if (!widget)
        return u"(none)"_s;
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

QString describe(const QWidget *widget)
{
    if (!widget)
        return u"(none)"_s;
    const QPoint at = widget->mapTo(widget->window(), QPoint());
    return u"%1 at %2,%3"_s.arg(nameOf(widget)).arg(at.x()).arg(at.y());
}

QRect placeOf(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
}

// Whether going from one Tab stop to the next keeps to reading order: down the page, right along a row, up only
// into the next column to the right, and into or out of a part that holds the other (a page and its fields).
bool readsOn(const QWidget *from, const QWidget *to)
{
    const QRect a = placeOf(from);
    const QRect b = placeOf(to);
    if (a.contains(b) || b.contains(a) || from->isAncestorOf(to) || to->isAncestorOf(from))
        return true;
    const bool sameRow = b.top() <= a.bottom() && a.top() <= b.bottom();
    if (sameRow)
        return b.left() >= a.left() || b.top() > a.bottom() - a.height() / 2;
    if (b.top() > a.top())
        return true;
    // Up the page: only to a column right of the one left.
    return b.left() >= a.right();
}

// The Tab stops from the focus round to it again (at most limit of them).
QList<QPointer<QWidget>> tabCycle(QWidget *window, int limit = 60)
{
    QList<QPointer<QWidget>> stops;
    QWidget *first = QApplication::focusWidget();
    if (!first)
        return stops;
    stops << first;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == first || now->window() != window)
            break;
        stops << now;
    }
    return stops;
}

// How much of the window around the widget changes when the focus leaves it: its focus indicator.
int focusMarkPixels(const QImage &focused, const QImage &left, const QRect &around)
{
    int changed = 0;
    const QRect area = around.adjusted(-3, -3, 3, 3) & focused.rect() & left.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            changed += focused.pixel(x, y) != left.pixel(x, y) ? 1 : 0;
    }
    return changed;
}

} // namespace

Q_DECLARE_METATYPE(Make)

// Each dialog and tool window of the application by the keys alone: it opens with the focus in its first field
// (else its first control), Tab goes round its controls in reading order and each control shows that it holds the
// focus, in the light and the dark theme; Escape closes it, as its Close does.
class tst_DialogKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<TestDir> m_dir;
    QString m_remote;

private Q_SLOTS:
    void initTestCase()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY(m_world->isReady());
        m_dir = std::make_unique<TestDir>();
        m_dir->createFile(u"left/a.txt"_s, "a");
        m_dir->createFile(u"right/b.txt"_s, "b");
        m_remote = m_world->rclone()->aliasFor(*m_dir);
    }
    void cleanupTestCase()
    {
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale()));
        m_dir.reset();
        m_world.reset();
    }

    void byTheKeys_data()
    {
        QTest::addColumn<Make>("make");
        // The Tab stop that holds the focus when it opens.
        QTest::addColumn<QString>("first");
        // What shows once the window has what it loads (its remotes' cards): none, at once.
        QTest::addColumn<QString>("ready");
        QTest::addColumn<bool>("dark");
        const QList<std::tuple<const char *, Make, QString>> windows {
            { "Remote Manager", [](const QString &, QSettings *p) -> QWidget * { return new RemoteManagerDialog(p); },
              u"newRemoteButton"_s },
            { "New Remote", [](const QString &, QSettings *) -> QWidget * { return new NewRemoteDialog; },
              u"searchProvider"_s },
            { "job editor",
              [](const QString &, QSettings *) -> QWidget * {
                  return new JobDialog(JobDialogMode::add, JobDialogType::sync, {});
              },
              u"jobNameField"_s },
            { "Job Manager",
              [](const QString &, QSettings *p) -> QWidget * {
                  // Opened for real, as the menu opens it: its dialog is the window.
                  dialogseam::setTestMode({});
                  JobManager::showDialog(nullptr, std::nullopt, p);
                  dialogseam::setTestMode(
                      [](const QString &problem) { QTest::qFail(qPrintable(problem), __FILE__, __LINE__); });
                  for (QWidget *window : QApplication::topLevelWidgets()) {
                      if (window->objectName() == u"jobManagerDialog"_s)
                          return window;
                  }
                  return nullptr;
              },
              u"jobManagerMenu"_s },
            { "batch workspace",
              [](const QString &, QSettings *p) -> QWidget * {
                  BatchWorkspaceStart start;
                  start.preferences = p;
                  return new BatchWorkspaceDialog(start);
              },
              u"jobNameField"_s },
            { "compare window",
              [](const QString &remote, QSettings *p) -> QWidget * {
                  // The comparison's end is told in a notice: it closes as its OK does.
                  dialogseam::queueDialogAction([](QDialog *notice) { notice->accept(); });
                  return new SyncFolderCompareDlg(u"left"_s, remote, u"right"_s, remote, p);
              },
              u"useHashes"_s },
            { "Mount Manager", [](const QString &, QSettings *) -> QWidget * { return new MountManagerDlg; },
              u"refreshButton"_s },
            { "Mount dialog",
              [](const QString &, QSettings *) -> QWidget * { return new MountDialog(-1, std::nullopt); },
              u"remoteList"_s },
            { "History",
              [](const QString &, QSettings *) -> QWidget * {
                  Job job;
                  job.set(Job::id, qint64(1));
                  job.set(Job::title, u"Nightly"_s);
                  return JobHistoryDlg::makeDialog(nullptr, { job }, 0);
              },
              u"closeButton"_s },
            { "Settings", [](const QString &, QSettings *) -> QWidget * { return new SettingsDialog; },
              u"settingsTabs"_s },
            { "Remote & Folder picker",
              [](const QString &remote, QSettings *) -> QWidget * {
                  return new BrowseRemoteFolderDialog({ RemoteItem(remote, u"alias"_s), u"left"_s, {}, false, {} });
              },
              u"folderTree"_s },
            { "About",
              [](const QString &, QSettings *) -> QWidget * {
                  return VantrelAboutDialog::buildMainAboutDialog(nullptr);
              },
              u"QScrollArea"_s },
        };
        for (const bool dark : { false, true }) {
            for (const auto &[name, make, first] : windows)
                QTest::addRow("%s, %s", name, dark ? "dark" : "light")
                    << make << first << (first == u"newRemoteButton"_s ? u"openRemote"_s : QString()) << dark;
        }
    }
    void byTheKeys()
    {
        QFETCH(Make, make);
        QFETCH(QString, first);
        QFETCH(QString, ready);
        QFETCH(bool, dark);
        applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale()));
        QPointer<QWidget> window(make(m_remote, &m_world->preferences()));
        QVERIFY(window);
        const auto end = qScopeGuard([&window] { delete window.data(); });
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.data()));
        QTRY_COMPARE(nameOf(QApplication::focusWidget()), first);
        if (!ready.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QWidget *>(ready), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::pendingDialogActions(), 0, 20000);

        QStringList problems;
        const QList<QPointer<QWidget>> stops = tabCycle(window.data());
        // Read from the stop nearest the top left corner, where the cycle comes round.
        QList<QWidget *> inOrder;
        for (const QPointer<QWidget> &stop : stops) {
            if (stop)
                inOrder << stop.data();
        }
        QVERIFY2(inOrder.size() == stops.size(), "a Tab stop went while Tab went round");
        QList<QWidget *> reading = inOrder;
        // The topmost stop, then the leftmost of those on its row.
        const auto top = std::min_element(reading.cbegin(), reading.cend(),
                                          [](QWidget *a, QWidget *b) { return placeOf(a).top() < placeOf(b).top(); });
        qsizetype topAt = top - reading.cbegin();
        for (qsizetype i = 0; i < reading.size(); ++i) {
            const QRect at = placeOf(reading.at(i));
            if (at.top() <= placeOf(*top).bottom() && at.left() < placeOf(reading.at(topAt)).left())
                topAt = i;
        }
        std::rotate(reading.begin(), reading.begin() + topAt, reading.end());
        for (qsizetype i = 0; i + 1 < reading.size(); ++i) {
            if (!readsOn(reading.at(i), reading.at(i + 1)))
                problems << u"Tab goes back from "_s + describe(reading.at(i)) + u" to "_s
                        + describe(reading.at(i + 1));
        }
        // Round the cycle once more, each stop seen with the focus and once it has gone on.
        QImage before = window->grab().toImage();
        for (QWidget *stop : inOrder) {
            QVERIFY2(QApplication::focusWidget() == stop,
                     qPrintable(describe(QApplication::focusWidget()) + u" has the focus, not "_s + describe(stop)));
            QTest::keyClick(stop, Qt::Key_Tab);
            const QImage after = window->grab().toImage();
            const QRect around(placeOf(stop).topLeft() * before.devicePixelRatio(),
                               placeOf(stop).size() * before.devicePixelRatio());
            if (focusMarkPixels(before, after, around) < 12) {
                problems << describe(stop) + u" shows no focus"_s;
                before.copy(around.adjusted(-6, -6, 6, 6)).save(QDir::temp().filePath(u"focus-on.png"_s));
                after.copy(around.adjusted(-6, -6, 6, 6)).save(QDir::temp().filePath(u"focus-off.png"_s));
            }
            before = after;
        }

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY2(!window || !window->isVisible(), "Escape does not close it");
        QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
    }
};

QTEST_MAIN(tst_DialogKeys)

#include "tst_DialogKeys.moc"
