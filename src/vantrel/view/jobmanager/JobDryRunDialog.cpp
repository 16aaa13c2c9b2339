/*
 * Makes a dry run of a job and its child jobs, one after the other, and shows what each would do.
 * The constructor builds a progress page and a results page and starts startDryRun() from a timer.
 * When the jobs have answered, showResults() fills the second page; a job without an entry leads
 * to stop(), which closes the window and opens a text dialog with the messages. cancel() and
 * stop() set m_stopped, which the coroutine tests around each wait.
 */
#include "view/jobmanager/JobDryRunDialog.h"

#include "controller/UsageDataCollector.h"
#include "controller/remotes/FetchRemoteList.h"
#include "l10n/AppLocalizations.h"
#include "util/FileSizeFormatter.h"
#include "view/components/AnsiParser.h"
#include "view/components/AppTheme.h"
#include "view/components/BusyIndicator.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/SharedDialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

JobDryRunDialog::JobDryRunDialog(Job job, QList<Job> children, ViewRef ref, QWidget *parent)
    : QWidget(parent)
    , m_job(std::move(job))
    , m_children(std::move(children))
    , m_ref(ref)
{
    setObjectName(u"JobDryRunDialog"_s);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    auto *layout = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    auto *progress = new QWidget(m_stack);
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(new BusyIndicator(40, 4, progress), 0, Qt::AlignHCenter);
    auto *title = new QLabel(l10n->processJob(), progress);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    progressLayout->addWidget(title, 0, Qt::AlignHCenter);
    progressLayout->addWidget(new QLabel(l10n->runningJobPleaseWait(), progress), 0, Qt::AlignHCenter);
    auto *cancelButton = new QPushButton(l10n->cancel(), progress);
    // showDialog() finds this button and `ok` by their object names to tie them to Escape, so a
    // rename must be made there too.
    cancelButton->setObjectName(u"cancel"_s);
    connect(cancelButton, &QPushButton::clicked, this, &JobDryRunDialog::cancel);
    progressLayout->addWidget(cancelButton, 0, Qt::AlignRight);
    // The first page added is the one shown, so the progress page must come before the results;
    // showResults() switches to index 1.
    m_stack->addWidget(progress);

    auto *results = new QWidget(m_stack);
    auto *resultsLayout = new QVBoxLayout(results);
    auto *scroll = new QScrollArea(results);
    scroll->setWidgetResizable(true);
    auto *listWidget = new QWidget(scroll);
    m_list = new QVBoxLayout(listWidget);
    m_list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(listWidget);
    scroll->setMinimumSize(560, 300);
    resultsLayout->addWidget(scroll);
    auto *ok = new QPushButton(l10n->ok(), results);
    ok->setObjectName(u"ok"_s);
    connect(ok, &QPushButton::clicked, this, [this] { window()->close(); });
    resultsLayout->addWidget(ok, 0, Qt::AlignRight);
    m_stack->addWidget(results);

    // Started after the set-up, as a task of its own.
    QTimer::singleShot(0, this, [this] { QCoro::connect(startDryRun(), this, [] {}); });
}

// Returns without waiting for the dialog, which is deleted on close. Its answer is ignored, since
// the content handles cancel, failure and results itself.
void JobDryRunDialog::showDialog(QWidget *context, Job job, QList<Job> children, ViewRef ref)
{
    const AppLocalizations *l10n = AppLocalizations::of(context);
    auto *content = new JobDryRunDialog(std::move(job), std::move(children), ref);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(l10n->dryRun()), content, {}, std::nullopt,
                                    context ? context->window() : nullptr);
    dialog->setObjectName(u"jobDryRunDialog"_s);
    // Escape cancels the run while it goes on, as its Cancel does, and closes the results as their OK does.
    dialog->setEscapeButtons(
        { content->findChild<QAbstractButton *>(u"cancel"_s), content->findChild<QAbstractButton *>(u"ok"_s) });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::connect(dialogseam::openAndWait(dialog), dialog, [](bool) {});
}

// The flag is set before the close, because a job may still be awaited: when it answers,
// startDryRun() sees the flag, or that the widget is gone, and drops the outcome.
void JobDryRunDialog::cancel()
{
    m_stopped = true;
    Q_EMIT finished();
    window()->close();
}

// Runs the jobs in order, the main job first, and gives up at the first one without an entry; the
// entries gathered up to then are not shown.
QCoro::Task<> JobDryRunDialog::startDryRun()
{
    // Gives the remote's type, not its name, for the usage event; an unset name or an unknown type
    // becomes an empty QVariant.
    const auto typeOf = [](const std::optional<QString> &name) -> QVariant {
        const auto type = name ? FetchRemoteList::instance().getRemoteType(*name) : std::nullopt;
        return type ? QVariant(*type) : QVariant();
    };
    UsageDataCollector::instance().logEvent(u"on_dry_run"_s,
                                            { { u"src"_s, typeOf(m_job.get(Job::srcRemote)) },
                                              { u"dst"_s, typeOf(m_job.get(Job::dstRemote)) },
                                              { u"jobType"_s, m_job.get(Job::type).value_or(0) },
                                              { u"1_to_n"_s, !m_children.isEmpty() } });
    m_entries.clear();
    QList<Job> jobs { m_job };
    jobs.append(m_children);
    // The dialog can be closed and deleted while a job is awaited. After the wait `self` must be
    // tested before m_stopped, which is a member of that widget.
    QPointer<JobDryRunDialog> self(this);
    for (const Job &job : jobs) {
        if (m_stopped)
            co_return;
        const DryRunOutcome outcome = co_await jobdryrun::dryRunJob(job, m_ref);
        if (!self || m_stopped)
            co_return;
        if (!outcome.entry) {
            stop(outcome.messages, outcome.failure);
            co_return;
        }
        m_entries.append(*outcome.entry);
    }
    showResults();
}

// Turns the messages and the failure into coloured spans, then closes this dialog and shows them
// in a new one. The spans are built first because they need this widget.
void JobDryRunDialog::stop(const QStringList &messages, const QString &failure)
{
    m_stopped = true;
    AnsiParser parser = AnsiParser::forTheme(AppTheme::current());
    for (const QString &message : messages) {
        parser.parse(message);
        parser.addText(u"\n"_s);
    }
    if (!failure.isEmpty()) {
        parser.addText(u"\n\n"_s);
        parser.addText(AppLocalizations::of(this)->batchDryRunError(failure), QColor(Qt::red));
    }
    // The window that showDialog() gave the dialog as parent. It can be gone by the time the timer
    // fires, so it is guarded, with the main page as the substitute.
    QWidget *context = parentWidget() ? parentWidget()->window()->parentWidget() : nullptr;
    QPointer<QWidget> guard(context);
    const QList<TextSpan> spans = parser.spans;
    Q_EMIT finished();
    window()->close();
    // No context object is passed: the timer must fire although this dialog is being deleted, so
    // the lambda captures nothing of it.
    QTimer::singleShot(0, [guard, spans] {
        QWidget *where = guard ? guard.data() : shareddialogs::mainPageContext();
        QCoro::connect(showRichTextDialog(where, spans), qApp, [] {});
    });
}

QString JobDryRunDialog::blockText(const DryRunEntry &entry) const
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    switch (entry.kind) {
    case DryRunEntry::Kind::deletePreview:
        return l10n->dryRunDeletePreview(entry.srcFs);
    case DryRunEntry::Kind::renamePreview:
        return l10n->dryRunRenamePreview(entry.srcFs, entry.dstFs);
    case DryRunEntry::Kind::newFolderPreview:
        return entry.autoGenerateName ? l10n->dryRunNewFolderAutoGenerate(entry.dstFs)
                                      : l10n->dryRunNewFolderWillBeCreated(entry.folderName, entry.dstFs);
    case DryRunEntry::Kind::result:
        break;
    }
    const DryRunResult &r = entry.result;
    // With no files the division would give "nan", so 0.0 is fixed; 3 of 8 files gives 37.5.
    const QString percent
        = r.totalFiles == 0 ? u"0.0"_s : QString::number(double(r.transfers) / double(r.totalFiles) * 100.0, 'f', 1);
    return QStringList { l10n->jobDryRunOnThe(entry.dstFs),
                         l10n->jobDryRunSizeWillBeTransferred(FileSizeFormatter::readableFileSize(double(r.bytes))),
                         l10n->jobDryRunWillBeDeleted(r.deletes, r.deletedDirs),
                         l10n->jobDryRunFilesWillBeTransferred(r.transfers, r.totalFiles, percent),
                         l10n->jobDryRunElapsedTime(QString::number(r.elapsedTime, 'f', 2)) }
        .join(u'\n');
}

// Adds one block per entry, in the order of the jobs. Results get a button that opens their log;
// previews get none.
void JobDryRunDialog::showResults()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    for (int i = 0; i < m_entries.size(); ++i) {
        auto *label = new QLabel(blockText(m_entries[i]));
        label->setObjectName(u"dryRunBlock"_s);
        // Plain text, so that a path with characters such as < is not read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_list->addWidget(label);
        if (m_entries[i].kind == DryRunEntry::Kind::result) {
            auto *link = new QPushButton(u"> "_s + l10n->seeDetails());
            // The number is the entry's index, not a count of buttons: after a preview at 0, the
            // first button is seeDetails1.
            link->setObjectName(u"seeDetails"_s + QString::number(i));
            link->setFlat(true);
            link->setCursor(Qt::PointingHandCursor);
            QFont font = link->font();
            font.setUnderline(true);
            link->setFont(font);
            connect(link, &QPushButton::clicked, this, [this, i] { seeDetails(i); });
            m_list->addSpacing(5);
            m_list->addWidget(link, 0, Qt::AlignLeft);
        }
        m_list->addSpacing(20);
    }
    m_stack->setCurrentIndex(1);
    Q_EMIT finished();
}

// Parses the entry's log and lists it with one row per span, not per line. The parser gathers
// spans over the whole loop, so the row count is known only after it.
void JobDryRunDialog::seeDetails(int entry)
{
    if (entry < 0 || entry >= m_entries.size())
        return;
    const AppLocalizations *l10n = AppLocalizations::of(this);
    AnsiParser parser = AnsiParser::forTheme(AppTheme::current());
    for (const QString &line : m_entries[entry].result.logDetails)
        parser.parse(line);
    auto *table = new QTableWidget(int(parser.spans.size()), 2);
    table->setObjectName(u"dryRunDetailsTable"_s);
    table->setHorizontalHeaderLabels({ l10n->path(), l10n->message() });
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < parser.spans.size(); ++i) {
        const QString text = parser.spans[i].text;
        // Split at the first colon: "a.txt: Skipped" gives "a.txt" and " Skipped", with the blank
        // kept. A span without a colon goes whole into the first column.
        const qsizetype colon = text.indexOf(u':');
        table->setItem(i, 0, new QTableWidgetItem(colon < 0 ? text : text.left(colon)));
        table->setItem(i, 1, new QTableWidgetItem(colon < 0 ? QString() : text.mid(colon + 1)));
    }
    table->setColumnWidth(1, 700);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumSize(480, 240);
    auto *close = new QPushButton(l10n->close());
    close->setObjectName(u"close"_s);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(l10n->details()), table, { close }, std::nullopt, this);
    dialog->setObjectName(u"dryRunDetailsDialog"_s);
    // The table 1024 x 600 where the screen has the room for it and the dialog around it, less where not.
    const QSize around = dialog->sizeHint() - table->sizeHint();
    // If the dialog's hint is 40 x 90 larger than the table's, this asks for 1064 x 690, then cuts
    // each side to dialogRoom().
    dialog->resize((QSize(1024, 600) + around).boundedTo(dialogRoom(this)));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::connect(dialogseam::openAndWait(dialog), this, [](bool) {});
}
