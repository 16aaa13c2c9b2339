/*
 * Checks how the application's shared widgets look and how they answer the pointer and the
 * keyboard. Plain rules are tested through functions that take sizes, indexes or a theme and need
 * no window. The other cases build the real widget, send it events, and read its state or a
 * picture grabbed from it. Theme, interface language and log are shared by the whole process, so
 * they are put back between cases; otherwise a later case would start from another state. Where a
 * dialog runs inside the tested call, the steps to take in it are queued first and the call is
 * started after that.
 */
#include "l10n/InterfaceLanguage.h"
#include "model/FileItem.h"
#include "support/LookShots.h"
#include "support/PaintedContrast.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/AppLog.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/CustomIconButton.h"
#include "view/components/CustomMainMenuButton.h"
#include "view/components/CustomMenuItem.h"
#include "view/components/CustomTabItem.h"
#include "view/components/DatePickerField.h"
#include "view/components/DialogSeam.h"
#include "view/components/DraggableDialog.h"
#include "view/components/FileDisplay.h"
#include "view/components/HoverTooltip.h"
#include "view/components/LogView.h"
#include "view/components/MeasurableWidget.h"
#include "view/components/ReadableColour.h"
#include "view/components/SnackBar.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The margins of the layout that holds the dialog's content, as laid out.
QMargins paddingAroundContent(const QDialog &dialog, QWidget *content)
{
    // Searches one level down: the content must sit directly in a layout that is itself an item of
    // the dialog's outer layout.
    QLayout *outer = dialog.layout();
    for (int i = 0; outer && i < outer->count(); ++i) {
        // For an item that holds a widget or a spacer, layout() is null, so those are passed over.
        QLayout *area = outer->itemAt(i)->layout();
        if (area && area->indexOf(content) >= 0)
            return area->contentsMargins();
    }
    // Reached when the dialog has no layout or the content is not found. The zero margins match no
    // expected row, so the comparison fails instead of passing by accident.
    return {};
}

// The theme of that brightness until the guard ends, then the light one the other cases start from.
[[nodiscard]] auto themeUntilTheEnd(Global::Brightness brightness)
{
    // The result has to be kept in a local: a guard that is dropped runs at once, and the case
    // would then measure the light theme whatever brightness it asked for.
    applyAppTheme(createTheme(0xFF2196F3, brightness, QLocale()));
    return qScopeGuard([] { applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale())); });
}

} // namespace

// Qt Test calls the private slots as cases. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row and takes its values with QFETCH by column
// name, so the names and types in the two must agree.
class tst_LookComponents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each case and each data row, also after a failed check has left the
    // function early. Cases that apply the dark theme and do not undo it themselves, such as
    // tabWidthAndClose, rely on it.
    void cleanup() { applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale())); }

    void customDialogPadding_data()
    {
        QTest::addColumn<std::optional<int>>("vertical");
        QTest::addColumn<QMargins>("padding");
        // An empty optional asks for the dialog's own vertical padding, 25. The second row shows
        // that a given value replaces top and bottom alike and leaves the 28 at the sides.
        QTest::newRow("default") << std::optional<int>() << QMargins(28, 25, 28, 25);
        QTest::newRow("15") << std::optional<int>(15) << QMargins(28, 15, 28, 15);
    }

    void customDialogPadding()
    {
        QFETCH(std::optional<int>, vertical);
        QFETCH(QMargins, padding);
        // Made without a parent: putting it in a layout of the dialog makes the dialog its owner,
        // so it is not deleted here.
        auto *content = new QLabel(u"C"_s);
        CustomDialog dialog(CustomDialog::titleLabel(u"T"_s), content, {}, vertical);
        QCOMPARE(paddingAroundContent(dialog, content), padding);
    }

    void draggablePlacement_data()
    {
        QTest::addColumn<QSize>("host");
        QTest::addColumn<QSize>("nominal");
        QTest::addColumn<QPoint>("placed");
        // The expected point is the centred one moved 70 left and 110 up: (1920 - 800) / 2 - 70 =
        // 490 and (1080 - 610) / 2 - 110 = 125. The job manager row follows the same sum: 390 - 70
        // = 320 and 340 - 110 = 230.
        QTest::newRow("job editor on 1920x1080") << QSize(1920, 1080) << QSize(800, 610) << QPoint(490, 125);
        QTest::newRow("job manager on 1920x1080") << QSize(1920, 1080) << QSize(1140, 400) << QPoint(320, 230);
        // (900 - 800) / 2 - 70 = -20. The function gives the negative value back as it is;
        // bringing the dialog into view is left to the code that shows it, which the next cases
        // test on a real dialog.
        QTest::newRow("narrow host: off the left edge") << QSize(900, 1080) << QSize(800, 610) << QPoint(-20, 125);
    }

    void draggablePlacement()
    {
        QFETCH(QSize, host);
        QFETCH(QSize, nominal);
        QFETCH(QPoint, placed);
        QCOMPARE(DraggableDialog::firstPlacement(host, nominal.width(), nominal.height()), placed);
    }

    // Over a host narrower than the width the first placement counts on (the job manager's 1140 on a
    // 1024-pixel screen), the dialog opens in the middle of the host, not against its left edge; where the
    // host has the room, where the first placement says.
    void draggableCentredOverANarrowHost_data()
    {
        QTest::addColumn<QSize>("host");
        QTest::addColumn<int>("nominalWidth");
        QTest::addColumn<int>("bodyWidth");
        QTest::addColumn<int>("x");
        // The test's screen is 800 pixels wide.
        QTest::newRow("too narrow for the margins") << QSize(700, 500) << 700 << 600 << 50;
        // The first placement would give (640 - 560) / 2 - 70 = -30. The centring goes by the real
        // body of 600, not the nominal 560: (640 - 600) / 2 = 20.
        QTest::newRow("narrower than the body") << QSize(640, 500) << 560 << 600 << 20;
        // Here the first placement holds: (800 - 500) / 2 - 70 = 80. Centred it would be 150, so
        // this row tells the two rules apart.
        QTest::newRow("room enough") << QSize(800, 500) << 500 << 500 << 80;
    }

    void draggableCentredOverANarrowHost()
    {
        QFETCH(QSize, host);
        QFETCH(int, nominalWidth);
        QFETCH(int, bodyWidth);
        QFETCH(int, x);
        QWidget window;
        window.setGeometry(QRect(QPoint(0, 0), host));
        auto *child = new QLabel(u"body"_s);
        // A fixed body size makes the dialog's width known, which the expected x depends on. It
        // may differ from the nominal width handed to the dialog.
        child->setFixedSize(bodyWidth, 300);
        DraggableDialog dialog(child, nominalWidth, 200, &window);
        dialog.show();
        // The position is read once the window is on the screen, so that whatever is placed while
        // showing has been done.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.x(), x);
    }

    // Over a host too low for the height and margins the first placement counts on (the job editor on a
    // 1024 x 768 screen), the dialog opens in the host's middle, not at its top and left of its middle.
    void draggableCentredOverALowHost()
    {
        QWidget window;
        window.setGeometry(0, 0, 760, 560);
        auto *child = new QLabel(u"body"_s);
        child->setFixedSize(500, 300);
        // The first placement would give x = (760 - 500) / 2 - 70 = 60, which fits, but y = (560 -
        // 400) / 2 - 110 = -30, which does not. Too little room in one direction is enough to
        // centre the dialog in both.
        DraggableDialog dialog(child, 500, 400, &window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Reckoned from the dialog's real size, since the nominal height of 400 is not the height
        // of the 300-pixel body.
        QCOMPARE(dialog.pos(), QPoint((760 - dialog.width()) / 2, (560 - dialog.height()) / 2));
    }

    // Placed once inside its host window, moved onto the screen where the host reaches past it; after a
    // drag the dialog stays where it was dragged, also when the host is resized, and is not clamped.
    void draggableKeepsDraggedPosition()
    {
        QWidget host;
        host.setGeometry(100, 50, 1920, 1080);
        auto *child = new QLabel(u"body"_s);
        child->setFixedSize(400, 300);
        DraggableDialog dialog(child, 800, 610, &host);
        dialog.show();
        // The offset (490, 125) is the first placement for an 800 x 610 dialog on a 1920 x 1080
        // host. With the host at (100, 50), the wanted corner is (590, 175) on the screen, before
        // placeOnScreen moves it to fit.
        const QRect wanted(host.geometry().topLeft() + QPoint(490, 125), dialog.size());
        QCOMPARE(dialog.pos(), placeOnScreen(wanted, dialog.screen()));
        QVERIFY(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
        QTest::mousePress(child, Qt::LeftButton, {}, QPoint(10, 10));
        // Built by hand to choose the global position: the local point stays at (10, 10) while the
        // global one lies 900 pixels to the left, and the dialog has to follow the global one. A
        // move event names no button of its own, hence NoButton, with the left button given as
        // held.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), child->mapToGlobal(QPointF(10, 10)) - QPointF(900, 0),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(child, &move);
        QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(10, 10));
        const QPoint dragged = dialog.pos();
        // 900 is more than the test's screen is wide, so the dialog ends beyond the left edge. A
        // clamp during the drag would show up here as a larger x.
        QCOMPARE(dragged.x(), placeOnScreen(wanted, dialog.screen()).x() - 900);
        host.resize(800, 600);
        // Showing the dialog a second time must not place it again. Together with the resized host
        // this covers both occasions on which the first placement could come back and undo the
        // drag.
        dialog.hide();
        dialog.show();
        QCOMPARE(dialog.pos(), dragged);
    }

    // The busy circle turns only while shown: a hidden one (a page not on top, a closed overlay) left the
    // animation clock waking the application sixty times a second. Shown again, it turns again.
    void busyIndicatorTurnsOnlyWhileShown()
    {
        QWidget page;
        auto *indicator = new BusyIndicator(40, 4, &page);
        // Found as a child object, so the indicator must stay the QObject parent of its animation
        // for this case to reach it.
        auto *spin = indicator->findChild<QVariantAnimation *>();
        QVERIFY(spin);
        QVERIFY(spin->state() != QAbstractAnimation::Running);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(spin->state(), QAbstractAnimation::Running);
        // Hiding the page hides the indicator without a call to its own hide(). The direct call at
        // the end covers the other way, and both must stop the animation.
        page.hide();
        QVERIFY(spin->state() != QAbstractAnimation::Running);
        page.show();
        QCOMPARE(spin->state(), QAbstractAnimation::Running);
        indicator->hide();
        QVERIFY(spin->state() != QAbstractAnimation::Running);
    }

    void disabledFilledButton()
    {
        int presses = 0;
        // The last argument makes the button disabled. The handler is still given, so a press that
        // came through would be counted.
        CustomFilledButton button(
            u"Go"_s, [&] { ++presses; }, false);
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(presses, 0);
    }

    // Hover and tap rules of the bordered icon buttons.
    void iconButtonHover()
    {
        // Shared by the first two buttons. The passive one must leave the list empty, so the
        // single true found later can only come from the disabled one.
        QList<bool> hovers;
        int taps = 0;
        {
            // Without a tap handler the button takes no part in hovering: the background stays at
            // surfaceBright, and the hover handler is not called although one is given.
            CustomIconButton passive(
                { AppIcons::icon(u"close"_s, Qt::black), {}, [&](bool h) { hovers << h; }, false });
            // Enter events are sent straight to the widget, so the result does not depend on where
            // the real pointer is.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QCoreApplication::sendEvent(&passive, &enter);
            QCOMPARE(passive.backgroundColour(), AppTheme::current().surfaceBright);
            QVERIFY(hovers.isEmpty());
        }
        // A disabled button with a tap handler still reports the hover and changes its background,
        // here to the surface colour at alpha 100, but it swallows the click.
        CustomContainerIconButton disabled(
            { AppIcons::icon(u"close"_s, Qt::black), [&] { ++taps; }, [&](bool h) { hovers << h; }, true },
            u"Delete"_s);
        disabled.show();
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&disabled, &enter);
        QCOMPARE(hovers, QList<bool> { true });
        QCOMPARE(disabled.backgroundColour(), withAlpha(AppTheme::current().surface, 100));
        QTest::mouseClick(&disabled, Qt::LeftButton);
        QCOMPARE(taps, 0);

        CustomIconButton enabled({ AppIcons::icon(u"close"_s, Qt::black), [&] { ++taps; }, {}, false });
        enabled.show();
        QCoreApplication::sendEvent(&enabled, &enter);
        QCOMPARE(enabled.backgroundColour(), AppTheme::current().primary);
        QTest::mouseClick(&enabled, Qt::LeftButton);
        QCOMPARE(taps, 1);
        // No leave event was sent, yet the background is back at its resting colour: the tap
        // itself ends the hover look.
        QCOMPARE(enabled.backgroundColour(), AppTheme::current().surfaceBright);
    }

    void menuItemSelectedIgnoresHover()
    {
        CustomMenuItem selected(u"File"_s, true, {}, 80);
        CustomMenuItem other(u"Edit"_s, false, {}, 80);
        const QColor before = selected.backgroundColour();
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&selected, &enter);
        QCoreApplication::sendEvent(&other, &enter);
        // Compared with the colour read before the event, so the case holds whatever colour a
        // selected item has. The unselected item shows that the same event does change a colour:
        // alpha 51 is a fifth of 255.
        QCOMPARE(selected.backgroundColour(), before);
        QCOMPARE(other.backgroundColour(), withAlpha(AppTheme::current().surface, 51));
    }

    void mainMenuButtonColours()
    {
        // The colours are worked out from the theme handed in, so both brightnesses can be
        // compared without applying either. The two differ in their defaults: the text is
        // onPrimary in the dark theme and onSecondary in the light one.
        const AppTheme dark = createTheme(0xFF2196F3, Global::Brightness::dark, QLocale());
        const AppTheme light = createTheme(0xFF2196F3, Global::Brightness::light, QLocale());
        const auto darkDefaults = CustomMainMenuButton::colours(dark, {});
        QCOMPARE(darkDefaults.text, dark.onPrimary);
        QCOMPARE(darkDefaults.hoverText, dark.onInverseSurface);
        QCOMPARE(darkDefaults.background, dark.surfaceBright);
        const auto lightDefaults = CustomMainMenuButton::colours(light, {});
        QCOMPARE(lightDefaults.text, light.onSecondary);
        QCOMPARE(lightDefaults.overlay, withAlpha(light.onSurface, 80));
        // Empty braces stand for a colour that is not given. The first and the fourth are given,
        // and they replace the defaults for the background and the hover text.
        const auto given = CustomMainMenuButton::colours(light, { QColor(Qt::red), {}, {}, QColor(Qt::green) });
        QCOMPARE(given.background, QColor(Qt::red));
        QCOMPARE(given.hoverText, QColor(Qt::green));
    }

    // A strip whose selected tab is 2.
    void tabShapes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("bottomLeft");
        QTest::addColumn<int>("bottomRight");
        QTest::addColumn<bool>("separator");
        QTest::newRow("0: first, no separator") << 0 << 0 << 0 << false;
        // The neighbours of the selected tab are rounded at the bottom corner that faces it: tab 1
        // on the right, tab 3 on the left, both by 11. The separator is missing on the first tab,
        // on the selected one and on the one right after it, which leaves tabs 1 and 4.
        QTest::newRow("1: rounded right, next to selected") << 1 << 0 << 11 << true;
        QTest::newRow("2: selected") << 2 << 0 << 0 << false;
        QTest::newRow("3: rounded left, no separator") << 3 << 11 << 0 << false;
        QTest::newRow("4: separator") << 4 << 0 << 0 << true;
    }

    void tabShapes()
    {
        QFETCH(int, index);
        QFETCH(int, bottomLeft);
        QFETCH(int, bottomRight);
        QFETCH(bool, separator);
        QCOMPARE(CustomTabItem::shapeFor(index, 2), (CustomTabItem::Shape { bottomLeft, bottomRight, separator }));
    }

    void tabWidthAndClose()
    {
        CustomTabItem::Options hidden;
        // A negative width means no tab at all: the item hides itself and asks for no room, so a
        // layout leaves no gap for it.
        hidden.width = -1;
        CustomTabItem none(hidden);
        QCOMPARE(none.sizeHint(), QSize(0, 0));
        QVERIFY(none.isHidden());

        int closes = 0;
        CustomTabItem::Options closable;
        closable.label = u"Documents"_s;
        closable.closable = true;
        closable.onClose = [&] { ++closes; };
        CustomTabItem tab(closable);
        auto *close = tab.findChild<QWidget *>(u"tabCloseButton"_s);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(closes, 1);
        CustomTabItem::Options plain;
        CustomTabItem noClose(plain);
        // Without the closable option the button is not created, rather than created and hidden;
        // the lookup by name would find a hidden one too.
        QVERIFY(!noClose.findChild<QWidget *>(u"tabCloseButton"_s));

        // Light: the selected tab is primary; dark: secondary.
        closable.selected = true;
        // A new item is built for each theme, so the check does not rest on a living tab following
        // a change of theme. The dark theme applied next stays until cleanup() puts the light one
        // back.
        QCOMPARE(CustomTabItem(closable).tabColour(), AppTheme::current().primary);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::dark, QLocale()));
        QCOMPARE(CustomTabItem(closable).tabColour(), AppTheme::current().secondary);
    }

    // A snack bar's text reads on its ground in every tone and theme, also inside a dialog, whose labels the
    // theme's sheet gives the dialog's text colour.
    void snackBarTextReadable_data()
    {
        QTest::addColumn<Global::Brightness>("brightness");
        QTest::addColumn<SnackBar::Tone>("tone");
        QTest::addColumn<bool>("inDialog");
        // Two themes, three tones and two kinds of host give twelve rows, each with a name of its
        // own in the report.
        for (const auto brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            const char *theme = brightness == Global::Brightness::light ? "light" : "dark";
            for (const auto &[tone, name] :
                 { std::pair { SnackBar::Tone::neutral, "neutral" }, std::pair { SnackBar::Tone::success, "success" },
                   std::pair { SnackBar::Tone::error, "error" } }) {
                QTest::addRow("%s %s in a dialog", theme, name) << brightness << tone << true;
                QTest::addRow("%s %s in a window", theme, name) << brightness << tone << false;
            }
        }
    }

    void snackBarTextReadable()
    {
        QFETCH(Global::Brightness, brightness);
        QFETCH(SnackBar::Tone, tone);
        QFETCH(bool, inDialog);
        applyAppTheme(createTheme(0xFF2196F3, brightness, QLocale()));
        // The host has to be a real QDialog in half of the rows, because a style sheet rule for
        // labels inside dialogs does not match the same label in a plain widget.
        std::unique_ptr<QWidget> host(inDialog ? new QDialog : new QWidget);
        host->resize(480, 240);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // The long duration keeps the bar from vanishing before its picture is taken.
        SnackBar::show(host.get(), u"Could not send the test message"_s, 60000, tone);
        auto *bar = host->findChild<QLabel *>(u"snackBar"_s);
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        const QImage picture = bar->grab().toImage();
        // Measured on the painted pixels and not on the theme's colours, so a style sheet that
        // overrides the text colour is noticed.
        const double ratio = paintedTextContrast(picture, picture.rect());
        QVERIFY2(ratio >= 3.0, qPrintable(u"contrast %1"_s.arg(ratio)));
    }

    // Text in the theme colour and the plain dialog buttons read at 4.5:1 in both themes, as painted: a flat button
    // (the Mount Manager's and the Mount dialog's actions, the job editor's steps, "Show advanced options"), a link, a
    // text button and a dialog button (the Settings' Close), each in a dialog of the application's frame.
    void themeColourTextReadable_data()
    {
        QTest::addColumn<Global::Brightness>("brightness");
        QTest::addColumn<QString>("kind");
        for (const auto brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            const char *theme = brightness == Global::Brightness::light ? "light" : "dark";
            for (const char *kind : { "flat button", "link", "text button", "dialog button" })
                QTest::addRow("%s %s", theme, kind) << brightness << QString::fromLatin1(kind);
        }
    }
    void themeColourTextReadable()
    {
        QFETCH(Global::Brightness, brightness);
        QFETCH(QString, kind);
        // Declared before the dialog and therefore destroyed after it: the light theme comes back
        // when the dialog is already gone.
        const auto restore = themeUntilTheEnd(brightness);
        QWidget *shown = nullptr;
        if (kind == u"link"_s) {
            auto *label = new QLabel(u"Open the mount folder"_s);
            // A style sheet matches a property when it polishes the widget, so the role is set
            // before the widget is first shown.
            label->setProperty("role", u"link"_s);
            shown = label;
        } else {
            // Both branches yield a QPushButton, and a dialog button then passes the two checks
            // below unchanged, as neither names its kind.
            auto *button = kind == u"dialog button"_s ? new CustomFilledButton(u"Close"_s, {})
                                                      : new QPushButton(u"Show advanced options"_s);
            if (kind == u"flat button"_s)
                button->setFlat(true);
            else if (kind == u"text button"_s)
                button->setProperty("role", u"textButton"_s);
            shown = button;
        }
        auto *content = new QWidget;
        auto *row = new QVBoxLayout(content);
        row->addWidget(shown);
        CustomDialog dialog(CustomDialog::titleLabel(u"Mounts"_s), content, {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The dialog's own painting under the control: a text button or a link has no background of its own.
        const QImage picture = dialog.grab(QRect(shown->mapTo(&dialog, QPoint()), shown->size())).toImage();
        const double ratio = paintedTextContrast(picture, picture.rect());
        QVERIFY2(ratio >= 4.5, qPrintable(u"contrast %1:1"_s.arg(ratio, 0, 'f', 2)));
    }

    // Every theme colour: the colour its text takes reads on every surface it is drawn on, in both themes.
    void themeColourTextReadableInEveryColour_data()
    {
        QTest::addColumn<quint32>("colour");
        for (const quint32 colour :
             { 0xFFFF9800u, 0xFF2196F3u, 0xFFF44336u, 0xFF9C27B0u, 0xFF00BCD4u, 0xFF4CAF50u, 0xFFFFEB3Bu })
            QTest::addRow("%08X", colour) << colour;
    }
    void themeColourTextReadableInEveryColour()
    {
        QFETCH(quint32, colour);
        // Pure arithmetic on the colours of the theme, with nothing applied or painted, so both
        // brightnesses fit into one row. A failure names the two colours and their ratio.
        for (const auto brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            const AppTheme theme = createTheme(colour, brightness, QLocale());
            for (const QColor &under : { theme.surface, theme.background }) {
                const double ratio = colourContrast(theme.primaryText, under);
                QVERIFY2(
                    ratio >= 4.5,
                    qPrintable(u"%1 on %2: %3:1"_s.arg(theme.primaryText.name(), under.name()).arg(ratio, 0, 'f', 2)));
            }
            // The contrast counts for an opaque button face. One with alpha below 255 mixes with
            // what lies under it, so its bare rgb value is not the colour on the screen; such a
            // face is measured as painted in themeColourTextReadable.
            QVERIFY(colourContrast(theme.onSurface, QColor(theme.dialogButtonFace.rgb())) >= 4.5
                    || theme.dialogButtonFace.alpha() < 255);
            // The keyboard's focus ring stands out on what it is drawn over (3:1 for a mark that is no text).
            for (const QColor &under : { theme.surface, theme.background }) {
                QVERIFY2(colourContrast(theme.focusRing, under) >= 3,
                         qPrintable(u"ring %1 on %2"_s.arg(theme.focusRing.name(), under.name())));
            }
        }
    }

    // The mark of the keyboard's focus on each kind of control, as painted in a dialog of the application's frame in
    // both themes: what changes when Tab comes to it stands out from what was there at 3:1, along at least half of
    // a ring round it.
    void focusMarkStandsOut_data()
    {
        QTest::addColumn<Global::Brightness>("brightness");
        QTest::addColumn<QString>("kind");
        for (const auto brightness : { Global::Brightness::light, Global::Brightness::dark }) {
            const char *theme = brightness == Global::Brightness::light ? "light" : "dark";
            for (const char *kind : { "field", "dialog button", "push button", "flat button", "text button",
                                      "check box", "icon button", "tab bar", "combo box" })
                QTest::addRow("%s %s", theme, kind) << brightness << QString::fromLatin1(kind);
        }
    }
    void focusMarkStandsOut()
    {
        QFETCH(Global::Brightness, brightness);
        QFETCH(QString, kind);
        const auto restore = themeUntilTheEnd(brightness);
        QWidget *shown = nullptr;
        if (kind == u"field"_s) {
            shown = new QLineEdit(u"Backup"_s);
        } else if (kind == u"dialog button"_s) {
            shown = new CustomFilledButton(u"Close"_s, {});
        } else if (kind == u"check box"_s) {
            shown = new QCheckBox(u"Auto mount"_s);
        } else if (kind == u"icon button"_s) {
            auto *button = new QToolButton;
            button->setProperty("role", u"iconButton"_s);
            button->setText(u"\u21BB"_s);
            shown = button;
        } else if (kind == u"tab bar"_s) {
            auto *tabs = new QTabBar;
            tabs->addTab(u"General"_s);
            tabs->addTab(u"Network"_s);
            shown = tabs;
        } else if (kind == u"combo box"_s) {
            auto *combo = new QComboBox;
            combo->addItems({ u"English"_s, u"Deutsch"_s });
            shown = combo;
        } else {
            // Covers the three kinds left over: flat and text buttons get their mark below, a push
            // button stays as it is.
            auto *button = new QPushButton(u"Edit"_s);
            if (kind == u"flat button"_s)
                button->setFlat(true);
            else if (kind == u"text button"_s)
                button->setProperty("role", u"textButton"_s);
            shown = button;
        }
        // Lets Tab and a click reach the control whatever policy its class starts with. Without it
        // Tab could skip the control and go on to the field after it.
        shown->setFocusPolicy(Qt::StrongFocus);
        auto *content = new QWidget;
        auto *row = new QVBoxLayout(content);
        // The two fields give the focus a place to come from and one to go to, so the control can
        // be pictured with and without it while the rest of the area stays the same.
        auto *before = new QLineEdit;
        auto *after = new QLineEdit;
        row->addWidget(before);
        // The alignment keeps the control at its preferred width. Stretched across the dialog it
        // would have a longer outline, and the number of pixels asked for below would grow with
        // it.
        row->addWidget(shown, 0, Qt::AlignLeft);
        row->addWidget(after);
        CustomDialog dialog(CustomDialog::titleLabel(u"Mounts"_s), content, {});
        dialog.show();
        dialog.activateWindow();
        // Widgets get the keyboard focus in an active window, so the focus checks below would time
        // out without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        // By the keyboard, as a user's Tab: the style draws the mark for a focus the keyboard gave.
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(shown->hasFocus());
        // Three pixels more on each side, so that a mark drawn just outside the control's edge is
        // in the picture too.
        const QRect around = QRect(shown->mapTo(&dialog, QPoint()), shown->size()).adjusted(-3, -3, 3, 3);
        const QImage focused = dialog.grab(around).toImage();
        QTest::keyClick(shown, Qt::Key_Tab);
        QTRY_VERIFY(after->hasFocus());
        const QImage plain = dialog.grab(around).toImage();
        // The loop reads both pictures at the same coordinates, which needs equal sizes.
        QCOMPARE(focused.size(), plain.size());
        int standing = 0;
        // Equal colours have a contrast of 1:1, the lowest there is, so a mark that changes
        // nothing is reported as 1.
        double best = 1;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                const double ratio = colourContrast(focused.pixelColor(x, y), plain.pixelColor(x, y));
                best = std::max(best, ratio);
                standing += ratio >= 3 ? 1 : 0;
            }
        }
        // Width plus height is half of the outline. A control of 100 x 30 has an outline of 260
        // and needs 130 standing pixels; at a device pixel ratio of 2 the grabbed lines are twice
        // as long, so it needs 260.
        const int halfRing = (shown->width() + shown->height()) * int(focused.devicePixelRatio());
        QVERIFY2(standing >= halfRing,
                 qPrintable(u"%1 of %2 pixels stand out at 3:1 (best %3:1)"_s.arg(standing).arg(halfRing).arg(best, 0,
                                                                                                              'f', 2)));
    }

    // Picking 5 March 2024 sets 03/05/2024 and reports it; cancelling leaves the text.
    void datePickerField()
    {
        ViewTestWorld world;
        QList<QDate> reported;
        DatePickerField field([&](QDate date) { reported << date; });
        // Holds both ends of the calendar's range, joined by two dots, in spite of its name. It is
        // filled inside the dialog and compared once the dialog has closed.
        QString minimum;
        // Queued before pickDate() is started, because the dialog opens and closes within that
        // task. The captured locals live until runTask returns, which is after the action has run.
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            auto *calendar = dialog->findChild<QCalendarWidget *>(u"datePickerCalendar"_s);
            minimum = calendar->minimumDate().toString(Qt::ISODate) + u".."_s
                + calendar->maximumDate().toString(Qt::ISODate);
            calendar->setSelectedDate(QDate(2024, 3, 5));
            dialogseam::press(u"okButton"_s)(dialog);
        });
        QCOMPARE(runTask(field.pickDate(), 10000), QDate(2024, 3, 5));
        QCOMPARE(field.text(), u"03/05/2024"_s);
        QCOMPARE(reported, QList<QDate> { QDate(2024, 3, 5) });
        QCOMPARE(minimum, u"2000-01-01..2100-01-01"_s);

        dialogseam::queueDialogAction([](QDialog *dialog) {
            dialog->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2030, 1, 1));
            dialogseam::press(u"cancelButton"_s)(dialog);
        });
        // Cancelling yields a null date even though another day had been selected in the calendar,
        // and neither the text nor the list of reports changes.
        QCOMPARE(runTask(field.pickDate(), 10000), QDate());
        QCOMPARE(field.text(), u"03/05/2024"_s);
        QCOMPARE(reported.size(), 1);
    }

    // The weekend's day numbers of the date picker's calendar read on its background in both themes: Qt's
    // pure red is too dark on the dark theme's grey. The days' numbers are measured as painted.
    void datePickerWeekendsRead_data() { lookshots::addLanguageThemeRows(); }
    // Opens the real picker, measures three days while it is open, and cancels. The findings are
    // gathered in the queued action and checked after the dialog has closed, so one message can
    // name all the days that are too faint.
    void datePickerWeekendsRead()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        ViewTestWorld world;
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        // cleanup() restores the theme but not the interface language, so the guard has to put
        // both back, also when a check fails half-way.
        const auto restore = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
        });
        // Unset, the variable reads as an empty string and no pictures are saved. Otherwise it
        // names the folder for them, which is created if need be.
        const QString shots = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        DatePickerField field({});
        QStringList faint;
        int measured = 0;
        dialogseam::queueDialogAction([&](QDialog *dialog) {
            auto *calendar = dialog->findChild<QCalendarWidget *>(u"datePickerCalendar"_s);
            // March 2024, with the 5th selected.
            calendar->setSelectedDate(QDate(2024, 3, 5));
            dialog->adjustSize();
            // The days are cells of the calendar's inner item view. The picture is taken of its
            // viewport because visualRect gives the cells in the viewport's coordinates.
            auto *days = calendar->findChild<QAbstractItemView *>();
            QAbstractItemModel *model = days->model();
            const QImage picture = days->viewport()->grab().toImage();
            // Row 0 holds the names of the weekdays, so the days start at row 1. The first days of
            // April also appear at the end of the grid, which is why the measured days are ones
            // that occur once.
            for (int row = 1; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QModelIndex index = model->index(row, column);
                    const QString day = index.data().toString();
                    // Saturday the 9th and Sunday the 10th, beside Tuesday the 12th (numbers shown once).
                    if (day != u"9"_s && day != u"10"_s && day != u"12"_s)
                        continue;
                    ++measured;
                    QRect cell = days->visualRect(index);
                    cell.moveTopLeft(cell.topLeft() * picture.devicePixelRatio());
                    const double ratio = paintedTextContrast(picture, cell);
                    if (ratio < 4.5)
                        faint << u"%1: %2"_s.arg(day).arg(ratio, 0, 'f', 2);
                }
            }
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                QVERIFY(dialog->grab().save(shots + u"/datePicker-"_s + language + (dark ? u"-dark"_s : u"-light"_s)
                                            + u".png"_s));
            }
            dialogseam::press(u"cancelButton"_s)(dialog);
        });
        QCOMPARE(runTask(field.pickDate(), 10000), QDate());
        // Guards against an empty success: if the three days were not found, the list of faint
        // ones would be empty as well.
        QCOMPARE(measured, 3);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(u", "_s)));
    }

    void measurableReportsChanges()
    {
        QList<QSize> reports;
        int unmounted = 0;
        {
            auto *child = new QLabel(u"row"_s);
            MeasurableWidget holder(
                child, [&](QSize size) { reports << size; }, [&] { ++unmounted; });
            holder.resize(200, 30);
            holder.show();
            // The report comes later, through the event loop, so the check waits for it.
            QTRY_COMPARE(reports.size(), 1);
            QCOMPARE(reports.last(), QSize(200, 30));
            holder.resize(200, 30);
            // Gives a wrongly posted report the chance to arrive; without this the unchanged count
            // would prove nothing.
            QCoreApplication::processEvents();
            QCOMPARE(reports.size(), 1);
            holder.resize(240, 30);
            QTRY_COMPARE(reports.size(), 2);
            QCOMPARE(reports.last(), QSize(240, 30));
        }
        QCOMPARE(unmounted, 1);
    }

    void tooltipShowsAfterDelay()
    {
        ViewTestWorld world;
        // Time passes when the test advances this clock, so the delay of 1000 is tested without
        // waiting. The world owns the clock and is declared before the window, so it outlives the
        // tooltip.
        ManualClock &clock = world.clock();
        QWidget window;
        window.resize(300, 200);
        auto *button = new QPushButton(u"x"_s);
        auto *tooltip = new RootOverlayHoverTooltip(button, u"Cancel"_s, 1000, &window);
        tooltip->move(100, 100);
        window.show();
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QEvent leave(QEvent::Leave);

        // Leaving before the delay shows nothing.
        QCoreApplication::sendEvent(tooltip, &enter);
        clock.advance(500);
        QCoreApplication::sendEvent(tooltip, &leave);
        // 500 + 600 = 1100 is past the delay, so the wait has ended by now, and it ended with the
        // pointer outside.
        clock.advance(600);
        QVERIFY(!window.findChild<QWidget *>(u"hoverTooltip"_s));

        // Leaving and entering again shows it when the first wait ends.
        QCoreApplication::sendEvent(tooltip, &enter);
        clock.advance(400);
        QCoreApplication::sendEvent(tooltip, &leave);
        QCoreApplication::sendEvent(tooltip, &enter);
        // 400 + 600 = 1000 counted from the first entering. Leaving and coming back does not start
        // the wait anew; if it did, 400 would still be missing here.
        clock.advance(600);
        const QWidget *shown = window.findChild<QWidget *>(u"hoverTooltip"_s);
        QVERIFY(shown && shown->isVisible());
        // The box must not take the pointer: if it did, the button could get a leave event and the
        // box would close itself.
        QVERIFY(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QRect box = shown->geometry();
        // QRect::bottom() is the last row inside the box, so adding 1 gives its real edge: 92,
        // which is 8 pixels above the wrapper at y = 100.
        QCOMPARE(box.bottom() + 1, 100 - 8);
        QCoreApplication::sendEvent(tooltip, &leave);
        // The box must be gone from the window as soon as the leave event has been handled; the
        // clock is not advanced and no events are processed in between.
        QVERIFY(!window.findChild<QWidget *>(u"hoverTooltip"_s));
    }

    void fileTypes_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("type");
        QTest::newRow("jpg") << u"jpg"_s << u"image/jpeg"_s << u"Image"_s;
        // The extension is looked up first and with its case: "JPG" misses the entry that "jpg"
        // finds, and the type then comes from the MIME type, which gives "jpg". The MIME type is
        // matched regardless of case, as the row with IMAGE/PNG shows.
        QTest::newRow("JPG: not in the table") << u"JPG"_s << u"image/jpeg"_s << u"jpg"_s;
        QTest::newRow("pptx: no row of its own")
            << u"pptx"_s << u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s << u"pptx"_s;
        QTest::newRow("ppt") << u"ppt"_s << u""_s << u"PowerPoint Document"_s;
        QTest::newRow("dmg") << u"dmg"_s << u""_s << u"Archive"_s;
        QTest::newRow("upper-case MIME") << u"bin"_s << u"IMAGE/PNG"_s << u"png"_s;
        QTest::newRow("unknown MIME") << u"xyz"_s << u"application/x-nothing-known"_s << u"<none>"_s;
    }

    void fileTypes()
    {
        QFETCH(QString, extension);
        QFETCH(QString, mime);
        QFETCH(QString, type);
        QCOMPARE(getDisplayFileType(extension, mime).value_or(u"<none>"_s), type);
    }

    void fileIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        // The kind travels as an int, so the enum needs no support from the test library for
        // printing or comparing it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        const QColor yellow(0xFB, 0xC0, 0x2D);
        const QColor grey(0x9E, 0x9E, 0x9E);
        // The two dot entries are folders as well, but the name decides first: they get kinds of
        // their own and stay grey, while an ordinary folder is yellow.
        QTest::newRow("..") << u".."_s << true << int(FileIconKind::parentFolder) << grey;
        QTest::newRow(".") << u"."_s << true << int(FileIconKind::currentFolder) << grey;
        QTest::newRow("folder") << u"docs"_s << true << int(FileIconKind::folder) << yellow;
        QTest::newRow("photo.JPG") << u"photo.JPG"_s << false << int(FileIconKind::file) << grey;
        QTest::newRow("photo.jpg") << u"photo.jpg"_s << false << int(FileIconKind::image) << grey;
        // A name without a dot counts as its own extension, so a file called just "zip" gets the
        // archive icon. Case matters here too: photo.JPG falls back to the plain file icon.
        QTest::newRow("zip without a dot") << u"zip"_s << false << int(FileIconKind::archive) << grey;
        QTest::newRow("setup.exe") << u"setup.exe"_s << false << int(FileIconKind::application) << grey;
        QTest::newRow("slides.pptx") << u"slides.pptx"_s << false << int(FileIconKind::file) << grey;
    }

    void fileIcons()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        FileItem item;
        item.Name = name;
        item.IsDir = folder;
        QCOMPARE(int(getDisplayIconData(item)), kind);
        QCOMPARE(displayIconColour(item), colour);
        QVERIFY(!getDisplayIcon(item).isNull());
    }

    // The log view shows each level in its colour and follows the log, keeping its last 1000 entries.
    void logView()
    {
        ViewTestWorld world;
        // The logger is one object for the whole process, and entries from earlier cases would
        // upset the row counts below. It is cleared again at the end for the same reason.
        AppLogger::instance().clear();
        appLog(u"verbose"_s, u"talkative"_s);
        // Created after the first entry was logged, so the single row shows that the model takes
        // over what is already in the log. The lines added below show that it follows the log from
        // then on.
        LogViewModel model;
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0xEB, 0x3B));
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), u"talkative"_s);
        QVERIFY(LogViewModel::levelColour(u"error"_s) != LogViewModel::levelColour(u"info"_s));
        for (int i = 0; i < 1005; ++i)
            appLogInfo(u"line "_s + QString::number(i));
        QCOMPARE(model.rowCount(), AppLogger::maxEntries);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), u"line 5"_s);
        QCOMPARE(model.data(model.index(999), Qt::DisplayRole).toString(), u"line 1004"_s);

        // Built without being opened, to look at its title and size. The caller owns the dialog,
        // hence the unique_ptr.
        std::unique_ptr<QDialog> dialog(makeLogViewDialog(nullptr));
        QCOMPARE(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"Application Log"_s);
        // 800 x 800 where the screen has the room, less where it has not.
        const QSize room = QGuiApplication::primaryScreen()->availableSize();
        const QSize viewer = dialog->findChild<QListView *>(u"logList"_s)->size();
        QCOMPARE(viewer, logViewerSize(nullptr));
        QVERIFY(viewer.width() <= 800 && viewer.height() <= 800);
        dialog->adjustSize();
        QVERIFY(dialog->height() <= room.height() && dialog->width() <= room.width());
        // Queued first, so the dialog that openLogView() opens is closed by its own button. The
        // two waits below confirm that this one dialog was opened and that the queued press was
        // used up.
        dialogseam::queueDialogAction(dialogseam::press(u"closeButton"_s));
        openLogView(nullptr);
        QTRY_COMPARE(dialogseam::openedDialogs(), QList<QString> { u"logViewDialog"_s });
        QTRY_COMPARE(dialogseam::pendingDialogActions(), 0);
        AppLogger::instance().clear();
    }
};

// Writes the main function that runs the class above. The .moc file has to be included after it
// because a class with Q_OBJECT is declared in a .cpp file here, and its meta-object code needs to
// see the full class.
QTEST_MAIN(tst_LookComponents)
#include "tst_LookComponents.moc"
