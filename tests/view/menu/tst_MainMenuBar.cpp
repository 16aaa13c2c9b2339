/*
 * Clicks through a real menu bar widget and checks what each click leads to: the bar's state, the
 * stored pin flag, the dialog, window, process or URL opened, and the usage events buffered. A
 * test builds its bar with makeBar() on the page from init(), opens a group with openTab(), finds
 * a button with child() and clicks it. What follows is read from the bar's state, the event
 * buffer, the recorded URLs or variables filled by callbacks. Answers to dialogs that go through
 * the dialog seam have to be queued before the click that opens them. The page holds the widgets
 * and the world holds the preferences they use, so cleanup() drops the page first.
 */
#include "app/AppEntry.h"
#include "controller/UsageDataCollector.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/FakeExplorerPanel.h"
#include "support/RunTask.h"
#include "support/UrlRecorder.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "util/PreferenceStore.h"
#include "util/ViewRef.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/batch/workspace/BatchWorkspaceView.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomMenuItem.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/components/ProductLinks.h"
#include "view/jobs/JobDialog.h"
#include "view/menu/AboutDialog.h"
#include "view/menu/MainMenuBar.h"
#include "view/menu/MenuBarState.h"
#include "view/settings/SettingsDialog.h"
#include "view/shell/ShellViews.h"
#include "view/shell/ShellWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One buffered usage record, cut down to the two keys the tests compare.
struct LoggedEvent
{
    QString name;
    QJsonObject parameters;
};

// Keeps the order of the buffer. A record that is not a JSON object still gives an entry, with an
// empty name and no parameters, so a count or a list comparison notices it.
QList<LoggedEvent> loggedEvents()
{
    QList<LoggedEvent> events;
    for (const QByteArray &record : UsageDataCollector::instance().bufferedEvents()) {
        const QJsonObject object = QJsonDocument::fromJson(record).object();
        events << LoggedEvent { object.value(u"event"_s).toString(), object.value(u"parameters"_s).toObject() };
    }
    return events;
}

// Repeats are kept, since a button may be expected to log the same name twice.
QStringList loggedNames()
{
    QStringList names;
    for (const LoggedEvent &event : loggedEvents())
        names << event.name;
    return names;
}

// Collects the labels at any depth below the dialog. It must run while the dialog still exists,
// which is why the queued dialog actions call it before they reject.
QString dialogText(QDialog *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(u'\n');
}

// Runs one action of the menu bar's state from its text: "tab:N", "pin", "close".
void apply(MenuBarState &state, const QString &step)
{
    // The prefix is four characters long, so "tab:3" leaves "3" and selects group 3. A step with
    // any other text changes nothing.
    if (step.startsWith(u"tab:"_s))
        state.selectMenu(step.mid(4).toInt());
    else if (step == u"pin"_s)
        state.toggleMenuVisibility();
    else if (step == u"close"_s)
        state.closeStep();
}

} // namespace

// The menu bar: its three states (pinned, folded, temporarily open), and each button's dialog and usage
// event.
class tst_MainMenuBar : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    // Parent of the bars and so of what they open below it. Declared after m_world, so that it
    // also goes first when the test object itself is destroyed.
    std::unique_ptr<QWidget> m_page;
    // Lives as long as the test object because the URL handlers are registered once for the whole
    // run; init() only empties its list.
    UrlRecorder m_urls;
    // Folder for the pictures. When empty, they are still taken and measured but not saved.
    QString m_shots;

    // The bar belongs to the page, so a test need not delete it unless it wants a second one in
    // its place. Empty callbacks do for tests that press neither the panel count nor the layout
    // button.
    MainMenuBar *makeBar(int panelCount = 1, std::function<void()> togglePanelCount = {},
                         std::function<void()> toggleLayout = {})
    {
        auto *bar = new MainMenuBar(panelCount, std::move(togglePanelCount), std::move(toggleLayout),
                                    &m_world->preferences(), m_page.get());
        m_page->layout()->addWidget(bar);
        return bar;
    }

    // QVERIFY returns only from this helper: a null widget marks the test as failed, but the
    // calling test runs on to its next statement.
    static void click(QWidget *widget)
    {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Gives null if no visible widget has the name, so it also serves to ask whether something is
    // there at all. Since it runs the event loop, queued work may be done by the time it returns.
    static QWidget *child(QWidget *bar, const QString &name)
    {
        // The newest one: a rebuilt ribbon's widgets wait for their deletion beside the new ones, which
        // show once the queued show has run.
        QCoreApplication::processEvents();
        QWidget *found = nullptr;
        for (QWidget *widget : bar->findChildren<QWidget *>(name)) {
            // Asks whether the widget would show if the bar did, which leaves out hidden
            // leftovers. There is no early exit, so the last match wins.
            if (widget->isVisibleTo(bar))
                found = widget;
        }
        return found;
    }

    // Waits until the ribbon area has grown or shrunk to the state's height (its animation is over).
    static void settle(MainMenuBar *bar)
    {
        QWidget *area = bar->findChild<QWidget *>(u"ribbonArea"_s);
        // Read once, before the waiting starts, so the click must have changed the state by the
        // time settle() is called.
        const bool shown = bar->state().isRibbonShown();
        QTRY_COMPARE(area->height(), shown ? MainMenuBar::ribbonHeight + 1 : 0);
        // A folding ribbon goes once its animation has ended.
        QTRY_COMPARE(bool(bar->ribbon()), shown);
    }

    // A click on a group's tab, once the ribbon has settled.
    static bool animating(MainMenuBar *bar)
    {
        // Looks at the animations of all descendants, so a tab's counts as much as the ribbon's.
        // With no animation at all the answer is false.
        const QList<QVariantAnimation *> animations = bar->findChildren<QVariantAnimation *>();
        return std::any_of(animations.cbegin(), animations.cend(), [](const QVariantAnimation *animation) {
            return animation->state() == QAbstractAnimation::Running;
        });
    }

    // This is a true click and so follows the toggle rules: on a pinned bar it selects the group
    // or keeps it, but on a folded bar a second call for the same group would fold the ribbon
    // again.
    static void openTab(MainMenuBar *bar, int group)
    {
        click(child(bar, u"menuTab"_s + QString::number(group)));
        settle(bar);
    }

    // Gives -1 when no tab is marked, the same value the state uses for no selected group, so the
    // two can be compared directly.
    static int markedTab(QWidget *bar)
    {
        int marked = -1;
        for (int i = 0; i < MenuBarState::groupCount; ++i) {
            auto *item = qobject_cast<CustomMenuItem *>(child(bar, u"menuTab"_s + QString::number(i)));
            if (item && item->isSelected())
                marked = i;
        }
        return marked;
    }

    // The dialog open over the page whose object name or class is the name, if any.
    QDialog *openedDialog(const QString &name) const
    {
        // Two ways to match, because some dialogs are looked up by object name
        // ("syncFolderCompareDlg") and others by class ("JobDialog"). Dialogs not yet shown are
        // passed over, so callers poll until the dialog is visible.
        const QList<QDialog *> dialogs = m_page->findChildren<QDialog *>();
        for (QDialog *dialog : dialogs) {
            if (dialog->isVisible()
                && (dialog->objectName() == name || QLatin1StringView(dialog->metaObject()->className()) == name))
                return dialog;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_shots = qEnvironmentVariable("VANTREL_MENU_SHOTS");
        // Sends the three schemes to the recorder's "open" slot, so that a click on a link starts
        // no browser or mail program and the URL can be compared.
        QDesktopServices::setUrlHandler(u"https"_s, &m_urls, "open");
        QDesktopServices::setUrlHandler(u"http"_s, &m_urls, "open");
        QDesktopServices::setUrlHandler(u"mailto"_s, &m_urls, "open");
    }

    void cleanupTestCase()
    {
        // The handlers point to m_urls, so they have to be removed before the test object goes.
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"http"_s);
        QDesktopServices::unsetUrlHandler(u"mailto"_s);
    }

    // Runs before each data row, not just each test function, so no row sees the state of the one
    // before. The event buffer and the URL list are emptied last, so that nothing logged during
    // the setup is counted.
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        m_page = std::make_unique<QWidget>();
        m_page->resize(1100, 200);
        // makeBar() adds the bar to this layout and would meet a null pointer without it.
        new QVBoxLayout(m_page.get());
        ViewRef::setMainPage(m_page.get());
        m_page->show();
        UsageDataCollector::instance().resetForTest();
        m_urls.opened.clear();
    }

    void cleanup()
    {
        // buttons() stores a lambda here that refers to a local list of its own, so it must not
        // outlive that test.
        shellwindow::launchProcess = {};
        // Cleared while the page still exists, so that no reference to a destroyed widget is left
        // for the next test.
        ViewRef::setMainPage(nullptr);
        m_page.reset();
        // The deferred deletions run before the world goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UsageDataCollector::instance().resetForTest();
        m_world.reset();
    }

    // The state machine, as steps from a stored pin flag.
    void stateMachine_data()
    {
        // Steps are separated by commas and run in order from the stored flag; the last three
        // columns give the state after the last one. A selected value of -1 means no group.
        QTest::addColumn<bool>("storedVisible");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("temporarilyOpen");

        QTest::newRow("start pinned on Home") << true << QString() << 0 << true << false;
        // A folded bar starts without a group, while a pinned one starts on group 0.
        QTest::newRow("start folded") << false << QString() << -1 << false << false;
        QTest::newRow("pinned: tabs switch") << true << u"tab:2,tab:1"_s << 1 << true << false;
        QTest::newRow("pinned: second click keeps it") << true << u"tab:3,tab:3"_s << 3 << true << false;
        QTest::newRow("pinned: an action leaves it open") << true << u"tab:3,close"_s << 3 << true << false;
        QTest::newRow("pinned: the pin folds") << true << u"tab:3,pin"_s << -1 << false << false;
        QTest::newRow("folded: a tab opens for the moment") << false << u"tab:3"_s << 3 << false << true;
        QTest::newRow("folded: same tab again folds") << false << u"tab:3,tab:3"_s << -1 << false << false;
        QTest::newRow("folded: another tab switches") << false << u"tab:3,tab:1"_s << 1 << false << true;
        QTest::newRow("temporarily open: an action folds") << false << u"tab:0,close"_s << -1 << false << false;
        // Traced: from folded, "tab:1" gives group 1, temporarily open; "pin" then turns this into
        // a pinned ribbon, so visible becomes true, temporarilyOpen false, and the group stays 1.
        // A second "pin", as in the next row, folds the bar and drops the group to -1.
        QTest::newRow("temporarily open: the pin keeps the group") << false << u"tab:1,pin"_s << 1 << true << false;
        QTest::newRow("folded again after pinning and unpinning")
            << false << u"tab:1,pin,pin"_s << -1 << false << false;
        QTest::newRow("folded: an action changes nothing") << false << u"close"_s << -1 << false << false;
    }

    void stateMachine()
    {
        QFETCH(bool, storedVisible);
        QFETCH(QString, steps);
        QFETCH(int, selected);
        QFETCH(bool, visible);
        QFETCH(bool, temporarilyOpen);

        // The steps run first on the bare state, without a widget. The result then serves as the
        // expected value for the clicks below.
        MenuBarState state = MenuBarState::fromStored(storedVisible);
        for (const QString &step : steps.split(u',', Qt::SkipEmptyParts))
            apply(state, step);
        QCOMPARE(state.selectedMenuIndex, selected);
        QCOMPARE(state.isMenuVisible, visible);
        QCOMPARE(state.isMenuTemporarilyOpen, temporarilyOpen);
        // A ribbon needs both a selected group and a reason to be open, either the pin or the
        // temporary opening.
        QCOMPARE(state.isRibbonShown(), selected != -1 && (visible || temporarilyOpen));

        // The widget shows the same: the marked tab and the ribbon of the group, through real clicks.
        if (!storedVisible)
            PreferenceStore::write(m_world->preferences(), menuVisibleKey, false);
        // Made only after the flag is written, so that it starts from it. The pinned rows write
        // nothing, as a missing value counts as pinned.
        MainMenuBar *bar = makeBar();
        for (const QString &step : steps.split(u',', Qt::SkipEmptyParts)) {
            if (step.startsWith(u"tab:"_s)) {
                click(child(bar, u"menuTab"_s + step.mid(4)));
            } else if (step == u"pin"_s) {
                click(child(bar, u"menuPinButton"_s));
            } else if (step == u"close"_s) {
                // A click on the ribbon's blank area stands for the closing step. A folded bar has
                // no ribbon to click, as in the row "folded: an action changes nothing", so the
                // step is called directly there.
                if (QWidget *blank = child(bar, u"ribbonBlank"_s))
                    click(blank);
                else
                    bar->closeStep();
            }
            // Waiting after each step keeps the next click from meeting a ribbon that is still
            // growing or folding.
            settle(bar);
        }
        QCOMPARE(bar->state(), state);
        QCOMPARE(markedTab(bar), selected);
        if (state.isRibbonShown()) {
            QVERIFY(bar->ribbon());
            QCOMPARE(bar->ribbon()->objectName(), u"ribbon"_s + QString::number(selected));
        } else {
            QVERIFY(!bar->ribbon());
        }
        // Only the pin is stored.
        QCOMPARE(m_world->preferences().value(menuVisibleKey, true).toBool(), visible);
    }

    // The pin survives a restart, the group does not; a bar made again for the same page goes on as it was.
    void pinIsStoredGroupIsNot()
    {
        // Starts folded, so that the click on the pin is what turns the stored flag to true.
        PreferenceStore::write(m_world->preferences(), menuVisibleKey, false);
        MainMenuBar *bar = makeBar();
        openTab(bar, 1);
        click(child(bar, u"menuPinButton"_s));
        QCOMPARE(bar->state().selectedMenuIndex, 1);
        QVERIFY(bar->state().isMenuVisible);
        QCOMPARE(m_world->preferences().value(menuVisibleKey).toBool(), true);
        // A second bar over the same preferences stands for the restart. Only the flag carries
        // over, so the selection goes from group 1 back to 0.
        delete bar;
        MainMenuBar *next = makeBar();
        QCOMPARE(next->state(), MenuBarState::fromStored(true));
        QCOMPARE(next->state().selectedMenuIndex, 0);
    }

    // Each button: its usage events and what it opens. The dialogs of other views open over the bar's window;
    // the connection manager over the main page (none here: a window of its own).
    void buttons_data()
    {
        // The "opens" column names the kind of check: "dialog:" with an object or class name and
        // perhaps a title, "seam:" with the object name of a dialog answered by a queued action,
        // "window:" with that of a top-level window, or a single word for a check of its own.
        // "event" lists the expected names in order, separated by commas; empty means none.
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("opens");

        // Sync and Copy open the same class of dialog, so the title at the end is what tells them
        // apart.
        QTest::newRow("sync") << 0 << u"sync"_s << u"show_sync_job_dlg"_s << u"dialog:JobDialog:Sync"_s;
        QTest::newRow("copy") << 0 << u"copy"_s << u"show_copy_job_dlg"_s << u"dialog:JobDialog:Copy"_s;
        QTest::newRow("compare") << 0 << u"compare"_s << u"show_sync_folder_compare_dlg"_s
                                 << u"dialog:syncFolderCompareDlg"_s;
        QTest::newRow("job manager (home)")
            << 0 << u"jobManager"_s << u"open_job_manager"_s << u"seam:jobManagerDialog"_s;
        QTest::newRow("new window") << 0 << u"newWindow"_s << u"click_new_window"_s << u"newWindow"_s;
        QTest::newRow("new remote") << 1 << u"newRemote"_s << u"show_remote_dialog"_s << u"dialog:newRemoteDialog"_s;
        QTest::newRow("remote manager") << 1 << u"remoteManager"_s << u"show_remote_manager"_s
                                        << u"dialog:remoteManagerDialog"_s;
        // The same name is expected twice: one click logs two events here, and a single one would
        // fail the row.
        QTest::newRow("mount manager") << 1 << u"mountManager"_s << u"show_mount_manager,show_mount_manager"_s
                                       << u"seam:mountManagerDialog"_s;
        QTest::newRow("job manager (remote)")
            << 1 << u"jobManager"_s << u"open_job_manager"_s << u"seam:jobManagerDialog"_s;
        QTest::newRow("connections") << 2 << u"rcloneConnections"_s
                                     << u"show_connection_manager,show_connection_manager_dlg"_s
                                     << u"window:ConnectionManagerDialog"_s;
        QTest::newRow("settings") << 2 << u"generalSettings"_s << u"show_settings_dialog"_s << u"settings"_s;
        // These two buttons open nothing and log nothing; all they do is call the callback given
        // to makeBar().
        QTest::newRow("layout") << 2 << u"layout"_s << QString() << u"layout"_s;
        QTest::newRow("view count") << 2 << u"panelCount"_s << QString() << u"panelCount"_s;
        QTest::newRow("check for updates") << 3 << u"checkForUpdates"_s << u"click_check_for_updates"_s << u"updates"_s;
        QTest::newRow("feedback") << 3 << u"feedback"_s << u"click_feedback"_s << u"mailto"_s;
        QTest::newRow("guides") << 3 << u"guidesAndHelp"_s << u"click_guide_and_help"_s << u"guides"_s;
        QTest::newRow("about") << 3 << u"about"_s << u"click_about"_s << u"about"_s;
    }

    void buttons()
    {
        QFETCH(int, group);
        QFETCH(QString, button);
        QFETCH(QString, event);
        QFETCH(QString, opens);

        int panelToggles = 0;
        int layoutToggles = 0;
        QStringList launched;
        // Takes the place of starting a process: it notes the first argument and reports success,
        // so no second program runs.
        shellwindow::launchProcess
            = [&launched](const QString &, const QStringList &arguments, const QProcessEnvironment &) {
                  launched << arguments.value(0);
                  return true;
              };
        QString said;
        // A dialog opened through the dialog seam: which one, and over which window.
        QWidget *seamParent = nullptr;
        // Queued ahead of the click so that the answer is ready when the dialog opens. The action
        // writes to locals of this function, so the waits below must see it run before the
        // function returns.
        if (opens.startsWith(u"seam:"_s)) {
            dialogseam::queueDialogAction([&said, &seamParent](QDialog *dialog) {
                said = dialog->objectName();
                // The parent may be a widget inside the page, so its top-level window is taken. A
                // dialog without a parent leaves null, which fails the later comparison with the
                // page.
                seamParent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
                dialog->reject();
            });
        }
        // Name and label texts are copied before the dialog is rejected. They also appear in the
        // failure message if the wrong dialog came up.
        if (opens == u"updates"_s || opens == u"about"_s) {
            dialogseam::queueDialogAction([&said](QDialog *dialog) {
                said = dialog->objectName() + u": "_s + dialogText(dialog);
                dialog->reject();
            });
        }
        MainMenuBar *bar = makeBar(
            1, [&panelToggles] { ++panelToggles; }, [&layoutToggles] { ++layoutToggles; });
        openTab(bar, group);
        // The job manager's button has the same name in two groups. Opening the group first and
        // taking only a visible match gives the one meant by the row.
        QWidget *target = child(bar, u"menuButton_"_s + button);
        QVERIFY2(target, qPrintable(button));
        click(target);

        if (opens.startsWith(u"window:"_s)) {
            QWidget *window = nullptr;
            // This window has no parent in the page, so openedDialog() could not find it and the
            // application's top-level windows are searched instead.
            const auto find = [&opens] {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    if (widget->objectName() == opens.mid(7) && widget->isVisible())
                        return widget;
                }
                // The cast gives both return statements the same type, which a lambda without a
                // declared return type needs.
                return static_cast<QWidget *>(nullptr);
            };
            // The assignment sits inside the polled condition, so the window is looked up again on
            // each try and kept once found.
            QTRY_VERIFY((window = find()));
            // An empty list shows that the window did not come through the dialog seam.
            QCOMPARE(dialogseam::openedDialogs(), QList<QString> {});
            delete window;
        } else if (opens.startsWith(u"dialog:"_s)) {
            // "dialog:JobDialog:Sync" loses its first seven characters and splits into "JobDialog"
            // and "Sync". Without a second part the title is not checked.
            const QStringList kind = opens.mid(7).split(u':');
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = openedDialog(kind.first())));
            QVERIFY(dialog->parentWidget());
            QCOMPARE(dialog->parentWidget()->window(), m_page.get());
            if (kind.size() > 1)
                QCOMPARE(dialog->windowTitle(), kind.at(1));
            dialog->done(QDialog::Rejected);
            delete dialog;
        } else if (opens.startsWith(u"seam:"_s)) {
            // The name is set only inside the queued action, so a match proves that the dialog
            // opened and was answered.
            QTRY_COMPARE(said, opens.mid(5));
            QCOMPARE(seamParent, m_page.get());
            // The list must hold exactly this one name, so a second dialog would fail the row.
            QCOMPARE(dialogseam::openedDialogs(), QList<QString> { opens.mid(5) });
        } else if (opens == u"updates"_s) {
            // No feed in this build: the check says so.
            QTRY_VERIFY(!said.isEmpty());
            QVERIFY2(said.startsWith(u"messageDialog: "_s), qPrintable(said));
        } else if (opens == u"about"_s) {
            QTRY_VERIFY(!said.isEmpty());
            QVERIFY2(said.startsWith(u"aboutDialog: "_s), qPrintable(said));
        } else if (opens == u"settings"_s) {
            // The real settings dialog, modal over the window, not closed by a click beside it (it puts up no
            // barrier to take one); Escape closes it as its Close does.
            auto *dialog = m_page->findChild<SettingsDialog *>();
            // Looked up without waiting: the dialog must exist as soon as the click returns, and
            // only its showing may take longer.
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->isVisible());
            QVERIFY(dialog->isModal());
            QVERIFY(!outsideClickBarrier(dialog));
            QVERIFY(dialog->isDismissible());
            QCOMPARE(dialog->parentWidget(), m_page.get());
            dialog->accept();
        } else if (opens == u"mailto"_s) {
            // Comparing whole lists also makes sure that just one URL was opened.
            QCOMPARE(m_urls.opened, QList<QUrl> { QUrl(u"mailto:"_s + productlinks::supportMailbox()) });
        } else if (opens == u"guides"_s) {
            // Checked before first() is used, which must not be called on an empty list.
            QCOMPARE(m_urls.opened.size(), 1);
            QCOMPARE(m_urls.opened.first().path(), u"/support/"_s);
            QCOMPARE(m_urls.opened.first().query(), u"utm_source=vantrel"_s);
            QVERIFY(m_urls.opened.first().toString().startsWith(productlinks::webSite()));
        } else if (opens == u"newWindow"_s) {
            // One entry means one launch, since the replacement adds one argument for each call.
            QCOMPARE(launched, QStringList { u"--client-window-standalone"_s });
        }
        // Compared in all rows, so a button that wrongly calls one of the callbacks is noticed
        // too.
        QCOMPARE(panelToggles, opens == u"panelCount"_s ? 1 : 0);
        QCOMPARE(layoutToggles, opens == u"layout"_s ? 1 : 0);
        // An empty "event" splits into an empty list, so the layout and panel count rows fail if
        // anything is logged.
        QCOMPARE(loggedNames(), event.split(u',', Qt::SkipEmptyParts));
        if (button == u"newRemote"_s)
            QCOMPARE(loggedEvents().first().parameters, QJsonObject({ { u"is_edit"_s, false } }));
        // A pinned ribbon stays open after the action.
        QCOMPARE(bar->state().selectedMenuIndex, group);
    }

    // The dialogs open with the panels' places: Compare takes the left panel twice while one panel shows; Add
    // Batch Job leaves a missing right panel empty.
    void installedDialogsGetThePanels_data()
    {
        // The expected text is "remote:path" for the left and right side, joined by "|". A missing
        // right panel has neither remote nor path, which leaves "a:/left|:".
        QTest::addColumn<int>("panelCount");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");

        QTest::newRow("compare, one panel") << 1 << u"compare"_s << u"a:/left|a:/left"_s;
        QTest::newRow("compare, two panels") << 2 << u"compare"_s << u"a:/left|b:/right"_s;
        QTest::newRow("batch, one panel") << 1 << u"batch"_s << u"a:/left|:"_s;
        QTest::newRow("batch, two panels") << 2 << u"batch"_s << u"a:/left|b:/right"_s;
        QTest::newRow("single job") << 1 << u"single"_s << u"add job"_s;
    }

    void installedDialogsGetThePanels()
    {
        QFETCH(int, panelCount);
        QFETCH(QString, entry);
        QFETCH(QString, expected);

        FakeExplorerPanel left(0, PanelLocation { u"a"_s, u"/left"_s });
        // Filled only in the rows with two panels, so in the others no second panel exists to be
        // asked for its place.
        std::optional<FakeExplorerPanel> right;
        if (panelCount == 2)
            right.emplace(1, PanelLocation { u"b"_s, u"/right"_s });

        // Starting folded makes the ribbon a temporary one, which the last check of this test
        // relies on.
        PreferenceStore::write(m_world->preferences(), menuVisibleKey, false);
        MainMenuBar *bar = makeBar(panelCount);
        openTab(bar, 0);
        if (entry == u"compare"_s) {
            click(child(bar, u"menuButton_compare"_s));
            QCOMPARE(loggedNames(), QStringList { u"show_sync_folder_compare_dlg"_s });
        } else {
            // This button opens a menu instead of a dialog, and the event is logged only when one
            // of its entries is chosen.
            click(child(bar, u"menuButton_addJob"_s));
            QMenu *menu = nullptr;
            QTRY_VERIFY((menu = bar->findChild<QMenu *>(u"addJobMenu"_s)));
            auto *action = menu->findChild<QWidgetAction *>(entry == u"batch"_s ? u"addJobBatch"_s : u"addJobSingle"_s);
            QVERIFY(action);
            QCOMPARE(bool(action->defaultWidget()->findChild<QLabel *>(u"betaBadge"_s)), entry == u"batch"_s);
            // A click on the entry's row chooses it.
            QWidget *row = action->defaultWidget();
            // The click needs a visible row to land on, so the menu is shown and waited for first.
            menu->show();
            QTRY_VERIFY(row->isVisible());
            click(row);
            QCOMPARE(loggedEvents().size(), 1);
            QCOMPARE(loggedEvents().first().name, u"click_add_job"_s);
            // The logged type is the same word as the row's entry, "batch" or "single".
            QCOMPARE(loggedEvents().first().parameters, QJsonObject({ { u"type"_s, entry } }));
        }
        QString opened;
        if (entry == u"compare"_s) {
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = openedDialog(u"syncFolderCompareDlg"_s)));
            opened = dialog->findChild<QLabel *>(u"leftPath"_s)->text() + u'|'
                + dialog->findChild<QLabel *>(u"rightPath"_s)->text();
            delete dialog;
        } else if (entry == u"batch"_s) {
            BatchWorkspaceDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = m_page->findChild<BatchWorkspaceDialog *>()));
            QVERIFY(!dialog->view()->steps().isEmpty());
            const BatchEditorStep &first = dialog->view()->steps().first();
            // Only the first step is read. With remote "a", path "/left" and an empty destination
            // this gives "a:/left|:".
            opened = first.srcRemote + u':' + first.srcPath + u'|' + first.dstRemote + u':' + first.dstPath;
            delete dialog;
        } else {
            JobDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = m_page->findChild<JobDialog *>()));
            opened = dialog->state().mode() == JobDialogMode::add ? u"add job"_s : u"other job"_s;
            delete dialog;
        }
        QCOMPARE(opened, expected);
        // The action folded the temporarily open ribbon.
        QCOMPARE(bar->state(), MenuBarState::fromStored(false));
    }

    // The icons follow the panel count and the explorer layout.
    void iconsFollowTheirSettings()
    {
        // Set before the bar is made, so the icon is checked as it is first drawn and not after a
        // later change.
        SettingsController::instance().updateExplorerViewLayout(ExplorerViewLayout::vertical);
        MainMenuBar *two = makeBar(2);
        openTab(two, 2);
        QCOMPARE(child(two, u"menuButton_panelCount"_s)->property("iconName").toString(), u"menu_view_split"_s);
        QVERIFY(child(two, u"menuButton_layout"_s)->property("iconTurned").toBool());
        // Removed before the second bar is made, so that the page holds one bar at a time.
        delete two;
        SettingsController::instance().updateExplorerViewLayout(ExplorerViewLayout::horizontal);
        MainMenuBar *one = makeBar(1);
        openTab(one, 2);
        QCOMPARE(child(one, u"menuButton_panelCount"_s)->property("iconName").toString(), u"menu_view_single"_s);
        QVERIFY(!child(one, u"menuButton_layout"_s)->property("iconTurned").toBool());
    }

    // A change of the interface language renames the tabs and the buttons at once.
    void languageRenamesTheBar()
    {
        MainMenuBar *bar = makeBar();
        // Looks the widget up on each call, because a rebuilt ribbon replaces its buttons. A
        // widget not there yet gives an empty name, so a polling comparison goes on trying.
        auto name = [bar](const QString &objectName) {
            QWidget *widget = child(bar, objectName);
            return widget ? widget->accessibleName() : QString();
        };
        QCOMPARE(name(u"menuTab3"_s), u"Help"_s);
        QVERIFY(InterfaceLanguage::instance().setLocale(u"de"_s));
        QTRY_COMPARE(name(u"menuTab3"_s), u"Hilfe"_s);
        QCOMPARE(name(u"menuTab0"_s), AppLocalizations::of(bar)->home());
        QCOMPARE(name(u"menuButton_sync"_s), AppLocalizations::of(bar)->sync());
        // The language is shared by the whole process, so it is set back for the tests that
        // follow.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        QTRY_COMPARE(name(u"menuTab3"_s), u"Help"_s);
    }

    // Pictures of each ribbon in both themes, and in German, with VANTREL_MENU_SHOTS naming a folder.
    void pictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en light") << u"en"_s << false;
        QTest::newRow("en dark") << u"en"_s << true;
        QTest::newRow("de light") << u"de"_s << false;
    }

    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        // Language and theme are both in place before the bar is built, so the pictures show it as
        // created with them.
        InterfaceLanguage::instance().setLocale(language);
        const QLocale locale(language);
        applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, locale));
        MainMenuBar *bar = makeBar(2);
        m_page->resize(1000, 120);
        for (int group = 0; group < MenuBarState::groupCount; ++group) {
            openTab(bar, group);
            // The tab's opening animation and the ribbon's fade run on the real clock.
            QTRY_VERIFY(!animating(bar));
            const QPixmap picture = bar->grab();
            // Holds whether or not pictures are saved, so the test still checks something without
            // a folder: the strip and an open ribbon must both fit in the picture.
            QVERIFY(picture.height() >= MainMenuBar::stripHeight + MainMenuBar::ribbonHeight);
            if (!m_shots.isEmpty()) {
                // Creates missing parent folders as well and succeeds if the folder is already
                // there. A file is then named like "menubar_en_dark_2.png", the number being the
                // group.
                QDir().mkpath(m_shots);
                QVERIFY(picture.save(m_shots + u"/menubar_"_s + language + (dark ? u"_dark_"_s : u"_light_"_s)
                                     + QString::number(group) + u".png"_s));
            }
        }
        if (language == u"en"_s) {
            // The add-job menu with its badge.
            openTab(bar, 0);
            click(child(bar, u"menuButton_addJob"_s));
            QMenu *menu = nullptr;
            QTRY_VERIFY((menu = bar->findChild<QMenu *>(u"addJobMenu"_s)));
            QTRY_VERIFY(menu->isVisible());
            if (!m_shots.isEmpty())
                QVERIFY(menu->grab().save(m_shots + u"/addjob_menu"_s + (dark ? u"_dark"_s : u"_light"_s) + u".png"_s));
            // Closed by hand, as an open popup would otherwise remain while the settings below
            // change.
            menu->close();
        }
        // Puts back the language and the light theme, which outlive this test's bar and page.
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_MainMenuBar)
#include "tst_MainMenuBar.moc"
