#pragma once

#include "view/menu/MenuBarState.h"

#include <QPointer>
#include <QWidget>

#include <functional>

enum class JobDialogType;
class QFont;
class QHBoxLayout;
class QSettings;
class QVariantAnimation;
class QVBoxLayout;

// The ribbon at the top of the main window: a strip of four group tabs (Home, Remote, Settings, Help)
// over the selected group's ribbon of large buttons, which can be pinned open or folded away (see
// MenuBarState). The pin is kept in the preference "isMenuVisible"; a bar made again for the same main
// page (the page rebuilds its layout) goes on in the state the previous one had.
//
// Each button runs the close step, logs its usage event and opens its dialog; dialogs that other views
// (the connection manager over the main page). Controls are named for
// tests: tabs "menuTab<N>", the ribbon "ribbon<N>", buttons "menuButton_<name>", the pin "menuPinButton",
// the blank stretch "ribbonBlank", the add-job menu "addJobMenu". Every tab and button is a Tab stop in
// reading order that Enter or Space activates.
class MainMenuBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int stripHeight = 30;
    static constexpr int ribbonHeight = 52;
    static constexpr int animationMs = 200;

    MainMenuBar(int panelCount, std::function<void()> onTogglePanelCount, std::function<void()> onToggleExplorerLayout,
                QSettings *preferences, QWidget *parent = nullptr);

    const MenuBarState &state() const { return m_state; }
    int panelCount() const { return m_panelCount; }
    // The ribbon shown (being shown), or none.
    QWidget *ribbon() const { return m_ribbon; }

    void selectMenu(int index);
    void toggleMenuVisibility();
    // A click on the blank stretch of the ribbon.
    void closeStep();

    // The width of a text on one line at size 12, weight 700.
    static int calculateTextWidth(const QString &text, const QFont &base);

    // The letters that Alt with them selects each group, for the titles in order: the first Latin letter of
    // each title that an earlier title has not taken; a title without one (Japanese) takes the letter of
    // the English title at its place.
    static QList<QChar> mnemonics(const QStringList &titles);
    // The keyboard's way into the bar (F10, or Alt with a group's letter): the focus goes to the group's tab,
    // and the group is selected (its ribbon opens) when a letter chose it. Escape in the bar gives the
    // focus back to where it was.
    void focusMenu(int index, bool select);
    // Every Tab stop of the bar in reading order: the tabs, the ribbon's buttons, the pin.
    QList<QWidget *> tabStops() const;
    // The tab of the group, or none.
    QWidget *tabAt(int index) const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setState(const MenuBarState &next);
    void rebuildStrip();
    void rebuildRibbon(bool animate);
    void animateArea(bool opening);
    QWidget *buildRibbon(int group);
    QWidget *buildMenuToggleButton(QWidget *parent);
    QWidget *addButton(QHBoxLayout *row, QWidget *parent, const QString &name, const QString &icon,
                       const QString &label, std::function<void()> action, bool highlighted = false,
                       bool rotateIcon = false);
    void addSeparator(QHBoxLayout *row, QWidget *parent);
    QWidget *buildAddJobButton(QWidget *parent);
    void clickable(QWidget *widget);
    // The close step, then the action.
    std::function<void()> act(std::function<void()> action);

    void openAddJobMenu(QWidget *face);
    void addJob(const QString &type);
    void openJobDialog(JobDialogType type);
    void checkForUpdates();
    void setupShortcuts();
    void placeTabStops();
    void showMnemonics(bool shown);
    void keyOnTab(int index, int key);

    int m_panelCount;
    std::function<void()> m_onTogglePanelCount;
    std::function<void()> m_onToggleExplorerLayout;
    QSettings *m_preferences;
    MenuBarState m_state;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_tabs = nullptr;
    QWidget *m_area = nullptr;
    QVBoxLayout *m_areaLayout = nullptr;
    QPointer<QWidget> m_ribbon;
    int m_ribbonGroup = MenuBarState::none;
    QVariantAnimation *m_animation = nullptr;
    QPointer<QWidget> m_focusBeforeMenu;
    bool m_mnemonicsShown = false;
};
