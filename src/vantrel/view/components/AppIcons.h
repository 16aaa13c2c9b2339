#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The application's one-colour icons (assets/images/icons/<name>.svg), drawn in the colour a view asks
// for: "close", "warning", "calendar", "folder", "file_clip", "file_clip_outlined", "archive", "article",
// "pdf", "image", "audio", "video", "app_registration", "arrow_up", "arrow_down", "check",
// "visibility", "visibility_off", "restore", "arrow_circle_up", "chat_bubble", "check_circle", "cancel",
// "help", "delete", "terminal", "snowflake", "lock", "account_tree", and the menu bar's "menu_..." icons.
class AppIcons
{
public:
    AppIcons() = delete;

    // The icon at size x size logical pixels (sharp on high-density screens) in the colour; a null
    // pixmap for an unknown name.
    static QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString &name, const QColor &colour);
    // Any icon's pixmap redrawn in one colour (its shape kept through its alpha).
    static QPixmap tinted(const QIcon &icon, int size, const QColor &colour, qreal devicePixelRatio = 1.0);
    // The application's picture.
    static QPixmap appIcon(int size, qreal devicePixelRatio = 1.0);
};
