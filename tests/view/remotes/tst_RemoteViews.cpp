#include "config/RemoteProviderInfo.h"
#include "controller/connection/ConnectionController.h"
#include "controller/icloud/ICloudProvider.h"
#include "controller/rc/API.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/Providers.h"
#include "controller/remotes/SynologyDiscoveryService.h"
#include "db/ICloudPhotoCacheDb.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/NewRemoteProviderItem.h"
#include "support/ApiTestSupport.h"
#include "support/DrawableText.h"
#include "support/FakeHttpServer.h"
#include "support/FakeICloud.h"
#include "support/LookShots.h"
#include "support/RcloneCli.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "support/ViewTestWorld.h"
#include "util/FileSizeFormatter.h"
#include "util/secure/SecureSharedPreferences.h"
#include "view/components/AppTheme.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/explorer/ExplorerPanelView.h"
#include "view/remotes/NewRemoteDialog.h"
#include "view/remotes/RemoteAddDialog.h"
#include "view/remotes/RemoteManagerDialog.h"
#include "view/remotes/RemotePanel.h"

#include "lumafold/AppleEndpoints.h"
#include "lumafold/ICloudSession.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPieSeries>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <array>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 30000;

NewRemoteProviderItem offer(const QString &displayName)
{
    for (const NewRemoteProviderItem &item : getNewRemoteProviderItems()) {
        if (item.providerInfo.displayName == displayName)
            return item;
    }
    qWarning("no offer %s", qPrintable(displayName));
    return {};
}

// Types into a field as the user does, so the form sees the edit.
void type(QLineEdit *field, const QString &text)
{
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// A NAS on this machine's loopback: it answers every discovery query with the answer header.
class LoopbackNas
{
public:
    // Bound before the discovery's own port is chosen, so that the two are never one port. Answers go to
    // answerPort, and never to the fake itself: an answer that came back to it would be answered for ever.
    bool start()
    {
        // A socket of this machine's own: Qt would otherwise ask the system's proxy configuration first.
        m_socket.setProxy(QNetworkProxy::NoProxy);
        if (!m_socket.bind(QHostAddress::LocalHost, 0))
            return false;
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                QByteArray query(int(m_socket.pendingDatagramSize()), '\0');
                quint16 senderPort = 0;
                m_socket.readDatagram(query.data(), query.size(), nullptr, &senderPort);
                if (senderPort == port() || m_answerPort == 0 || m_answerPort == port())
                    continue;
                m_socket.writeDatagram(QByteArray::fromHex("1234556653594e4f") + "answer", QHostAddress::LocalHost,
                                       m_answerPort);
            }
        });
        return true;
    }
    void setAnswerPort(quint16 answerPort) { m_answerPort = answerPort; }
    quint16 port() const { return m_socket.localPort(); }

private:
    QUdpSocket m_socket;
    quint16 m_answerPort = 0;
};

QCoro::Task<> skipCloudKitWait(std::chrono::milliseconds)
{
    co_return;
}

QString labelsOf(QWidget *dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(u'\n');
}

// Shows the views in a language and a theme (light unless asked) with its fonts until the returned guard goes,
// then in English and the light theme again.
[[nodiscard]] auto inLanguage(const QString &language, bool dark = false)
{
    InterfaceLanguage::instance().setLocale(language);
    applyAppTheme(
        createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
    return qScopeGuard([] {
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    });
}

} // namespace

class tst_RemoteViews : public QObject
{
    Q_OBJECT

    RcloneDaemon m_rclone;
    std::unique_ptr<ViewTestWorld> m_world;

    QStringList listRemotes()
    {
        const QJsonArray remotes = m_rclone.call(u"config/listremotes"_s).value(u"remotes"_s).toArray();
        QStringList names;
        for (const QJsonValue &name : remotes)
            names << name.toString();
        return names;
    }

    QJsonObject configOf(const QString &name) { return m_rclone.call(u"config/get"_s, { { u"name"_s, name } }); }

    QStringList listNames(const QString &fs)
    {
        const QJsonArray list = m_rclone.call(u"operations/list"_s, { { u"fs"_s, fs }, { u"remote"_s, u""_s } })
                                    .value(u"list"_s)
                                    .toArray();
        QStringList names;
        for (const QJsonValue &entry : list)
            names << entry.toObject().value(u"Name"_s).toString();
        names.sort();
        return names;
    }

    void reload()
    {
        QCOMPARE(runTask(FetchRemoteList::instance().fetchAllRemoteDetails(), 60000), std::optional<bool>(true));
    }

    // Discovery finds the NAS on the loopback; the seams are put back when the test ends (cleanup).
    void discoverLoopbackNas(LoopbackNas &nas)
    {
        SynologyDiscoveryService &service = SynologyDiscoveryService::instance();
        QVERIFY(nas.start());
        // A port free a moment ago, for the discovery to listen on; never the fake's own, which would have the
        // fake's answers come back to it.
        quint16 listenPort = 0;
        for (int tries = 0; tries < 100 && (listenPort == 0 || listenPort == nas.port()); ++tries) {
            QUdpSocket freePort;
            freePort.setProxy(QNetworkProxy::NoProxy);
            QVERIFY(freePort.bind(QHostAddress::AnyIPv4, 0));
            listenPort = freePort.localPort();
        }
        QVERIFY(listenPort != 0 && listenPort != nas.port());
        nas.setAnswerPort(listenPort);
        service.setQueryTarget(QHostAddress::LocalHost, nas.port());
        service.setListenPort(listenPort);
        service.setLoopbackAnswersAccepted(true);
        service.setMacLookup([](QString) -> QCoro::Task<std::optional<QString>> { co_return u"00:11:32:aa:bb:cc"_s; });
        // The test clock goes in before the discovery starts its listening window, which is then the test's to
        // end: a window begun on the real clock would hold every caller for its full ten seconds.
        ManualClock &clock = m_world->clock();
        QCoro::Task<> discovery = service.startDiscovery();
        QTRY_COMPARE_WITH_TIMEOUT(service.discoveredDevices().size(), 1, kWaitMs);
        clock.advance(SynologyDiscoveryService::listenWindowMs);
        // Well before a window on the real clock would end.
        QTRY_VERIFY2_WITH_TIMEOUT(discovery.isReady(), "the listening window did not end with the test clock",
                                  SynologyDiscoveryService::listenWindowMs / 2);
        QVERIFY(runTask(std::move(discovery), kWaitMs));
        QCOMPARE(service.discoveredDevices().size(), 1);
    }

    // Signs the fake's library in and syncs it into the photo cache, as the sign-in's first sync does.
    void prepareICloud(FakeICloud &fake, int photos)
    {
        QVERIFY(fake.listen());
        ICloudProvider &provider = ICloudProvider::instance();
        const lumafold::AppleEndpoints endpoints = fake.endpoints();
        provider.setEndpointsFactory([endpoints](const QString &) { return endpoints; });
        provider.setCloudKitWait([](std::chrono::milliseconds d) { return skipCloudKitWait(d); });
        for (int i = 0; i < photos; ++i) {
            fake.library.append({ QString::number(i), u"IMG_%1.JPG"_s.arg(i),
                                  QDateTime(QDate(2024, 3, 1 + i), QTime(12, 0), Qt::UTC), QByteArray(20, 'x') });
        }
        QVERIFY(*runTask(
            m_world->secure().setString(u"icloud_session"_s, QString::fromUtf8(fake.storedSession().toJson()))));
    }

    // Grabs the view (it must paint something) and, with VANTREL_LOOK_SHOTS naming a folder, saves it there as
    // <name>-<language>-<theme>.png.
    static void savePicture(QWidget *widget, const QString &name, const QString &language, bool dark)
    {
        lookshots::take(widget, qEnvironmentVariable("VANTREL_LOOK_SHOTS"),
                        name + u'-' + language + (dark ? u"-dark"_s : u"-light"_s), QSize(10, 0));
    }

    // Saves the form with the save button and waits until it has gone.
    void saveAndWaitClosed(RemoteAddDialog *form)
    {
        QPointer<RemoteAddDialog> guard(form);
        QTest::mouseClick(form->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), kWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fonts the application draws with: the tiles' names are measured in them.
        registerAppFonts();
        QVERIFY2(m_rclone.start(), m_rclone.output().constData());
    }

    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        for (const QString &name : listRemotes())
            m_rclone.call(u"config/delete"_s, { { u"name"_s, name } });
        selectConnection(m_rclone.address(), m_rclone.user(), m_rclone.password());
        runTask(Providers::instance().init(), 60000);
        QVERIFY(!Providers::instance().providers().isEmpty());
        reload();
    }

    void cleanup()
    {
        SynologyDiscoveryService::instance().resetSeams();
        SynologyDiscoveryService::instance().clearDiscoveredDevices();
        ICloudProvider::instance().reset();
        m_world.reset();
    }

    // A new user adds an alias remote from the empty panel, through the catalogue and the form, and
    // opens it in a tab from the card that then shows.
    void newUserAddsAliasFromEmptyPanel()
    {
        TestDir target;
        target.createFile(u"hello.txt"_s, "hi");
        QVERIFY(FetchRemoteList::instance().remoteItemList().isEmpty());
        ExplorerPanelView panel({ 1, &m_world->preferences(), {}, false });
        panel.resize(900, 600);
        panel.show();
        auto *add = panel.findChild<QToolButton *>(u"addYourStorage"_s);
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        auto *catalogue = panel.findChild<NewRemoteDialog *>();
        QVERIFY(catalogue);
        QTRY_VERIFY(catalogue->isVisible());
        auto *tile = catalogue->findChild<QToolButton *>(u"provider_Alias"_s);
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        auto *form = catalogue->findChild<RemoteAddDialog *>();
        QVERIFY(form);
        QCOMPARE(form->shownOptionNames(), QStringList { u"remote"_s });
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"mydata"_s);
        type(form->findChild<QLineEdit *>(u"option_remote"_s), target.path());
        saveAndWaitClosed(form);

        QCOMPARE(configOf(u"mydata"_s).value(u"type"_s).toString(), u"alias"_s);
        QCOMPARE(configOf(u"mydata"_s).value(u"remote"_s).toString(), target.path());
        QTRY_VERIFY_WITH_TIMEOUT(panel.findChild<RemotePanel *>(u"remoteCard_mydata"_s), kWaitMs);
        auto *card = panel.findChild<RemotePanel *>(u"remoteCard_mydata"_s);
        QTest::mouseClick(card->findChild<QPushButton *>(u"openRemote"_s), Qt::LeftButton);
        QTRY_COMPARE(panel.tabCount(), 1);
        QCOMPARE(panel.tab(0).firstRootName(), u"mydata"_s);
        catalogue->close();
    }

    // Seven remotes in an empty panel, two of them without a measured size: the cards lie side by side and
    // below one another without covering each other, and every card's Open can be reached, scrolling where
    // the panel is too small for all of them; a panel that narrows puts the same cards into fewer columns.
    void sevenRemoteCardsKeepApart_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("half of a 1024x768 window") << QSize(500, 560);
        QTest::newRow("at the main window's minimum") << QSize(360, 300);
        QTest::newRow("wide") << QSize(900, 700);
    }
    void sevenRemoteCardsKeepApart()
    {
        QFETCH(QSize, size);
        std::array<TestDir, 5> folders;
        QStringList names;
        // Names of this row's own: rclone keeps the remotes of an earlier row, their folders gone, in its cache.
        const QString row = QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0);
        for (int i = 0; i < 5; ++i) {
            names << u"%1disk%2"_s.arg(row).arg(i);
            QVERIFY(m_rclone.createRemote(names.last(), u"alias"_s, { { u"remote"_s, folders[i].path() } }));
        }
        for (const QString &name : { u"mem1"_s, u"mem2"_s }) {
            names << row + name;
            QVERIFY(m_rclone.createRemote(names.last(), u"memory"_s, {}));
        }
        reload();
        // The panel lies in a window of a given size, as in the main window, which does not grow with it.
        QWidget window;
        auto *windowLayout = new QVBoxLayout(&window);
        windowLayout->setContentsMargins(0, 0, 0, 0);
        auto *owned = new ExplorerPanelView({ 1, &m_world->preferences(), {}, false }, &window);
        ExplorerPanelView &panel = *owned;
        windowLayout->addWidget(owned);
        window.setFixedSize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(panel.findChild<RemotePanel *>(u"remoteCard_"_s + names.last()), kWaitMs);
        QList<RemotePanel *> cards;
        for (const QString &name : std::as_const(names)) {
            auto *card = panel.findChild<RemotePanel *>(u"remoteCard_"_s + name);
            QVERIFY2(card, qPrintable(name));
            cards << card;
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::none_of(cards.cbegin(), cards.cend(), [](RemotePanel *c) { return c->isLoading(); }), kWaitMs);
        int notMeasured = 0;
        for (RemotePanel *card : std::as_const(cards))
            notMeasured += card->findChild<QLabel *>(u"notMeasured"_s) ? 1 : 0;
        QCOMPARE(notMeasured, 2);
        // The scroll area the cards lie in, where there is one: it brings a card into the window's view.
        const auto scrollOf = [](QWidget *widget) -> QScrollArea * {
            for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(above))
                    return area;
            }
            return nullptr;
        };
        const auto bringIntoView = [&scrollOf](QWidget *widget) {
            if (QScrollArea *area = scrollOf(widget)) {
                area->ensureWidgetVisible(widget, 0, 0);
                QApplication::processEvents();
            }
        };

        const auto checkCards = [&] {
            // The layout settles on the event loop's next turns.
            const auto apart = [&cards] {
                for (int i = 0; i < cards.size(); ++i) {
                    for (int j = i + 1; j < cards.size(); ++j) {
                        if (cards[i]->geometry().intersects(cards[j]->geometry()))
                            return false;
                    }
                }
                return true;
            };
            QTRY_VERIFY_WITH_TIMEOUT(apart(), 2000);
            for (int i = 0; i < cards.size(); ++i) {
                const QRect card = cards[i]->geometry();
                QVERIFY2(card.width() >= cards[i]->minimumWidth() && card.height() >= cards[i]->minimumHeight(),
                         qPrintable(names[i]));
                for (int j = i + 1; j < cards.size(); ++j)
                    QVERIFY2(!card.intersects(cards[j]->geometry()), qPrintable(names[i] + u" and "_s + names[j]));
                auto *open = cards[i]->findChild<QPushButton *>(u"openRemote"_s);
                QVERIFY(open && open->isVisible());
                // The whole button lies inside its card, and inside the window once scrolled to.
                QVERIFY2(cards[i]->rect().contains(QRect(open->mapTo(cards[i], QPoint(0, 0)), open->size())),
                         qPrintable(names[i]));
                bringIntoView(open);
                QWidget *view = scrollOf(open) ? scrollOf(open)->viewport() : static_cast<QWidget *>(&window);
                const QRect shown(open->mapTo(view, QPoint(0, 0)), open->size());
                QVERIFY2(view->rect().contains(shown), qPrintable(names[i]));
                QVERIFY2(window.rect().contains(QRect(open->mapTo(&window, QPoint(0, 0)), open->size())),
                         qPrintable(names[i]));
            }
        };
        checkCards();
        if (QTest::currentTestFailed())
            return;
        window.setFixedSize(size.width() - 160, size.height());
        checkCards();
        if (QTest::currentTestFailed())
            return;
        // The last card's Open, scrolled to, opens its remote.
        auto *open = cards.last()->findChild<QPushButton *>(u"openRemote"_s);
        bringIntoView(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_COMPARE(panel.tabCount(), 1);
        QCOMPARE(panel.tab(0).firstRootName(), names.last());
    }

    // The S3 row of Amazon shows its necessary options first and nothing else until asked.
    void amazonS3BasicPage()
    {
        RemoteAddDialog form({ offer(u"Amazon S3"_s), {}, {} });
        QCOMPARE(form.shownOptionNames(),
                 (QStringList { u"provider"_s, u"access_key_id"_s, u"secret_access_key"_s, u"region"_s,
                                u"no_check_bucket"_s }));
        QVERIFY(form.findChild<QLineEdit *>(u"option_provider"_s)->isReadOnly());
        QCOMPARE(form.findChild<QLineEdit *>(u"option_provider"_s)->text(), u"AWS"_s);
        form.setAdvancedShown(true);
        QVERIFY(form.shownOptionNames().size() > 10);
        QVERIFY(form.shownOptionNames().contains(u"acl"_s));
    }

    // Remotes made through the form hold exactly what was typed (a password obscured by rclone).
    void createdThroughTheFormEqualsConfig_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("backend");
        QTest::newRow("alias") << u"Alias"_s << QStringList { u"remote"_s } << u"alias"_s;
        QTest::newRow("local") << u"The local filesystem"_s << QStringList {} << u"local"_s;
        QTest::newRow("crypt") << u"Crypt"_s << QStringList { u"remote"_s, u"password"_s } << u"crypt"_s;
    }
    void createdThroughTheFormEqualsConfig()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, fields);
        QFETCH(QString, backend);
        TestDir dir;
        auto *form = new RemoteAddDialog({ offer(row), {}, {} });
        form->show();
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"made"_s);
        QMap<QString, QString> typed;
        for (const QString &field : fields) {
            typed.insert(field, field == u"password"_s ? u"s3cret pass"_s : dir.path());
            type(form->findChild<QLineEdit *>(u"option_"_s + field), typed.value(field));
        }
        saveAndWaitClosed(form);
        QJsonObject expected { { u"type"_s, backend } };
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            expected.insert(it.key(), it.value());
        QJsonObject stored = configOf(u"made"_s);
        if (backend == u"crypt"_s) {
            QVERIFY(!stored.value(u"password"_s).toString().isEmpty());
            QVERIFY(stored.value(u"password"_s).toString() != typed.value(u"password"_s));
            stored.insert(u"password"_s, typed.value(u"password"_s));
        }
        QCOMPARE(stored, expected);
    }

    // A name rclone could not read back is refused under the field as it is typed, and a save sends
    // nothing: rclone 1.60 would write "[   ]" and then refuse its whole configuration file.
    void refusedNamesNeverReachRclone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saved");
        QTest::newRow("only blanks") << u"   "_s << false;
        QTest::newRow("leading space") << u" data"_s << false;
        QTest::newRow("trailing space") << u"data "_s << false;
        QTest::newRow("leading -") << u"-bad"_s << false;
        QTest::newRow("colon") << u"a:b"_s << false;
        QTest::newRow("plus, which rclone 1.60 cannot read") << u"a+b"_s << false;
        QTest::newRow("space inside") << u"my data"_s << true;
        QTest::newRow("dots and dashes") << u"my.data-1_x"_s << true;
    }
    void refusedNamesNeverReachRclone()
    {
        QFETCH(QString, name);
        QFETCH(bool, saved);
        TestDir dir;
        QPointer<RemoteAddDialog> form = new RemoteAddDialog({ offer(u"Alias"_s), {}, {} });
        form->show();
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), name);
        type(form->findChild<QLineEdit *>(u"option_remote"_s), dir.path());
        auto *nameError = form->findChild<QLabel *>(u"remoteNameError"_s);
        const QString rule = AppLocalizations::of(nullptr)->remoteNameNotAllowed();
        QCOMPARE(nameError->isVisibleTo(form) && nameError->text() == rule, !saved);
        if (saved) {
            saveAndWaitClosed(form);
            QVERIFY(listRemotes().contains(name));
            return;
        }
        QCOMPARE(runTask(form->save(), kWaitMs), std::optional<bool>(false));
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->findChild<QLineEdit *>(u"remoteNameField"_s)->text(), name);
        QCOMPARE(nameError->text(), rule);
        QVERIFY(!listRemotes().contains(name));
        // rclone reads its file as before.
        QString output;
        QVERIFY2(rcloneCli({ u"--config"_s, m_rclone.configPath(), u"listremotes"_s }, &output), qPrintable(output));
        delete form;
    }

    // A required option kept among the hidden advanced ones stops the save with its name, and the
    // advanced options open so it can be filled.
    void requiredAdvancedOptionIsNamed()
    {
        NewRemoteProviderItem entry = offer(u"Alias"_s);
        entry.providerInfo.necessaryOptions = { u"description"_s };
        auto *form = new RemoteAddDialog({ entry, {}, {} });
        form->show();
        QVERIFY(!form->shownOptionNames().contains(u"remote"_s));
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"hidden"_s);
        QCOMPARE(runTask(form->save(), kWaitMs), std::optional<bool>(false));
        QVERIFY2(form->formError().contains(u"remote"_s), qPrintable(form->formError()));
        QCOMPARE(form->findChild<QPushButton *>(u"advancedToggle"_s)->text(), u"Hide advanced options"_s);
        QVERIFY(form->shownOptionNames().contains(u"remote"_s));
        delete form;
    }

    // One save at a time, and the form stays until it has ended, even with its overlay closed.
    void oneSaveAtATime()
    {
        TestDir dir;
        QPointer<RemoteAddDialog> form = new RemoteAddDialog({ offer(u"Alias"_s), {}, {} });
        form->show();
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"once"_s);
        type(form->findChild<QLineEdit *>(u"option_remote"_s), dir.path());
        QTest::mouseClick(form->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
        QVERIFY(form->isSaving());
        QVERIFY(form->isOverlayShown());
        QCOMPARE(runTask(form->save(), 1000), std::optional<bool>(false));
        form->cancelBusy();
        QVERIFY(!form->isOverlayShown());
        QTRY_VERIFY_WITH_TIMEOUT(!form || !form->isVisible(), kWaitMs);
        QVERIFY(listRemotes().contains(u"once"_s));
    }

    // An rclone elsewhere that takes the connection and never answers: the save ends within its time
    // limit with an error and the form keeps what was typed; meanwhile, and at any time, Cancel closes
    // the form.
    void unansweredSaveEndsAndCancelCloses()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, &silent, [&silent, &held] {
            while (QTcpSocket *socket = silent.nextPendingConnection())
                held << socket;
        });
        ConnectionInfo info;
        info.displayName = u"Silent"_s;
        info.remoteAddress = u"http://127.0.0.1:"_s + QString::number(silent.serverPort());
        info.useAccount = false;
        ConnectionController::instance().setSelectedConnectionOnly(info);
        const auto restore = qScopeGuard([] { API::setResponseTimeout(std::chrono::milliseconds(30000)); });
        API::setResponseTimeout(std::chrono::milliseconds(400));
        TestDir dir;

        QPointer<RemoteAddDialog> form = new RemoteAddDialog({ offer(u"Alias"_s), {}, {} });
        form->show();
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"far"_s);
        type(form->findChild<QLineEdit *>(u"option_remote"_s), dir.path());
        QString shown;
        dialogseam::queueDialogAction([&shown](QDialog *dialog) {
            shown = labelsOf(dialog);
            dialogseam::press(u"alertButton"_s)(dialog);
        });
        QCOMPARE(runTask(form->save(), 20000), std::optional<bool>(false));
        QVERIFY2(shown.contains(u"Timeout"_s, Qt::CaseInsensitive), qPrintable(shown));
        QVERIFY(form && form->isVisible() && !form->isSaving());
        QCOMPARE(form->findChild<QLineEdit *>(u"remoteNameField"_s)->text(), u"far"_s);

        QTest::mouseClick(form->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
        QVERIFY(form->isSaving());
        form->cancelBusy();
        auto *cancel = form->findChild<QPushButton *>(u"cancelButton"_s);
        QVERIFY(cancel->isEnabled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form, 2000);
        QVERIFY(!held.isEmpty());
    }

    // The backends that only rclone's own configuration sets up show the console screen: its one button
    // reads its text in the interface language and starts the console route, whose "done" notice reloads
    // and closes the form. rclone 1.60 lacks Uloz.to, so that row stands for the offer a newer one makes.
    void consoleScreenButtonStartsTheConsole_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("language");
        QTest::newRow("Google Shared Drive") << u"Google Shared Drive"_s << u"en"_s;
        QTest::newRow("Jottacloud, German") << u"Jottacloud"_s << u"de"_s;
        QTest::newRow("SugarSync, Japanese") << u"SugarSync"_s << u"ja"_s;
        QTest::newRow("Uloz.to") << u"Uloz.to"_s << u"en"_s;
    }
    void consoleScreenButtonStartsTheConsole()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, language);
        NewRemoteProviderItem entry = offer(displayName);
        if (entry.providerInfo.displayName.isEmpty()) {
            for (const RemoteProviderInfo &row : remoteProviderInfoList()) {
                if (row.displayName == displayName) {
                    entry.providerInfo = row;
                    entry.name = row.baseProvider;
                }
            }
        }
        QVERIFY(entry.providerInfo.isCLIType);
        const auto restore = inLanguage(language);
        // A terminal of the test's own comes first on the path; the console start itself is recorded.
        TestDir bin;
        QFile terminal(bin.path() + u"/x-terminal-emulator"_s);
        QVERIFY(terminal.open(QIODevice::WriteOnly));
        terminal.write("#!/bin/sh\n");
        terminal.close();
        terminal.setPermissions(terminal.permissions() | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        QList<remoteform::ConsoleCommand> started;
        RemoteAddDialog::setConsoleStarter([&started](const remoteform::ConsoleCommand &command) {
            started << command;
            return true;
        });
        const auto putBack = qScopeGuard([path] {
            qputenv("PATH", path);
            RemoteAddDialog::setConsoleStarter({});
        });

        int saved = 0;
        QPointer<RemoteAddDialog> form = new RemoteAddDialog({ entry, {}, [&saved] { ++saved; } });
        form->show();
        auto *button = form->findChild<QPushButton *>(u"useCLIInstead"_s);
        QVERIFY(button && button->isVisible());
        QVERIFY(!form->findChild<QPushButton *>(u"saveButton"_s)->isVisible());
        const AppLocalizations *texts = AppLocalizations::of(form);
        QCOMPARE(button->text(), texts->useCLIInstead());
        QVERIFY(!button->text().isEmpty());
        QCOMPARE(form->findChild<QLabel *>(u"cliOnlyMessage"_s)->text(), texts->addRemoteCLIMsg(entry.name));

        QString notice;
        dialogseam::queueDialogAction([&notice](QDialog *dialog) {
            notice = labelsOf(dialog);
            dialogseam::press(u"alertButton"_s)(dialog);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form, kWaitMs);
        QCOMPARE(saved, 1);
        QVERIFY2(notice.contains(texts->clickOkWhenYouHaveCompletedTheConfiguration()), qPrintable(notice));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().program, bin.path() + u"/x-terminal-emulator"_s);
        QVERIFY2(started.first().arguments.contains(u"config"_s), qPrintable(started.first().arguments.join(u' ')));
    }

    // A new remote may not take the name of one rclone has, whether the list shown knows it or it was
    // made elsewhere since: the name field says so and the remote stays as it was.
    void nameOfAnExistingRemoteIsRefused_data()
    {
        QTest::addColumn<bool>("listKnowsIt");
        QTest::newRow("in the list") << true;
        QTest::newRow("made since the list was read") << false;
    }
    void nameOfAnExistingRemoteIsRefused()
    {
        QFETCH(bool, listKnowsIt);
        TestDir vaultDir;
        TestDir other;
        QVERIFY(m_rclone.createCryptRemote(u"vault"_s, vaultDir.path(), u"pw-one"_s));
        if (listKnowsIt)
            reload();
        const QJsonObject before = configOf(u"vault"_s);
        QPointer<RemoteAddDialog> form = new RemoteAddDialog({ offer(u"Alias"_s), {}, {} });
        form->show();
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"vault"_s);
        type(form->findChild<QLineEdit *>(u"option_remote"_s), other.path());
        auto *nameError = form->findChild<QLabel *>(u"remoteNameError"_s);
        QCOMPARE(nameError->isVisibleTo(form), listKnowsIt);
        QCOMPARE(runTask(form->save(), kWaitMs), std::optional<bool>(false));
        QVERIFY(form && form->isVisible() && !form->isSaving());
        QVERIFY(nameError->isVisibleTo(form));
        QCOMPARE(nameError->text(), u"A remote with this name already exists"_s);
        QCOMPARE(configOf(u"vault"_s), before);
        // Another name goes through.
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"vault2"_s);
        QVERIFY(!nameError->isVisibleTo(form));
        saveAndWaitClosed(form);
        QCOMPARE(configOf(u"vault2"_s).value(u"type"_s).toString(), u"alias"_s);
        QCOMPARE(configOf(u"vault"_s), before);
    }

    // A union upstream with a blank stays one upstream: rclone lists both folders through it.
    void unionUpstreamWithBlankLists()
    {
        TestDir dir;
        dir.createFile(u"dir one/a.txt"_s, "a");
        dir.createFile(u"two/b.txt"_s, "b");
        auto *form = new RemoteAddDialog({ offer(u"Union"_s), {}, {} });
        form->show();
        QCOMPARE(form->upstreamCount(), 1);
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"joined"_s);
        type(form->findChild<QLineEdit *>(u"upstream_0"_s), dir.filePath(u"dir one"_s));
        QTest::mouseClick(form->findChild<QPushButton *>(u"addUpstream"_s), Qt::LeftButton);
        QCOMPARE(form->upstreamCount(), 2);
        type(form->findChild<QLineEdit *>(u"upstream_1"_s), dir.filePath(u"two"_s));
        saveAndWaitClosed(form);
        QCOMPARE(listNames(u"joined:"_s), (QStringList { u"a.txt"_s, u"b.txt"_s }));
    }

    // The folder pickers beside a remote's field and beside a union's upstreams, and an upstream's remove
    // button, show drawn icons and no text: the pictographs they showed before are in no installed font and
    // drew as empty boxes.
    void fieldButtonsShowDrawnIcons_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("button");
        QTest::newRow("alias remote picker") << u"Alias"_s << u"suffix_remote"_s;
        QTest::newRow("union upstream picker") << u"Union"_s << u"upstreamPick_0"_s;
        QTest::newRow("union upstream remove") << u"Union"_s << u"upstreamRemove_1"_s;
    }
    void fieldButtonsShowDrawnIcons()
    {
        QFETCH(QString, provider);
        QFETCH(QString, button);
        RemoteAddDialog form({ offer(provider), {}, {} });
        if (provider == u"Union"_s)
            form.addUpstreamField();
        form.show();
        auto *shown = form.findChild<QToolButton *>(button);
        QVERIFY(shown);
        QCOMPARE(shown->text(), QString());
        QVERIFY(!shown->icon().isNull());
        const QImage drawn = shown->icon().pixmap(QSize(16, 16)).toImage();
        QVERIFY(!drawn.isNull());
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 128 ? 1 : 0;
        }
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
    }

    // The manager's new-remote button holds its label on one line and whole, in every language: the menu
    // bar's label breaks between its words in German, Spanish and French. The manager and the catalogue draw
    // every character of their labels and buttons from the installed fonts, and the catalogue's search field
    // shows a drawn magnifier (no installed font has the pictograph it showed before).
    void managerAndCatalogueTextsShowWhole_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s, u"es"_s, u"fr"_s })
            QTest::newRow(qPrintable(language)) << language;
    }
    void managerAndCatalogueTextsShowWhole()
    {
        QFETCH(QString, language);
        const auto restore = inLanguage(language);
        RemoteManagerDialog manager(&m_world->preferences());
        manager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&manager));
        auto *button = manager.findChild<QPushButton *>(u"newRemoteButton"_s);
        QVERIFY(button);
        const QString label = button->text();
        QVERIFY2(!label.contains(u'\n'), qPrintable(label));
        QCOMPARE(label.simplified(), AppLocalizations::of(&manager)->newRemoteMenuBar().simplified());
        const int needed = button->fontMetrics().horizontalAdvance(label) + button->iconSize().width();
        QVERIFY2(button->width() >= needed, qPrintable(u"%1: %2 < %3"_s.arg(label).arg(button->width()).arg(needed)));
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(label));
        QVERIFY2(undrawableTexts(&manager).isEmpty(), qPrintable(undrawableTexts(&manager).join(u"; "_s)));

        NewRemoteDialog catalogue;
        catalogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&catalogue));
        QVERIFY2(undrawableTexts(&catalogue).isEmpty(), qPrintable(undrawableTexts(&catalogue).join(u"; "_s)));
        auto *search = catalogue.findChild<QLineEdit *>(u"searchProvider"_s);
        QVERIFY(search);
        const QList<QAction *> actions = search->actions();
        const auto magnifier = std::find_if(actions.cbegin(), actions.cend(), [](const QAction *action) {
            return action->objectName() == u"searchIcon"_s;
        });
        QVERIFY(magnifier != actions.cend());
        QCOMPARE((*magnifier)->text(), QString());
        const QImage drawn = (*magnifier)->icon().pixmap(QSize(16, 16)).toImage();
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 128 ? 1 : 0;
        }
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
    }

    // Edited without a change, a crypt remote keeps its password: its files still decrypt.
    void cryptEditedUnchangedStillDecrypts()
    {
        TestDir dir;
        TestDir source;
        source.createFile(u"f.txt"_s, "plain");
        QVERIFY(m_rclone.createCryptRemote(u"vault"_s, dir.path(), u"pw-one"_s));
        m_rclone.call(u"operations/copyfile"_s,
                      { { u"srcFs"_s, source.path() },
                        { u"srcRemote"_s, u"f.txt"_s },
                        { u"dstFs"_s, u"vault:"_s },
                        { u"dstRemote"_s, u"f.txt"_s } });
        QCOMPARE(listNames(u"vault:"_s), QStringList { u"f.txt"_s });
        const QJsonObject before = configOf(u"vault"_s);
        reload();
        auto *form = new RemoteAddDialog({ std::nullopt, u"vault"_s, {} });
        QSignalSpy loaded(form, &RemoteAddDialog::loaded);
        form->show();
        QVERIFY(loaded.wait(kWaitMs));
        QVERIFY(form->findChild<QLineEdit *>(u"remoteNameField"_s)->isReadOnly());
        saveAndWaitClosed(form);
        QCOMPARE(configOf(u"vault"_s), before);
        m_rclone.call(u"fscache/clear"_s);
        QCOMPARE(listNames(u"vault:"_s), QStringList { u"f.txt"_s });
    }

    // An S3 remote of Wasabi opens with the Wasabi row and keeps its provider through an edit.
    void wasabiEditsWithItsRow()
    {
        QVERIFY(m_rclone.createRemote(u"wb"_s, u"s3"_s,
                                      { { u"provider"_s, u"Wasabi"_s },
                                        { u"access_key_id"_s, u"AK1"_s },
                                        { u"secret_access_key"_s, u"SK1"_s },
                                        { u"endpoint"_s, u"s3.wasabisys.com"_s } }));
        auto *form = new RemoteAddDialog({ std::nullopt, u"wb"_s, {} });
        QSignalSpy loaded(form, &RemoteAddDialog::loaded);
        form->show();
        QVERIFY(loaded.wait(kWaitMs));
        QVERIFY(form->entry());
        QCOMPARE(form->entry()->providerInfo.displayName, u"Wasabi"_s);
        QCOMPARE(form->providerType(), u"Wasabi"_s);
        QCOMPARE(form->shownOptionNames().mid(0, 4),
                 (QStringList { u"provider"_s, u"access_key_id"_s, u"secret_access_key"_s, u"endpoint"_s }));
        QCOMPARE(form->findChild<QLineEdit *>(u"option_endpoint"_s)->text(), u"s3.wasabisys.com"_s);
        type(form->findChild<QLineEdit *>(u"option_access_key_id"_s), u"AK2"_s);
        saveAndWaitClosed(form);
        const QJsonObject stored = configOf(u"wb"_s);
        QCOMPARE(stored.value(u"provider"_s).toString(), u"Wasabi"_s);
        QCOMPARE(stored.value(u"access_key_id"_s).toString(), u"AK2"_s);
        QCOMPARE(stored.value(u"endpoint"_s).toString(), u"s3.wasabisys.com"_s);
    }

    // A Google Drive remote made on an external rclone is created non-interactively and the form says
    // why OAuth cannot work there; on the embedded rclone neither.
    void externalDriveCreateIsNonInteractive_data()
    {
        QTest::addColumn<bool>("internal");
        QTest::newRow("external") << false;
        QTest::newRow("embedded") << true;
    }
    void externalDriveCreateIsNonInteractive()
    {
        QFETCH(bool, internal);
        const NewRemoteProviderItem drive = offer(u"Google Drive"_s);
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setResponse(u"config/create"_s, FakeHttpServer::Response::fromJson({}));
        server.setResponse(u"config/listremotes"_s,
                           FakeHttpServer::Response::fromJson({ { u"remotes"_s, QJsonArray {} } }));
        server.setResponse(u"fscache/clear"_s, FakeHttpServer::Response::fromJson({}));
        ConnectionInfo info;
        info.displayName = u"Far"_s;
        info.remoteAddress = server.baseUrl().chopped(1);
        info.isInternal = internal;
        info.useAccount = false;
        ConnectionController::instance().setSelectedConnectionOnly(info);
        auto *form = new RemoteAddDialog({ drive, {}, {} });
        form->show();
        QVERIFY(form->isOAuth());
        QCOMPARE(form->findChild<QLabel *>(u"oauthNotice"_s)->text().isEmpty(), internal);
        type(form->findChild<QLineEdit *>(u"remoteNameField"_s), u"gd"_s);
        saveAndWaitClosed(form);
        QCOMPARE(server.requestCount(u"config/create"_s), 1);
        QJsonObject body;
        for (const FakeHttpServer::Request &request : server.requests()) {
            if (request.path.endsWith(u"config/create"_s))
                body = request.json();
        }
        QCOMPARE(body.value(u"type"_s).toString(), u"drive"_s);
        QCOMPARE(body.contains(u"opt"_s), !internal);
        if (!internal)
            QCOMPARE(body.value(u"opt"_s).toObject(), (QJsonObject { { u"nonInteractive"_s, true } }));
    }

    // Three remotes give three panels; the layout is stored and read back; a card's legend is rclone's
    // operations/about.
    void managerShowsEveryRemote()
    {
        TestDir dir;
        QVERIFY(m_rclone.createLocalRemote(u"one"_s));
        QVERIFY(m_rclone.createAliasRemote(u"two"_s, dir.path()));
        QVERIFY(m_rclone.createMemoryRemote(u"three"_s));
        reload();
        QSettings &store = m_world->preferences();
        {
            RemoteManagerDialog manager(&store);
            QVERIFY(manager.findChild<QToolButton *>(u"gridViewButton"_s)->isChecked());
            QCOMPARE(manager.panels().size(), 3);
            manager.findChild<QToolButton *>(u"listViewButton"_s)->click();
            QCOMPARE(store.value(u"remote_manager_view_mode"_s).toInt(), 1);
            QCOMPARE(manager.panels().size(), 3);
        }
        RemoteManagerDialog again(&store);
        QVERIFY(again.findChild<QToolButton *>(u"listViewButton"_s)->isChecked());
        again.setViewMode(RemoteViewMode::grid);
        QCOMPARE(store.value(u"remote_manager_view_mode"_s).toInt(), 0);
        store.setValue(u"remote_manager_view_mode"_s, 7);
        QCOMPARE(RemoteManagerDialog::loadViewMode(&store), RemoteViewMode::grid);

        auto panelOfTwo = [&again]() -> RemotePanel * {
            for (RemotePanel *panel : again.panels()) {
                if (panel->remoteItem().remoteName == u"two"_s && panel->about())
                    return panel;
            }
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(panelOfTwo(), kWaitMs);
        RemotePanel *two = panelOfTwo();
        // The lines show the sizes the panel was told; they are rclone's, up to what other programs wrote to
        // the same disk since.
        const QJsonObject about = m_rclone.call(u"operations/about"_s, { { u"fs"_s, u"two:"_s } });
        const RemoteAbout shown = *two->about();
        const QStringList legend = two->legendTexts();
        QCOMPARE(legend.size(), 2);
        QCOMPARE(legend.at(0).section(u": "_s, 1), FileSizeFormatter::readableFileSize(double(shown.used)));
        QCOMPARE(legend.at(1).section(u": "_s, 1), FileSizeFormatter::readableFileSize(double(shown.free)));
        const auto near = [](qint64 told, double now) { return std::abs(double(told) - now) <= 0.02 * now + 1e6; };
        QVERIFY2(near(shown.used, about.value(u"used"_s).toDouble()), qPrintable(QString::number(shown.used)));
        QVERIFY2(near(shown.free, about.value(u"free"_s).toDouble()), qPrintable(QString::number(shown.free)));
        QVERIFY(two->chart());
        QCOMPARE(static_cast<QPieSeries *>(two->chart()->series().first())->count(), 2);
    }

    // On a card at its least size, in the languages whose lines are tallest, the usage ring lies above its legend
    // and never over it: the ring gives way.
    void usageRingLeavesItsLegendReadable_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : { "en", "de", "ja" })
            QTest::newRow(language) << QString::fromLatin1(language);
    }
    void usageRingLeavesItsLegendReadable()
    {
        QFETCH(QString, language);
        TestDir dir;
        const QString name = u"disk"_s + language;
        QVERIFY(m_rclone.createAliasRemote(name, dir.path()));
        reload();
        const auto restore = inLanguage(language);
        RemotePanel card(*FetchRemoteList::instance().getRemoteItem(name), {}, false, 0, RemoteViewMode::grid);
        card.resize(card.minimumSize());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTRY_VERIFY_WITH_TIMEOUT(!card.isLoading() && card.chart(), kWaitMs);
        const auto inCard
            = [&card](const QWidget *widget) { return QRect(widget->mapTo(&card, QPoint()), widget->size()); };
        QTRY_VERIFY(card.findChild<QWidget *>(u"usageChart"_s));
        const QRect ring = inCard(card.findChild<QWidget *>(u"usageChart"_s));
        QStringList over;
        for (const QWidget *line : card.findChildren<QWidget *>()) {
            if (line->objectName().startsWith(u"legend_"_s) && line->isVisible() && inCard(line).intersects(ring))
                over << line->objectName();
        }
        QVERIFY2(
            over.isEmpty(),
            qPrintable(
                u"the ring at %1,%2 %3x%4 lies over "_s.arg(ring.x()).arg(ring.y()).arg(ring.width()).arg(ring.height())
                + over.join(u", "_s)));
        QVERIFY(ring.height() > 0 && card.rect().contains(ring));
    }

    // An alias keeps its target: the deletion names the alias and deletes nothing.
    void aliasBlocksDeletingItsTarget()
    {
        QVERIFY(m_rclone.createLocalRemote(u"data"_s));
        QVERIFY(m_rclone.createAliasRemote(u"a1"_s, u"data:backup"_s));
        QVERIFY(m_rclone.createAliasRemote(u"a2"_s, u"data:"_s));
        QVERIFY(m_rclone.createAliasRemote(u"a3"_s, u"database:x"_s));
        reload();
        RemotePanel panel(*FetchRemoteList::instance().getRemoteItem(u"data"_s), {}, false, 0, RemoteViewMode::list);
        QString shown;
        dialogseam::queueDialogAction([&shown](QDialog *dialog) {
            shown = labelsOf(dialog);
            dialogseam::press(u"okButton"_s)(dialog);
        });
        QCOMPARE(runTask(panel.deleteRemote(), kWaitMs), std::optional<bool>(false));
        QVERIFY2(shown.contains(u"a1, a2"_s) && !shown.contains(u"a3"_s), qPrintable(shown));
        QVERIFY(listRemotes().contains(u"data"_s));
    }

    // Not only aliases: every remote whose configuration names the remote (a crypt's remote, an upstream of
    // a union or a combine) keeps it, as rclone's configuration has them now, also when the list shown
    // does not know them yet.
    void everyRemoteBuiltOnItBlocksDeleting()
    {
        QVERIFY(m_rclone.createLocalRemote(u"data"_s));
        reload();
        QVERIFY(m_rclone.createCryptRemote(u"c1"_s, u"data:enc"_s, u"pw-one"_s));
        QVERIFY(m_rclone.createRemote(u"u1"_s, u"union"_s, { { u"upstreams"_s, u"other: data:u:ro"_s } }));
        QVERIFY(m_rclone.createRemote(u"cb"_s, u"combine"_s, { { u"upstreams"_s, u"docs=data:docs"_s } }));
        QVERIFY(m_rclone.createAliasRemote(u"a9"_s, u"database:x"_s));
        RemotePanel panel(*FetchRemoteList::instance().getRemoteItem(u"data"_s), {}, false, 0, RemoteViewMode::list);
        QString shown;
        dialogseam::queueDialogAction([&shown](QDialog *dialog) {
            shown = labelsOf(dialog);
            dialogseam::press(u"okButton"_s)(dialog);
        });
        QCOMPARE(runTask(panel.deleteRemote(), kWaitMs), std::optional<bool>(false));
        QVERIFY2(shown.contains(u"c1, cb, u1."_s) && !shown.contains(u"a9"_s), qPrintable(shown));
        QVERIFY(listRemotes().contains(u"data"_s));
    }

    // A deleted remote leaves rclone's configuration and every one of its tabs closes.
    void deletedRemoteClosesEveryTab()
    {
        TestDir dir;
        QVERIFY(m_rclone.createAliasRemote(u"gone"_s, dir.path()));
        QVERIFY(m_rclone.createAliasRemote(u"stays"_s, dir.path()));
        reload();
        ExplorerPanelView left({ 1, &m_world->preferences(), {}, false });
        left.addTab(u"gone"_s);
        left.addTab(u"stays"_s);
        left.addTab(u"gone"_s);
        QCOMPARE(left.tabCount(), 3);
        int changed = 0;
        RemotePanel panel(
            *FetchRemoteList::instance().getRemoteItem(u"gone"_s), [&changed] { ++changed; }, false, 1,
            RemoteViewMode::grid);
        dialogseam::queueDialogAction(dialogseam::press(u"choiceButton1"_s));
        QCOMPARE(runTask(panel.deleteRemote(), kWaitMs), std::optional<bool>(true));
        QVERIFY(!listRemotes().contains(u"gone"_s));
        QCOMPARE(left.tabCount(), 1);
        QCOMPARE(left.tab(0).firstRootName(), u"stays"_s);
        QCOMPARE(changed, 1);
    }

    // Deleting the iCloud Photos remote removes its stored sign-in and password and the remote from the
    // list, reports nothing left over, and asks rclone nothing.
    void iCloudDeleteClearsItsState()
    {
        SecureSharedPreferences &secure = m_world->secure();
        QVERIFY(*runTask(secure.setString(u"icloud_session"_s, u"session"_s)));
        QVERIFY(*runTask(secure.setString(u"icloud_password"_s, u"pw"_s)));
        QCOMPARE(runTask(deleteICloudRemote(), kWaitMs), std::optional<QStringList>(QStringList {}));
        QCOMPARE(*runTask(secure.getString(u"icloud_session"_s)), std::nullopt);
        QCOMPARE(*runTask(secure.getString(u"icloud_password"_s)), std::nullopt);
        const QList<RemoteItem> remotes = FetchRemoteList::instance().remoteItemList();
        QVERIFY(std::none_of(remotes.cbegin(), remotes.cend(),
                             [](const RemoteItem &item) { return item.remoteType == kICloudRemoteType; }));
    }

    // The "Detected Synology NAS" button of the manager and of the catalogue: absent while discovery holds no
    // device, there once it holds one (the catalogue looks again at its next rebuild); its NAS dialog hands
    // the chosen device to the remote form, filled in.
    void detectedSynologyOpensTheFilledForm_data()
    {
        QTest::addColumn<bool>("catalogue");
        QTest::newRow("manager") << false;
        QTest::newRow("catalogue") << true;
    }
    void detectedSynologyOpensTheFilledForm()
    {
        QFETCH(bool, catalogue);
        SynologyDiscoveryService &service = SynologyDiscoveryService::instance();
        service.clearDiscoveredDevices();
        SynologyHandOff::openRemoteForm = [](QWidget *context, QString providerType, QString remoteName,
                                             QVariantMap options, std::function<void()> onSaved) {
            RemoteAddDialog::openPrefilled(context, providerType, remoteName, options, std::move(onSaved));
        };
        QSettings &store = m_world->preferences();
        std::unique_ptr<QDialog> dialog;
        if (catalogue)
            dialog = std::make_unique<NewRemoteDialog>();
        else
            dialog = std::make_unique<RemoteManagerDialog>(&store);
        dialog->show();
        auto *button = dialog->findChild<QPushButton *>(u"detectedSynologyNAS"_s);
        QVERIFY(button);
        QVERIFY(!button->isVisible());

        LoopbackNas nas;
        discoverLoopbackNas(nas);
        if (QTest::currentTestFailed())
            return;
        if (catalogue) {
            QVERIFY(!button->isVisible());
            dialog->findChild<QLineEdit *>(u"searchProvider"_s)->setText(u"a"_s);
        }
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), u"Detected Synology NAS"_s);

        QString listed;
        dialogseam::queueDialogAction([&listed](QDialog *nasDialog) {
            listed = labelsOf(nasDialog);
            dialogseam::press(u"connectButton"_s)(nasDialog);
        });
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<RemoteAddDialog *>(), kWaitMs);
        QVERIFY2(listed.contains(u"Synology-1"_s), qPrintable(listed));
        RemoteAddDialog *form = dialog->findChild<RemoteAddDialog *>();
        QVERIFY(!form->isEditMode());
        QCOMPARE(form->entry()->providerInfo.baseProvider.toLower(), u"webdav"_s);
        QCOMPARE(form->findChild<QLineEdit *>(u"remoteNameField"_s)->text(), u"Synology-1"_s);
        QTRY_COMPARE(form->findChild<QLineEdit *>(u"option_url"_s)
                         ? form->findChild<QLineEdit *>(u"option_url"_s)->text()
                         : QString(),
                     u"https://127.0.0.1:5006"_s);
    }

    // The iCloud Photos card follows the sync: "Syncing..." with the stored count (of the library's count
    // once known) while it runs, then the count of cached photos; "Not measured" with none.
    void iCloudCardFollowsTheSync()
    {
        FakeICloud fake;
        prepareICloud(fake, 5);
        if (QTest::currentTestFailed())
            return;
        ICloudProvider &provider = ICloudProvider::instance();

        RemotePanel card(RemoteItem(u"iCloud Photos"_s, kICloudRemoteType), {}, false, 0, RemoteViewMode::grid);
        auto *text = card.findChild<QLabel *>(u"iCloudStatusText"_s);
        QVERIFY(text);
        QTRY_COMPARE(text->text(), u"Not measured"_s);

        QList<std::pair<ICloudSyncState, QString>> seen;
        connect(&provider, &ICloudProvider::syncStateChanged, &card, [&] {
            seen.append({ provider.syncState(), text->text() });
        });
        QCOMPARE(runTask(provider.resyncICloudPhotos(), 60000), std::optional<bool>(true));
        bool sawTotal = false;
        for (const auto &[state, shown] : seen) {
            if (!state.isSyncing)
                continue;
            const QString expected = state.totalCount >= 1
                ? u"Syncing... %1 / %2"_s.arg(state.syncedCount).arg(state.totalCount)
                : u"Syncing... %1"_s.arg(state.syncedCount);
            QCOMPARE(shown, expected);
            sawTotal = sawTotal || (state.totalCount == 5 && state.syncedCount > 0);
        }
        QVERIFY(!seen.isEmpty() && seen.first().first.isSyncing && seen.first().second == u"Syncing... 0"_s);
        QVERIFY(sawTotal);
        QTRY_COMPARE(text->text(), u"5 photos"_s);
    }

    // A card lays itself out for the width it is given: the font size and scale of its name, type and
    // usage lines follow that width, not a width fixed in advance.
    void cardFollowsItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("scale");
        QTest::newRow("narrower than 100") << 90 << 7 << 0.8;
        QTest::newRow("159") << 159 << 11 << 0.8;
        QTest::newRow("160") << 160 << 11 << 1.0;
        QTest::newRow("199") << 199 << 13 << 1.0;
        QTest::newRow("200") << 200 << 14 << 1.0;
    }
    void cardFollowsItsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, size);
        QFETCH(double, scale);
        TestDir dir;
        // A name of each row's own: rclone keeps the file system of a name it has opened.
        const QString name = u"pictures"_s + QString::number(width);
        QVERIFY(m_rclone.createAliasRemote(name, dir.path()));
        reload();
        RemotePanel card(*FetchRemoteList::instance().getRemoteItem(name), {}, true, 0, RemoteViewMode::grid);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(card.about(), kWaitMs);
        // Narrower than the layouts ever make a card, for the smallest sizes.
        card.setMinimumSize(0, 0);
        card.resize(width, 200);
        QTRY_COMPARE(card.width(), width);
        QCOMPARE(card.findChild<QLabel *>(u"remoteName"_s)->font().pixelSize(), int((size + 2) * scale));
        QCOMPARE(card.findChild<QLabel *>(u"remoteType"_s)->font().pixelSize(), std::max(6, int(size * scale)));
        // The usage lines are made again for the new size; the ones they replace go on the next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWidget *> used = card.findChildren<QWidget *>(u"legend_used"_s);
        QCOMPARE(used.size(), 1);
        QCOMPARE(used.first()->width(), int(130 * scale));
        QCOMPARE(used.first()->findChild<QLabel *>(u"legendValue"_s)->font().pixelSize(),
                 std::max(6, int(size * scale)));
    }

    // In the list and on the cards, the usage lines' words and sizes show whole in every language.
    void usageLinesShowWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("dark");
        for (const QString &language : lookshots::languages()) {
            QTest::newRow(qPrintable(language)) << language << false << false;
            QTest::newRow(qPrintable(u"card "_s + language)) << language << true << false;
            QTest::newRow(qPrintable(u"card "_s + language + u" dark"_s)) << language << true << true;
        }
    }
    void usageLinesShowWhole()
    {
        QFETCH(QString, language);
        QFETCH(bool, card);
        QFETCH(bool, dark);
        const RemoteViewMode mode = card ? RemoteViewMode::grid : RemoteViewMode::list;
        const auto restore = inLanguage(language, dark);
        TestDir dir;
        QVERIFY(m_rclone.createAliasRemote((card ? u"carded"_s : u"listed"_s) + language + (dark ? u"dark"_s : u""_s),
                                           dir.path()));
        RemoteManagerDialog::saveViewMode(&m_world->preferences(), mode);
        const auto gridAgain
            = qScopeGuard([this] { RemoteManagerDialog::saveViewMode(&m_world->preferences(), RemoteViewMode::grid); });
        QSignalSpy reloaded(&FetchRemoteList::instance(), &FetchRemoteList::reloadFinished);
        RemoteManagerDialog manager(&m_world->preferences());
        manager.show();
        QVERIFY(reloaded.wait(kWaitMs));
        const auto usageShown = [&manager] {
            const QList<RemotePanel *> panels = manager.panels();
            return !manager.findChildren<QWidget *>(u"legend_used"_s).isEmpty()
                && std::none_of(panels.cbegin(), panels.cend(), [](RemotePanel *panel) { return panel->isLoading(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(usageShown(), kWaitMs);
        // Lines that a later build of the panels or a later answer about the usage replaced are deleted on a later
        // turn of the event loop; until then they are still found, hidden.
        const auto linesSettled = [&manager] {
            const QList<QWidget *> lines = manager.findChildren<QWidget *>(QRegularExpression(u"^legend_"_s));
            return std::all_of(lines.cbegin(), lines.cend(), [](QWidget *line) { return line->isVisible(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(linesSettled(), kWaitMs);
        for (RemotePanel *panel : manager.panels()) {
            if (panel->chart())
                panel->chart()->setAnimationOptions(QChart::NoAnimation);
        }
        savePicture(&manager, card ? u"usage-cards"_s : u"usage-list"_s, language, dark);
        for (const QString &key : { u"legend_used"_s, u"legend_free"_s }) {
            for (QWidget *line : manager.findChildren<QWidget *>(key)) {
                QVERIFY(line->isVisible());
                line->layout()->activate();
                for (const QLabel *label : line->findChildren<QLabel *>()) {
                    if (label->text().isEmpty())
                        continue;
                    const int needed = label->fontMetrics().horizontalAdvance(label->text());
                    QVERIFY2(label->width() >= needed,
                             qPrintable(u"%1: %2 < %3"_s.arg(label->text()).arg(label->width()).arg(needed)));
                }
                // A line that widens for its words stays on its card.
                QWidget *panel = line;
                while (panel && !qobject_cast<RemotePanel *>(panel))
                    panel = panel->parentWidget();
                QVERIFY(panel);
                const QRect onPanel(line->mapTo(panel, QPoint(0, 0)), line->size());
                QVERIFY2(panel->rect().contains(onPanel), qPrintable(line->property("legendText").toString()));
            }
        }
    }

    // The catalogue's search keeps every tab; the iCloud Photos tile never opens the form.
    void catalogueSearchAndICloud()
    {
        NewRemoteDialog catalogue;
        const QStringList tabs = catalogue.tabNames();
        QCOMPARE(tabs.first(), u"all"_s);
        catalogue.findChild<QLineEdit *>(u"searchProvider"_s)->setText(u"S3"_s);
        QVERIFY(catalogue.tileNames(0).contains(u"Wasabi"_s));
        QVERIFY(!catalogue.tileNames(0).contains(u"Google Drive"_s));
        catalogue.findChild<QLineEdit *>(u"searchProvider"_s)->setText(u"zzzz-nothing"_s);
        QCOMPARE(catalogue.tabNames(), tabs);
        QVERIFY(catalogue.tileNames(0).isEmpty());
        catalogue.findChild<QLineEdit *>(u"searchProvider"_s)->setText(QString());
        QCOMPARE(catalogue.tileNames(0).size(), catalogue.entries().size());
        for (const NewRemoteProviderItem &entry : catalogue.entries()) {
            if (entry.providerInfo.name == kICloudRemoteType)
                catalogue.openEntry(entry);
        }
        QVERIFY(!catalogue.findChild<RemoteAddDialog *>());
    }

    // The catalogue's tabs read in the interface language, also after a switch while it is open; the
    // categories' stored names are never shown.
    void catalogueTabsInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("en") << u"en"_s << QStringList { u"All"_s,     u"Personal"_s, u"S3 compatible"_s,
                                                        u"Servers"_s, u"Virtual"_s,  u"Business"_s };
        QTest::newRow("de") << u"de"_s << QStringList { u"Alle"_s,   u"Privat"_s,   u"S3-kompatibel"_s,
                                                        u"Server"_s, u"Virtuell"_s, u"Unternehmen"_s };
        QTest::newRow("ja") << u"ja"_s << QStringList { u"すべて"_s,   u"個人向け"_s, u"S3 互換"_s,
                                                        u"サーバー"_s, u"仮想"_s,     u"法人向け"_s };
    }
    void catalogueTabsInTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, shown);
        const auto tabTexts = [](const NewRemoteDialog &catalogue) {
            auto *bar = catalogue.findChild<QTabBar *>(u"categoryTabs"_s);
            QStringList texts;
            for (int i = 0; bar && i < bar->count(); ++i)
                texts << bar->tabText(i);
            return texts;
        };
        {
            const auto restore = inLanguage(language);
            NewRemoteDialog catalogue;
            QCOMPARE(catalogue.tabNames(),
                     (QStringList { u"all"_s, u"personal"_s, u"s3_compatible"_s, u"servers"_s, u"virtual"_s,
                                    u"business"_s }));
            QCOMPARE(tabTexts(catalogue), shown);
        }
        NewRemoteDialog catalogue;
        {
            const auto restore = inLanguage(language);
            QTRY_COMPARE(tabTexts(catalogue), shown);
        }
        QTRY_COMPARE(tabTexts(catalogue).first(), u"All"_s);
    }

    // A tile's name: one line while it fits, else broken at words (inside a word only where one is wider
    // than the line) into three lines at most, the last cut with an ellipsis; no line wider than the tile.
    void tileNameLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << u"Box"_s << QStringList { u"Box"_s } << false;
        QTest::newRow("two words") << u"Google Photos"_s << QStringList { u"Google"_s, u"Photos"_s } << false;
        QTest::newRow("three lines") << u"Microsoft Azure Blob Storage"_s
                                     << QStringList { u"Microsoft"_s, u"Azure Blob"_s, u"Storage"_s } << false;
        QTest::newRow("four lines' worth") << u"Microsoft Azure Blob Storage Archive Tier"_s << QStringList() << true;
        QTest::newRow("one long word") << u"Supercalifragilisticexpialidocious"_s.repeated(2) << QStringList() << true;
        QTest::newRow("empty") << QString() << QStringList() << false;
    }
    void tileNameLines()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        QFETCH(bool, cut);
        QFont font;
        font.setPixelSize(13);
        const int width = QFontMetrics(font).horizontalAdvance(u"Google Photos"_s) - 4;
        const QStringList got = NewRemoteDialog::tileNameLines(name, font, width);
        if (!lines.isEmpty() || name.isEmpty())
            QCOMPARE(got.join(u'|'), lines.join(u'|'));
        QVERIFY(got.size() <= NewRemoteDialog::tileNameMaxLines);
        for (const QString &line : got)
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= width, qPrintable(line));
        QCOMPARE(!got.isEmpty() && got.constLast().endsWith(u'\u2026'), cut);
        if (cut)
            QCOMPARE(got.size(), NewRemoteDialog::tileNameMaxLines);
    }

    // Every tile of the catalogue shows its whole name, cut nowhere, within the tile, in the fonts of English,
    // German and Japanese.
    void catalogueTileNamesFit_data() { lookshots::addLanguageRows(); }
    void catalogueTileNamesFit()
    {
        QFETCH(QString, language);
        const auto restore = inLanguage(language);
        NewRemoteDialog catalogue;
        catalogue.show();
        const QList<QToolButton *> tiles = catalogue.findChildren<QToolButton *>(QRegularExpression(u"^provider_"_s));
        QVERIFY(tiles.size() > 20);
        QStringList wrong;
        int twoLines = 0;
        for (const QToolButton *tile : tiles) {
            const QString name = tile->property("displayName").toString();
            const QStringList lines = tile->property("nameLines").toStringList();
            const int width = tile->property("nameWidth").toInt();
            QFont font = tile->font();
            font.setPixelSize(13);
            const QFontMetrics metrics(font);
            bool fits = !lines.isEmpty() && lines.size() <= NewRemoteDialog::tileNameMaxLines && width > 0
                && width < tile->width() && tile->height() >= 44 + 8 + int(lines.size()) * QFontMetrics(font).height();
            for (const QString &line : lines)
                fits = fits && metrics.horizontalAdvance(line) <= width;
            const QString shown = lines.join(QString()).remove(u' ');
            fits = fits && shown == QString(name).remove(u' ');
            if (!fits)
                wrong << name + u" -> "_s + lines.join(u'|');
            twoLines += lines.size() == 2 ? 1 : 0;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", "_s)));
        // Long names such as "Microsoft OneDrive" take their second line.
        QVERIFY(twoLines > 0);
        // The iCloud Photos tile alone carries the "Beta" badge
        QStringList beta;
        for (const QToolButton *tile : tiles) {
            if (tile->property("beta").toBool())
                beta << tile->property("displayName").toString();
        }
        // (It stands on the "all" tab and on its category's.)
        beta.removeDuplicates();
        QCOMPARE(beta, QStringList { u"iCloud Photos"_s });
    }

    // The views in both themes and in English, German and Japanese, one view family to a function so that each
    // stays well inside the per-function limit beside a loaded machine; with VANTREL_LOOK_SHOTS naming a folder
    // each picture is saved there to be looked at.
    void managerPictures_data() { lookshots::addLanguageThemeRows(); }
    void managerPictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        TestDir dir;
        QVERIFY(m_rclone.createAliasRemote(u"photos"_s, dir.path()));
        QVERIFY(m_rclone.createLocalRemote(u"local disk"_s));
        QVERIFY(m_rclone.createMemoryRemote(u"scratch"_s));
        reload();
        const auto restore = inLanguage(language, dark);
        QSettings &store = m_world->preferences();
        // A NAS found on the network: the manager's title row carries its button.
        LoopbackNas nas;
        discoverLoopbackNas(nas);
        for (const RemoteViewMode mode : { RemoteViewMode::grid, RemoteViewMode::list }) {
            RemoteManagerDialog::saveViewMode(&store, mode);
            QSignalSpy reloaded(&FetchRemoteList::instance(), &FetchRemoteList::reloadFinished);
            RemoteManagerDialog manager(&store);
            manager.show();
            QVERIFY(reloaded.wait(kWaitMs));
            auto settled = [&manager] {
                const QList<RemotePanel *> panels = manager.panels();
                return panels.size() == 3 && std::none_of(panels.cbegin(), panels.cend(), [](RemotePanel *panel) {
                           return panel->isLoading();
                       });
            };
            QTRY_VERIFY_WITH_TIMEOUT(settled(), kWaitMs);
            // The picture shows the ring as it ends, not a frame of its opening animation.
            for (RemotePanel *panel : manager.panels()) {
                if (panel->chart())
                    panel->chart()->setAnimationOptions(QChart::NoAnimation);
            }
            savePicture(&manager, mode == RemoteViewMode::grid ? u"manager-grid"_s : u"manager-list"_s, language, dark);
        }
    }

    void cataloguePictures_data() { lookshots::addLanguageThemeRows(); }
    void cataloguePictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        const auto restore = inLanguage(language, dark);
        // A NAS found on the network, as the manager's picture has it.
        LoopbackNas nas;
        discoverLoopbackNas(nas);
        NewRemoteDialog catalogue;
        catalogue.show();
        savePicture(&catalogue, u"catalogue"_s, language, dark);
    }

    // The iCloud Photos card as the manager's grid shows it, beside a card of another remote, after a sync of
    // three photos.
    void iCloudCardPictures_data() { lookshots::addLanguageThemeRows(); }
    void iCloudCardPictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        TestDir dir;
        QVERIFY(m_rclone.createAliasRemote(u"photos"_s, dir.path()));
        reload();
        const auto restore = inLanguage(language, dark);
        FakeICloud fake;
        prepareICloud(fake, 3);
        QCOMPARE(runTask(ICloudProvider::instance().resyncICloudPhotos(), 60000), std::optional<bool>(true));
        QWidget cards;
        cards.setAutoFillBackground(true);
        cards.setBackgroundRole(QPalette::Window);
        auto *row = new QHBoxLayout(&cards);
        auto *iCloud = new RemotePanel(RemoteItem(u"iCloud Photos"_s, kICloudRemoteType), {}, false, 0,
                                       RemoteViewMode::grid, &cards);
        auto *other = new RemotePanel(*FetchRemoteList::instance().getRemoteItem(u"photos"_s), {}, false, 0,
                                      RemoteViewMode::grid, &cards);
        row->addWidget(iCloud);
        row->addWidget(other);
        cards.resize(2 * 266 + 30, 266);
        cards.show();
        QTRY_COMPARE(iCloud->findChild<QLabel *>(u"iCloudStatusText"_s)->text(),
                     AppLocalizations::of(iCloud)->iCloudCardPhotos(3));
        QTRY_VERIFY_WITH_TIMEOUT(!other->isLoading(), kWaitMs);
        if (other->chart())
            other->chart()->setAnimationOptions(QChart::NoAnimation);
        savePicture(&cards, u"icloud-card"_s, language, dark);
    }

    void formPictures_data() { lookshots::addLanguageThemeRows(); }
    void formPictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        const auto restore = inLanguage(language, dark);
        RemoteAddDialog form({ offer(u"Amazon S3"_s), {}, {} });
        form.show();
        savePicture(&form, u"form-s3"_s, language, dark);
        RemoteAddDialog unionForm({ offer(u"Union"_s), {}, {} });
        unionForm.show();
        unionForm.addUpstreamField();
        savePicture(&unionForm, u"form-union"_s, language, dark);
        RemoteAddDialog consoleForm({ offer(u"Jottacloud"_s), {}, {} });
        consoleForm.show();
        savePicture(&consoleForm, u"form-console"_s, language, dark);
    }
};

QTEST_MAIN(tst_RemoteViews)
#include "tst_RemoteViews.moc"
