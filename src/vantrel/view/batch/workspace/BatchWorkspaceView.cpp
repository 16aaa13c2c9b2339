/*
 * Builds and drives the batch editing screen: template panel, name bar, step strip, step editor,
 * schedule page and command preview work on one shared copy of the batch, m_content. User input
 * changes m_content, and refresh then pushes the new state back into the widgets. Unsaved work is
 * found by comparing a snapshot of the content with m_savedSnapshot. Saving, running, importing,
 * exporting and template changes are coroutines; where they touch the view after a wait, they
 * first check a QPointer to it. Width and the collapsed panel together decide the compact
 * arrangement, so relayout comes before refresh where both are called.
 */
#include "view/batch/workspace/BatchWorkspaceView.h"

#include "controller/batch/BatchOperationCatalogue.h"
#include "controller/batch/BatchWorkspaceRules.h"
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/scheduler/TaskScheduler.h"
#include "l10n/AppLocalizations.h"
#include "l10n/NameRuleTexts.h"
#include "util/PreferenceStore.h"
#include "view/batch/BatchImportReview.h"
#include "view/batch/BatchRiskText.h"
#include "view/batch/CliPreviewPanel.h"
#include "view/batch/ExportFormatDialog.h"
#include "view/batch/SaveTemplateDialog.h"
#include "view/batch/dryrun/BatchDryRunDialog.h"
#include "view/batch/editor/BatchStepEditor.h"
#include "view/batch/monitor/BatchExecutionMonitor.h"
#include "view/batch/workspace/BatchStepStrip.h"
#include "view/batch/workspace/BatchTemplatePanel.h"
#include "view/batch/workspace/OverlayToast.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogSeam.h"
#include "view/components/FilePicker.h"
#include "view/components/MessageBox.h"
#include "view/schedules/SchedulingWidget.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the workspace views of the whole process. An empty maker means BatchStepEditor, an
// empty runner means the dry-run dialog and the execution monitor. The maker is read while a view
// builds its widgets, the runner at each run request.
BatchWorkspaceView::TabContentMaker s_workspaceTabContentMaker;
BatchWorkspaceView::Runner s_workspaceRunner;
const QString kPanelCollapsedKey = u"batch_template_panel_collapsed"_s;

QFrame *workspaceDivider(QWidget *parent, bool vertical)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

// buildWidgets has to come before loadContent, which writes into the name field and the schedule
// widget. markAsSaved follows the load, so a freshly opened workspace has no changes and Save
// starts disabled. relayout then sets m_compact, which refresh reads.
BatchWorkspaceView::BatchWorkspaceView(BatchWorkspaceStart start, QWidget *parent)
    : QWidget(parent)
    , m_start(std::move(start))
{
    setObjectName(u"batchWorkspaceView"_s);
    if (const AppLocalizations *l10n = AppLocalizations::of(this))
        m_builtIn = BatchTemplates::createBuiltIn(*l10n);
    // Without preferences, or when no list can be loaded, the workspace starts with no user
    // templates and still opens.
    if (m_start.preferences)
        m_user = BatchTemplates::loadUserTemplates(*m_start.preferences).value_or(QList<BatchTemplate> {});
    buildWidgets();
    if (m_start.initialJob) {
        // Editing a saved job: the panel starts collapsed, whatever the stored choice.
        m_panelCollapsed = true;
        // Keeping the job's id ties later saves and full runs to the row that was opened; a blank
        // start has no id.
        m_currentJobId = m_start.initialJob->get(BatchJob::id);
        m_startedBlank = false;
        loadContent(BatchWorkspace::contentFromJob(*m_start.initialJob));
    } else {
        // Without preferences the panel starts open.
        m_panelCollapsed = m_start.preferences && m_start.preferences->value(kPanelCollapsedKey, false).toBool();
        m_startedBlank = true;
        loadContent(BatchWorkspace::blankContent(m_start.defaultSrcRemote, m_start.defaultSrcPath,
                                                 m_start.defaultDstRemote, m_start.defaultDstPath));
    }
    markAsSaved();
    relayout();
    refresh();
}

// Creates the widgets once and wires their signals; texts come from retranslate and state from
// refresh. Handlers that start a coroutine return at once, with the view as context for its
// completion.
void BatchWorkspaceView::buildWidgets()
{
    m_outer = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);

    m_templatePanel = new BatchTemplatePanel(this);
    // Queued: applying rebuilds the cards, the clicked one among them.
    connect(
        m_templatePanel, &BatchTemplatePanel::templateClicked, this,
        [this](const QString &id) { QCoro::connect(applyTemplate(id), this, [](bool) {}); }, Qt::QueuedConnection);
    // The tag and the query arrive by separate signals, so each handler passes the other half of
    // the filter from its member to keep it.
    connect(m_templatePanel, &BatchTemplatePanel::tagChosen, this,
            [this](const QString &tag) { setTemplateFilter(tag, m_query); });
    connect(m_templatePanel, &BatchTemplatePanel::queryChanged, this,
            [this](const QString &query) { setTemplateFilter(m_tagFilter, query); });
    connect(m_templatePanel, &BatchTemplatePanel::collapseRequested, this, &BatchWorkspaceView::toggleTemplatePanel);
    connect(m_templatePanel, &BatchTemplatePanel::deleteRequested, this,
            [this](const QString &id) { QCoro::connect(deleteUserTemplate(id), this, [](bool) {}); });

    // Takes the panel's place while it is collapsed in the wide arrangement; relayout decides
    // which of the two is visible.
    m_collapsedStrip = new QWidget(this);
    m_collapsedStrip->setObjectName(u"collapsedTemplateStrip"_s);
    m_collapsedStrip->setFixedWidth(36);
    auto *stripLayout = new QVBoxLayout(m_collapsedStrip);
    stripLayout->setContentsMargins(2, 8, 2, 8);
    auto *expand = new QToolButton(m_collapsedStrip);
    expand->setObjectName(u"expandTemplates"_s);
    expand->setText(u"▶"_s);
    expand->setAutoRaise(true);
    connect(expand, &QToolButton::clicked, this, &BatchWorkspaceView::toggleTemplatePanel);
    stripLayout->addWidget(expand, 0, Qt::AlignHCenter);
    stripLayout->addStretch(1);

    // The action bar.
    m_actionBar = new QWidget(this);
    m_actionBar->setObjectName(u"actionBar"_s);
    auto *bar = new QGridLayout(m_actionBar);
    bar->setContentsMargins(12, 8, 12, 8);
    // Creates an action bar button without text, since retranslate and refresh set the captions.
    // The action is a generic parameter so that each lambda can be passed as it is.
    auto button = [this](const QString &name, auto action) {
        auto *pushButton = new QPushButton(m_actionBar);
        pushButton->setObjectName(name);
        connect(pushButton, &QPushButton::clicked, this, action);
        return pushButton;
    };
    m_templatesButton = button(u"templatesButton"_s, [this] { toggleTemplatePanel(); });
    m_import = button(u"importButton"_s, [this] { QCoro::connect(importFile(), this, [] {}); });
    m_export = button(u"exportButton"_s, [this] { QCoro::connect(exportFile(), this, [] {}); });
    m_saveTemplate = button(u"saveAsTemplateButton"_s, [this] { QCoro::connect(saveAsTemplate(), this, [] {}); });
    m_dryRun = button(u"dryRunButton"_s, [this] { QCoro::connect(dryRun(), this, [] {}); });
    m_run = button(u"runButton"_s, [this] { QCoro::connect(run(), this, [] {}); });
    m_save = button(u"saveButton"_s, [this] { QCoro::connect(save(), this, [] {}); });
    m_save->setDefault(true);
    auto *utilities = new QHBoxLayout();
    utilities->addWidget(m_templatesButton);
    utilities->addWidget(m_import);
    utilities->addWidget(workspaceDivider(m_actionBar, true));
    utilities->addWidget(m_export);
    utilities->addWidget(m_saveTemplate);
    utilities->addStretch(1);
    auto *mains = new QHBoxLayout();
    mains->addStretch(1);
    mains->addWidget(m_dryRun);
    mains->addWidget(m_run);
    mains->addWidget(m_save);
    bar->addLayout(utilities, 0, 0);
    bar->addLayout(mains, 0, 1);

    // The name bar.
    auto *nameBar = new QWidget(this);
    nameBar->setObjectName(u"nameBar"_s);
    auto *nameLayout = new QHBoxLayout(nameBar);
    nameLayout->setContentsMargins(12, 6, 12, 6);
    m_name = new QLineEdit(nameBar);
    m_name->setObjectName(u"jobNameField"_s);
    m_name->setMaximumWidth(420);
    m_name->setMinimumWidth(200);
    // Runs on each typed character, so Save follows the name at once. loadContent blocks this
    // signal while it fills the field.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_content.name = text;
        refresh();
    });
    nameLayout->addWidget(m_name, 1);
    m_templateIcon = new QLabel(nameBar);
    m_templateIcon->setObjectName(u"templateIconTile"_s);
    m_templateIcon->setFixedSize(40, 40);
    m_templateIcon->setAlignment(Qt::AlignCenter);
    m_templateIcon->setFrameShape(QFrame::StyledPanel);
    nameLayout->addWidget(m_templateIcon);
    m_origin = new QLabel(nameBar);
    m_origin->setObjectName(u"originLabel"_s);
    m_origin->setWordWrap(true);
    nameLayout->addWidget(m_origin, 1);
    m_risk = new QLabel(nameBar);
    m_risk->setObjectName(u"riskBadge"_s);
    nameLayout->addWidget(m_risk);
    m_templatesLink = new QPushButton(nameBar);
    m_templatesLink->setObjectName(u"templatesLink"_s);
    m_templatesLink->setFlat(true);
    m_templatesLink->setCursor(Qt::PointingHandCursor);
    connect(m_templatesLink, &QPushButton::clicked, this, &BatchWorkspaceView::toggleTemplatePanel);
    nameLayout->addWidget(m_templatesLink);
    m_scheduleChip = new QPushButton(nameBar);
    m_scheduleChip->setObjectName(u"scheduleChip"_s);
    m_scheduleChip->setFlat(true);
    // The position just past the last step stands for the schedule page. The count is read at the
    // click, so it stays right after steps are added or removed.
    connect(m_scheduleChip, &QPushButton::clicked, this, [this] { selectStep(int(m_content.steps.size())); });
    nameLayout->addWidget(m_scheduleChip);

    // The editor area.
    auto *editor = new QWidget(this);
    editor->setObjectName(u"editorArea"_s);
    auto *editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    m_strip = new BatchStepStrip(editor);
    connect(m_strip, &BatchStepStrip::stepClicked, this, &BatchWorkspaceView::selectStep);
    connect(m_strip, &BatchStepStrip::scheduleClicked, this, [this] { selectStep(int(m_content.steps.size())); });
    connect(m_strip, &BatchStepStrip::addClicked, this, [this] {
        const AppLocalizations *l10n = AppLocalizations::of(this);
        auto *menu = new QDialog(this);
        menu->setObjectName(u"addStepDialog"_s);
        menu->setWindowTitle(l10n->batchAddStep());
        auto *grid = new QGridLayout(menu);
        const QList<BatchStepType> types = BatchCatalogue::offeredTypes();
        // Shared by the button handlers and the completion handler, which run after this lambda
        // has returned. It stays empty when the dialog is cancelled or closed.
        auto chosen = std::make_shared<std::optional<BatchStepType>>();
        for (int index = 0; index < types.size(); ++index) {
            auto *typeButton = new QPushButton(BatchCatalogue::operationTitle(types[index], *l10n), menu);
            typeButton->setObjectName(u"addStep_"_s + BatchStepTypeExtension::storedName(types[index]));
            connect(typeButton, &QPushButton::clicked, menu, [menu, chosen, type = types[index]] {
                *chosen = type;
                menu->accept();
            });
            // Fills rows of three: index 4 lands in row 1, column 1.
            grid->addWidget(typeButton, index / 3, index % 3);
        }
        auto *cancel = new QPushButton(l10n->cancel(), menu);
        cancel->setObjectName(u"cancel"_s);
        connect(cancel, &QPushButton::clicked, menu, &QDialog::reject);
        // Places Cancel below the last row of types: seven types fill rows 0 to 2, and 7 / 3 + 1
        // gives row 3. With six types the result is also 3, and the unused row 2 takes no button.
        grid->addWidget(cancel, int(types.size()) / 3 + 1, 2);
        // The dialog's own result is ignored because the chosen type alone tells whether a step is
        // to be added.
        QCoro::connect(dialogseam::openAndWait(menu), this, [this, menu, chosen](bool) {
            menu->deleteLater();
            if (*chosen)
                addStep(**chosen);
        });
    });
    connect(m_strip, &BatchStepStrip::deleteRequested, this,
            [this](int index) { QCoro::connect(deleteStepAt(index), this, [](bool) {}); });
    connect(m_strip, &BatchStepStrip::reorderRequested, this, &BatchWorkspaceView::reorderStep);
    editorLayout->addWidget(m_strip);
    editorLayout->addWidget(workspaceDivider(editor, false));

    m_tabBar = new QWidget(editor);
    m_tabBar->setObjectName(u"tabBar"_s);
    auto *tabLayout = new QHBoxLayout(m_tabBar);
    tabLayout->setContentsMargins(12, 6, 12, 6);
    // The chips have a layout of their own, so refreshEditor can empty it without touching the
    // stretch and the two run buttons beside it.
    m_tabChips = new QHBoxLayout();
    tabLayout->addLayout(m_tabChips);
    tabLayout->addStretch(1);
    m_dryRunStep = new QToolButton(m_tabBar);
    m_dryRunStep->setObjectName(u"dryRunStep"_s);
    m_dryRunStep->setText(u"⚗"_s);
    // m_selectedStep is read at the click, not when the connection is made, so the button acts on
    // the step then open.
    connect(m_dryRunStep, &QToolButton::clicked, this,
            [this] { QCoro::connect(runSingleStep(m_selectedStep, true), this, [] {}); });
    m_runStep = new QToolButton(m_tabBar);
    m_runStep->setObjectName(u"runStep"_s);
    m_runStep->setText(u"▶"_s);
    connect(m_runStep, &QToolButton::clicked, this,
            [this] { QCoro::connect(runSingleStep(m_selectedStep, false), this, [] {}); });
    tabLayout->addWidget(m_dryRunStep);
    tabLayout->addWidget(m_runStep);
    editorLayout->addWidget(m_tabBar);

    m_stack = new QStackedWidget(editor);
    m_contentScroll = new QScrollArea(m_stack);
    m_contentScroll->setObjectName(u"tabContentScroll"_s);
    m_contentScroll->setWidgetResizable(true);
    m_contentScroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the step's fields, which scroll into sight; the area itself shows no focus.
    m_contentScroll->setFocusPolicy(Qt::NoFocus);
    // An installed maker replaces the built-in editor for views created after it was set; a view
    // already built keeps its content widget.
    m_tabContent = s_workspaceTabContentMaker ? s_workspaceTabContentMaker(m_contentScroll)
                                              : new BatchStepEditor(m_contentScroll);
    // An edit comes back to the content widget: replaceStep ends in refresh, and refreshEditor
    // calls showStep with the changed list. A content widget therefore has to accept showStep
    // while it is reporting an edit.
    connect(m_tabContent, &BatchStepTabContent::stepEdited, this, &BatchWorkspaceView::replaceStep);
    m_contentScroll->setWidget(m_tabContent);
    // The order of the addWidget calls fixes the page numbers that refreshEditor uses: 0 for the
    // step, 1 for the schedule, 2 for the text shown without a step.
    m_stack->addWidget(m_contentScroll);

    auto *scheduleScroll = new QScrollArea(m_stack);
    scheduleScroll->setWidgetResizable(true);
    scheduleScroll->setFrameShape(QFrame::NoFrame);
    auto *schedulePage = new QWidget(scheduleScroll);
    schedulePage->setObjectName(u"scheduleSection"_s);
    auto *scheduleLayout = new QVBoxLayout(schedulePage);
    m_scheduleHeading = new QLabel(schedulePage);
    m_scheduleHeading->setObjectName(u"scheduleHeading"_s);
    QFont headingFont = m_scheduleHeading->font();
    headingFont.setBold(true);
    // A base size of 10 points gives a heading of 11 points.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.1);
    m_scheduleHeading->setFont(headingFont);
    scheduleLayout->addWidget(m_scheduleHeading);
    m_scheduleSwitch = new QCheckBox(schedulePage);
    m_scheduleSwitch->setObjectName(u"scheduleSwitch"_s);
    connect(m_scheduleSwitch, &QCheckBox::toggled, this, &BatchWorkspaceView::setScheduleEnabled);
    scheduleLayout->addWidget(m_scheduleSwitch);
    m_scheduleHint = new QLabel(schedulePage);
    m_scheduleHint->setWordWrap(true);
    scheduleLayout->addWidget(m_scheduleHint);
    SchedulingWidget::Options options;
    // The page has its own switch, so the widget's check box is left out and its fields are kept
    // enabled; refreshEditor hides the whole widget while the schedule is off.
    options.showCheckBox = false;
    options.framed = false;
    m_scheduling = new SchedulingWidget(options, schedulePage);
    m_scheduling->setObjectName(u"schedulingWidget"_s);
    m_scheduling->setSchedulingEnabled(true);
    // Every typed character counts as a change at once, so Save follows the fields.
    connect(m_scheduling, &SchedulingWidget::changed, this, [this] {
        // Copies the five fields as typed, without checking them. An invalid schedule is reported
        // when the batch is saved.
        const ScheduleFields fields = m_scheduling->fields();
        m_content.scheduleMinutes = fields.minutes;
        m_content.scheduleHours = fields.hours;
        m_content.scheduleDaysOfWeek = fields.daysOfWeek;
        m_content.scheduleDaysOfMonth = fields.daysOfMonth;
        m_content.scheduleMonths = fields.months;
        refresh();
    });
    scheduleLayout->addWidget(m_scheduling, 1);
    scheduleScroll->setWidget(schedulePage);
    m_stack->addWidget(scheduleScroll);

    m_noStep = new QLabel(m_stack);
    m_noStep->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noStep);
    editorLayout->addWidget(m_stack, 1);
    editorLayout->addWidget(workspaceDivider(editor, false));
    m_cli = new CliPreviewPanel(editor);
    // The panel keeps this callback, so it holds a QPointer instead of a bare pointer and does
    // nothing once the view is gone.
    m_cli->showSnack = [self = QPointer(this)](const QString &message) {
        if (self)
            self->showSnack(message);
    };
    editorLayout->addWidget(m_cli);

    auto *right = new QWidget(this);
    right->setObjectName(u"workspaceColumn"_s);
    m_rightColumn = new QBoxLayout(QBoxLayout::TopToBottom, right);
    m_rightColumn->setContentsMargins(0, 0, 0, 0);
    m_rightColumn->setSpacing(0);
    m_rightColumn->addWidget(nameBar);
    m_rightColumn->addWidget(workspaceDivider(right, false));
    m_rightColumn->addWidget(editor, 1);

    // m_actionBar is in neither layout yet: relayout inserts it into the outer one or the right
    // column, depending on the width.
    m_outer->addWidget(m_templatePanel);
    m_outer->addWidget(m_collapsedStrip);
    m_outer->addWidget(right, 1);
    // Comes last because it sets texts on widgets from all the parts built above and looks up the
    // expand button inside the collapsed strip.
    retranslate();
}

// Resolves the remembered tab against the tabs the selected step offers. m_selectedTab itself is
// left alone, so a choice one step cannot show is still remembered for the next step.
EditorTab BatchWorkspaceView::openTab() const
{
    if (m_selectedStep < 0 || m_selectedStep >= m_content.steps.size())
        return EditorTab::basic;
    return resolveEditorTab(m_selectedTab, availableEditorTabsFor(m_content.steps[m_selectedStep]));
}

// Derived from the content each time instead of kept as a flag, so undoing an edit by hand makes
// the workspace unchanged again.
bool BatchWorkspaceView::hasChanges() const
{
    return BatchWorkspace::snapshot(m_content) != m_savedSnapshot;
}

// Built-in templates come first, so they win where a search stops at the first matching id.
QList<BatchTemplate> BatchWorkspaceView::allTemplates() const
{
    return m_builtIn + m_user;
}

QList<BatchTemplate> BatchWorkspaceView::filteredTemplates() const
{
    return BatchWorkspace::filterTemplates(allTemplates(), m_tagFilter, m_query);
}

// Returns an empty text while no localizations can be found for the view.
QString BatchWorkspaceView::scheduleSummaryText() const
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    return l10n ? BatchWorkspace::scheduleSummary(m_content, *l10n) : QString();
}

// Replaces the whole content and goes back to the first step. It neither refreshes nor marks
// anything as saved: callers decide whether the new content counts as saved and refresh
// afterwards.
void BatchWorkspaceView::loadContent(const BatchFileContent &content)
{
    m_content = content;
    m_selectedStep = 0;
    {
        // Without the blocker, setText would emit textChanged and run refresh in the middle of the
        // load.
        const QSignalBlocker blockName(m_name);
        m_name->setText(content.name);
    }
    // Blocks the changed handler, which would otherwise copy the fields back into m_content and
    // refresh before the load is complete.
    const QSignalBlocker blockSchedule(m_scheduling);
    m_scheduling->setFields({ content.scheduleMinutes, content.scheduleHours, content.scheduleDaysOfWeek,
                              content.scheduleDaysOfMonth, content.scheduleMonths });
}

void BatchWorkspaceView::markAsSaved()
{
    m_savedSnapshot = BatchWorkspace::snapshot(m_content);
}

// Collects the names from the current remote list on each call, so the issue counts follow remotes
// that were added or removed since the last refresh.
QSet<QString> BatchWorkspaceView::remoteNames() const
{
    QSet<QString> names;
    for (const RemoteItem &item : FetchRemoteList::instance().remoteItemList())
        names.insert(item.remoteName);
    return names;
}

// Brings the widgets in line with m_content, the template choice and the saving state. It is
// called after nearly every change and must not set off handlers that call it again; that is why
// refreshEditor blocks the schedule switch while setting it.
void BatchWorkspaceView::refresh()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (!l10n)
        return;
    // While a save is under way, the actions on the bar are disabled until it has reported its
    // outcome.
    const bool idle = !m_saving;
    m_import->setEnabled(idle);
    m_export->setEnabled(idle);
    m_saveTemplate->setEnabled(idle);
    m_dryRun->setEnabled(idle);
    m_run->setEnabled(idle);
    m_save->setEnabled(idle && hasChanges());
    m_save->setText(m_saving ? l10n->save() + u"..."_s : l10n->save());
    // The compact arrangement shows no collapsed strip, so this button is the way to reopen the
    // panel there.
    m_templatesButton->setVisible(m_compact && m_panelCollapsed);

    // Name bar: plain while the blank start is untouched, otherwise where the workspace came from.
    const bool plain = m_startedBlank && !m_selectedTemplateId;
    // This title stays when no template is selected or the selected id is no longer in the lists,
    // for example after the template was deleted or when a saved job was opened.
    QString title = l10n->batchCustomWorkspace();
    QString icon;
    for (const BatchTemplate &each : allTemplates())
        if (m_selectedTemplateId && each.id == *m_selectedTemplateId) {
            title = each.name;
            icon = each.icon;
            break;
        }
    m_templateIcon->setVisible(!plain);
    m_templateIcon->setPixmap(BatchTemplatePanel::templatePicture(icon, 24, AppTheme::current().primary));
    m_templateIcon->setProperty("templateIcon", icon);
    m_origin->setVisible(!plain);
    if (!plain) {
        // The label shows rich text, so title and description are escaped; otherwise a name such
        // as "a<b" would be read as markup.
        QString text = u"<b>"_s + l10n->batchTemplates().toHtmlEscaped() + u"</b><br>"_s + title.toHtmlEscaped();
        if (!m_content.description.trimmed().isEmpty())
            text += u"<br><small>"_s + m_content.description.toHtmlEscaped() + u"</small>"_s;
        m_origin->setText(text);
    }
    bool builtIn = false;
    // The risk badge is shown for built-in templates only; with a user template, a saved job or an
    // import it stays hidden.
    for (const BatchTemplate &each : m_builtIn)
        builtIn = builtIn || (m_selectedTemplateId && each.id == *m_selectedTemplateId);
    m_risk->setVisible(!plain && builtIn);
    m_risk->setText(batchRiskText(*l10n, m_content.risk));
    // The badge lies on the dialog's surface.
    const AppTheme &theme = AppTheme::current();
    m_risk->setStyleSheet(u"color:"_s + batchRiskColour(m_content.risk, theme.dialogBackground, theme.onSurface).name()
                          + u"; font-weight:bold;"_s);
    // Offered while the workspace is still a blank start without a template and the panel that
    // holds the templates is closed.
    m_templatesLink->setVisible(plain && m_panelCollapsed);
    const bool scheduled = m_content.scheduleEnabled != 0;
    m_scheduleChip->setText((scheduled ? u"◉ "_s : u"◷ "_s) + scheduleSummaryText());
    m_scheduleChip->setToolTip(scheduled ? scheduleSummaryText() : l10n->batchNoScheduleConfigured());

    m_templatePanel->setTemplates(filteredTemplates(), m_tagFilter, m_selectedTemplateId, m_compact);
    // One total per step in step order, so that the strip can match the counts to the steps by
    // position.
    QList<int> issues;
    const QSet<QString> names = remoteNames();
    for (int index = 0; index < m_content.steps.size(); ++index)
        issues.append(BatchWorkspace::countStepIssues(m_content.steps, index, names).total());
    m_strip->setSteps(m_content.steps, m_selectedStep, issues, scheduled);
    // Comes after the strip so that both show the same selection, which may have been changed just
    // before this refresh.
    refreshEditor();
    m_cli->setSteps(m_content.steps);
}

// Rebuilds the tab chips and picks the page by m_selectedStep. With three steps, 0 to 2 open the
// step editor, 3 opens the schedule, and other values show the text for no selection.
void BatchWorkspaceView::refreshEditor()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const int count = int(m_content.steps.size());
    const bool hasStep = m_selectedStep >= 0 && m_selectedStep < count;
    m_tabBar->setVisible(hasStep);
    m_dryRunStep->setEnabled(!m_saving);
    m_runStep->setEnabled(!m_saving);
    while (QLayoutItem *item = m_tabChips->takeAt(0)) {
        // Hidden at once: the old ones go later, and must not show beside their replacements.
        if (QWidget *old = item->widget()) {
            old->hide();
            // A chip's own click may have led here through selectTab, so it must not be destroyed
            // while its signal is still being delivered. deleteLater waits for the event loop.
            old->deleteLater();
        }
        // takeAt hands the layout item over to the caller; deleting the item does not delete the
        // widget it held.
        delete item;
    }
    if (hasStep) {
        const EditorTab open = openTab();
        // Counted once for the selected step; each chip then takes the share that belongs to its
        // tab.
        const BatchWorkspace::StepIssues issues
            = BatchWorkspace::countStepIssues(m_content.steps, m_selectedStep, remoteNames());
        for (EditorTab tab : availableEditorTabsFor(m_content.steps[m_selectedStep])) {
            auto *chip = new QPushButton(m_tabBar);
            chip->setObjectName(u"tab_"_s + QString::number(int(tab)));
            chip->setCheckable(true);
            chip->setChecked(tab == open);
            const int tabIssues = issues.forTab(tab);
            chip->setText(EditorTabX::localizedLabel(tab, *l10n)
                          + (tabIssues > 0 ? u"  ⚠ "_s + QString::number(tabIssues) : QString()));
            connect(chip, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
            m_tabChips->addWidget(chip);
        }
        // Gets the whole list and not just the one step, along with the tab that was actually
        // resolved, which may differ from m_selectedTab.
        m_tabContent->showStep(m_content.steps, m_selectedStep, open);
        m_stack->setCurrentIndex(0);
    } else if (m_selectedStep == count) {
        // Setting the box would emit toggled, and setScheduleEnabled would then call refresh from
        // inside this refresh.
        const QSignalBlocker block(m_scheduleSwitch);
        m_scheduleSwitch->setChecked(m_content.scheduleEnabled != 0);
        m_scheduleSwitch->setText(m_content.scheduleEnabled != 0 ? l10n->batchScheduleEnabled()
                                                                 : l10n->batchScheduleDisabled());
        // The hint and the fields take turns: the hint is shown while the schedule is off, the
        // fields while it is on.
        m_scheduleHint->setVisible(m_content.scheduleEnabled == 0);
        m_scheduling->setVisible(m_content.scheduleEnabled != 0);
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(2);
    }
}

// Chooses between the stacked and the side-by-side arrangement and moves the action bar and
// template panel to match. It can be called repeatedly, since it resets what the other arrangement
// had set.
void BatchWorkspaceView::relayout()
{
    // The open panel needs more room, so its limit is higher. At a width of 1100 the view is
    // compact with the panel open and wide with it collapsed, so toggling the panel can change the
    // arrangement without a resize.
    const bool compact = width() < (m_panelCollapsed ? 1000 : 1280);
    m_compact = compact;
    m_outer->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The bar is in one of the two layouts at most. Removing it from both avoids tracking which
    // one, as removing a widget that a layout does not hold has no effect.
    m_outer->removeWidget(m_actionBar);
    m_rightColumn->removeWidget(m_actionBar);
    if (compact)
        m_outer->insertWidget(0, m_actionBar);
    else
        m_rightColumn->insertWidget(0, m_actionBar);
    // A fixed size sets both minimum and maximum. The width fixed by the wide arrangement
    // therefore has to be released before the panel can span the view above the editor.
    if (compact) {
        m_templatePanel->setMinimumWidth(0);
        m_templatePanel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_templatePanel->setFixedHeight(260);
    } else {
        // The same in reverse: the fixed height of 260 is released so that the panel can fill the
        // full height beside the editor.
        m_templatePanel->setMinimumHeight(0);
        m_templatePanel->setMaximumHeight(QWIDGETSIZE_MAX);
        m_templatePanel->setFixedWidth(370);
    }
    m_templatePanel->setVisible(!m_panelCollapsed);
    m_collapsedStrip->setVisible(m_panelCollapsed && !compact);
    // Only the built-in editor has a compact mode; for content from an installed maker the cast
    // gives null and nothing is called.
    if (auto *stepEditor = qobject_cast<BatchStepEditor *>(m_tabContent))
        stepEditor->setCompactLayout(compact);
}

void BatchWorkspaceView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Refreshing rebuilds chips and cards, so it is done only when the resize crossed the limit.
    // With the panel open, going from 1300 to 1200 refreshes, going from 1200 to 1100 does not.
    const bool wasCompact = m_compact;
    relayout();
    if (wasCompact != m_compact)
        refresh();
}

void BatchWorkspaceView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslate covers the fixed texts; refresh must follow for those that depend on state,
        // such as the Save caption, the tab labels and the schedule summary.
        retranslate();
        refresh();
    }
    QWidget::changeEvent(event);
}

// Sets the texts that do not depend on the content. Without localizations it leaves the widgets as
// they are.
void BatchWorkspaceView::retranslate()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (!l10n)
        return;
    m_templatesButton->setText(u"▾ "_s + l10n->batchTemplates());
    m_import->setText(l10n->import());
    m_export->setText(l10n->export_());
    m_saveTemplate->setText(l10n->batchSaveAsTemplate());
    m_dryRun->setText(l10n->batchDryRun());
    m_run->setText(u"▶ "_s + l10n->run());
    m_name->setPlaceholderText(l10n->batchJobNameHintText());
    m_name->setToolTip(l10n->batchJobName());
    m_templatesLink->setText(l10n->batchCreateFromTemplates() + l10n->batchTemplates());
    m_dryRunStep->setToolTip(l10n->batchDryRunThisStep());
    m_runStep->setToolTip(l10n->batchRunThisStep());
    m_scheduleHint->setText(l10n->batchScheduleDescription());
    m_scheduleHeading->setText(l10n->batchCronSchedule());
    m_noStep->setText(l10n->batchNoStepSelected());
    if (auto *expand = m_collapsedStrip->findChild<QToolButton *>())
        expand->setToolTip(l10n->batchExpandTemplates());
}

// Also takes the number of steps as index, which opens the schedule page. The index is not checked
// here because refreshEditor has a page for values outside the range.
void BatchWorkspaceView::selectStep(int index)
{
    m_selectedStep = index;
    refresh();
}

// Refreshing the editor is enough, since changing the tab alters neither the content nor the
// strip.
void BatchWorkspaceView::selectTab(EditorTab tab)
{
    m_selectedTab = int(tab);
    refreshEditor();
}

// Updates the panel alone. Both parts are kept in members so that a later refresh applies the same
// filter again.
void BatchWorkspaceView::setTemplateFilter(const QString &tag, const QString &query)
{
    m_tagFilter = tag;
    m_query = query;
    m_templatePanel->setTemplates(filteredTemplates(), m_tagFilter, m_selectedTemplateId, m_compact);
}

// Appends the step and opens it: with two steps present, the new one gets order 2 and index 2
// becomes the selection.
void BatchWorkspaceView::addStep(BatchStepType type)
{
    BatchEditorStep step = BatchEditorStep::fromType(type);
    step.id = u"step"_s + QString::number(m_content.steps.size() + 1);
    step.order = int(m_content.steps.size());
    m_content.steps.append(step);
    m_selectedStep = int(m_content.steps.size()) - 1;
    refresh();
}

void BatchWorkspaceView::reorderStep(int from, int to)
{
    // The selection is passed in along with the move, and the new index is taken from the result
    // together with the new list. No result means nothing is changed.
    const auto change = BatchWorkspace::reorder(m_content.steps, from, to, m_selectedStep);
    if (!change)
        return;
    m_content.steps = change->steps;
    m_selectedStep = change->selectedIndex;
    refresh();
}

// Takes the edited step from the content widget. An index that no longer fits the list is dropped,
// so a late edit cannot write outside it.
void BatchWorkspaceView::replaceStep(int index, const BatchEditorStep &step)
{
    if (index < 0 || index >= m_content.steps.size())
        return;
    m_content.steps[index] = step;
    refresh();
}

// Changes only the on/off value; the typed schedule fields stay in m_content and reappear when the
// switch is turned on again.
void BatchWorkspaceView::setScheduleEnabled(bool enabled)
{
    m_content.scheduleEnabled = enabled ? 1 : 0;
    refresh();
}

// Stores the choice if there are preferences, even for an opened saved job, whose own start
// ignores it. relayout has to precede refresh because the collapsed state moves the width limit.
void BatchWorkspaceView::toggleTemplatePanel()
{
    m_panelCollapsed = !m_panelCollapsed;
    if (m_start.preferences)
        PreferenceStore::write(*m_start.preferences, kPanelCollapsedKey, m_panelCollapsed);
    Q_EMIT templatePanelCollapsedChanged(m_panelCollapsed);
    relayout();
    refresh();
}

// Returns true at once when nothing would be lost. Otherwise only Yes counts as consent; other
// ways of closing the question keep the content. Callers must check that the view still exists
// before acting on the answer.
QCoro::Task<bool> BatchWorkspaceView::confirmDiscard()
{
    if (!hasChanges())
        co_return true;
    const AppLocalizations *l10n = AppLocalizations::of(this);
    const MessageBox::Button answer
        = co_await MessageBox::question(this, l10n->batchUnsavedChangesTitle(), l10n->batchDiscardUnsavedChanges());
    co_return answer == QMessageBox::Yes;
}

// Asks first, then removes the step and returns whether it did. The last remaining step cannot be
// deleted.
QCoro::Task<bool> BatchWorkspaceView::deleteStepAt(int index)
{
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (m_content.steps.size() < 2) {
        showSnack(l10n->batchAtLeastOneStep());
        co_return false;
    }
    if (index < 0 || index >= m_content.steps.size())
        co_return false;
    const MessageBox::Button answer = co_await MessageBox::question(
        this, l10n->batchDeleteStep(), l10n->batchDeleteStepConfirm(m_content.steps[index].name),
        QMessageBox::Cancel | QMessageBox::Yes);
    // The view may have been closed while the question was open, so self is tested before any
    // member is used.
    if (!self || answer != QMessageBox::Yes)
        co_return false;
    // The new list, the selection and the number of references left without a target come from one
    // result, so they fit together.
    const auto change = BatchWorkspace::removeStep(m_content.steps, index, m_selectedStep);
    if (!change)
        co_return false;
    m_content.steps = change->steps;
    m_selectedStep = change->selectedIndex;
    refresh();
    // The step is already gone at this point; the message only tells that remaining steps still
    // refer to it.
    if (change->danglingReferences > 0)
        showSnack(l10n->batchRemovedStepReferences(change->danglingReferences));
    co_return true;
}

// Takes the id by value because the coroutine keeps running after the signal that delivered it has
// ended.
QCoro::Task<bool> BatchWorkspaceView::applyTemplate(QString templateId)
{
    QPointer self(this);
    std::optional<BatchTemplate> chosen;
    // The template is copied before the wait, so the lists may change while the question is open.
    for (const BatchTemplate &each : allTemplates())
        if (each.id == templateId)
            chosen = each;
    if (!chosen)
        co_return false;
    const bool discard = co_await confirmDiscard();
    if (!discard || !self)
        co_return false;
    m_selectedTemplateId = chosen->id;
    m_startedBlank = false;
    // Applying a template starts a new job: without dropping the id, the next save would go to the
    // job that was open before.
    m_currentJobId.reset();
    loadContent(BatchWorkspace::contentFromTemplate(*chosen));
    // The template as loaded counts as the saved state, so switching on to another template
    // without edits asks nothing.
    markAsSaved();
    refresh();
    co_return true;
}

// Deletes from the user's list only; the id of a built-in template is not found in m_user and ends
// the call without a change.
QCoro::Task<bool> BatchWorkspaceView::deleteUserTemplate(QString templateId)
{
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    // The order matters: the choice comes back as an index, 1 stands for deleting, and the default
    // 0 is Cancel.
    const QStringList answers { l10n->cancel(), l10n->delete_() };
    const int choice = co_await MessageBox::choice(this, l10n->batchDeleteTemplate(),
                                                   l10n->batchDeleteTemplateConfirm(), answers, 0);
    if (!self || choice != 1)
        co_return false;
    const auto matches = [&templateId](const BatchTemplate &each) { return each.id == templateId; };
    if (std::none_of(m_user.cbegin(), m_user.cend(), matches))
        co_return false;
    if (m_start.preferences) {
        // The list as stored now, less this template: what other workspaces saved meanwhile stays.
        const std::optional<QList<BatchTemplate>> stored = BatchTemplates::changeUserTemplates(
            *m_start.preferences, [&matches](QList<BatchTemplate> &list) { list.removeIf(matches); });
        if (!stored) {
            showSnack(l10n->batchTemplatesUnreadable());
            co_return false;
        }
        // Takes over the whole stored list, so templates added by other workspaces show up here as
        // well.
        m_user = *stored;
    } else {
        m_user.removeIf(matches);
    }
    // The content stays in the editor; the name bar just stops naming the deleted template.
    if (m_selectedTemplateId == templateId)
        m_selectedTemplateId.reset();
    refresh();
    co_return true;
}

// Saves a copy of the content, reports the outcome as a message and ends in refresh for each
// status, which enables the buttons again. m_saving stays set across the wait and keeps a second
// save from starting.
QCoro::Task<> BatchWorkspaceView::save()
{
    if (m_saving)
        co_return;
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    m_saving = true;
    refresh();
    // The fields can still be edited during the wait, so the copy records what was really sent to
    // storage.
    const BatchFileContent content = m_content;
    const std::optional<ConnectionInfo> &connection = ConnectionController::instance().selectedConnection();
    // The name is copied out before the wait because connection refers to the controller's own
    // value, which may change meanwhile.
    const std::optional<QString> connectionName
        = connection ? std::optional<QString>(connection->displayName) : std::nullopt;
    const BatchWorkspace::SaveOutcome outcome = co_await BatchWorkspace::save(content, m_currentJobId, connectionName);
    if (!self)
        co_return;
    m_saving = false;
    using Status = BatchWorkspace::SaveOutcome::Status;
    switch (outcome.status) {
    case Status::emptyTitle:
        showSnack(l10n->pleaseEnterBatchJobTitle());
        break;
    case Status::refusedTitle:
        showSnack(namerules::itemNameRefusal(*l10n, m_content.name.trimmed()).value_or(QString()));
        break;
    case Status::duplicateTitle:
        showSnack(l10n->batchJobNameAlreadyExists());
        break;
    case Status::noSteps:
        showSnack(l10n->pleaseAddAtLeastOneStep());
        break;
    case Status::invalidSchedule: {
        const ScheduleFields fields { content.scheduleMinutes, content.scheduleHours, content.scheduleDaysOfWeek,
                                      content.scheduleDaysOfMonth, content.scheduleMonths };
        showSnack(scheduleFieldsProblem(*l10n, fields, false)
                      .value_or(l10n->schedulingPleaseEnterValidValuesForScheduling()));
        // Opens the schedule page so that the fields to correct are in view; the refresh below
        // shows it.
        m_selectedStep = int(m_content.steps.size());
        break;
    }
    case Status::failed:
        showSnack(l10n->batchJobSaveFailed() + u": "_s + outcome.error);
        break;
    case Status::created:
    case Status::updated:
        // Remembered so that the next save passes this id on; after a first save this is the newly
        // created job.
        m_currentJobId = outcome.jobId;
        // The saved schedule may be new, changed or switched off, so the scheduler is told to plan
        // its tasks again.
        TaskScheduler::instance().rescheduleTasks();
        if (m_start.onSaved)
            m_start.onSaved();
        // The callback runs code from outside this class and may close the workspace, so the view
        // is checked once more.
        if (!self)
            co_return;
        // Uses the copy and not m_content: a name typed while the save was running still counts as
        // a change, and Save stays enabled for it.
        m_savedSnapshot = BatchWorkspace::snapshot(content);
        showSnack(outcome.status == Status::created ? l10n->batchJobCreated() : l10n->batchJobUpdated());
        break;
    }
    refresh();
}

// Affects views built afterwards; an empty function brings the built-in editor back for them.
void BatchWorkspaceView::setTabContentMaker(TabContentMaker make)
{
    s_workspaceTabContentMaker = std::move(make);
}

// Takes effect at the next run request, also in views that already exist; an empty function
// restores the built-in windows.
void BatchWorkspaceView::setRunner(Runner run)
{
    s_workspaceRunner = std::move(run);
}

// Common end of the full, dry and single-step runs. It completes when the runner or window does,
// and m_busy is set for that time.
QCoro::Task<> BatchWorkspaceView::runRequest(BatchJob job, std::optional<qint64> savedJobId, bool dryRun)
{
    QPointer self(this);
    BatchRunRequest request;
    request.job = std::move(job);
    request.savedJobId = savedJobId;
    request.connection = ConnectionController::instance().selectedConnection();
    request.dryRun = dryRun;
    m_busy = true;
    // An installed runner takes precedence and gets the complete request, so it has to tell dry
    // runs from real ones itself.
    if (s_workspaceRunner) {
        co_await s_workspaceRunner(this, std::move(request));
    } else if (request.dryRun) {
        co_await BatchDryRunDialog::show(this, request.job.get(BatchJob::title).value_or(QString()),
                                         request.job.steps());
    } else {
        // The monitor records the run under the saved job and stamps only that job's last execution.
        BatchJob monitored = request.job;
        // The request's job has no id, so the monitor gets a copy that carries the saved one.
        // Without it the copy keeps no id.
        if (request.savedJobId)
            monitored.set(BatchJob::id, *request.savedJobId);
        co_await BatchExecutionMonitor::show(this, monitored);
    }
    // The view may have been destroyed while the run was open, in which case there is no flag left
    // to clear.
    if (self)
        m_busy = false;
}

// Runs the steps as they stand in the editor, saved or not. The current job's id goes along so
// that the run is recorded under it.
QCoro::Task<> BatchWorkspaceView::run()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (m_content.steps.isEmpty()) {
        showSnack(l10n->batchNoStepsToRun());
        co_return;
    }
    // A destructive step left unfilled would act on everything it reaches; the runner refuses the batch,
    // and the workspace names the steps to fill in before it sends anything.
    if (const QString refusal = BatchImportReview::runRefusalText(this, m_content.steps); !refusal.isEmpty()) {
        showSnack(refusal);
        co_return;
    }
    // A name of spaces only counts as empty, and the general batch job text is used as the title.
    const QString title = m_content.name.trimmed().isEmpty() ? l10n->batchJob() : m_content.name.trimmed();
    co_await runRequest(BatchWorkspace::transientRunJob(title, BatchWorkspace::toBatchSteps(m_content.steps)),
                        m_currentJobId, false);
}

QCoro::Task<> BatchWorkspaceView::dryRun()
{
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (m_content.steps.isEmpty()) {
        showSnack(l10n->batchNoStepsToDryRun());
        co_return;
    }
    const QString title = m_content.name.trimmed().isEmpty() ? l10n->batchJob() : m_content.name.trimmed();
    // No saved id is passed, so a dry run is not tied to the job even when one is open.
    co_await runRequest(BatchWorkspace::transientRunJob(title, BatchWorkspace::toBatchSteps(m_content.steps)),
                        std::nullopt, true);
}

// Runs one step by itself, or after consent together with those before it when it refers to their
// output. No saved id is passed, so a partial run is not recorded as a run of the job.
QCoro::Task<> BatchWorkspaceView::runSingleStep(int index, bool dryRun)
{
    if (m_saving || index < 0 || index >= m_content.steps.size())
        co_return;
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    // Copied before the question so that index and dependencies still fit together if the steps
    // are edited while it is open.
    const QList<BatchEditorStep> steps = m_content.steps;
    QList<BatchStep> toRun { steps[index].toBatchStep(0) };
    const QList<int> dependencies = BatchWorkspace::earlierDependencies(steps, index);
    if (!dependencies.isEmpty()) {
        QStringList lines;
        // Each line names one step that is referred to; a step with id "step1" and the name "Copy"
        // appears as "→ step1 (Copy)".
        for (int position : dependencies)
            lines.append(u"→ "_s + steps[position].id
                         + (steps[position].name.isEmpty() ? QString() : u" ("_s + steps[position].name + u')'));
        const QString text = l10n->batchReferencesOutputVars() + u"\n\n"_s + lines.join(u'\n') + u"\n\n"_s
            + l10n->batchAllStepsExecuted();
        const QStringList answers { l10n->cancel(), l10n->batchRunAll() };
        // Running every step before it runs more than was asked for (a sync among them deletes): Cancel is the default.
        const int choice = co_await MessageBox::choice(this, l10n->batchVariableDependencies(), text, answers, 0);
        if (!self || choice != 1)
            co_return;
        // Takes the steps up to this one, not just those referred to, because these may in turn
        // rely on others.
        toRun = BatchWorkspace::stepsUpTo(steps, index);
    }
    const QString title = steps[index].name.isEmpty() ? u"Step"_s : steps[index].name;
    co_await runRequest(BatchWorkspace::transientRunJob(title, toRun), std::nullopt, dryRun);
}

// Replaces the content only after the file was chosen, read, parsed and confirmed. Cancelling or
// failing at one of these stages leaves the workspace as it was.
QCoro::Task<> BatchWorkspaceView::importFile()
{
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    // Asked before the file is picked, so nobody chooses a file only to find that the current
    // changes should be kept.
    const bool discard = co_await confirmDiscard();
    if (!discard || !self)
        co_return;
    const QString path = co_await FilePicker::openFile(this, l10n->import(), {}, u"Batch (*.json *.rclonebatch)"_s);
    if (!self || path.isEmpty())
        co_return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showSnack(l10n->batchImportFailed(file.errorString()));
        co_return;
    }
    const BatchImportResult result = BatchFile::parseImport(QString::fromUtf8(file.readAll()));
    if (!result.content) {
        showSnack(l10n->batchImportFailed(result.error));
        co_return;
    }
    const bool importConfirmed = co_await BatchImportReview::confirmRiskyImport(this, *result.content);
    if (!importConfirmed || !self)
        co_return;
    m_selectedTemplateId.reset();
    m_startedBlank = false;
    // The imported batch belongs to no saved job; keeping the old id would direct the next save at
    // the job opened before.
    m_currentJobId.reset();
    // The imported batch is not saved yet: closing the workspace asks before it drops it.
    loadContent(*result.content);
    // What was imported is stored nowhere yet: Save is offered at once, whatever the workspace held.
    m_savedSnapshot.clear();
    refresh();
    showSnack(l10n->batchJobImported());
}

// Shows both formats for preview, then writes the chosen one. Apart from the file nothing changes,
// so an export does not count as saving.
QCoro::Task<> BatchWorkspaceView::exportFile()
{
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    // Taken once for both the preview and the file, so the two carry the same date even if
    // midnight passes while the dialog is open.
    const QDate today = QDate::currentDate();
    const QString base = sanitizeExportBaseName(m_content.name);
    auto *dialog = new ExportFormatDialog(base, BatchFile::buildExportJson(m_content, today),
                                          BatchFile::buildShellScript(m_content), this);
    const bool closed = co_await dialogseam::openAndWait(dialog);
    if (!self || !closed)
        co_return;
    const std::optional<ExportRequest> request = dialog->request();
    // The request was copied out on the line above, so the dialog is not needed beyond this point.
    dialog->deleteLater();
    if (!request)
        co_return;
    if (request->format == ExportFormat::shell) {
        // A step that needs an earlier step's output has no script: nothing is written.
        if (const std::optional<ScriptGap> gap = BatchFile::shellScriptGap(m_content)) {
            // The index counts from zero, the message from one: index 2 with the name "Copy" is
            // reported as "3 (Copy)".
            showSnack(l10n->batchExportFailed(l10n->batchExportNeedsStepOutput(
                QString::number(gap->index + 1) + u" ("_s + gap->name + u")"_s, gap->reference)));
            co_return;
        }
    }
    const QString suggested = BatchFile::suggestedFileName(request->fileName, request->format, base);
    const QString path = co_await FilePicker::saveFile(this, l10n->batchExportBatchJob(), suggested);
    if (!self || path.isEmpty())
        co_return;
    QFile file(path);
    const QString text = request->format == ExportFormat::json ? BatchFile::buildExportJson(m_content, today)
                                                               : BatchFile::buildShellScript(m_content);
    // The write is tried only if the file could be opened, and write returns -1 on an error.
    // Either way, the message uses the file's own error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        showSnack(l10n->batchExportFailed(file.errorString()));
        co_return;
    }
    showSnack(l10n->batchExportedTo(path));
}

// Stores the steps under a name as a user template. The open job, its id and its unsaved state
// stay as they are.
QCoro::Task<> BatchWorkspaceView::saveAsTemplate()
{
    QPointer self(this);
    const AppLocalizations *l10n = AppLocalizations::of(this);
    if (m_content.steps.isEmpty()) {
        showSnack(l10n->batchNoStepsToSave());
        co_return;
    }
    auto *dialog = new SaveTemplateDialog(m_content.name.trimmed(), m_content.description, m_content.risk, this);
    co_await dialogseam::openAndWait(dialog);
    if (!self)
        co_return;
    // Deletion waits for the event loop, so the dialog can still be read below. No co_await may
    // come between here and the last use of dialog, or it could be gone.
    dialog->deleteLater();
    if (dialog->result() != QDialog::Accepted)
        co_return;
    // A name of spaces only is refused after the dialog has closed, and nothing is stored.
    if (dialog->name().trimmed().isEmpty()) {
        showSnack(l10n->batchTemplateNameRequired());
        co_return;
    }
    const BatchTemplate made
        = BatchTemplates::makeUserTemplate(dialog->name().trimmed(), dialog->description(), dialog->risk(),
                                           m_content.steps, QDateTime::currentMSecsSinceEpoch());
    if (m_start.preferences) {
        // The list as stored now plus the new one: templates that other workspaces saved meanwhile stay,
        // and a stored list that cannot be read is left as it is.
        const std::optional<QList<BatchTemplate>> stored = BatchTemplates::changeUserTemplates(
            *m_start.preferences, [&made](QList<BatchTemplate> &list) { list.append(made); });
        if (!stored) {
            showSnack(l10n->batchTemplatesUnreadable());
            co_return;
        }
        m_user = *stored;
    } else {
        // Without preferences the template lives only as long as this view.
        m_user.append(made);
    }
    // Switches the panel to the user's templates so that the new one is listed; a search text that
    // was typed stays in force and can still hide it.
    m_tagFilter = u"user"_s;
    refresh();
    showSnack(l10n->batchTemplateSaved());
}

// Keeps the message in m_toasts in order of appearance and shows it over the whole window, not
// just over this view.
void BatchWorkspaceView::showSnack(const QString &message)
{
    m_toasts.append(message);
    OverlayToast::show(window(), message);
}
