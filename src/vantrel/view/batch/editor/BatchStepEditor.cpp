/*
 * Shows one step of a batch as a form, one tab at a time, and turns what the user enters into a
 * changed copy of that step. showStep stores the steps, the index and the tab; display then
 * compares a signature of what shapes the form and either builds the controls anew or runs the
 * refreshers, which write the step's values into the present controls. Controls report back
 * through edit, which stores the changed step, emits stepEdited and displays again. The build
 * methods rely on rebuild having made a fresh m_content and cleared the refreshers and width rows,
 * and on a current step being there.
 */
#include "view/batch/editor/BatchStepEditor.h"

#include "controller/batch/BatchContext.h"
#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "util/RemotePath.h"
#include "view/batch/editor/BatchChipFlowLayout.h"
#include "view/batch/editor/BatchStepEditorRules.h"
#include "view/batch/editor/RemoteTextField.h"
#include "view/batch/editor/VariableAutocompleteField.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An output variable's format ("integer", "string (comma-separated)", ...) in the interface language.
QString outputFormatText(const QString &format, const AppLocalizations &l10n)
{
    if (format == u"integer"_s)
        return l10n.batchFormatInteger();
    if (format == u"integer (bytes)"_s)
        return l10n.batchFormatIntegerBytes();
    if (format == u"string"_s)
        return l10n.batchFormatString();
    if (format == u"string (comma-separated)"_s)
        return l10n.batchFormatStringList();
    // A format outside the four above is shown as it stands, untranslated.
    return format;
}

// Below this width the operation chooser and the name, and the two endpoint cards, stand one above the other.
constexpr int kStepEditorSideBySideWidth = 480;
// The label column is at least this wide; a longer label widens it up to the maximum below.
constexpr int kStepEditorLabelWidth = 104;
constexpr int kStepEditorLabelMaxWidth = 180;
// Dynamic property that marks the labels taking part in the common column width. rebuild looks for
// it, so a row label without it keeps its own width.
constexpr const char *kStepEditorRowLabel = "stepEditorRowLabel";

// Reads the list at the time of the call, so showStep picks up remotes added since the last step
// was shown.
QStringList stepEditorConfiguredRemotes()
{
    QStringList names;
    for (const RemoteItem &item : FetchRemoteList::instance().remoteItemList())
        names << item.remoteName;
    return names;
}

// Gives the remote and the path of the picked folder, or nothing when the dialog ends without a
// pick. An item without a remote yields an empty remote name, which is still a valid pick.
QCoro::Task<std::optional<std::pair<QString, QString>>> stepEditorPickFolder(QWidget *context)
{
    const std::optional<FileItem> picked = co_await BrowseRemoteFolderDialog::pick(context, {});
    if (!picked)
        co_return std::nullopt;
    co_return std::make_pair(picked->Remote.value_or(QString()), picked->Path);
}

QLabel *stepEditorCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", u"caption"_s);
    label->setWordWrap(true);
    return label;
}

// The shipped icon of each operation's catalogue picture; a picture without one shows the help icon.
const QHash<QString, QString> kStepEditorOperationIcons = {
    { u"new-folder"_s, u"folder"_s },     { u"copy-legacy"_s, u"menu_copy"_s },
    { u"folder-copy"_s, u"menu_copy"_s }, { u"file-copy"_s, u"file_clip"_s },
    { u"sync"_s, u"menu_sync"_s },        { u"check-list"_s, u"check_circle"_s },
    { u"move"_s, u"arrow_forward"_s },    { u"file-rename"_s, u"app_registration"_s },
    { u"sweep-delete"_s, u"delete"_s },   { u"bin"_s, u"remove_circle"_s },
    { u"purge"_s, u"cancel"_s },          { u"folder-delete"_s, u"remove_circle"_s },
    { u"file-list"_s, u"view_list"_s },   { u"sleep"_s, u"restore"_s },
};

// The option rows refuse what the runner refuses: an earlier step's output in a flag, filter or limit.
QString stepEditorOptionError(const QString &text, const AppLocalizations &l10n)
{
    // An empty result means no error. The message only informs: the rows that show it store the
    // text all the same.
    return VariableResolver::stepReferences(text).isEmpty() ? QString() : l10n.batchStepOutputsNotInOptions();
}

} // namespace

QString BatchStepEditor::operationIconName(BatchStepType type)
{
    return kStepEditorOperationIcons.value(BatchCatalogue::operation(type).icon, u"help"_s);
}

BatchStepEditor::BatchStepEditor(QWidget *parent)
    : BatchStepEditor(stepEditorConfiguredRemotes, stepEditorPickFolder, parent)
{
}

// Takes the source of remote names and the folder picker as functions, so the editor can run
// without the real list and dialog. Either may be empty: showStep then offers no names and browse
// returns at once.
BatchStepEditor::BatchStepEditor(RemoteNames remoteNames, FolderPicker pickFolder, QWidget *parent)
    : BatchStepTabContent(parent)
    , m_remoteNames(std::move(remoteNames))
    , m_pickFolder(std::move(pickFolder))
{
    setObjectName(u"BatchStepEditor"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item; rebuild inserts the content at index 0, above it.
    m_layout->addStretch(1);
}

// Works on its own copy of the steps, so the caller learns of changes only through stepEdited. An
// index outside the list is allowed and gives an empty form. The remote names are read here and
// not in refresh, so typing does not fetch them again.
void BatchStepEditor::showStep(const QList<BatchEditorStep> &steps, int index, EditorTab tab)
{
    m_steps = steps;
    m_index = index;
    m_tab = tab;
    m_remotes = m_remoteNames ? m_remoteNames() : QStringList();
    display(false);
}

void BatchStepEditor::setCompactLayout(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    arrangeByWidth();
}

// Null when the index is outside the list. The pointer leads into m_steps and may dangle once the
// list is replaced or written to, which is why the build methods and most refreshers take a copy
// of the step.
const BatchEditorStep *BatchStepEditor::currentStep() const
{
    return m_index >= 0 && m_index < m_steps.size() ? &m_steps.at(m_index) : nullptr;
}

void BatchStepEditor::changeEvent(QEvent *event)
{
    // The texts are fixed when the controls are built and the language is not part of the
    // signature, so only a forced rebuild replaces them.
    if (event->type() == QEvent::LanguageChange)
        display(true);
    BatchStepTabContent::changeEvent(event);
}

void BatchStepEditor::resizeEvent(QResizeEvent *event)
{
    BatchStepTabContent::resizeEvent(event);
    arrangeByWidth();
}

// Refreshing keeps the controls, and with them the focus and the cursor, while the user types. A
// rebuild is needed when the set of controls changes, and on the first call, when there is no
// content yet.
void BatchStepEditor::display(bool force)
{
    const QString signature = layoutSignature();
    if (force || signature != m_signature || !m_content) {
        m_signature = signature;
        rebuild();
    } else {
        refresh();
    }
}

// Names what decides which controls exist: step index, id, operation and tab, so the third step
// with id s3 starts as "2|s3|". Names, paths and other typed values are left out on purpose; with
// them in, each keystroke would replace the field being typed in. A new control that depends on a
// step's value needs that value in here.
QString BatchStepEditor::layoutSignature() const
{
    const BatchEditorStep *step = currentStep();
    if (!step)
        return u"none"_s;
    QString signature = QString::number(m_index) + u'|' + step->id + u'|'
        + BatchStepTypeExtension::storedName(step->type) + u'|' + QString::number(int(m_tab));
    // Choosing a flag changes the look of its chip and may add a value row, so the chosen flags
    // count. The flags' values do not, and a value row survives typing.
    if (m_tab == EditorTab::flags)
        signature += u'|' + step->flags.join(u' ') + u'|' + step->syncFlags.join(u' ');
    // Stop and skip show the same controls and share one signature; a change between them only
    // refreshes. Retry adds two number rows and therefore differs.
    if (m_tab == EditorTab::errorPolicy)
        signature += step->errorPolicy == u"retry"_s ? u"|retry"_s : u"|"_s;
    return signature;
}

void BatchStepEditor::rebuild()
{
    if (m_content) {
        // The edit that led here may come from a control of the old content: it goes after the event.
        m_content->hide();
        // Losing its parent also takes the old content out of m_layout, so the new one finds only
        // the stretch there.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The refreshers hold plain pointers to the old content's controls. Left in the list, they
    // would write into deleted widgets at a later refresh.
    m_refreshers.clear();
    m_widthRows.clear();
    m_content = new QWidget(this);
    m_content->setObjectName(u"stepEditorContent"_s);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a step the content stays empty apart from its stretch.
    if (currentStep()) {
        switch (m_tab) {
        case EditorTab::basic:
            buildBasic();
            break;
        case EditorTab::flags:
            buildFlags();
            break;
        case EditorTab::transfer:
            buildTransfer();
            break;
        case EditorTab::filters:
            buildFilters();
            break;
        case EditorTab::errorPolicy:
            buildErrorPolicy();
            break;
        case EditorTab::output:
            buildOutput();
            break;
        }
    }
    layout->addStretch(1);
    // One label column per section, as wide as its widest label allows.
    for (QWidget *box : m_content->findChildren<QWidget *>(u"stepEditorSection"_s)) {
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        // Labels asking for 90 and 150 pixels give a column of 150. One asking for 240 counts as
        // 180, and when none asks for more than 104 the column stays at 104.
        int width = kStepEditorLabelWidth;
        for (QLabel *label : labels) {
            if (label->property(kStepEditorRowLabel).toBool())
                width = qMax(width, qMin(label->sizeHint().width(), kStepEditorLabelMaxWidth));
        }
        for (QLabel *label : labels) {
            if (label->property(kStepEditorRowLabel).toBool())
                label->setFixedWidth(width);
        }
    }
    m_layout->insertWidget(0, m_content);
    // Several controls are created empty and get their first values from this refresh, so it has
    // to follow the build methods.
    refresh();
    arrangeByWidth();
    // The flag is cleared first so that one change of operation moves the focus once. The focus is
    // set only after the current event, when the chooser has finished its own handling; by then
    // another rebuild may have replaced this content, hence the guarded pointer.
    if (m_focusNameAfterBuild) {
        m_focusNameAfterBuild = false;
        QPointer<QWidget> content = m_content;
        QTimer::singleShot(0, this, [content] {
            if (!content)
                return;
            if (auto *name = content->findChild<QLineEdit *>(u"stepNameField"_s)) {
                name->setFocus(Qt::OtherFocusReason);
                name->selectAll();
            }
        });
    }
}

// The refreshers use the current step without a null check. That holds because they are registered
// only while a step exists, and losing the step changes the signature to "none", which rebuilds
// and clears them.
void BatchStepEditor::refresh()
{
    for (const std::function<void()> &refresher : m_refreshers)
        refresher();
}

// Applies a change to a copy of the current step and stores it if it differs. The form's controls
// must change the step through here, otherwise stepEdited is not emitted. The change runs before
// edit returns, so callers may capture local variables by reference.
void BatchStepEditor::edit(const std::function<void(BatchEditorStep &)> &change)
{
    if (!currentStep())
        return;
    const int index = m_index;
    BatchEditorStep next = m_steps.at(index);
    change(next);
    // An equal step ends here, with no signal and no refresh. Callers that need the field
    // rewritten anyway have to refresh themselves, as the sleep field does.
    if (next == m_steps.at(index))
        return;
    // Stored before the signal, so a listener that calls back into the editor already meets the
    // new step.
    m_steps[index] = next;
    Q_EMIT stepEdited(index, next);
    display(false);
}

void BatchStepEditor::arrangeByWidth()
{
    // The content fills the editor's width, also before it has been laid out.
    const int width = this->width();
    for (int i = 0; i < m_widthRows.size(); ++i) {
        QBoxLayout *row = m_widthRows.at(i);
        if (!row)
            continue;
        // The first row is the operation row; the endpoint cards also stack in the compact layout.
        const bool sideBySide
            = width >= kStepEditorSideBySideWidth && (row->property("compactStacks").isNull() ? true : !m_compact);
        // At 479 pixels both kinds of row stack. From 480 on the operation row lies side by side,
        // and so do the endpoint cards unless the layout is compact. The mere presence of the
        // compactStacks property marks the cards; its value is not read.
        row->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
}

// Lets the user pick a folder and writes it into the given endpoint of the step. The editor keeps
// running while the dialog is open, so it may be destroyed or show another step before the pick
// arrives.
QCoro::Task<> BatchStepEditor::browse(Endpoint endpoint)
{
    QPointer<BatchStepEditor> self(this);
    // Index and id together identify the step the pick is meant for; the index alone would also
    // match a different step moved to that place.
    const int index = m_index;
    const QString stepId = currentStep() ? currentStep()->id : QString();
    if (!m_pickFolder)
        co_return;
    const std::optional<std::pair<QString, QString>> picked = co_await m_pickFolder(this);
    // The guarded pointer is tested first because the other conditions read members. A pick for a
    // step that is no longer shown is dropped instead of landing in the wrong one.
    if (!self || !picked || !currentStep() || m_index != index || currentStep()->id != stepId)
        co_return;
    const QString remote = picked->first;
    // Only the path of a local pick passes through addLeadingSlash; a path on a remote is stored
    // as picked.
    const QString path = isLocalFs(remote) ? addLeadingSlash(picked->second) : picked->second;
    edit([&](BatchEditorStep &step) {
        switch (endpoint) {
        case Endpoint::src:
            step.srcRemote = remote;
            step.srcPath = path;
            // A rename stays within one remote, so the destination's remote follows the source's.
            // The destination path is left as it is.
            if (step.type == BatchStepType::rename)
                step.dstRemote = remote;
            break;
        case Endpoint::dst:
            step.dstRemote = remote;
            step.dstPath = path;
            break;
        case Endpoint::single:
            step.remote = remote;
            step.path = path;
            break;
        }
    });
}

// Adds a framed box to the end of the current content; an empty title leaves out the heading. The
// object name matters: rebuild finds the boxes by it to align their labels.
QWidget *BatchStepEditor::section(const QString &title)
{
    auto *box = new QFrame(m_content);
    box->setObjectName(u"stepEditorSection"_s);
    box->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, box);
        QFont font = heading->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.1);
        heading->setFont(font);
        layout->addWidget(heading);
    }
    // The cast holds because rebuild gives m_content a QVBoxLayout before it calls a build method.
    static_cast<QVBoxLayout *>(m_content->layout())->addWidget(box);
    return box;
}

// Puts a label and a field on one line of the box, which must already have a layout. The field is
// given the row as its parent and is owned by it from then on, so callers may create it without
// one.
QWidget *BatchStepEditor::textRow(QWidget *box, const QString &label, QWidget *field)
{
    auto *row = new QWidget(box);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(label, row);
    caption->setProperty(kStepEditorRowLabel, true);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    caption->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(caption, 0, Qt::AlignTop);
    field->setParent(row);
    layout->addWidget(field, 1);
    box->layout()->addWidget(row);
    return row;
}

// Builds a labelled line edit with an error line below it and returns the edit for further set-up.
// With option set, a reference to an earlier step's output is reported as an error. The value is
// written once, here, and no refresher is registered, so the text stays as the user typed it.
QLineEdit *BatchStepEditor::plainRow(QWidget *box, const QString &label, const QString &value, const QString &hint,
                                     const QString &objectName, bool option,
                                     const std::function<void(BatchEditorStep &, const QString &)> &set)
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *field = new QLineEdit(value, holder);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    layout->addWidget(field);
    auto *error = new QLabel(holder);
    // The error label's name follows from the field's: transfersField gets transfersFieldError.
    error->setObjectName(objectName + u"Error"_s);
    error->setProperty("role", u"error"_s);
    error->setWordWrap(true);
    layout->addWidget(error);
    const auto showError = [error, l10n, option](const QString &text) {
        const QString message = option ? stepEditorOptionError(text, *l10n) : QString();
        error->setText(message);
        error->setVisible(!message.isEmpty());
    };
    // Checked once at build time too, so a refused text that is already stored shows its error
    // before anything is typed.
    showError(value);
    // textEdited comes from the user's input and not from setText, so filling a field from code
    // does not lead back into edit.
    connect(field, &QLineEdit::textEdited, this, [this, set, showError](const QString &text) {
        showError(text);
        edit([&](BatchEditorStep &step) { set(step, text); });
    });
    textRow(box, label, holder);
    return field;
}

// Builds the operation row, the help text and then the path controls the operation needs: none for
// sleep, one card for a rename, one or two cards for operations with a source, a single path for
// the rest. The copy of the step serves the building only; the handlers and refreshers outlive it
// and read the current step again.
void BatchStepEditor::buildBasic()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    const BatchEditorStep step = *currentStep();
    const OperationMeta &meta = BatchCatalogue::operation(step.type);
    QWidget *box = section(l10n.batchBasicSettings());
    auto *boxLayout = static_cast<QVBoxLayout *>(box->layout());

    // The operation row: the chooser and the step name.
    auto *operationRow = new QBoxLayout(QBoxLayout::LeftToRight);
    auto *chooserColumn = new QVBoxLayout;
    chooserColumn->addWidget(stepEditorCaption(l10n.batchOperation(), box));
    auto *chooser = new QComboBox(box);
    chooser->setObjectName(u"operationChooser"_s);
    chooser->setIconSize(QSize(16, 16));
    const QColor iconColour = AppTheme::current().primary;
    const QColor highlightedColour = chooser->palette().color(QPalette::HighlightedText);
    for (const BatchStepType type : BatchCatalogue::offeredTypes()) {
        // The highlighted row lies on the primary colour: its icon takes the highlighted text's colour there.
        QIcon icon;
        // At the icon size of 16 the larger pixmap serves screens with a scale factor of 2.
        for (const int size : { 16, 32 }) {
            icon.addPixmap(AppIcons::pixmap(operationIconName(type), size, iconColour), QIcon::Normal);
            const QPixmap highlighted = AppIcons::pixmap(operationIconName(type), size, highlightedColour);
            icon.addPixmap(highlighted, QIcon::Active);
            icon.addPixmap(highlighted, QIcon::Selected);
        }
        // The operation is kept as the row's data, so the rows may stand in any order and need not
        // match the enum's values.
        chooser->addItem(icon, BatchCatalogue::operationTitle(type, l10n), int(type));
    }
    chooserColumn->addWidget(chooser);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->addWidget(stepEditorCaption(l10n.batchStepName(), box));
    auto *name = new QLineEdit(box);
    name->setObjectName(u"stepNameField"_s);
    nameColumn->addWidget(name);
    operationRow->addLayout(chooserColumn, 3);
    operationRow->addLayout(nameColumn, 6);
    boxLayout->addLayout(operationRow);
    m_widthRows.append(operationRow);
    m_refreshers.emplace_back([this, chooser, name] {
        const BatchEditorStep current = *currentStep();
        const QSignalBlocker blocker(chooser);
        // An operation that is not among the offered ones gives -1, and the chooser then shows no
        // choice.
        chooser->setCurrentIndex(chooser->findData(int(current.type)));
        // While the user types, the field already holds the stored name and is left alone. Setting
        // it regardless would throw the cursor to the end whenever a letter is typed in the
        // middle.
        if (name->text() != current.name) {
            name->setText(current.name);
            name->setCursorPosition(int(current.name.size()));
        }
    });
    // activated also fires when the user picks the row that is already chosen, so the type is
    // compared before anything is changed.
    connect(chooser, &QComboBox::activated, this, [this, chooser](int row) {
        if (row < 0 || !currentStep())
            return;
        const auto type = static_cast<BatchStepType>(chooser->itemData(row).toInt());
        if (type == currentStep()->type)
            return;
        // Set before edit, because edit leads to the rebuild that reads it: the operation is part
        // of the signature.
        m_focusNameAfterBuild = true;
        edit([type](BatchEditorStep &edited) { edited = stepeditor::changeOperation(edited, type); });
    });
    connect(name, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([&text](BatchEditorStep &edited) { edited.name = text; }); });

    // The help needs no refresher, as a change of operation rebuilds the form.
    auto *help = stepEditorCaption(stepeditor::operationHelpText(step.type, l10n), box);
    help->setObjectName(u"operationHelp"_s);
    boxLayout->addWidget(help);

    // The endpoint area of the operation.
    if (step.type == BatchStepType::sleep) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(l10n.batchDurationSeconds(), box);
        auto *seconds = new QLineEdit(box);
        seconds->setObjectName(u"sleepField"_s);
        // Only a hint to on-screen keyboards; it does not keep other characters out, so the text
        // still has to be parsed.
        seconds->setInputMethodHints(Qt::ImhDigitsOnly);
        row->addWidget(label);
        row->addWidget(seconds, 1);
        row->addWidget(new QLabel(AppLocalizations::of(box)->secondsShort(), box));
        boxLayout->addLayout(row);
        m_refreshers.emplace_back([this, seconds] {
            const QString text = QString::number(currentStep()->sleepSeconds);
            if (seconds->text() != text) {
                seconds->setText(text);
                seconds->setCursorPosition(int(text.size()));
            }
        });
        connect(seconds, &QLineEdit::textEdited, this, [this](const QString &text) {
            const std::optional<int> value = stepeditor::parseSleepSeconds(text);
            // A refused text stays in the field and the stored duration stays too, so the user can
            // go on typing.
            if (!value)
                return;
            edit([value](BatchEditorStep &current) { current.sleepSeconds = *value; });
            // An accepted duration is shown as stored, also when the number itself did not change.
            refresh();
        });
        // Sleep has no paths, so the variable help below is left out.
        return;
    }
    // Tested before the general source case, which would match as well: a rename gets one card
    // with a single remote and two paths instead of two cards.
    if (meta.needsSource && step.type == BatchStepType::rename) {
        buildRenameCard(box, boxLayout);
    } else if (meta.needsSource) {
        auto *cards = new QBoxLayout(QBoxLayout::LeftToRight);
        buildEndpointCard(box, cards, Endpoint::src);
        if (meta.needsDestination) {
            buildEndpointCard(box, cards, Endpoint::dst);
            // Marks the pair of cards for arrangeByWidth, which stacks them in the compact layout
            // even when there is room for both. A lone source card is not registered there, since
            // it has nothing to stand beside.
            cards->setProperty("compactStacks", true);
            m_widthRows.append(cards);
        } else {
            cards->setDirection(QBoxLayout::TopToBottom);
        }
        boxLayout->addLayout(cards);
    } else {
        auto *cards = new QVBoxLayout;
        buildEndpointCard(box, cards, Endpoint::single);
        boxLayout->addLayout(cards);
        if (step.type == BatchStepType::filelist) {
            auto *pattern = new VariableAutocompleteField(u"pattern"_s);
            pattern->setObjectName(u"patternField"_s);
            pattern->setPlaceholderText(u"*.txt or **/*.log"_s);
            textRow(box, AppLocalizations::of(box)->pattern(), pattern);
            // The field gets the steps and the index again at each refresh, as both may have
            // changed since the control was built.
            m_refreshers.emplace_back([this, pattern] {
                pattern->setSteps(m_steps, m_index);
                pattern->setText(currentStep()->pattern);
            });
            connect(pattern, &VariableAutocompleteField::textEdited, this,
                    [this](const QString &text) { edit([&text](BatchEditorStep &s) { s.pattern = text; }); });
            return;
        }
        // Of the operations with a single path, only mkdir goes on to the variable help.
        if (step.type != BatchStepType::mkdir)
            return;
    }
    boxLayout->addWidget(stepEditorCaption(stepeditor::variableHelpText(l10n), box));
}

// Builds the card for one endpoint: remote, path and a button that opens the folder picker. The
// endpoint is captured by the refresher and the handlers and decides which of the step's three
// remote and path pairs they read and write.
void BatchStepEditor::buildEndpointCard(QWidget *parent, QBoxLayout *into, Endpoint endpoint)
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    QString title;
    QString icon;
    QString key;
    QString remoteKey;
    QString pathKey;
    // The key ends the object names of the card's controls, so the source card has card_src,
    // select_src, remote_src and path_src. The path key goes to the autocomplete field instead.
    switch (endpoint) {
    case Endpoint::src:
        title = l10n.source();
        icon = u"arrow_down"_s;
        key = u"src"_s;
        pathKey = u"src_path"_s;
        break;
    case Endpoint::dst:
        title = l10n.destination();
        icon = u"arrow_up"_s;
        key = u"dst"_s;
        pathKey = u"dst_path"_s;
        break;
    case Endpoint::single:
        title = l10n.batchPathTarget();
        icon = u"folder"_s;
        key = u"single"_s;
        pathKey = u"path"_s;
        break;
    }
    auto *card = new QFrame(parent);
    card->setObjectName(u"card_"_s + key);
    card->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QGridLayout(card);
    auto *header = new QHBoxLayout;
    auto *badge = new QLabel(card);
    // Drawn for the screen's pixel ratio, so the badge stays sharp on scaled displays.
    badge->setPixmap(AppIcons::pixmap(icon, 16, theme.primary, devicePixelRatioF()));
    auto *heading = new QLabel(title, card);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto *select = new QPushButton(AppIcons::icon(u"folder"_s, theme.primary), l10n.select(), card);
    select->setObjectName(u"select_"_s + key);
    header->addWidget(badge);
    header->addWidget(heading, 1);
    header->addWidget(select);
    layout->addLayout(header, 0, 0, 1, 2);
    auto *remoteLabel = new QLabel(l10n.remote(), card);
    remoteLabel->setProperty(kStepEditorRowLabel, true);
    auto *remote = new RemoteTextField(card);
    remote->setObjectName(u"remote_"_s + key);
    remote->setPlaceholderText(l10n.batchRemoteHint());
    auto *pathLabel = new QLabel(l10n.path(), card);
    pathLabel->setProperty(kStepEditorRowLabel, true);
    auto *path = new VariableAutocompleteField(pathKey, card);
    path->setObjectName(u"path_"_s + key);
    path->setPlaceholderText(l10n.batchPathHint());
    layout->addWidget(remoteLabel, 1, 0, Qt::AlignTop);
    layout->addWidget(remote, 1, 1);
    layout->addWidget(pathLabel, 2, 0, Qt::AlignTop);
    layout->addWidget(path, 2, 1);
    layout->setColumnStretch(1, 1);
    // Aligned to the top, so a card keeps its own height when the one beside it grows.
    into->addWidget(card, 1, Qt::AlignTop);

    const AppLocalizations *texts = &l10n;
    m_refreshers.emplace_back([this, endpoint, remote, path, texts] {
        const BatchEditorStep step = *currentStep();
        remote->setConfiguredRemotes(m_remotes);
        path->setSteps(m_steps, m_index);
        switch (endpoint) {
        case Endpoint::src:
            remote->setText(step.srcRemote);
            path->setText(step.srcPath);
            break;
        case Endpoint::dst:
            remote->setText(step.dstRemote);
            path->setText(step.dstPath);
            break;
        case Endpoint::single: {
            remote->setText(step.remote);
            path->setText(step.path);
            // Only the single path is checked for refusal. The check runs at each refresh, and the
            // none case has to clear the error, or a message from an earlier text would stay after
            // the path was corrected.
            switch (stepeditor::pathRefusal(step)) {
            case stepeditor::PathRefusal::none:
                path->setExtraError({});
                break;
            case stepeditor::PathRefusal::root:
                path->setExtraError(texts->batchPathRefusedRoot());
                break;
            case stepeditor::PathRefusal::aboveRoot:
                path->setExtraError(texts->batchPathRefusedAboveRoot());
                break;
            }
            break;
        }
        }
    });
    connect(remote, &RemoteTextField::textEdited, this, [this, endpoint](const QString &text) {
        edit([&](BatchEditorStep &step) {
            (endpoint == Endpoint::src       ? step.srcRemote
                 : endpoint == Endpoint::dst ? step.dstRemote
                                             : step.remote)
                = text;
        });
    });
    connect(path, &VariableAutocompleteField::textEdited, this, [this, endpoint](const QString &text) {
        edit([&](BatchEditorStep &step) {
            (endpoint == Endpoint::src ? step.srcPath : endpoint == Endpoint::dst ? step.dstPath : step.path) = text;
        });
    });
    // browse writes the pick into the step itself, so nothing is left to do when the task ends and
    // the continuation is empty.
    connect(select, &QPushButton::clicked, this, [this, endpoint] { QCoro::connect(browse(endpoint), this, [] {}); });
}

// Builds one card for both ends of a rename. The remote shown is the source's; the handlers keep
// the destination's equal to it, so the two do not drift apart while the step is edited here.
void BatchStepEditor::buildRenameCard(QWidget *parent, QBoxLayout *into)
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    const AppTheme &theme = AppTheme::current();
    auto *card = new QFrame(parent);
    card->setObjectName(u"card_rename"_s);
    card->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QGridLayout(card);
    auto *header = new QHBoxLayout;
    auto *heading = new QLabel(l10n.rename(), card);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto *select = new QPushButton(AppIcons::icon(u"folder"_s, theme.primary), l10n.select(), card);
    select->setObjectName(u"select_rename"_s);
    header->addWidget(heading, 1);
    header->addWidget(select);
    layout->addLayout(header, 0, 0, 1, 2);
    auto *remote = new RemoteTextField(card);
    remote->setObjectName(u"remote_rename"_s);
    remote->setPlaceholderText(l10n.batchRemoteHint());
    auto *from = new VariableAutocompleteField(u"src_path"_s, card);
    from->setObjectName(u"path_renameFrom"_s);
    from->setPlaceholderText(l10n.batchSourcePathHint());
    auto *to = new VariableAutocompleteField(u"dst_path"_s, card);
    to->setObjectName(u"path_renameTo"_s);
    to->setPlaceholderText(l10n.batchDestPathHint());
    const QList<std::pair<QString, QWidget *>> rows { { l10n.remote(), remote },
                                                      { l10n.batchFromPath(), from },
                                                      { l10n.batchToPath(), to } };
    // Grid row 0 holds the header, so the first of these rows goes to row 1.
    for (int i = 0; i < rows.size(); ++i) {
        auto *label = new QLabel(rows.at(i).first, card);
        label->setProperty(kStepEditorRowLabel, true);
        layout->addWidget(label, i + 1, 0, Qt::AlignTop);
        layout->addWidget(rows.at(i).second, i + 1, 1);
    }
    layout->setColumnStretch(1, 1);
    into->addWidget(card);
    into->addWidget(stepEditorCaption(stepeditor::variableHelpText(l10n), parent));
    m_refreshers.emplace_back([this, remote, from, to] {
        const BatchEditorStep step = *currentStep();
        remote->setConfiguredRemotes(m_remotes);
        remote->setText(step.srcRemote);
        from->setSteps(m_steps, m_index);
        from->setText(step.srcPath);
        to->setSteps(m_steps, m_index);
        to->setText(step.dstPath);
    });
    connect(remote, &RemoteTextField::textEdited, this, [this](const QString &text) {
        // Both remotes change in one edit, so listeners get a single signal and see no step with
        // two different remotes in between.
        edit([&text](BatchEditorStep &step) {
            step.srcRemote = text;
            step.dstRemote = text;
        });
    });
    connect(from, &VariableAutocompleteField::textEdited, this,
            [this](const QString &text) { edit([&text](BatchEditorStep &step) { step.srcPath = text; }); });
    connect(to, &VariableAutocompleteField::textEdited, this,
            [this](const QString &text) { edit([&text](BatchEditorStep &step) { step.dstPath = text; }); });
    // A pick fills the remote and the source path; the new path is left for the user to type.
    connect(select, &QPushButton::clicked, this, [this] { QCoro::connect(browse(Endpoint::src), this, [] {}); });
}

// Builds the chips of the flags, a value row for each chosen flag that takes a value, and the free
// text for further flags. Chips and value rows have no refreshers: a change in the chosen flags
// alters the signature, and the rebuild draws them anew.
void BatchStepEditor::buildFlags()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    const BatchEditorStep step = *currentStep();
    const OperationMeta &meta = BatchCatalogue::operation(step.type);
    // A step may carry flags its operation does not list. They also bring up the section,
    // otherwise they could be neither seen nor turned off.
    if (!meta.allowedFlags.isEmpty() || !meta.syncFlags.isEmpty() || !step.flags.isEmpty()) {
        QWidget *box = section({});
        QStringList chips = meta.allowedFlags;
        // With a and b allowed and b and x chosen, the chips are a, b, x. Once x is turned off,
        // the next build no longer offers it.
        for (const QString &flag : step.flags) {
            if (!chips.contains(flag))
                chips << flag;
        }
        const auto chipRow = [&](const QString &label, const QStringList &flags, bool syncList) {
            auto *holder = new QWidget;
            auto *flow = new BatchChipFlowLayout(holder);
            for (const QString &flag : flags) {
                auto *chip = new QToolButton(holder);
                chip->setObjectName((syncList ? u"syncChip:"_s : u"flagChip:"_s) + flag);
                chip->setText(flag);
                chip->setCheckable(true);
                chip->setAutoRaise(false);
                const bool chosen = (syncList ? step.syncFlags : step.flags).contains(flag);
                chip->setChecked(chosen);
                if (chosen) {
                    // The style sheet draws every chip alike: a chosen one carries a check mark.
                    chip->setIcon(AppIcons::icon(u"check"_s, AppTheme::current().primary));
                    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                    QFont font = chip->font();
                    font.setBold(true);
                    chip->setFont(font);
                }
                chip->setToolTip(BatchCatalogue::flagDescription(flag, l10n));
                flow->addWidget(chip);
                // The handler needs only to change the list; check mark, bold text and value row
                // follow from the rebuild.
                connect(chip, &QToolButton::clicked, this, [this, flag, syncList] {
                    edit([&](BatchEditorStep &current) {
                        QStringList &list = syncList ? current.syncFlags : current.flags;
                        // removeAll also clears a flag that was stored twice. Its value goes with
                        // it, so choosing the flag again starts with an empty value.
                        if (list.contains(flag)) {
                            list.removeAll(flag);
                            current.flagValues.remove(flag);
                        } else {
                            list.append(flag);
                        }
                    });
                });
            }
            textRow(box, label, holder);
        };
        if (!chips.isEmpty())
            chipRow(l10n.batchFlags(), chips, false);
        if (!meta.syncFlags.isEmpty())
            chipRow(l10n.batchSyncFlags(), meta.syncFlags, true);
        for (const QString &flag : step.flags) {
            const std::optional<FlagInfo> info = BatchCatalogue::flagInfo(flag);
            // A flag that is unknown to the catalogue or takes no value has a chip but no value
            // row.
            if (!info || !info->valueKind)
                continue;
            auto *row = new QWidget(box);
            auto *rowLayout = new QGridLayout(row);
            rowLayout->setContentsMargins(24, 0, 0, 0);
            auto *name = new QLabel(flag, row);
            name->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            auto *field = new QLineEdit(step.flagValues.value(flag), row);
            field->setObjectName(u"flagValue:"_s + flag);
            field->setPlaceholderText(*info->valueKind);
            auto *description = stepEditorCaption(BatchCatalogue::flagDescription(flag, l10n), row);
            // Shows about two lines of the description: with a line spacing of 15 the limit is 32
            // pixels. The chip's tooltip holds the whole text.
            description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
            auto *error = new QLabel(row);
            error->setProperty("role", u"error"_s);
            error->setWordWrap(true);
            rowLayout->addWidget(name, 0, 0);
            rowLayout->addWidget(field, 0, 1);
            rowLayout->addWidget(error, 1, 1);
            rowLayout->addWidget(description, 2, 1);
            rowLayout->setColumnStretch(1, 1);
            box->layout()->addWidget(row);
            const AppLocalizations *texts = &l10n;
            const auto showError = [error, texts](const QString &text) {
                const QString message = stepEditorOptionError(text, *texts);
                error->setText(message);
                error->setVisible(!message.isEmpty());
            };
            showError(field->text());
            // Only the stored value is trimmed. The field itself is not rewritten, so a blank
            // typed between two words does not vanish under the cursor.
            connect(field, &QLineEdit::textEdited, this, [this, flag, showError](const QString &text) {
                showError(text);
                // Blanks around a value are never meant; an emptied field keeps its entry, empty.
                edit([&](BatchEditorStep &current) { current.flagValues.insert(flag, text.trimmed()); });
            });
        }
    }

    // The free text is offered for each operation on this tab, also when the section above is left
    // out.
    QWidget *custom = section({});
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto *field = new QPlainTextEdit(step.customFlags, holder);
    field->setObjectName(u"customFlagsField"_s);
    field->setPlaceholderText(l10n.batchAdditionalFlagsHint());
    // Tab moves on to the next control, as in the one-line fields, instead of entering a tab
    // character.
    field->setTabChangesFocus(true);
    // Room for about three lines: with a line spacing of 15 this is 59 pixels, and longer text
    // scrolls.
    field->setMaximumHeight(field->fontMetrics().lineSpacing() * 3 + 14);
    holderLayout->addWidget(field);
    auto *error = new QLabel(holder);
    error->setObjectName(u"customFlagsFieldError"_s);
    error->setProperty("role", u"error"_s);
    error->setWordWrap(true);
    holderLayout->addWidget(error);
    const AppLocalizations *texts = &l10n;
    const auto showError = [error, texts](const QString &text) {
        const QString message = stepEditorOptionError(text, *texts);
        error->setText(message);
        error->setVisible(!message.isEmpty());
    };
    showError(step.customFlags);
    // Unlike textEdited, this signal also fires when code sets the text. The stored flags are
    // passed to the constructor, before the connection, so building the tab does not count as an
    // edit.
    connect(field, &QPlainTextEdit::textChanged, this, [this, field, showError] {
        const QString text = field->toPlainText();
        showError(text);
        edit([&text](BatchEditorStep &current) { current.customFlags = text; });
    });
    textRow(custom, l10n.batchAdditionalFlags(), holder);
}

// Builds the transfer limits; an operation without this tab gets an empty content. The numbers in
// the empty fields are placeholders only, and a field left empty is stored as empty text.
void BatchStepEditor::buildTransfer()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    const BatchEditorStep step = *currentStep();
    if (!BatchCatalogue::operation(step.type).hasTransferTab)
        return;
    QWidget *box = section(l10n.batchTransferSettings());
    plainRow(box, l10n.batchTransfers(), step.transfers, u"4"_s, u"transfersField"_s, true,
             [](BatchEditorStep &s, const QString &t) { s.transfers = t; });
    plainRow(box, l10n.batchCheckers(), step.checkers, u"8"_s, u"checkersField"_s, true,
             [](BatchEditorStep &s, const QString &t) { s.checkers = t; });
    // rclone has one bandwidth limit for all of its transfers: a step's limit is that one while it runs.
    QLineEdit *bwLimit = plainRow(box, l10n.batchBandwidthLimit(), step.bwLimit, u"10M or 1G"_s, u"bwLimitField"_s,
                                  true, [](BatchEditorStep &s, const QString &t) { s.bwLimit = t; });
    // The returned field is needed for this tooltip, which says what the row's label cannot.
    bwLimit->setToolTip(l10n.batchBandwidthLimitShared());
}

// Builds the six filter rows, or nothing for an operation without this tab. The texts are stored
// as typed, with no check of their form; only references to earlier steps' outputs are reported.
void BatchStepEditor::buildFilters()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    const BatchEditorStep step = *currentStep();
    if (!BatchCatalogue::operation(step.type).hasFiltersTab)
        return;
    QWidget *box = section({});
    plainRow(box, l10n.batchInclude(), step.include, u"*.jpg, *.png"_s, u"includeField"_s, true,
             [](BatchEditorStep &s, const QString &t) { s.include = t; });
    plainRow(box, l10n.batchExclude(), step.exclude, u"*.tmp, Thumbs.db"_s, u"excludeField"_s, true,
             [](BatchEditorStep &s, const QString &t) { s.exclude = t; });
    plainRow(box, l10n.batchMinAge(), step.minAge, u"7d"_s, u"minAgeField"_s, true,
             [](BatchEditorStep &s, const QString &t) { s.minAge = t; });
    plainRow(box, l10n.batchMaxAge(), step.maxAge, u"30d"_s, u"maxAgeField"_s, true,
             [](BatchEditorStep &s, const QString &t) { s.maxAge = t; });
    plainRow(box, l10n.batchMinSize(), step.minSize, u"1K"_s, u"minSizeField"_s, true,
             [](BatchEditorStep &s, const QString &t) { s.minSize = t; });
    plainRow(box, l10n.batchMaxSize(), step.maxSize, u"5G"_s, u"maxSizeField"_s, true,
             [](BatchEditorStep &s, const QString &t) { s.maxSize = t; });
}

// Builds one card for each way to handle a failed step, the retry numbers when retry is chosen,
// and one more option for rmdirs.
void BatchStepEditor::buildErrorPolicy()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    const BatchEditorStep step = *currentStep();
    QWidget *box = section({});
    // The first text of each entry is the value stored in the step and is compared as it stands. A
    // stored policy that matches none of them leaves the cards unchecked.
    const QList<std::tuple<QString, QString, QString>> cards {
        { u"stop"_s, l10n.batchStopBatch(), l10n.batchStopBatchSubtitle() },
        { u"skip"_s, l10n.batchSkipStep(), l10n.batchSkipStepSubtitle() },
        { u"retry"_s, l10n.batchRetry(), l10n.batchRetrySubtitle() },
    };
    for (const auto &[policy, title, subtitle] : cards) {
        auto *card = new QFrame(box);
        card->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(card);
        auto *choice = new QRadioButton(title, card);
        choice->setObjectName(u"errorCard_"_s + policy);
        // Qt groups radio buttons by their parent, and each of these has a frame of its own. The
        // refreshers therefore keep a single card checked, each comparing its policy with the
        // step's.
        choice->setAutoExclusive(false);
        auto *caption = stepEditorCaption(subtitle, card);
        caption->setContentsMargins(24, 0, 0, 0);
        layout->addWidget(choice);
        layout->addWidget(caption);
        box->layout()->addWidget(card);
        m_refreshers.emplace_back([this, choice, policy] {
            const QSignalBlocker blocker(choice);
            choice->setChecked(currentStep()->errorPolicy == policy);
        });
        connect(choice, &QRadioButton::clicked, this, [this, choice, policy] {
            // A card is chosen, never unchosen by a second tap.
            choice->setChecked(currentStep() && currentStep()->errorPolicy == policy);
            // For a new policy the refresh after the edit checks the right card. A tap on the
            // chosen card leaves the step equal and brings no refresh, so without the line above
            // the card would stay unchecked.
            edit([&policy](BatchEditorStep &current) { current.errorPolicy = policy; });
        });
    }
    // These rows come and go by a rebuild, as the signature tells retry from the other two
    // policies.
    if (step.errorPolicy == u"retry"_s) {
        plainRow(box, l10n.batchRetryCount(), QString::number(step.retryCount), {}, u"retryCountField"_s, false,
                 [](BatchEditorStep &s, const QString &t) {
                     // A text that is refused leaves the step alone: with 3 stored, 3 remains in
                     // force while the field shows what was typed.
                     if (const std::optional<int> value = stepeditor::parseRetryNumber(t))
                         s.retryCount = *value;
                 });
        plainRow(box, l10n.batchRetryDelaySec(), QString::number(step.retryDelaySec), {}, u"retryDelayField"_s, false,
                 [](BatchEditorStep &s, const QString &t) {
                     if (const std::optional<int> value = stepeditor::parseRetryNumber(t))
                         s.retryDelaySec = *value;
                 });
    }
    if (step.type == BatchStepType::rmdirs) {
        auto *leaveRoot = new QCheckBox(l10n.batchLeaveRootDirectory(), box);
        leaveRoot->setObjectName(u"leaveRootCheck"_s);
        leaveRoot->setContentsMargins(24, 0, 0, 0);
        box->layout()->addWidget(leaveRoot);
        m_refreshers.emplace_back([this, leaveRoot] {
            // toggled also fires when code changes the box. The blocker keeps a refresh from being
            // taken for the user's choice and running into edit.
            const QSignalBlocker blocker(leaveRoot);
            leaveRoot->setChecked(currentStep()->leaveRoot);
        });
        connect(leaveRoot, &QCheckBox::toggled, this,
                [this](bool on) { edit([on](BatchEditorStep &current) { current.leaveRoot = on; }); });
    }
}

// Lists the variables that later steps can read from this one. Nothing here is editable and no
// refresher is needed, since the id and the operation that decide the texts are both part of the
// signature.
void BatchStepEditor::buildOutput()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    const BatchEditorStep step = *currentStep();
    QWidget *box = section(l10n.batchOutputVariables());
    const auto outputs = BatchCatalogue::outputVariables(BatchStepTypeExtension::storedName(step.type));
    // An operation without outputs shows a single line saying so instead of an empty section.
    if (outputs.isEmpty()) {
        auto *none = stepEditorCaption(l10n.batchNoOutputVars(), box);
        none->setObjectName(u"noOutputs"_s);
        box->layout()->addWidget(none);
        return;
    }
    box->layout()->addWidget(
        stepEditorCaption(l10n.batchOutputVarsDescription(u"{{"_s + step.id + u".variable}}"_s), box));
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const auto &[name, info] : outputs) {
        auto *card = new QFrame(box);
        card->setObjectName(u"outputCard"_s);
        card->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QGridLayout(card);
        // The reference is spelled out ready for use: id s1 and a variable named count give
        // {{s1.count}}. It can be selected with the mouse for copying.
        auto *reference = new QLabel(u"{{"_s + step.id + u"."_s + name + u"}}"_s, card);
        reference->setObjectName(u"outputReference"_s);
        reference->setFont(mono);
        reference->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *description = new QLabel(BatchCatalogue::outputDescription(info, l10n), card);
        description->setWordWrap(true);
        auto *details
            = stepEditorCaption(l10n.batchOutputFormat(outputFormatText(info.format, l10n), info.example), card);
        // Undoes the word wrap that stepEditorCaption switches on, so format and example stay on
        // one line.
        details->setWordWrap(false);
        layout->addWidget(reference, 0, 0);
        layout->addWidget(description, 0, 1);
        layout->addWidget(details, 1, 0, 1, 2);
        layout->setColumnStretch(1, 1);
        box->layout()->addWidget(card);
    }
}
