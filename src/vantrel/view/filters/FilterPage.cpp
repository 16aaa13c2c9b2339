/*
 * Edits the filter settings of a job: limits on size, age and depth, each with its switch, and a
 * tree of exclude patterns. The widgets and m_tree hold the settings, while a JobConfig only
 * carries them: writeTo() fills one, loadFrom() reads one, and validation and presets go through a
 * temporary one. The tree is edited through m_model, which the view shows, and edits are passed on
 * as changed(). Presets are stored as JSON text; saving and loading them are coroutines that wait
 * for dialogs and the database, so they check that the page still exists before using it again.
 */
#include "view/filters/FilterPage.h"

#include "db/FilterPreset.h"
#include "l10n/AppLocalizations.h"
#include "util/Clock.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/MessageBox.h"
#include "view/filters/FilterPageRules.h"
#include "view/filters/FilterPresetDialogs.h"
#include "view/filters/FilterRemoveDelegate.h"
#include "view/filters/FilterTreeModel.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int filterPageLimitFieldWidth = 50;

QLineEdit *filterPageLimitField(const QString &objectName)
{
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    field->setFixedWidth(filterPageLimitFieldWidth);
    // Only a hint to on-screen keyboards: the field takes any text, and validate() judges it.
    field->setInputMethodHints(Qt::ImhPreferNumbers);
    return field;
}

} // namespace

FilterPage::FilterPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"FilterPage"_s);
    // The model works on the page's own m_tree, which writeTo() reads directly.
    m_model = new FilterTreeModel(&m_tree, this);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);

    auto *presetRow = new QHBoxLayout;
    // The buttons are made without text, which applyTexts() fills in. The coroutine's end needs no
    // follow-up, hence the empty callback.
    m_savePreset = new CustomFilledButton(QString(), [this] { QCoro::connect(saveAsPreset(), this, [] {}); });
    m_savePreset->setObjectName(u"saveAsPreset"_s);
    m_savePreset->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_loadPreset = new CustomFilledButton(QString(), [this] { QCoro::connect(loadPreset(), this, [] {}); });
    m_loadPreset->setObjectName(u"loadPreset"_s);
    m_loadPreset->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    presetRow->addWidget(m_savePreset);
    presetRow->addWidget(m_loadPreset);
    presetRow->addStretch();
    layout->addLayout(presetRow);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    // The pointers are passed by reference so that one lambda can fill the members of all three
    // rows. The name serves the field as it is and the switch with a suffix: "maxSize" and
    // "maxSizeEnabled".
    const auto limitRow
        = [&](QCheckBox *&check, QLabel *&label, QLineEdit *&text, const QString &name, const QString &unit) {
              auto *row = new QHBoxLayout;
              check = new QCheckBox;
              check->setObjectName(name + u"Enabled"_s);
              label = new QLabel;
              text = filterPageLimitField(name);
              row->addWidget(check);
              row->addWidget(label);
              row->addWidget(text);
              if (!unit.isEmpty())
                  row->addWidget(new QLabel(unit));
              row->addStretch();
              layout->addLayout(row);
              // toggled also fires when code flips the switch, textEdited only when the user
              // types. Setting a text in loadFrom() is therefore silent, and that method emits
              // changed() itself once everything is in place.
              connect(check, &QCheckBox::toggled, this, &FilterPage::changed);
              connect(text, &QLineEdit::textEdited, this, &FilterPage::changed);
          };
    limitRow(m_sizeSwitch, m_sizeLabel, m_sizeText, u"maxSize"_s, u"MB"_s);
    limitRow(m_ageSwitch, m_ageLabel, m_ageText, u"maxAge"_s, QString());
    m_ageHint = new QLabel;
    m_ageHint->setContentsMargins(28, 0, 0, 0);
    QFont small = m_ageHint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_ageHint->setFont(small);
    m_ageHint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_ageHint);
    limitRow(m_depthSwitch, m_depthLabel, m_depthText, u"maxDepth"_s, QString());

    m_problem = new QLabel;
    m_problem->setObjectName(u"filterProblem"_s);
    m_problem->setWordWrap(true);
    m_problem->setForegroundRole(QPalette::BrightText);
    m_problem->hide();
    layout->addWidget(m_problem);

    m_heading = new QLabel;
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);

    m_treeView = new QTreeView;
    m_treeView->setObjectName(u"filterTree"_s);
    m_treeView->setModel(m_model);
    m_treeView->setHeaderHidden(true);
    m_treeView->setFixedSize(400, 208);
    // A view does not take ownership of its delegate, so the delegate gets the view as its parent.
    m_treeView->setItemDelegate(new FilterRemoveDelegate(m_model, m_treeView));
    // Lets the view take the height of one row for all of them; it holds only as long as the
    // delegate draws rows of equal height.
    m_treeView->setUniformRowHeights(true);
    {
        // The theme's item-view base is light grey in the dark theme, under light text: rows on the surface.
        const AppTheme &theme = AppTheme::current();
        QPalette palette = m_treeView->palette();
        palette.setColor(QPalette::Base, theme.surface);
        palette.setColor(QPalette::Text, theme.onSurface);
        m_treeView->setPalette(palette);
    }
    layout->addWidget(m_treeView);

    auto *addRow = new QHBoxLayout;
    m_newPattern = new QLineEdit;
    m_newPattern->setObjectName(u"newPattern"_s);
    m_newPattern->setFixedWidth(320);
    m_add = new CustomFilledButton(QString(), [this] { addUserPattern(); });
    m_add->setObjectName(u"add"_s);
    connect(m_newPattern, &QLineEdit::returnPressed, this, &FilterPage::addUserPattern);
    addRow->addWidget(m_newPattern);
    addRow->addWidget(m_add);
    addRow->addStretch();
    layout->addLayout(addRow);
    layout->addStretch();

    auto *scroll = new QScrollArea;
    // Lets the column grow with the page; without it the column would keep its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(m_model, &FilterTreeModel::treeEdited, this, &FilterPage::changed);
    // Comes last because it uses the labels, buttons and fields built above.
    applyTexts();
}

FilterPage::~FilterPage() = default;

void FilterPage::loadFrom(const JobConfig &config)
{
    m_sizeSwitch->setChecked(config.maxSizeEnabled);
    m_sizeText->setText(config.maxSize);
    m_ageSwitch->setChecked(config.maxAgeEnabled);
    m_ageText->setText(config.maxAge);
    m_depthSwitch->setChecked(config.maxDepthEnabled);
    m_depthText->setText(config.maxDepth);
    // The tree is replaced inside rebuild() and not beside it, so that the model knows its nodes
    // change.
    m_model->rebuild([this, &config] { m_tree.load(config.excludeRules, config.excludeRulesEnabled); });
    // An earlier message was about the values just replaced.
    m_problem->hide();
    Q_EMIT changed();
}

void FilterPage::writeTo(JobConfig &config) const
{
    // Texts and switches are stored apart, so a limit that is switched off keeps its text for
    // later. Fields of the config that are not filters stay as they were.
    config.maxSize = m_sizeText->text();
    config.maxSizeEnabled = m_sizeSwitch->isChecked();
    config.maxAge = m_ageText->text();
    config.maxAgeEnabled = m_ageSwitch->isChecked();
    config.maxDepth = m_depthText->text();
    config.maxDepthEnabled = m_depthSwitch->isChecked();
    config.excludeRules = m_tree.userPatterns();
    config.excludeRulesEnabled = m_tree.enabledRules();
}

std::optional<QString> FilterPage::validate()
{
    // A fresh config is enough, since only the filter fields written here are of interest to the
    // check.
    JobConfig config;
    writeTo(config);
    const auto error = filterpagerules::validateLimits(config);
    if (!error) {
        m_problem->hide();
        return std::nullopt;
    }
    const QString text = filterpagerules::limitErrorText(*error, AppLocalizationsFrame::of(this));
    // Stays null for a limit the switch does not list; the message is then shown without moving
    // the focus.
    QLineEdit *field = nullptr;
    switch (error->limit) {
    case filterpagerules::FilterLimit::maxSize:
        field = m_sizeText;
        break;
    case filterpagerules::FilterLimit::maxAge:
        field = m_ageText;
        break;
    case filterpagerules::FilterLimit::maxDepth:
        field = m_depthText;
        break;
    }
    m_problem->setText(text);
    m_problem->show();
    if (field)
        field->setFocus();
    return text;
}

void FilterPage::addUserPattern()
{
    // The user has just typed the pattern to exclude it: it applies from the start.
    m_model->addUserPattern(m_newPattern->text(), true);
    m_treeView->expand(m_model->indexOf(&m_tree.others()));
    // The field is emptied without asking whether the model took the pattern.
    m_newPattern->clear();
}

QCoro::Task<> FilterPage::saveAsPreset()
{
    // The page can be closed while a dialog or query is pending, so each wait that is followed by
    // a use of the page is followed by a check.
    const QPointer<FilterPage> self(this);
    const std::optional<QString> name = co_await askFilterPresetName(this);
    if (!name || !self)
        co_return;
    const DbResult<bool> unique = co_await FilterPreset::isNameUnique(*name);
    // A failed query ends the save, as it leaves open whether to insert or to overwrite.
    if (!unique || !self)
        co_return;
    // The settings are taken before the overwrite question, so what gets stored is the state at
    // this point, even if the page changes while the question is open.
    JobConfig config;
    writeTo(config);
    const QString text = filterpagerules::filterPresetJson(config);
    const QString now = Clock::instance().now().toString(Qt::ISODateWithMs);
    if (unique.value()) {
        FilterPreset preset;
        preset.set(FilterPreset::name, *name);
        preset.set(FilterPreset::filterJson, text);
        preset.set(FilterPreset::created, now);
        co_await FilterPreset::insert(preset);
        co_return;
    }
    const AppLocalizations *l10n = AppLocalizationsFrame::of(this);
    const QStringList buttons { l10n->cancel(), l10n->overwrite() };
    const int answer
        = co_await MessageBox::choice(this, l10n->presetExists(), l10n->presetExistsOverwrite(), buttons, 0);
    // The answer is an index into the buttons: 1 is overwrite, and anything else leaves the stored
    // preset alone.
    if (answer != 1 || !self)
        co_return;
    // From here on only local values are used, so the page may go away while the database works.
    const auto existing = co_await FilterPreset::getByName(*name);
    // Two cases end here: the query failed, or no preset has the name any more, for example
    // because it was deleted while the question was open.
    if (!existing || !existing.value())
        co_return;
    // The stored row is changed instead of building a new one, so its other fields are kept. Its
    // creation time moves to the time of this save.
    FilterPreset preset = *existing.value();
    preset.set(FilterPreset::filterJson, text);
    preset.set(FilterPreset::created, now);
    co_await FilterPreset::update(preset);
}

QCoro::Task<> FilterPage::loadPreset()
{
    const QPointer<FilterPage> self(this);
    const std::optional<FilterPreset> preset = co_await FilterPresetListDialog::choose(this);
    if (!preset || !self)
        co_return;
    const std::optional<QString> text = preset->get(FilterPreset::filterJson);
    if (!text)
        co_return;
    // Starts from the page's present settings, so a field the reader leaves alone keeps its value
    // instead of falling back to a default.
    JobConfig config;
    writeTo(config);
    // Text that cannot be read has touched only the local config, so the page stays as it was.
    if (!filterpagerules::readFilterPresetJson(*text, config))
        co_return;
    loadFrom(config);
}

void FilterPage::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed; the texts are set again on
    // the existing widgets, so what the user entered stays.
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    QWidget::changeEvent(event);
}

void FilterPage::applyTexts()
{
    const AppLocalizations *l10n = AppLocalizationsFrame::of(this);
    m_savePreset->setText(l10n->saveAsPreset());
    m_loadPreset->setText(l10n->loadPreset());
    m_sizeLabel->setText(l10n->dontSyncFilesOver());
    m_ageLabel->setText(l10n->dontSyncFilesOlderThanThis());
    m_ageHint->setText(l10n->dontSyncFilesOlderThanThisSample());
    m_depthLabel->setText(l10n->dontSyncFolderOverThisDepth());
    m_heading->setText(l10n->specifyWhichFilesOrFileTypesToExclude());
    m_newPattern->setPlaceholderText(l10n->fileNameOrFileExtension());
    m_newPattern->setToolTip(l10n->fileNameOrFileExtensionTooltip());
    m_add->setText(l10n->add());
}
