#include "support/FakeCredentialStore.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/Global.h"
#include "util/PreferenceStore.h"
#include "util/secure/SecureSharedPreferences.h"
#include "util/secure/SecureSharedPreferencesDetail.h"
#include "view/components/DialogSeam.h"
#include "view/shell/ShellTimedTasks.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Without a system credential store the key of the stored passwords lies in the preference file beside them.
// The user is told so once, visibly, a second after the main window's start, with the file named; not again at
// the next start, and again only after the key has lived in a credential store in between.
class tst_SecretsNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noKeyringStartTellsTheUserOnce()
    {
        ViewTestWorld world;
        QVERIFY(world.isReady());
        ManualClock &clock = world.clock();
        const std::unique_ptr<QSettings> preferences = PreferenceStore::open(world.dir().filePath(u"Vantrel.ini"_s));
        FakeCredentialStore credentials;
        credentials.available = false;
        std::unique_ptr<SecureSharedPreferences> secure;
        const auto openStore = [&] {
            secure = std::make_unique<SecureSharedPreferences>(*preferences, credentials);
            return runTask(securestorage::detail::_initialize(*secure), 10000).has_value();
        };
        const auto restore = qScopeGuard([] { Global::securePreferences = nullptr; });
        QString told;
        const auto readAndClose = [&told](QDialog *dialog) {
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                told += label->text() + u'\n';
            dialogseam::press(u"okButton"_s)(dialog);
        };

        // The start: the timed tasks of the main window.
        QVERIFY(openStore());
        QVERIFY(!secure->keyInCredentialStore());
        Global::securePreferences = secure.get();
        dialogseam::queueDialogAction(readAndClose);
        QWidget page;
        shelltasks::startMainPageTimedTasks(&page, preferences.get());
        clock.advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(dialogseam::openedDialogs(), QList<QString> { u"messageDialog"_s }, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 5000);
        QVERIFY2(told.contains(QDir::toNativeSeparators(preferences->fileName())), qPrintable(told));

        // The next start without a keyring: nothing more.
        QVERIFY(openStore());
        runTask(shelltasks::tellWhereSecretsAreKept(secure.get()), 5000);
        QCOMPARE(dialogseam::openedDialogs().size(), 1);

        // With a keyring nothing is said, the key moves there; a later start without one tells again.
        credentials.available = true;
        QVERIFY(openStore());
        QVERIFY(secure->keyInCredentialStore());
        runTask(shelltasks::tellWhereSecretsAreKept(secure.get()), 5000);
        QCOMPARE(dialogseam::openedDialogs().size(), 1);
        credentials.available = false;
        credentials.entries.clear();
        preferences->remove(SecureSharedPreferences::keyInCredentialStoreKey);
        QVERIFY(openStore());
        QVERIFY(!secure->keyInCredentialStore());
        told.clear();
        dialogseam::queueDialogAction(readAndClose);
        runTask(shelltasks::tellWhereSecretsAreKept(secure.get()), 5000);
        QCOMPARE(dialogseam::openedDialogs().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 5000);
    }
};

QTEST_MAIN(tst_SecretsNotice)
#include "tst_SecretsNotice.moc"
