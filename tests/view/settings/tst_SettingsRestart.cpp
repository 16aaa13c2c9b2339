/*
 * Runs a real rclone through the process-wide EmbeddedRcloneManager and restarts it by way of the
 * settings dialog, checking what the user is told against the process itself: its id, its command
 * line and its answer to a version request. Each test works in a fresh SettingsTestWorld with its
 * own configuration file and preference store. Answers to dialogs are queued before the step that
 * opens them, and the noted text of the last one tells that the restart has ended. The manager
 * outlives the worlds, so cleanup ends its processes and detaches it from the store before the
 * world goes.
 */
#include "SettingsTestWorld.h"

#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/rc/API.h"
#include "controller/settings/SettingsController.h"
#include "l10n/AppLocalizations.h"
#include "model/GetVersionResult.h"
#include "platform/ProcessControl.h"
#include "support/RunTask.h"
#include "util/AppLog.h"
#include "view/settings/EmbeddedRclonePage.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// In milliseconds: twice the 60000 that initTestCase gives the manager for a start, so the
// manager's own limit runs out first.
constexpr int startTimeoutMs = 120000;

// The arguments stand in /proc separated by NUL bytes, so the result is kept as raw bytes. It is
// empty when the process is gone.
QByteArray commandLine(qint64 pid)
{
    QFile file(u"/proc/%1/cmdline"_s.arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SettingsController &settings()
{
    return SettingsController::instance();
}

EmbeddedRcloneManager &manager()
{
    return EmbeddedRcloneManager::instance();
}

// Asks isHidden() rather than isVisible(), so the answer does not depend on whether the dialog or
// the tab around the warning is on show. A warning that is not found counts as not shown.
bool warningShown(SettingsDialog &dialog)
{
    QWidget *warning = dialog.findChild<QWidget *>(u"restartWarning"_s);
    return warning && !warning->isHidden();
}

} // namespace

// Restarts of the real embedded rclone from the settings dialog.
class tst_SettingsRestart : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsTestWorld> m_world;
    QString m_config;
    // Process ids collected by the launched signal during one test; cleanup ends those still
    // running.
    QList<qint64> m_launched;

    // An rclone of the process's manager on this world's configuration; answers its process id.
    qint64 startRclone()
    {
        // Other programs of this machine may take the port rclone was about to use; the setup tries again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto response
                = runTask(manager().start(m_config, u"--s3-directory-markers"_s, {}, {}), startTimeoutMs);
            if (response && response->success)
                return manager().processId();
            qWarning().noquote() << "rclone did not start:" << (response ? response->message : u"time-out"_s);
        }
        for (const AppLogEntry &entry : AppLogger::instance().entries())
            qWarning().noquote() << entry.level << entry.message;
        // No started process has id 0, so callers test for a value above 0.
        return 0;
    }

    bool answers()
    {
        // A process id alone does not show that rclone serves requests, so this asks it for its
        // version over the manager's own connection.
        const auto version = runTask(API::getVersion(*runTask(manager().internalConnectionInfo())), 60000);
        return version && version->connected();
    }

private Q_SLOTS:
    void initTestCase()
    {
        manager().setStartTimeoutMs(60000);
        connect(&manager(), &EmbeddedRcloneManager::launched, this, [this](qint64 pid) { m_launched << pid; });
    }

    void init()
    {
        m_world = std::make_unique<SettingsTestWorld>();
        QVERIFY(m_world->isReady());
        // What the manager remembers of failed starts stays in this world's store.
        manager().setPreferenceStore(&m_world->preferences());
        m_config = m_world->dir().createFile(u"rclone.conf"_s, "[local]\ntype = local\n");
        settings().updateLocalRcloneConfigLocation(m_config);
        // Restoring the defaults drops the configuration path: rclone then reads this one, not the
        // user's own.
        qputenv("RCLONE_CONFIG", m_config.toUtf8());
    }

    void cleanup()
    {
        // The order matters: the manager's current process goes first, then a start still under
        // way is waited out, so that the list of launched ids no longer grows when the loop reads
        // it.
        runTask(manager().kill(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!manager().isStarting(), 60000);
        for (qint64 pid : std::as_const(m_launched)) {
            // The system may have given the id of an ended process to another program, so only one
            // whose command line contains "rcd" is killed.
            if (processcontrol::isRunning(pid) && commandLine(pid).contains("rcd"))
                runTask(processcontrol::kill(pid));
        }
        m_launched.clear();
        // The manager was given a pointer into the world's preferences, so it is detached before
        // the world is destroyed.
        manager().setPreferenceStore(nullptr);
        m_world.reset();
        qunsetenv("RCLONE_CONFIG");
    }

    // "Restart Rclone Now" restarts rclone with the waiting settings and settles them.
    void restartNowAppliesWaitingChanges()
    {
        const qint64 before = startRclone();
        QVERIFY(before > 0);
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        // Changed while rclone runs with the old values: these are the waiting changes that the
        // warning tells of.
        settings().updateRcloneLogEnabled(true);
        settings().updateRcloneLogFolder(m_world->dir().path());
        settings().updateRcloneLogLevel(RcloneLogLevel::debug);
        QVERIFY(warningShown(dialog));

        const AppLocalizations *texts = AppLocalizations::of(&dialog);
        // Queued in the order the dialogs open: the question on leaving the tab is answered with
        // the restart, then the result's text goes into outcome as its OK is pressed.
        dialogseam::queueDialogAction(dialogseam::press(texts->restartRcloneNow()));
        QString outcome;
        dialogseam::queueDialogAction(pressNoting(u"okButton"_s, &outcome));
        dialog.selectTab(SettingsDialog::general);
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.isEmpty(), startTimeoutMs);
        QVERIFY2(outcome.contains(texts->success()), qPrintable(outcome));

        const qint64 after = manager().processId();
        QVERIFY(after > 0 && after != before);
        const QByteArray arguments = commandLine(after);
        // The option and its value are neighbouring arguments with a NUL between them: 11 + 1 + 5
        // = 17 bytes. The length is given because a plain C string would end at the NUL.
        QVERIFY2(arguments.contains(QByteArray("--log-level\0DEBUG", 17)), arguments.constData());
        QVERIFY(arguments.contains(m_world->dir().path().toUtf8()));
        QVERIFY(answers());
        QVERIFY(!RcloneSettingsRecord::instance().isChanged());
        dialog.selectTab(SettingsDialog::embeddedRclone);
        QVERIFY(!warningShown(dialog));
    }

    // A restart that fails keeps the waiting changes: the warning shows again on the tab.
    void failedRestartKeepsWaitingChanges()
    {
        // This program can be launched but exits at once with code 3, so no rclone ever comes up
        // to answer.
        const QString broken = m_world->dir().createFile(u"rclone"_s, "#!/bin/sh\nexit 3\n");
        QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        settings().updateLocalRcloneLocation(broken);

        const AppLocalizations *texts = AppLocalizations::of(&dialog);
        dialogseam::queueDialogAction(dialogseam::press(texts->restartRcloneNow()));
        QString outcome;
        dialogseam::queueDialogAction(pressNoting(u"okButton"_s, &outcome));
        dialog.selectTab(SettingsDialog::networkAndMisc);
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.isEmpty(), startTimeoutMs * 3);
        QVERIFY2(outcome.contains(texts->error()), qPrintable(outcome));
        QVERIFY(RcloneSettingsRecord::instance().isChanged());
        dialog.selectTab(SettingsDialog::embeddedRclone);
        QVERIFY(warningShown(dialog));
    }

    // The page's restart button restarts rclone with the settings as drawn, also without changes.
    void restartButtonRestarts()
    {
        const qint64 before = startRclone();
        QVERIFY(before > 0);
        SettingsDialog dialog;
        dialog.show();
        dialog.selectTab(SettingsDialog::embeddedRclone);
        dialogseam::queueDialogAction(dialogseam::press(AppLocalizations::of(&dialog)->proceed()));
        QString outcome;
        dialogseam::queueDialogAction(pressNoting(u"okButton"_s, &outcome));
        dialog.findChild<QPushButton *>(u"restartEmbeddedRclone"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.isEmpty(), startTimeoutMs);
        QVERIFY2(outcome.contains(AppLocalizations::of(&dialog)->success()), qPrintable(outcome));
        QVERIFY(manager().processId() > 0 && manager().processId() != before);
        QVERIFY(answers());
        QVERIFY(!warningShown(dialog));
    }

    // Restoring the defaults restarts rclone with them, as its confirmation says, and leaves the
    // database folder where the database is.
    void restoreDefaultsRestartsRclone()
    {
        const qint64 before = startRclone();
        QVERIFY(before > 0);
        const QString databaseFolder = m_world->dir().createDir(u"db-here"_s);
        // Three values to tell apart afterwards: the log level and the minimized start must go
        // back to their defaults, the database folder must stay.
        settings().updateDatabaseFolder(databaseFolder);
        settings().updateRcloneLogLevel(RcloneLogLevel::debug);
        settings().updateStartMinimized(true);
        SettingsDialog dialog;
        dialog.show();
        QString asked;
        dialogseam::queueDialogAction(pressNoting(u"OK"_s, &asked));
        QString outcome;
        dialogseam::queueDialogAction(pressNoting(u"okButton"_s, &outcome));
        dialog.findChild<QPushButton *>(u"restoreDefaultSettings"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.isEmpty(), startTimeoutMs);
        QVERIFY2(outcome.contains(AppLocalizations::of(&dialog)->success()), qPrintable(outcome));
        QVERIFY(asked.contains(AppLocalizations::of(&dialog)->restoreDefaultSettingsContent()));
        QVERIFY(!settings().state().startMinimized);
        QCOMPARE(settings().state().rcloneLogLevel, RcloneLogLevel::notice);
        QCOMPARE(settings().state().databaseFolder, databaseFolder);
        QVERIFY(manager().processId() > 0 && manager().processId() != before);
        QVERIFY(answers());
    }
};

QTEST_MAIN(tst_SettingsRestart)
#include "tst_SettingsRestart.moc"
