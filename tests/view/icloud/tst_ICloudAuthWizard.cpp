#include "controller/icloud/ICloudProvider.h"
#include "controller/icloud/ICloudRemoteAdapter.h"
#include "controller/remotes/FetchRemoteList.h"
#include "db/ICloudPhotoCacheDb.h"
#include "l10n/InterfaceLanguage.h"
#include "support/FakeICloud.h"
#include "support/LookShots.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppTheme.h"
#include "view/explorer/ExplorerPanelView.h"
#include "view/icloud/ICloudAuthWizard.h"

#include "lumafold/AppleEndpoints.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using Step = ICloudAuthWizard::Step;

Q_DECLARE_METATYPE(ICloudAuthWizard::Step)

namespace {

constexpr int kWizardWaitMs = 30000;
const QString kAppleId = u"someone@example.com"_s;

QCoro::Task<> wizardNoWait(std::chrono::milliseconds)
{
    co_return;
}

QList<FakeICloud::Photo> wizardPhotos(int count)
{
    QList<FakeICloud::Photo> list;
    for (int i = 0; i < count; ++i) {
        list.append({ QString::number(i), u"IMG_%1.JPG"_s.arg(i, 4, 10, QChar(u'0')),
                      QDateTime(QDate(2024, 3, 1 + i % 20), QTime(12, 0), Qt::UTC), QByteArray(10 + i, 'x') });
    }
    return list;
}

} // namespace

// The sign-in wizard driven through its widgets against the fake Apple services: which step it shows,
// what it stores in the secure storage and the photo cache, and what closing it does to the first sync.
class tst_ICloudAuthWizard : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;
    std::unique_ptr<FakeICloud> m_fake;
    std::unique_ptr<ICloudAuthWizard> m_wizard;
    ICloudPhotoCacheDb &cache = ICloudPhotoCacheDb::instance();

    template<typename W> W *find(const QString &name) const
    {
        auto *found = m_wizard->findChild<W *>(name);
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    QPushButton *button(const QString &name) const { return find<QPushButton>(name); }
    QLineEdit *field(const QString &name) const { return find<QLineEdit>(name); }
    // A request under way holds every input of the wizard; its connect button shows it on each page.
    bool busy() const { return !button(u"connectButton"_s)->isEnabled(); }
    // The error boxes of the pages all show the one error.
    QString shownError() const { return find<QLabel>(u"errorBox"_s)->text(); }

    void openWizard()
    {
        m_wizard = std::make_unique<ICloudAuthWizard>();
        m_wizard->QDialog::show();
    }

    void signIn(const QString &password = u"right password"_s)
    {
        field(u"appleIdField"_s)->setText(u"  "_s + kAppleId + u" "_s);
        field(u"passwordField"_s)->setText(password);
        button(u"connectButton"_s)->click();
    }

    void typeCode(const QString &digits)
    {
        QLineEdit *code = field(u"codeField"_s);
        code->setFocus();
        QTest::keyClicks(code, digits);
    }

    std::optional<QString> secureValue(const QString &key)
    {
        SecureSharedPreferences *secure = Global::securePreferences;
        const auto text = runTask(secure->getString(key));
        return text ? *text : std::nullopt;
    }

    qint64 cachedCount() { return runTask(cache.getSyncedCount())->valueOr(-1); }
    std::optional<QString> cachedToken() { return runTask(cache.getSyncToken())->valueOr(std::nullopt); }

    // Signs in without a code and reaches the sync step with the password kept.
    void reachSync()
    {
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::session, kWizardWaitMs);
        button(u"nextButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::sync, kWizardWaitMs);
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>(TestWorld::Options { .rclone = true });
        QVERIFY(m_world->isReady());
        m_fake = std::make_unique<FakeICloud>();
        QVERIFY(m_fake->listen());
        m_fake->library = wizardPhotos(5);
        const lumafold::AppleEndpoints endpoints = m_fake->endpoints();
        ICloudProvider::instance().setEndpointsFactory([endpoints](const QString &) { return endpoints; });
        ICloudProvider::instance().setCloudKitWait([](std::chrono::milliseconds d) { return wizardNoWait(d); });
    }

    void cleanup()
    {
        m_wizard.reset();
        m_world.reset();
        m_fake.reset();
    }

    // Two-factor sign-in to a finished first sync: a five-digit code does nothing and a seventh digit
    // cannot be typed; the session and the password go to the secure storage (the password nowhere
    // else); the wizard ends with every photo stored and the remote listed, also in a panel's "+" menu.
    void twoFactorSignInToSyncedLibrary()
    {
        m_fake->completeStatus = 409;
        openWizard();
        QSignalSpy finished(m_wizard.get(), &QDialog::finished);
        QString lastCount;
        connect(m_wizard.get(), &ICloudAuthWizard::stateChanged, this,
                [&] { lastCount = find<QLabel>(u"syncCount"_s)->text(); });
        signIn();
        QVERIFY(busy());
        QVERIFY(!field(u"passwordField"_s)->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::code, kWizardWaitMs);
        QVERIFY(!busy());
        QVERIFY(button(u"smsButton"_s)->isEnabled());

        typeCode(u"12345"_s);
        button(u"verifyButton"_s)->click();
        QCOMPARE(busy(), false);
        QCOMPARE(m_fake->codeRequests, 0);
        typeCode(u"67"_s);
        QCOMPARE(field(u"codeField"_s)->text(), u"123456"_s);
        button(u"verifyButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::session, kWizardWaitMs);
        QCOMPARE(m_fake->codeRequests, 1);
        QVERIFY(button(u"saveCard"_s)->isChecked());
        QVERIFY(button(u"saveCard"_s)->isEnabled());

        button(u"nextButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::sync, kWizardWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWizardWaitMs);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QCOMPARE(m_wizard->synced(), qint64(5));
        QCOMPARE(m_wizard->total(), qint64(5));
        QCOMPARE(lastCount, u"5 / 5"_s);
        QCOMPARE(cachedCount(), qint64(5));
        QCOMPARE(cachedToken(), std::optional<QString>(u"token-5"_s));

        const auto session = secureValue(u"icloud_session"_s);
        QVERIFY(session && session->contains(kAppleId));
        QCOMPARE(secureValue(u"icloud_password"_s), std::optional<QString>(u"right password"_s));
        // The password is in the encrypted storage only: neither the preference file nor any request
        // carries it.
        m_world->preferences().sync();
        QFile file(m_world->preferences().fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("right password"));
        for (const FakeHttpServer::Request &request : m_fake->server().requests())
            QVERIFY(!request.body.contains("right password"));
        QVERIFY(ICloudRemoteAdapter::current());

        const QString shown = u"iCloud Photos ("_s + kAppleId + u")"_s;
        const auto listed = [&] {
            for (const RemoteItem &item : FetchRemoteList::instance().remoteItemList()) {
                if (item.displayName == shown)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), kWizardWaitMs);
        ExplorerPanelView::Options options;
        options.panelIndex = 1;
        options.preferences = &m_world->preferences();
        options.startAutomatically = false;
        ExplorerPanelView panel(std::move(options));
        QStringList labels;
        for (const auto &[value, label] : panel.menuEntries())
            labels << label;
        QVERIFY2(labels.contains(shown), qPrintable(labels.join(u", "_s)));
    }

    void signInFailures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password") << u"wrong password"_s << u"Apple ID or password is incorrect"_s;
    }

    // A refused sign-in shows its text under the fields and gives them back; nothing is stored.
    void signInFailures()
    {
        QFETCH(QString, password);
        QFETCH(QString, error);
        openWizard();
        signIn(password);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), kWizardWaitMs);
        QCOMPARE(m_wizard->step(), Step::appleId);
        QCOMPARE(shownError(), error);
        const QList<QLabel *> boxes = m_wizard->findChildren<QLabel *>(u"errorBox"_s);
        QVERIFY(std::any_of(boxes.cbegin(), boxes.cend(),
                            [&](QLabel *box) { return box->isVisible() && box->text() == error; }));
        QVERIFY(field(u"appleIdField"_s)->isEnabled());
        QVERIFY(field(u"passwordField"_s)->isEnabled());
        QVERIFY(button(u"connectButton"_s)->isEnabled());
        QCOMPARE(secureValue(u"icloud_session"_s), std::optional<QString>());
    }

    // Blanks only, or no password: Connect does nothing.
    void emptyInputDoesNothing()
    {
        openWizard();
        field(u"appleIdField"_s)->setText(u"   "_s);
        field(u"passwordField"_s)->setText(u"right password"_s);
        button(u"connectButton"_s)->click();
        QVERIFY(!busy());
        field(u"appleIdField"_s)->setText(kAppleId);
        field(u"passwordField"_s)->clear();
        button(u"connectButton"_s)->click();
        QVERIFY(!busy());
        QCOMPARE(m_fake->server().requests().size(), 0);
    }

    // The text message is asked for once per wizard: the button stays disabled after Back and a new
    // Connect.
    void smsStaysDisabledAfterBack()
    {
        m_fake->completeStatus = 409;
        openWizard();
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::code, kWizardWaitMs);
        button(u"smsButton"_s)->click();
        QVERIFY(!button(u"smsButton"_s)->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->smsRequests, 1, kWizardWaitMs);
        typeCode(u"12"_s);
        button(u"backButton"_s)->click();
        QCOMPARE(m_wizard->step(), Step::appleId);
        QCOMPARE(field(u"codeField"_s)->text(), QString());
        button(u"connectButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::code, kWizardWaitMs);
        QVERIFY(!button(u"smsButton"_s)->isEnabled());
        QCOMPARE(m_fake->smsRequests, 1);
    }

    void passwordChoice_data()
    {
        QTest::addColumn<bool>("keychain");
        QTest::addColumn<bool>("chooseDontSave");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("save") << true << false << std::optional<QString>(u"right password"_s);
        QTest::newRow("don't save removes the old one") << true << true << std::optional<QString>();
        QTest::newRow("no keychain: never saved") << false << false << std::optional<QString>();
    }

    // The password is kept only when the user chose it and the secure storage's key is in the system
    // keychain; otherwise a password kept by an earlier sign-in is removed.
    void passwordChoice()
    {
        QFETCH(bool, keychain);
        QFETCH(bool, chooseDontSave);
        QFETCH(std::optional<QString>, stored);
        FakeCredentialStore noKeychain;
        noKeychain.available = false;
        QSettings otherFile(m_world->dir().filePath(u"no-keychain.ini"_s), QSettings::IniFormat);
        std::unique_ptr<SecureSharedPreferences> fileKeyed;
        if (!keychain) {
            fileKeyed = std::make_unique<SecureSharedPreferences>(otherFile, noKeychain);
            runTask(securestorage::detail::_initialize(*fileKeyed));
            QVERIFY(!fileKeyed->keyInCredentialStore());
            Global::securePreferences = fileKeyed.get();
        }
        QVERIFY(*runTask(Global::securePreferences->setString(u"icloud_password"_s, u"old password"_s)));
        openWizard();
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::session, kWizardWaitMs);
        QTRY_COMPARE(button(u"saveCard"_s)->isEnabled(), keychain);
        QCOMPARE(find<QLabel>(u"keychainNote"_s)->isVisibleTo(m_wizard.get()), !keychain);
        if (chooseDontSave)
            button(u"dontSaveCard"_s)->click();
        if (!keychain)
            button(u"saveCard"_s)->click(); // disabled: changes nothing
        QCOMPARE(button(u"saveCard"_s)->isChecked(), keychain && !chooseDontSave);
        button(u"nextButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::sync, kWizardWaitMs);
        QCOMPARE(secureValue(u"icloud_password"_s), stored);
        QVERIFY(secureValue(u"icloud_session"_s));
        m_wizard.reset();
        Global::securePreferences = nullptr;
    }

    // Run in background closes the wizard with true at once; the pages keep being stored and the
    // change token follows the last of them.
    void backgroundKeepsStoringPages()
    {
        m_fake->library = wizardPhotos(10);
        m_fake->pageDelayMs = 150;
        openWizard();
        QSignalSpy finished(m_wizard.get(), &QDialog::finished);
        reachSync();
        QTRY_VERIFY_WITH_TIMEOUT(m_wizard->synced() >= 2, kWizardWaitMs);
        QVERIFY(m_wizard->synced() < 10);
        button(u"runInBackgroundButton"_s)->click();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(ICloudRemoteAdapter::current());
        m_wizard.reset();
        QTRY_COMPARE_WITH_TIMEOUT(cachedToken(), std::optional<QString>(u"token-10"_s), kWizardWaitMs);
        QCOMPARE(cachedCount(), qint64(10));
    }

    // Closing during the first sync answers false and stops it: no further page is asked for and the
    // partial library is not marked complete; the session stays stored.
    void closingStopsTheSync()
    {
        m_fake->library = wizardPhotos(10);
        m_fake->pageDelayMs = 150;
        openWizard();
        QSignalSpy finished(m_wizard.get(), &QDialog::finished);
        reachSync();
        QTRY_VERIFY_WITH_TIMEOUT(m_wizard->synced() >= 2, kWizardWaitMs);
        find<QToolButton>(u"closeButton"_s)->click();
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        const int pagesAtClose = m_fake->assetPages;
        m_wizard.reset();
        QSignalSpy progress(&ICloudProvider::instance(), &ICloudProvider::syncProgressChanged);
        // At most the page that was being stored as the wizard closed; a sync going on would raise
        // the counter every 150 ms.
        int late = 0;
        while (late < 3 && progress.wait(1000))
            ++late;
        QVERIFY2(late <= 1, qPrintable(QString::number(late)));
        QVERIFY(m_fake->assetPages <= pagesAtClose + 1);
        QVERIFY(cachedCount() < 10);
        QCOMPARE(cachedToken(), std::optional<QString>());
        QVERIFY(secureValue(u"icloud_session"_s));
    }

    // A page that fails shows its error and hides "Run in background"; the token is not stored.
    void failedPageShowsItsError()
    {
        m_fake->failPage = 2;
        openWizard();
        reachSync();
        QTRY_VERIFY_WITH_TIMEOUT(!button(u"runInBackgroundButton"_s)->isVisibleTo(m_wizard.get()), kWizardWaitMs);
        QVERIFY(shownError().startsWith(u"ICloudError("_s));
        QVERIFY(!button(u"runInBackgroundButton"_s)->isVisibleTo(m_wizard.get()));
        QVERIFY(m_wizard->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            m_fake->server().requests().last().json().value(u"query"_s).toObject().value(u"recordType"_s)
                == u"CPLAlbumByPositionLive"_s,
            kWizardWaitMs);
        QCOMPARE(cachedToken(), std::optional<QString>());
    }

    // A sign-in that never answers ends its busy state at the step's time-out.
    void silentSignInTimesOut()
    {
        ManualClock &clock = m_world->clock();
        m_fake->signInDelayMs = 3000;
        openWizard();
        signIn();
        QVERIFY(busy());
        clock.advance(ICloudAuthWizard::defaultStepTimeoutMs - 1);
        QVERIFY(busy());
        clock.advance(1);
        QVERIFY(!busy());
        QCOMPARE(shownError(), u"Cannot connect to Apple services"_s);
        QVERIFY(field(u"passwordField"_s)->isEnabled());
        QCOMPARE(m_wizard->step(), Step::appleId);
    }

    // After the wizard, a 401 on the change query restores the session and the next listing shows
    // the new photo.
    void lapsedSessionIsRestoredAfterTheWizard()
    {
        openWizard();
        QSignalSpy finished(m_wizard.get(), &QDialog::finished);
        reachSync();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWizardWaitMs);
        m_wizard.reset();
        const int logins = m_fake->accountLogins;
        FakeICloud::Photo added { u"77"_s, u"NEW.JPG"_s, QDateTime(QDate(2025, 6, 7), QTime(8, 0), Qt::UTC), "new" };
        m_fake->changed = { added };
        m_fake->changesStatus = 401;
        m_fake->changesStatusTimes = 1;
        QCOMPARE(runTask(ICloudProvider::instance().incrementalSyncICloudPhotos(), kWizardWaitMs),
                 std::optional<bool>(true));
        QCOMPARE(m_fake->accountLogins, logins + 1);
        const auto listing = runTask(icloud::listCurrentAdapter(u"All Photos/2025/06/07"_s));
        QVERIFY(listing);
        QStringList names;
        for (const FileItem &item : *listing)
            names << item.Name;
        QCOMPARE(names, QStringList { u"NEW.JPG"_s });
    }

    void pictures_data() { lookshots::addLanguageThemeRows(); }

    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (folder.isEmpty())
            QSKIP("VANTREL_LOOK_SHOTS names no folder");
        QDir().mkpath(folder);
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        const QString suffix = u'-' + language + (dark ? u"-dark"_s : u"-light"_s);
        const auto shoot = [&](const QString &name) {
            // Pictures only: the paints that follow the change settle before the picture.
            QTest::qWait(30);
            QVERIFY(m_wizard->grab().save(folder + u"/icloud-"_s + name + suffix + u".png"_s));
        };
        m_fake->completeStatus = 409;
        m_fake->library = wizardPhotos(12);
        m_fake->pageDelayMs = 400;
        openWizard();
        signIn(u"wrong password"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), kWizardWaitMs);
        shoot(u"0-appleid-error"_s);
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::code, kWizardWaitMs);
        typeCode(u"123456"_s);
        shoot(u"1-code"_s);
        button(u"verifyButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_wizard->step(), Step::session, kWizardWaitMs);
        shoot(u"2-session"_s);
        button(u"nextButton"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_wizard->synced() >= 4, kWizardWaitMs);
        shoot(u"3-sync"_s);
        find<QToolButton>(u"closeButton"_s)->click();
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }
};

QTEST_MAIN(tst_ICloudAuthWizard)
#include "tst_ICloudAuthWizard.moc"
