/*
 * Shows the command line for a list of batch steps in a box that folds away under its header.
 * setSteps builds the text and keeps it in m_text, which both the box and the copy button use, so
 * copying does not depend on the box being open. The header button flips m_expanded through
 * setExpanded, and changes of language or palette refresh the labels or the box colours.
 */
#include "view/batch/CliPreviewPanel.h"

#include "controller/batch/BatchCommandLine.h"
#include "l10n/AppLocalizations.h"
#include "view/components/AppTheme.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

CliPreviewPanel::CliPreviewPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"CliPreviewPanel"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    m_header = new QToolButton(this);
    m_header->setObjectName(u"cliHeader"_s);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_copy = new QToolButton(this);
    m_copy->setObjectName(u"cliCopyButton"_s);
    m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copy->setAutoRaise(true);
    m_copy->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    header->addWidget(m_header, 1);
    header->addWidget(m_copy);
    layout->addLayout(header);
    m_code = new QPlainTextEdit(this);
    m_code->setObjectName(u"cliCode"_s);
    m_code->setReadOnly(true);
    m_code->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_code->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_code->setMaximumHeight(220);
    // Hidden to match m_expanded, which starts false; setExpanded returns early on an equal value
    // and would not correct a mismatch.
    m_code->setVisible(false);
    layout->addWidget(m_code);
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    connect(m_copy, &QToolButton::clicked, this, &CliPreviewPanel::copyCli);
    applyCodeColours();
    retranslate();
}

void CliPreviewPanel::setSteps(const QList<BatchEditorStep> &steps)
{
    m_text = BatchCommandLine::buildCliPreview(steps);
    // Setting the text again would reset the scroll position and the selection, so an unchanged
    // preview is left alone.
    if (m_code->toPlainText() != m_text)
        m_code->setPlainText(m_text);
}

void CliPreviewPanel::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_code->setVisible(expanded);
    // The header's arrow depends on m_expanded and is set in retranslate, so it has to run after
    // the flag changes.
    retranslate();
}

void CliPreviewPanel::copyCli()
{
    QGuiApplication::clipboard()->setText(m_text);
    if (showSnack)
        showSnack(u"CLI copied."_s);
}

void CliPreviewPanel::changeEvent(QEvent *event)
{
    // Colours set on the box explicitly do not follow the theme by themselves, so each palette
    // change applies them again. That changes only the child's palette and does not bring this
    // handler back in.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        applyCodeColours();
    QWidget::changeEvent(event);
}

void CliPreviewPanel::retranslate()
{
    const AppLocalizations &l10n = *AppLocalizations::of(this);
    m_header->setText(l10n.batchCliPreview());
    m_header->setIcon(style()->standardIcon(m_expanded ? QStyle::SP_ArrowDown : QStyle::SP_ArrowRight));
    m_copy->setText(l10n.copy());
}

void CliPreviewPanel::applyCodeColours()
{
    applyBatchCodeColours(m_code);
}

void applyBatchCodeColours(QPlainTextEdit *box)
{
    const AppTheme &theme = AppTheme::current();
    QPalette palette = box->palette();
    // The dark theme's background is already dark, while the light theme needs its inverse pair to
    // get a dark box. Base and text are taken from the same pair so that they stay readable
    // together.
    const QColor base = theme.isDark() ? theme.background : theme.inverseSurface;
    const QColor text = theme.isDark() ? theme.onBackground : theme.onInverseSurface;
    // All three groups are set, or the box would change colour when its window loses focus or the
    // box is disabled.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, text);
    }
    box->setPalette(palette);
}
