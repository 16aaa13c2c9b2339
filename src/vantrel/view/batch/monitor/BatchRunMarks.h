#pragma once

#include <QColor>
#include <QWidget>

class BusyIndicator;
class QLabel;
class QScrollBar;
struct AppTheme;

// The colours the batch run views add to the theme: done (green) and changes ahead (orange), plus the
// outline that marks what has not happened yet.
QColor batchSuccessColour(const AppTheme &theme);
QColor batchWarningColour(const AppTheme &theme);
QColor batchOutlineColour(const AppTheme &theme);
QColor batchMutedTextColour(const AppTheme &theme);

// A plain-text label of the batch run windows at a pixel size (none: the font's own) and weight.
QLabel *batchRunLabel(const QString &text, int pixelSize, int weight, QWidget *parent);
// The colour of a label's (or a text view's) text.
void setBatchTextColour(QWidget *widget, const QColor &colour);
// Scrolls to target (kept within the bar's range) with an easing of its own.
void batchAnimateScroll(QScrollBar *bar, int target, int durationMs);

// A small round status mark of a batch step or run.
class BatchStatusMark : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { emptyCircle, spinner, checkCircle, error, warning, playCircle, skip };

    explicit BatchStatusMark(int size, QWidget *parent = nullptr);
    void setMark(Kind kind, const QColor &colour);
    Kind kind() const { return m_kind; }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind = Kind::emptyCircle;
    QColor m_colour;
    BusyIndicator *m_spinner = nullptr;
};

// A rounded panel painted in the colours it is given: a tinted row, a badge, the selected tile.
class BatchTintedFrame : public QWidget
{
    Q_OBJECT

public:
    explicit BatchTintedFrame(QWidget *parent = nullptr);
    // An invalid colour paints nothing of that part; leftBar draws a 3-wide bar along the left edge.
    void setColours(const QColor &fill, const QColor &border, const QColor &leftBar = QColor());
    void setRadius(int radius);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    QColor m_leftBar;
    int m_radius = 8;
};
