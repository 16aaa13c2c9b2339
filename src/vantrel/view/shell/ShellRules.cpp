/*
 * Pure functions behind the main window that turn stored settings and screen geometry into
 * numbers, text and menu items, keeping no state between calls. A window's placement makes a round
 * trip: displayConfigurationId gives the key for the present screens, placementValue the text
 * stored under it, and parseWindowInfo with fitPlacement turns that text back into a rectangle on
 * a screen. trayMenu returns a tree of plain data whose keys ShellTray takes apart on a click, so
 * a key prefix has to change in both places.
 */
#include "view/shell/ShellRules.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace shellrules {

int panelCountFromStored(const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return 2;
    bool ok = false;
    const int count = stored.toInt(&ok);
    // Text that is no number counts as absent. A stored 0 or -3 gives 1 and a stored 7 gives 2, so
    // callers get 1 or 2 and nothing else.
    if (!ok)
        return 2;
    return count < 2 ? 1 : 2;
}

QString placementNumber(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Text in exponent form stays without ".0": "1e+20.0" would not match the pattern in
    // parseWindowInfo.
    if (std::isfinite(value) && value == std::trunc(value) && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

QString displayConfigurationId(const QList<QRectF> &visibleAreas)
{
    QString key = u"display-config"_s;
    for (const QRectF &area : visibleAreas) {
        if (area.isNull() || !area.isValid())
            continue;
        // One screen at 0, 0 of 1920 x 1080 gives "display-config-0.0-0.0-1920.0-1080.0". The
        // areas are taken in the order given, so the same screens listed in another order make
        // another key.
        key += u"-"_s + placementNumber(area.x()) + u"-"_s + placementNumber(area.y()) + u"-"_s
            + placementNumber(area.width()) + u"-"_s + placementNumber(area.height());
    }
    return key;
}

QString placementValue(const QRectF &geometry, const QSizeF &room)
{
    double width = std::max(geometry.width(), 1024.0);
    double height = std::max(geometry.height(), 768.0);
    if (room.isValid() && !room.isEmpty()) {
        // Only the raise is capped by the room, the window's own size is never reduced: 900 x 600
        // in a room of 1000 x 700 is stored as 1000 x 700, while a width of 1100 in that room
        // stays 1100.
        width = std::max(geometry.width(), std::min(width, room.width()));
        height = std::max(geometry.height(), std::min(height, room.height()));
    }
    return placementNumber(geometry.x()) + u"-"_s + placementNumber(geometry.y()) + u"-"_s + placementNumber(width)
        + u"-"_s + placementNumber(height);
}

QRect fitPlacement(const QRectF &placement, const QRect &area)
{
    const QRect wanted = placement.toRect();
    if (!area.isValid())
        return wanted;
    // The size is cut first, which keeps the upper bound of both clamps at or above the lower one,
    // as std::clamp requires. On an area at 0, 0 of 1920 x 1040, a 1024 x 768 window at 1500, -30
    // moves to 896, 0.
    const QSize size = wanted.size().boundedTo(area.size());
    const int x = std::clamp(wanted.x(), area.x(), area.x() + area.width() - size.width());
    const int y = std::clamp(wanted.y(), area.y(), area.y() + area.height() - size.height());
    return QRect(QPoint(x, y), size);
}

std::optional<QRectF> parseWindowInfo(const QString &value)
{
    // Four numbers joined by "-", each with an optional sign of its own.
    static const QRegularExpression form(uR"(^([-+]?[0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?)-)"
                                         uR"(([-+]?[0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?)-)"
                                         uR"(([-+]?[0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?)-)"
                                         uR"(([-+]?[0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?)$)"_s);
    // The "-" is both separator and sign. Each number takes at most one sign, so in
    // "-8.0--30.0-1024.0-768.0" the first dash after 8.0 separates and the second belongs to
    // -30.0.
    const QRegularExpressionMatch match = form.match(value.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = match.captured(i + 1).toDouble(&ok);
        // The pattern also lets through numbers too large for a double, such as 1e999; they are
        // refused here.
        if (!ok || !std::isfinite(numbers[i]))
            return std::nullopt;
    }
    // A position may be negative, a size may not be, nor zero.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString capitalizeFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QList<TrayItem> trayMenu(const TrayLabels &labels, const QStringList &remoteNames, const QList<TrayMount> &mounts)
{
    using Kind = TrayItem::Kind;
    const TrayItem separator { {}, Kind::separator, {}, {}, false, {} };
    QList<TrayItem> menu;
    menu << TrayItem { u"show-window"_s, Kind::normal, labels.showWindow, {}, false, {} } << separator;

    TrayItem open { u"open-remote"_s, Kind::submenu, u"Open"_s, {}, false, {} };
    for (const QString &name : remoteNames)
        open.children << TrayItem { u"open-remote-"_s + name, Kind::normal, name, {}, false, {} };
    // Without remotes the submenu is still added, with nothing in it.
    menu << open;

    TrayItem mount { u"mount-remote"_s, Kind::submenu, u"Mount"_s, {}, false, {} };
    for (const TrayMount &saved : mounts) {
        if (saved.remoteName.isEmpty() || saved.mountPoint.isEmpty())
            continue;
        // The id ends the key, so mount 7 becomes "mount-remote-7". Being a number, it cannot
        // collide with the "unmount-all" and "new-mount" endings below.
        mount.children << TrayItem { u"mount-remote-"_s + QString::number(saved.id),
                                     Kind::checkbox,
                                     saved.remoteName + u":"_s + saved.remotePath + u" ("_s + saved.mountPoint + u")"_s,
                                     u":/assets/images/local.png"_s,
                                     saved.mounted,
                                     {} };
    }
    // Has to be tested before New mount is appended; after that the list is never empty and
    // Unmount all would appear without any mount.
    if (!mount.children.isEmpty())
        mount.children << separator
                       << TrayItem { u"mount-remote-unmount-all"_s, Kind::normal, labels.unmountAll, {}, false, {} };
    mount.children << TrayItem { u"mount-remote-new-mount"_s, Kind::normal, labels.newMount, {}, false, {} };
    menu << mount << separator << TrayItem { u"exit-app"_s, Kind::normal, labels.exit, {}, false, {} };
    return menu;
}

} // namespace shellrules

namespace shellrules {
double nextInfoViewHeight(double height, double dy, double windowHeight)
{
    // Both stops look at the height before the step. In a window 800 high, a panel at 390 dragged
    // up by 100 reaches 490, and from there further upward steps are refused.
    if (height <= 110 && dy > 0)
        return height;
    if (height >= windowHeight - 400 && dy < 0)
        return height;
    // In a window lower than 300 the upper bound would fall below 100 and break std::clamp's
    // precondition, so it is held at 100.
    const double upper = std::max(100.0, windowHeight - 200);
    return std::clamp(height - dy, 100.0, upper);
}
} // namespace shellrules

namespace shellrules {
QString connectionLineText(const QString &connectedTo, const QString &rcloneVersion, const QString &address,
                           const QString &os)
{
    QString line = connectedTo + u" rclone"_s;
    if (!rcloneVersion.trimmed().isEmpty())
        line += u' ' + rcloneVersion.trimmed();
    // The known parts are collected before joining, so a missing one leaves no stray comma: with
    // only the system known the line ends in "(linux)".
    QStringList place;
    for (const QString &part : { address, os }) {
        if (!part.trimmed().isEmpty())
            place << part.trimmed();
    }
    if (!place.isEmpty())
        line += u" ("_s + place.join(u", "_s) + u')';
    return line;
}
} // namespace shellrules
