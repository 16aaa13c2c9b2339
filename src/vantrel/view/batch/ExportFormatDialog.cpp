/*
 * Lets the user pick a format and a file name for text that was prepared beforehand, and hands
 * back both as a request. The state is m_format and the name field. The cards go through
 * setFormat, and edits of the name go through normaliseFileName; both lead to refresh, which
 * brings the cards, extension, preview and Export button in line. Pressing Export stores the
 * request and then accepts, while closing or cancelling rejects and leaves the request empty.
 */
#include "view/batch/ExportFormatDialog.h"

#include "l10n/AppLocalizations.h"
#include "view/batch/CliPreviewPanel.h"
#include "view/components/AppTheme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QPushButton *exportFormatCard(const QString &objectName, QWidget *parent)
{
    auto *card = new QPushButton(parent);
    card->setObjectName(objectName);
    // Checkable so that the chosen card looks pressed. The cards are not in a button group;
    // refresh keeps exactly one of them checked.
    card->setCheckable(true);
    card->setMinimumHeight(64);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return card;
}

} // namespace

ExportFormatDialog::ExportFormatDialog(QString defaultBaseName, QString jsonContent, QString shellContent,
                                       QWidget *parent)
    : QDialog(parent)
    , m_defaultBaseName(std::move(defaultBaseName))
    , m_jsonContent(std::move(jsonContent))
    , m_shellContent(std::move(shellContent))
{
    setObjectName(u"ExportFormatDialog"_s);
    setModal(true);
    resize(680, 560);

    auto *layout = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setProperty(AppTheme::dialogTitleProperty, true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    auto *close = new QPushButton(style()->standardIcon(QStyle::SP_TitleBarCloseButton), QString(), this);
    close->setObjectName(u"closeButton"_s);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    m_description->setFrameShape(QFrame::StyledPanel);
    m_description->setMargin(8);
    layout->addWidget(m_description);

    m_formatLabel = new QLabel(this);
    layout->addWidget(m_formatLabel);
    auto *cards = new QHBoxLayout;
    m_jsonCard = exportFormatCard(u"jsonCard"_s, this);
    m_jsonCard->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    m_shellCard = exportFormatCard(u"shellCard"_s, this);
    m_shellCard->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    cards->addWidget(m_jsonCard, 1);
    cards->addWidget(m_shellCard, 1);
    layout->addLayout(cards);
    // A click toggles the card by itself first, so clicking the chosen card would uncheck it.
    // setFormat runs refresh even for an unchanged format, which checks it again.
    connect(m_jsonCard, &QPushButton::clicked, this, [this] { setFormat(ExportFormat::json); });
    connect(m_shellCard, &QPushButton::clicked, this, [this] { setFormat(ExportFormat::shell); });

    m_fileNameLabel = new QLabel(this);
    layout->addWidget(m_fileNameLabel);
    auto *nameRow = new QHBoxLayout;
    // The field starts with the sanitised form of the default name, so the user sees a name in the
    // form the export will use.
    m_fileName = new QLineEdit(sanitizeExportBaseName(m_defaultBaseName), this);
    m_fileName->setObjectName(u"fileNameField"_s);
    m_fileName->setPlaceholderText(u"batch-job"_s);
    m_extension = new QLabel(this);
    m_extension->setObjectName(u"extensionLabel"_s);
    nameRow->addWidget(m_fileName, 1);
    nameRow->addWidget(m_extension);
    layout->addLayout(nameRow);
    // textEdited comes only from the user's typing, so the setText in normaliseFileName does not
    // call it again. textChanged comes from both, so refresh sees corrected names too.
    connect(m_fileName, &QLineEdit::textEdited, this, &ExportFormatDialog::normaliseFileName);
    connect(m_fileName, &QLineEdit::textChanged, this, &ExportFormatDialog::refresh);

    m_previewLabel = new QLabel(this);
    layout->addWidget(m_previewLabel);
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(u"previewText"_s);
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    applyBatchCodeColours(m_preview);
    layout->addWidget(m_preview, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_cancel->setFlat(true);
    m_export = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), this);
    m_export->setObjectName(u"exportButton"_s);
    m_export->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_export);
    layout->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, [this] {
        // The name is sanitised once more, with the default as the fallback, and stored before
        // accept(), so the request is already there when the caller learns that the dialog was
        // accepted.
        m_request = ExportRequest { m_format, sanitizeExportBaseName(m_fileName->text().trimmed(), m_defaultBaseName) };
        accept();
    });

    // Both need every widget above to exist. retranslate fills in the wording, and refresh sets
    // what depends on the format and the name.
    retranslate();
    refresh();
}

void ExportFormatDialog::setFormat(ExportFormat format)
{
    m_format = format;
    refresh();
}

void ExportFormatDialog::changeEvent(QEvent *event)
{
    // m_preview is null until the constructor has built the box, and a palette event may arrive
    // before that. The box has its own colours, so it needs them set again when the theme changes.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange && m_preview)
        applyBatchCodeColours(m_preview);
    QDialog::changeEvent(event);
}

void ExportFormatDialog::retranslate()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    setWindowTitle(l10n.batchExportBatchJob());
    m_title->setText(l10n.batchExportBatchJob());
    m_description->setText(l10n.batchExportDescription());
    m_formatLabel->setText(l10n.batchExportFormat());
    // Each card carries two lines, the title and below it the subtitle, both taken from the format
    // in the current language.
    const auto cardText = [&l10n](ExportFormat format) -> QString {
        return ExportFormatX::localizedTitle(format, l10n) + u"\n"_s + ExportFormatX::localizedSubtitle(format, l10n);
    };
    m_jsonCard->setText(cardText(ExportFormat::json));
    m_shellCard->setText(cardText(ExportFormat::shell));
    m_fileNameLabel->setText(l10n.batchFileNameLabel());
    m_previewLabel->setText(l10n.batchExportPreview());
    m_cancel->setText(l10n.cancel());
    m_export->setText(l10n.batchExportFile());
}

// Typing keeps the field a valid base name at every key: upper case is lowered, a separator at the end
// goes at once, and an emptied field takes the default back.
void ExportFormatDialog::normaliseFileName(const QString &text)
{
    // Typing "Backup" gives "backup", which differs, so the field is rewritten and the cursor goes
    // behind the last character. Text that is already valid is not touched, so the cursor stays
    // where the user is editing.
    const QString sanitised = sanitizeExportBaseName(text, m_defaultBaseName);
    if (sanitised != text) {
        m_fileName->setText(sanitised);
        m_fileName->setCursorPosition(int(sanitised.size()));
    }
}

void ExportFormatDialog::refresh()
{
    m_jsonCard->setChecked(m_format == ExportFormat::json);
    m_shellCard->setChecked(m_format == ExportFormat::shell);
    // The extension is only shown beside the field; the request holds the name without it and the
    // format separately.
    m_extension->setText(u"."_s + ExportFormatX::extension(m_format));
    const QString &content = m_format == ExportFormat::json ? m_jsonContent : m_shellContent;
    // refresh also runs on each change of the name, when the content is the same. Skipping the
    // reset keeps the preview's scroll position and selection while the user types.
    if (m_preview->toPlainText() != content)
        m_preview->setPlainText(content);
    // A blank name cannot be exported; the button comes back as soon as the field holds something
    // other than spaces.
    m_export->setEnabled(!m_fileName->text().trimmed().isEmpty());
}
