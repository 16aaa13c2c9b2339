/*
 * Builds and opens the details dialog of one saved job group: labelled rows for the group and,
 * when it has transferred items, a table of them. The builder works only from the values handed to
 * it and turns each absent one into the not-available text, a zero or an empty part, so a
 * half-filled record still gives a full dialog. The opener chooses the parent, calls the builder
 * and leaves a coroutine waiting for the dialog to end, which then disposes of it. Nothing is kept
 * between calls.
 */
#include "view/jobmanager/JobGroupInfoDialog.h"

#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/SharedDialogs.h"
#include "view/shell/ShellRules.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// An absent, empty or unreadable text gives notAvailable, so callers pass stored values on
// unchecked. A stored 2024-03-05T14:07:09 comes out as the locale's short date followed by
// 14:07:09. No time zone conversion takes place: the clock time is shown as it was stored.
QString dateTimeText(const std::optional<QString> &stored, const QString &notAvailable)
{
    if (!stored || stored->isEmpty())
        return notAvailable;
    QDateTime time = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    // The second format is tried only when the first yields no valid time; a text that fails both
    // counts as not available.
    if (!time.isValid())
        time = QDateTime::fromString(*stored, Qt::ISODate);
    if (!time.isValid())
        return notAvailable;
    // Only the date follows the locale; the time is fixed to 24 hours with seconds.
    const QLocale locale;
    return locale.toString(time.date(), QLocale::ShortFormat) + u" "_s + time.time().toString(u"HH:mm:ss"_s);
}

// Makes one "label: value" line as rich text. Both parts are escaped, so a path holding < or & is
// shown literally instead of being read as markup. The default colour is an invalid QColor, which
// leaves the style attribute out and keeps the normal text colour.
QLabel *infoRow(const QString &label, const QString &value, QWidget *parent, const QColor &valueColour = {})
{
    auto *row = new QLabel(parent);
    row->setTextFormat(Qt::RichText);
    const QString colour = valueColour.isValid() ? u" style=\"color:%1\""_s.arg(valueColour.name()) : QString();
    row->setText(u"<b>"_s + label.toHtmlEscaped() + u": </b><span"_s + colour + u">"_s + value.toHtmlEscaped()
                 + u"</span>"_s);
    row->setWordWrap(true);
    // Lets the user select and copy a value, such as an ID or a path.
    row->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return row;
}

} // namespace

// Returns the dialog without opening it; opening and deleting it are left to the caller. The
// content is a single label without a group, and a scroll area with the rows otherwise.
QDialog *makeJobGroupInfoDialog(const std::optional<DbJobGroupInfo> &group, const QList<DbTransferredItem> &items,
                                QWidget *parent)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    const AppTheme &theme = AppTheme::current();
    auto *close = new QPushButton(texts->close());
    close->setObjectName(u"closeButton"_s);
    close->setFlat(true);
    QWidget *content = nullptr;
    if (!group) {
        content = CustomDialog::messageLabel(texts->jobGroupInformationNotFound());
    } else {
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        auto *heading = new QLabel(texts->jobGroupInformation(), column);
        heading->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(theme.primary.name()));
        layout->addWidget(heading);
        const DbJobGroupInfo &info = *group;
        const QString type = info.get(DbJobGroupInfo::jobGroupType).value_or(QString());
        const std::optional<double> seconds = info.get(DbJobGroupInfo::transferTime);
        // An absent error count is taken as 0, which also keeps the errors row in the normal
        // colour.
        const qint64 errors = info.get(DbJobGroupInfo::errors).value_or(0);
        const QString notAvailable = texts->notAvailable();
        layout->addWidget(
            infoRow(texts->jobGroupID(), info.get(DbJobGroupInfo::jobGroupIdString).value_or(notAvailable), column));
        layout->addWidget(
            infoRow(texts->jobType(), type.isEmpty() ? notAvailable : shellrules::capitalizeFirst(type), column));
        // Remote and path are joined as "remote:path". Either may be absent and then leaves its
        // side of the colon empty.
        layout->addWidget(infoRow(texts->source(),
                                  info.get(DbJobGroupInfo::srcRemote).value_or(QString()) + u":"_s
                                      + info.get(DbJobGroupInfo::srcPath).value_or(QString()),
                                  column));
        layout->addWidget(infoRow(texts->destination(),
                                  info.get(DbJobGroupInfo::dstRemote).value_or(QString()) + u":"_s
                                      + info.get(DbJobGroupInfo::dstPath).value_or(QString()),
                                  column));
        layout->addWidget(
            infoRow(texts->startTime(), dateTimeText(info.get(DbJobGroupInfo::startTime), notAvailable), column));
        layout->addWidget(infoRow(texts->totalSize(),
                                  FileSizeFormatter::formatBytes(info.get(DbJobGroupInfo::totalBytes).value_or(0)),
                                  column));
        layout->addWidget(infoRow(texts->filesTransferred(),
                                  QString::number(info.get(DbJobGroupInfo::transfers).value_or(0)) + u" / "_s
                                      + QString::number(info.get(DbJobGroupInfo::totalTransfers).value_or(0)),
                                  column));
        // Two decimals, so 12.3456 is shown as "12.35s". An absent time is told apart from zero:
        // it reads as not available, not "0.00s".
        layout->addWidget(infoRow(texts->transferTime(),
                                  seconds ? QString::number(*seconds, 'f', 2) + u"s"_s : notAvailable, column));
        // An invalid QColor tells infoRow to write no colour, so the row stands out only when
        // there are errors.
        QLabel *errorRow
            = infoRow(texts->errors(), QString::number(errors), column, errors > 0 ? theme.error : QColor());
        errorRow->setObjectName(u"errorsRow"_s);
        layout->addWidget(errorRow);
        if (!items.isEmpty()) {
            auto *itemsHeading
                = new QLabel(texts->transferredItems() + u" ("_s + QString::number(items.size()) + u")"_s, column);
            itemsHeading->setStyleSheet(u"font-weight: bold;"_s);
            layout->addWidget(itemsHeading);
            // The row count is set here because setItem below needs its cells to lie inside the
            // table. The table takes ownership of each item set.
            auto *table = new QTableWidget(int(items.size()), 4, column);
            table->setObjectName(u"transferredItemsTable"_s);
            table->setHorizontalHeaderLabels(
                { texts->name(), texts->size(), texts->startedAt(), texts->completedAt() });
            // With a fixed height a long list scrolls inside the table instead of stretching the
            // column around it.
            table->setFixedHeight(300);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->verticalHeader()->hide();
            table->setTextElideMode(Qt::ElideRight);
            // Starting widths are the share times 80: 240, 80, 160 and 160 pixels. The stretch
            // mode set below then overrides the first one.
            const int shares[] = { 3, 1, 2, 2 };
            for (int index = 0; index < 4; ++index)
                table->setColumnWidth(index, shares[index] * 80);
            // The name takes what the size and the times leave, so that the last column is not cut by the edge.
            table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int row = 0; row < items.size(); ++row) {
                const DbTransferredItem &item = items.at(row);
                const QString name = item.get(DbTransferredItem::name).value_or(notAvailable);
                const QString error = item.get(DbTransferredItem::error).value_or(QString());
                auto *nameCell = new QTableWidgetItem(name);
                // The cell may be cut short with an ellipsis, so the tooltip carries the full
                // name. For a failed item it adds the error, which has no column of its own.
                nameCell->setToolTip(error.isEmpty() ? name : name + u"\nError: "_s + error);
                if (!error.isEmpty())
                    nameCell->setForeground(theme.error);
                table->setItem(row, 0, nameCell);
                table->setItem(row, 1,
                               new QTableWidgetItem(
                                   FileSizeFormatter::formatBytes(item.get(DbTransferredItem::size).value_or(0))));
                table->setItem(
                    row, 2, new QTableWidgetItem(dateTimeText(item.get(DbTransferredItem::started_at), notAvailable)));
                table->setItem(
                    row, 3,
                    new QTableWidgetItem(dateTimeText(item.get(DbTransferredItem::completed_at), notAvailable)));
            }
            layout->addWidget(table);
        }
        // Takes up the spare height, so the rows stay together at the top.
        layout->addStretch();
        area->setWidget(column);
        // The width is 70% of the parent's window, held between 400 and 650: a window of 800 gives
        // 560, one of 1000 is cut from 700 to 650, and one of 500 is raised from 350 to 400.
        // Without a parent 800 is assumed.
        const int windowWidth = parent && parent->window() ? parent->window()->width() : 800;
        area->setFixedWidth(std::clamp(int(windowWidth * 0.7), 400, 650));
        area->setMinimumHeight(420);
        content = area;
    }
    auto *dialog
        = new CustomDialog(CustomDialog::titleLabel(texts->jobDetails()), content, { close }, std::nullopt, parent);
    dialog->setObjectName(u"jobGroupInfoDialog"_s);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

void showJobGroupInfoDialog(QWidget *context, std::optional<DbJobGroupInfo> group, QList<DbTransferredItem> items)
{
    QWidget *parent = context ? context : shareddialogs::mainPageContext();
    QDialog *dialog = makeJobGroupInfoDialog(group, items, parent);
    // The dialog can be destroyed while the coroutine waits, for instance along with its parent;
    // the guarded pointer then turns null instead of dangling.
    QPointer<QDialog> guard(dialog);
    // The dialog comes in as a parameter, not a capture. Parameters are copied into the
    // coroutine's frame, whereas captures live in the lambda object, which is gone once this
    // function returns while the coroutine still waits.
    auto run = [](QPointer<QDialog> shown) -> QCoro::Task<> {
        const bool finished = co_await dialogseam::openAndWait(shown);
        // Deletion needs both a wait that reports true and a dialog that still exists.
        if (finished && shown)
            shown->deleteLater();
    };
    // The returned task is dropped on purpose: the coroutine goes on by itself after this function
    // returns.
    run(guard);
}
