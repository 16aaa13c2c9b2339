/*
 * Builds the setup, storage and advanced pages of the job editor as scrollable columns of widgets.
 * Each builder fills its widgets from the JobEditorState it is given and connects them straight
 * back to it, so the state must outlive the page and stay at the same address. Choices that can
 * alter what a page shows call the changed callback after the state is written, which is the
 * caller's cue to redraw; typed text is stored without that call, so a field is not replaced under
 * the user's cursor. Locations come from the shared folder picker, whose answer arrives later
 * through a coroutine.
 */
#include "view/jobs/JobEditorPages.h"

#include "config/RemoteIcons.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "util/RemotePath.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/ElidedLabel.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/RemoteIconImage.h"
#include "view/pickers/BrowseRemoteFolderDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Plain text keeps a label that contains angle brackets from being read as markup. With
// extraPoints at 0 the parent's font size is left alone; the advanced page passes 1 for its
// section headings.
QLabel *pagesBoldLabel(const QString &text, QWidget *parent, int extraPoints = 0)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    if (extraPoints)
        font.setPointSize(font.pointSize() + extraPoints);
    label->setFont(font);
    return label;
}

// The size drops by one point but not below 7: 9 becomes 8, and 7 stays 7. A font sized in pixels
// reports -1 and so comes out at 7 points.
QLabel *pagesSmallLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(qMax(7, font.pointSize() - 1));
    label->setFont(font);
    // Faded on-surface through the style, so that it follows a switch of the theme while the page is open.
    label->setProperty("role", u"hint"_s);
    return label;
}

// A page's scrollable column.
std::pair<QScrollArea *, QVBoxLayout *> pagesColumn(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Long translations wrap rather than push the page's buttons out of sight.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(scroll);
    auto *column = new QVBoxLayout(inner);
    column->setAlignment(Qt::AlignTop);
    // The layout is already on the inner widget here, as QScrollArea needs it to be before the
    // widget is handed over. The scroll area then owns the inner widget, and the page builders get
    // it back through widget().
    scroll->setWidget(inner);
    return { scroll, column };
}

// What a location row shows: the remote, ":", the path; a drive root drops its ":/".
QString pagesLocationText(const std::optional<QString> &remote, const QString &path)
{
    // With the remote "C:/" and the path "Users/a", chopping two characters leaves "C" and the row
    // reads "C:Users/a". An unset remote counts as empty, so a location not yet chosen shows as a
    // lone ":".
    QString name = remote.value_or(QString());
    if (name.endsWith(u":/"_s))
        name.chop(2);
    return name + u":"_s + path;
}

// Puts back the leading slash of a local path, which the storage page strips before it opens the
// picker. Paths on other remotes, and local ones that already start with a slash, pass unchanged.
QString pagesPickedPath(const EditorLocation &picked)
{
    return isLocalFs(picked.remote) && !picked.path.startsWith(u'/') ? addLeadingSlash(picked.path) : picked.path;
}

// The remote a location row stands on: the remote list's (the local disk's for "/" and drive roots), else
// the left panel's local root of that name; none when neither knows the name.
std::optional<RemoteItem> pagesRowRemote(const QString &remoteName)
{
    if (std::optional<RemoteItem> remote = FetchRemoteList::instance().getRemoteItem(remoteName))
        return remote;
    if (const ExplorerPanel *left = ExplorerPanel::at(0)) {
        for (const RemoteItem &root : left->localRootItems()) {
            if (root.remoteName == remoteName)
                return root;
        }
    }
    return std::nullopt;
}

// Opens the shared remote folder picker at the remote and folder (none given: the picker's own start), on the
// remote the row stands on (a name nobody knows is a local folder), and hands the pick on; nothing happens on
// cancel.
QCoro::Task<> pagesPick(QPointer<QWidget> context, QString remote, QString path,
                        std::function<void(EditorLocation)> apply)
{
    // The parameters are taken by value because they have to live on in the coroutine while the
    // picker is open; references would dangle once the click handler returns. The callers drop the
    // returned task, and the coroutine runs on without it.
    BrowseRemoteFolderDialog::Options options;
    if (!remote.isEmpty()) {
        std::optional<RemoteItem> item = pagesRowRemote(remote);
        // A name that neither the remote list nor the left panel knows still opens the picker: a
        // local item rooted at "/" is made up for it, with the row's path as its folder.
        if (!item) {
            RemoteItem local(u"/"_s, u"local"_s);
            local.isLocal = true;
            local.path = path;
            item = local;
        }
        options.remoteItem = item;
        options.initPath = path;
    }
    const std::optional<FileItem> picked = co_await BrowseRemoteFolderDialog::pick(context, options);
    // The context turns null when the page is destroyed while the picker is open, for instance by
    // a redraw or by the dialog closing. The apply callbacks hold a reference to the editor's
    // state, so they must not run after that.
    if (!context || !picked)
        co_return;
    // The name comes from the remote item that the pick carries, and is worked out from the file
    // item when it carries none. It is needed first, since it decides whether the path gets a
    // leading slash.
    const QString name = picked->remoteItem ? picked->remoteItem->remoteName : remoteOf(*picked);
    apply(EditorLocation { name, pagesPickedPath(EditorLocation { name, picked->Path }) });
}

// The picture of a location row's remote, else the local disk's, since a name nobody knows is read as a
// local folder.
QPixmap pagesRemoteIcon(const QString &remoteName, const QWidget *context)
{
    // The size is in logical pixels. At a screen ratio of 1.5 the image is drawn 30 pixels wide,
    // and the ratio set on the pixmap makes it take up 20 again, sharp rather than scaled up.
    constexpr int size = 20;
    const qreal ratio = context->devicePixelRatioF();
    QImage image;
    if (const std::optional<RemoteItem> remote = pagesRowRemote(remoteName)) {
        image = RemoteIconImage::image(RemoteIcons::iconPath(remote->remoteName, remote->remoteType, remote->isLocal,
                                                             remote->provider.value_or(QString())),
                                       qRound(size * ratio));
    }
    // Catches two cases: no remote was found for the name, or one was found but its icon gave no
    // image.
    if (image.isNull())
        image = RemoteIconImage::localImage(qRound(size * ratio));
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Builds one line of the storage page: label, icon, location and select button. The object name is
// a prefix, so "sourceRow" yields "sourceRowIcon", "sourceRowText" and "sourceRowSelect". An empty
// label is left out, as for the additional destinations. The row does not update itself after a
// pick; it shows the new location once the page is redrawn.
QWidget *pagesLocationRow(QWidget *parent, const QString &label, const QString &remoteName, const QString &location,
                          const QString &objectName, std::function<void()> onSelect)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty())
        layout->addWidget(pagesBoldLabel(label + u":"_s, row));
    auto *icon = new QLabel(row);
    icon->setObjectName(objectName + u"Icon"_s);
    icon->setPixmap(pagesRemoteIcon(remoteName, parent));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // A long path is cut after three lines; the whole of it is the tooltip.
    auto *text = new ElidedLabel(row);
    text->setTextFormat(Qt::PlainText);
    text->setMaximumLines(3);
    text->setFullText(location);
    text->setObjectName(objectName + u"Text"_s);
    layout->addWidget(text, 1);
    auto *select = new QPushButton(AppLocalizations::of(parent)->select(), row);
    select->setIcon(AppIcons::icon(u"folder"_s, AppTheme::current().link));
    select->setObjectName(objectName + u"Select"_s);
    // The row is the context object, so the connection and its copy of onSelect end with the row.
    QObject::connect(select, &QPushButton::clicked, row, [onSelect] { onSelect(); });
    layout->addWidget(select);
    return row;
}

// Edits a number as the text the user typed, through a pointer to the state's own string, which
// must outlive the row. Nothing is checked or converted here, so an empty or half-typed value
// stays as it is until the job's configuration is put together. The changed callback is not
// involved: the field already shows the new value.
QWidget *pagesNumberSetting(QWidget *parent, const QString &title, const QString &subtitle, QString *text,
                            const QString &objectName)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(title, box);
    label->setWordWrap(true);
    row->addWidget(label, 3);
    auto *field = new QLineEdit(*text, box);
    field->setObjectName(objectName);
    // A hint for on-screen keyboards; it does not stop letters from being typed or pasted.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited reports the user's typing but not setText, so the arrows below have to write the
    // string themselves.
    QObject::connect(field, &QLineEdit::textEdited, box, [text](const QString &typed) { *text = typed; });
    row->addWidget(field, 1);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    for (const int step : { 1, -1 }) {
        auto *arrow = new QToolButton(box);
        arrow->setObjectName(objectName + (step > 0 ? u"Up"_s : u"Down"_s));
        arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setFixedSize(22, 14);
        // Steps from the stored string, then copies the result into the field. Text that is not a
        // whole number comes back unchanged, so an arrow does nothing on an empty field.
        QObject::connect(arrow, &QToolButton::clicked, field, [field, text, step] {
            *text = jobeditorpages::stepNumberText(*text, step);
            field->setText(*text);
        });
        arrows->addWidget(arrow);
    }
    row->addLayout(arrows);
    column->addLayout(row);
    column->addWidget(pagesSmallLabel(subtitle, box));
    return box;
}

// Works on a bool inside the state through a pointer, which must stay valid as long as the row
// does. Unlike the number rows it calls changed on every toggle, after the value is stored, so
// that a redraw reads the new value.
QWidget *pagesCheckSetting(QWidget *parent, const QString &title, const QString &subtitle, bool *value,
                           const QString &objectName, std::function<void()> changed)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(title, box);
    label->setWordWrap(true);
    row->addWidget(label, 3);
    row->addStretch(2);
    auto *check = new QCheckBox(box);
    check->setObjectName(objectName);
    // Set before the signal is connected; the other way round, drawing a ticked box would itself
    // count as a change and ask for another redraw.
    check->setChecked(*value);
    QObject::connect(check, &QCheckBox::toggled, box, [value, changed](bool on) {
        *value = on;
        changed();
    });
    row->addWidget(check);
    column->addLayout(row);
    column->addWidget(pagesSmallLabel(subtitle, box));
    return box;
}

} // namespace

namespace jobeditorpages {

// Drops every character outside ASCII letters, digits, underscore, hyphen, space and round
// brackets, then cuts to 80: "Backup: photos #2" becomes "Backup photos 2". Accented letters are
// dropped, not replaced. The cut comes after the removal, so refused characters do not use up the
// length. The result can be empty.
QString filterJobName(const QString &typed)
{
    // Blanks are spaces only: a pasted line break or tab would show as a blank and be stored as it is.
    static const QRegularExpression refused(u"[^a-zA-Z0-9_\\- \\(\\)]"_s);
    QString name = typed;
    name.remove(refused);
    return name.left(80);
}

// "4" with step -1 gives "3". Empty text, "4x" or a number too large for 64 bits is returned as it
// was. No lower bound applies here: "0" stepped down gives "-1".
QString stepNumberText(const QString &text, int step)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? QString::number(value + step) : text;
}

// The name field is left out in the run-once mode, where the job is not saved. Typing a name
// updates the state quietly, while choosing another type calls changed, since the storage page
// differs from type to type.
QWidget *buildSetupPage(QWidget *parent, JobEditorState &state, std::function<void()> changed)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    auto [scroll, column] = pagesColumn(parent);
    QWidget *inner = scroll->widget();
    if (state.mode() != JobDialogMode::oneTime) {
        auto *row = new QHBoxLayout;
        row->addWidget(pagesBoldLabel(u"* "_s + texts->jobName() + u" :"_s, inner));
        auto *field = new QLineEdit(state.name, inner);
        field->setObjectName(u"jobNameField"_s);
        field->setPlaceholderText(texts->allowedCharacters());
        QObject::connect(field, &QLineEdit::textChanged, field, [field, &state](const QString &typed) {
            const QString kept = filterJobName(typed);
            if (kept != typed) {
                // Without the blocker, setText would emit textChanged and enter this handler
                // again.
                const QSignalBlocker block(field);
                // Worked out before setText, which moves the cursor to the end. Typing "#" into
                // "abc" after the "b" gives "ab#c" with the cursor at 3; one character is dropped,
                // so it goes back to 2. The floor of 0 covers a paste that loses more characters
                // than stand before the cursor.
                const int cursor = field->cursorPosition() - int(typed.size() - kept.size());
                field->setText(kept);
                field->setCursorPosition(qMax(0, cursor));
            }
            state.name = kept;
        });
        row->addWidget(field, 1);
        column->addLayout(row);
        column->addWidget(pagesSmallLabel(texts->allowedCharacters(), inner));
        column->addSpacing(16);
    }
    auto *row = new QHBoxLayout;
    row->addWidget(pagesBoldLabel(texts->jobType() + u":"_s, inner), 0, Qt::AlignTop);
    auto *choices = new QVBoxLayout;
    auto *group = new QButtonGroup(inner);
    const std::pair<JobDialogType, QString> types[] = { { JobDialogType::sync, texts->sync() },
                                                        { JobDialogType::copy, texts->copy() },
                                                        { JobDialogType::move, texts->move() } };
    for (const auto &[type, label] : types) {
        auto *radio = new QRadioButton(label, inner);
        radio->setObjectName(u"jobType_"_s + QString::number(int(type)));
        // Set before the connection below, so that drawing the page does not report a change.
        radio->setChecked(state.type() == type);
        group->addButton(radio);
        QObject::connect(radio, &QRadioButton::toggled, inner, [&state, type, changed](bool on) {
            // Choosing another type toggles two buttons, the old one off and the new one on.
            // Acting on the second alone calls changed once.
            if (!on || state.type() == type)
                return;
            state.setType(type);
            changed();
        });
        choices->addWidget(radio);
    }
    row->addLayout(choices, 1);
    column->addLayout(row);
    return scroll;
}

// The type and the sync direction are read while the page is built and decide which rows exist, so
// a change of either needs a redraw. A move gets source, destination and its warning; copy and
// sync also get additional destinations and the empty-folder choice, and sync alone gets the
// direction.
QWidget *buildStoragePage(QWidget *parent, JobEditorState &state, std::function<void()> changed)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    auto [scroll, column] = pagesColumn(parent);
    QWidget *inner = scroll->widget();
    // Handed to the picker, so that an answer arriving after this page is gone is dropped.
    QPointer<QWidget> guard(inner);
    JobConfig &config = state.config;
    const bool move = state.type() == JobDialogType::move;
    if (move)
        column->addWidget(pagesBoldLabel(texts->moveSelectSourceAndDestination(), inner));

    column->addWidget(pagesLocationRow(
        inner, texts->source(), config.source.value_or(QString()), pagesLocationText(config.source, config.sourcePath),
        u"sourceRow"_s, [guard, &state, changed] {
            // The location is read from the state at the click, not when the row was built. The
            // picker takes the path without its leading slash; pagesPickedPath adds it again for a
            // local pick.
            pagesPick(guard, state.config.source.value_or(QString()), removeLeadingSlash(state.config.sourcePath),
                      [&state, changed](EditorLocation picked) {
                          // Remote and path are both set before changed is called, so a redraw
                          // does not see the new remote with the old path.
                          state.config.source = picked.remote;
                          state.config.sourcePath = picked.path;
                          changed();
                      });
        }));
    // Swapping exchanges one source with one destination, so the button is offered just while
    // there are no additional destinations.
    if (state.additionalDestinations.isEmpty()) {
        auto *swap = new QPushButton(QString::fromUtf8("\u21C5"), inner);
        swap->setObjectName(u"swapButton"_s);
        swap->setFixedWidth(40);
        QObject::connect(swap, &QPushButton::clicked, inner, [&state, changed] {
            std::swap(state.config.source, state.config.target);
            std::swap(state.config.sourcePath, state.config.targetPath);
            changed();
        });
        column->addWidget(swap, 0, Qt::AlignHCenter);
    }
    column->addWidget(pagesLocationRow(
        inner, texts->destination(), config.target.value_or(QString()),
        pagesLocationText(config.target, config.targetPath), u"destinationRow"_s, [guard, &state, changed] {
            pagesPick(guard, state.config.target.value_or(QString()), removeLeadingSlash(state.config.targetPath),
                      [&state, changed](EditorLocation picked) {
                          state.config.target = picked.remote;
                          state.config.targetPath = picked.path;
                          changed();
                      });
        }));
    if (!move) {
        for (qsizetype i = 0; i < state.additionalDestinations.size(); ++i) {
            // A copy, because the handlers below outlive this loop and need the location as it was
            // drawn.
            const ExtraDestination extra = state.additionalDestinations.at(i);
            auto *row = new QHBoxLayout;
            row->addWidget(
                pagesLocationRow(inner, QString(), extra.remote, pagesLocationText(extra.remote, extra.path),
                                 u"extraRow"_s + QString::number(i),
                                 [guard, &state, changed, extra] {
                                     pagesPick(guard, extra.remote, removeLeadingSlash(extra.path),
                                               [&state, changed, extra](EditorLocation picked) {
                                                   // The entry is looked up by its old remote and path
                                                   // rather than by its index, so a shift in the list
                                                   // while the picker was open does not hit a different
                                                   // destination. The first match is replaced and its
                                                   // other data stays. If the entry is gone, nothing is
                                                   // altered and the page is still redrawn.
                                                   for (ExtraDestination &entry : state.additionalDestinations) {
                                                       if (entry.remote == extra.remote && entry.path == extra.path) {
                                                           entry.remote = picked.remote;
                                                           entry.path = picked.path;
                                                           break;
                                                       }
                                                   }
                                                   changed();
                                               });
                                 }),
                1);
            auto *remove = new QPushButton(texts->remove(), inner);
            remove->setObjectName(u"extraRemove"_s + QString::number(i));
            QObject::connect(remove, &QPushButton::clicked, inner, [&state, changed, i] {
                // The index dates from when the row was drawn; the check covers a list that has
                // become shorter since.
                if (i < state.additionalDestinations.size())
                    state.additionalDestinations.removeAt(i);
                changed();
            });
            row->addWidget(remove);
            column->addLayout(row);
        }
        auto *add = new QPushButton(texts->jobAddDestination(), inner);
        add->setObjectName(u"addDestination"_s);
        // More destinations can be added just while the sync runs one way. Switching the direction
        // calls changed, and the redraw sets the button anew.
        add->setEnabled(config.syncDirection == 0);
        QObject::connect(add, &QPushButton::clicked, inner, [guard, &state, changed] {
            pagesPick(guard, QString(), QString(), [&state, changed](EditorLocation picked) {
                // A pick without a remote adds nothing and asks for no redraw.
                if (picked.remote.isEmpty())
                    return;
                state.additionalDestinations.append({ picked.remote, picked.path, std::nullopt });
                changed();
            });
        });
        column->addWidget(add, 0, Qt::AlignLeft);
        if (state.type() == JobDialogType::sync) {
            auto *row = new QVBoxLayout;
            row->addWidget(pagesBoldLabel(texts->syncDirection() + u":"_s, inner));
            auto *group = new QButtonGroup(inner);
            const std::pair<int, QString> directions[]
                = { { 0, texts->modifyingDestinationOnly() }, { 1, texts->bidirection() } };
            for (const auto &[value, label] : directions) {
                auto *radio = new QRadioButton(label, inner);
                radio->setObjectName(u"syncDirection"_s + QString::number(value));
                radio->setChecked(config.syncDirection == value);
                group->addButton(radio);
                QObject::connect(radio, &QRadioButton::toggled, inner, [&state, value, changed](bool on) {
                    // As with the job type, the button being switched off is ignored, so one
                    // choice leads to one redraw.
                    if (!on || state.config.syncDirection == value)
                        return;
                    state.config.syncDirection = value;
                    changed();
                });
                row->addWidget(radio);
            }
            column->addLayout(row);
        }
        auto *empty = new QCheckBox(texts->createEmptyDir(), inner);
        empty->setObjectName(u"createEmptyDir"_s);
        empty->setChecked(config.createEmptyDir);
        QObject::connect(empty, &QCheckBox::toggled, inner, [&state, changed](bool on) {
            state.config.createEmptyDir = on;
            changed();
        });
        column->addWidget(empty);
    }
    QString notice;
    // Move and both kinds of sync show their notice in the error colour; copy clears the flag and
    // gets the normal text colour.
    bool warn = true;
    if (move) {
        notice = texts->noticeMoveWarning();
    } else if (state.type() == JobDialogType::copy) {
        notice = texts->noticeCopy();
        warn = false;
    } else {
        notice = config.syncDirection == 1 ? texts->noticeBisync() : texts->noticeSync();
    }
    auto *noticeLabel = new QLabel(notice, inner);
    noticeLabel->setObjectName(u"storageNotice"_s);
    noticeLabel->setWordWrap(true);
    QPalette palette = noticeLabel->palette();
    palette.setColor(QPalette::WindowText, warn ? AppTheme::current().error : AppTheme::current().primaryText);
    noticeLabel->setPalette(palette);
    column->addSpacing(12);
    column->addWidget(noticeLabel);
    return scroll;
}

// Gives its rows pointers to fields inside the state, so those fields may be assigned to, but the
// state must not be moved or destroyed while the page is open. The number rows and the custom
// flags store text as it is typed; the check boxes and the restore button call changed.
QWidget *buildAdvancedPage(QWidget *parent, JobEditorState &state, std::function<void()> changed)
{
    const AppLocalizations *texts = AppLocalizations::of(parent);
    auto [scroll, column] = pagesColumn(parent);
    QWidget *inner = scroll->widget();
    JobConfig &config = state.config;
    column->addWidget(pagesBoldLabel(texts->performance() + u":"_s, inner, 1));
    column->addWidget(pagesNumberSetting(inner, texts->advancedSettings1Title(), texts->advancedSettings1Subtitle(),
                                         &state.transfersText, u"transfersField"_s));
    column->addWidget(pagesNumberSetting(inner, texts->advancedSettings2Title(), texts->advancedSettings2Subtitle(),
                                         &state.multiThreadStreamsText, u"multiThreadStreamsField"_s));
    column->addWidget(pagesNumberSetting(inner, texts->advancedSettings3Title(), texts->advancedSettings3Subtitle(),
                                         &state.numEqualityCheckersText, u"checkersField"_s));
    column->addWidget(pagesBoldLabel(texts->safetyAndIntegrity() + u":"_s, inner, 1));
    // The resync and force rows appear for a two-way sync only. Leaving them out does not clear
    // their values: what was ticked earlier stays in the configuration.
    const bool twoWay = config.syncDirection == 1;
    if (twoWay)
        column->addWidget(pagesCheckSetting(inner, texts->resyncToVerifyPathsAreValid(), texts->resyncSubTitle(),
                                            &config.resyncEnabled, u"resyncEnabled"_s, changed));
    column->addWidget(pagesCheckSetting(inner, texts->enableChecksumToCompareFiles(),
                                        texts->checkForFileChangesWithSizeAndChecksumIfAvailable(),
                                        &config.checkSumEnabled, u"checkSumEnabled"_s, changed));
    if (twoWay)
        column->addWidget(pagesCheckSetting(inner, texts->forceSync(), texts->forceSyncSubTitle(), &config.forceSync,
                                            u"forceSync"_s, changed));
    column->addWidget(pagesBoldLabel(texts->errorControl() + u":"_s, inner, 1));
    column->addWidget(pagesNumberSetting(inner, texts->advancedSettings4Title(), texts->advancedSettings4Subtitle(),
                                         &state.retriesText, u"retriesField"_s));
    column->addWidget(pagesBoldLabel(texts->batchCustomFlagsSection() + u":"_s, inner, 1));
    auto *flags = new QLineEdit(config.customFlags, inner);
    flags->setObjectName(u"customFlagsField"_s);
    flags->setPlaceholderText(u"--suffix .bak --fast-list"_s);
    flags->setToolTip(texts->batchCustomFlagsSection());
    QObject::connect(flags, &QLineEdit::textEdited, inner,
                     [&state](const QString &typed) { state.config.customFlags = typed; });
    column->addWidget(flags);
    // rclone has one bandwidth limit for all of its transfers: a job's limit is that one while it runs.
    QLabel *bandwidthNote = pagesSmallLabel(texts->customFlagsBandwidthNote(), inner);
    bandwidthNote->setObjectName(u"customFlagsBandwidthNote"_s);
    bandwidthNote->setWordWrap(true);
    column->addWidget(bandwidthNote);
    auto *restore = new QPushButton(texts->restoreDefault(), inner);
    restore->setObjectName(u"restoreDefault"_s);
    // The fields hold their own copies of the text, so after the state is reset the page has to be
    // redrawn to show the defaults.
    QObject::connect(restore, &QPushButton::clicked, inner, [&state, changed] {
        state.restoreDefaultSettings();
        changed();
    });
    column->addWidget(restore, 0, Qt::AlignLeft);
    return scroll;
}

} // namespace jobeditorpages
