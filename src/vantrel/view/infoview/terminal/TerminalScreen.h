#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <deque>

struct VTerm;
struct VTermScreen;

// One character cell as the terminal shows it.
struct TerminalCell
{
    enum Flag : quint8 {
        bold = 1,
        italic = 2,
        underline = 4,
        reverse = 8,
        defaultForeground = 16,
        defaultBackground = 32,
        wide = 64,
    };
    char32_t character = 0; // 0: blank
    QRgb foreground = 0;
    QRgb background = 0;
    quint8 flags = defaultForeground | defaultBackground;
};
using TerminalLine = QList<TerminalCell>;

// The terminal's screen model: libvterm reads the program's output (control sequences included) into
// a grid of cells; lines that scroll off the top are kept, at most scrollbackLimit of them. Keys and
// pasted text are turned into the bytes the program expects and handed out through input().
// Lines are numbered from the oldest kept line: the visible screen is the last rows() of them.
// UI thread only.
class TerminalScreen : public QObject
{
    Q_OBJECT

public:
    static constexpr int scrollbackLimit = 10000;

    explicit TerminalScreen(int rows = 24, int columns = 80, QObject *parent = nullptr);
    ~TerminalScreen() override;

    // Output of the program (UTF-8 with control sequences).
    void write(const QByteArray &bytes);
    void resize(int rows, int columns);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int scrollbackCount() const { return int(m_scrollback.size()); }
    int lineCount() const { return scrollbackCount() + m_rows; }
    TerminalLine line(int index) const;
    // The line's text, without its trailing blanks unless they are asked for.
    QString lineText(int index, bool keepTrailingBlanks = false) const;
    // The cursor: x is its column, y its row on the visible screen.
    QPoint cursor() const { return m_cursor; }
    bool cursorVisible() const { return m_cursorVisible; }
    // The text from one cell to another (x column, y line number), both included, in reading order;
    // lines are joined by line breaks and lose their trailing blanks.
    QString text(QPoint from, QPoint to) const;
    // Everything kept: the scroll-back and the screen, without the empty lines at the end.
    QString allText() const;

    // A key as typed (Qt's key code, its modifiers and its text).
    void sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    // Text pasted by the user, marked as a paste when the program asked for that.
    void paste(const QString &text);

Q_SIGNALS:
    void changed();
    // Bytes for the program.
    void input(const QByteArray &bytes);

private:
    TerminalLine screenLine(int row) const;

    VTerm *m_vterm = nullptr;
    VTermScreen *m_screen = nullptr;
    int m_rows;
    int m_columns;
    QPoint m_cursor;
    bool m_cursorVisible = true;
    std::deque<TerminalLine> m_scrollback;
    friend struct TerminalScreenCallbacks;
};
