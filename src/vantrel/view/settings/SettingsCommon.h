#pragma once

#include "controller/connection/EmbeddedRcloneManager.h"
#include "model/SettingsState.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The building blocks every settings page is made of, so that the pages look alike. Texts are
// given by the page (from the catalogue); the blocks hold no setting themselves: a page puts the
// current value in and hears the user's change through a callback, never for a value it put in.
namespace SettingsCommon {

// A subtitle or description line: small body text in a mid grey.
QLabel *caption(const QString &text, QWidget *parent = nullptr);

// A heading inside a page (the label of a drop-down or a field).
QLabel *heading(const QString &text, QWidget *parent = nullptr);

// A vertically scrolling page whose scroll bar is always shown; the returned layout takes the rows.
QScrollArea *scrollingColumn(QWidget *parent, QVBoxLayout **layout);

// Logs a usage event through the connection controller's hook; nothing when none is installed.
void logUsageEvent(const QString &event);

// Restarts the embedded rclone with the state's settings behind the loading dialog, shows the outcome
// (Success or Error with rclone's message) and answers it.
QCoro::Task<RcloneStartResponse> handleProceedRestart(SettingsState state);

} // namespace SettingsCommon

// A full-width section box: a thin grey rounded border around the content, its title on the top
// border near the left edge (the border is interrupted by it), an optional "Beta" badge after the
// title, and an optional subtitle line under the box.
class TitledBorderContainer : public QWidget
{
    Q_OBJECT

public:
    TitledBorderContainer(QWidget *content, const QString &title, const QString &subtitle = {}, bool beta = false,
                          QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_box = nullptr;
    QWidget *m_titleStrip = nullptr;
    QLabel *m_title = nullptr;
};

// A compact row with the check box before its title and, under the title, the subtitle as a caption.
// Ticking calls onChanged with the new value; setChecked() from the page calls nothing.
class DenseCheckboxRow : public QWidget
{
    Q_OBJECT

public:
    DenseCheckboxRow(const QString &title, const QString &subtitle, bool value, std::function<void(bool)> onChanged,
                     QWidget *parent = nullptr);

    void setChecked(bool value);

private:
    QCheckBox *m_check = nullptr;
};

// A drop-down 300 px wide showing the current item, with the hint under it as a caption. Choosing an
// item calls onChanged with its text; setValue() from the page calls nothing. While disabled it shows
// its value and cannot be opened.
class DropdownFormField : public QWidget
{
    Q_OBJECT

public:
    DropdownFormField(const QString &hint, const QStringList &items, const QString &value,
                      std::function<void(QString)> onChanged, bool enabled = true, QWidget *parent = nullptr);

    QComboBox *comboBox() const { return m_combo; }
    void setValue(const QString &value);

private:
    QComboBox *m_combo = nullptr;
};

namespace SettingsCommon {
// A check box followed by its label, as narrow as its content (the job types of the transfer log).
QCheckBox *jobTypeCheckbox(const QString &label, bool value, std::function<void(bool)> onChanged,
                           QWidget *parent = nullptr);
} // namespace SettingsCommon
