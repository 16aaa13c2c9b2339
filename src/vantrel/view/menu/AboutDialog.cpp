/*
 * Builds the application's About dialog and the two smaller dialogs reached from it, one on the
 * bundled rclone binary and one on the UI toolkit. Each builder fills a content widget and hands
 * it to an AboutFrame as its last step, because that hand-over measures the content and fixes the
 * dialog's height. The builders only construct; openInner shows a dialog, waits for it in a
 * coroutine and deletes it afterwards. Links either open another dialog over the main one or
 * launch an address, some of them logging a usage event first. Text and link colours are taken
 * from the theme while building, so an open dialog keeps the ones it was built with.
 */
#include "view/menu/AboutDialog.h"

#include "controller/UsageDataCollector.h"
#include "l10n/AppLocalizations.h"
#include "util/Global.h"
#include "view/components/AppIcons.h"
#include "view/components/AppTheme.h"
#include "view/components/CustomDialog.h"
#include "view/components/DialogSeam.h"
#include "view/components/ProductLinks.h"
#include "view/components/ReadableColour.h"
#include "view/components/UrlLauncher.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// These strings have static storage, so click handlers that run long after a builder has returned
// can use them without capturing them.
const QString rcloneDownloads = u"https://rclone.org/downloads/"_s;
const QString rcloneAuthor = u"https://www.craig-wood.com/nick/"_s;
const QString twemojiLicence = u"https://github.com/twitter/twemoji/blob/master/LICENSE-GRAPHICS"_s;
const QString toolkitName = u"Qt"_s;
const QString toolkitDocs = u"https://doc.qt.io/qt-6/"_s;
const QString toolkitLicences = u"https://doc.qt.io/qt-6/licensing.html"_s;

const QString rcloneNotice = u"Copyright (C) 2012-2019 by Nick Craig-Wood"_s;
const QString mitLicence
    = u"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated "
      u"documentation files (the \"Software\"), to deal in the Software without restriction, including without "
      u"limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the "
      u"Software, and to permit persons to whom the Software is furnished to do so, subject to the following "
      u"conditions:\n\nThe above copyright notice and this permission notice shall be included in all copies or "
      u"substantial portions of the Software.\n\nTHE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, "
      u"EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR "
      u"PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, "
      u"DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN "
      u"CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE."_s;

// The link blue of the inner dialogs, readable on either theme's surface.
QColor linkBlue()
{
    return AppTheme::current().isDark() ? QColor(0x64, 0xB5, 0xF6) : QColor(0x15, 0x65, 0xC0);
}

// Light grey under the dark theme, dark grey under the light one.
QColor grey()
{
    return AppTheme::current().isDark() ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x61, 0x61, 0x61);
}

// Gives "#rrggbb" for style sheets and rich text, dropping any alpha: QColor(0x64, 0xB5, 0xF6)
// becomes "#64b5f6".
QString cssColour(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

// A frameless dialog of a fixed width whose content scrolls vertically when the window is too low.
class AboutFrame : public QDialog
{
public:
    // The width is settled here; the height stays open until setContent has something to measure.
    AboutFrame(int width, QWidget *parent)
        : QDialog(parent)
    {
        makeFramelessDialog(this);
        setFixedWidth(width);
        auto *layout = new QVBoxLayout(this);
        // One pixel is left free on each side so that the scroll area does not cover the edge
        // painted in paintEvent. setContent adds the same two pixels to the height.
        layout->setContentsMargins(1, 1, 1, 1);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the content follow the viewport's width, so word-wrapped labels break to fit; with
        // the horizontal bar switched off, anything wider could not be scrolled to.
        m_scroll->setWidgetResizable(true);
        m_scroll->viewport()->setAutoFillBackground(false);
        layout->addWidget(m_scroll);
    }

    // Takes the content and sizes the dialog to it, at most the screen's height.
    void setContent(QWidget *content)
    {
        content->setAutoFillBackground(false);
        // The scroll area takes ownership here. Until this call the content has no parent, so a
        // builder that returned early would have to delete it itself.
        m_scroll->setWidget(content);
        content->adjustSize();
        // Used only when there is no primary screen to ask.
        int limit = 800;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            limit = screen->availableGeometry().height() - 40;
        // The 2 is the frame's top and bottom margin. With 1040 pixels available the limit is
        // 1000: content of 700 gives a dialog of 702, content of 1500 gives 1000 and scrolls. The
        // limit itself never drops below 200, so on a screen with 200 available (limit 160) the
        // dialog may still be 200 high.
        setFixedHeight(qMin(content->sizeHint().height() + 2, qMax(200, limit)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        paintDialogBody(this, theme.surface, 10, theme.secondary);
    }

private:
    QScrollArea *m_scroll = nullptr;
};

// An underlined text that acts on a click.
class LinkText : public QLabel
{
public:
    LinkText(const QString &text, const QString &objectName, const QColor &colour, int pixelSize,
             std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent)
        , m_onClick(std::move(onClick))
    {
        setObjectName(objectName);
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setUnderline(true);
        f.setPixelSize(pixelSize);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
        // Maximum keeps the label from growing past its text, so the empty space beside a link
        // neither shows the hand cursor nor reacts to clicks.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Accepting the event stops the release from being passed on to the parent widgets.
        event->accept();
        // As with a button, dragging off the text before letting go cancels the click. An empty
        // callback is allowed and does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick) {
            // The callback may end up destroying this label, and m_onClick with it; the local copy
            // keeps the callable alive until it returns.
            const auto onClick = m_onClick;
            onClick();
        }
    }

private:
    std::function<void()> m_onClick;
};

// Plain text, so markup characters in a translated string appear as they are. Wrapping is on by
// default; a caller that needs a single line turns it off again, as the version label does.
QLabel *textLabel(const QString &text, int pixelSize, const QColor &colour, QWidget *parent, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

// A paragraph with one link in it (the link's text is HTML-escaped; the address is ours).
QLabel *paragraphWithLink(const QString &before, const QString &link, const QString &address, const QString &after,
                          const QString &objectName, QWidget *parent, std::function<void()> beforeLaunch = {})
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // Links react to the mouse, but the paragraph's text cannot be selected.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    // The colour is filled in before the pieces are joined, so a percent sign in the paragraph is
    // left alone. The address and link colour go through one two-argument arg() call, which
    // replaces both places in a single pass; chained calls could replace a "%2" that came in with
    // the address.
    label->setText(u"<span style=\"color:%1\">"_s.arg(cssColour(grey())) + before.toHtmlEscaped()
                   + u"<a href=\"%1\" style=\"color:%2; text-decoration: underline\">"_s.arg(address.toHtmlEscaped(),
                                                                                             cssColour(linkBlue()))
                   + link.toHtmlEscaped() + u"</a>"_s + after.toHtmlEscaped() + u"</span>"_s);
    // QLabel emits this signal because opening external links by itself is off by default.
    // beforeLaunch runs first, so a click is logged before the address is launched; when it is
    // empty, only the launch happens.
    QObject::connect(label, &QLabel::linkActivated, label, [beforeLaunch](const QString &href) {
        if (beforeLaunch)
            beforeLaunch();
        launchURL(href);
    });
    return label;
}

// The band at the top of an inner dialog: its title in bold on the secondary colour.
QWidget *headerBand(const QString &title, QWidget *parent)
{
    auto *band = new QWidget(parent);
    band->setObjectName(u"aboutHeader"_s);
    band->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background to the band; a bare rule would also be applied to the
    // title label inside it.
    band->setStyleSheet(
        u"#aboutHeader { background: %1; border-radius: 8px; }"_s.arg(cssColour(AppTheme::current().secondary)));
    auto *layout = new QHBoxLayout(band);
    layout->setContentsMargins(10, 10, 10, 10);
    auto *label = textLabel(title, 20, Qt::black, band, true);
    label->setObjectName(u"dialogTitle"_s);
    layout->addWidget(label);
    return band;
}

// The dialog is only the first parent: adding the button to a layout moves it to that layout's
// widget. The click still closes the dialog given here.
QPushButton *closeTextButton(const QString &text, QDialog *dialog)
{
    auto *button = new QPushButton(text, dialog);
    button->setObjectName(u"closeButton"_s);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    return button;
}

// Opens an inner dialog over its parent; the parent stays open.
void openInner(QDialog *inner)
{
    // The dialog is a parameter and not a capture on purpose. A coroutine copies its parameters
    // into its own frame, while captures live in the lambda object, which is gone once openInner
    // returns.
    auto run = [](QDialog *dialog) -> QCoro::Task<> {
        // The dialog may be destroyed with its parent during the wait; the guard is then null and
        // the deletion is skipped.
        QPointer<QDialog> guard(dialog);
        co_await dialogseam::openAndWait(dialog);
        if (guard)
            guard->deleteLater();
    };
    // A QCoro task starts at once and carries on after the returned Task is dropped, so openInner
    // can return while the dialog is still open. Callers must not expect it to be finished.
    run(inner);
}

// The application's banner: its picture and its name, painted for the theme (a light name under the
// dark theme).
class Banner : public QWidget
{
public:
    // The theme is read once, so the "variant" property and the painted name colour always agree.
    explicit Banner(QWidget *parent)
        : QWidget(parent)
        , m_dark(AppTheme::current().isDark())
    {
        setObjectName(u"aboutBanner"_s);
        setProperty("variant", m_dark ? u"dark"_s : u"light"_s);
        // A 30 pixel icon, a gap of 8, the name and 2 spare. A name 90 wide gives 130; paintEvent
        // starts the text at 38 (30 + 8) and has 92 left for it. Change these numbers together.
        setFixedSize(30 + 8 + QFontMetrics(nameFont()).horizontalAdvance(name()) + 2, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pixel ratio is read on each paint, so the icon suits the screen the dialog is on at
        // that moment.
        painter.drawPixmap(QPointF(0, 0), AppIcons::appIcon(30, devicePixelRatioF()));
        painter.setFont(nameFont());
        painter.setPen(m_dark ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21));
        painter.drawText(QRectF(38, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, name());
    }

private:
    static QString name() { return u"Vantrel"_s; }
    // Used both to measure the name in the constructor and to paint it; two different fonts would
    // cut the name off or leave a gap.
    QFont nameFont() const
    {
        QFont f = font();
        f.setPixelSize(22);
        f.setBold(true);
        return f;
    }

    bool m_dark;
};

QWidget *banner(QWidget *parent)
{
    return new Banner(parent);
}

// The rclone and toolkit dialogs: a header band over a padded body that ends in a Close button.
struct BandedPage
{
    // The parentless root widget, which belongs to nobody until finishBandedPage passes it to the
    // dialog.
    QWidget *content = nullptr;
    // The padded layout inside content, owned by it; the builders add their rows here.
    QVBoxLayout *body = nullptr;
};

BandedPage bandedPage(const QString &title)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerBand(title, content));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(0);
    column->addLayout(body);
    return { content, body };
}

// Call this last: it adds the Close row below whatever the body holds and then lets the dialog
// take its height, so rows added later would not be counted.
QDialog *finishBandedPage(AboutFrame *dialog, const BandedPage &page)
{
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(closeTextButton(AppLocalizations::of(dialog)->close(), dialog));
    page.body->addLayout(closeRow);
    dialog->setContent(page.content);
    return dialog;
}

} // namespace

// Returns the dialog unshown. The caller opens it, normally through openInner, which also deletes
// it.
QDialog *VantrelAboutDialog::buildMainAboutDialog(QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    auto *dialog = new AboutFrame(mainWidth, parent);
    dialog->setObjectName(u"aboutDialog"_s);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Banner and version on the left, the close icon on the right.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(20, 15, 10, 0);
    top->setSpacing(0);
    top->addWidget(banner(content), 0, Qt::AlignBottom);
    top->addSpacing(10);
    auto *version = textLabel(u"Version "_s + Global::appVersion, 12, theme.onSurface, content);
    version->setObjectName(u"aboutVersion"_s);
    version->setWordWrap(false);
    top->addWidget(version, 0, Qt::AlignBottom);
    top->addStretch();
    auto *closeIcon = new QToolButton(content);
    closeIcon->setObjectName(u"closeIcon"_s);
    closeIcon->setAutoRaise(true);
    closeIcon->setIcon(AppIcons::icon(u"close"_s, theme.onSurface));
    closeIcon->setIconSize(QSize(20, 20));
    closeIcon->setCursor(Qt::PointingHandCursor);
    // This rejects while the Close button accepts; openInner ignores the result, so both end the
    // same way.
    QObject::connect(closeIcon, &QToolButton::clicked, dialog, &QDialog::reject);
    top->addWidget(closeIcon, 0, Qt::AlignTop);
    column->addLayout(top);

    // Adds one row with a gap of 10 above it, indented by 50. The stretch after the widget keeps
    // it at the left.
    auto indented = [column](QWidget *widget) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(50, 0, 20, 0);
        line->addWidget(widget);
        line->addStretch();
        column->addSpacing(10);
        column->addLayout(line);
    };
    auto *notice
        = textLabel(u"Copyright \u00a9 2026 the Vantrel developers. All rights reserved."_s, 11, grey(), content);
    notice->setObjectName(u"aboutNotice"_s);
    indented(notice);

    // The link handlers hold this guard instead of a bare pointer. It also serves as the parent of
    // the inner dialogs, which keeps them above this one.
    QPointer<QDialog> guard(dialog);
    indented(new LinkText(
        AppLocalizations::of(parent)->aboutNamed(u"Rclone"_s), u"aboutRcloneLink"_s, grey(), 13,
        [guard] {
            if (guard)
                openInner(buildAboutRcloneDialog(guard));
        },
        content));
    indented(new LinkText(
        AppLocalizations::of(parent)->aboutNamed(toolkitName), u"aboutToolkitLink"_s, grey(), 13,
        [guard] {
            if (guard)
                openInner(buildAboutToolkitDialog(guard));
        },
        content));
    indented(new LinkText(
        AppLocalizations::of(parent)->aboutNamed(u"Twemoji"_s), u"aboutTwemojiLink"_s, grey(), 13,
        [] {
            UsageDataCollector::instance().logEvent(u"click_view_twemoji_license"_s);
            launchURL(twemojiLicence);
        },
        content));

    // The footer: the licence agreement at the right, then Close, on the primary colour.
    column->addSpacing(15);
    // The footer is part of the scrolled content, so on a low screen the Close button is reached
    // by scrolling down.
    auto *footer = new QWidget(content);
    footer->setObjectName(u"aboutFooter"_s);
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(u"#aboutFooter { background: %1; border-bottom-left-radius: 9px; "
                          u"border-bottom-right-radius: 9px; }"_s.arg(cssColour(theme.primary)));
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(10, 5, 10, 0);
    footerColumn->setSpacing(0);
    auto *eulaRow = new QHBoxLayout;
    eulaRow->addStretch();
    eulaRow->addWidget(new LinkText(
        AppLocalizations::of(parent)->endUserLicenseAgreement(), u"eulaLink"_s, theme.onPrimary, 12,
        [] { launchURL(productlinks::eulaAddress()); }, footer));
    footerColumn->addLayout(eulaRow);
    footerColumn->addSpacing(20);
    auto *close = closeTextButton(AppLocalizations::of(parent)->close(), dialog);
    close->setProperty("role", u"elevated"_s);
    // The toolkit's focus outline is of the primary colour, which does not show on the footer: a ring that does.
    const QColor ring = colourContrast(Qt::black, theme.primary) >= colourContrast(Qt::white, theme.primary)
        ? QColor(Qt::black)
        : QColor(Qt::white);
    // Once a style sheet sets a border, Qt no longer draws the native button, so the rule supplies
    // background and text colour as well. If black and white contrast equally with the primary
    // colour, the ring is black.
    close->setStyleSheet(
        u"QPushButton:focus { border: 2px solid %1; border-radius: 4px; background: %2; color: %3; }"_s.arg(
            cssColour(ring), cssColour(theme.surface), cssColour(theme.onSurface)));
    footerColumn->addWidget(close, 0, Qt::AlignHCenter);
    footerColumn->addSpacing(20);
    column->addWidget(footer);

    dialog->setContent(content);
    return dialog;
}

// The text, the licence box and its background depend on the theme at the time of building; box
// and text colours are chosen from the same flag so they stay legible together.
QDialog *VantrelAboutDialog::buildAboutRcloneDialog(QWidget *parent)
{
    const bool dark = AppTheme::current().isDark();
    auto *dialog = new AboutFrame(rcloneWidth, parent);
    dialog->setObjectName(u"aboutRcloneDialog"_s);
    const BandedPage page = bandedPage(AppLocalizations::of(parent)->aboutNamed(u"Rclone"_s));
    QWidget *content = page.content;
    QVBoxLayout *body = page.body;
    body->addSpacing(10);
    body->addWidget(paragraphWithLink(
        u"This executable binary is distributed with Vantrel without changes with the version stated in the "_s,
        u"rclone home page"_s, rcloneDownloads, u"."_s, u"rcloneHomePage"_s, content));
    body->addSpacing(20);
    // The line break at the end leaves an empty line above the licence box.
    body->addWidget(textLabel(u"Rclone is licensed under the MIT License:\n"_s, 16, grey(), content));

    auto *box = new QWidget(content);
    box->setObjectName(u"licenceBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        u"#licenceBox { background: %1; border-radius: 10px; }"_s.arg(dark ? u"#303030"_s : u"#ffffff"_s));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(10, 10, 10, 10);
    const QColor boxText = dark ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x21, 0x21, 0x21);
    boxColumn->addWidget(textLabel(rcloneNotice, 14, boxText, box));
    // The address is both the visible text and the target.
    auto *author = new LinkText(
        rcloneAuthor, u"rcloneAuthor"_s, linkBlue(), 14, [] { launchURL(rcloneAuthor); }, box);
    boxColumn->addWidget(author);
    boxColumn->addSpacing(10);
    auto *licence = textLabel(mitLicence, 14, boxText, box);
    licence->setObjectName(u"mitLicence"_s);
    boxColumn->addWidget(licence);
    body->addWidget(box);
    body->addSpacing(10);
    return finishBandedPage(dialog, page);
}

QDialog *VantrelAboutDialog::buildAboutToolkitDialog(QWidget *parent)
{
    auto *dialog = new AboutFrame(toolkitWidth, parent);
    dialog->setObjectName(u"aboutToolkitDialog"_s);
    const BandedPage page = bandedPage(AppLocalizations::of(parent)->aboutNamed(toolkitName));
    QWidget *content = page.content;
    QVBoxLayout *body = page.body;
    body->addSpacing(10);
    // The address is passed twice, as the target and as the text shown between the parentheses.
    // The callback logs the click before the page is launched.
    body->addWidget(
        paragraphWithLink(u"This framework is used without changes with the version stated in the development page ("_s,
                          toolkitDocs, toolkitDocs, u")."_s, u"toolkitDocs"_s, content,
                          [] { UsageDataCollector::instance().logEvent(u"click_view_qt_docs"_s); }));
    body->addSpacing(20);
    body->addWidget(new LinkText(
        AppLocalizations::of(parent)->viewLicenses(), u"viewLicenses"_s, linkBlue(), 16,
        [] {
            UsageDataCollector::instance().logEvent(u"click_view_licenses"_s);
            launchURL(toolkitLicences);
        },
        content));
    body->addSpacing(10);
    return finishBandedPage(dialog, page);
}

// Returns without waiting for the dialog to be closed. The parent is the top-level window around
// context, not context itself; a null context gives a dialog without a parent.
void VantrelAboutDialog::showAboutDialog(QWidget *context)
{
    QDialog *dialog = buildMainAboutDialog(context ? context->window() : nullptr);
    openInner(dialog);
}
