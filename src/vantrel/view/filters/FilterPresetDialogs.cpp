/*
 * Runs two dialogs as coroutines: one asks for a preset's name, the other lets the user pick or
 * delete a saved preset. Each builds its widgets, waits for the dialog to close and then reads the
 * answer, but first checks through a QPointer that the dialog still exists. The list dialog keeps
 * its widgets and rows in a shared state, which the button callbacks and the database coroutines
 * hold together, so a reply that arrives after the dialog has gone still finds the state and can
 * stop there.
 */
#include "view/filters/FilterPresetDialogs.h"

#include "l10n/AppLocalizations.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/DialogSeam.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<std::optional<QString>> askFilterPresetName(QWidget *parent)
{
    const AppLocalizations *l10n = AppLocalizationsFrame::of(parent);
    auto *field = new QLineEdit;
    field->setObjectName(u"presetName"_s);
    field->setPlaceholderText(l10n->presetName());
    field->setMinimumWidth(300);
    // The buttons are made before the dialog that takes them, so their callbacks share this
    // holder, which is filled once the dialog exists. The QPointer in it turns null when the
    // dialog is destroyed.
    auto holder = std::make_shared<QPointer<CustomDialog>>();
    auto *cancel = new CustomFilledButton(l10n->cancel(), [holder] {
        if (*holder)
            (*holder)->reject();
    });
    cancel->setObjectName(u"cancel"_s);
    auto *save = new CustomFilledButton(l10n->save(), [holder, field] {
        if (*holder && !field->text().trimmed().isEmpty())
            (*holder)->accept();
    });
    save->setObjectName(u"save"_s);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(l10n->saveFilterPreset()), field, { cancel, save },
                                    std::nullopt, parent);
    *holder = dialog;
    dialog->setObjectName(u"filterPresetNameDialog"_s);
    field->setFocus();
    // Enter goes through the save button, so it meets the same test for a blank name.
    QObject::connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    const QPointer<CustomDialog> guard = dialog;
    const bool finished = co_await dialogseam::openAndWait(dialog);
    // The field may have gone with the dialog during the wait, so its text is read only below this
    // test.
    if (!finished || !guard)
        co_return std::nullopt;
    std::optional<QString> name;
    if (guard->result() == QDialog::Accepted)
        name = field->text().trimmed();
    guard->deleteLater();
    co_return name;
}

namespace {

// The list dialog's rows, redrawn from the database after each deletion.
struct PresetListState
{
    // Does not own the dialog. It is tested after a database wait, before the plain pointers below
    // are used, since those widgets go with the dialog.
    QPointer<CustomDialog> dialog;
    QStackedWidget *pages = nullptr;
    QListWidget *list = nullptr;
    // Entry n belongs to row n of the list: the rows are made in this order, and a click uses its
    // row number as the index here.
    QList<FilterPreset> presets;
    std::optional<FilterPreset> chosen;
};

QCoro::Task<> loadPresetRows(std::shared_ptr<PresetListState> state);

void showPresetRows(const std::shared_ptr<PresetListState> &state)
{
    state->list->clear();
    const QStyle *style = state->list->style();
    for (const FilterPreset &preset : std::as_const(state->presets)) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 4, 8, 4);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(preset.get(FilterPreset::name, QString()));
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        const QString createdText = preset.get(FilterPreset::created, QString());
        const QDateTime created = QDateTime::fromString(createdText, Qt::ISODateWithMs);
        // A creation time that cannot be parsed leaves the second line blank; the preset can still
        // be chosen.
        auto *when = new QLabel(created.isValid() ? created.toString(u"yyyy-MM-dd HH:mm"_s) : QString());
        texts->addWidget(name);
        texts->addWidget(when);
        rowLayout->addLayout(texts, 1);
        auto *remove = new QToolButton;
        remove->setObjectName(u"deletePreset"_s);
        remove->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
        remove->setAutoRaise(true);
        const std::optional<qint64> id = preset.get(FilterPreset::id);
        // The list is the context, not the button: a reload clears the rows, and this button with
        // them, while the coroutine is still running.
        QObject::connect(remove, &QToolButton::clicked, state->list, [state, id] {
            if (!id)
                return;
            // The inner lambda takes the state and the id as parameters, which the coroutine keeps
            // in its frame. Captures would be lost with the temporary lambda at the first
            // suspension.
            QCoro::connect(
                [](std::shared_ptr<PresetListState> s, qint64 presetId) -> QCoro::Task<> {
                    const DbStatus removed = co_await FilterPreset::remove(presetId);
                    if (removed && s->dialog)
                        co_await loadPresetRows(s);
                }(state, *id),
                state->list, [] {});
        });
        rowLayout->addWidget(remove);
        auto *item = new QListWidgetItem(state->list);
        // The list does not size a row by the widget set on it, so the item is given the widget's
        // size.
        item->setSizeHint(row->sizeHint());
        state->list->setItemWidget(item, row);
    }
    // The numbers follow the order in which choose() adds the pages: 0 the loading sign, 1 the
    // text for no presets, 2 the list.
    state->pages->setCurrentIndex(state->presets.isEmpty() ? 1 : 2);
}

QCoro::Task<> loadPresetRows(std::shared_ptr<PresetListState> state)
{
    const DbResult<QList<FilterPreset>> all = co_await FilterPreset::getAll();
    if (!state->dialog)
        co_return;
    // A failed read counts as an empty list.
    state->presets = all ? all.value() : QList<FilterPreset>();
    showPresetRows(state);
}

} // namespace

QCoro::Task<std::optional<FilterPreset>> FilterPresetListDialog::choose(QWidget *parent)
{
    const AppLocalizations *l10n = AppLocalizationsFrame::of(parent);
    auto state = std::make_shared<PresetListState>();
    auto *content = new QWidget;
    content->setFixedSize(400, 350);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    state->pages = new QStackedWidget;
    auto *loading = new QLabel(u"…"_s);
    loading->setAlignment(Qt::AlignCenter);
    auto *empty = new QLabel(l10n->noFilterPresets());
    empty->setObjectName(u"noFilterPresets"_s);
    empty->setAlignment(Qt::AlignCenter);
    state->list = new QListWidget;
    state->list->setObjectName(u"presetList"_s);
    state->pages->addWidget(loading);
    state->pages->addWidget(empty);
    state->pages->addWidget(state->list);
    contentLayout->addWidget(state->pages);
    auto *cancel = new CustomFilledButton(l10n->cancel(), [state] {
        if (state->dialog)
            state->dialog->reject();
    });
    cancel->setObjectName(u"cancel"_s);
    state->dialog
        = new CustomDialog(CustomDialog::titleLabel(l10n->filterPresets()), content, { cancel }, std::nullopt, parent);
    state->dialog->setObjectName(u"filterPresetListDialog"_s);
    QObject::connect(state->list, &QListWidget::itemClicked, state->dialog, [state](QListWidgetItem *item) {
        const int row = state->list->row(item);
        if (row < 0 || row >= state->presets.size())
            return;
        // The choice is copied before accept(), because choose() reads it from the state after the
        // dialog has closed.
        state->chosen = state->presets.at(row);
        state->dialog->accept();
    });
    // Reading starts before the dialog opens; the loading page, added first and so current, shows
    // until the rows arrive.
    QCoro::connect(loadPresetRows(state), state->dialog.data(), [] {});
    const QPointer<CustomDialog> guard = state->dialog;
    const bool finished = co_await dialogseam::openAndWait(state->dialog);
    if (!finished || !guard)
        co_return std::nullopt;
    std::optional<FilterPreset> chosen = guard->result() == QDialog::Accepted ? state->chosen : std::nullopt;
    guard->deleteLater();
    co_return chosen;
}
