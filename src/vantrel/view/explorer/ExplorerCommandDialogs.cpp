/*
 * Builds the explorer's questions and notices as unopened CustomDialog widgets and reads their
 * outcome back once they have closed. Each builder puts the content and the buttons together,
 * wires the buttons and returns the dialog to a caller that opens it. An answering button stores
 * its word on the dialog through closeWith() before accepting, so that dialogAnswer() can tell it
 * from a cancel, while dialogText() finds the name field by its object name. The answer words are
 * fixed English strings, unlike the translated labels, so callers can compare them in any
 * language. Both readers need the dialog to be still alive.
 */
#include "view/explorer/ExplorerCommandDialogs.h"

#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/FileDisplay.h"
#include "view/components/SharedDialogs.h"
#include "view/components/SnackBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The dynamic property that carries the answer word from closeWith() to dialogAnswer(). Both have
// to use this one key: reading a property that was never set gives an empty string, which looks
// like a cancel.
const char *const kAnswerProperty = "explorerAnswer";
// The delete dialog names at most this many items: 5 items give five lines, 6 give five lines and
// a closing "• ..." line.
constexpr int kListedNames = 5;
// Pixels a name in the delete dialog may take before it is elided; the bullet in front of it
// counts too.
constexpr int kDialogNameWidth = 420;
constexpr int kTableWidth = 600;
constexpr int kRowHeight = 32;
// The items table grows with its rows up to this number and scrolls beyond it.
constexpr int kVisibleRows = 10;

// Plain text keeps a file name or link that contains something like "<b>" from being rendered as
// rich text, which QLabel's automatic detection would do. The label has no parent yet, so the
// caller must put it into a layout or dialog.
QLabel *contentLabel(const QString &text, const QString &name = {})
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", u"onSecondary"_s);
    return label;
}

// Closes the dialog with the answer.
void closeWith(QDialog *dialog, const QString &answer)
{
    // The word is stored before accept(), because accept() emits the dialog's closing signals and
    // may lead straight to code that calls dialogAnswer().
    dialog->setProperty(kAnswerProperty, answer);
    dialog->accept();
}

// A cancel button that closes without an answer, and the button that closes with one; connect() ties
// them to their dialog once it is made.
struct AnswerButtons
{
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;
    // What dialogAnswer() returns after confirm was clicked. It is compared by callers, so it
    // stays untranslated.
    QString answer;

    // The context only supplies the language of the cancel label; neither button gets a parent
    // here. Whoever makes an AnswerButtons has to hand widgets() to a dialog.
    AnswerButtons(const QString &label, const QString &name, QString answerWord, QWidget *context)
        : cancel(shareddialogs::textButton(AppLocalizations::of(context)->cancel(), u"cancelButton"_s))
        , confirm(new CustomFilledButton(label, {}))
        , answer(std::move(answerWord))
    {
        confirm->setObjectName(name);
    }

    QList<QWidget *> widgets() const { return { cancel, confirm }; }

    // Call it once for a dialog, as a second call would connect both clicks again. The answer is
    // copied into the handler because this struct is a local of the builder and is gone by the
    // time anyone clicks.
    void connect(QDialog *dialog) const
    {
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(confirm, &QPushButton::clicked, dialog,
                         [dialog, answer = answer] { closeWith(dialog, answer); });
    }
};

// A single-line name field that answers with Enter.
QDialog *makeNameDialog(const QString &objectName, const QString &title, const QString &hint, const QString &text,
                        const QString &buttonLabel, const QString &buttonName, const QString &answer, QWidget *parent)
{
    auto *field = new QLineEdit;
    field->setObjectName(u"nameField"_s);
    field->setPlaceholderText(hint);
    field->setText(text);
    // Typing replaces the old name at once. With an empty text there is nothing to select.
    field->selectAll();
    field->setMinimumWidth(360);
    const AnswerButtons buttons(buttonLabel, buttonName, answer, parent);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(title), field, buttons.widgets(), std::nullopt, parent);
    dialog->setObjectName(objectName);
    buttons.connect(dialog);
    QPointer<QDialog> guard(dialog);
    // Enter takes the same way out as the confirm button, with the same word, so a caller cannot
    // tell the two apart. The text is not looked at here: an empty or unchanged name closes with
    // the answer as well, and the reader of dialogText() has to deal with it.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [guard, answer] {
        if (guard)
            closeWith(guard, answer);
    });
    field->setFocus();
    return dialog;
}

// rclone writes up to nine digits of a second; Qt reads three.
QString dateText(const QString &modTime)
{
    if (modTime.isEmpty())
        return {};
    // Keeps three digits of the fraction and drops the rest: "10:15:30.123456789Z" becomes
    // "10:15:30.123Z". A fraction of three digits or fewer does not match and stays as it is. The
    // pattern is static so that it is compiled once and not for every row.
    static const QRegularExpression fraction(u"(\\.\\d{3})\\d+"_s);
    QString text = modTime;
    text.replace(fraction, u"\\1"_s);
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A second try for texts that the form with milliseconds turns down. If this one fails too,
    // the cell stays empty.
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return {};
    // Shown in this computer's time zone: "2024-03-05T10:15:30Z" reads 03/05/2024 11:15 where the
    // clock is one hour ahead of UTC.
    return time.toLocalTime().toString(u"MM/dd/yyyy HH:mm"_s);
}

// The columns are icon, name, date and size; the header labels, the widths and the cells filled in
// the loop all go by these positions 0 to 3, so a new column has to be added in all three places.
QTableWidget *itemsTable(const QList<FileItem> &items, const AppLocalizations *texts)
{
    auto *table = new QTableWidget(int(items.size()), 4);
    table->setObjectName(u"dropItemsTable"_s);
    table->setHorizontalHeaderLabels({ QString(), texts->name(), texts->dateModified(), texts->size() });
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setIconSize(QSize(24, 24));
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView *header = table->horizontalHeader();
    // All sections are fixed first and the name column is set to stretch afterwards. In the other
    // order this call for the whole header would take the stretch away again.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    // The three fixed columns take 40 + 150 + 100 = 290 pixels; the name column gets what is left
    // of the table's width.
    table->setColumnWidth(0, 40);
    table->setColumnWidth(2, 150);
    table->setColumnWidth(3, 100);
    header->setMinimumSectionSize(40);
    // The rows on the dialog's surface, in the theme's text colour.
    const AppTheme &theme = AppTheme::current();
    QPalette colours = table->palette();
    colours.setColor(QPalette::Base, theme.surface);
    colours.setColor(QPalette::AlternateBase, theme.surface);
    colours.setColor(QPalette::Text, theme.onSurface);
    table->setPalette(colours);
    const QColor grey(0x9E, 0x9E, 0x9E);
    for (int row = 0; row < items.size(); ++row) {
        const FileItem &item = items.at(row);
        auto *icon = new QTableWidgetItem;
        // setItem() gives each cell to the table, which deletes it.
        icon->setIcon(AppIcons::icon(iconName(getDisplayIconData(item)), grey));
        table->setItem(row, 0, icon);
        table->setItem(row, 1, new QTableWidgetItem(item.Name));
        table->setItem(row, 2, new QTableWidgetItem(dateText(item.ModTime)));
        // A folder, or an item with a negative size, gets an empty cell. A file of 0 bytes still
        // shows its size.
        auto *size = new QTableWidgetItem(
            !item.IsDir && item.Size >= 0 ? FileSizeFormatter::readableFileSize(double(item.Size)) : QString());
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 3, size);
    }
    const int rows = std::min<int>(int(items.size()), kVisibleRows);
    // Room for whole rows: the header, the rows, the frame on both sides and two pixels to spare.
    // 3 items need 3 * 32 = 96 pixels of rows; 25 items are held at 10 * 32 = 320 and the table
    // scrolls.
    table->setFixedHeight(header->sizeHint().height() + rows * kRowHeight + 2 * table->frameWidth() + 2);
    return table;
}

} // namespace

namespace explorerdialogs {

// The question and the title use the full count, while the list below is cut short, so the user
// sees how many items go even when not all are named. An empty list is not refused here; the
// dialog would then ask about 0 items.
QDialog *makeDeleteDialog(const QList<FileItem> &items, QWidget *parent)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    const qint64 count = items.size();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(contentLabel(texts->confirmDeleteItems(count), u"deleteQuestion"_s));
    column->addSpacing(12);
    for (int i = 0; i < std::min<int>(int(items.size()), kListedNames); ++i) {
        auto *line = contentLabel(QString(), u"deleteName"_s);
        // The text is set only after the label exists, because eliding measures with the label's
        // own font. The tooltip keeps the whole name.
        line->setText(line->fontMetrics().elidedText(u"• "_s + items.at(i).Name, Qt::ElideRight, kDialogNameWidth));
        line->setToolTip(items.at(i).Name);
        column->addWidget(line);
    }
    if (items.size() > kListedNames)
        column->addWidget(contentLabel(u"• ..."_s, u"deleteName"_s));
    const AnswerButtons buttons(texts->delete_(), u"deleteButton"_s, u"Delete"_s, parent);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(texts->deleteItems(count)), content, buttons.widgets(),
                                    std::nullopt, parent);
    dialog->setObjectName(u"deleteDialog"_s);
    // Cancel is the default: Enter typed out of habit deletes nothing.
    buttons.cancel->setDefault(true);
    buttons.connect(dialog);
    return dialog;
}

// The name is used twice, in the title and as the selected text of the field. The answer "Rename"
// only says that the user confirmed; the new name has to be read with dialogText().
QDialog *makeRenameDialog(const QString &name, QWidget *parent)
{
    // The title is English in every language, like the field's hint.
    return makeNameDialog(u"renameDialog"_s, u"Rename \""_s + name + u"\""_s, u"New Name"_s, name,
                          AppLocalizations::of(parent)->rename(), u"renameButton"_s, u"Rename"_s, parent);
}

// The parent's name only appears in the title. Nothing is created here: the caller does that from
// dialogAnswer() and dialogText().
QDialog *makeCreateDirectoryDialog(const QString &parentName, QWidget *parent)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    return makeNameDialog(u"createDirectoryDialog"_s, texts->createDirectoryUnder(parentName), u"Directory Name"_s,
                          QString(), texts->create(), u"createButton"_s, u"Create"_s, parent);
}

// The choice between move and copy has been made by the caller; here it only picks the wording of
// the title.
QDialog *makeDropConfirmDialog(const QList<FileItem> &items, bool move, const QString &targetName, QWidget *parent,
                               const QStringList &linkLines)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    const qint64 count = items.size();
    const QString title = move ? texts->confirmDragAndDropMoveText(count, targetName)
                               : texts->confirmDragAndDropCopyText(count, targetName);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    if (!linkLines.isEmpty()) {
        // One label holds the warning and a line for each link, so two links make three lines
        // before any wrapping.
        auto *warning
            = contentLabel(texts->dropLandsOnLinks() + u"\n"_s + linkLines.join(u"\n"_s), u"dropLinksWarning"_s);
        warning->setWordWrap(true);
        warning->setTextFormat(Qt::PlainText);
        column->addWidget(warning);
        column->addSpacing(10);
    }
    column->addWidget(itemsTable(items, texts));
    column->addSpacing(10);
    auto *check = new QCheckBox(texts->settingsConfirmDragAndDrop());
    check->setObjectName(u"confirmDragAndDrop"_s);
    // Set before the signal is connected, so that showing the stored setting does not write it
    // back.
    check->setChecked(SettingsController::instance().state().confirmDragAndDrop);
    // The setting changes with the click on the box itself, so it stays changed even when the
    // dialog is then cancelled.
    QObject::connect(check, &QCheckBox::toggled, check,
                     [](bool on) { SettingsController::instance().updateConfirmDragAndDrop(on); });
    column->addWidget(check);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"dropConfirmContent"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the scroll area, which gives the table's stretching
    // name column its room.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // The dialog's own surface shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setFixedWidth(kTableWidth);
    // The content has to be complete before its size hint is read. A hint of 300 gives a minimum
    // height of 304; a hint of 700 is held at 480 and the rest scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 480));

    const AnswerButtons buttons(texts->ok(), u"okButton"_s, u"OK"_s, parent);
    auto *titleLabel = CustomDialog::titleLabel(title);
    // The title contains the target's name and can be long, so it wraps at the width of the table.
    titleLabel->setWordWrap(true);
    titleLabel->setMaximumWidth(kTableWidth);
    auto *dialog = new CustomDialog(titleLabel, scroll, buttons.widgets(), std::nullopt, parent);
    dialog->setObjectName(u"dropConfirmDialog"_s);
    buttons.connect(dialog);
    // Neither answer loses a file (a move keeps every item at its new place): Enter confirms.
    buttons.confirm->setDefault(true);
    return dialog;
}

// The flag decides the object name along with the button: the size calculation can be cancelled,
// fetching a public link cannot.
QDialog *makeProgressDialog(const QString &title, bool withCancel, QWidget *parent)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BusyIndicator(24, 3));
    layout->addSpacing(16);
    layout->addWidget(contentLabel(texts->loading()));
    layout->addStretch(1);
    QPushButton *cancel = nullptr;
    if (withCancel) {
        cancel = shareddialogs::textButton(texts->cancel(), u"cancelButton"_s);
        layout->addWidget(cancel);
    }
    row->setMinimumWidth(320);
    // The cancel button sits in the content row beside the loading text, so the dialog's own
    // button list is empty.
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(title), row, {}, std::nullopt, parent);
    dialog->setObjectName(withCancel ? u"sizeProgressDialog"_s : u"publicLinkProgressDialog"_s);
    // Without a cancel button nothing in this builder closes the dialog; the caller has to close
    // it when the work ends, whether that succeeded or failed.
    dialog->setDismissible(false);
    if (cancel)
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return dialog;
}

QDialog *makeSizeDialog(const QString &path, qint64 count, qint64 bytes, QWidget *parent)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An empty path is the root of the remote and is shown as "/".
    column->addWidget(contentLabel(texts->path() + u": "_s + (path.isEmpty() ? u"/"_s : path), u"sizePath"_s));
    column->addSpacing(8);
    column->addWidget(contentLabel(texts->fileCount() + u": "_s + QString::number(count), u"sizeCount"_s));
    column->addWidget(contentLabel(texts->totalSize() + u": "_s + FileSizeFormatter::readableFileSize(double(bytes)),
                                   u"sizeTotal"_s));
    auto *close = shareddialogs::textButton(texts->close(), u"closeButton"_s);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(texts->size()), content, { close }, std::nullopt, parent);
    dialog->setObjectName(u"sizeDialog"_s);
    // Accepts without storing a word, so dialogAnswer() is empty however this dialog was closed.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QDialog *makePublicLinkDialog(const QString &link, QWidget *parent)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    auto *text = contentLabel(link, u"linkText"_s);
    // The user can also mark and copy a part of the link without the button.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    text->setMaximumWidth(560);
    keepWrappedLinesWhole(text);
    auto *copy = shareddialogs::textButton(texts->copyToClipboard(), u"copyButton"_s);
    auto *close = shareddialogs::textButton(texts->close(), u"closeButton"_s);
    auto *dialog
        = new CustomDialog(CustomDialog::titleLabel(texts->publicLink()), text, { copy, close }, std::nullopt, parent);
    dialog->setObjectName(u"publicLinkDialog"_s);
    QPointer<QWidget> context(parent);
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, link, context] {
        QGuiApplication::clipboard()->setText(link);
        // The message goes over the parent and not over the dialog, because the dialog closes
        // right afterwards. The guarded pointer falls back to the dialog's present parent when the
        // original one is gone.
        SnackBar::show(context ? context.data() : dialog->parentWidget(),
                       AppLocalizations::of(dialog)->copiedToClipboard(), 2000);
        dialog->accept();
    });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QString dialogAnswer(const QDialog *dialog)
{
    // result() turns to Accepted only through accept(), so a null, cancelled or still open dialog
    // gives an empty string. So does one that was accepted without a word.
    if (!dialog || dialog->result() != QDialog::Accepted)
        return {};
    return dialog->property(kAnswerProperty).toString();
}

QString dialogText(const QDialog *dialog)
{
    // Relies on the object name that makeNameDialog() gives its field; a null dialog or one
    // without such a field gives an empty string. How the dialog closed is not considered, so ask
    // dialogAnswer() first. The text comes back untrimmed.
    const auto *field = dialog ? dialog->findChild<QLineEdit *>(u"nameField"_s) : nullptr;
    return field ? field->text() : QString();
}

} // namespace explorerdialogs
