/*
 * Shows the application's log as a scrolling list of cards that grows while it is open.
 * LogViewModel copies the logger's entries and then follows its signal; LogEntryDelegate measures
 * and paints a card for each row, taking text, level, time and colour through the model's roles.
 * makeLogViewDialog() puts the list and a close button into a dialog, whose lifetime openLogView()
 * settles: in test mode a coroutine waits for it and deletes it, otherwise it becomes a parentless
 * window that deletes itself on closing.
 */
#include "view/components/LogView.h"

#include "l10n/AppLocalizations.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"

#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor viewerBackground(0x21, 0x21, 0x21);
const QColor cardColour(0x31, 0x31, 0x31);
constexpr int viewerSize = 800;
constexpr int cardPadding = 8;
constexpr int cardGap = 4;

// Each entry on a card: its time and level in the level's colour on the first line, the message below.
class LogEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Falls back to 760 pixels when the option brings no width, and never measures for less
        // than 100.
        const int width = qMax(100, option.rect.width() > 0 ? option.rect.width() : viewerSize - 40);
        const QFontMetrics metrics(option.font);
        // The wrap width must equal that of the inner rectangle in paint(), or the text breaks
        // into other lines than were measured. For a row of 400 both come to 368: 16 for the
        // card's insets and 16 for its padding.
        const QRect text = metrics.boundingRect(QRect(0, 0, width - 2 * cardPadding - 4 * cardGap, 100000),
                                                Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
        // The card is inset by two gaps left and right and one gap above.
        return QSize(width, metrics.height() + text.height() + 2 * cardPadding + 2 + cardGap);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(cardGap * 2, cardGap, -cardGap * 2, 0);
        QPainterPath path;
        path.addRoundedRect(QRectF(card), 6, 6);
        painter->fillPath(path, cardColour);
        const QFontMetrics metrics(option.font);
        const QRect inner = card.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
        const QString level = index.data(LogViewModel::levelRole).toString();
        const QString time = index.data(LogViewModel::timeRole).toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        painter->drawText(QRect(inner.left(), inner.top(), inner.width(), metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, level.toUpper() + u"  "_s + time);
        painter->setFont(option.font);
        painter->setPen(Qt::white);
        painter->drawText(QRect(inner.left(), inner.top() + metrics.height() + 2, inner.width(), inner.height()),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

} // namespace

QSize logViewerSize(const QWidget *context)
{
    const QScreen *screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(viewerSize, viewerSize);
    // The title, the button row and the paddings around the list, and a margin to the screen's edges.
    const QSize room = screen->availableSize() - QSize(2 * CustomDialog::horizontalPadding + 48, 200);
    // The limits win over the free room: an available height of 1040 leaves 840 and is cut to 800,
    // 700 leaves 500, and 300 leaves 100 and is raised to 200.
    return QSize(std::clamp(room.width(), 240, viewerSize), std::clamp(room.height(), 200, viewerSize));
}

LogViewModel::LogViewModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Entries logged earlier come from this copy, later ones through append().
    const QList<AppLogEntry> entries = AppLogger::instance().entries();
    m_entries.assign(entries.begin(), entries.end());
    connect(&AppLogger::instance(), &AppLogger::entryAdded, this, &LogViewModel::append);
}

void LogViewModel::append(const AppLogEntry &entry)
{
    // Holds the model to the logger's own limit by dropping the oldest row first. The removal has
    // to be finished before the new row number is taken: in a full model the entry goes in at
    // maxEntries - 1. Views rely on each change lying between its begin and end calls.
    if (int(m_entries.size()) >= AppLogger::maxEntries) {
        beginRemoveRows({}, 0, 0);
        m_entries.pop_front();
        endRemoveRows();
    }
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(entry);
    endInsertRows();
}

int LogViewModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is an entry, and entries have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LogViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const AppLogEntry &entry = m_entries.at(size_t(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return entry.message;
    case Qt::ForegroundRole:
        return levelColour(entry.level);
    case levelRole:
        return entry.level;
    case timeRole:
        return entry.time;
    default:
        return {};
    }
}

// Matches the lower-case names exactly; another spelling falls through to white. The delegate puts
// the level in capitals only for display.
QColor LogViewModel::levelColour(const QString &level)
{
    if (level == u"verbose"_s)
        return QColor(0xFF, 0xEB, 0x3B);
    if (level == u"debug"_s)
        return QColor(0x9E, 0x9E, 0x9E);
    if (level == u"info"_s)
        return QColor(0x64, 0xB5, 0xF6);
    if (level == u"warning"_s)
        return QColor(0xFF, 0x98, 0x00);
    if (level == u"error"_s)
        return QColor(0xF4, 0x43, 0x36);
    if (level == u"critical"_s)
        return QColor(0xF0, 0x62, 0x92);
    return Qt::white;
}

QDialog *makeLogViewDialog(QWidget *parent)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    auto *list = new QListView;
    list->setObjectName(u"logList"_s);
    // The view does not take ownership of a model or delegate set on it, so both are made children
    // of the list and go with it.
    list->setModel(new LogViewModel(list));
    list->setItemDelegate(new LogEntryDelegate(list));
    list->setFixedSize(logViewerSize(parent));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(false);
    list->setWordWrap(true);
    list->setSpacing(0);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, viewerBackground);
    palette.setColor(QPalette::Window, viewerBackground);
    palette.setColor(QPalette::Text, Qt::white);
    list->setPalette(palette);
    list->setAutoFillBackground(true);
    // The newest entry is the last row, so the view starts there; append() itself does not scroll.
    list->scrollToBottom();

    auto *close = new QPushButton(texts->close());
    close->setObjectName(u"closeButton"_s);
    close->setProperty("role", u"textButton"_s);
    // Otherwise a push button in a dialog is auto-default, and Enter could close the log.
    close->setAutoDefault(false);
    auto *title = CustomDialog::titleLabel(texts->applicationLog());
    auto *dialog = new CustomDialog(title, list, { close }, std::nullopt, parent);
    dialog->setObjectName(u"logViewDialog"_s);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

namespace {

QCoro::Task<> runLogView(QDialog *dialog)
{
    // The dialog may be deleted while the coroutine is suspended, so it is touched afterwards only
    // through the guard.
    QPointer<QDialog> guard(dialog);
    co_await dialogseam::openAndWait(dialog);
    if (guard)
        guard->deleteLater();
}

} // namespace

void openLogView(QWidget *context)
{
    QDialog *dialog = makeLogViewDialog(context);
    if (dialogseam::isTestMode()) {
        // The task starts running at the call and goes on after its handle is dropped, so the
        // caller does not wait.
        runLogView(dialog);
        return;
    }
    // A window of its own beside the others, not a modal one and not one of the context window's: the log
    // is read while the user goes on, the main window's own close still works while it is open, and a
    // question open over the main window (the "No connection" one it is opened from) does not block it.
    // It goes with the context's window.
    QWidget *host = context ? context->window() : nullptr;
    const QScreen *screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    // Passing the flags keeps them, as setParent() with only a parent resets them. From here on
    // the context no longer owns the dialog, so the delete-on-close attribute and the connection
    // to the host's destruction below take over its cleanup.
    dialog->setParent(nullptr, dialog->windowFlags());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    if (host)
        QObject::connect(host, &QObject::destroyed, dialog, &QWidget::close);
    // The size must be settled before the rectangle is centred on the host or, without one, on the
    // screen.
    dialog->adjustSize();
    if (screen) {
        QRect placed(QPoint(), dialog->size());
        placed.moveCenter((host ? host->geometry() : screen->availableGeometry()).center());
        dialog->move(placeOnScreen(placed, screen));
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
