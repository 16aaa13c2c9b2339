/*
 * Feeds a program's output to libvterm, reads back the resulting cells, and turns keys and pasted
 * text into bytes for the program. While libvterm works it calls TerminalScreenCallbacks, whose
 * functions record the cursor, move lines into and out of the scroll-back and pass bytes on
 * through input(). That struct stands outside the unnamed namespaces so that the friend
 * declaration can find it. Readers pull cells on demand: line() picks a kept line or a live row,
 * and the text methods build on it.
 */
#include "view/infoview/terminal/TerminalScreen.h"

#include <vterm.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Takes the first code point of a cell. The marker -1, which libvterm puts in the right half of a
// double-width character, becomes 0.
TerminalCell convertCell(VTermScreen *screen, const VTermScreenCell &cell)
{
    TerminalCell result;
    result.character = cell.chars[0] == uint32_t(-1) ? 0 : char32_t(cell.chars[0]);
    // A new TerminalCell starts with both default-colour flags set, so a coloured cell would still
    // count as default without this. Bold red on the default background ends as 1 | 32 = 33.
    result.flags = 0;
    if (cell.attrs.bold)
        result.flags |= TerminalCell::bold;
    if (cell.attrs.italic)
        result.flags |= TerminalCell::italic;
    if (cell.attrs.underline)
        result.flags |= TerminalCell::underline;
    if (cell.attrs.reverse)
        result.flags |= TerminalCell::reverse;
    if (cell.width > 1)
        result.flags |= TerminalCell::wide;
    // Copies, because the conversion below rewrites the colour in place. A default colour gets a
    // flag and no RGB value, so the painter chooses the shade.
    VTermColor foreground = cell.fg;
    VTermColor background = cell.bg;
    if (VTERM_COLOR_IS_DEFAULT_FG(&foreground)) {
        result.flags |= TerminalCell::defaultForeground;
    } else {
        vterm_screen_convert_color_to_rgb(screen, &foreground);
        result.foreground = qRgb(foreground.rgb.red, foreground.rgb.green, foreground.rgb.blue);
    }
    if (VTERM_COLOR_IS_DEFAULT_BG(&background)) {
        result.flags |= TerminalCell::defaultBackground;
    } else {
        vterm_screen_convert_color_to_rgb(screen, &background);
        result.background = qRgb(background.rgb.red, background.rgb.green, background.rgb.blue);
    }
    return result;
}

} // namespace

// libvterm's callbacks, with the screen model as their user data.
struct TerminalScreenCallbacks
{
    static int damage(VTermRect, void *) { return 1; }

    static int moveCursor(VTermPos position, VTermPos, int visible, void *user)
    {
        auto *self = static_cast<TerminalScreen *>(user);
        self->m_cursor = QPoint(position.col, position.row);
        self->m_cursorVisible = visible != 0;
        return 1;
    }

    // Answering 1 also for the properties not used here matters: libvterm keeps a new property
    // value only when the callback accepts it.
    static int setTermProp(VTermProp property, VTermValue *value, void *user)
    {
        if (property == VTERM_PROP_CURSORVISIBLE)
            static_cast<TerminalScreen *>(user)->m_cursorVisible = value->boolean != 0;
        return 1;
    }

    static int pushLine(int columns, const VTermScreenCell *cells, void *user)
    {
        auto *self = static_cast<TerminalScreen *>(user);
        TerminalLine line;
        line.reserve(columns);
        for (int i = 0; i < columns; ++i)
            line << convertCell(self->m_screen, cells[i]);
        // Blank cells at the end take room in every kept line and show nothing.
        while (!line.isEmpty() && line.last().character == 0 && (line.last().flags & TerminalCell::defaultBackground))
            line.removeLast();
        self->m_scrollback.push_back(std::move(line));
        while (self->m_scrollback.size() > size_t(TerminalScreen::scrollbackLimit))
            self->m_scrollback.pop_front();
        return 1;
    }

    // Gives the newest kept line back when the screen grows, and answers 0 when none is left.
    // pushLine() trimmed the line, so columns past its end become blanks; cells beyond `columns`
    // are dropped if the screen is narrower now.
    static int popLine(int columns, VTermScreenCell *cells, void *user)
    {
        auto *self = static_cast<TerminalScreen *>(user);
        if (self->m_scrollback.empty())
            return 0;
        const TerminalLine line = std::move(self->m_scrollback.back());
        self->m_scrollback.pop_back();
        for (int i = 0; i < columns; ++i) {
            VTermScreenCell &cell = cells[i];
            cell = VTermScreenCell {};
            cell.width = 1;
            // The default flag goes on after the indexed colour, since each vterm_color call
            // overwrites the type; the RGB calls below clear the flag that way.
            vterm_color_indexed(&cell.fg, 7);
            cell.fg.type |= VTERM_COLOR_DEFAULT_FG;
            vterm_color_indexed(&cell.bg, 0);
            cell.bg.type |= VTERM_COLOR_DEFAULT_BG;
            if (i < line.size()) {
                const TerminalCell &kept = line.at(i);
                cell.chars[0] = kept.character;
                cell.attrs.bold = (kept.flags & TerminalCell::bold) ? 1 : 0;
                cell.attrs.italic = (kept.flags & TerminalCell::italic) ? 1 : 0;
                cell.attrs.underline = (kept.flags & TerminalCell::underline) ? 1 : 0;
                cell.attrs.reverse = (kept.flags & TerminalCell::reverse) ? 1 : 0;
                if (!(kept.flags & TerminalCell::defaultForeground))
                    vterm_color_rgb(&cell.fg, qRed(kept.foreground), qGreen(kept.foreground), qBlue(kept.foreground));
                if (!(kept.flags & TerminalCell::defaultBackground))
                    vterm_color_rgb(&cell.bg, qRed(kept.background), qGreen(kept.background), qBlue(kept.background));
            }
        }
        return 1;
    }

    static void output(const char *bytes, size_t length, void *user)
    {
        Q_EMIT static_cast<TerminalScreen *>(user)->input(QByteArray(bytes, qsizetype(length)));
    }
};

namespace {

// The entries follow the member order of VTermScreenCallbacks; the null ones are events not
// handled here. libvterm keeps the pointer to this table, so it must outlive each VTerm.
const VTermScreenCallbacks screenCallbacks {
    &TerminalScreenCallbacks::damage,
    nullptr,
    &TerminalScreenCallbacks::moveCursor,
    &TerminalScreenCallbacks::setTermProp,
    nullptr,
    nullptr,
    &TerminalScreenCallbacks::pushLine,
    &TerminalScreenCallbacks::popLine,
};

VTermModifier modifiersOf(Qt::KeyboardModifiers modifiers)
{
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return VTermModifier(result);
}

// Answers VTERM_KEY_NONE for keys that are to be sent as text. Backtab is Tab here, and sendKey()
// adds the Shift that tells them apart; F5 gives function key 5.
VTermKey vtermKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return VTERM_KEY_NONE;
}

} // namespace

// Sizes below 1 are raised to 1. The reset comes last because it picks the character decoding from
// the UTF-8 mode and reports the initial state through the callbacks.
TerminalScreen::TerminalScreen(int rows, int columns, QObject *parent)
    : QObject(parent)
    , m_rows(std::max(rows, 1))
    , m_columns(std::max(columns, 1))
{
    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &TerminalScreenCallbacks::output, this);
    m_screen = vterm_obtain_screen(m_vterm);
    vterm_screen_set_callbacks(m_screen, &screenCallbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vterm);
}

// The callbacks run during these calls, so cursor and scroll-back are up to date when changed() is
// emitted. Replies to the program's queries leave through input() meanwhile.
void TerminalScreen::write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    vterm_input_write(m_vterm, bytes.constData(), size_t(bytes.size()));
    vterm_screen_flush_damage(m_screen);
    Q_EMIT changed();
}

void TerminalScreen::resize(int rows, int columns)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    if (rows == m_rows && columns == m_columns)
        return;
    m_rows = rows;
    m_columns = columns;
    vterm_set_size(m_vterm, rows, columns);
    vterm_screen_flush_damage(m_screen);
    Q_EMIT changed();
}

TerminalLine TerminalScreen::screenLine(int row) const
{
    TerminalLine line;
    line.reserve(m_columns);
    for (int col = 0; col < m_columns; ++col) {
        VTermScreenCell cell;
        if (vterm_screen_get_cell(m_screen, VTermPos { row, col }, &cell))
            line << convertCell(m_screen, cell);
        else
            line << TerminalCell {};
    }
    return line;
}

TerminalLine TerminalScreen::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    if (index < scrollbackCount())
        return m_scrollback.at(size_t(index));
    return screenLine(index - scrollbackCount());
}

QString TerminalScreen::lineText(int index, bool keepTrailingBlanks) const
{
    QString text;
    const TerminalLine cells = line(index);
    bool afterWide = false;
    for (const TerminalCell &cell : cells) {
        // The cell after a double-width character is its right half.
        if (afterWide && cell.character == 0) {
            afterWide = false;
            continue;
        }
        afterWide = cell.flags & TerminalCell::wide;
        if (cell.character == 0)
            text += u' ';
        else
            text += QString::fromUcs4(&cell.character, 1);
    }
    while (!keepTrailingBlanks && text.endsWith(u' '))
        text.chop(1);
    return text;
}

// Puts the ends in reading order first, then clips the line numbers. `end` is exclusive: x 3 to x
// 6 on one line gives start 3 and end 7, so mid(3, 4). A start past the text gives an empty piece,
// which still counts as a line.
QString TerminalScreen::text(QPoint from, QPoint to) const
{
    if (to.y() < from.y() || (to.y() == from.y() && to.x() < from.x()))
        std::swap(from, to);
    QStringList lines;
    for (int index = std::max(from.y(), 0); index <= std::min(to.y(), lineCount() - 1); ++index) {
        const QString full = lineText(index);
        const int start = index == from.y() ? from.x() : 0;
        const int end = index == to.y() ? to.x() + 1 : int(full.size());
        QString piece = start < full.size() ? full.mid(start, std::max(0, end - start)) : QString();
        while (piece.endsWith(u' '))
            piece.chop(1);
        lines << piece;
    }
    return lines.join(u'\n');
}

QString TerminalScreen::allText() const
{
    QStringList lines;
    for (int index = 0; index < lineCount(); ++index)
        lines << lineText(index);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

// Tries three ways in turn: keys libvterm knows by name, Control with a printable key, then the
// typed text. The first two return, so the text is not sent as well.
void TerminalScreen::sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    const VTermModifier mod = modifiersOf(modifiers);
    if (const VTermKey special = vtermKey(key); special != VTERM_KEY_NONE) {
        vterm_keyboard_key(m_vterm, special, key == Qt::Key_Backtab ? VTermModifier(mod | VTERM_MOD_SHIFT) : mod);
        return;
    }
    // Control with a letter or one of the usual punctuation keys: the control character.
    if ((modifiers & Qt::ControlModifier) && key >= 0x20 && key < 0x7f) {
        // Qt reports letters as upper-case codes: Ctrl+C comes as 0x43, is lowered to 'c', 0x63,
        // and goes out as byte 0x03.
        vterm_keyboard_unichar(m_vterm, uint32_t(QChar(key).toLower().unicode()), mod);
        return;
    }
    for (const char32_t codePoint : text.toUcs4()) {
        if (codePoint < 0x20 || codePoint == 0x7f) {
            const char byte = char(codePoint);
            Q_EMIT input(QByteArray(&byte, 1));
            continue;
        }
        // The text already holds the effect of Shift (Shift and A give "A"), so Shift is taken out
        // of the modifiers.
        vterm_keyboard_unichar(m_vterm, uint32_t(codePoint), VTermModifier(mod & ~VTERM_MOD_SHIFT));
    }
}

// libvterm sends the two markers through output(), and only if the program turned bracketed paste
// on. The text must therefore be emitted between the two calls.
void TerminalScreen::paste(const QString &text)
{
    vterm_keyboard_start_paste(m_vterm);
    Q_EMIT input(text.toUtf8());
    vterm_keyboard_end_paste(m_vterm);
}
