/*
 * Runs a modal dialog around a folder tree and hands the chosen path back through a coroutine.
 * pick() opens the dialog and reads m_answer once it closes; only OK, or an action from answer(),
 * fills it. The first show starts loadPath(), which walks the initial path one listing at a time.
 * Clicks and loadPath() both end in onFolderSelected(), which keeps m_selectedFolder and the
 * tree's highlight in step.
 */
#include "view/pickers/BrowseFolderSelectDialog.h"

#include "l10n/AppLocalizations.h"
#include "view/pickers/PickerFolderTree.h"
#include "view/pickers/PickerTreeWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adding the widgets to the row's layout makes the row their parent, which is why the constructor
// can find both again through titleWidget().
QWidget *folderSelectTitleRow(QLabel *title, QToolButton *close)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title, 1);
    layout->addWidget(close);
    return row;
}

QToolButton *folderSelectCloseButton()
{
    auto *close = new QToolButton;
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    return close;
}

} // namespace

// The base class takes the title row and the buttons before any member exists, so the body fetches
// them back: the row's widgets by type, the buttons by their place in the list (0 cancels, 1
// confirms).
BrowseFolderSelectDialog::BrowseFolderSelectDialog(QString remoteName, QString initPath, QWidget *parent)
    : CustomDialog(folderSelectTitleRow(CustomDialog::titleLabel(QString()), folderSelectCloseButton()), new QWidget,
                   { new QPushButton, new QPushButton }, std::nullopt, parent)
    , m_initPath(std::move(initPath))
{
    setObjectName(u"browseFolderSelectDialog"_s);
    setDismissible(false);
    m_titleLabel = titleWidget()->findChild<QLabel *>();
    m_cancel = qobject_cast<QPushButton *>(actionWidgets().at(0));
    m_ok = qobject_cast<QPushButton *>(actionWidgets().at(1));
    m_cancel->setObjectName(u"cancelButton"_s);
    m_cancel->setFlat(true);
    m_ok->setObjectName(u"okButton"_s);
    m_ok->setFlat(true);

    m_tree = new PickerFolderTree(this);
    // reset() comes before root(): the selection starts as this remote's root, so OK has an answer
    // before anything is listed.
    m_tree->reset(remoteName);
    m_selectedFolder = m_tree->root();
    auto *content = new QVBoxLayout(contentWidget());
    content->setContentsMargins(0, 0, 0, 0);
    // Its height below is the free height less 160, held between 200 and 500: 560 gives 400, 300
    // gives 200.
    m_treeWidget = new PickerTreeWidget(m_tree, 25, contentWidget());
    // 500 x 500, lower where the screen's free area leaves less room (1280 x 800 at 125 %) for the tree and the
    // dialog's title, buttons and padding around it (about 160 px): the tree scrolls.
    m_treeWidget->setFixedSize(500, std::clamp(dialogRoom(parent).height() - 160, 200, 500));
    m_treeWidget->setSelectedPath(m_selectedFolder.Path);
    content->addWidget(m_treeWidget);

    connect(m_treeWidget, &PickerTreeWidget::folderClicked, this,
            [this](const FileItem &folder) { onFolderSelected(folder); });
    connect(titleWidget()->findChild<QToolButton *>(), &QToolButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The answer is stored before accept(), so it is there when the dialog closes; the reject
    // paths leave m_answer empty.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_answer = selectedPath();
        accept();
    });
    updateTexts();
}

// Strips each leading "/", so "/docs/a" gives "docs/a" and "/" gives "".
QString BrowseFolderSelectDialog::selectedPath() const
{
    QString path = m_selectedFolder.Path;
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

// An empty value keeps the former selection.
void BrowseFolderSelectDialog::onFolderSelected(const std::optional<FileItem> &folder)
{
    if (!folder)
        return;
    m_selectedFolder = *folder;
    m_treeWidget->setSelectedPath(m_selectedFolder.Path);
}

// Splits the path and lists one level per part: "/docs/a" gives "", "docs", "a", and the empty
// first part is skipped. "" gives one empty part, so the root is selected. The path is taken by
// value because it must outlive each wait.
QCoro::Task<> BrowseFolderSelectDialog::loadPath(QString initPath)
{
    QPointer<BrowseFolderSelectDialog> self(this);
    const QStringList parts = initPath.split(u'/');
    FileItem current = m_tree->root();
    bool passed = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == 0 && parts.at(i).isEmpty())
            continue;
        // The dialog can be deleted during the wait, so self is checked before any member is
        // touched again.
        co_await m_tree->loadChildren(current);
        if (!self)
            co_return;
        // Still not listed after the load means there are no children to search, so the walk ends
        // here.
        if (!m_tree->isListed(current.Path)) {
            passed = false;
            break;
        }
        const std::optional<FileItem> next = m_tree->childNamed(current.Path, parts.at(i));
        if (!next) {
            passed = false;
            break;
        }
        current = *next;
    }
    // A path that breaks off halfway selects nothing new; the signal is sent in both cases.
    if (passed)
        onFolderSelected(current);
    Q_EMIT initialPathOpened();
}

QCoro::Task<std::optional<QString>> BrowseFolderSelectDialog::pick(QWidget *parent, QString remoteName,
                                                                   QString initPath)
{
    QPointer<BrowseFolderSelectDialog> dialog = new BrowseFolderSelectDialog(remoteName, initPath, parent);
    // The result is an optional within an optional: value_or() turns a missing outer value into
    // the same "nothing" as an unset m_answer.
    const auto answer
        = co_await dialogseam::openForAnswer(dialog, [](BrowseFolderSelectDialog &d) { return d.m_answer; });
    co_return answer.value_or(std::nullopt);
}

dialogseam::DialogAction BrowseFolderSelectDialog::answer(std::optional<QString> path)
{
    return [path](QDialog *dialog) {
        auto *picker = qobject_cast<BrowseFolderSelectDialog *>(dialog);
        if (!picker)
            return;
        if (!path) {
            picker->reject();
            return;
        }
        // Bypasses the tree: the path is answered as given, without the stripping selectedPath()
        // does.
        picker->m_answer = *path;
        picker->accept();
    };
}

void BrowseFolderSelectDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    if (m_started)
        return;
    // A dialog can be shown more than once; the flag keeps a later show from moving the user's
    // selection back to the initial path.
    m_started = true;
    QPointer<BrowseFolderSelectDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadPath(self->m_initPath);
    });
}

void BrowseFolderSelectDialog::changeEvent(QEvent *event)
{
    CustomDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
}

// The label and buttons are created without text, so the constructor calls this once they exist,
// and changeEvent() again for a new language.
void BrowseFolderSelectDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_titleLabel->setText(texts->selectFolder());
    m_cancel->setText(texts->cancel());
    m_ok->setText(texts->ok());
}
