#pragma once

#include <QDialog>

class QWidget;

// The about dialog: the application's banner and version, the maker's notice, and links to the licences
// of what the application ships or is built on (rclone, Qt, Twemoji) and to its own licence agreement.
// "About Rclone" and "About Qt" open inner dialogs over it; the other links open web pages through
// launchURL. Every dialog here is one of the application's frameless dialogs and opens through the
// dialog seam. Object names for tests: "aboutDialog" with "aboutBanner", "aboutVersion",
// "aboutRcloneLink", "aboutToolkitLink", "aboutTwemojiLink", "eulaLink", "closeButton", "closeIcon";
// "aboutRcloneDialog" with "rcloneHomePage" (a rich-text label), "closeButton"; "aboutToolkitDialog"
// with "toolkitDocs", "viewLicenses", "closeButton". UI thread only.
class VantrelAboutDialog
{
public:
    VantrelAboutDialog() = delete;

    static constexpr int mainWidth = 450;
    static constexpr int rcloneWidth = 700;
    static constexpr int toolkitWidth = 600;

    // Opens the main dialog, modal over the context; Escape, the close icon and Close close it. Returns
    // at once.
    static void showAboutDialog(QWidget *context);

    // The dialogs, made but not opened (the caller owns them).
    static QDialog *buildMainAboutDialog(QWidget *parent);
    static QDialog *buildAboutRcloneDialog(QWidget *parent);
    static QDialog *buildAboutToolkitDialog(QWidget *parent);
};
