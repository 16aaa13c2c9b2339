/*
 * Makes the widgets that the settings pages are put together from, and runs the rclone restart
 * that several places share. Each control follows one pattern: the current value is put in before
 * the signal is connected, the connection listens to a signal that Qt sends for user actions only,
 * and the setters block signals as well, so a page can refresh its controls without hearing
 * itself. The section box paints its own border around a title strip that it places by hand. The
 * restart is a coroutine that hands rclone's response back to its caller, which decides what a
 * success or a failure means for the settings.
 */
#include "view/settings/SettingsCommon.h"

#include "controller/connection/ConnectionController.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppTheme.h"
#include "view/components/KeyboardReach.h"
#include "view/components/ReadableColour.h"
#include "view/components/SharedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The title strip starts 14 px from the left, beyond the 8 px corner, so the gap it cuts lies in
// the straight part of the border. With the strip's own 6 px margin the title text begins at 20
// px.
constexpr int boxRadius = 8;
constexpr int titleInset = 14;
constexpr int dropdownWidth = 300;

} // namespace

// Plain text keeps a text with "<" or "&" in it from being read as markup. Wrapping is on here; a
// caller that wants a single line turns it off on the returned label.
QLabel *SettingsCommon::caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("role", u"caption"_s);
    return label;
}

QLabel *SettingsCommon::heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", u"largeBody"_s);
    return label;
}

// The caller must pass a valid address for the layout, as it is written without a test. The column
// belongs to the area, and rows may be added to its layout after the return because the area keeps
// resizing the widget to fit.
QScrollArea *SettingsCommon::scrollingColumn(QWidget *parent, QVBoxLayout **layout)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // With no sideways scrolling the column is held to the width of the viewport, and long
    // captions wrap.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width the same when a row appears or goes,
    // so the texts do not wrap anew.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->viewport()->setAutoFillBackground(false);
    // Tab goes to the settings inside, which scroll into sight; the area itself shows no focus.
    area->setFocusPolicy(Qt::NoFocus);
    auto *column = new QWidget(area);
    column->setAutoFillBackground(false);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 16, 16, 16);
    columnLayout->setSpacing(12);
    area->setWidget(column);
    *layout = columnLayout;
    return area;
}

void SettingsCommon::logUsageEvent(const QString &event)
{
    const auto &log = ConnectionHooks::logUsageEvent;
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    if (log)
        log(event, {});
}

// The state is taken by value: the coroutine keeps its own copy across the wait, whatever is
// changed in the settings meanwhile. A failed restart comes back as a response with success false,
// and the caller has to look at it.
QCoro::Task<RcloneStartResponse> SettingsCommon::handleProceedRestart(SettingsState state)
{
    logUsageEvent(u"click_confirm_restart_rclone"_s);
    // Without a folder the file name stands alone; joining it anyway would put a separator in
    // front and point to the root. Folder "logs" and file "a.log" give "logs/a.log" where the
    // separator is "/".
    const QString logFilePath = state.rcloneLogFolder.isEmpty()
        ? state.rcloneLogFileName
        : state.rcloneLogFolder + QDir::separator() + state.rcloneLogFileName;
    showLoadingDialog();
    const RcloneStartResponse response = co_await EmbeddedRcloneManager::instance().restart(
        state.rcloneLogEnabled, logFilePath, title(state.rcloneLogLevel), state.rcloneGlobalFlags,
        state.localRcloneConfigLocation, state.localRcloneLocation);
    // Hidden before the outcome is shown, so that the message does not compete with the loading
    // dialog.
    hideLoadingDialog();
    const AppLocalizations *texts = AppLocalizations::of(shareddialogs::mainPageContext());
    // The outcome stays on the screen until the user closes it; the caller goes on at once.
    QCoro::connect(showMessageDialog(response.success ? texts->success() : texts->error(), response.message), qApp,
                   [] {});
    co_return response;
}

QCheckBox *SettingsCommon::jobTypeCheckbox(const QString &label, bool value, std::function<void(bool)> onChanged,
                                           QWidget *parent)
{
    auto *box = new QCheckBox(label, parent);
    box->setChecked(value);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // clicked comes from the user only, while toggled would also come from setChecked(). With the
    // box as context the callback ends with it.
    QObject::connect(box, &QCheckBox::clicked, box, [onChanged = std::move(onChanged)](bool checked) {
        if (onChanged)
            onChanged(checked);
    });
    return box;
}

// The content must not be null; the box becomes its parent and so its owner. The title strip is a
// child of the box but in no layout: it is sized once from its size hint and lies over the top
// margin that is kept free for it.
TitledBorderContainer::TitledBorderContainer(QWidget *content, const QString &title, const QString &subtitle, bool beta,
                                             QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    m_box = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(m_box);
    m_titleStrip = new QWidget(m_box);
    auto *stripLayout = new QHBoxLayout(m_titleStrip);
    stripLayout->setContentsMargins(6, 0, 6, 0);
    stripLayout->setSpacing(6);
    m_title = new QLabel(title, m_titleStrip);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(u"sectionTitle"_s);
    m_title->setProperty("role", u"largeBody"_s);
    stripLayout->addWidget(m_title);
    if (beta) {
        auto *badge = new QLabel(u"Beta"_s, m_titleStrip);
        badge->setObjectName(u"betaBadge"_s);
        badge->setProperty("role", u"badge"_s);
        stripLayout->addWidget(badge);
    }
    const int stripHeight = m_titleStrip->sizeHint().height();
    m_titleStrip->move(titleInset, 0);
    m_titleStrip->resize(m_titleStrip->sizeHint());
    // The top margin clears the strip: one 24 px high puts the content at 28 px.
    boxLayout->setContentsMargins(14, stripHeight + 4, 14, 14);
    boxLayout->setSpacing(8);
    content->setParent(m_box);
    boxLayout->addWidget(content);
    // The content became a child of the box after the strip and would otherwise lie above it.
    m_titleStrip->raise();
    outer->addWidget(m_box);
    if (!subtitle.isEmpty())
        outer->addWidget(SettingsCommon::caption(subtitle, this));
}

void TitledBorderContainer::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The line runs through the middle of the title, so the frame begins half a strip below the
    // top of the box. With a strip of 24 px and a box 100 px high at y 0, top is 12 and the height
    // 88; the half pixel inwards then centres the 1 px pen on whole pixels, from 12.5 to 99.5.
    const int top = m_box->y() + m_titleStrip->height() / 2;
    const QRectF border
        = QRectF(m_box->x(), top, m_box->width(), m_box->height() - (top - m_box->y())).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(border, boxRadius, boxRadius);
    // The strip behind the title interrupts the line.
    const QRect strip(m_box->mapTo(this, m_titleStrip->pos()), m_titleStrip->size());
    // The gap is left out by clipping, not painted over, so whatever background lies behind the
    // title stays visible.
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(strip)));
    painter.setPen(QPen(theme.isDark() ? QColor(0x75, 0x75, 0x75) : QColor(0xBD, 0xBD, 0xBD), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// The title is a label of its own because a QCheckBox does not wrap its text. The grid keeps the
// subtitle in the title's column, so both start at the same left edge.
DenseCheckboxRow::DenseCheckboxRow(const QString &title, const QString &subtitle, bool value,
                                   std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(0);
    m_check = new QCheckBox(this);
    m_check->setChecked(value);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setProperty("role", u"onSecondary"_s);
    titleLabel->setBuddy(m_check);
    layout->addWidget(m_check, 0, 0, Qt::AlignVCenter);
    layout->addWidget(titleLabel, 0, 1);
    if (!subtitle.isEmpty())
        layout->addWidget(SettingsCommon::caption(subtitle, this), 1, 1);
    layout->setColumnStretch(1, 1);
    // The check box has no text itself, so a screen reader needs the title given here.
    m_check->setAccessibleName(title);
    connect(m_check, &QCheckBox::clicked, this, [onChanged = std::move(onChanged)](bool checked) {
        if (onChanged)
            onChanged(checked);
    });
}

void DenseCheckboxRow::setChecked(bool value)
{
    const QSignalBlocker blocker(m_check);
    m_check->setChecked(value);
}

// The value is found by its text. One that is not among the items leaves the first item selected,
// since a combo box selects that when it is filled.
DropdownFormField::DropdownFormField(const QString &hint, const QStringList &items, const QString &value,
                                     std::function<void(QString)> onChanged, bool enabled, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_combo = new QComboBox(this);
    m_combo->setFixedWidth(dropdownWidth);
    m_combo->addItems(items);
    m_combo->setCurrentText(value);
    m_combo->setEnabled(enabled);
    // The style's own focus mark is a faint line in the theme's highlight: the ring shows it, in the focus
    // colour drawn as far towards the text as it needs to stand out from the dialog.
    keyboardreach::Ring ring;
    // A function instead of a fixed colour: each call reads the theme in force at that moment.
    ring.colour = [] {
        const AppTheme &theme = AppTheme::current();
        return readableColour(theme.focusedBorder, theme.dialogBackground, theme.onSurface);
    };
    ring.inset = 0;
    keyboardreach::showFocus(m_combo, ring);
    layout->addWidget(m_combo);
    if (!hint.isEmpty())
        layout->addWidget(SettingsCommon::caption(hint, this));
    // activated is sent for a choice by the user, even of the item already shown, so onChanged can
    // get the same text again and must bear it.
    connect(m_combo, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int index) {
        if (onChanged)
            onChanged(m_combo->itemText(index));
    });
}

// A text that is not in the list changes nothing: the earlier choice stays.
void DropdownFormField::setValue(const QString &value)
{
    const QSignalBlocker blocker(m_combo);
    m_combo->setCurrentText(value);
}
