#pragma once

#include "controller/batch/BatchFile.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What the export dialog answers: the chosen format and the sanitised file name without extension.
struct ExportRequest
{
    ExportFormat format = ExportFormat::json;
    QString fileName;
};

// The batch export's choice of format and file name with a preview of the text each format writes. The
// two texts are made before it opens; it follows no later edit. Accepted with a request, rejected without.
class ExportFormatDialog : public QDialog
{
    Q_OBJECT

public:
    ExportFormatDialog(QString defaultBaseName, QString jsonContent, QString shellContent, QWidget *parent = nullptr);

    ExportFormat format() const { return m_format; }
    void setFormat(ExportFormat format);
    // The request of the last Export press; none until then.
    std::optional<ExportRequest> request() const { return m_request; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void normaliseFileName(const QString &text);
    void refresh();

    const QString m_defaultBaseName;
    const QString m_jsonContent;
    const QString m_shellContent;
    ExportFormat m_format = ExportFormat::json;
    std::optional<ExportRequest> m_request;

    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_formatLabel = nullptr;
    QPushButton *m_jsonCard = nullptr;
    QPushButton *m_shellCard = nullptr;
    QLabel *m_fileNameLabel = nullptr;
    QLineEdit *m_fileName = nullptr;
    QLabel *m_extension = nullptr;
    QLabel *m_previewLabel = nullptr;
    QPlainTextEdit *m_preview = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_export = nullptr;
};
