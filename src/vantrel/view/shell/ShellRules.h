#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <optional>

// The plain rules of the main window shell, kept apart from the widgets so that they are tested
// without a window: the panel count, the window placement's key and value, the byte counts of the
// job details and the tray menu's items.
namespace shellrules {

// The stored "panelCount" read back: absent means 2, below 2 gives 1, anything else 2.
int panelCountFromStored(const QVariant &stored);

// A placement number in its stored form: the shortest decimal text that reads back as the same
// value, with ".0" on whole numbers (1920 gives "1920.0", -8 gives "-8.0").
QString placementNumber(double value);
// "display-config" and, per display that reports a visible area, "-" and x, y, width, height.
QString displayConfigurationId(const QList<QRectF> &visibleAreas);
// x, y, width and height joined by "-", the size raised to at least 1024 x 768 but never past the room (the free
// area of the window's screen, when given): a window that fits a small screen is stored as it is.
QString placementValue(const QRectF &geometry, const QSizeF &room = QSizeF());
// Where a stored placement goes on a screen's free area: its size cut to the area, then moved in as far as needed
// to lie wholly inside it. A placement stored before (by a larger window, or on another scale) never reaches past
// the screen's edges.
QRect fitPlacement(const QRectF &placement, const QRect &area);
// A stored placement read back, or none when it is not four numbers. Signed: a window left of or
// above the primary display is stored as "-8.0--30.0-1024.0-768.0" and reads back as such.
std::optional<QRectF> parseWindowInfo(const QString &value);

// The text with its first character in upper case.
QString capitalizeFirst(const QString &text);

// One item of the tray's context menu.
struct TrayItem
{
    enum class Kind { normal, checkbox, separator, submenu };
    QString key;
    Kind kind = Kind::normal;
    QString label;
    QString icon;
    bool checked = false;
    QList<TrayItem> children;

    bool operator==(const TrayItem &other) const = default;
};

// What a saved mount contributes to the tray menu.
struct TrayMount
{
    qint64 id = 0;
    QString remoteName;
    QString remotePath;
    QString mountPoint;
    bool mounted = false;
};

struct TrayLabels
{
    QString showWindow;
    QString exit;
    QString unmountAll;
    QString newMount;
};

// Show Window, a separator, "Open" (one item per remote), "Mount" (a check box per mount with a
// remote name and a mount point, then a separator and Unmount all when there is one, always New
// mount), a separator, Exit.
QList<TrayItem> trayMenu(const TrayLabels &labels, const QStringList &remoteNames, const QList<TrayMount> &mounts);

} // namespace shellrules

namespace shellrules {
// The information panel's height after one drag step of dy (downwards positive) in a window H high:
// unchanged when already at 110 or less and dragged down, or at H - 400 or more and dragged up;
// otherwise height - dy within [100, H - 200].
double nextInfoViewHeight(double height, double dy, double windowHeight);
} // namespace shellrules

namespace shellrules {
// The status bar's connection line: the words "Connected to", " rclone " and the version, then the address and
// the operating system in brackets, separated by ", ". A part not known (a version or system the rclone has not
// reported yet) is left out with its separator; the brackets go when neither address nor system is known.
QString connectionLineText(const QString &connectedTo, const QString &rcloneVersion, const QString &address,
                           const QString &os);
} // namespace shellrules
