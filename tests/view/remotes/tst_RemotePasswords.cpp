#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "model/NewRemoteProviderItem.h"
#include "support/ApiTestSupport.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "view/remotes/RemoteAddDialog.h"

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kPasswordWaitMs = 30000;

QByteArray passwordsFileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void passwordsType(QLineEdit *field, const QString &text)
{
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

} // namespace

// Passwords typed into the remote form reach rclone as typed: rclone stores what its own obscuring of
// the typed text gives, whatever the text looks like, and neither its configuration nor its log (at debug
// level, where it writes every request's parameters) ever holds the typed text.
class tst_RemotePasswords : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logDir;
    RcloneDaemon m_rclone;
    // An rclone of its own configuration, told to obscure the passwords it gets: the reference for how
    // rclone itself takes a typed password.
    RcloneDaemon m_reference;
    std::unique_ptr<ViewTestWorld> m_world;

    QString logPath() const { return m_logDir.filePath(u"rclone.log"_s); }

    NewRemoteProviderItem cryptOffer()
    {
        for (const NewRemoteProviderItem &item : getNewRemoteProviderItems()) {
            if (item.name == u"crypt"_s)
                return item;
        }
        qWarning("no crypt offer");
        return {};
    }

    void saveAndWaitClosed(RemoteAddDialog *form)
    {
        QPointer<RemoteAddDialog> guard(form);
        QTest::mouseClick(form->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), kPasswordWaitMs);
    }

    // Copies one file between two file systems on the daemon; true when rclone accepted it.
    static bool copyFile(RcloneDaemon &rclone, const QString &srcFs, const QString &dstFs, const QString &name)
    {
        int status = 0;
        rclone.call(
            u"operations/copyfile"_s,
            { { u"srcFs"_s, srcFs }, { u"srcRemote"_s, name }, { u"dstFs"_s, dstFs }, { u"dstRemote"_s, name } },
            &status);
        return status == 200;
    }

    // The file written through the form's remote, read through a crypt remote over the same folder that
    // rclone made from the typed password itself.
    QByteArray readThroughReference(const QString &folder, const QString &password, const QString &name)
    {
        const QString reference = u"reference_"_s + name.section(u'.', 0, 0);
        if (!m_reference.createRemote(reference, u"crypt"_s, { { u"remote"_s, folder }, { u"password"_s, password } },
                                      { { u"obscure"_s, true } }))
            return "rclone refused the reference remote";
        TestDir out;
        if (!copyFile(m_reference, reference + u':', out.path(), name))
            return "the file does not decrypt with the typed password";
        return passwordsFileText(out.filePath(name));
    }

    void verifyNowhereInClear(const QStringList &typed)
    {
        const QByteArray config = passwordsFileText(m_rclone.configPath());
        const QByteArray log = passwordsFileText(logPath());
        QVERIFY2(config.contains("type = crypt"), config.constData());
        // The log is at debug level: it does hold the requests' parameters.
        QVERIFY2(log.contains("\"config/create\": with parameters"), log.right(2000).constData());
        for (const QString &password : typed) {
            QVERIFY2(!config.contains(password.toUtf8()), config.constData());
            QVERIFY2(!log.contains(password.toUtf8()), qPrintable(u"the log holds "_s + password));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        RcloneDaemon::Options debug;
        debug.extraArgs = QStringList { u"--log-level"_s, u"DEBUG"_s, u"--log-file"_s, logPath() };
        QVERIFY2(m_rclone.start(debug), m_rclone.output().constData());
        QVERIFY2(m_reference.start(), m_reference.output().constData());
    }

    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
        runTask(Providers::instance().init(), 60000);
        QVERIFY(!Providers::instance().providers().isEmpty());
        QCOMPARE(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000), std::optional<bool>(true));
    }

    void cleanup() { m_world.reset(); }

    // A crypt password of letters, digits, "-" and "_", long enough that rclone would take it for an
    // obscured one if it came in the clear: the crypt made in the form encrypts with the typed password,
    // on create and on a later edit, and the typed password is nowhere in rclone's files.
    void cryptPasswordReachesRcloneAsTyped()
    {
        TestDir folder;
        TestDir source;
        source.createFile(u"before.txt"_s, "written before the edit");
        source.createFile(u"after.txt"_s, "written after the edit");
        const QString first = u"correcthorsebatterystaples"_s;
        const QString second = u"Tr0ub4dor-and_three-more-words"_s;

        auto *form = new RemoteAddDialog({ cryptOffer(), {}, {} });
        form->show();
        passwordsType(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"vault"_s);
        passwordsType(form->findChild<QLineEdit *>(u"option_remote"_s), folder.path());
        passwordsType(form->findChild<QLineEdit *>(u"option_password"_s), first);
        saveAndWaitClosed(form);
        QVERIFY(copyFile(m_rclone, source.path(), u"vault:"_s, u"before.txt"_s));
        QCOMPARE(readThroughReference(folder.path(), first, u"before.txt"_s), QByteArray("written before the edit"));

        // The edit sends the new password through config/update.
        auto *edit = new RemoteAddDialog({ std::nullopt, u"vault"_s, {} });
        QSignalSpy loaded(edit, &RemoteAddDialog::loaded);
        edit->show();
        QVERIFY(loaded.wait(kPasswordWaitMs));
        passwordsType(edit->findChild<QLineEdit *>(u"option_password"_s), second);
        saveAndWaitClosed(edit);
        QVERIFY(passwordsFileText(logPath()).contains("\"config/update\": with parameters"));
        m_rclone.call(u"fscache/clear"_s);
        QVERIFY(copyFile(m_rclone, source.path(), u"vault:"_s, u"after.txt"_s));
        QCOMPARE(readThroughReference(folder.path(), second, u"after.txt"_s), QByteArray("written after the edit"));

        verifyNowhereInClear({ first, second });
    }
};

QTEST_MAIN(tst_RemotePasswords)
#include "tst_RemotePasswords.moc"
