/*
 * Drives the about dialogs the way a user would and checks their size, texts, colours, links and
 * ways of closing. init() gives every data row a new world and a shown page, and the tests hand
 * that page to the dialog code and look up children by object name. Web addresses opened through
 * QDesktopServices end up in m_urls, while usage events are read back from UsageDataCollector's
 * buffer; both are emptied before a test body starts, so exact list comparisons hold. cleanup()
 * then undoes the shared state in roughly the reverse order.
 */
#include "controller/UsageDataCollector.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "support/UrlRecorder.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "util/ViewRef.h"
#include "view/components/AppTheme.h"
#include "view/components/ProductLinks.h"
#include "view/menu/AboutDialog.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Parses each buffered record as JSON and keeps buffer order, so a comparison checks both order
// and count. A record without an "event" value still adds an empty string rather than vanishing
// from the list.
QStringList loggedNames()
{
    QStringList names;
    for (const QByteArray &record : UsageDataCollector::instance().bufferedEvents())
        names << QJsonDocument::fromJson(record).object().value(u"event"_s).toString();
    return names;
}

// Colour and locale stay fixed, so brightness is all that differs between two calls; the dialog
// language is set separately through InterfaceLanguage.
void applyTheme(bool dark)
{
    applyAppTheme(
        createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(u"en"_s)));
}

// Sends a real press and release to the middle of the widget, which works for clickable labels as
// well as for buttons.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// The about dialog and its two inner dialogs: what they show in each theme, where their links lead, and
// how they close.
class tst_AboutDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    // Tests hold the dialogs they build in local unique_ptrs, which are gone before cleanup()
    // deletes this page.
    std::unique_ptr<QWidget> m_page;
    // Registered as URL handler for the whole run, so the object stays the same and only its list
    // is cleared between tests.
    UrlRecorder m_urls;

private Q_SLOTS:
    void initTestCase()
    {
        // Handlers are looked up per scheme and call the slot by its name, "open". Without them a
        // clicked link would start the system's browser.
        QDesktopServices::setUrlHandler(u"https"_s, &m_urls, "open");
        QDesktopServices::setUrlHandler(u"http"_s, &m_urls, "open");
    }

    void cleanupTestCase()
    {
        // The registration is process-wide, so it is removed while m_urls still exists.
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"http"_s);
    }

    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        // Fixed here so that themes() can expect the exact text "Version 1.4.2".
        Global::appVersion = u"1.4.2"_s;
        m_page = std::make_unique<QWidget>();
        m_page->resize(900, 700);
        ViewRef::setMainPage(m_page.get());
        m_page->show();
        // Cleared last, so that nothing recorded during the setup above counts towards a test.
        UsageDataCollector::instance().resetForTest();
        m_urls.opened.clear();
    }

    void cleanup()
    {
        // ViewRef was given a plain pointer to the page, so it is cleared before the page is
        // deleted.
        ViewRef::setMainPage(nullptr);
        m_page.reset();
        // Undoes the dark row of themes(), even when that row stopped early at a failed check.
        applyTheme(false);
        UsageDataCollector::instance().resetForTest();
        m_world.reset();
    }

    // Banner and link colours follow the theme; the version line names the running version. With
    // VANTREL_MENU_SHOTS naming a folder, pictures of the three dialogs are saved there.
    void themes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << u"en"_s;
        QTest::newRow("dark") << true << u"en"_s;
        QTest::newRow("light, German") << false << u"de"_s;
    }

    void themes()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        // Language and theme are both set before the dialogs are built, so construction already
        // sees them.
        InterfaceLanguage::instance().setLocale(language);
        applyTheme(dark);
        std::unique_ptr<QDialog> dialog(VantrelAboutDialog::buildMainAboutDialog(m_page.get()));
        QCOMPARE(dialog->width(), VantrelAboutDialog::mainWidth);
        QCOMPARE(dialog->findChild<QWidget *>(u"aboutBanner"_s)->property("variant").toString(),
                 dark ? u"dark"_s : u"light"_s);
        // The German row expects this same text, as the word is spelled alike in both languages.
        QCOMPARE(dialog->findChild<QLabel *>(u"aboutVersion"_s)->text(), u"Version 1.4.2"_s);
        const QColor link = dialog->findChild<QLabel *>(u"aboutRcloneLink"_s)->palette().color(QPalette::WindowText);
        // Lightness runs from 0 to 255. A link must be clearly light on dark or clearly dark on
        // light; a value from 110 to 150 fails in both themes, and the message shows the colour.
        QVERIFY2(dark ? link.lightness() > 150 : link.lightness() < 110, qPrintable(link.name()));
        QCOMPARE(dialog->findChild<QPushButton *>(u"closeButton"_s)->text(),
                 AppLocalizations::of(dialog.get())->close());
        std::unique_ptr<QDialog> rclone(VantrelAboutDialog::buildAboutRcloneDialog(m_page.get()));
        QCOMPARE(rclone->width(), VantrelAboutDialog::rcloneWidth);
        QVERIFY(rclone->findChild<QLabel *>(u"mitLicence"_s)->text().contains(u"WITHOUT WARRANTY OF ANY KIND"_s));
        std::unique_ptr<QDialog> toolkit(VantrelAboutDialog::buildAboutToolkitDialog(m_page.get()));
        QCOMPARE(toolkit->width(), VantrelAboutDialog::toolkitWidth);

        // When the variable is unset this is empty: the dialogs are still shown and grabbed, but
        // nothing is saved.
        const QString folder = qEnvironmentVariable("VANTREL_MENU_SHOTS");
        // For the German row the first picture becomes about_de_light.png.
        const QString suffix = u"_"_s + language + (dark ? u"_dark"_s : u"_light"_s) + u".png"_s;
        const QList<QPair<QDialog *, QString>> shots { { dialog.get(), u"about"_s },
                                                       { rclone.get(), u"about_rclone"_s },
                                                       { toolkit.get(), u"about_toolkit"_s } };
        for (const auto &[shown, name] : shots) {
            shown->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            const QPixmap picture = shown->grab();
            QVERIFY(picture.height() > 100);
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                QVERIFY(picture.save(folder + u'/' + name + suffix));
            }
            shown->hide();
        }
        // cleanup() resets the theme, while the language is put back here.
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }

    // Each link: its usage event and its address; the inner dialogs open over the main one, which stays.
    void links_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("address");

        QTest::newRow("Twemoji") << u"main"_s << u"aboutTwemojiLink"_s << u"click_view_twemoji_license"_s
                                 << u"https://github.com/twitter/twemoji/blob/master/LICENSE-GRAPHICS"_s;
        // An empty event means that the click must log nothing at all.
        QTest::newRow("licence agreement")
            << u"main"_s << u"eulaLink"_s << QString() << productlinks::webSite() + u"/src/eula.html"_s;
        QTest::newRow("rclone's author") << u"rclone"_s << u"rcloneAuthor"_s << QString()
                                         << u"https://www.craig-wood.com/nick/"_s;
        QTest::newRow("Qt licences") << u"toolkit"_s << u"viewLicenses"_s << u"click_view_licenses"_s
                                     << u"https://doc.qt.io/qt-6/licensing.html"_s;
    }

    void links()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, link);
        QFETCH(QString, event);
        QFETCH(QString, address);
        // Any value other than "main" or "rclone" selects the toolkit dialog.
        std::unique_ptr<QDialog> shown(dialog == u"main"_s ? VantrelAboutDialog::buildMainAboutDialog(m_page.get())
                                           : dialog == u"rclone"_s
                                           ? VantrelAboutDialog::buildAboutRcloneDialog(m_page.get())
                                           : VantrelAboutDialog::buildAboutToolkitDialog(m_page.get()));
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        click(shown->findChild<QWidget *>(link));
        // The whole list is compared, so opening the address twice fails as well.
        QCOMPARE(m_urls.opened, QList<QUrl> { QUrl(address) });
        QCOMPARE(loggedNames(), event.isEmpty() ? QStringList() : QStringList { event });
        QVERIFY(shown->isVisible());
    }

    // The links inside the paragraphs (rclone's download page, Qt's documentation, which logs its event).
    void paragraphLinks()
    {
        std::unique_ptr<QDialog> rclone(VantrelAboutDialog::buildAboutRcloneDialog(m_page.get()));
        auto *home = rclone->findChild<QLabel *>(u"rcloneHomePage"_s);
        QVERIFY(home->text().contains(u"rclone home page</a>"_s));
        // Emitting the signal runs the connected handler without having to find where the link
        // sits inside the wrapped paragraph.
        Q_EMIT home->linkActivated(u"https://rclone.org/downloads/"_s);
        std::unique_ptr<QDialog> toolkit(VantrelAboutDialog::buildAboutToolkitDialog(m_page.get()));
        auto *docs = toolkit->findChild<QLabel *>(u"toolkitDocs"_s);
        QVERIFY(docs->text().contains(u"https://doc.qt.io/qt-6/</a>"_s));
        Q_EMIT docs->linkActivated(u"https://doc.qt.io/qt-6/"_s);
        QCOMPARE(m_urls.opened,
                 (QList<QUrl> { QUrl(u"https://rclone.org/downloads/"_s), QUrl(u"https://doc.qt.io/qt-6/"_s) }));
        // Just one name is expected, so following the rclone link must not log an event.
        QCOMPARE(loggedNames(), QStringList { u"click_view_qt_docs"_s });
    }

    // "About Rclone" and "About Qt" open their dialog over the main one; closing it leaves the main one
    // open.
    void innerDialogsReturnToTheMainOne_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("inner");
        QTest::newRow("rclone") << u"aboutRcloneLink"_s << u"aboutRcloneDialog"_s;
        QTest::newRow("Qt") << u"aboutToolkitLink"_s << u"aboutToolkitDialog"_s;
    }

    void innerDialogsReturnToTheMainOne()
    {
        QFETCH(QString, link);
        QFETCH(QString, inner);
        std::unique_ptr<QDialog> main(VantrelAboutDialog::buildMainAboutDialog(m_page.get()));
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QString closed;
        // Queued before the click so that it is waiting when the inner dialog opens. If the parent
        // is wrong, QCOMPARE leaves the lambda before closed is set, and the wait below fails too.
        dialogseam::queueDialogAction([&closed, main = main.get()](QDialog *dialog) {
            QCOMPARE(dialog->parentWidget(), main);
            closed = dialog->objectName();
            dialogseam::press(u"closeButton"_s)(dialog);
        });
        click(main->findChild<QWidget *>(link));
        QTRY_COMPARE(closed, inner);
        // Time passes on purpose: the main dialog must stay open.
        QTest::qWait(20);
        QVERIFY(main->isVisible());
        // An accepted dialog would report 1. A rejected one also reports 0, which is why
        // visibility is checked first.
        QCOMPARE(main->result(), 0);
    }

    // The close icon, Close and Escape close the main dialog.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close icon") << u"closeIcon"_s;
        QTest::newRow("Close") << u"closeButton"_s;
        QTest::newRow("Escape") << u"escape"_s;
    }

    void closing()
    {
        QFETCH(QString, how);
        // The seam fails the test when the action leaves the dialog open.
        bool acted = false;
        // Must be queued before showAboutDialog() runs. The value in how is either the word
        // "escape" or the object name of the button to click.
        dialogseam::queueDialogAction([&acted, how](QDialog *dialog) {
            acted = true;
            if (how == u"escape"_s) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            // The common base class lets one lookup serve both the icon and the Close button.
            auto *button = dialog->findChild<QAbstractButton *>(how);
            QVERIFY(button);
            button->click();
        });
        VantrelAboutDialog::showAboutDialog(m_page.get());
        QTRY_VERIFY(acted);
        // Time passes on purpose: no further dialog may open.
        QTest::qWait(20);
        // Exactly one entry shows that closing neither reopened the dialog nor brought up another.
        QCOMPARE(dialogseam::openedDialogs(), QList<QString> { u"aboutDialog"_s });
    }
};

// Supplies main(), which creates the application and runs the private slots; the class is declared
// in a .cpp file, so its moc output is included below.
QTEST_MAIN(tst_AboutDialog)
#include "tst_AboutDialog.moc"
