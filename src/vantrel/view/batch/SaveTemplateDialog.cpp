/*
 * Asks for the name, description and risk level under which a template is to be saved, starting
 * from values the caller passes in. The dialog stores nothing itself: Save only accepts, and the
 * caller reads the result from the getters, which take it straight from the fields. The risk box
 * keeps each level as item data apart from its visible text, so retranslate can reword the entries
 * without touching the choice.
 */
#include "view/batch/SaveTemplateDialog.h"

#include "l10n/AppLocalizations.h"
#include "view/batch/BatchRiskText.h"
#include "view/components/AppTheme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

SaveTemplateDialog::SaveTemplateDialog(const QString &name, const QString &description, TemplateRisk risk,
                                       QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"SaveTemplateDialog"_s);
    setModal(true);
    setFixedWidth(460);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setProperty(AppTheme::dialogTitleProperty, true);
    layout->addWidget(m_title);

    m_nameLabel = new QLabel(this);
    m_name = new QLineEdit(name.trimmed(), this);
    m_name->setObjectName(u"templateNameField"_s);
    // The buddy ties the label to its field, so a mnemonic in the label's text moves the focus
    // there.
    m_nameLabel->setBuddy(m_name);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_name);

    m_descriptionLabel = new QLabel(this);
    m_description = new QPlainTextEdit(description, this);
    m_description->setObjectName(u"templateDescriptionField"_s);
    m_description->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for two lines of text plus 20 pixels for frame and margins: with a line spacing of 16
    // the field is 52 pixels high.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 20);
    m_descriptionLabel->setBuddy(m_description);
    layout->addWidget(m_descriptionLabel);
    layout->addWidget(m_description);

    m_riskLabel = new QLabel(this);
    m_risk = new QComboBox(this);
    m_risk->setObjectName(u"templateRiskBox"_s);
    // The items start without text because retranslate names them at the end of the constructor.
    // The level is stored as an int, which findData can compare and risk() can turn back.
    for (const TemplateRisk value : { TemplateRisk::low, TemplateRisk::medium, TemplateRisk::high })
        m_risk->addItem(QString(), int(value));
    m_risk->setCurrentIndex(m_risk->findData(int(risk)));
    m_riskLabel->setBuddy(m_risk);
    layout->addWidget(m_riskLabel);
    layout->addWidget(m_risk);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_cancel->setFlat(true);
    m_save = new QPushButton(this);
    m_save->setObjectName(u"saveButton"_s);
    m_save->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    layout->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    retranslate();
}

QString SaveTemplateDialog::name() const
{
    // Trimmed on the way out, so a name of spaces alone comes back empty.
    return m_name->text().trimmed();
}

QString SaveTemplateDialog::description() const
{
    return m_description->toPlainText().trimmed();
}

TemplateRisk SaveTemplateDialog::risk() const
{
    // Reads the stored level and not the text or the position, so neither the language nor the
    // order of the entries matters.
    return TemplateRisk(m_risk->currentData().toInt());
}

void SaveTemplateDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void SaveTemplateDialog::retranslate()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    setWindowTitle(l10n.batchSaveTemplate());
    m_title->setText(l10n.batchSaveTemplate());
    m_nameLabel->setText(l10n.batchTemplateName());
    m_descriptionLabel->setText(l10n.batchTemplateDescription());
    m_riskLabel->setText(l10n.batchTemplateRisk());
    // Only the texts are replaced, by index and from each item's own level, so the selected entry
    // stays selected when the language changes while the dialog is open.
    for (int i = 0; i < m_risk->count(); ++i)
        m_risk->setItemText(i, batchRiskText(l10n, TemplateRisk(m_risk->itemData(i).toInt())));
    m_cancel->setText(l10n.cancel());
    m_save->setText(l10n.save());
}
