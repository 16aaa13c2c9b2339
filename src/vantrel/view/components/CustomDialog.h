#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QPointer>

#include <optional>

class QAbstractButton;
class QLabel;
class QLayout;
class QScreen;

// The standard frame of the application's dialogs: a title, a content view and a row of actions (the
// buttons, right-aligned, in the given order) on the theme's surface, with corners of radius 10 and a
// 1-pixel border in primary. Frameless: it stays where it opens (a DraggableDialog can be moved).
//
// The title text style is size 25 in on-secondary (titleLabel() makes such a label), the content's
// text is on-surface. The content is padded 28 on the left and the right and by the vertical padding
// (25 unless given) at the top and the bottom.
//
// Open it through dialogseam::openAndWait (view/components/DialogSeam.h), never with exec(). A
// dismissible dialog closes (rejected) when the user leaves it from outside (Escape); one that is not
// closes only through its own buttons.
class CustomDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int defaultVerticalPadding = 25;
    static constexpr int horizontalPadding = 28;
    static constexpr int cornerRadius = 10;

    // Takes over title, content and actions (each may be null).
    CustomDialog(QWidget *title, QWidget *content, const QList<QWidget *> &actions,
                 std::optional<int> verticalPadding = std::nullopt, QWidget *parent = nullptr);

    // A title label in the dialog title style (size 25, on-secondary), plain text.
    static QLabel *titleLabel(const QString &text, QWidget *parent = nullptr);
    // A content label in on-secondary, plain text (outside texts are never read as rich text), wrapped.
    static QLabel *messageLabel(const QString &text, QWidget *parent = nullptr);

    QWidget *titleWidget() const { return m_title; }
    QWidget *contentWidget() const { return m_content; }
    QList<QWidget *> actionWidgets() const { return m_actions; }
    // The padding around the content: 28 left and right, the vertical padding top and bottom.
    void setContentPadding(const QMargins &padding);

    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    // Seen by tests: whether a tap beside the dialog closes it; test mode shows no dialog to tap beside.
    bool isDismissible() const { return m_dismissible; }
    // Escape clicks the first of these buttons that shows and is enabled (a run's Cancel while it runs, its
    // Close after), so that it does what the dialog's own buttons do; with none of them at hand it does
    // nothing.
    void setEscapeButtons(const QList<QAbstractButton *> &buttons);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_title = nullptr;
    QWidget *m_content = nullptr;
    QList<QWidget *> m_actions;
    QMargins m_contentPadding;
    QLayout *m_contentArea = nullptr;
    bool m_dismissible = true;
    QList<QPointer<QAbstractButton>> m_escapeButtons;
};

// Sets up a dialog as one of the frameless, rounded dialogs of the application (CustomDialog and the
// shared dialogs): no window frame, transparent outside its painted shape, modal.
void makeFramelessDialog(QDialog *dialog);
// Where a window wanted at the rect goes so that it lies on the screen's free area: moved in as far as
// needed, its top left corner kept on the screen where it is larger than the screen.
QPoint placeOnScreen(const QRect &wanted, const QScreen *screen);
// The room a dialog has on the screen of the context (the primary screen without one): the screen's free
// area less a margin of 20 px on each side.
QSize dialogRoom(const QWidget *context);
// Paints the rounded body of such a dialog: background fill, corner radius, optional border.
void paintDialogBody(QWidget *dialog, const QColor &fill, int radius, const QColor &border);
