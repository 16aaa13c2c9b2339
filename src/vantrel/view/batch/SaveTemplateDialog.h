#pragma once

#include "controller/batch/BatchTemplate.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Save as Template": a name, a description and a risk for a new user template. Accepted on Save; the
// caller refuses an empty name. The risk belongs to the template, not to the workspace.
class SaveTemplateDialog : public QDialog
{
    Q_OBJECT

public:
    SaveTemplateDialog(const QString &name, const QString &description, TemplateRisk risk, QWidget *parent = nullptr);

    QString name() const;
    QString description() const;
    TemplateRisk risk() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QLabel *m_title = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_riskLabel = nullptr;
    QComboBox *m_risk = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};
