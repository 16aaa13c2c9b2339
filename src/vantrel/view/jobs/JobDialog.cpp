#include "view/jobs/JobDialog.h"

#include "controller/UsageDataCollector.h"
#include "controller/connection/ConnectionController.h"
#include "controller/jobs/JobEditorStore.h"
#include "controller/jobs/JobRunner.h"
#include "controller/scheduler/TaskScheduler.h"
#include "l10n/AppLocalizations.h"
#include "l10n/NameRuleTexts.h"
#include "util/AppLog.h"
#include "util/Clock.h"
#include "util/ViewRef.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/ExplorerPanel.h"
#include "view/components/KeyboardReach.h"
#include "view/components/MessageBox.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/filters/FilterPage.h"
#include "view/filters/FilterPageRules.h"
#include "view/jobs/JobEditorHooks.h"
#include "view/jobs/JobEditorPages.h"
#include "view/schedules/SchedulingWidget.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDialogWidth = 800;
constexpr int kDialogHeight = 610;

std::optional<EditorLocation> dialogPanel(int index)
{
    const std::optional<PanelLocation> location = ExplorerPanel::locationAt(index);
    if (!location)
        return std::nullopt;
    return EditorLocation { location->remote, location->path };
}

void dialogClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deleted later: the button that asked for the redraw is among them. Until then it is
            // hidden and marked, so nothing finds it for the new one.
            widget->hide();
            widget->setProperty("gone", true);
            for (QWidget *inner : widget->findChildren<QWidget *>())
                inner->setProperty("gone", true);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout())
            dialogClearLayout(inner);
        delete item;
    }
}

QString dialogModeName(JobDialogMode mode)
{
    switch (mode) {
    case JobDialogMode::add:
        return u"add"_s;
    case JobDialogMode::edit:
        return u"edit"_s;
    case JobDialogMode::oneTime:
        break;
    }
    return u"oneTime"_s;
}

// The title of a number field of the advanced page, without the colon that ends it there.
QString dialogNumberFieldName(JobEditorState::NumberProblem::Field field, const AppLocalizations *texts)
{
    using Field = JobEditorState::NumberProblem::Field;
    QString title;
    switch (field) {
    case Field::transfers:
        title = texts->advancedSettings1Title();
        break;
    case Field::multiThreadStreams:
        title = texts->advancedSettings2Title();
        break;
    case Field::numEqualityCheckers:
        title = texts->advancedSettings3Title();
        break;
    case Field::retries:
        title = texts->advancedSettings4Title();
        break;
    }
    while (!title.isEmpty() && (title.back().isSpace() || title.back() == u':' || title.back() == u'\uFF1A'))
        title.chop(1);
    return title;
}

QString dialogNumberFieldObjectName(JobEditorState::NumberProblem::Field field)
{
    using Field = JobEditorState::NumberProblem::Field;
    switch (field) {
    case Field::transfers:
        return u"transfersField"_s;
    case Field::multiThreadStreams:
        return u"multiThreadStreamsField"_s;
    case Field::numEqualityCheckers:
        return u"checkersField"_s;
    case Field::retries:
        break;
    }
    return u"retriesField"_s;
}

// The page's place: as large as the page wants, but no larger than the room the screen leaves (cap); past
// that the page scrolls, so the buttons under it stay on the screen.
class PageScroll : public QScrollArea
{
public:
    explicit PageScroll(QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(u"jobEditorPageScroll"_s);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        // Where the page must scroll, a calendar on it is kept wholly in sight: its last weeks are not left to
        // a user who thinks of scrolling.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
            if (maximum <= 0 || !widget())
                return;
            if (auto *calendar = widget()->findChild<QCalendarWidget *>(); calendar && calendar->isVisible())
                ensureWidgetVisible(calendar, 0, 0);
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The page's size changes once it is polished and laid out: the dialog hears of it.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

    QSize cap { QWIDGETSIZE_MAX, QWIDGETSIZE_MAX };

    QSize sizeHint() const override { return fitted(widget() ? widget()->sizeHint() : QSize()); }
    QSize minimumSizeHint() const override
    {
        if (!widget())
            return {};
        return fitted(widget()->minimumSizeHint().expandedTo(QSize(0, widget()->sizeHint().height())));
    }

private:
    QSize fitted(QSize wanted) const
    {
        // The room of the bar is kept whether it shows or not: a page that scrolls down is never narrowed by it.
        const int bar = std::max(verticalScrollBar()->sizeHint().width(),
                                 style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()));
        QSize size(wanted.width() + bar, wanted.height());
        if (size.height() > cap.height())
            size.setHeight(cap.height());
        if (size.width() > cap.width())
            size = QSize(cap.width(), std::min(cap.height(), size.height() + bar));
        return size.expandedTo(QSize(0, 0));
    }
};

} // namespace

JobDialog::JobDialog(JobDialogMode mode, JobDialogType type, Options options, QWidget *parent)
    : DraggableDialog(kDialogWidth, kDialogHeight, parent)
    , m_state(mode, type)
    , m_options(std::move(options))
{
    setObjectName(u"jobDialog"_s);
    resize(kDialogWidth, kDialogHeight);
    dismissOnOutsideClick(this);
    if (const auto &connection = ConnectionController::instance().selectedConnection())
        m_state.currentConnection = connection->displayName;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    // Never narrower than it is made, where the screen has the room: the pages' wrapped notices need the width.
    // The height stays the layout's, which grows for a page that needs more.
    outer->addStrut(std::min(kDialogWidth, dialogRoom(parent).width()) - 48);
    auto *titleRow = new QHBoxLayout;
    m_title = CustomDialog::titleLabel(QString(), this);
    titleRow->addWidget(m_title, 1);
    auto *close = new QPushButton(QString::fromUtf8("\u2715"), this);
    close->setObjectName(u"closeButton"_s);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &JobDialog::discard);
    titleRow->addWidget(close);
    outer->addLayout(titleRow);
    m_notice = new QLabel(this);
    m_notice->setObjectName(u"changeNotice"_s);
    m_notice->setWordWrap(true);
    outer->addWidget(m_notice);
    auto *body = new QHBoxLayout;
    m_steps = new QVBoxLayout;
    m_steps->setAlignment(Qt::AlignTop);
    body->addLayout(m_steps, 1);
    m_pageScroll = new PageScroll(this);
    auto *pageHolder = new QWidget(m_pageScroll);
    pageHolder->setObjectName(u"jobEditorPageHolder"_s);
    pageHolder->setAutoFillBackground(false);
    m_page = new QVBoxLayout(pageHolder);
    m_page->setContentsMargins(0, 0, 0, 0);
    static_cast<QScrollArea *>(m_pageScroll)->setWidget(pageHolder);
    body->addWidget(m_pageScroll, 3);
    // The pages are at least this high; a page that needs more (the schedule page with its calendar) makes
    // the dialog grow rather than being cut.
    body->addStrut(400);
    outer->addLayout(body, 1);
    m_actions = new QHBoxLayout;
    outer->addLayout(m_actions);

    if (mode == JobDialogMode::edit) {
        m_loading = true;
        QCoro::connect(loadJob(), this, [] {});
    } else {
        m_state.name = JobEditorState::newJobName(Clock::instance().now());
        const int source = m_options.panelIndex;
        const int other = source == 0 ? 1 : 0;
        const std::optional<EditorLocation> otherPanel = dialogPanel(other);
        m_state.prefill(dialogPanel(source), otherPanel ? otherPanel : dialogPanel(source));
    }
    rebuild();
    if (mode != JobDialogMode::edit)
        m_startEdits = edits();
}

JobDialog::Edits JobDialog::edits() const
{
    return Edits { m_state.name,
                   m_state.type(),
                   m_state.config,
                   m_state.additionalDestinations,
                   { m_state.transfersText, m_state.multiThreadStreamsText, m_state.numEqualityCheckersText,
                     m_state.retriesText } };
}

bool JobDialog::hasUnsavedEdits() const
{
    return m_startEdits && edits() != *m_startEdits;
}

void JobDialog::discard()
{
    DraggableDialog::reject();
}

void JobDialog::reject()
{
    if (!hasUnsavedEdits()) {
        discard();
        return;
    }
    MessageBox::askToDropEdits(this, AppLocalizations::of(this)->jobDiscardUnsavedChanges(), [this] { discard(); });
}

JobDialog *JobDialog::show(QWidget *context, JobDialogMode mode, JobDialogType type, Options options)
{
    if (mode == JobDialogMode::edit && options.job && !JobEditorState::editsTypeCode(options.job->typeCode())) {
        const AppLocalizations *texts = AppLocalizations::of(context);
        const QString message = texts->jobEditorCannotEditType(options.job->get(Job::title).value_or(QString()));
        QObject *receiver = context ? static_cast<QObject *>(context) : QCoreApplication::instance();
        QCoro::connect(MessageBox::warning(context, texts->error(), message), receiver, [](MessageBox::Button) {});
        return nullptr;
    }
    QWidget *parent = context ? context->window() : nullptr;
    auto *dialog = new JobDialog(mode, type, std::move(options), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

JobDialog *JobDialog::show(QWidget *context, JobDialogMode mode, JobDialogType type)
{
    return show(context, mode, type, Options {});
}

QCoro::Task<> JobDialog::loadJob()
{
    QPointer<JobDialog> self(this);
    const std::optional<Job> job = m_options.job;
    bool ok = false;
    if (job) {
        const DbResult<QList<Job>> children = co_await jobeditorstore::childJobs(*job);
        if (!self)
            co_return;
        ok = loadJobIntoEditor(m_state, *job, children ? children.value() : QList<Job>());
    }
    m_loadedOk = ok;
    m_loading = false;
    rebuild();
    m_startEdits = edits();
    Q_EMIT loadFinished();
}

QCoro::Task<bool> JobDialog::loaded()
{
    QPointer<JobDialog> self(this);
    while (self && m_loading)
        co_await qCoro(this, &JobDialog::loadFinished);
    co_return self &&m_loadedOk;
}

QString JobDialog::title() const
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    switch (m_state.mode()) {
    case JobDialogMode::add:
        return texts->addJob();
    case JobDialogMode::edit:
        return texts->editJob();
    case JobDialogMode::oneTime:
        break;
    }
    return m_state.type() == JobDialogType::copy ? texts->copy() : texts->sync();
}

void JobDialog::rebuild()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_title->setText(title());
    setWindowTitle(title());
    m_notice->setText(m_state.type() == JobDialogType::move ? QString() : u"* "_s + texts->changeConfirmedFields());
    // A button of the row (or a step's marker) that has the focus has it again once made anew.
    QString focusedButton;
    if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->parentWidget() != nullptr
        && !button->objectName().isEmpty() && m_focusedStep == m_state.currentStep())
        focusedButton = button->objectName();
    dialogClearLayout(m_steps);
    m_steps->addWidget(buildStepIndicators());
    dialogClearLayout(m_page);
    m_page->addWidget(buildPage());
    dialogClearLayout(m_actions);
    buildActions(m_actions);
    fitToRoom();
    if (!focusedButton.isEmpty()) {
        if (auto *again = shownChild<QPushButton>(focusedButton); again && again->isEnabled()) {
            again->show();
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    // Enter in a field goes on to the next step, and saves on the last one (a run is never Enter's). Made the
    // default once the focus has settled: a button of the row before, on its way out, takes the default back
    // as it loses the focus.
    QPushButton *stepDefault = nullptr;
    for (int i = 0; i < m_actions->count(); ++i) {
        auto *button = qobject_cast<QPushButton *>(m_actions->itemAt(i)->widget());
        if (button && button->property("stepDefault").toBool())
            stepDefault = button;
    }
    if (stepDefault) {
        stepDefault->setDefault(true);
        QTimer::singleShot(0, stepDefault, [stepDefault] { stepDefault->setDefault(true); });
    }
}

void JobDialog::resizeEvent(QResizeEvent *event)
{
    DraggableDialog::resizeEvent(event);
    moveInside();
    // The window manager may place the grown dialog again after this; once it has, the dialog moves in again.
    QTimer::singleShot(250, this, [this] { moveInside(); });
}

void JobDialog::moveInside()
{
    if (!isVisible() || isMaximized() || isFullScreen())
        return;
    const QRect frame = frameGeometry();
    const QPoint inside = placeOnScreen(frame, screen());
    if (inside != frame.topLeft())
        move(pos() + (inside - frame.topLeft()));
}

void JobDialog::fitToRoom()
{
    auto *scroll = static_cast<PageScroll *>(m_pageScroll);
    const QSize room = dialogRoom(parentWidget() ? parentWidget() : this);
    // What the dialog needs above and below the page, measured with the page taking no room: the body keeps its
    // least height of 400 (or the step markers'), which the page may take. The width stays the layout's.
    scroll->cap = QSize(QWIDGETSIZE_MAX, 0);
    scroll->updateGeometry();
    layout()->invalidate();
    const int whole = layout()->minimumSize().height();
    const int bodyAtLeast = std::max(400, m_steps->minimumSize().height());
    scroll->cap = QSize(QWIDGETSIZE_MAX, std::max(120, room.height() - (whole - bodyAtLeast)));
    scroll->updateGeometry();
    layout()->invalidate();
    setMaximumSize(room.expandedTo(layout()->minimumSize()));
    // A step that opens has the focus in its first text or number field (the name on the first step), or else
    // on the button that goes on: the keyboard goes on where the page is, not where the previous page was.
    if (m_loading || m_focusedStep == m_state.currentStep())
        return;
    m_focusedStep = m_state.currentStep();
    QWidget *page = m_page->count() > 0 ? m_page->itemAt(0)->widget() : nullptr;
    if (!page)
        return;
    page->show();
    QWidget *first = nullptr;
    for (QWidget *stop : keyboardreach::tabStopsWithin(page)) {
        // A field, not a button: Enter in it goes on to the next step rather than opening a picker.
        const bool field = qobject_cast<QLineEdit *>(stop) || qobject_cast<QAbstractSpinBox *>(stop)
            || qobject_cast<QComboBox *>(stop) || qobject_cast<QPlainTextEdit *>(stop);
        if (field && stop->isVisibleTo(page) && stop->isEnabled()) {
            first = stop;
            break;
        }
    }
    if (!first) {
        for (const char *name : { "nextButton", "saveButton", "runButton" }) {
            if (auto *button = shownChild<QPushButton>(QString::fromLatin1(name)); button && button->isEnabled()) {
                first = button;
                break;
            }
        }
    }
    // No way on yet (the job has no ends): the page's first control, the source's Select, rather than Cancel,
    // where Enter would throw away what was typed.
    if (!first) {
        for (QWidget *stop : keyboardreach::tabStopsWithin(page)) {
            if (qobject_cast<QAbstractButton *>(stop) && stop->isVisibleTo(page) && stop->isEnabled()) {
                first = stop;
                break;
            }
        }
    }
    if (!first && !m_focusAgain) {
        // The page's buttons show by the layout's queued call, which has not come yet on a busy machine: the
        // focus is chosen once it has, rather than left on Cancel.
        m_focusAgain = true;
        m_focusedStep = -1;
        QTimer::singleShot(0, this, [this] {
            fitToRoom();
            m_focusAgain = false;
        });
        return;
    }
    if (!first) {
        if (auto *cancel = shownChild<QPushButton>(u"cancelButton"_s); cancel && cancel->isEnabled())
            first = cancel;
    }
    if (first) {
        // Shown now: the row's buttons show by the layout's queued call, and a hidden widget takes no focus.
        first->show();
        first->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *JobDialog::buildStepIndicators()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString titles[] = { texts->jobSetup(), texts->configureStorage(), texts->advancedSettings(),
                               texts->filteringSettings(), texts->scheduling() };
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setAlignment(Qt::AlignTop);
    const QList<int> shown = m_state.shownSteps();
    const AppTheme &theme = AppTheme::current();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const int step = shown.at(i);
        if (i > 0) {
            auto *line = new QFrame(column);
            line->setFrameShape(QFrame::HLine);
            layout->addWidget(line);
        }
        const bool current = step == m_state.currentStep();
        auto *marker = new QPushButton(column);
        marker->setObjectName(u"stepMarker"_s + QString::number(step));
        marker->setFlat(true);
        marker->setProperty("stepNumber", int(i + 1));
        marker->setProperty("stepTitle", titles[step]);
        marker->setProperty("current", current);
        marker->setText(texts->step() + u" "_s + QString::number(i + 1) + u"\n"_s + titles[step]);
        QFont font = marker->font();
        font.setBold(current);
        font.setPointSize(current ? 15 : 14);
        marker->setFont(font);
        QPalette palette = marker->palette();
        palette.setColor(QPalette::ButtonText, m_state.visited(step) ? theme.primaryText : theme.onSurfaceVariant);
        marker->setPalette(palette);
        marker->setMinimumHeight(56);
        connect(marker, &QPushButton::clicked, this, [this, step] {
            m_state.goTo(step);
            rebuild();
        });
        layout->addWidget(marker);
    }
    return column;
}

QWidget *JobDialog::buildPage()
{
    QPointer<JobDialog> self(this);
    auto changed = [self] {
        if (self)
            QMetaObject::invokeMethod(self, &JobDialog::rebuild, Qt::QueuedConnection);
    };
    QWidget *page = nullptr;
    switch (m_state.currentStep()) {
    case JobEditorState::setupStep:
        page = jobeditorpages::buildSetupPage(this, m_state, changed);
        break;
    case JobEditorState::storageStep:
        page = jobeditorpages::buildStoragePage(this, m_state, changed);
        break;
    case JobEditorState::advancedStep:
        page = jobeditorpages::buildAdvancedPage(this, m_state, changed);
        break;
    case JobEditorState::filterStep: {
        // The page writes every change back into the editor's configuration, which it is drawn from again.
        auto *filters = new FilterPage(this);
        filters->loadFrom(m_state.config);
        connect(filters, &FilterPage::changed, filters, [this, filters] { filters->writeTo(m_state.config); });
        page = filters;
        break;
    }
    case JobEditorState::scheduleStep: {
        auto *schedule = new SchedulingWidget(this);
        schedule->loadFrom(m_state.config);
        connect(schedule, &SchedulingWidget::changed, schedule,
                [this, schedule] { schedule->writeTo(m_state.config); });
        page = schedule;
        break;
    }
    default:
        page = new QWidget(this);
    }
    page->setObjectName(u"jobEditorPage"_s);
    return page;
}

void JobDialog::buildActions(QBoxLayout *row)
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    const auto button = [this, row](const QString &name, const QString &text, bool enabled, auto action) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
        // At once rather than by the layout's queued call: an Enter typed right after a step changed finds the
        // step's default button.
        b->show();
        return b;
    };
    const JobDialogMode mode = m_state.mode();
    const bool last = m_state.onLastShownStep();
    // Nothing runs, and no step past the storage page opens, before the job has both its ends.
    const bool ends = m_state.hasBothEnds();
    button(u"cancelButton"_s, texts->cancel(), true, [this] { discard(); });
    if (mode == JobDialogMode::oneTime)
        button(u"saveToJobsButton"_s, texts->saveToJobs(), true, [this] { QCoro::connect(saveToJobs(), this, [] {}); });
    button(u"dryRunButton"_s, texts->dryRun(), !m_state.onFirstShownStep() && ends,
           [this] { QCoro::connect(dryRun(), this, [] {}); });
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    row->addWidget(divider);
    button(u"previousButton"_s, texts->previous(), !m_state.onFirstShownStep(), [this] {
        m_state.previous();
        rebuild();
    });
    if (!last) {
        // Enter in a field goes on to the next step; on the last one it saves, but never runs.
        button(u"nextButton"_s, texts->next(), ends || m_state.currentStep() < JobEditorState::storageStep, [this] {
            m_state.next();
            rebuild();
        })->setProperty("stepDefault", true);
    } else if (mode == JobDialogMode::oneTime) {
        button(u"runButton"_s, texts->run(), ends, [this] { QCoro::connect(runOnce(), this, [] {}); });
    } else {
        button(u"saveButton"_s, texts->save(), true, [this] {
            QCoro::connect(save(), this, [] {});
        })->setProperty("stepDefault", true);
    }
}

QCoro::Task<> JobDialog::showError(QString message)
{
    co_await MessageBox::warning(this, AppLocalizations::of(this)->error(), message, QMessageBox::Ok);
}

template<typename T> T *JobDialog::shownChild(const QString &name) const
{
    for (T *child : findChildren<T *>(name)) {
        if (!child->property("gone").toBool())
            return child;
    }
    return nullptr;
}

QCoro::Task<std::optional<QString>> JobDialog::checkedConfig()
{
    QPointer<JobDialog> self(this);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QList<int> shown = m_state.shownSteps();
    if (const auto number = m_state.numberProblem(); number && shown.contains(JobEditorState::advancedStep)) {
        m_state.goTo(JobEditorState::advancedStep);
        rebuild();
        if (auto *field = shownChild<QLineEdit>(dialogNumberFieldObjectName(number->field)))
            field->setFocus();
        co_await showError(
            texts->jobNumberFieldInvalid(dialogNumberFieldName(number->field, texts), number->text, number->least));
        co_return std::nullopt;
    }
    if (shown.contains(JobEditorState::filterStep)) {
        if (const auto limit = filterpagerules::validateLimits(m_state.config)) {
            m_state.goTo(JobEditorState::filterStep);
            rebuild();
            // The page marks the field itself.
            if (auto *page = shownChild<FilterPage>())
                page->validate();
            co_await showError(filterpagerules::limitErrorText(*limit, texts));
            co_return std::nullopt;
        }
    }
    QString error;
    std::optional<QString> text = m_state.buildConfigJson(&error);
    if (!text && self)
        co_await showError(error);
    co_return text;
}

QCoro::Task<> JobDialog::save()
{
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<JobDialog> self(this);
    if (m_state.config.enableScheduling) {
        SchedulingWidget check;
        check.loadFrom(m_state.config);
        if (const std::optional<QString> problem = check.validate()) {
            co_await MessageBox::warning(this, AppLocalizations::of(this)->error(), *problem, QMessageBox::Ok);
            if (self)
                m_busy = false;
            co_return;
        }
    }
    const std::optional<qint64> editedId
        = m_options.job && m_state.mode() == JobDialogMode::edit ? m_options.job->get(Job::id) : std::nullopt;
    const DbResult<bool> free = co_await jobeditorstore::isNameFree(m_state.name, editedId);
    if (!self)
        co_return;
    if (!free || !free.value()) {
        co_await showError(AppLocalizations::of(this)->jobNameAlreadyExists());
        if (self)
            m_busy = false;
        co_return;
    }
    co_await saveJob();
    if (self)
        m_busy = false;
}

QCoro::Task<std::optional<qint64>> JobDialog::saveJob()
{
    QPointer<JobDialog> self(this);
    if (m_state.name.isEmpty()) {
        co_await showError(AppLocalizations::of(this)->jobNameCannotBeEmpty());
        co_return std::nullopt;
    }
    // A name that came in by another way than the field's filter (an import, an older save).
    if (const auto refused = namerules::itemNameRefusal(*AppLocalizations::of(this), m_state.name)) {
        co_await showError(*refused);
        co_return std::nullopt;
    }
    const std::optional<QString> config = co_await checkedConfig();
    if (!self || !config)
        co_return std::nullopt;
    const std::optional<qint64> editedId
        = m_options.job && m_state.mode() == JobDialogMode::edit ? m_options.job->get(Job::id) : std::nullopt;
    const JobEditorRecords records
        = m_state.records(JobEditorState::RecordKind::saved, *config, Clock::instance().now(), editedId);
    // A job its run would refuse is not saved: the editor says why.
    QList<Job> saving = records.extras;
    saving.prepend(records.main);
    for (const Job &job : std::as_const(saving)) {
        if (const std::optional<jobrun::RootRefusedEnd> refused = jobrun::rootRefusedEnd(job)) {
            co_await showError(AppLocalizations::of(this)->jobRootRefused(refused->place));
            co_return std::nullopt;
        }
    }
    QList<std::optional<qint64>> oldIds;
    for (const ExtraDestination &extra : m_state.additionalDestinations)
        oldIds.append(extra.jobId);
    const DbResult<qint64> saved = co_await jobeditorstore::saveJob(records, oldIds);
    if (!self)
        co_return std::nullopt;
    if (!saved) {
        co_await showError(saved.error());
        co_return std::nullopt;
    }
    TaskScheduler::instance().rescheduleTasks();
    if (m_options.refreshJobs)
        m_options.refreshJobs();
    QVariantMap parameters;
    parameters.insert(u"job_type"_s, QString(u"JobDialogMode."_s + dialogModeName(m_state.mode())));
    parameters.insert(u"1_to_n"_s, !records.extras.isEmpty());
    UsageDataCollector::instance().logEvent(u"on_sync_job_dlg_save_job"_s, parameters);
    accept();
    co_return saved.value();
}

QCoro::Task<> JobDialog::runOnce()
{
    if (m_busy || !m_state.hasBothEnds())
        co_return;
    m_busy = true;
    QPointer<JobDialog> self(this);
    const std::optional<QString> config = co_await checkedConfig();
    if (!self)
        co_return;
    if (!config) {
        m_busy = false;
        co_return;
    }
    const JobEditorRecords records
        = m_state.records(JobEditorState::RecordKind::runOnce, *config, Clock::instance().now());
    // The runs outlive the editor: they report to the main page, which stays.
    co_await runJob(records.main, ViewRef::mainPage());
    for (const Job &extra : records.extras)
        co_await runJob(extra, ViewRef::mainPage());
    if (self)
        accept();
}

QCoro::Task<> JobDialog::dryRun()
{
    if (!m_state.hasBothEnds())
        co_return;
    QPointer<JobDialog> self(this);
    const std::optional<QString> config = co_await checkedConfig();
    if (!self || !config)
        co_return;
    const JobEditorRecords records
        = m_state.records(JobEditorState::RecordKind::dryRun, *config, Clock::instance().now());
    if (JobEditorHooks::openDryRun)
        JobEditorHooks::openDryRun(this, records.main, records.extras);
    else
        appLogWarning(u"Job editor: no dry run view is installed"_s);
}

QCoro::Task<> JobDialog::saveToJobs()
{
    if (m_busy)
        co_return;
    QPointer<JobDialog> self(this);
    UsageDataCollector::instance().logEvent(u"click_save_to_job"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    auto *field = new QLineEdit(m_state.name);
    field->setObjectName(u"saveToJobsName"_s);
    field->setPlaceholderText(texts->allowedCharacters());
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString &typed) {
        const QString kept = jobeditorpages::filterJobName(typed);
        if (kept != typed)
            field->setText(kept);
    });
    auto *cancel = new QPushButton(texts->cancel());
    cancel->setObjectName(u"cancel"_s);
    auto *saveButton = new QPushButton(texts->save());
    saveButton->setObjectName(u"save"_s);
    auto *dialog = new CustomDialog(CustomDialog::titleLabel(texts->jobName()), field, { cancel, saveButton },
                                    std::nullopt, this);
    dialog->setObjectName(u"saveToJobsDialog"_s);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(saveButton, &QPushButton::clicked, dialog, [dialog, field, self]() {
        QCoro::connect(Job::isJobNameUnique(field->text()), dialog, [dialog, field, self](DbResult<bool> free) {
            if (!self)
                return;
            if (!free || !free.value()) {
                QCoro::connect(self->showError(AppLocalizations::of(self.data())->jobNameAlreadyExists()), self.data(),
                               [] {});
                return;
            }
            self->m_state.name = field->text();
            dialog->accept();
        });
    });
    const bool ended = co_await dialogseam::openAndWait(dialog);
    if (!self)
        co_return;
    const bool accepted = ended && dialog->result() == QDialog::Accepted;
    if (ended)
        dialog->deleteLater();
    if (!accepted)
        co_return;
    m_busy = true;
    const std::optional<qint64> id = co_await saveJob();
    if (self)
        m_busy = false;
    if (id && JobEditorHooks::showJobManager)
        JobEditorHooks::showJobManager(parentWidget(), *id);
}

void JobDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    DraggableDialog::changeEvent(event);
}
