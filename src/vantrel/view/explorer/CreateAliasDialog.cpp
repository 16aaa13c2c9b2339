/*
 * Builds a form for naming an alias, then has RemoteController create it. The constructor keeps
 * the target folder and the openTab callback; the button runs create(), a coroutine that checks
 * the name, waits for the result, opens the tab and accepts the dialog. m_busy ties these
 * together: while the request runs, it turns away a second create() and makes the close button do
 * nothing. Labels are made empty and get their words from updateTexts(), at construction and again
 * on a language change.
 */
#include "view/explorer/CreateAliasDialog.h"

#include "controller/UsageDataCollector.h"
#include "controller/remotes/RemoteController.h"
#include "l10n/AppLocalizations.h"
#include "l10n/NameRuleTexts.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/CustomFilledButton.h"
#include "view/components/SharedDialogs.h"
#include "view/explorer/ExplorerPanelRules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drops what the name may not hold (typed or pasted) rather than refusing the whole edit.
class AliasNameValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        const QString kept = explorerrules::sanitizeAliasName(input);
        if (kept != input) {
            // The cursor may not lie past the shortened text: if five characters shrink to three,
            // a cursor at 5 moves to 3, while one at 2 stays at 2.
            pos = std::min<int>(pos, int(kept.size()));
            input = kept;
        }
        // The text has been repaired in place by now, so no edit is rejected.
        return Acceptable;
    }
};

} // namespace

CreateAliasDialog::CreateAliasDialog(const QString &suggestedName, FileItem target,
                                     std::function<void(const QString &)> openTab, QWidget *parent)
    : QDialog(parent)
    , m_target(std::move(target))
    , m_openTab(std::move(openTab))
{
    setObjectName(u"createAliasDialog"_s);
    // Closing destroys the dialog, which is why create() holds a QPointer to it across its wait.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    makeFramelessDialog(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(CustomDialog::horizontalPadding, 20, CustomDialog::horizontalPadding, 25);
    auto *titleRow = new QHBoxLayout;
    m_title = CustomDialog::titleLabel(QString(), this);
    titleRow->addWidget(m_title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(u"closeButton"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        if (!m_busy)
            reject();
    });
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    auto *body = new QWidget(this);
    body->setFixedWidth(450);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 10, 0, 0);
    auto *fieldColumn = new QVBoxLayout;
    m_label = new QLabel(body);
    m_name = new QLineEdit(body);
    m_name->setObjectName(u"aliasNameField"_s);
    m_name->setMaxLength(explorerrules::maxAliasNameLength);
    m_name->setValidator(new AliasNameValidator(m_name));
    // The suggestion passes through the same rule as typed text, so the field starts with a name
    // the validator would leave unchanged.
    m_name->setText(explorerrules::sanitizeAliasName(suggestedName));
    m_hint = new QLabel(body);
    m_hint->setObjectName(u"allowedCharacters"_s);
    QFont small = m_hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_hint->setFont(small);
    fieldColumn->addWidget(m_label);
    fieldColumn->addWidget(m_name);
    fieldColumn->addWidget(m_hint);
    row->addLayout(fieldColumn, 1);
    m_create = new CustomFilledButton(
        QString(), [this] { create(); }, true, body);
    m_create->setObjectName(u"createAliasButton"_s);
    m_create->setFixedHeight(40);
    row->addWidget(m_create, 0, Qt::AlignVCenter);
    column->addWidget(body);
    // Needs the title, both labels and the button to exist, so it comes after all of them.
    updateTexts();

    QPointer<QLineEdit> field(m_name);
    // A zero delay puts the focus request off until control is back in the event loop, by when the
    // caller has had the chance to show the dialog.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus();
    });
}

QCoro::Task<bool> CreateAliasDialog::create()
{
    if (m_busy)
        co_return false;
    QPointer<CreateAliasDialog> self(this);
    UsageDataCollector::instance().logEvent(u"click_create_alias"_s);
    const AppLocalizations *texts = AppLocalizations::of(this);
    const QString name = m_name->text();
    // The alias is made under the name with its spaces as "_".
    if (const auto refused = namerules::remoteNameRefusal(*texts, QString(name).replace(u' ', u'_'))) {
        co_await showMessageDialog(texts->error(), *refused);
        co_return false;
    }
    if (RemoteController::instance().remoteNameExists(name)) {
        co_await showMessageDialog(texts->error(), texts->createAsAliasFailedAlreadyExists());
        co_return false;
    }
    // Set only after the name checks, so that their early returns have nothing to undo.
    m_busy = true;
    m_create->setEnabled(false);
    const bool created
        = co_await RemoteController::instance().createAlias(name, m_target.Path, m_target.Remote.value_or(QString()));
    // The dialog may have been destroyed during the wait. The result is still returned, but no
    // member may be touched from here on.
    if (!self)
        co_return created;
    // Released before the outcome is examined, so after a failure the user can try again or close.
    m_busy = false;
    m_create->setEnabled(true);
    if (!created) {
        co_await showMessageDialog(texts->error(), texts->createAsAliasFailedMsg());
        co_return false;
    }
    // The tab needs the name the alias really has: "My Photos" was created as "My_Photos". It
    // opens before accept(), which closes the dialog and so leads to its deletion.
    if (m_openTab)
        m_openTab(QString(name).replace(u' ', u'_'));
    accept();
    co_return true;
}

void CreateAliasDialog::updateTexts()
{
    const AppLocalizations *texts = AppLocalizations::of(this);
    m_title->setText(texts->createAsAlias());
    m_label->setText(texts->aliasName() + u" *"_s);
    m_hint->setText(texts->allowedCharacters());
    m_create->setText(texts->create());
}

void CreateAliasDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
}

void CreateAliasDialog::paintEvent(QPaintEvent *)
{
    // The theme is read at every paint, so new colours appear with the next repaint.
    const AppTheme &theme = AppTheme::current();
    paintDialogBody(this, theme.dialogBackground, CustomDialog::cornerRadius, theme.primary);
}
