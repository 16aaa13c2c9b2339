#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QToolButton;

// An editable text row of the settings pages: a label, a text field with an outlined border and a
// description under it. Two shapes: the text row (free text or a password, with an eye button that
// shows and hides what was typed) and the location row (a path, with a browse button that picks a
// file or a folder, or an empty space of the same width).
//
// A typed change is reported when it is finished: after a 500 ms pause in typing (Commit::afterPause),
// and at once on Enter or when the field loses focus; flush() reports a pending change at once, which
// the page's owner calls before the row goes away (tab change, dialog close), so nothing typed is
// lost. A row in Commit::onFinish mode waits for Enter, focus loss or flush() and never reports a
// half-typed text after a pause. A path chosen with the browse button is reported at once. Each text
// is reported once; the page putting a value in (setValue) reports nothing. Enter finishes the field and
// goes no further: the dialog's buttons (Close, a page's restart) are not pressed by it. UI thread only.
class SettingTextRow : public QWidget
{
    Q_OBJECT

public:
    enum class Browse { none, file, folder };
    enum class Commit { afterPause, onFinish };

    struct Options
    {
        // Shown as given for a text row; a location row adds ":".
        QString label;
        QString description;
        QString initialText;
        bool password = false;
        bool location = false;
        Browse browse = Browse::none;
        Commit commit = Commit::afterPause;
        bool enabled = true;
        std::function<void(QString)> onChanged;
    };

    static constexpr int pauseMs = 500;

    explicit SettingTextRow(Options options, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_browse; }
    QToolButton *eyeButton() const { return m_eye; }
    QString text() const;
    // Whether a typed text waits to be reported.
    bool isPending() const { return m_pending; }
    // Reports a pending typed text now.
    void flush();
    // Puts the page's value in without reporting it; ignored while a typed text is pending.
    void setValue(const QString &text);
    // Puts the value in even over a pending text (a failed change put back).
    void resetValue(const QString &text);
    void setRowEnabled(bool enabled);
    void setBrowse(Browse browse);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onEdited();
    void report(const QString &text);
    QCoro::Task<> browse();
    void updateEyeIcon();

    Options m_options;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_browse = nullptr;
    QToolButton *m_eye = nullptr;
    QTimer m_pause;
    bool m_pending = false;
    bool m_passwordVisible = false;
    QString m_lastReported;
};
