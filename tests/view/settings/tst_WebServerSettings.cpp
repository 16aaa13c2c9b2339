/*
 * Drives the web server section of the settings as a user does, by clicks and key presses, against
 * the real WebServer on local ports. An edit goes from the widget to the SettingsController and
 * its store; a running server takes up a new port only when the restart button is pressed. Tests
 * set their starting values before they build a WebPage, then compare the stored state, the server
 * and the shown texts. The server belongs to the process, not to a test, so cleanup stops it each
 * time.
 */
#include "controller/settings/SettingsController.h"
#include "support/ViewTestWorld.h"
#include "util/secure/AppLockPassword.h"
#include "view/settings/WebServerSettings.h"
#include "web_server/WebServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Listening on port 0 lets the system choose a free port. The probe closes as it goes out of
// scope, so the port can be taken again, by another program too. Answers 0 when listening fails.
quint16 webFreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Types into a field as the user does, replacing what it holds.
void webType(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    // An empty text sends no key through keyClicks() and would leave the selected text in place,
    // so a key press deletes it.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

// The pointers are found by object name and belong to the widget, so they are valid as long as the
// page. The widget must stay the first member: members are initialised in the order of their
// declaration, and the searches need it built.
struct WebPage
{
    WebServerSettings widget;
    QCheckBox *enabled = widget.findChild<QCheckBox *>(u"webServerEnabled"_s);
    QCheckBox *remote = widget.findChild<QCheckBox *>(u"webServerAllowRemoteAccess"_s);
    QLineEdit *port = widget.findChild<QLineEdit *>(u"webServerPort"_s);
    QLineEdit *password = widget.findChild<QLineEdit *>(u"webServerPassword"_s);
    QLabel *status = widget.findChild<QLabel *>(u"webServerStatus"_s);
    QLabel *notice = widget.findChild<QLabel *>(u"webServerNotice"_s);
    QLabel *webUi = widget.findChild<QLabel *>(u"webServerWebUi"_s);
    QPushButton *restart = widget.findChild<QPushButton *>(u"webServerRestart"_s);

    // A widget's isVisible() is true only inside a shown window, and the tests rely on it.
    WebPage() { widget.show(); }
};

} // namespace

class tst_WebServerSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void switchedOnWithoutPasswordStaysStopped();
    void newPortWaitsForRestart();
    void emptiedPortStoresNothing();
    void switchingOffStopsAndHidesRestart();
    void storedDigestIsNotShownAsThePassword();
};

void tst_WebServerSettings::cleanup()
{
    WebServer::instance().stop();
    WebServer::instance().setConfig({});
}

void tst_WebServerSettings::switchedOnWithoutPasswordStaysStopped()
{
    ViewTestWorld world;
    QVERIFY(world.isReady());
    SettingsController::instance().updateWebServerPort(webFreePort());
    WebPage page;
    QVERIFY(!page.restart->isVisible());

    page.enabled->click();
    // Three things are kept apart here: the stored wish (on), the server (stopped) and the check
    // box, which stays ticked to show the wish.
    QCOMPARE(SettingsController::instance().state().webServerEnabled, true);
    QCOMPARE(world.preferences().value(u"vtrel.webServerEnabled"_s).toBool(), true);
    QVERIFY(!WebServer::instance().isRunning());
    QVERIFY(page.enabled->isChecked());
    QCOMPARE(page.status->text(), u"Stopped"_s);
    QVERIFY(page.notice->isVisible());
    QVERIFY2(page.notice->text().contains(u"until a password is set"_s), qPrintable(page.notice->text()));
    QVERIFY(page.restart->isVisible());
    QVERIFY(!page.webUi->isVisible());

    // With a password, the offered restart starts it.
    webType(page.password, u"pw"_s);
    page.restart->click();
    QVERIFY(WebServer::instance().isRunning());
    QVERIFY(!page.notice->isVisible());
    QCOMPARE(page.status->text(), u"Running on port "_s + QString::number(WebServer::instance().serverPort()));
}

void tst_WebServerSettings::newPortWaitsForRestart()
{
    ViewTestWorld world;
    QVERIFY(world.isReady());
    const quint16 first = webFreePort();
    SettingsController::instance().updateWebServerPort(first);
    SettingsController::instance().updateWebServerPassword(u"pw"_s);
    WebPage page;
    page.enabled->click();
    QVERIFY(WebServer::instance().isRunning());
    QCOMPARE(WebServer::instance().serverPort(), int(first));
    QVERIFY(page.webUi->isVisible());
    QVERIFY(page.webUi->text().startsWith(u"Web UI: "_s));

    quint16 second = webFreePort();
    // With equal ports the checks below could not tell a moved server from one that stayed.
    while (second == first)
        second = webFreePort();
    webType(page.port, QString::number(second));
    QCOMPARE(SettingsController::instance().state().webServerPort, int(second));
    QCOMPARE(world.preferences().value(u"vtrel.webServerPort"_s).toInt(), int(second));
    // The server has not moved, and the section says so rather than claiming the new port.
    QCOMPARE(WebServer::instance().serverPort(), int(first));
    QCOMPARE(page.status->text(), u"Running on port "_s + QString::number(first));
    QVERIFY(page.notice->isVisible());
    QVERIFY2(page.notice->text().contains(QString::number(second)), qPrintable(page.notice->text()));

    page.restart->click();
    QCOMPARE(WebServer::instance().serverPort(), int(second));
    QCOMPARE(page.status->text(), u"Running on port "_s + QString::number(second));
    QVERIFY(!page.notice->isVisible());
}

void tst_WebServerSettings::emptiedPortStoresNothing()
{
    ViewTestWorld world;
    QVERIFY(world.isReady());
    // The server stays off in this test, so the fixed number need not be a free port.
    SettingsController::instance().updateWebServerPort(9123);
    WebPage page;
    webType(page.port, QString());
    QCOMPARE(page.port->text(), QString());
    // The empty field is not read as 0: the last stored number, 9123, remains in the settings.
    QCOMPARE(SettingsController::instance().state().webServerPort, 9123);
    webType(page.port, u"9124"_s);
    QCOMPARE(SettingsController::instance().state().webServerPort, 9124);
    // Letters never reach the field.
    QTest::keyClicks(page.port, u"x"_s);
    QCOMPARE(page.port->text(), u"9124"_s);
}

void tst_WebServerSettings::switchingOffStopsAndHidesRestart()
{
    ViewTestWorld world;
    QVERIFY(world.isReady());
    SettingsController::instance().updateWebServerPort(webFreePort());
    SettingsController::instance().updateWebServerPassword(u"pw"_s);
    WebPage page;

    // Remote access while switched off is only stored.
    page.remote->click();
    QCOMPARE(SettingsController::instance().state().webServerAllowRemoteAccess, true);
    QVERIFY(!WebServer::instance().isRunning());
    // Clicked again to switch remote access off before the server first starts.
    page.remote->click();

    page.enabled->click();
    QVERIFY(WebServer::instance().isRunning());
    QVERIFY(page.restart->isVisible());
    page.enabled->click();
    // Checked without a wait: the click has stopped the server by the time it returns.
    QCOMPARE(SettingsController::instance().state().webServerEnabled, false);
    QVERIFY(!WebServer::instance().isRunning());
    QVERIFY(!page.restart->isVisible());
    QVERIFY(!page.webUi->isVisible());
    QCOMPARE(page.status->text(), u"Stopped"_s);
}

// After a login the stored password is its digest: the field does not offer the digest as the password,
// so an edit cannot turn it into a password nobody typed.
void tst_WebServerSettings::storedDigestIsNotShownAsThePassword()
{
    ViewTestWorld world;
    QVERIFY(world.isReady());
    const QString digest = AppLockPassword::hash(u"pw"_s, 1000);
    SettingsController::instance().updateWebServerPassword(digest);
    WebPage page;
    QCOMPARE(page.password->text(), QString());
    QCOMPARE(page.password->placeholderText(), u"Saved (type to replace)"_s);
    // Building the page must not write its empty field back over the stored digest.
    QCOMPARE(SettingsController::instance().state().webServerPassword, digest);
    webType(page.password, u"new"_s);
    QCOMPARE(SettingsController::instance().state().webServerPassword, u"new"_s);
}

// Provides main() with a QApplication, which widgets need; the include below adds the meta-object
// code of a Q_OBJECT class declared in a source file.
QTEST_MAIN(tst_WebServerSettings)
#include "tst_WebServerSettings.moc"
