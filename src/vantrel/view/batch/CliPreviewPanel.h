#pragma once

#include "controller/batch/BatchEditorStep.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QToolButton;

// Light text on a dark box in both themes, as a terminal shows it; for the preview boxes of the batch
// views.
void applyBatchCodeColours(QPlainTextEdit *box);

// The workspace's rclone command-line preview under the step editor: a header that opens and closes
// the code box and copies the preview. The text follows every setSteps.
class CliPreviewPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CliPreviewPanel(QWidget *parent = nullptr);

    void setSteps(const QList<BatchEditorStep> &steps);
    QString previewText() const { return m_text; }
    void setExpanded(bool expanded);
    // Puts the preview on the clipboard (also while closed) and reports it.
    void copyCli();
    // The workspace's toast; without one the copy is silent.
    std::function<void(const QString &)> showSnack;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void applyCodeColours();

    QString m_text;
    bool m_expanded = false;
    QToolButton *m_header = nullptr;
    QToolButton *m_copy = nullptr;
    QPlainTextEdit *m_code = nullptr;
};
