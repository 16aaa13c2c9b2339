/*
 * Shows the form that adds a remote or edits a stored one, and sends its values to rclone. The
 * values live in the options of the chosen entry and, for some virtual backends, in lists of
 * upstreams; rebuild() throws the rows away and makes them anew from there. A new remote has its
 * entry at construction, an edited one gets it after its settings are fetched. Closing compares
 * the values with a snapshot taken once the form was filled. The dialog deletes itself on close,
 * so its coroutines check a QPointer after waiting.
 */
#include "view/remotes/RemoteAddDialog.h"

#include "config/RemoteIcons.h"
#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "controller/remotes/RemoteController.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "l10n/NameRuleTexts.h"
#include "platform/HostSystem.h"
#include "util/RemotePath.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/KeyboardReach.h"
#include "view/components/MessageBox.h"
#include "view/components/RemoteIconImage.h"
#include "view/components/SharedDialogs.h"
#include "view/components/UrlLauncher.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The shared remote folder picker, opened on a configured remote at the path (no remote: its own start);
// the chosen remote and path, none when it was closed without a choice.
QCoro::Task<std::optional<std::pair<QString, QString>>> remoteAddPickFolder(QWidget *context, QString remote,
                                                                            QString path)
{
    BrowseRemoteFolderDialog::Options options;
    if (!remote.isEmpty()) {
        // Without a remote the options keep their defaults, and the path is ignored.
        options.remoteItem = FetchRemoteList::instance().getRemoteItem(remote);
        options.initPath = path;
    }
    const std::optional<FileItem> picked = co_await BrowseRemoteFolderDialog::pick(context, options);
    if (!picked)
        co_return std::nullopt;
    // An item without a remote gives an empty name, so the caller can tell it from the closed
    // picker, which gives no pair at all.
    co_return std::make_pair(picked->Remote.value_or(QString()), picked->Path);
}

// The width is that of the content: the constructor adds the padding on both sides and fixes the
// sum. The height is a minimum for the whole dialog, which may grow taller.
constexpr int kRemoteAddWidth = 700;
constexpr int kRemoteAddHeight = 607;

// One starter for the whole process, kept in a function's static and handed out by reference so
// that setConsoleStarter() can replace it. It is empty until then, which makes
// remoteAddStartConsole() run a real process.
std::function<bool(const remoteform::ConsoleCommand &)> &remoteAddConsoleStarter()
{
    static std::function<bool(const remoteform::ConsoleCommand &)> starter;
    return starter;
}

// Tells whether the command could be started, not how it ended. A starter that was set takes the
// place of the process entirely.
bool remoteAddStartConsole(const remoteform::ConsoleCommand &command)
{
    if (remoteAddConsoleStarter())
        return remoteAddConsoleStarter()(command);
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
#ifdef Q_OS_WIN
    if (command.newConsole) {
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
            // Added to the flags with an or, so those Qt has already set stay in force.
            args->flags |= 0x00000010; // CREATE_NEW_CONSOLE
        });
    }
#endif
    // Detached, so the console runs on when this function's QProcess is destroyed and when the
    // form is closed.
    return process.startDetached();
}

// An icon that cannot be loaded, as before an edited remote's backend is known, falls back to the
// local image rather than leaving a gap in the title row.
QImage remoteAddIcon(const QString &type, const QString &displayName, int size)
{
    const QString path = RemoteIcons::iconPath(displayName, type, false, displayName);
    const QImage image = RemoteIconImage::image(path, size);
    return image.isNull() ? RemoteIconImage::localImage(size) : image;
}

// The first offer whose row has the key, for the special cases of an edited remote.
std::optional<NewRemoteProviderItem> remoteAddByKey(const QList<NewRemoteProviderItem> &items, const QString &key)
{
    for (const NewRemoteProviderItem &item : items) {
        if (item.providerInfo.name == key)
            return item;
    }
    return std::nullopt;
}

QLabel *remoteAddHelp(const QString &text, QWidget *parent)
{
    auto *help = new QLabel(text, parent);
    // Help texts come from the backends' option descriptions; as plain text, characters such as <
    // and & are shown as they are and not read as markup.
    help->setTextFormat(Qt::PlainText);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return help;
}

// Small text in the theme's error colour. The size follows the label's own font: 10 points become
// 8.5. The colour is taken once, when the label is made.
QLabel *remoteAddErrorLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::current().error);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

} // namespace

// Makes the widgets first, because updateTexts() and rebuild() write into them. The start values
// come after rebuild(), which may put fixed values into the options; taken earlier, an untouched
// form would count as edited. In an edit they are left unset here and taken by loadEditedRemote().
RemoteAddDialog::RemoteAddDialog(Params params, QWidget *parent)
    : QDialog(parent)
    , m_editRemoteName(std::move(params.editRemoteName))
    , m_onSaved(std::move(params.onSaved))
{
    setObjectName(u"remoteAddDialog"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    makeFramelessDialog(this);
    setFixedWidth(kRemoteAddWidth + 2 * CustomDialog::horizontalPadding);
    setMinimumHeight(kRemoteAddHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(CustomDialog::horizontalPadding, 20, CustomDialog::horizontalPadding, 20);

    auto *titleRow = new QHBoxLayout;
    m_heading = CustomDialog::titleLabel(QString(), this);
    m_icon = new QLabel(this);
    m_title = CustomDialog::titleLabel(QString(), this);
    m_title->setObjectName(u"remoteFormTitle"_s);
    auto *close = new QToolButton(this);
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &RemoteAddDialog::reject);
    titleRow->addWidget(m_heading);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    // The normal page: notice and console button, the fields, the advanced toggle.
    m_normalPage = new QWidget(this);
    auto *normal = new QVBoxLayout(m_normalPage);
    normal->setContentsMargins(0, 0, 0, 0);
    auto *second = new QHBoxLayout;
    m_oauthNotice = new QLabel(m_normalPage);
    m_oauthNotice->setObjectName(u"oauthNotice"_s);
    m_oauthNotice->setTextFormat(Qt::RichText);
    m_oauthNotice->setWordWrap(true);
    // The handler ignores the link's target and opens its own page, so the target that
    // updateTexts() writes just has to be there to make the text a link.
    connect(m_oauthNotice, &QLabel::linkActivated, this,
            [](const QString &) { launchURL(u"https://vantrel.app/support/howto/google-drive-on-remote-rclone"_s); });
    // The task that onClickedUseCLI() returns is dropped here. A QCoro task starts at once and
    // runs on without its handle, so nothing has to keep it.
    m_cliButton = new CustomFilledButton(
        QString(), [this] { onClickedUseCLI(); }, true, m_normalPage);
    m_cliButton->setObjectName(u"launchCLITerminal"_s);
    second->addWidget(m_oauthNotice, 1);
    second->addWidget(m_cliButton, 0, Qt::AlignRight | Qt::AlignTop);
    normal->addLayout(second);

    auto *scroll = new QScrollArea(m_normalPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *pageColumn = new QVBoxLayout(page);
    auto *nameRow = new QHBoxLayout;
    auto *nameColumn = new QVBoxLayout;
    m_nameLabel = new QLabel(page);
    m_name = new QLineEdit(page);
    m_name->setObjectName(u"remoteNameField"_s);
    m_nameError = remoteAddErrorLabel(page);
    m_nameError->setObjectName(u"remoteNameError"_s);
    // A refusal says why at length: it breaks into lines under the field rather than widening the form.
    m_nameError->setWordWrap(true);
    nameColumn->addWidget(m_nameLabel);
    nameColumn->addWidget(m_name);
    nameColumn->addWidget(m_nameError);
    m_nameHint = remoteAddHelp(QString(), page);
    nameRow->addLayout(nameColumn, 1);
    nameRow->addWidget(m_nameHint, 2);
    pageColumn->addLayout(nameRow);
    // The option rows have a container of their own, so rebuild() can empty its layout without
    // touching the name field above or the toggle below.
    m_rows = new QWidget(page);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    pageColumn->addWidget(m_rows);
    m_advancedButton = new QPushButton(page);
    m_advancedButton->setObjectName(u"advancedToggle"_s);
    m_advancedButton->setFlat(true);
    connect(m_advancedButton, &QPushButton::clicked, this, [this] { setAdvancedShown(!m_showAdvanced); });
    pageColumn->addWidget(m_advancedButton, 0, Qt::AlignLeft);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    normal->addWidget(scroll, 1);
    m_formError = remoteAddErrorLabel(m_normalPage);
    m_formError->setObjectName(u"formError"_s);
    m_formError->setWordWrap(true);
    normal->addWidget(m_formError);
    column->addWidget(m_normalPage, 1);

    // The console page of the backends that only rclone's own configuration sets up.
    m_cliPage = new QWidget(this);
    auto *cli = new QVBoxLayout(m_cliPage);
    m_cliMessage = new QLabel(m_cliPage);
    m_cliMessage->setObjectName(u"cliOnlyMessage"_s);
    m_cliMessage->setWordWrap(true);
    m_cliMessage->setAlignment(Qt::AlignCenter);
    m_useCliButton = new CustomFilledButton(
        QString(), [this] { onClickedUseCLI(); }, true, m_cliPage);
    m_useCliButton->setObjectName(u"useCLIInstead"_s);
    cli->addStretch(1);
    cli->addWidget(m_cliMessage);
    cli->addSpacing(25);
    cli->addWidget(m_useCliButton, 0, Qt::AlignCenter);
    cli->addStretch(1);
    column->addWidget(m_cliPage, 1);
    m_cliPage->hide();

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(u"cancelButton"_s);
    connect(m_cancel, &QPushButton::clicked, this, &RemoteAddDialog::reject);
    m_save = new CustomFilledButton(
        QString(), [this] { save(); }, true, this);
    m_save->setObjectName(u"saveButton"_s);
    // Enter in a field adds the remote (not the first button of the form, the advanced toggle).
    m_save->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addLayout(actions);

    // The overlay is in no layout, so that it can lie over the whole form. Its size is therefore
    // set by hand, in setBusy() and resizeEvent().
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(u"busyOverlay"_s);
    m_overlay->setAttribute(Qt::WA_StyledBackground, false);
    m_overlay->setAutoFillBackground(true);
    QPalette shade = m_overlay->palette();
    // Black at alpha 128 of 255, about half, so the form stays readable underneath. It is painted
    // because the overlay fills its own background from the palette.
    shade.setColor(QPalette::Window, QColor(0, 0, 0, 128));
    m_overlay->setPalette(shade);
    auto *spinner = new BusyIndicator(40, 4, m_overlay);
    spinner->setObjectName(u"busySpinner"_s);
    auto *stop = new QToolButton(m_overlay);
    stop->setObjectName(u"busyCloseButton"_s);
    stop->setText(u"\u2715"_s);
    stop->setAutoRaise(true);
    connect(stop, &QToolButton::clicked, this, &RemoteAddDialog::cancelBusy);
    m_overlay->hide();

    // textEdited comes from the user's typing and not from setText(), so prefill() has to refresh
    // the name's state itself.
    connect(m_name, &QLineEdit::textEdited, this, [this] {
        m_nameTaken = isNameOfAnotherRemote(m_name->text());
        updateNameError();
        m_formError->clear();
    });

    if (!m_editRemoteName.isEmpty()) {
        m_name->setText(m_editRemoteName);
        m_name->setReadOnly(true);
    }
    if (params.entry) {
        // The form writes the user's input into the options, so it works on a clone and leaves the
        // catalogue's entry as it was.
        NewRemoteProviderItem copy = params.entry->deepCloneForDialog();
        m_providerType = copy.providerInfo.name;
        // A backend counts as one with a browser login when the help of some option mentions OAuth
        // in any letter case: "OAuth Client Id" matches. This has to be read before the entry is
        // moved away below. It decides on the notice in updateTexts() and on the way save()
        // creates the remote.
        m_oauth = std::any_of(copy.options.cbegin(), copy.options.cend(),
                              [](const Option &option) { return option.help.toLower().contains(u"oauth"_s); });
        selectEntry(std::move(copy));
    }
    updateTexts();
    rebuild();
    if (!isEditMode())
        m_startValues = formValues();
    // The form opens in its first field.
    m_name->setFocus(Qt::OtherFocusReason);
    if (isEditMode()) {
        QPointer<RemoteAddDialog> self(this);
        // Started from the event loop, not from the constructor, so whoever made the dialog can
        // connect to loaded() before it is emitted.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->loadEditedRemote();
        });
    }
}

RemoteAddDialog::~RemoteAddDialog() = default;

// Returns at once, since open() does not wait for the answer. The pointer is good until the dialog
// closes and deletes itself; a caller that keeps it longer needs a QPointer.
RemoteAddDialog *RemoteAddDialog::openOver(QWidget *context, Params params)
{
    auto *dialog = new RemoteAddDialog(std::move(params), context);
    dialog->open();
    return dialog;
}

// Opens the add form with a name and option values already filled in, letter case being ignored
// when the backend is looked up. Returns null, and opens nothing, when the catalogue has no offer
// for it.
RemoteAddDialog *RemoteAddDialog::openPrefilled(QWidget *context, const QString &providerType,
                                                const QString &remoteName, const QVariantMap &options,
                                                std::function<void()> onSaved)
{
    // The catalogue's own offer of the backend first; else the first offer made with it.
    const QList<NewRemoteProviderItem> catalogue = getNewRemoteProviderItems();
    const auto byName = std::find_if(catalogue.cbegin(), catalogue.cend(), [&providerType](const auto &item) {
        return item.name.compare(providerType, Qt::CaseInsensitive) == 0;
    });
    const auto byBackend = std::find_if(catalogue.cbegin(), catalogue.cend(), [&providerType](const auto &item) {
        return item.providerInfo.baseProvider.compare(providerType, Qt::CaseInsensitive) == 0;
    });
    // A match by name wins even when a match by backend stands earlier in the catalogue.
    const auto offer = byName != catalogue.cend() ? byName : byBackend;
    if (offer == catalogue.cend())
        return nullptr;
    auto *dialog = new RemoteAddDialog(Params { *offer, QString(), std::move(onSaved) }, context);
    // Filled in before it is shown, so the user sees the finished values from the start.
    dialog->prefill(remoteName, options);
    dialog->open();
    return dialog;
}

// Does nothing in an edit or without an entry. Names that the entry has no option for are passed
// over, and options not named in the map keep their defaults.
void RemoteAddDialog::prefill(const QString &remoteName, const QVariantMap &options)
{
    if (isEditMode() || !m_entry)
        return;
    m_name->setText(remoteName);
    m_nameTaken = isNameOfAnotherRemote(remoteName);
    updateNameError();
    for (Option &option : m_entry->options) {
        const auto value = options.constFind(option.name);
        if (value == options.cend())
            continue;
        option.controller = value->toString();
        // Marked as modified although the user typed nothing, so that save() passes the value on
        // as a set one.
        option.modified = true;
    }
    rebuild();
    // The snapshot is taken again, so the filled-in values count as the starting point and closing
    // the form unchanged asks nothing.
    m_startValues = formValues();
}

// Replaces the way the console is started for every dialog of the process. An empty function
// brings back the real process.
void RemoteAddDialog::setConsoleStarter(std::function<bool(const remoteform::ConsoleCommand &)> starter)
{
    remoteAddConsoleStarter() = std::move(starter);
}

// Makes the entry the form's own. The provider's row is applied to the options and the fixed
// values are read before the move, as the parameter is no use afterwards. Widgets are not touched:
// callers follow with updateTexts() and rebuild().
void RemoteAddDialog::selectEntry(NewRemoteProviderItem entry)
{
    remoteform::applyProviderRow(entry.options, entry.providerInfo);
    m_necessary = remoteform::parseNecessaryOptions(entry.providerInfo.necessaryOptions);
    m_entry = std::move(entry);
}

// Fetches the stored settings, finds the catalogue entry that fits them, copies the values into
// its options and draws the form again. The dialog may be closed during either wait, hence a check
// of the pointer after both. loaded() is emitted whether or not an entry was found, so that a
// waiting caller is not left hanging.
QCoro::Task<> RemoteAddDialog::loadEditedRemote()
{
    QPointer<RemoteAddDialog> self(this);
    // A copy in the coroutine's frame, which stays valid if the dialog goes away during the
    // request.
    const QString name = m_editRemoteName;
    const QVariantMap stored = co_await API::fetchRemoteDetails(name);
    if (!self)
        co_return;
    const QString type = stored.value(u"type"_s).toString();
    // Opened while rclone's backends are still being fetched, the form waits for them: without them it
    // knows none of the remote's options.
    if (Providers::instance().isLoading()) {
        co_await qCoro(&Providers::instance(), &Providers::changed);
        if (!self)
            co_return;
    }
    const QList<NewRemoteProviderItem> catalogue = getNewRemoteProviderItems();
    std::optional<NewRemoteProviderItem> pick;
    for (const NewRemoteProviderItem &item : catalogue) {
        // Compares the backend's name exactly, and the first offer wins. An empty type, as from
        // settings that could not be read, matches nothing.
        if (!type.isEmpty() && item.name == type) {
            pick = item;
            break;
        }
    }
    // No entry for this backend: the form keeps just its name field, and checkToSave() refuses to
    // save it.
    if (!pick) {
        m_startValues = formValues();
        Q_EMIT loaded();
        co_return;
    }
    // Several offers can share one backend and differ in their rows. Stored settings that point to
    // a special offer select it here: an s3 remote whose provider is "Wasabi" gets the row with
    // the key "Wasabi" if there is one, else the plain s3 entry stays.
    std::optional<NewRemoteProviderItem> special;
    if (type == u"s3"_s && stored.contains(u"provider"_s)) {
        special = remoteAddByKey(catalogue, stored.value(u"provider"_s).toString());
    } else if (type == u"drive"_s) {
        // Tested before the shared drive, so a remote with both settings is taken as shared with
        // me.
        if (stored.value(u"shared_with_me"_s).toString() == u"true"_s) {
            special = remoteAddByKey(catalogue, u"drive share with me"_s);
        } else if (!stored.value(u"team_drive"_s).toString().isEmpty()) {
            special = remoteAddByKey(catalogue, u"drive"_s);
            // A shared drive uses the ordinary drive row, so just the title shown for it differs;
            // displayName() prefers this text.
            m_displayNameOverride = u"Google Shared Drive"_s;
        }
    } else if (type == u"dropbox"_s && stored.value(u"dropbox_business"_s).toString() == u"true"_s) {
        special = remoteAddByKey(catalogue, u"dropbox business"_s);
    } else if (type == u"box"_s && stored.value(u"box_sub_type"_s).toString() == u"enterprise"_s) {
        special = remoteAddByKey(catalogue, u"box business"_s);
    }
    // The special row must be made with the same backend. Otherwise its options would not fit the
    // stored ones, and save() would send another type than the remote has.
    if (special && special->name == type)
        pick = special;
    selectEntry(pick->deepCloneForDialog());
    for (Option &option : m_entry->options) {
        if (!stored.contains(option.name))
            continue;
        option.controller = stored.value(option.name).toString();
        option.modified = true;
        // Kept as rclone returned it, so that save() can tell an untouched password from a new
        // one.
        if (option.isPassword)
            m_storedPasswords.insert(option.name, option.controller);
    }
    // The stored upstreams are one text; they are split into a field for each entry, then written
    // back in the form the dialog itself produces. That can change the text, so it has to happen
    // before the start values are taken.
    if (isVirtualUpstreams()) {
        if (const Option *upstreams = m_entry->option(u"upstreams"_s)) {
            const QStringList parsed = remoteform::parseUpstreams(upstreams->controller);
            for (const QString &entry : parsed)
                addUpstreamField(entry);
            syncUpstreamsBackToOption();
        }
    }
    updateTexts();
    rebuild();
    m_startValues = formValues();
    Q_EMIT loaded();
}

// Flattens the form into one list for comparing: the name, the options' values, then the
// upstreams. A remote "a" with the options "x" and "" and the upstream "r:p" gives a, x, "", r:p.
// An added upstream field makes the list longer, so even an empty one counts as an edit.
QStringList RemoteAddDialog::formValues() const
{
    QStringList values { m_name->text() };
    if (m_entry) {
        for (const Option &option : m_entry->options)
            values << option.controller;
    }
    values << m_unionEntries;
    for (const auto &[directory, remotePath] : m_combineEntries)
        values << directory << remotePath;
    return values;
}

// Without start values there is nothing to lose: an edited remote is still loading, or the user
// has agreed in reject() to drop the edits.
bool RemoteAddDialog::hasUnsavedEdits() const
{
    return m_startValues && formValues() != *m_startValues;
}

// True for virtual backends whose upstreams option refers to other remotes. Their upstreams are
// edited as a list of fields instead of one line of text.
bool RemoteAddDialog::isVirtualUpstreams() const
{
    return m_entry && m_entry->providerInfo.category == RemoteCategory::Virtual
        && m_entry->providerInfo.remoteRefOptions.contains(u"upstreams"_s);
}

// Combine joins a directory name to each remote, so its entries are pairs in m_combineEntries; the
// other upstream backends keep plain texts in m_unionEntries. The methods below choose the list by
// this test.
bool RemoteAddDialog::isCombine() const
{
    return m_entry && m_entry->name == u"combine"_s;
}

QString RemoteAddDialog::displayName() const
{
    if (!m_displayNameOverride.isEmpty())
        return m_displayNameOverride;
    return m_entry ? m_entry->providerInfo.displayName : QString();
}

// Showing or hiding options loses no input, since typed values are already in the entry and the
// new rows read them from there.
void RemoteAddDialog::setAdvancedShown(bool shown)
{
    m_showAdvanced = shown;
    updateTexts();
    rebuild();
}

// Makes the rows anew from the entry and picks the page to show. Needed whenever a value changes
// other than by typing, or the set of visible options does; typing itself does not come here, so
// the cursor stays in its field.
void RemoteAddDialog::rebuild()
{
    // Taken from the layout at once but deleted later: a rebuild can be started by a button inside
    // these rows, such as an upstream's remove button, and that button must outlive its own click.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const bool cliOnly = m_entry && m_entry->providerInfo.isCLIType;
    m_normalPage->setVisible(!cliOnly);
    m_cliPage->setVisible(cliOnly);
    m_save->setVisible(!cliOnly);
    m_advancedButton->setVisible(m_entry.has_value());
    // Without an entry, as while an edited remote is loading, there are no rows to make and the
    // form ends at the name.
    if (!m_entry)
        return;
    if (isVirtualUpstreams() && !isEditMode() && !m_upstreamsMade) {
        m_upstreamsMade = true;
        if (isCombine() ? m_combineEntries.isEmpty() : true)
            addUpstreamField();
    }
    for (int i = 0; i < m_entry->options.size(); ++i) {
        Option &option = m_entry->options[i];
        if (option.advanced && !m_showAdvanced)
            continue;
        // Set before the test below, so that this option and those after it are judged by the
        // entry's provider.
        if (option.name == u"provider"_s)
            m_providerType = m_entry->providerInfo.name;
        if (!remoteform::shouldShowOption(option.provider, m_providerType))
            continue;
        const QString fixed = m_necessary.value(option.name);
        // A value the offer prescribes is written again at each rebuild and so replaces one that
        // was loaded or filled in. makeOptionRow() makes such a field read-only.
        if (!fixed.isEmpty()) {
            option.controller = fixed;
            option.modified = true;
        }
        QWidget *row
            = isVirtualUpstreams() && option.name == u"upstreams"_s ? makeUpstreamsEditor(i) : makeOptionRow(i);
        // Names the row for shownOptionNames(), whatever widgets are inside it.
        row->setProperty("optionName", option.name);
        m_rowsLayout->addWidget(row);
    }
    // The option rows are made after the buttons: Tab goes from the name over them, in their order, to the
    // advanced toggle.
    QList<QWidget *> stops;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        stops += keyboardreach::tabStopsWithin(m_rowsLayout->itemAt(i)->widget());
    keyboardreach::placeInChain(m_rows, stops);
}

// Builds label, field, required-field message and help for one option. The handlers keep the index
// and look the option up when they run, so they hold no pointer into the list. A fixed option gets
// neither a handler nor a button.
QWidget *RemoteAddDialog::makeOptionRow(int index)
{
    const Option &option = m_entry->options.at(index);
    const bool fixed = !m_necessary.value(option.name).isEmpty();
    auto *row = new QWidget(m_rows);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto *fieldColumn = new QVBoxLayout;
    auto *label = new QLabel(option.name + (option.required ? u"*"_s : QString()), row);
    auto *field = new QLineEdit(option.controller, row);
    field->setObjectName(u"option_"_s + option.name);
    field->setReadOnly(fixed);
    if (option.isPassword)
        field->setEchoMode(QLineEdit::Password);
    auto *error = remoteAddErrorLabel(row);
    error->setText(AppLocalizations::of(this)->thisFieldIsRequired());
    error->setVisible(option.required && option.controller.isEmpty());
    auto *fieldLine = new QHBoxLayout;
    fieldLine->addWidget(field, 1);
    if (!fixed) {
        // An option that refers to a remote gets the folder picker even if it has examples too;
        // otherwise examples or the type bool give it a menu.
        const bool remoteRef = m_entry->providerInfo.category == RemoteCategory::Virtual
            && m_entry->providerInfo.remoteRefOptions.contains(option.name);
        const bool hasExamples = option.examples && !option.examples->isEmpty();
        if (remoteRef || hasExamples || option.type == u"bool"_s) {
            auto *suffix = new QToolButton(row);
            suffix->setObjectName(u"suffix_"_s + option.name);
            suffix->setAutoRaise(true);
            if (remoteRef) {
                suffix->setIcon(AppIcons::icon(u"folder"_s, AppTheme::current().icon));
                connect(suffix, &QToolButton::clicked, this, [this, index] { pickFolderFor(index); });
            } else {
                suffix->setText(u"\u25BE"_s);
                connect(suffix, &QToolButton::clicked, this, [this, index, suffix] { showExamples(index, suffix); });
            }
            fieldLine->addWidget(suffix);
        }
        // Writes straight into the option without a rebuild, and takes back the message of the
        // last failed save.
        connect(field, &QLineEdit::textEdited, this, [this, index, error](const QString &text) {
            Option &edited = m_entry->options[index];
            edited.controller = text;
            edited.modified = true;
            error->setVisible(edited.required && text.isEmpty());
            m_formError->clear();
        });
    }
    fieldColumn->addWidget(label);
    fieldColumn->addLayout(fieldLine);
    fieldColumn->addWidget(error);
    line->addLayout(fieldColumn, 1);
    line->addWidget(remoteAddHelp(option.help, row), 2);
    // Long help texts must not squeeze the field out of its row.
    field->setFixedHeight(field->sizeHint().height());
    // The 8 is the row's margin of 4 above and 4 below: a label 16 high with a field 24 high needs
    // at least 48.
    row->setMinimumHeight(std::max(row->sizeHint().height(), label->sizeHint().height() + field->height() + 8));
    return row;
}

// Builds a line for each upstream, with a folder picker, and a button that adds another. The
// handlers hold the entry's position, which stays right because adding and removing both rebuild
// the editor. With no entries just the add button is left.
QWidget *RemoteAddDialog::makeUpstreamsEditor(int index)
{
    const Option &option = m_entry->options.at(index);
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *editor = new QWidget(m_rows);
    editor->setObjectName(u"upstreamsEditor"_s);
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 4, 0, 4);
    const int count = upstreamCount();
    for (int i = 0; i < count; ++i) {
        auto *line = new QHBoxLayout;
        auto *fieldColumn = new QVBoxLayout;
        if (isCombine()) {
            auto *dir = new QLineEdit(m_combineEntries.at(i).first, editor);
            dir->setObjectName(u"upstreamDir_"_s + QString::number(i));
            dir->setPlaceholderText(AppLocalizations::of(this)->directoryRequired());
            auto *remote = new QLineEdit(m_combineEntries.at(i).second, editor);
            remote->setObjectName(u"upstreamRemote_"_s + QString::number(i));
            remote->setPlaceholderText(AppLocalizations::of(this)->remotePathRequired());
            // Typing changes the list first, then the option's text is composed from it again, as
            // save() reads the option and not the list.
            connect(dir, &QLineEdit::textEdited, this, [this, i](const QString &text) {
                m_combineEntries[i].first = text;
                syncUpstreamsBackToOption();
            });
            connect(remote, &QLineEdit::textEdited, this, [this, i](const QString &text) {
                m_combineEntries[i].second = text;
                syncUpstreamsBackToOption();
            });
            line->addWidget(dir, 1);
            line->addWidget(new QLabel(u"="_s, editor));
            line->addWidget(remote, 2);
        } else {
            // The fields are numbered from 1: the first line of a required option reads
            // "upstreams* : remote:path 1".
            const QString label
                = option.required ? option.name + u"* : remote:path "_s + QString::number(i + 1) : option.name;
            fieldColumn->addWidget(new QLabel(label, editor));
            auto *field = new QLineEdit(m_unionEntries.at(i), editor);
            field->setObjectName(u"upstream_"_s + QString::number(i));
            auto *error = remoteAddErrorLabel(editor);
            error->setText(texts->thisFieldIsRequired());
            error->setVisible(option.required && m_unionEntries.at(i).isEmpty());
            connect(field, &QLineEdit::textEdited, this,
                    [this, i, error, required = option.required](const QString &text) {
                        m_unionEntries[i] = text;
                        error->setVisible(required && text.isEmpty());
                        syncUpstreamsBackToOption();
                    });
            fieldColumn->addWidget(field);
            fieldColumn->addWidget(error);
            line->addLayout(fieldColumn, 1);
            const QString example = u"e.g. "_s + option.name + u"* : remote:path "_s + QString::number(i + 1);
            // The option's long help stands beside the first field; the later ones repeat the
            // example alone, with their own number.
            line->addWidget(remoteAddHelp(i == 0 ? option.help + u" \n"_s + example : example, editor), 2);
        }
        auto *pick = new QToolButton(editor);
        pick->setObjectName(u"upstreamPick_"_s + QString::number(i));
        pick->setIcon(AppIcons::icon(u"folder"_s, AppTheme::current().icon));
        pick->setToolTip(AppLocalizations::of(this)->selectRemoteAndFolder());
        pick->setAutoRaise(true);
        connect(pick, &QToolButton::clicked, this, [this, i] { pickUpstreamFolder(i); });
        line->addWidget(pick);
        // The first plain upstream has no remove button, so one field remains. Combine entries can
        // be removed down to none.
        if (isCombine() || i > 0) {
            auto *remove = new QToolButton(editor);
            remove->setObjectName(u"upstreamRemove_"_s + QString::number(i));
            remove->setIcon(AppIcons::icon(u"delete"_s, AppTheme::current().icon));
            remove->setToolTip(AppLocalizations::of(this)->remove());
            remove->setAutoRaise(true);
            connect(remove, &QToolButton::clicked, this, [this, i] { removeUpstreamField(i); });
            line->addWidget(remove);
        }
        column->addLayout(line);
    }
    auto *add = new CustomFilledButton(
        texts->addRemote(), [this] { addUpstreamField(); }, true, editor);
    add->setObjectName(u"addUpstream"_s);
    add->setFixedHeight(36);
    column->addWidget(add, 0, Qt::AlignLeft);
    return editor;
}

int RemoteAddDialog::upstreamCount() const
{
    return int(isCombine() ? m_combineEntries.size() : m_unionEntries.size());
}

// Appends an entry and draws it. A plain upstream with a space is put in quotes, as rclone
// separates upstreams by spaces: work:my docs becomes "work:my docs". The option's own text is not
// written here; loadEditedRemote() does that once after adding its entries.
void RemoteAddDialog::addUpstreamField(const QString &initialText)
{
    if (isCombine())
        m_combineEntries.append(remoteform::splitCombineEntry(initialText));
    else
        m_unionEntries.append(initialText.contains(u' ') ? u'"' + initialText + u'"' : initialText);
    rebuild();
}

// An index outside the list is ignored. Later entries move down by one, so after removing 1 the
// former 2 is 1; the rebuild gives the handlers their new positions.
void RemoteAddDialog::removeUpstreamField(int index)
{
    if (index < 0 || index >= upstreamCount())
        return;
    if (isCombine())
        m_combineEntries.removeAt(index);
    else
        m_unionEntries.removeAt(index);
    syncUpstreamsBackToOption();
    rebuild();
}

// For combine the text is the directory and the path is the remote side; for the others the text
// is the whole upstream and the path is not used. An index outside the list is ignored.
void RemoteAddDialog::setUpstreamText(int index, const QString &text, const QString &remotePath)
{
    if (index < 0 || index >= upstreamCount())
        return;
    if (isCombine())
        m_combineEntries[index] = { text, remotePath };
    else
        m_unionEntries[index] = text;
    syncUpstreamsBackToOption();
    rebuild();
}

// Composes the option's text from the list, in this direction alone. Whatever changes the lists
// after loading must call it, or save() would send the earlier text. Does nothing when the entry
// has no upstreams option.
void RemoteAddDialog::syncUpstreamsBackToOption()
{
    if (!m_entry)
        return;
    Option *option = m_entry->option(u"upstreams"_s);
    if (!option)
        return;
    option->controller = isCombine() ? remoteform::combineUpstreamsText(m_combineEntries)
                                     : remoteform::unionUpstreamsText(m_unionEntries);
    option->modified = true;
    m_formError->clear();
}

// Sets a value chosen from a picker or a menu. The field does not follow the option by itself, so
// the rows are rebuilt to show it. Needs an entry and a valid index, as neither is checked.
void RemoteAddDialog::setOptionText(int optionIndex, const QString &text)
{
    Option &option = m_entry->options[optionIndex];
    option.controller = text;
    option.modified = true;
    m_formError->clear();
    rebuild();
}

// Opens the folder picker for an option that refers to a remote and puts the choice into it.
// Returns at once; the answer comes later, and closing the picker without a choice leaves the
// option alone.
void RemoteAddDialog::pickFolderFor(int optionIndex)
{
    QString remote;
    QString path;
    const QString text = m_entry->options.at(optionIndex).controller;
    if (!text.isEmpty()) {
        const FsAndPath split = getFsAndPath(text);
        // Free text may name no remote at all. The picker opens at the current value just when its
        // remote is configured, and otherwise at its own start.
        if (FetchRemoteList::instance().getRemoteItem(split.fs)) {
            remote = split.fs;
            path = removeLeadingSlash(split.path);
        }
    }
    QPointer<RemoteAddDialog> self(this);
    QCoro::connect(remoteAddPickFolder(this, remote, path), this,
                   [self, optionIndex](const std::optional<std::pair<QString, QString>> &picked) {
                       if (self && picked)
                           self->setOptionText(optionIndex,
                                               remoteform::pickedFolderText(picked->first, picked->second));
                   });
}

void RemoteAddDialog::pickUpstreamFolder(int index)
{
    QString remote;
    QString path;
    // The quotes come off before the split, or the first one would end up in the remote's name. A
    // combine entry's present path is not looked at, so its picker opens at its own start.
    if (!isCombine() && !m_unionEntries.at(index).isEmpty()) {
        const FsAndPath split = getFsAndPath(remoteform::stripOuterDoubleQuotes(m_unionEntries.at(index)));
        if (FetchRemoteList::instance().getRemoteItem(split.fs)) {
            remote = split.fs;
            path = removeLeadingSlash(split.path);
        }
    }
    QPointer<RemoteAddDialog> self(this);
    QCoro::connect(remoteAddPickFolder(this, remote, path), this,
                   [self, index](const std::optional<std::pair<QString, QString>> &picked) {
                       // The list may have become shorter while the picker was open, so the index
                       // is checked again before the combine branch reads from it.
                       if (!self || !picked || index >= self->upstreamCount())
                           return;
                       const QString text = remoteform::pickedFolderText(picked->first, picked->second);
                       // Combine keeps its directory and changes the remote side. A plain upstream
                       // is quoted when it has a space, as in addUpstreamField().
                       if (self->isCombine())
                           self->setUpstreamText(index, self->m_combineEntries.at(index).first, text);
                       else
                           self->setUpstreamText(index, text.contains(u' ') ? u'"' + text + u'"' : text);
                   });
}

// Offers the option's examples, or true and false when it has none. A new menu is made for each
// click and deletes itself on closing.
void RemoteAddDialog::showExamples(int optionIndex, QWidget *anchor)
{
    const Option &option = m_entry->options.at(optionIndex);
    auto *menu = new QMenu(this);
    menu->setObjectName(u"examplesMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (option.examples && !option.examples->isEmpty()) {
        QList<Example> offered;
        for (const Example &example : *option.examples) {
            if (remoteform::exampleMatchesProvider(example, m_providerType))
                offered << example;
        }
        // When no example fits the provider, all of them are offered rather than an empty menu.
        if (offered.isEmpty())
            offered = *option.examples;
        for (const Example &example : offered) {
            QAction *action = menu->addAction(example.help.isEmpty() ? example.value
                                                                     : example.value + u" \u2014 "_s + example.help);
            // Kept apart from the action's text, which can carry the help as well: "eu-west" with
            // the help "Ireland" is shown with both, but just "eu-west" goes into the option.
            const QString value = example.value;
            connect(action, &QAction::triggered, this, [this, optionIndex, value] {
                if (!m_entry)
                    return;
                // Ties the option to the provider the example was chosen under, and save() sends
                // that along. It comes before setOptionText(), whose rebuild tests the option's
                // provider.
                m_entry->options[optionIndex].provider = m_providerType;
                setOptionText(optionIndex, value);
            });
        }
    } else {
        for (const QString &value : { u"true"_s, u"false"_s }) {
            QAction *action = menu->addAction(value);
            connect(action, &QAction::triggered, this,
                    [this, optionIndex, value] { setOptionText(optionIndex, value); });
        }
    }
    // Opens under the button, at its lower left corner, and does not wait for the choice.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QStringList RemoteAddDialog::shownOptionNames() const
{
    QStringList names;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (QWidget *row = m_rowsLayout->itemAt(i)->widget())
            names << row->property("optionName").toString();
    }
    return names;
}

QString RemoteAddDialog::formError() const
{
    return m_formError->text();
}

// Looks in the list the program already has, which is quick enough for each keystroke but may be
// out of date; save() asks rclone as well. In an edit the remote's own name is no clash.
bool RemoteAddDialog::isNameOfAnotherRemote(const QString &name) const
{
    return !isEditMode() && !name.isEmpty() && RemoteController::instance().remoteNameExists(name);
}

// Empty is no refusal here, since updateNameError() has its own message for it.
std::optional<QString> RemoteAddDialog::nameRefusal() const
{
    // An edit keeps the name rclone already has.
    if (isEditMode() || m_name->text().isEmpty())
        return std::nullopt;
    return namerules::remoteNameRefusal(*AppLocalizations::of(this), m_name->text());
}

// One label serves three faults, in this order: empty, refused by the naming rules, taken. With a
// good name the text set is that for a taken one, but the label is hidden. m_nameTaken is only
// read, so callers refresh it first.
void RemoteAddDialog::updateNameError()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    const bool empty = m_name->text().isEmpty();
    const std::optional<QString> refused = nameRefusal();
    m_nameError->setText(empty ? texts->thisFieldIsRequired()
                               : (refused ? *refused : texts->remoteNameAlreadyExists()));
    m_nameError->setVisible(empty || refused || m_nameTaken);
}

// Checks the name, then the required options for the current provider, and shows the first fault
// it finds. Also false without an entry, so after a true the caller may use m_entry unchecked.
bool RemoteAddDialog::checkToSave()
{
    // A create under a taken name would replace that remote, passwords and all, without a word.
    m_nameTaken = isNameOfAnotherRemote(m_name->text());
    updateNameError();
    if (m_name->text().isEmpty() || nameRefusal() || m_nameTaken || !m_entry)
        return false;
    const std::optional<QString> missing = remoteform::firstMissingRequired(m_entry->options, m_providerType);
    if (missing) {
        // A required option among the hidden advanced ones would stop the save without a visible cause.
        const Option *option = m_entry->option(*missing);
        if (option && option->advanced && !m_showAdvanced)
            setAdvancedShown(true);
        m_formError->setText(AppLocalizations::of(this)->remoteRequiredOptionMissing(*missing));
        return false;
    }
    m_formError->clear();
    return true;
}

// Checks the form, sends the request and closes the form on success; gives true when rclone took
// the change. The request is complete before the first wait, so typing meanwhile does not alter
// it. A failure leaves the form open with its values for another try.
QCoro::Task<bool> RemoteAddDialog::save()
{
    // Pressing Enter twice must not create the remote twice, so a second call ends here while the
    // first still waits.
    if (m_saving || !checkToSave())
        co_return false;
    QPointer<RemoteAddDialog> self(this);
    const std::optional<ConnectionInfo> &connection = ConnectionController::instance().selectedConnection();
    // True for an OAuth backend when the selected connection is not the internal rclone, or when
    // none is selected. With the internal one it is false whatever the backend.
    const bool nonInteractive = !(connection && connection->isInternal) && m_oauth;
    RemoteConfigRequest request;
    request.type = m_entry->name;
    for (Option &option : m_entry->options) {
        // The provider came with the chosen offer and the user may not have touched it, but a new
        // remote needs it in its configuration.
        if (!isEditMode() && option.name == u"provider"_s)
            option.modified = true;
        // Sent back unchanged, a stored password is already obscured; rclone keeps it as it is then,
        // so leaving it out gives the same result without relying on rclone's guess.
        const bool storedPassword = isEditMode() && option.isPassword && m_storedPasswords.contains(option.name)
            && m_storedPasswords.value(option.name) == option.controller;
        request.options.append(
            { option.name, option.provider, option.modified && !storedPassword, option.controller, option.isPassword });
    }
    // These copies are used after the waits below, when the dialog and its entry may already be
    // gone.
    const QString remoteName = isEditMode() ? m_editRemoteName : m_name->text();
    const QString backend = m_entry->name;
    m_saving = true;
    setBusy(true);
    if (!isEditMode()) {
        // The list shown may be older than rclone's configuration (another window, rclone's own console):
        // the name is checked against rclone itself before anything is created.
        const std::optional<QStringList> names = co_await API::fetchRemoteItemsResult();
        if (!self)
            co_return false;
        // If the names could not be fetched, the save goes on and the answer to the create request
        // decides.
        if (names && names->contains(remoteName)) {
            m_saving = false;
            setBusy(false);
            // The field can have been changed during the wait, so it is marked as taken just when
            // it still holds the name that was checked.
            m_nameTaken = m_name->text() == remoteName;
            updateNameError();
            co_return false;
        }
    }
    RemoteChangeResult result;
    if (isEditMode()) {
        result = co_await API::updateRemote(remoteName, request);
        UsageDataCollector::instance().logEvent(u"on_update_remote"_s, { { u"remote"_s, backend } });
    } else {
        result = co_await API::createRemote(remoteName, request, nonInteractive);
        UsageDataCollector::instance().logEvent(u"on_new_remote"_s, { { u"remote"_s, backend } });
    }
    if (result.ok)
        co_await API::clearFsCache();
    // The form was closed during the request. The result is still returned, but members and
    // widgets must not be touched.
    if (!self)
        co_return result.ok;
    m_saving = false;
    setBusy(false);
    if (result.ok) {
        FetchRemoteList::instance().fetchAllRemoteDetails();
        // Told before accept(), while the form still exists.
        if (m_onSaved)
            m_onSaved();
        accept();
        co_return true;
    }
    const AppLocalizations *texts = AppLocalizations::of(this);
    // A missing and an empty error both lead to the general message, so the error is read just
    // when it holds text.
    const QString message
        = result.error.value_or(QString()).isEmpty() ? texts->failedToSaveRemoteConfig() : *result.error;
    co_await showAlertDialog(texts->ok(), message, this, texts->error());
    co_return false;
}

// Wakes a login that rclone may be waiting for and uncovers the form, but does not end the save:
// m_saving stays set and the save button disabled until the answer arrives. The focus moves to
// Cancel because the button that had it is hidden with the overlay.
void RemoteAddDialog::cancelBusy()
{
    API::getRequestOnAuthWebServer();
    m_overlay->hide();
    m_cancel->setFocus();
}

bool RemoteAddDialog::isOverlayShown() const
{
    // Asks about the overlay alone, so the answer holds even while the dialog itself is not on the
    // screen.
    return m_overlay->isVisibleTo(this);
}

void RemoteAddDialog::setBusy(bool busy)
{
    // Cancel stays usable: closing the form never waits for rclone.
    m_save->setEnabled(!busy);
    m_overlay->setVisible(busy);
    if (busy) {
        // The overlay takes the form's present size and goes on top, so that it covers the fields
        // and catches clicks meant for them.
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
}

// Starts rclone's own configuration in a console and waits for the user to say it is finished.
// This form creates nothing then; the list is fetched again to pick up what was set up there. The
// question appears whether or not a console could be started.
QCoro::Task<> RemoteAddDialog::onClickedUseCLI()
{
    QPointer<RemoteAddDialog> self(this);
    QString terminal;
    for (const QString &candidate : remoteform::linuxTerminals()) {
        // The first terminal found wins. The text stays empty when there is none, and
        // consoleCommand() then decides whether there is a command to run.
        terminal = QStandardPaths::findExecutable(candidate);
        if (!terminal.isEmpty())
            break;
    }
    const QString rclone = SettingsController::instance().state().localRcloneLocation;
    // Without a configured location the plain name is used, which leaves finding rclone to the
    // system.
    if (const auto command
        = remoteform::consoleCommand(platform::operatingSystem(), rclone.isEmpty() ? u"rclone"_s : rclone, terminal))
        remoteAddStartConsole(*command);
    const AppLocalizations *texts = AppLocalizations::of(this);
    bool confirmed = false;
    // The flag is captured by reference, which is sound because the coroutine's frame holds it for
    // the whole wait. It stays false unless the alert calls back, and the form then remains open.
    co_await showAlertDialog(texts->ok(), texts->clickOkWhenYouHaveCompletedTheConfiguration(), this,
                             texts->configNewRemote(), [&confirmed] { confirmed = true; });
    if (!self || !confirmed)
        co_return;
    FetchRemoteList::instance().fetchAllRemoteDetails();
    if (m_onSaved)
        m_onSaved();
    accept();
}

void RemoteAddDialog::reject()
{
    // Values typed and not saved are dropped only when the user says so; a save under way has taken them.
    if (!m_saving && hasUnsavedEdits()) {
        // The question does not block, so this call ends and the form stays open. On consent the
        // start values are cleared, which makes hasUnsavedEdits() false, and the second reject()
        // goes through.
        MessageBox::askToDropEdits(this, AppLocalizations::of(this)->formDiscardUnsavedChanges(), [this] {
            m_startValues.reset();
            reject();
        });
        return;
    }
    // Closing during a save leaves the request to end on its own; its answer then finds no form and shows
    // nothing. A browser login it may wait for is woken as the overlay's close button does.
    if (m_saving && isOverlayShown())
        API::getRequestOnAuthWebServer();
    QDialog::reject();
}

// Sets the texts outside the option rows, which get theirs in rebuild(). Has to run again when the
// entry, the advanced toggle or the language changes.
void RemoteAddDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_heading->setText(isEditMode() ? texts->edit() : texts->add());
    const QString type = m_entry ? m_entry->name : QString();
    m_icon->setPixmap(QPixmap::fromImage(remoteAddIcon(type, displayName(), 40)));
    m_title->setText(displayName());
    m_nameLabel->setText(texts->remoteName() + (isEditMode() ? u"* ("_s + texts->readOnly() + u")"_s : u"*"_s));
    // Also run for a form just opened, so an empty name shows as required from the start.
    updateNameError();
    m_nameHint->setText(texts->addNewRemoteName() + u"  \u24D8"_s);
    m_nameHint->setToolTip(texts->newRemoteNameMsg());
    m_advancedButton->setText(m_showAdvanced ? texts->hideAdvancedOptions() : texts->showAdvancedOptions());
    m_cliButton->setText(texts->launchCLITerminal());
    m_useCliButton->setText(texts->useCLIInstead());
    m_cancel->setText(texts->cancel());
    m_save->setText(isEditMode() ? texts->save() : texts->addRemote());
    const std::optional<ConnectionInfo> &connection = ConnectionController::instance().selectedConnection();
    // No selected connection counts as external, the same rule that save() applies.
    const bool external = !(connection && connection->isInternal);
    if (external && m_oauth) {
        // Escaped first and given its line breaks after that; the other way round the <br> tags
        // would be escaped and shown as text.
        QString notice = texts->addRemoteExternalRcloneOAuthWarning().toHtmlEscaped().replace(u"\n"_s, u"<br>"_s);
        notice += u"<a href=\"details\" style=\"color:"_s + AppTheme::current().primary.name() + u"\">"_s
            + texts->seeDetails().toHtmlEscaped() + u"</a>"_s;
        m_oauthNotice->setText(notice);
    } else {
        m_oauthNotice->clear();
    }
    if (m_entry)
        m_cliMessage->setText(texts->addRemoteCLIMsg(m_entry->name));
}

void RemoteAddDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The rows hold translated texts from the moment they were made, so they are rebuilt too;
        // the typed values are kept in the entry.
        updateTexts();
        rebuild();
    }
}

// Keeps the overlay over the whole form and places its two children by hand, as they are in no
// layout.
void RemoteAddDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_overlay->setGeometry(rect());
    const QPoint centre = rect().center();
    // The spinner is made with size 40, so half of that, 20, centres it: around (350, 300) it
    // starts at (330, 280).
    if (auto *spinner = m_overlay->findChild<BusyIndicator *>())
        spinner->move(centre - QPoint(20, 20));
    // The button begins 30 to the right of the centre and ends 30 above it. The spinner reaches 20
    // each way, which leaves 10 between them.
    if (auto *stop = m_overlay->findChild<QToolButton *>(u"busyCloseButton"_s))
        stop->move(centre + QPoint(30, -30 - stop->height()));
}

// Paints the whole body itself, as the dialog has no frame. The theme is read at each paint, so a
// repaint is enough to take on new colours here.
void RemoteAddDialog::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    paintDialogBody(this, theme.dialogBackground, CustomDialog::cornerRadius, theme.primary);
}
