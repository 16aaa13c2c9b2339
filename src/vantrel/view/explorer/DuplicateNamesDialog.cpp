/*
 * Shows the duplicate names in a list and waits for the user to choose between cancelling and
 * renaming. It builds the content, wraps it in a CustomDialog, fixes the text heights and then
 * suspends until there is an answer. Nothing is renamed here; the caller acts on the returned
 * bool.
 */
#include "view/explorer/DuplicateNamesDialog.h"

#include "l10n/AppLocalizations.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// A coroutine outlives the call that starts it, so the texts and the list are taken by value and
// kept in its frame.
QCoro::Task<bool> askToRenameDuplicates(QWidget *parent, QString remoteName, QString folderText,
                                        QList<FileItem> duplicates)
{
    const AppLocalizations *l10n = AppLocalizations::of(parent);
    auto *content = new QWidget;
    // As wide as before; as high as the explanation needs in the language shown, the list taking what is left.
    content->setFixedWidth(600);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(CustomDialog::messageLabel(l10n->duplicateNamesFoundMessage()));
    auto *names = new QListWidget;
    names->setObjectName(u"duplicateNamesList"_s);
    // The list is for reading only: rows can be neither selected nor reached by keyboard focus.
    names->setSelectionMode(QAbstractItemView::NoSelection);
    names->setFocusPolicy(Qt::NoFocus);
    names->setMinimumHeight(72);
    for (const FileItem &item : std::as_const(duplicates))
        names->addItem(item.Name);
    // Only the list has a stretch factor, so spare height goes to it and not to the texts.
    column->addWidget(names, 1);
    column->addWidget(CustomDialog::messageLabel(l10n->duplicateNamesAskToRename()));
    QLabel *scope = CustomDialog::messageLabel(l10n->duplicateNamesScope(folderText));
    scope->setObjectName(u"duplicateNamesScope"_s);
    column->addWidget(scope);

    auto *cancel = new QPushButton(l10n->cancel());
    cancel->setObjectName(u"duplicateNamesCancel"_s);
    cancel->setFlat(true);
    auto *rename = new QPushButton(l10n->rename());
    rename->setObjectName(u"duplicateNamesRename"_s);
    rename->setFlat(true);
    QPointer<CustomDialog> dialog
        = new CustomDialog(CustomDialog::titleLabel(remoteName + u": "_s + l10n->duplicateNamesFound()), content,
                           { cancel, rename }, std::nullopt, parent);
    dialog->setObjectName(u"duplicateNamesDialog"_s);
    // A dialog's own size does not follow the height its wrapped texts need at its width: each text keeps
    // that height, in the font it is shown in.
    dialog->ensurePolished();
    for (QLabel *label : content->findChildren<QLabel *>()) {
        label->ensurePolished();
        // Only wrapped labels have a height that depends on width. The column has no side margins,
        // so each label gets the full 600 pixels used for the measurement.
        if (label->wordWrap())
            label->setMinimumHeight(label->heightForWidth(content->width()));
    }
    dialog->setDismissible(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(rename, &QPushButton::clicked, dialog, &QDialog::accept);
    // The true from the callback carries no meaning; what counts is whether an answer exists at
    // all, so ending without one returns false.
    const auto accepted = co_await dialogseam::openForAnswer(dialog, [](QDialog &) { return true; });
    co_return accepted.has_value();
}
