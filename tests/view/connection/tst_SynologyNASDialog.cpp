/*
 * Drives the NAS dialog through its widgets, found by object name, and follows its answer onward:
 * into the remote form, into a remote saved in rclone, or into the stored opt-out. Most tests
 * start from the same two device records, one with a MAC and one without. Theme, interface
 * language, URL handler, discovery service and the form opener are shared by the whole process, so
 * tests set what they need and several put it back through scope guards. The later tests measure
 * the painted dialog: contrast, cut words and, on request, pictures.
 */
#include "app/AppEntry.h"
#include "controller/connection/ConnectionController.h"
#include "controller/rc/API.h"
#include "controller/remotes/Providers.h"
#include "controller/remotes/SynologyDiscoveryService.h"
#include "controller/settings/SettingsController.h"
#include "l10n/InterfaceLanguage.h"
#include "support/LookShots.h"
#include "support/PaintedContrast.h"
#include "support/RunTask.h"
#include "support/UrlRecorder.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "view/components/AppTheme.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/connection/NewConnectionDialog.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/remotes/RemoteAddDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::Literals::StringLiterals;

namespace {

// The records come from the service's own parser, so names, ports and URLs are those of a real
// search. The second has no MAC, which brings the "Unknown" text into the table.
QList<SynologyDevice> twoDevices()
{
    return { SynologyDiscoveryService::parseDeviceInfo(u"192.168.1.23"_s, u"00:11:32:aa:bb:cc"_s),
             SynologyDiscoveryService::parseDeviceInfo(u"192.168.1.40"_s, std::nullopt) };
}

// What the replaced openRemoteForm was called with; the parent widget and the saved callback are
// left out.
struct OpenedForm
{
    QString type;
    QString name;
    QVariantMap options;
};

} // namespace

class tst_SynologyNASDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsDevicesAndAnswersTheFirst()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        SynologyNASDetectionDialog dialog(twoDevices());
        QVERIFY(dialog.findChild<QRadioButton *>(u"deviceRadio0"_s)->isChecked());
        QVERIFY(!dialog.findChild<QRadioButton *>(u"deviceRadio1"_s)->isChecked());
        // Cell names carry row and column, both counted from 0: cell0_1 is the name of the first
        // device, cell1_2 the address and cell1_3 the MAC of the second.
        QCOMPARE(dialog.findChild<QLabel *>(u"cell0_1"_s)->text(), u"Synology-23"_s);
        QCOMPARE(dialog.findChild<QLabel *>(u"cell1_2"_s)->text(), u"192.168.1.40"_s);
        QCOMPARE(dialog.findChild<QLabel *>(u"cell1_3"_s)->text(), u"Unknown"_s);
        auto *note = dialog.findChild<QLabel *>(u"unverifiedNote"_s);
        // isHidden() and not isVisible(): the dialog is not shown here, and a child of an unshown
        // window does not count as visible.
        QVERIFY(note && !note->isHidden());
        QVERIFY(note->text().contains(u"unverified"_s));
        dialog.findChild<QPushButton *>(u"connectButton"_s)->click();
        QVERIFY(dialog.answer());
        QCOMPARE(dialog.answer()->device->host, u"192.168.1.23"_s);
        QCOMPARE(dialog.answer()->connectionMethod, u"WebDAV"_s);
        // Compared as an optional, so that a stored "no" is told apart from no statement at all.
        QCOMPARE(dialog.answer()->disableAutoDetection, std::optional<bool>(false));
    }

    void placeholderWhenNothingFound()
    {
        ViewTestWorld world;
        SynologyNASDetectionDialog dialog({});
        QCOMPARE(dialog.devices().size(), 1);
        QCOMPARE(dialog.devices().first().name, u"No NAS found"_s);
        QVERIFY(!dialog.findChild<QRadioButton *>(u"deviceRadio0"_s)->isChecked());
        QVERIFY(!dialog.findChild<QPushButton *>(u"connectButton"_s)->isEnabled());
    }

    void handOffPrefillsTheForm_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        // WebDAV wants a whole URL with scheme and port 5006, while SFTP and FTP take the bare
        // address. The DSM port 5001 of the record plays no part.
        QTest::newRow("WebDAV") << u"WebDAV"_s << u"webdav"_s << u"https://192.168.1.23:5006"_s;
        QTest::newRow("SFTP") << u"SFTP"_s << u"sftp"_s << u"192.168.1.23"_s;
        QTest::newRow("FTP") << u"FTP"_s << u"ftp"_s << u"192.168.1.23"_s;
    }

    void handOffPrefillsTheForm()
    {
        QFETCH(QString, method);
        QFETCH(QString, type);
        QFETCH(QString, value);
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        QVERIFY(runTask(Providers::instance().init(), 30000));
        QList<OpenedForm> opened;
        // Records the call in place of opening a form, so this test covers only the translation
        // from answer to form arguments.
        SynologyHandOff::openRemoteForm = [&opened](QWidget *, QString providerType, QString remoteName,
                                                    QVariantMap options, std::function<void()>) {
            opened << OpenedForm { providerType, remoteName, options };
        };
        SynologyNASDetectionDialog dialog(twoDevices());
        dialog.findChild<QComboBox *>(u"connectionMethod"_s)->setCurrentText(method);
        dialog.findChild<QPushButton *>(u"connectButton"_s)->click();
        handSynologyAnswerToRemoteForm(nullptr, dialog.answer(), {});
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().type, type);
        QCOMPARE(opened.first().name, u"Synology-23"_s);
        // The address travels under a different option name by type: url for webdav, host for sftp
        // and ftp.
        const QString option = type == u"webdav"_s ? u"url"_s : u"host"_s;
        QCOMPARE(opened.first().options.value(option).toString(), value);
    }

    // Connect opens the remote form of the chosen method with the device's name and address filled in;
    // saving it creates that remote in the real rclone.
    void connectOpensThePrefilledForm_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::newRow("WebDAV") << u"WebDAV"_s << u"url"_s << u"https://192.168.1.23:5006"_s;
        QTest::newRow("SFTP") << u"SFTP"_s << u"host"_s << u"192.168.1.23"_s;
    }

    void connectOpensThePrefilledForm()
    {
        QFETCH(QString, method);
        QFETCH(QString, option);
        QFETCH(QString, value);
        ViewTestWorld world(TestWorld::Options { true });
        QVERIFY(world.isReady());
        QVERIFY(runTask(Providers::instance().init(), 30000));
        // The form refuses a name rclone has: the remote an earlier row made goes first.
        runTask(API::deleteRemote(u"Synology-23"_s), 30000);
        // Sets the opener to the real dialog, since handOffPrefillsTheForm() assigns a recording
        // one to the same variable.
        SynologyHandOff::openRemoteForm = [](QWidget *context, QString providerType, QString remoteName,
                                             QVariantMap options, std::function<void()> onSaved) {
            RemoteAddDialog::openPrefilled(context, providerType, remoteName, options, std::move(onSaved));
        };
        // Parent of both dialogs, through which the form is found below. It is declared before the
        // detection dialog so that it is destroyed after it; the other way round it would delete a
        // child that lives on the stack.
        QWidget page;
        page.show();
        SynologyNASDetectionDialog dialog(twoDevices(), &page);
        dialog.findChild<QComboBox *>(u"connectionMethod"_s)->setCurrentText(method);
        dialog.findChild<QPushButton *>(u"connectButton"_s)->click();
        int saved = 0;
        handSynologyAnswerToRemoteForm(&page, dialog.answer(), [&saved] { ++saved; });
        // A QPointer turns null when the form is deleted, so a form that closes itself leaves no
        // dangling pointer behind.
        QPointer<RemoteAddDialog> form = page.findChild<RemoteAddDialog *>();
        QVERIFY(form);
        // Filled-in values must not make the form take this for an existing remote: it has to
        // create one.
        QVERIFY(!form->isEditMode());
        QCOMPARE(form->entry()->providerInfo.baseProvider.toLower(), method.toLower());
        QCOMPARE(form->findChild<QLineEdit *>(u"remoteNameField"_s)->text(), u"Synology-23"_s);
        // The rows are made anew with the values; the first ones go on the next turn of the event loop.
        const auto shownValue = [&form, &option] {
            // Looks the field up on every call, because a pointer kept from before the rebuild
            // would point to a deleted row. Until the new row exists the result is an empty
            // string, and QTRY_COMPARE asks again.
            auto *field = form->findChild<QLineEdit *>(u"option_"_s + option);
            return field ? field->text() : QString();
        };
        QTRY_COMPARE(shownValue(), value);
        // The expected optional holds true only if the save finished in time and also reported
        // success.
        QCOMPARE(runTask(form->save(), 30000), std::optional<bool>(true));
        QCOMPARE(saved, 1);
        // Read back from rclone, not from the form, so the comparison shows what was really
        // stored. If nothing comes back, the empty map fails the checks below.
        const QVariantMap stored = runTask(API::fetchRemoteDetails(u"Synology-23"_s), 30000).value_or(QVariantMap());
        QCOMPARE(stored.value(u"type"_s).toString(), method.toLower());
        QCOMPARE(stored.value(option).toString(), value);
    }

    // The opt-out is stored at once and keeps the next start from searching.
    void optOutPersists()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        SynologyNASDetectionDialog dialog(twoDevices());
        dialog.findChild<QCheckBox *>(u"disableAutoDetection"_s)->setChecked(true);
        dialog.findChild<QPushButton *>(u"closeButton"_s)->click();
        QVERIFY(dialog.answer());
        // Closing still gives an answer, one without a device, since the opt-out has to get
        // through even when nothing is connected.
        QVERIFY(!dialog.answer()->device);
        QCOMPARE(dialog.answer()->disableAutoDetection, std::optional<bool>(true));
        handSynologyAnswerToRemoteForm(nullptr, dialog.answer(), {});
        world.preferences().sync();
        // The key has the opposite sense of the check box: checked means that detection is off, so
        // false is expected.
        QCOMPARE(world.preferences().value(u"vtrel.autoDetectSynologyNAS"_s).toBool(), false);
        // Were it to start, its query would reach only this socket on 127.0.0.1.
        QUdpSocket sink;
        QVERIFY(sink.bind(QHostAddress::LocalHost, 0));
        SynologyDiscoveryService &nas = SynologyDiscoveryService::instance();
        nas.setQueryTarget(QHostAddress::LocalHost, sink.localPort());
        nas.setListenWindowMs(300);
        // This class has no cleanup() slot, so the redirected target and the short window are
        // undone here, also when a check fails.
        const auto seams = qScopeGuard([&nas] { nas.resetSeams(); });
        startSynologyDiscoveryIfWanted(world.preferences());
        QVERIFY(!nas.isRunning());
        // A dialog opened later has to show the stored choice, not start unchecked.
        SynologyNASDetectionDialog again(twoDevices());
        QVERIFY(again.findChild<QCheckBox *>(u"disableAutoDetection"_s)->isChecked());
    }

    void dsmPortIsKeptAndOpened()
    {
        ViewTestWorld world;
        UrlRecorder recorder;
        // Qt hands https links to the recorder's open slot, so no browser starts.
        QDesktopServices::setUrlHandler(u"https"_s, &recorder, "open");
        SynologyNASDetectionDialog dialog(twoDevices());
        auto *port = dialog.findChild<QLineEdit *>(u"dsmPort0"_s);
        port->setText(u"5002"_s);
        // Not a number, so the field's last valid value has to stand: the link opens with 5002,
        // neither with the default 5001 nor with a broken port.
        port->setText(u"50x"_s);
        dialog.findChild<QPushButton *>(u"openDsm0"_s)->click();
        // Removed before the checks, because a failing check returns at once and Qt would keep
        // pointing to a recorder that is gone.
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QCOMPARE(recorder.opened.size(), 1);
        QCOMPARE(recorder.opened.first().toString(), u"https://192.168.1.23:5002"_s);
    }

    void noPromptWithoutDevicesOrUnderADialog()
    {
        ViewTestWorld world;
        QWidget page;
        page.show();
        // The service outlives the single test, so devices found earlier could still be in its
        // list.
        SynologyDiscoveryService::instance().clearDiscoveredDevices();
        QVERIFY(runTask(showSynologyPromptIfFound(&page)));
        QVERIFY(dialogseam::openedDialogs().isEmpty());
    }

    // The opt-out line (the one that stops the dialog at every start) reads on its strip in both themes,
    // as painted; the dialog speaks the interface language.
    void optOutLineReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void optOutLineReads()
    {
        QFETCH(bool, dark);
        ViewTestWorld world;
        registerAppFonts();
        applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale()));
        // The theme belongs to the whole application; without the reset the dark row would colour
        // the tests after it.
        const auto reset
            = qScopeGuard([] { applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale())); });
        SynologyNASDetectionDialog nas(twoDevices());
        nas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nas));
        auto *optOut = nas.findChild<QCheckBox *>(u"disableAutoDetection"_s);
        const QImage picture = nas.grab().toImage();
        // The words only: the box beside them is drawn on its own ground.
        QStyleOptionButton option;
        // initFrom() copies the widget's general state, such as rectangle, palette and direction,
        // but not its text, which is set by hand.
        option.initFrom(optOut);
        option.text = optOut->text();
        const QRect words = optOut->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, optOut);
        // The style answers in the check box's own coordinates, while the picture shows the whole
        // dialog, so the rectangle is moved by the box's position in it.
        const QRect line = words.translated(optOut->mapTo(&nas, QPoint(0, 0)));
        const double contrast = paintedTextContrast(picture, line);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));

        InterfaceLanguage::instance().setLocale(u"de"_s);
        const auto english = qScopeGuard([] { InterfaceLanguage::instance().setLocale(u"en"_s); });
        // Waits for the text, which lets a dialog that is already open take up the new language
        // through the event loop.
        QTRY_COMPARE(optOut->text(), u"Automatische Erkennung von Synology-NAS beim Start von Vantrel deaktivieren"_s);
        QCOMPARE(nas.windowTitle(), u"Synology-NAS erkannt"_s);
    }

    // At the size it opens at over a window, and made as small as it lets itself be, in every language the
    // device table shows its words whole: the column titles, the cells, the "Open DSM" link and the port in its
    // field, neither cut at a side nor squeezed in height.
    void deviceTableReadsWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("smallest");
        QTest::addColumn<bool>("dark");
        // Three rows for each language: "de", "de smallest" and "de smallest dark". The dark theme
        // is tried only at the smallest size.
        for (const QString &language : lookshots::languages()) {
            QTest::newRow(qPrintable(language)) << language << false << false;
            QTest::newRow(qPrintable(language + u" smallest"_s)) << language << true << false;
            QTest::newRow(qPrintable(language + u" smallest dark"_s)) << language << true << true;
        }
    }
    void deviceTableReadsWhole()
    {
        QFETCH(QString, language);
        QFETCH(bool, smallest);
        QFETCH(bool, dark);
        ViewTestWorld world;
        registerAppFonts();
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        InterfaceLanguage::instance().setLocale(language);
        // Language and theme are both global and both go back, also when a check ends the test
        // early.
        const auto reset = qScopeGuard([] {
            InterfaceLanguage::instance().setLocale(u"en"_s);
            applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale()));
        });
        QWidget window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SynologyNASDetectionDialog nas(twoDevices(), &window);
        nas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nas));
        if (smallest) {
            // Qt does not let a widget shrink below its minimum size, so asking for 0 x 0 lands
            // exactly on it. The wait covers a window system that resizes with a delay.
            nas.resize(0, 0);
            QTRY_COMPARE(nas.size(), nas.minimumSize());
        }
        lookshots::take(&nas, lookshots::folder(),
                        u"nas-table-"_s + language + (smallest ? u"-smallest"_s : u""_s) + (dark ? u"-dark"_s : u""_s));
        QStringList cut;
        // Collects every widget that is too small, so one run names them all. A text that needs
        // 72x24 px in a widget of 60x24 is noted as "Open DSM (60x24 of 72x24 px)".
        const auto check = [&cut](const QWidget *widget, const QString &text, QSize needed) {
            if (widget->width() < needed.width() || widget->height() < needed.height())
                cut << u"%1 (%2x%3 of %4x%5 px)"_s.arg(text)
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(needed.width())
                           .arg(needed.height());
        };
        // Two rows, as many as twoDevices() returns.
        for (int row = 0; row < 2; ++row) {
            auto *link = nas.findChild<QPushButton *>(u"openDsm%1"_s.arg(row));
            QVERIFY(link);
            check(link, link->text(), link->sizeHint());
            auto *port = nas.findChild<QLineEdit *>(u"dsmPort%1"_s.arg(row));
            QVERIFY(port);
            // The field's frame and Qt's own 2-pixel margin on each side of its text; its height as styled.
            const int frame = port->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, port);
            check(port, port->text(),
                  QSize(port->fontMetrics().horizontalAdvance(port->text()) + 2 * frame + 2 * 2,
                        port->sizeHint().height()));
        }
        // Goes through all labels of the dialog, not only the table's. Labels that wrap are left
        // out because their text may be wider than they are. The difference between width and
        // contents width adds the side margins: a label 120 px wide with 104 px of contents has
        // 16, so a text of 110 px needs 126 and counts as cut.
        for (const QLabel *label : nas.findChildren<QLabel *>()) {
            if (!label->wordWrap() && !label->text().isEmpty() && label->isVisible())
                check(label, label->text(),
                      QSize(label->fontMetrics().horizontalAdvance(label->text()) + label->width()
                                - label->contentsRect().width(),
                            label->fontMetrics().height()));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
    }

    // Renders the dialogs for a look at them; writes only when a folder is named.
    void pictures()
    {
        // Makes no checks of its own: it only writes images, and a normal run without the variable
        // skips it.
        const QString folder = qEnvironmentVariable("VANTREL_PICTURE_DIR");
        if (folder.isEmpty())
            QSKIP("VANTREL_PICTURE_DIR not set");
        ViewTestWorld world;
        QDir().mkpath(folder);
        ConnectionController &controller = ConnectionController::instance();
        runTask(controller.init(&world.preferences()));
        // Two connections, so that the manager dialog has a list to show; the first one is then
        // selected.
        for (const QString &name : { u"Office NAS"_s, u"Backup server"_s }) {
            ConnectionInfo connection;
            connection.displayName = name;
            connection.remoteAddress = u"http://192.168.1.5:5572"_s;
            connection.userName = u"admin"_s;
            connection.rcloneVersion = u"v1.60.1"_s;
            runTask(controller.addConnection(connection));
        }
        controller.setSelectedConnectionOnly(controller.connections().first());
        // Three languages in two themes with three dialogs each make 18 files, such as
        // nas_de_dark.png. Theme and language are set before the dialogs are built, so each is
        // created with them in force.
        for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s }) {
            for (bool dark : { false, true }) {
                applyAppTheme(createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light,
                                          QLocale(language)));
                InterfaceLanguage::instance().setLocale(language);
                const QString suffix = language + (dark ? u"_dark"_s : u"_light"_s);
                SynologyNASDetectionDialog nas(twoDevices());
                nas.adjustSize();
                nas.grab().save(folder + u"/nas_"_s + suffix + u".png"_s);
                NewConnectionDialog form({}, std::nullopt);
                form.findChild<QLineEdit *>(u"remoteAddress"_s)->setText(u"http://192.168.1.5:5572"_s);
                form.findChild<QCheckBox *>(u"disableSSLVerification"_s)->setChecked(true);
                form.grab().save(folder + u"/newconnection_"_s + suffix + u".png"_s);
                ConnectionManagerDialog manager;
                manager.grab().save(folder + u"/manager_"_s + suffix + u".png"_s);
            }
        }
        InterfaceLanguage::instance().setLocale(u"en"_s);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_SynologyNASDialog)
#include "tst_SynologyNASDialog.moc"
