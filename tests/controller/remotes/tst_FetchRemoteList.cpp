/*
 * Exercises loading the remote list, resolving aliases and logging failures, partly against a real
 * rclone daemon and partly against scripted HTTP servers. A server test selects its connection
 * through use(), runs fetchAllRemoteDetails() and then reads the state, the items and the log. The
 * list, the connection controller and the logger are process-wide singletons, so what one test
 * selects or loads is still there when the next begins. Tests that count requests or log lines
 * therefore clear them after selecting and before their own reload. The tests for lookups, item
 * creation and sorting start no server.
 */
#include "controller/connection/ConnectionController.h"
#include "controller/remotes/FetchRemoteList.h"
#include "controller/remotes/FetchRemoteListDetail.h"
#include "support/FakeHttpServer.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/TestDir.h"
#include "util/AppLog.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drops one trailing slash of the base URL, so an address with it and one without it give the same
// remoteAddress. User and password default to empty strings for servers that need no login.
ConnectionInfo connectionTo(const QString &baseUrl, const QString &user = {}, const QString &password = {})
{
    ConnectionInfo connection;
    connection.displayName = u"test"_s;
    connection.remoteAddress = baseUrl.endsWith(u'/') ? baseUrl.chopped(1) : baseUrl;
    connection.userName = user;
    connection.password = password;
    return ConnectionInfo::copy(connection);
}

// The application log's lines about the remote names.
QStringList messages()
{
    QStringList lines;
    for (const AppLogEntry &entry : AppLogger::instance().entries()) {
        // Filtering by prefix lets the tests compare the whole result exactly, even when other
        // parts of the program log something during a reload.
        if (entry.message.startsWith(u"fetchRemoteItems"_s))
            lines << entry.message;
    }
    return lines;
}

// Keeps the order of the items, so comparing the result also checks the sorting.
QStringList names(const QList<RemoteItem> &items)
{
    QStringList result;
    for (const RemoteItem &item : items)
        result << item.remoteName;
    return result;
}

} // namespace

// The reference member binds to the singleton, so all tests work on one list. Qt Test runs the
// slots in the order of their declaration, and each one starts from the state the previous one
// left.
class tst_FetchRemoteList : public QObject
{
    Q_OBJECT

    FetchRemoteList &list = FetchRemoteList::instance();

    // Selects without the follow-ups of a selection racing the test's own reloads.
    void use(const ConnectionInfo &connection)
    {
        ConnectionController::instance().setSelectedConnection(connection);
        // Waiting here lets a test clear the request records afterwards and then count only what
        // its own reload sends. The limit is 60 seconds.
        QVERIFY(runTask(ConnectionController::instance().waitForSelectionFollowUps(), 60000));
    }

private Q_SLOTS:
    // Qt's test mode moves the standard writable locations to separate test folders, so it has to
    // be on before the first test reaches code that stores something there.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Needs an rclone that can be started. The remotes cover the cases of alias resolution: an
    // alias to a remote, one to a plain path, one to another alias, and targets with a second
    // colon.
    void realRemotesInListOrderWithAliasesResolved()
    {
        RcloneDaemon rclone;
        QVERIFY2(rclone.start(), rclone.output().constData());
        QVERIFY(rclone.createLocalRemote(u"b"_s));
        QVERIFY(rclone.createAliasRemote(u"A"_s, u"b:projects/2024"_s));
        QVERIFY(rclone.createRemote(u"a"_s, u"s3"_s,
                                    { { u"provider"_s, u"AWS"_s },
                                      { u"access_key_id"_s, u"AKIADUMMYKEY0000"_s },
                                      { u"secret_access_key"_s, u"dummy-secret-key-9f8e7d"_s } }));
        TestDir media;
        // This target is an absolute path with no remote name in front, unlike the target of "A",
        // which goes through remote "b".
        QVERIFY(rclone.createAliasRemote(u"c"_s, media.path()));
        use(connectionTo(rclone.address(), rclone.user(), rclone.password()));

        QCOMPARE(runTask(list.fetchAllRemoteDetails(), 60000), std::optional<bool>(true));
        QCOMPARE(list.state(), RemoteListState::success);
        // Aliases come first and the other remotes follow, each group sorted by name: A and c are
        // aliases, a and b are not.
        QCOMPARE(names(list.remoteItemList()), (QStringList { u"A"_s, u"c"_s, u"a"_s, u"b"_s }));

        // A trailing colon is accepted in a lookup, so "a:" finds the remote stored as "a".
        const RemoteItem s3 = *list.getRemoteItem(u"a:"_s);
        QCOMPARE(s3.remoteType, u"s3"_s);
        QCOMPARE(s3.provider, std::optional<QString>(u"AWS"_s));
        // The remote's own name can also be read as an option, next to the values that rclone
        // returned.
        QCOMPARE(s3.getOption(u"remoteName"_s).toString(), u"a"_s);
        // The text form is for logs: rclone's secrets stay out of it.
        QVERIFY(!s3.toString().contains(u"dummy-secret-key-9f8e7d"_s));
        QVERIFY(!s3.toString().contains(u"dummy-session-token-5a4b"_s));
        QVERIFY(!s3.toString().contains(u"AKIADUMMYKEY0000"_s));
        QVERIFY(s3.toString().contains(u"remoteName: a"_s));

        // The type of an alias is that of its target: "A" points to "b:projects/2024", "b" is a
        // local remote, so the answer is "local" and not "alias".
        QCOMPARE(list.getRemoteType(u"A"_s), std::optional<QString>(u"local"_s));
        QCOMPARE(list.resolveRemoteItem(u"A"_s)->remoteName, u"b"_s);
        QCOMPARE(list.getRemoteType(u"c"_s), std::optional<QString>(u"local"_s));
        // No configured remote stands behind a plain path, so the resolved item describes the path
        // itself: it is marked local and carries the path as its remote name.
        const RemoteItem mediaItem = *list.resolveRemoteItem(u"c"_s);
        QVERIFY(mediaItem.isLocal);
        QVERIFY(mediaItem.remoteName.startsWith(u'/'));
        QCOMPARE(mediaItem.remoteType, u"local"_s);

        // One alias level only.
        QVERIFY(rclone.createAliasRemote(u"d"_s, u"A:deeper"_s));
        QVERIFY(*runTask(list.fetchAllRemoteDetails(), 60000));
        // "d" points to "A:deeper" and "A" is an alias too. Resolution stops at "A", so the type
        // stays "alias" although "A" leads on to "b".
        QCOMPARE(list.getRemoteType(u"d"_s), std::optional<QString>(u"alias"_s));
        QCOMPARE(list.resolveRemoteItem(u"d"_s)->remoteName, u"A"_s);
        // Read as rclone reads the target: a colon in a name below the remote belongs to the path.
        QVERIFY(rclone.createAliasRemote(u"e"_s, u"a:dir/x:y"_s));
        QVERIFY(rclone.createAliasRemote(u"f"_s, media.path() + u"/x:y"_s));
        QVERIFY(*runTask(list.fetchAllRemoteDetails(), 60000));
        // In "a:dir/x:y" the first colon ends the remote name, which gives "a". Splitting at the
        // last colon would look for a remote called "a:dir/x".
        QCOMPARE(list.getRemoteType(u"e"_s), std::optional<QString>(u"s3"_s));
        QCOMPARE(list.resolveRemoteItem(u"e"_s)->remoteName, u"a"_s);
        // The target of "f" starts with a slash, so the whole string is a path. Its colon does not
        // turn the part before it into a remote name.
        QCOMPARE(list.getRemoteType(u"f"_s), std::optional<QString>(u"local"_s));
        QCOMPARE(list.resolveRemoteItem(u"f"_s)->remoteName, QString(media.path() + u"/x:y"_s));
        // Unknown names give an empty optional in both lookups. Callers must check before they
        // dereference.
        QVERIFY(!list.getRemoteItem(u"nothere"_s));
        QVERIFY(!list.getRemoteType(u"nothere"_s));

        // The file-system features arrive after the list.
        QTRY_VERIFY_WITH_TIMEOUT(list.getRemoteItem(u"b"_s)->fsInfo.has_value(), 30000);
        // Each check fetches the item again from the list, because the features are added to the
        // list after the reload has already reported success.
        QVERIFY(!list.getRemoteItem(u"b"_s)->getHashes().isEmpty());
    }

    // Names that mean the local machine and need no configured remote: a single slash, or a drive
    // letter, a colon and then a slash or backslash.
    void lookups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("local");
        QTest::newRow("root") << u"/"_s << true << true;
        QTest::newRow("drive slash") << u"C:/"_s << true << true;
        QTest::newRow("drive backslash") << u"D:\\"_s << true << true;
        // The drive root is recognised with a colon after it as well, as happens when a caller
        // appends one to form a remote name.
        QTest::newRow("drive with colon") << u"C:/:"_s << true << true;
        // The third character decides: "C:x" has the letter and the colon but no slash of either
        // kind, so it is not taken as a drive.
        QTest::newRow("other third character") << u"C:x"_s << false << false;
        QTest::newRow("empty") << QString() << false << false;
    }
    void lookups()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        const auto item = list.getRemoteItem(name);
        QCOMPARE(item.has_value(), found);
        if (item) {
            // QTEST compares with the column of that name. In rows where nothing is found the
            // column is not read, so its value there has no effect.
            QTEST(item->isLocal, "local");
            QCOMPARE(item->remoteType, u"local"_s);
        }
    }

    // Calls the detail functions directly with prepared options, so it needs no server and no
    // selected connection.
    void createAndSortWithoutRclone()
    {
        // Empty options give no item at all, even though a name was passed.
        QVERIFY(!fetchremotelist::detail::_createRemoteItem(u"x"_s, {}));
        const RemoteItem untyped = *fetchremotelist::detail::_createRemoteItem(u"x"_s, { { u"remoteName"_s, u"x"_s } });
        // With only a name among the options the item is still created, with type "unknown". Its
        // provider is an optional that holds an empty string, which is not the same as an empty
        // optional.
        QCOMPARE(untyped.remoteType, u"unknown"_s);
        QCOMPARE(untyped.provider, std::optional<QString>(QString()));
        // The remoteName option wins over the name passed as the first argument: "x" goes in and
        // "y" comes out.
        const RemoteItem renamed = *fetchremotelist::detail::_createRemoteItem(u"x"_s, { { u"remoteName"_s, u"y"_s } });
        QCOMPARE(renamed.remoteName, u"y"_s);

        QList<RemoteItem> items;
        // The type of "c" is written "Alias" with a capital, and the expected order still puts it
        // among the aliases, so the sort must ignore case when it looks at the type.
        for (const auto &[name, type] : std::initializer_list<std::pair<QString, QString>> {
                 { u"b"_s, u"drive"_s }, { u"A"_s, u"alias"_s }, { u"a"_s, u"s3"_s }, { u"c"_s, u"Alias"_s } }) {
            RemoteItem item;
            item.remoteName = name;
            item.remoteType = type;
            items << item;
        }
        fetchremotelist::detail::_sortRemoteItems(items);
        QCOMPARE(names(items), (QStringList { u"A"_s, u"c"_s, u"a"_s, u"b"_s }));
    }

    // A second reload started while the first is still running joins it: both report success, and
    // rclone is asked for the list once.
    void reloadDuringReloadAsksRcloneOnce()
    {
        FakeHttpServer rclone;
        QVERIFY(rclone.listen());
        FakeHttpServer::Response listing
            = FakeHttpServer::Response::fromJson(QJsonObject { { u"remotes"_s, QJsonArray { u"box"_s } } });
        // The delay keeps the first reload waiting for its answer while the second call is made.
        // Without it the first could be finished by then, and two requests would be correct.
        listing.delayMs = 500;
        rclone.setResponse(u"config/listremotes"_s, listing);
        rclone.setResponse(
            u"config/get"_s,
            FakeHttpServer::Response::fromJson({ { u"type"_s, u"dropbox"_s }, { u"dropbox_business"_s, u"True"_s } }));
        use(connectionTo(rclone.baseUrl()));
        // Selecting the connection may have sent requests of its own, which must not enter the
        // count at the end.
        rclone.clearRequests();

        auto first = list.fetchAllRemoteDetails();
        // The state is already loading before anything waits for the task, so the reload starts
        // with the call itself.
        QCOMPARE(list.state(), RemoteListState::loading);
        const auto second = runTask(list.fetchAllRemoteDetails(), 10000);
        QCOMPARE(second, std::optional<bool>(true));
        QCOMPARE(list.state(), RemoteListState::success);
        QCOMPARE(runTask(std::move(first), 10000), std::optional<bool>(true));
        QCOMPARE(rclone.requestCount(u"config/listremotes"_s), 1);
        QCOMPARE(names(list.remoteItemList()), QStringList { u"box"_s });
        // "True" is not "true".
        QVERIFY(!list.isDropboxBusiness(u"box"_s));
    }

    // Another connection selected during a reload: the list is that connection's, every question went to it
    // with its own login, and the older reload's late answer changes nothing.
    void reloadAfterAnotherConnectionStartsOver()
    {
        FakeHttpServer before;
        FakeHttpServer after;
        QVERIFY(before.listen());
        QVERIFY(after.listen());
        FakeHttpServer::Response slow
            = FakeHttpServer::Response::fromJson(QJsonObject { { u"remotes"_s, QJsonArray { u"old"_s } } });
        // Holds back the old server's answer until the other connection has been selected.
        slow.delayMs = 500;
        before.setResponse(u"config/listremotes"_s, slow);
        after.setResponse(u"config/listremotes"_s,
                          FakeHttpServer::Response::fromJson({ { u"remotes"_s, QJsonArray { u"new"_s } } }));
        for (FakeHttpServer *server : { &before, &after })
            server->setResponse(u"config/get"_s, FakeHttpServer::Response::fromJson({ { u"type"_s, u"local"_s } }));
        // The two connections have different logins, so the authorization header shows whose
        // credentials a request carried.
        use(connectionTo(before.baseUrl(), u"u1"_s, u"p1"_s));
        before.clearRequests();

        auto first = list.fetchAllRemoteDetails();
        // Switches while the first reload still waits for its list. Going through use() would wait
        // for the selection's follow-ups, and the old answer could arrive in the meantime.
        ConnectionController::instance().setSelectedConnectionOnly(connectionTo(after.baseUrl(), u"u2"_s, u"p2"_s));
        QCOMPARE(runTask(list.fetchAllRemoteDetails(), 10000), std::optional<bool>(true));
        QCOMPARE(names(list.remoteItemList()), QStringList { u"new"_s });
        // The overtaken reload ends with false. The next two checks show that this does not count
        // as an error: state and names remain those of the newer reload.
        QCOMPARE(runTask(std::move(first), 10000), std::optional<bool>(false));
        QCOMPARE(list.state(), RemoteListState::success);
        QCOMPARE(names(list.remoteItemList()), QStringList { u"new"_s });

        // Collects the names whose details were requested from the new server. The old server's
        // remote "old" must not be among them.
        QStringList asked;
        for (const FakeHttpServer::Request &request : after.requests()) {
            QCOMPARE(request.headers.value("authorization"), "Basic " + QByteArray("u2:p2").toBase64());
            if (request.path == u"/config/get"_s)
                asked << request.json().value(u"name"_s).toString();
        }
        QCOMPARE(asked, QStringList { u"new"_s });
        // The old server's list came too late to be used, so no details were requested for the
        // remote it named.
        QCOMPARE(before.requestCount(u"config/get"_s), 0);
        QTRY_COMPARE(before.requestCount(u"operations/fsinfo"_s), 0);
    }

    void unreachableRcloneGivesTheErrorState()
    {
        QString address;
        {
            // The server is destroyed at the end of this block. The address stays well formed, but
            // nothing listens there any more, so connecting is refused.
            FakeHttpServer gone;
            QVERIFY(gone.listen());
            address = gone.baseUrl();
        }
        use(connectionTo(address));
        AppLogger::instance().clear();
        // Created after use(), so state changes caused by the selection are not counted.
        QSignalSpy changed(&list, &FetchRemoteList::changed);
        QCOMPARE(runTask(list.fetchAllRemoteDetails(), 60000), std::optional<bool>(false));
        QCOMPARE(list.state(), RemoteListState::error);
        QVERIFY(changed.count() >= 2); // loading, then error
        QCOMPARE(messages(), QStringList { u"fetchRemoteItems - Error: Connection refused"_s });
    }

    // A configuration without remotes is no failure: the list loads, empty, and says so in the log.
    void noRemotesIsAnEmptyList()
    {
        FakeHttpServer rclone;
        QVERIFY(rclone.listen());
        // The answer is an empty object, so the "remotes" key is absent altogether, which is read
        // as an empty list and not as an unreadable one.
        rclone.setResponse(u"config/listremotes"_s, FakeHttpServer::Response::fromJson({}));
        use(connectionTo(rclone.baseUrl()));
        AppLogger::instance().clear();
        QCOMPARE(runTask(list.fetchAllRemoteDetails(), 60000), std::optional<bool>(true));
        QCOMPARE(list.state(), RemoteListState::success);
        QVERIFY(list.remoteItemList().isEmpty());
        QCOMPARE(messages(), QStringList { u"fetchRemoteItems - No remotes found"_s });
        QCOMPARE(AppLogger::instance().entries().first().level, u"info"_s);
    }

    // An answer that cannot be read is logged (redacted: rclone may echo secrets) and is the error state.
    void unreadableListIsLoggedWithoutSecrets()
    {
        const QString secret = u"hunter2-Very-Secret"_s;
        FakeHttpServer rclone;
        QVERIFY(rclone.listen());
        // Valid JSON of the wrong shape: "remotes" is an object where an array is expected. The
        // secret sits at two depths under two different keys, so the redaction has to reach nested
        // values.
        const QJsonObject echo { { u"remotes"_s, QJsonObject { { u"pass"_s, secret } } },
                                 { u"input"_s,
                                   QJsonObject { { u"parameters"_s, QJsonObject { { u"token"_s, secret } } } } } };
        rclone.setResponse(u"config/listremotes"_s, FakeHttpServer::Response::fromJson(echo));
        use(connectionTo(rclone.baseUrl()));
        AppLogger::instance().clear();
        QCOMPARE(runTask(list.fetchAllRemoteDetails(), 60000), std::optional<bool>(false));
        QCOMPARE(list.state(), RemoteListState::error);
        const QStringList lines = messages();
        // One failure gives two lines: first the redacted body, then the general error.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(u"fetchRemoteItems - Failed to parse JSON. Response body: {"_s),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), u"fetchRemoteItems - Error: Failed to parse JSON response"_s);
        for (const QString &line : lines)
            QVERIFY2(!line.contains(secret), qPrintable(line));

        // The second round sends a body that is not JSON, so the secret has to be found in plain
        // text, after "pass=", without any parsed keys to go by.
        FakeHttpServer::Response notJson;
        notJson.body = "<html>pass=" + secret.toUtf8() + "</html>";
        notJson.contentType = "text/html";
        rclone.setResponse(u"config/listremotes"_s, notJson);
        AppLogger::instance().clear();
        QCOMPARE(runTask(list.fetchAllRemoteDetails(), 60000), std::optional<bool>(false));
        QCOMPARE(messages().size(), 2);
        QVERIFY(messages().first().startsWith(u"fetchRemoteItems - Failed to parse JSON. Response body: <html>"_s));
        for (const QString &line : messages())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    void refusedListIsAnErrorToo()
    {
        FakeHttpServer rclone;
        QVERIFY(rclone.listen());
        FakeHttpServer::Response refused;
        // The body is readable JSON, so it is the HTTP status that makes this a failure.
        refused.status = 500;
        refused.body = R"({"error":"boom"})";
        rclone.setResponse(u"config/listremotes"_s, refused);
        use(connectionTo(rclone.baseUrl()));
        QCOMPARE(runTask(list.fetchAllRemoteDetails(), 60000), std::optional<bool>(false));
        QCOMPARE(list.state(), RemoteListState::error);
    }
};

// A core application is enough, since the tests only need an event loop for their tasks and
// sockets. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(tst_FetchRemoteList)
#include "tst_FetchRemoteList.moc"
