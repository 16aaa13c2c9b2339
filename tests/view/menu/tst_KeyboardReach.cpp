// The keyboard's reach over the main window's menu bar and the dialogs it opens: Tab walks the bar in reading
// order (also after a ribbon was made again), F10 and Alt with a group's letter reach it in every language,
// Enter and Space press what has the focus, the forms open in their first field, a focused dialog button takes
// its own Enter, and every step of the job editor stays whole within the screen in German and Japanese; the
// settings' drop-downs show their focus in both themes; and on a desktop a whole day's work in the window is
// done with the keyboard alone.
//
// On the offscreen platform by default; with VANTREL_TEST_DESKTOP=openbox on an X server with a window
// manager of its own (VANTREL_TEST_DESKTOP_SCREEN and QT_SCALE_FACTOR give the screen), the keys going
// through the X server.
#include "app/GuiHooks.h"
#include "app/Vantrel.h"
#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "controller/settings/SettingsController.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/DesktopSession.h"
#include "support/FakeExplorerPanel.h"
#include "support/LookShots.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/TestTime.h"
#include "support/ViewTestWorld.h"
#include "util/PreferenceStore.h"
#include "util/ViewRef.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/CustomMenuItem.h"
#include "view/components/DialogSeam.h"
#include "view/components/KeyboardReach.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/components/ReadableColour.h"
#include "view/explorer/ExplorerCommandDialogs.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobmanager/JobManagerModel.h"
#include "view/jobs/JobDialog.h"
#include "view/menu/MainMenuBar.h"
#include "view/remotes/NewRemoteDialog.h"
#include "view/remotes/RemoteAddDialog.h"
#include "view/settings/SettingsCommon.h"
#include "view/settings/SettingsDialog.h"
#include "view/shell/MainPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

DesktopSession *keyboardDesktop = nullptr;

// X key symbols of the keys the desktop run types.
constexpr unsigned long xkTab = 0xff09;
constexpr unsigned long xkReturn = 0xff0d;
constexpr unsigned long xkF10 = 0xffc7;
constexpr unsigned long xkDown = 0xff54;
constexpr unsigned long xkRight = 0xff53;
constexpr unsigned long xkLeft = 0xff51;
constexpr unsigned long xkEscape = 0xff1b;
constexpr unsigned long xkUp = 0xff52;
constexpr unsigned long xkSpace = 0x20;
constexpr unsigned long xkMenu = 0xff67;
constexpr unsigned long xkControl = 0xffe3;

// A key typed into the window that has the focus: through the X server on the desktop, else to the focused
// widget of the active window.
void typeKey(Qt::Key key, unsigned long keysym)
{
    if (keyboardDesktop) {
        QVERIFY(keyboardDesktop->key(keysym));
        QApplication::processEvents();
        return;
    }
    // An open menu has the keyboard.
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QVERIFY(target);
    QTest::keyClick(target, key);
}

// Ctrl with a letter, through the X server on the desktop.
void typeControl(Qt::Key key, unsigned long keysym)
{
    if (keyboardDesktop) {
        QVERIFY(keyboardDesktop->chord({ xkControl, keysym }));
        QApplication::processEvents();
        return;
    }
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QVERIFY(target);
    QTest::keyClick(target, key, Qt::ControlModifier);
}

QString focusName()
{
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : u"(none)"_s;
}

// The names the focus takes on the way, Tab after Tab, until it comes to stop (or count steps).
QStringList tabWalk(const QString &stop, int count)
{
    QStringList names;
    // A ribbon made again shows its buttons by a queued call, as a user's next key finds them.
    QCoreApplication::processEvents();
    for (int i = 0; i < count; ++i) {
        const QString before = focusName();
        typeKey(Qt::Key_Tab, xkTab);
        // The key goes through the X server on the desktop: the focus moves when the event has come.
        if (!QTest::qWaitFor([&] { return focusName() != before; }, 5000))
            break;
        names << focusName();
        if (names.last() == stop)
            break;
    }
    return names;
}

// Types the text (lower-case letters, digits, "/", "-", ".") into the window that has the focus.
void typeText(const QString &text)
{
    if (!keyboardDesktop) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClicks(target, text);
        return;
    }
    for (const QChar c : text) {
        QVERIFY(keyboardDesktop->key(c.unicode()));
        QApplication::processEvents();
    }
}

// Runs the steps once the condition holds, from within whatever loop runs then: a menu's or a modal
// dialog's own loop that the key opening it does not return from until it closes.
void whenShown(std::function<bool()> condition, std::function<void()> steps)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, condition = std::move(condition), steps = std::move(steps), waited = 0]() mutable {
                         if (!condition() && ++waited < 200)
                             return;
                         poll->stop();
                         poll->deleteLater();
                         if (waited < 200)
                             steps();
                     });
    poll->start();
}

// The visible top-level window of the class, if any.
template<typename T> T *shownWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(window); found && found->isVisible())
            return found;
    }
    return nullptr;
}

} // namespace

class tst_KeyboardReach : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<QWidget> m_page;
    int m_layoutToggles = 0;

    // A page with a field before and after the bar: the rest of the window's Tab stops.
    MainMenuBar *makePage()
    {
        m_page = std::make_unique<QWidget>();
        m_page->setObjectName(u"page"_s);
        auto *column = new QVBoxLayout(m_page.get());
        auto *before = new QLineEdit(m_page.get());
        before->setObjectName(u"before"_s);
        column->addWidget(before);
        auto *bar = new MainMenuBar(
            1, {}, [this] { ++m_layoutToggles; }, &m_world->preferences(), m_page.get());
        column->addWidget(bar);
        auto *after = new QLineEdit(m_page.get());
        after->setObjectName(u"after"_s);
        column->addWidget(after);
        m_page->resize(1100, 200);
        ViewRef::setMainPage(m_page.get());
        m_page->show();
        m_page->activateWindow();
        return bar;
    }

    // From the Home tab with the focus: Right to the Remote tab, Enter opens its ribbon, Down goes to New
    // Remote, Enter opens it; in the catalogue "alias" typed, Tab to its tile, Enter; in the form the name
    // "mydata", Tab, the folder, Enter adds it; Escape closes the catalogue.
    void addRemoteByKeys(MainMenuBar *bar, const QString &target)
    {
        typeKey(Qt::Key_Right, xkRight);
        QTRY_COMPARE(focusName(), u"menuTab1"_s);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_COMPARE(bar->state().selectedMenuIndex, int(MenuBarState::remote));
        QCoreApplication::processEvents();
        typeKey(Qt::Key_Down, xkDown);
        QTRY_COMPARE(focusName(), u"menuButton_newRemote"_s);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow<NewRemoteDialog>(), 10000);
        QTRY_COMPARE(focusName(), u"searchProvider"_s);
        typeText(u"alias"_s);
        NewRemoteDialog *catalogue = shownWindow<NewRemoteDialog>();
        QTRY_VERIFY(catalogue->findChild<QToolButton *>(u"provider_Alias"_s));
        const QStringList toTile = tabWalk(u"provider_Alias"_s, 4);
        QVERIFY2(toTile.size() == 2 && toTile.last() == u"provider_Alias"_s, qPrintable(toTile.join(u", "_s)));
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow<RemoteAddDialog>(), 10000);
        QTRY_COMPARE(focusName(), u"remoteNameField"_s);
        typeText(u"mydata"_s);
        typeKey(Qt::Key_Tab, xkTab);
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()) && focusName() != u"remoteNameField"_s);
        typeText(target);
        // Enter in the field adds the remote.
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow<RemoteAddDialog>(), 20000);
        const QJsonObject remotes = m_world->rclone()->call(u"config/dump"_s, {});
        QCOMPARE(remotes.value(u"mydata"_s).toObject().value(u"remote"_s).toString(), target);
        // The catalogue under the form is the active window again (the window manager's doing: the offscreen
        // platform has none); Escape closes it.
        QVERIFY(shownWindow<NewRemoteDialog>());
        if (!keyboardDesktop)
            QApplication::setActiveWindow(shownWindow<NewRemoteDialog>());
        if (!QTest::qWaitFor([] { return shownWindow<NewRemoteDialog>()->isActiveWindow(); }, 5000)) {
            const QWidget *active = QApplication::activeWindow();
            QFAIL(qPrintable(u"the active window is "_s + (active ? active->objectName() : u"none"_s)));
        }
        typeKey(Qt::Key_Escape, xkEscape);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow<NewRemoteDialog>(), 10000);
    }

    // From the Home group's first button: Tab to Add Job, Enter opens its menu, Down and Enter its first entry,
    // the editor of a new job.
    void openNewJobByKeys()
    {
        QTRY_COMPARE(focusName(), u"menuButton_sync"_s);
        QCOMPARE(tabWalk(u"menuButton_addJob"_s, 4).last(), u"menuButton_addJob"_s);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY(shownWindow<QMenu>());
        typeKey(Qt::Key_Down, xkDown);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow<JobDialog>(), 10000);
    }

    // F10 to the bar's tabs (twice when the focus is in the bar already: the first F10 leaves it), the arrows
    // to the group's tab, Enter makes its ribbon, Down goes to its first button.
    void openGroupByKeys(MainMenuBar *bar, int group)
    {
        typeKey(Qt::Key_F10, xkF10);
        if (!QTest::qWaitFor([] { return focusName().startsWith(u"menuTab"_s); }, 3000))
            typeKey(Qt::Key_F10, xkF10);
        QTRY_VERIFY2(focusName().startsWith(u"menuTab"_s), qPrintable(focusName()));
        const QString tab = u"menuTab"_s + QString::number(group);
        for (int i = 0; i < 4 && focusName() != tab; ++i) {
            const QString before = focusName();
            const bool right = before.mid(7).toInt() < group;
            typeKey(right ? Qt::Key_Right : Qt::Key_Left, right ? xkRight : xkLeft);
            QTRY_VERIFY(focusName() != before);
        }
        QCOMPARE(focusName(), tab);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_COMPARE(bar->state().selectedMenuIndex, group);
        QCoreApplication::processEvents();
        typeKey(Qt::Key_Down, xkDown);
        QTRY_VERIFY(focusName().startsWith(u"menuButton_"_s));
    }

    // In the folder picker that the focused Select opens: Tab to the remote list, the arrows to the remote,
    // Tab to its folders, Right into the top's first folder when asked, Enter keeps the folder walked to.
    void pickRemoteByKeys(const QString &remote, bool intoFirstFolder = false)
    {
        typeKey(Qt::Key_Return, xkReturn);
        QWidget *picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picker =
                                      [] {
                                          for (QWidget *window : QApplication::topLevelWidgets()) {
                                              if (window->isVisible()
                                                  && window->objectName() == u"browseRemoteFolderDialog"_s)
                                                  return window;
                                          }
                                          return static_cast<QWidget *>(nullptr);
                                      }())
                                     && picker->isActiveWindow(),
                                 10000);
        auto *remotes = picker->findChild<QListWidget *>(u"remoteList"_s);
        QVERIFY(remotes);
        const QStringList toList = tabWalk(u"remoteList"_s, 10);
        QVERIFY2(toList.last() == u"remoteList"_s, qPrintable(toList.join(u", "_s)));
        int wanted = -1;
        QTRY_VERIFY_WITH_TIMEOUT(remotes->count() > 0, 10000);
        for (int i = 0; i < remotes->count(); ++i) {
            if (remotes->item(i)->toolTip() == remote)
                wanted = i;
        }
        QVERIFY2(wanted >= 0, qPrintable(remote + u" is not offered"_s));
        for (int i = 0; i < remotes->count() + 1 && remotes->currentRow() != wanted; ++i) {
            const bool down = remotes->currentRow() < wanted;
            const int before = remotes->currentRow();
            typeKey(down ? Qt::Key_Down : Qt::Key_Up, down ? xkDown : xkUp);
            QTRY_VERIFY(remotes->currentRow() != before);
        }
        QCOMPARE(remotes->currentRow(), wanted);
        auto *folders = picker->findChild<QTreeWidget *>(u"folderTree"_s);
        QVERIFY(folders);
        QTRY_VERIFY_WITH_TIMEOUT(folders->isVisible() && folders->topLevelItemCount() > 0, 10000);
        typeKey(Qt::Key_Tab, xkTab);
        QTRY_VERIFY(folders->hasFocus());
        if (intoFirstFolder) {
            QTRY_VERIFY_WITH_TIMEOUT(folders->currentItem() && folders->currentItem()->childCount() > 0, 10000);
            // Right opens a closed folder first, then goes into it (the rows are made again as it goes).
            const auto inside = [folders] {
                return folders->currentItem() && folders->currentItem()->parent() && folders->hasFocus();
            };
            for (int i = 0; i < 3 && !inside(); ++i) {
                typeKey(Qt::Key_Right, xkRight);
                (void)QTest::qWaitFor(inside, 2000);
            }
            QVERIFY(inside());
        }
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isVisible(), 10000);
    }

    bool pageActive() const { return QTest::qWaitForWindowActive(m_page.get(), 10000); }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        m_layoutToggles = 0;
    }

    void cleanup()
    {
        ViewRef::setMainPage(nullptr);
        m_page.reset();
        InterfaceLanguage::instance().setLocale(u"en"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_world.reset();
    }

    // Each group takes the first letter of its title that no group before took; a title without a Latin
    // letter takes the English title's.
    void menuLettersInEachLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("homeShown");
        QTest::newRow("en") << u"en"_s << u"HRSE"_s << u"&Home"_s;
        QTest::newRow("de") << u"de"_s << u"SREH"_s << u"&Start"_s;
        QTest::newRow("ja") << u"ja"_s << u"HRSE"_s << u"\u30db\u30fc\u30e0(&H)"_s;
        QTest::newRow("fr") << u"fr"_s << u"ASPI"_s << u"&Accueil"_s;
    }

    void menuLettersInEachLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, letters);
        QFETCH(QString, homeShown);
        InterfaceLanguage::instance().setLocale(language);
        MainMenuBar *bar = makePage();
        QVERIFY(pageActive());
        const AppLocalizations *texts = AppLocalizations::of(bar);
        const QList<QChar> got
            = MainMenuBar::mnemonics({ texts->home(), texts->remote(), texts->settings(), texts->help() });
        QCOMPARE(QString(got.constData(), got.size()), letters);

        // Alt held shows the letters on the tabs; released, they go.
        auto *home = qobject_cast<CustomMenuItem *>(bar->tabAt(0));
        QVERIFY(home);
        QTest::keyPress(m_page.get(), Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(home->paintedLabel(), homeShown);
        QTest::keyRelease(m_page.get(), Qt::Key_Alt);
        QCOMPARE(home->paintedLabel(), texts->home());

        // Alt with the letter of the last group selects it and gives its tab the focus.
        QTest::keyClick(m_page.get(), letters.back().toLatin1(), Qt::AltModifier);
        QTRY_COMPARE(bar->state().selectedMenuIndex, int(MenuBarState::help));
        QTRY_VERIFY(bar->tabAt(MenuBarState::help) && bar->tabAt(MenuBarState::help)->hasFocus());
    }

    // Tab goes from the field before the bar over the tabs, the ribbon's buttons and the pin to the field after
    // it, also once another group's ribbon was made; Enter on a tab selects it, Enter on a button presses it,
    // Escape gives the focus back to where the keyboard came from.
    void tabWalksTheBarInReadingOrder()
    {
        MainMenuBar *bar = makePage();
        QVERIFY(pageActive());
        m_page->findChild<QLineEdit *>(u"before"_s)->setFocus();
        QTRY_COMPARE(focusName(), u"before"_s);
        const QStringList home { u"menuTab0"_s,
                                 u"menuTab1"_s,
                                 u"menuTab2"_s,
                                 u"menuTab3"_s,
                                 u"menuButton_sync"_s,
                                 u"menuButton_copy"_s,
                                 u"menuButton_compare"_s,
                                 u"menuButton_addJob"_s,
                                 u"menuButton_jobManager"_s,
                                 u"menuButton_newWindow"_s,
                                 u"menuPinButton"_s,
                                 u"after"_s };
        QCOMPARE(tabWalk(u"after"_s, 20), home);

        // F10 goes to the selected group's tab; Enter on the Settings tab makes its ribbon.
        typeKey(Qt::Key_F10, xkF10);
        QTRY_COMPARE(focusName(), u"menuTab0"_s);
        QCOMPARE(tabWalk(u"menuTab2"_s, 3), QStringList({ u"menuTab1"_s, u"menuTab2"_s }));
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_COMPARE(bar->state().selectedMenuIndex, int(MenuBarState::settings));
        QTRY_COMPARE(focusName(), u"menuTab2"_s);
        const QStringList settings { u"menuTab3"_s,
                                     u"menuButton_rcloneConnections"_s,
                                     u"menuButton_generalSettings"_s,
                                     u"menuButton_layout"_s,
                                     u"menuButton_panelCount"_s,
                                     u"menuPinButton"_s,
                                     u"after"_s };
        QCOMPARE(tabWalk(u"after"_s, 20), settings);

        // Down from a tab goes into its ribbon; Enter presses the focused button, once.
        typeKey(Qt::Key_F10, xkF10);
        QTRY_COMPARE(focusName(), u"menuTab2"_s);
        typeKey(Qt::Key_Down, xkDown);
        QTRY_COMPARE(focusName(), u"menuButton_rcloneConnections"_s);
        QCOMPARE(tabWalk(u"menuButton_layout"_s, 3),
                 QStringList({ u"menuButton_generalSettings"_s, u"menuButton_layout"_s }));
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_COMPARE(m_layoutToggles, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(m_layoutToggles, 2);

        // The field the keyboard came from takes the focus back on Escape.
        m_page->findChild<QLineEdit *>(u"after"_s)->setFocus();
        typeKey(Qt::Key_F10, xkF10);
        QTRY_COMPARE(focusName(), u"menuTab2"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(focusName(), u"after"_s);
        QVERIFY(!keyboardDesktop || bar->isVisible());
    }

    // Reading order over parts made in another order: a bar at the top made last, a left column made after the
    // right one; Tab goes over the bar, then the left column, then the right one, and wraps; Shift+Tab back.
    void readingOrderOverPartsMadeInAnotherOrder()
    {
        QWidget area;
        auto *column = new QVBoxLayout(&area);
        auto *body = new QWidget(&area);
        auto *columns = new QHBoxLayout(body);
        auto *right = new QWidget(body);
        auto *rightColumn = new QVBoxLayout(right);
        const auto field = [](QWidget *parent, QBoxLayout *layout, const QString &name) {
            auto *edit = new QLineEdit(parent);
            edit->setObjectName(name);
            layout->addWidget(edit);
            return edit;
        };
        field(right, rightColumn, u"right1"_s);
        field(right, rightColumn, u"right2"_s);
        auto *left = new QWidget(body);
        auto *leftColumn = new QVBoxLayout(left);
        field(left, leftColumn, u"left1"_s);
        auto *list = new QLineEdit(left);
        list->setObjectName(u"clickOnly"_s);
        list->setFocusPolicy(Qt::ClickFocus);
        leftColumn->addWidget(list);
        field(left, leftColumn, u"left2"_s);
        columns->addWidget(left);
        columns->addWidget(right);
        auto *bar = new QWidget(&area);
        auto *row = new QHBoxLayout(bar);
        field(bar, row, u"bar1"_s);
        field(bar, row, u"bar2"_s);
        column->addWidget(bar);
        column->addWidget(body);
        area.resize(600, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        QStringList forward;
        QWidget *at = nullptr;
        for (int i = 0; i < 7; ++i) {
            at = keyboardreach::nextInReadingOrder(&area, at, true);
            QVERIFY(at);
            forward << at->objectName();
        }
        QCOMPARE(forward,
                 QStringList({ u"bar1"_s, u"bar2"_s, u"left1"_s, u"left2"_s, u"right1"_s, u"right2"_s, u"bar1"_s }));
        QCOMPARE(keyboardreach::nextInReadingOrder(&area, at, false)->objectName(), u"right2"_s);
        // From a control Tab does not stop at (a list that takes the focus by a click), on to the next one.
        QCOMPARE(keyboardreach::nextInReadingOrder(&area, list, true)->objectName(), u"left2"_s);
        QCOMPARE(keyboardreach::nextInReadingOrder(&area, list, false)->objectName(), u"left1"_s);
    }

    // A dialog's own button answers Enter while it has the focus, not the dialog's first automatic default;
    // a control made reachable does not take the focus on a click.
    void focusedDialogButtonTakesItsEnter()
    {
        QDialog dialog;
        auto *column = new QVBoxLayout(&dialog);
        auto *other = new QPushButton(u"Show advanced options"_s, &dialog);
        column->addWidget(other);
        int pressed = 0;
        auto *mine = new CustomFilledButton(
            u"Add Remote"_s, [&pressed] { ++pressed; }, true, &dialog);
        column->addWidget(mine);
        QSignalSpy others(other, &QPushButton::clicked);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        mine->setFocus();
        QTest::keyClick(mine, Qt::Key_Return);
        QTest::keyClick(mine, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(pressed, 2);
        QCOMPARE(others.count(), 0);
        QVERIFY(dialog.isVisible());

        QWidget painted(&dialog);
        int activated = 0;
        keyboardreach::makeReachable(&painted, [&activated] { ++activated; });
        QCOMPARE(painted.focusPolicy(), Qt::TabFocus);
        QVERIFY(keyboardreach::activate(&painted));
        painted.setEnabled(false);
        QVERIFY(!keyboardreach::activate(&painted));
        QCOMPARE(activated, 1);
    }

    // The question before a drop copies on Enter: its confirming answer is the default.
    void dropQuestionConfirmsOnEnter_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }

    void dropQuestionConfirmsOnEnter()
    {
        QFETCH(bool, move);
        FileItem item;
        item.Name = u"report.txt"_s;
        item.Path = u"report.txt"_s;
        std::unique_ptr<QDialog> question(explorerdialogs::makeDropConfirmDialog({ item }, move, u"Backup"_s, nullptr));
        auto *ok = question->findChild<QPushButton *>(u"okButton"_s);
        QVERIFY(ok);
        QVERIFY(ok->isDefault());
        question->show();
        QVERIFY(QTest::qWaitForWindowActive(question.get()));
        QTest::keyClick(question.get(), Qt::Key_Return);
        QTRY_VERIFY(!question->isVisible());
        QCOMPARE(question->result(), int(QDialog::Accepted));
    }

    // A provider tile is chosen with Enter or Space (the tile of the catalogue's own backend, which opens its
    // sign-in); the remote form opens with the focus in the remote's name.
    void providerTileAnswersItsKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void providerTileAnswersItsKeys()
    {
        QFETCH(int, key);
        QWidget host;
        host.resize(1000, 620);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        NewRemoteDialog *dialog = NewRemoteDialog::openOver(&host);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QToolButton *tile = nullptr;
        for (QToolButton *each : dialog->findChildren<QToolButton *>()) {
            if (each->objectName().startsWith(u"provider_"_s) && each->isVisible())
                tile = each;
        }
        QVERIFY(tile);
        QVERIFY(tile->focusPolicy() & Qt::TabFocus);
        tile->setFocus(Qt::TabFocusReason);
        QVERIFY(tile->hasFocus());
        const qsizetype before = dialogseam::openedDialogs().size();
        dialogseam::queueDialogAction(dialogseam::dismiss());
        QTest::keyClick(tile, Qt::Key(key));
        QTRY_COMPARE(dialogseam::openedDialogs().size(), before + 1);
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        dialog->close();

        RemoteAddDialog form({}, &host);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_COMPARE(focusName(), u"remoteNameField"_s);
    }

    // A new user's first steps with the keyboard alone, on the menu bar over a real rclone: a remote made
    // through the catalogue and its form (F10, the arrows, Enter, typing, Tab), the catalogue closed by Escape,
    // and a job made in the job editor from the add-job menu and saved by Enter step after step.
    void aRemoteAndAJobByKeysAlone()
    {
        m_world.reset();
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY(m_world->isReady());
        runTask(Providers::instance().init(), 60000);
        QVERIFY(!Providers::instance().providers().isEmpty());
        // Lower-case, so that it is typed without a shift key.
        const QString target
            = QDir::temp().filePath(u"kbjourney"_s + QString::number(QCoreApplication::applicationPid()));
        QVERIFY(QDir().mkpath(target));
        const auto removeTarget = qScopeGuard([target] { QDir(target).removeRecursively(); });

        // The panels' place shows the new remote, as the explorer does once it is opened.
        QVERIFY(QDir(target).mkpath(u"src"_s) && QDir(target).mkpath(u"dst"_s));
        FakeExplorerPanel left(0, PanelLocation { u"mydata"_s, u"src"_s });
        FakeExplorerPanel right(1, PanelLocation { u"mydata"_s, u"dst"_s });
        MainMenuBar *bar = makePage();
        QVERIFY(pageActive());
        m_page->findChild<QLineEdit *>(u"before"_s)->setFocus();

        // F10, Right to the Remote tab, Enter opens its ribbon, Down goes to New Remote, Enter opens it.
        typeKey(Qt::Key_F10, xkF10);
        QTRY_COMPARE(focusName(), u"menuTab0"_s);
        addRemoteByKeys(bar, target);

        // Back in the bar: Left to Home, Enter, then over Sync, Copy and Compare to Add Job; its menu's first
        // entry opens the job editor in the job's name; Enter goes from step to step and saves on the last.
        if (!keyboardDesktop)
            QApplication::setActiveWindow(m_page.get());
        QTRY_VERIFY(m_page->isActiveWindow());
        // The focus is back on New Remote; F10 in the bar leaves it for where the keyboard came from, and
        // F10 again comes back to the selected group's tab.
        QTRY_COMPARE(focusName(), u"menuButton_newRemote"_s);
        typeKey(Qt::Key_F10, xkF10);
        QTRY_COMPARE(focusName(), u"before"_s);
        typeKey(Qt::Key_F10, xkF10);
        QTRY_COMPARE(focusName(), u"menuTab1"_s);
        typeKey(Qt::Key_Left, xkLeft);
        QTRY_COMPARE(focusName(), u"menuTab0"_s);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_COMPARE(bar->state().selectedMenuIndex, int(MenuBarState::home));
        QCoreApplication::processEvents();
        typeKey(Qt::Key_Down, xkDown);
        openNewJobByKeys();
        JobDialog *editor = shownWindow<JobDialog>();
        QTRY_COMPARE(focusName(), u"jobNameField"_s);
        const QList<int> steps = editor->state().shownSteps();
        for (qsizetype i = 1; i < steps.size(); ++i) {
            typeKey(Qt::Key_Return, xkReturn);
            QTRY_COMPARE(editor->state().currentStep(), steps.at(i));
        }
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow<JobDialog>(), 20000);
        const std::optional<DbResult<QList<Job>>> jobs = runTask(Job::getAll());
        QVERIFY(jobs && jobs->ok());
        QCOMPARE(jobs->value().size(), 1);
    }

    // The drop-downs of the settings dialog are Tab stops that show their focus in both themes: the language
    // selector, reached by Tab from the dialog's start, paints a mark around it, at least a line round its
    // edge, at 3:1 or more against how it looks without the focus.
    void settingsDropDownShowsItsFocus_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void settingsDropDownShowsItsFocus()
    {
        QFETCH(bool, dark);
        Vantrel root(&m_world->preferences());
        installGuiHooks(&root);
        SettingsController::instance().updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        const auto light = qScopeGuard([] { SettingsController::instance().updateThemeMode(ThemeMode::light); });
        root.resize(900, 600);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        SettingsDialog *dialog = SettingsDialog::open(&root);
        QVERIFY(dialog);
        const QPointer<SettingsDialog> guard(dialog);
        const auto closeIt = qScopeGuard([guard] { delete guard.data(); });
        QVERIFY(QTest::qWaitForWindowActive(dialog, 10000));
        auto *field = dialog->findChild<DropdownFormField *>(u"language"_s);
        QVERIFY(field);
        QComboBox *combo = field->comboBox();
        for (int i = 0; i < 30 && !combo->hasFocus(); ++i) {
            const QWidget *before = QApplication::focusWidget();
            typeKey(Qt::Key_Tab, xkTab);
            (void)QTest::qWaitFor([before] { return QApplication::focusWidget() != before; }, 5000);
        }
        QVERIFY2(combo->hasFocus(), qPrintable(u"the focus stops in "_s + focusName()));
        // The style paints the focus on its next round.
        const QRect area = QRect(combo->mapTo(dialog, QPoint(0, 0)), combo->size()).adjusted(-4, -4, 4, 4);
        QImage focused;
        QTRY_VERIFY(!(focused = dialog->grab(area).toImage()).isNull());
        // On to the next stop: the same place without the focus.
        typeKey(Qt::Key_Tab, xkTab);
        QTRY_VERIFY(!combo->hasFocus());
        QImage unfocused = dialog->grab(area).toImage();
        QCOMPARE(unfocused.size(), focused.size());
        const auto marked = [&] {
            int count = 0;
            for (int y = 0; y < focused.height(); ++y) {
                for (int x = 0; x < focused.width(); ++x) {
                    if (colourContrast(QColor(focused.pixel(x, y)), QColor(unfocused.pixel(x, y))) >= 3)
                        ++count;
                }
            }
            return count;
        };
        const int least = combo->width() + combo->height();
        const int count = marked();
        if (const QString shots = lookshots::folder(); !shots.isEmpty()) {
            const QString name = u"settingsLanguageFocus-"_s + (dark ? u"dark"_s : u"light"_s);
            focused.save(shots + u'/' + name + u".png"_s);
            unfocused.save(shots + u'/' + name + u"-without.png"_s);
        }
        QVERIFY2(count >= least, qPrintable(u"%1 pixels mark the focus, %2 wanted"_s.arg(count).arg(least)));
    }

    // A working day with the keyboard alone in the whole window over a real rclone, on a desktop with a
    // window manager: a remote made from the catalogue; a folder made from the folder tree's menu (the menu
    // key); a file copied from the left panel's folder to the right one's by the ribbon's Copy; a job
    // saved, run from the Job Manager and its run seen in its History; the theme switched in the settings
    // (the window's colours follow at once); and the application ended by Ctrl+W, which quits where the
    // desktop has no tray.
    void aDayOfWorkByKeysAlone()
    {
        if (!keyboardDesktop)
            QSKIP("a journey through the window manager's focus: run with VANTREL_TEST_DESKTOP=openbox");
        m_world.reset();
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY(m_world->isReady());
        runTask(Providers::instance().init(), 60000);
        // Every dialog is shown as the user sees it and answered by keys.
        dialogseam::setTestMode({});
        TestDir source;
        TestDir destination;
        source.createFile(u"report.txt"_s, "the quarter's numbers");
        destination.createDir(u"backup"_s);
        const QString left = m_world->rclone()->aliasFor(source);
        const QString right = m_world->rclone()->aliasFor(destination);
        QVERIFY(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 20000).value_or(false));
        PreferenceStore::write(m_world->preferences(), u"tabs_0"_s, QStringList { left + u"/alias/null"_s });
        PreferenceStore::write(m_world->preferences(), u"tabs_1"_s, QStringList { right + u"/alias/null"_s });
        // The local disk tab would list "/": a connection to a system without local disks has none.
        ConnectionInfo connection = *ConnectionController::instance().selectedConnection();
        connection.setOs(u"android"_s);
        ConnectionController::instance().setSelectedConnectionOnly(connection);
        // Lower-case, so that it is typed without a shift key.
        const QString target = QDir::temp().filePath(u"kbday"_s + QString::number(QCoreApplication::applicationPid()));
        QVERIFY(QDir().mkpath(target));
        const auto removeTarget = qScopeGuard([target] { QDir(target).removeRecursively(); });

        auto root = std::make_unique<Vantrel>(&m_world->preferences());
        installGuiHooks(root.get());
        // As the application's start does: the focus comes back to the window under a dialog that closes.
        keepFocusInModalDialogs();
        auto *page = new MainPage(&m_world->preferences());
        root->setHomePage(page);
        QSignalSpy checked(page, &MainPage::connectionChecked);
        page->start();
        root->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        root->show();
        QVERIFY(QTest::qWaitForWindowActive(root.get(), 10000));
        QVERIFY(checked.wait(20000));
        QVERIFY(page->isConnectedLayout());
        auto *bar = root->findChild<MainMenuBar *>();
        QVERIFY(bar);
        const auto shownTree = [&root](int panel) -> QTreeView * {
            const QList<QWidget *> panels = MainPage::instance() ? MainPage::instance()->panels() : QList<QWidget *>();
            if (panel >= panels.size())
                return nullptr;
            for (QTreeView *tree : panels.at(panel)->findChildren<QTreeView *>(u"folderTree"_s)) {
                if (tree->isVisible() && tree->model() && tree->model()->rowCount() > 0)
                    return tree;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownTree(0) && shownTree(1), 20000);

        // A remote: F10, Right to the Remote tab, Enter, Down to New Remote, Enter; the catalogue and the form.
        typeKey(Qt::Key_F10, xkF10);
        QTRY_COMPARE(focusName(), u"menuTab0"_s);
        addRemoteByKeys(bar, target);
        QTRY_VERIFY_WITH_TIMEOUT(root->isActiveWindow(), 10000);

        // A folder: Tab from the bar into the left panel's folder tree, the menu key, New Folder, a name, Enter.
        QTreeView *tree = shownTree(0);
        QVERIFY(tree);
        {
            QStringList walked;
            for (int i = 0; i < 40 && QApplication::focusWidget() != tree; ++i) {
                const QWidget *before = QApplication::focusWidget();
                typeKey(Qt::Key_Tab, xkTab);
                (void)QTest::qWaitFor([before] { return QApplication::focusWidget() != before; }, 5000);
                walked << focusName();
            }
            QVERIFY2(tree->hasFocus(), qPrintable(u"Tab went over "_s + walked.join(u", "_s)));
        }
        QTRY_VERIFY(tree->currentIndex().isValid());
        lookshots::take(tree, lookshots::folder(), u"dayOfWork-folderTreeFocus"_s);
        // The menu runs a loop of its own until it closes: its keys are typed from within that loop.
        const QString newFolder = AppLocalizations::of(root.get())->newFolder();
        bool chosen = false;
        whenShown(
            [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
            [&chosen, newFolder] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                qsizetype at = -1;
                for (qsizetype i = 0; i < menu->actions().size(); ++i) {
                    if (menu->actions().at(i)->text() == newFolder)
                        at = i;
                }
                if (at < 0) {
                    typeKey(Qt::Key_Escape, xkEscape);
                    return;
                }
                for (qsizetype i = 0; i <= at; ++i)
                    typeKey(Qt::Key_Down, xkDown);
                if (!QTest::qWaitFor(
                        [menu, newFolder] { return menu->activeAction() && menu->activeAction()->text() == newFolder; },
                        5000)) {
                    typeKey(Qt::Key_Escape, xkEscape);
                    return;
                }
                chosen = true;
                typeKey(Qt::Key_Return, xkReturn);
            });
        typeKey(Qt::Key_Menu, xkMenu);
        QTRY_VERIFY2_WITH_TIMEOUT(chosen, "the tree's menu opens on the menu key and has New Folder", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLineEdit *>(QApplication::focusWidget()), 10000);
        typeText(u"reports"_s);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(source.exists(u"reports"_s), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(root->isActiveWindow(), 10000);

        // A file copied from the left panel's folder to the right one's: F10, Home, Down to Sync, Tab to
        // Copy, Enter; the editor holds both panels' folders; Enter goes from step to step, Tab to Run.
        openGroupByKeys(bar, MenuBarState::home);
        QTRY_COMPARE(focusName(), u"menuButton_sync"_s);
        QCOMPARE(tabWalk(u"menuButton_copy"_s, 2), QStringList { u"menuButton_copy"_s });
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow<JobDialog>(), 10000);
        {
            JobDialog *copy = shownWindow<JobDialog>();
            QTRY_VERIFY_WITH_TIMEOUT(copy->isActiveWindow() && copy->isAncestorOf(QApplication::focusWidget()), 10000);
            const QList<int> steps = copy->state().shownSteps();
            for (qsizetype i = 1; i < steps.size(); ++i) {
                typeKey(Qt::Key_Return, xkReturn);
                QTRY_COMPARE(copy->state().currentStep(), steps.at(i));
            }
            // Enter in a field never runs: Tab goes on to Run, which takes its own Enter.
            QCOMPARE(tabWalk(u"runButton"_s, 30).last(), u"runButton"_s);
            typeKey(Qt::Key_Return, xkReturn);
        }
        QTRY_VERIFY_WITH_TIMEOUT(destination.exists(u"report.txt"_s), 30000);
        QCOMPARE(destination.readFile(u"report.txt"_s), QByteArray("the quarter's numbers"));
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow<JobDialog>(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(root->isActiveWindow(), 10000);

        // A job saved from Add Job, then run from the Job Manager: Tab to the job list, Enter chooses the
        // job, Tab to Run, Enter; the run ends with the new file in the destination.
        source.createFile(u"later.txt"_s, "written after the copy");
        openGroupByKeys(bar, MenuBarState::home);
        openNewJobByKeys();
        {
            JobDialog *editor = shownWindow<JobDialog>();
            QTRY_COMPARE(focusName(), u"jobNameField"_s);
            typeText(u"daily"_s);
            // Enter on the name goes to the storage step, whose first stop is the source's Select: each end
            // is chosen in the folder picker, its remote by the arrows in the remote list, Enter keeps it.
            typeKey(Qt::Key_Return, xkReturn);
            QTRY_COMPARE(editor->state().currentStep(), int(JobEditorState::storageStep));
            QTRY_COMPARE(focusName(), u"sourceRowSelect"_s);
            pickRemoteByKeys(left);
            QTRY_VERIFY_WITH_TIMEOUT(editor->isActiveWindow(), 10000);
            QTRY_COMPARE(editor->state().config.source.value_or(QString()), left);
            // Tab goes round the editor to the destination's Select from wherever the focus came back to.
            QTRY_VERIFY_WITH_TIMEOUT(editor->isAncestorOf(QApplication::focusWidget()), 10000);
            const QStringList toTarget = tabWalk(u"destinationRowSelect"_s, 30);
            QVERIFY2(toTarget.last() == u"destinationRowSelect"_s, qPrintable(toTarget.join(u", "_s)));
            // A sync to a remote's root is refused: into its folder.
            pickRemoteByKeys(right, true);
            QTRY_VERIFY_WITH_TIMEOUT(editor->isActiveWindow(), 10000);
            QTRY_COMPARE(editor->state().config.target.value_or(QString()), right);
            QCOMPARE(editor->state().config.targetPath, u"backup"_s);
            QTRY_VERIFY_WITH_TIMEOUT(editor->isAncestorOf(QApplication::focusWidget()), 10000);
            // On to Next, then Enter from step to step; on the last step Enter saves.
            const QStringList toNext = tabWalk(u"nextButton"_s, 30);
            QVERIFY2(toNext.last() == u"nextButton"_s, qPrintable(toNext.join(u", "_s)));
            const QList<int> steps = editor->state().shownSteps();
            for (qsizetype i = steps.indexOf(editor->state().currentStep()) + 1; i < steps.size(); ++i) {
                QTRY_VERIFY(editor->isAncestorOf(QApplication::focusWidget()));
                typeKey(Qt::Key_Return, xkReturn);
                QTRY_VERIFY2(editor->state().currentStep() == steps.at(i),
                             qPrintable(u"step "_s + QString::number(editor->state().currentStep())
                                        + u", the focus in "_s + focusName()));
            }
            typeKey(Qt::Key_Return, xkReturn);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow<JobDialog>(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(root->isActiveWindow(), 10000);
        QTRY_COMPARE(focusName(), u"menuButton_addJob"_s);
        typeKey(Qt::Key_Tab, xkTab);
        QTRY_COMPARE(focusName(), u"menuButton_jobManager"_s);
        typeKey(Qt::Key_Return, xkReturn);
        QPointer<JobManager> manager;
        QTRY_VERIFY_WITH_TIMEOUT((manager = root->findChild<JobManager *>())
                                     || (manager =
                                             [] {
                                                 for (QWidget *window : QApplication::topLevelWidgets()) {
                                                     if (auto *found = window->findChild<JobManager *>();
                                                         found && found->isVisible())
                                                         return found;
                                                 }
                                                 return static_cast<JobManager *>(nullptr);
                                             }()),
                                 10000);
        auto *list = manager->findChild<QTableView *>(u"jobList"_s);
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() && list->model()->rowCount() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(manager->window()->isActiveWindow(), 10000);
        {
            QStringList walked;
            for (int i = 0; i < 20 && !list->hasFocus(); ++i) {
                const QWidget *before = QApplication::focusWidget();
                typeKey(Qt::Key_Tab, xkTab);
                (void)QTest::qWaitFor([before] { return QApplication::focusWidget() != before; }, 5000);
                walked << focusName();
            }
            QVERIFY2(list->hasFocus(), qPrintable(u"Tab went over "_s + walked.join(u", "_s)));
        }
        QTRY_VERIFY(list->currentIndex().isValid());
        typeKey(Qt::Key_Return, xkReturn);
        auto *run = manager->findChild<QPushButton *>(u"run"_s);
        QVERIFY(run);
        QTRY_VERIFY(run->isEnabled());
        {
            QStringList walked;
            for (int i = 0; i < 20 && !run->hasFocus(); ++i) {
                const QWidget *before = QApplication::focusWidget();
                typeKey(Qt::Key_Tab, xkTab);
                (void)QTest::qWaitFor([before] { return QApplication::focusWidget() != before; }, 5000);
                walked << focusName();
            }
            QVERIFY2(run->hasFocus(), qPrintable(u"Tab went over "_s + walked.join(u", "_s)));
        }
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(destination.exists(u"backup/later.txt"_s), 60000);
        QCOMPARE(destination.readFile(u"backup/report.txt"_s), QByteArray("the quarter's numbers"));

        // Its History: Run closed the Job Manager and the focus is back on its button; Enter opens it again,
        // Tab goes to the job list, Right to the History column, Enter; the run is its row. Escape closes
        // the History and then the Job Manager.
        QTRY_VERIFY_WITH_TIMEOUT(!manager || !manager->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(root->isActiveWindow(), 10000);
        QTRY_COMPARE(focusName(), u"menuButton_jobManager"_s);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT((manager =
                                      [] {
                                          for (QWidget *window : QApplication::topLevelWidgets()) {
                                              if (auto *found = window->findChild<JobManager *>();
                                                  found && found->isVisible())
                                                  return found;
                                          }
                                          return static_cast<JobManager *>(nullptr);
                                      }()),
                                 10000);
        list = manager->findChild<QTableView *>(u"jobList"_s);
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() && list->model()->rowCount() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(manager->window()->isActiveWindow(), 10000);
        for (int i = 0; i < 20 && !list->hasFocus(); ++i) {
            const QWidget *before = QApplication::focusWidget();
            typeKey(Qt::Key_Tab, xkTab);
            (void)QTest::qWaitFor([before] { return QApplication::focusWidget() != before; }, 5000);
        }
        QVERIFY2(list->hasFocus(), qPrintable(focusName()));
        QTRY_VERIFY(list->currentIndex().isValid());
        for (int i = 0; i < JobManagerModel::count && list->currentIndex().column() < JobManagerModel::history; ++i) {
            const int before = list->currentIndex().column();
            typeKey(Qt::Key_Right, xkRight);
            QTRY_VERIFY(list->currentIndex().column() != before);
        }
        QCOMPARE(list->currentIndex().column(), int(JobManagerModel::history));
        typeKey(Qt::Key_Return, xkReturn);
        QTableView *runs = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&runs] {
                for (QWidget *window : QApplication::topLevelWidgets()) {
                    auto *history = window->findChild<JobHistoryDlg *>();
                    if (!window->isVisible() || !history)
                        continue;
                    for (QTableView *table : history->findChildren<QTableView *>()) {
                        if (table->isVisible() && table->model() && table->model()->rowCount() > 0)
                            runs = table;
                    }
                }
                return runs != nullptr;
            }(),
            30000);
        // The window manager gives the new window the keyboard in its own time; a key typed before goes elsewhere.
        if (!QTest::qWaitFor([&runs] { return runs->window()->isActiveWindow(); }, 10000))
            QFAIL(qPrintable(u"the History is not the active window; the focus is in "_s + focusName()));
        typeKey(Qt::Key_Escape, xkEscape);
        QTRY_VERIFY_WITH_TIMEOUT(!runs->isVisible(), 10000);
        if (!QTest::qWaitFor([&manager] { return manager->window()->isActiveWindow(); }, 10000))
            QFAIL(
                qPrintable(u"the Job Manager is not active again after its History; the focus is in "_s + focusName()));
        typeKey(Qt::Key_Escape, xkEscape);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(root->isActiveWindow(), 10000);

        // The theme: F10, Right to Settings, Down, Tab to General Settings, Enter; Right on the dialog's tab bar
        // to Interface, Tab to Dark mode, Space; the window's colours are the dark theme's at once.
        const QColor lightWindow = root->palette().color(QPalette::Window);
        openGroupByKeys(bar, MenuBarState::settings);
        QTRY_COMPARE(focusName(), u"menuButton_rcloneConnections"_s);
        typeKey(Qt::Key_Tab, xkTab);
        QTRY_COMPARE(focusName(), u"menuButton_generalSettings"_s);
        typeKey(Qt::Key_Return, xkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow<SettingsDialog>(), 10000);
        SettingsDialog *settings = shownWindow<SettingsDialog>();
        QTRY_VERIFY_WITH_TIMEOUT(settings->isActiveWindow(), 10000);
        QAbstractButton *darkMode = nullptr;
        {
            QStringList walked;
            for (int i = 0; i < 60; ++i) {
                QWidget *focus = QApplication::focusWidget();
                if (auto *button = qobject_cast<QAbstractButton *>(focus); button && button->isCheckable()
                    && button->parentWidget() && button->parentWidget()->objectName() == u"darkMode"_s) {
                    darkMode = button;
                    break;
                }
                if (qobject_cast<QTabBar *>(focus) && qobject_cast<QTabBar *>(focus)->currentIndex() == 0)
                    typeKey(Qt::Key_Right, xkRight);
                else
                    typeKey(Qt::Key_Tab, xkTab);
                (void)QTest::qWaitFor([focus] { return QApplication::focusWidget() != focus; }, 2000);
                walked << focusName();
            }
            QVERIFY2(darkMode, qPrintable(u"Tab went over "_s + walked.join(u", "_s)));
        }
        typeKey(Qt::Key_Space, xkSpace);
        QTRY_VERIFY(AppTheme::current().isDark());
        QTRY_VERIFY(root->palette().color(QPalette::Window) != lightWindow);
        QVERIFY(root->palette().color(QPalette::Window).lightnessF() < 0.5);
        lookshots::take(root.get(), lookshots::folder(), u"dayOfWork-dark"_s);
        typeKey(Qt::Key_Escape, xkEscape);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow<SettingsDialog>(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(root->isActiveWindow(), 10000);

        // The end of the day: Ctrl+W closes the main window, which quits where the desktop has no tray. The
        // quit ends the application's event loop with 0.
        UsageDataCollector::instance().resetForTest();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QTimer::singleShot(0, root.get(), [] { typeControl(Qt::Key_W, 'w'); });
        QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        bool quitSequence = false;
        for (const QByteArray &record : UsageDataCollector::instance().bufferedEvents())
            quitSequence = quitSequence
                || QJsonDocument::fromJson(record).object().value(u"event"_s).toString()
                    == u"on_process_main_app_quit"_s;
        QVERIFY(quitSequence);
    }

    // Every step of the job editor stays whole within the screen's room, its buttons included, scrolling
    // where it must; it opens with the focus in the job's name.
    void jobEditorStepsStayWholeOnTheScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<JobDialogMode>("mode");
        for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s }) {
            QTest::addRow("%s add", qPrintable(language)) << language << JobDialogMode::add;
            QTest::addRow("%s run once", qPrintable(language)) << language << JobDialogMode::oneTime;
        }
    }

    void jobEditorStepsStayWholeOnTheScreen()
    {
        QFETCH(QString, language);
        QFETCH(JobDialogMode, mode);
        Vantrel root(&m_world->preferences());
        installGuiHooks(&root);
        registerAppFonts();
        InterfaceLanguage::instance().setLocale(language);
        root.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        JobDialog *dialog = JobDialog::show(&root, mode, JobDialogType::sync);
        QVERIFY(dialog);
        const QPointer<JobDialog> guard(dialog);
        const auto closeIt = qScopeGuard([guard] { delete guard.data(); });
        dialog->state().config.source = u"/"_s;
        dialog->state().config.sourcePath = u"/home/me/Photos"_s;
        dialog->state().config.target = u"/"_s;
        dialog->state().config.targetPath = u"/home/me/Backup"_s;
        // A schedule on: its page at its fullest, the runs' preview below the fields.
        dialog->state().config.enableScheduling = true;
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QRect screen = dialog->screen()->availableGeometry();
        QStringList problems;
        if (mode == JobDialogMode::add && !QTest::qWaitFor([] { return focusName() == u"jobNameField"_s; }, 5000))
            problems << u"the focus is in "_s + focusName() + u", not in the name"_s;
        for (const int step : dialog->state().shownSteps()) {
            dialog->state().goTo(step);
            dialog->rebuild();
            // The layout takes the page's size at its next round.
            QApplication::processEvents();
            QApplication::processEvents();
            const QString where = language + u" step "_s + QString::number(step) + u": "_s;
            // The window manager places and sizes the dialog again after its page changed.
            const auto inside = [&] {
                const QRect frame = dialog->frameGeometry();
                return screen.contains(frame);
            };
            if (!QTest::qWaitFor(inside, keyboardDesktop ? testtime::scaledMs(10000) : 500)) {
                const QRect frame = dialog->frameGeometry();
                problems << where
                        + u"the dialog %1x%2 at %3,%4 leaves the screen %5x%6"_s.arg(frame.width())
                              .arg(frame.height())
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(screen.width())
                              .arg(screen.height());
            }
            for (const QString &name : { u"cancelButton"_s, u"previousButton"_s, u"dryRunButton"_s, u"nextButton"_s,
                                         u"saveButton"_s, u"runButton"_s }) {
                for (QPushButton *button : dialog->findChildren<QPushButton *>(name)) {
                    if (!button->isVisible())
                        continue;
                    const QRect on(button->mapToGlobal(QPoint(0, 0)), button->size());
                    if (!screen.contains(on)
                        || !dialog->rect().contains(QRect(button->mapTo(dialog, QPoint()), button->size())))
                        problems << where + name + u" is outside"_s;
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"; "_s)));
    }
};

// With VANTREL_TEST_DESKTOP=openbox the test makes its own X server and window manager before the application.
int main(int argc, char **argv)
{
    QTemporaryDir folder;
    std::unique_ptr<DesktopSession> desktop;
    if (qEnvironmentVariable("VANTREL_TEST_DESKTOP") == u"openbox"_s) {
        QSize screen(1024, 768);
        if (const QStringList size = qEnvironmentVariable("VANTREL_TEST_DESKTOP_SCREEN").split(u'x');
            size.size() == 2 && size.at(0).toInt() > 0 && size.at(1).toInt() > 0)
            screen = QSize(size.at(0).toInt(), size.at(1).toInt());
        desktop = std::make_unique<DesktopSession>(screen);
        if (!desktop->isReady()) {
            fprintf(stderr, "no desktop for the test: %s\n", qPrintable(desktop->problem()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        keyboardDesktop = desktop.get();
    } else if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        // The room a 1280 x 800 laptop at 125 % leaves the windows.
        QFile config(folder.filePath(u"screens.json"_s));
        if (config.open(QIODevice::WriteOnly))
            config.write(
                R"({"screens":[{"name":"laptop","x":0,"y":0,"width":1024,"height":640,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.fileName().toUtf8());
    }
    QApplication app(argc, argv);
    if (desktop)
        desktop->setScale(QGuiApplication::primaryScreen()->devicePixelRatio());
    QTEST_SET_MAIN_SOURCE_PATH
    tst_KeyboardReach test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KeyboardReach.moc"
