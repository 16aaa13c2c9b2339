#include "view/compare/FilterSettingsDialog.h"

#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/compare/FilterSettingsTree.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/DialogSeam.h"
#include "view/components/MessageBox.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/filters/FilterRemoveDelegate.h"
#include "view/filters/FilterTreeModel.h"
#include "view/filters/FilterTreeView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

FilterSettingsDialog::FilterSettingsDialog(QWidget *parent)
    : CustomDialog(new QWidget, new QWidget,
                   { new CustomFilledButton(QString(), [this] { reject(); }),
                     new CustomFilledButton(QString(), [this] { storeAndClose(); }) },
                   std::nullopt, parent)
{
    setObjectName(u"filterSettingsDialog"_s);
    // Closed without storing by a click beside it, as by Escape.
    dismissOnOutsideClick(this);
    const AppTheme &theme = AppTheme::current();
    m_cancel = qobject_cast<QPushButton *>(actionWidgets().at(0));
    m_cancel->setObjectName(u"cancelButton"_s);
    m_ok = qobject_cast<QPushButton *>(actionWidgets().at(1));
    m_ok->setObjectName(u"okButton"_s);

    auto *titleRow = new QHBoxLayout(titleWidget());
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_title = CustomDialog::titleLabel(QString());
    titleRow->addWidget(m_title, 1);
    auto *close = new QToolButton;
    close->setObjectName(u"closeIcon"_s);
    close->setAutoRaise(true);
    close->setIcon(AppIcons::icon(u"close"_s, theme.onSurface));
    close->setIconSize(QSize(20, 20));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close, 0, Qt::AlignTop);

    m_model = new FilterTreeModel(&m_tree, this);
    auto *column = new QVBoxLayout(contentWidget());
    column->setContentsMargins(0, 0, 0, 0);

    auto *sizeRow = new QHBoxLayout;
    m_sizeBox = new QCheckBox;
    m_sizeBox->setObjectName(u"maxSizeEnabled"_s);
    m_sizeField = new QLineEdit;
    m_sizeField->setObjectName(u"maxSize"_s);
    m_sizeField->setFixedWidth(80);
    m_sizeField->setMaxLength(maxSizeDigits);
    m_sizeField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_sizeField->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_sizeField));
    sizeRow->addWidget(m_sizeBox);
    sizeRow->addWidget(m_sizeField);
    sizeRow->addWidget(new QLabel(u"MB"_s));
    sizeRow->addStretch();
    column->addLayout(sizeRow);

    m_problem = new QLabel;
    m_problem->setObjectName(u"filterProblem"_s);
    m_problem->setWordWrap(true);
    m_problem->setForegroundRole(QPalette::BrightText);
    m_problem->hide();
    column->addWidget(m_problem);

    m_heading = new QLabel;
    m_heading->setWordWrap(true);
    column->addWidget(m_heading);

    m_treeView = new FilterTreeView;
    m_treeView->setObjectName(u"filterTree"_s);
    m_treeView->setModel(m_model);
    m_treeView->setHeaderHidden(true);
    m_treeView->setMinimumSize(440, 260);
    auto *rows = new FilterRemoveDelegate(m_model, m_treeView);
    rows->setRemoveColour(theme.error);
    m_treeView->setItemDelegate(rows);
    m_treeView->setUniformRowHeights(true);
    {
        // The theme's item-view base is light grey in the dark theme, under light text: rows on the surface.
        QPalette palette = m_treeView->palette();
        palette.setColor(QPalette::Base, theme.surface);
        palette.setColor(QPalette::Text, theme.onSurface);
        m_treeView->setPalette(palette);
    }
    column->addWidget(m_treeView, 1);

    auto *addRow = new QHBoxLayout;
    m_newPattern = new QLineEdit;
    m_newPattern->setObjectName(u"newPattern"_s);
    m_add = new CustomFilledButton(QString(), [this] { addPattern(); });
    m_add->setObjectName(u"add"_s);
    connect(m_newPattern, &QLineEdit::returnPressed, this, &FilterSettingsDialog::addPattern);
    addRow->addWidget(m_newPattern, 1);
    addRow->addWidget(m_add);
    column->addLayout(addRow);

    auto *resetRow = new QHBoxLayout;
    m_reset = new CustomFilledButton(QString(), [this] { QCoro::connect(resetToDefault(), this, [] {}); });
    m_reset->setObjectName(u"resetToDefault"_s);
    m_reset->setIcon(AppIcons::icon(u"refresh"_s, theme.onSurface));
    resetRow->addWidget(m_reset);
    resetRow->addStretch();
    column->addLayout(resetRow);

    // Loading reads the preference store directly, so the tree is there before the first frame.
    const filtersettings::SizeLimitForm size = [this] {
        filtersettings::SizeLimitForm form;
        m_model->rebuild([this, &form] {
            form = filtersettings::buildTree(m_tree, FilterSettingsNotifier::instance().loadFilters());
        });
        return form;
    }();
    m_sizeBox->setChecked(size.isChecked);
    m_sizeField->setText(size.text);
    applyTexts();
    // The wrapped heading needs its height for the dialog's own width, not for its widest line.
    setMinimumWidth(sizeHint().width());
    // A minimum width set by hand takes the height from the layout's minimum, in which the wrapped heading
    // counts short: the height the rows take at this width instead, so the tree never runs under the Add row.
    setMinimumHeight(layout()->totalHeightForWidth(minimumWidth()));
    adjustSize();
}

FilterSettingsDialog::~FilterSettingsDialog() = default;

void FilterSettingsDialog::show(QWidget *context)
{
    auto *dialog = new FilterSettingsDialog(context ? context->window() : nullptr);
    dialog->setDismissible(true);
    const QPointer<FilterSettingsDialog> guard(dialog);
    QCoro::connect(dialogseam::openAndWait(dialog), dialog, [guard](bool finished) {
        if (finished && guard)
            guard->deleteLater();
    });
}

QCoro::Task<> FilterSettingsDialog::resetToDefault()
{
    const QPointer<FilterSettingsDialog> self(this);
    const AppLocalizations *l10n = AppLocalizationsFrame::of(this);
    const QStringList buttons { l10n->cancel(), l10n->ok() };
    const int answer = co_await MessageBox::choice(this, l10n->resetFilters(), l10n->resetFiltersMsg(), buttons, 0);
    if (answer != 1 || !self)
        co_return;
    FilterSettingsNotifier::instance().clearFilters();
    m_sizeBox->setChecked(false);
    m_sizeField->clear();
    m_problem->hide();
    m_model->rebuild([this] {
        filtersettings::buildTree(m_tree, FilterSettingsNotifier::extractCheckedFilters(filtertree::defaultFilters()));
    });
}

bool FilterSettingsDialog::storeAndClose()
{
    const auto rules = filtersettings::rulesToStore(m_tree, m_sizeBox->isChecked(), m_sizeField->text());
    if (!rules) {
        m_problem->setText(AppLocalizationsFrame::of(this)->filterMaxSizeInvalid(m_sizeField->text()));
        m_problem->show();
        m_sizeField->setFocus();
        return false;
    }
    filtersettings::store(FilterSettingsNotifier::instance(), *rules);
    accept();
    return true;
}

void FilterSettingsDialog::addPattern()
{
    m_model->addUserPattern(m_newPattern->text());
    m_treeView->expand(m_model->indexOf(&m_tree.others()));
    m_newPattern->clear();
}

void FilterSettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    CustomDialog::changeEvent(event);
}

void FilterSettingsDialog::applyTexts()
{
    const AppLocalizations *l10n = AppLocalizationsFrame::of(this);
    m_title->setText(l10n->filter());
    m_sizeBox->setText(l10n->dontCompareFilesOver() + u" :"_s);
    m_heading->setText(l10n->specifyWhichFilesOrFileTypesToExclude());
    // A wrapped label does not tell the layout its height at the width it gets: reserve the height of its
    // lines at the tree's width, so the tree never runs under the rows below it.
    m_heading->setMinimumHeight(m_heading->heightForWidth(m_treeView->minimumWidth()));
    m_newPattern->setPlaceholderText(l10n->fileNameOrFileExtension());
    m_newPattern->setToolTip(l10n->fileNameOrFileExtensionTooltip());
    m_add->setText(l10n->add());
    m_reset->setText(l10n->resetToDefault());
    m_cancel->setText(l10n->cancel());
    m_ok->setText(l10n->ok());
}
