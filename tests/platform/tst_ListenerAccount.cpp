/*
 * Checks how the account behind a loopback port is read from the system's TCP tables, and whether
 * a login may go there. The tests build on one another: rows of one table give uids, a kind gives
 * a refusal or none, and several tables give one account. These use recorded text and pass in the
 * byte order or the own uid where it matters, so the machine they run on does not change the
 * result. The last test asks the live tables about one port while it is held by this process, by
 * nobody and by another account.
 */
#include "platform/ListenerAccount.h"

#include "support/OtherAccountListener.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTest>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Test columns are carried as QVariant values, which need the type to be known as a metatype.
Q_DECLARE_METATYPE(ListenerAccount)

namespace {

// Recorded on a little-endian machine (columns after the inode shortened). Row 2 is a connection, not a
// listener, on a port that nothing listens on.
const QByteArray recordedTcp
    = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:15CE 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 41234 1 0 100 0 0 10 "
      "0\n"
      "   1: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 7175 1 0 100 0 0 10 "
      "0\n"
      "   2: 0100007F:15CF 0100007F:A2B4 01 00000000:00000000 02:000A1B2C 00000000 65534        0 51234 2 0 20 4 30 10 "
      "-1\n"
      "   3: 0200007F:15D0 00000000:0000 0A 00000000:00000000 00:00000000 00000000 65534        0 51240 1 0 100 0 0 10 "
      "0\n"
      "   4: 0100007F:15D1 00000000:0000 0A 00000000:00000000 00:00000000 00000000    33        0 51241 1 0 100 0 0 10 "
      "0\n"
      "   5: 0100007F:15D1 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 51242 1 0 100 0 0 10 "
      "0\n";

// ::1 on 5582 (1000), "::" on 8081 (65534), ::ffff:127.0.0.1 on 8082 (33).
const QByteArray recordedTcp6
    = "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
      "tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000001000000:15CE 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000  1000        0 41235 1 0 100 0 0 10 0\n"
      "   1: 00000000000000000000000000000000:1F91 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000 65534        0 41236 1 0 100 0 0 10 0\n"
      "   2: 0000000000000000FFFF00000100007F:1F92 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000    33        0 41237 1 0 100 0 0 10 0\n";

// Our own listener on 127.0.0.1:8081, where another account's listens on "::" in recordedTcp6.
const QByteArray recordedOwnOn8081
    = "   0: 0100007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 41299 1 0\n";

// The same row as a big-endian machine prints it.
const QByteArray recordedBigEndian
    = "   0: 7F000001:15CE 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 41234 1 0\n";

// The kind and uid, for a failure's message.
QString accountKindText(const ListenerAccount &account)
{
    // The kind's value is the index, so the order must follow ListenerAccount::Kind, and a kind
    // added there needs its text here.
    const char *kinds[] = { "this account", "other account", "none", "unknown" };
    return QString::fromLatin1(kinds[int(account.kind)]) + u" "_s + QString::number(account.uid);
}

} // namespace

class tst_ListenerAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listeningUids_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QList<unsigned>>("uids");
        using List = QList<unsigned>;
        QTest::newRow("on its address") << recordedTcp << u"127.0.0.1"_s << 5582 << false << List { 1000 };
        QTest::newRow("on every IPv4 address") << recordedTcp << u"127.0.0.1"_s << 22 << false << List { 0 };
        // Port 5583 is 15CF, found only in row 2, whose state is 01 and not 0A.
        QTest::newRow("a connection is no listener") << recordedTcp << u"127.0.0.1"_s << 5583 << false << List {};
        QTest::newRow("another loopback address") << recordedTcp << u"127.0.0.1"_s << 5584 << false << List {};
        QTest::newRow("127.0.0.2") << recordedTcp << u"127.0.0.2"_s << 5584 << false << List { 65534 };
        // Rows 4 and 5 share 15D1. Both uids must come back, since a caller that saw just one
        // could take a shared port for its own.
        QTest::newRow("two listeners, both named")
            << recordedTcp << u"127.0.0.1"_s << 5585 << false << List { 33, 1000 };
        // Port 22 is open on the IPv4 wildcard, which does not stand for ::1.
        QTest::newRow("an IPv4 table takes no IPv6") << recordedTcp << u"::1"_s << 22 << false << List {};
        QTest::newRow("::1") << recordedTcp6 << u"::1"_s << 5582 << false << List { 1000 };
        QTest::newRow("::1 takes no IPv4") << recordedTcp6 << u"127.0.0.1"_s << 5582 << false << List {};
        QTest::newRow(":: takes IPv6") << recordedTcp6 << u"::1"_s << 8081 << false << List { 65534 };
        QTest::newRow(":: takes IPv4") << recordedTcp6 << u"127.0.0.1"_s << 8081 << false << List { 65534 };
        QTest::newRow("IPv4-mapped") << recordedTcp6 << u"127.0.0.1"_s << 8082 << false << List { 33 };
        QTest::newRow("big-endian machine") << recordedBigEndian << u"127.0.0.1"_s << 5582 << true << List { 1000 };
        QTest::newRow("little-endian row read as big-endian")
            << recordedTcp << u"127.0.0.1"_s << 5582 << true << List {};
        // One row ends after the address, one has an address that is not hexadecimal, and one has
        // a word for its uid. That last row must be dropped, as a failed conversion taken for 0
        // would name root.
        QTest::newRow("broken rows") << QByteArray("0: 0100007F:15CE\n0: XYZ:15CE 0 0A 0 0 0 1000\n"
                                                   "0: 0100007F:15CE 0 0A 0 0 0 uid\n")
                                     << u"127.0.0.1"_s << 5582 << false << List {};
    }
    void listeningUids()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(bool, bigEndian);
        QFETCH(QList<unsigned>, uids);
        // The byte order is an argument, so tables from either kind of machine can be tested on
        // any host.
        QCOMPARE(listeneraccount::listeningUids(table, QHostAddress(address), quint16(port),
                                                bigEndian ? QSysInfo::BigEndian : QSysInfo::LittleEndian),
                 uids);
    }

    // The login goes only where the system shows a listener of this account. Where it does not tell (no
    // /proc tables, a host name that is not "localhost", an address that is no loopback one), the listener
    // is treated as another account's.
    void loginOnlyToAListenerKnownToBeOurs_data()
    {
        // The kind travels as an int and is cast back in the test, so the enum needs no metatype
        // of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("refused");
        QTest::newRow("this account") << int(ListenerAccount::Kind::thisAccount) << false;
        QTest::newRow("another account") << int(ListenerAccount::Kind::otherAccount) << true;
        QTest::newRow("nothing listens") << int(ListenerAccount::Kind::none) << true;
        QTest::newRow("the system does not tell") << int(ListenerAccount::Kind::unknown) << true;
    }
    void loginOnlyToAListenerKnownToBeOurs()
    {
        QFETCH(int, kind);
        QFETCH(bool, refused);
        // The uid is the same for all rows, so the kind alone decides the outcome.
        const ListenerAccount holder { ListenerAccount::Kind(kind), 4711 };
        QCOMPARE(listeneraccount::loginRefusal(holder).has_value(), refused);
    }

    // A port is ours only when every listener there is: one of another account beside ours (on one address or
    // on the wildcard of the other table) makes it another account's, whichever of them the table lists first.
    void ofListenerInTables_data()
    {
        QTest::addColumn<QList<QByteArray>>("tables");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<unsigned>("own");
        QTest::addColumn<ListenerAccount>("account");
        using Kind = ListenerAccount::Kind;
        const QList<QByteArray> both { recordedTcp, recordedTcp6 };
        QTest::newRow("ours alone") << both << u"127.0.0.1"_s << 5582 << 1000u
                                    << ListenerAccount { Kind::thisAccount, 1000 };
        QTest::newRow("ours in both tables")
            << both << u"localhost"_s << 5582 << 1000u << ListenerAccount { Kind::thisAccount, 1000 };
        // The account reported is the one that is not ours: for own uid 1000 it is 33, and in the
        // next row the two change places. Judging by the first match would get one of these rows
        // wrong.
        QTest::newRow("two owners, ours listed second")
            << both << u"127.0.0.1"_s << 5585 << 1000u << ListenerAccount { Kind::otherAccount, 33 };
        QTest::newRow("two owners, ours listed first")
            << both << u"127.0.0.1"_s << 5585 << 33u << ListenerAccount { Kind::otherAccount, 1000 };
        // The IPv4 table holds just our listener on 8081; the other account's is on "::" in the
        // second table. Stopping after a match in the first would report the port as ours.
        QTest::newRow("two owners, one in each table")
            << QList<QByteArray> { recordedOwnOn8081, recordedTcp6 } << u"localhost"_s << 8081 << 1000u
            << ListenerAccount { Kind::otherAccount, 65534 };
        QTest::newRow("another account alone")
            << both << u"127.0.0.2"_s << 5584 << 1000u << ListenerAccount { Kind::otherAccount, 65534 };
        // The 0 beside Kind::none is no account; only the kind tells it from root's uid.
        QTest::newRow("nobody listens") << both << u"127.0.0.1"_s << 5583 << 1000u << ListenerAccount { Kind::none, 0 };
        // Port 5582 has listeners in both tables, but the host is no loopback address, so the
        // answer is the default value and not "none".
        QTest::newRow("no loopback host") << both << u"192.168.1.20"_s << 5582 << 1000u << ListenerAccount {};
    }
    void ofListenerInTables()
    {
        QFETCH(QList<QByteArray>, tables);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(unsigned, own);
        QFETCH(ListenerAccount, account);
        QCOMPARE(accountKindText(
                     listeneraccount::ofListenerInTables(tables, host, quint16(port), own, QSysInfo::LittleEndian)),
                 accountKindText(account));
    }

    // The live tables of this machine: our own listener, another account's, none, and hosts that are not
    // loopback addresses (the question is not asked for them).
    void ofLoopbackListener()
    {
        QTcpServer own;
        // Without a port given, the system picks a free one, so the test does not collide with a
        // running service.
        QVERIFY(own.listen(QHostAddress::LocalHost));
        // Kept in a variable because serverPort() gives 0 once the server is closed, and the later
        // steps ask about the same port.
        const quint16 ownPort = own.serverPort();
        const ListenerAccount ours { ListenerAccount::Kind::thisAccount, unsigned(::getuid()) };
        QCOMPARE(listeneraccount::ofLoopbackListener(u"127.0.0.1"_s, ownPort), ours);
        QCOMPARE(listeneraccount::ofLoopbackListener(u"localhost"_s, ownPort), ours);
        QVERIFY(!listeneraccount::loginRefusal(u"127.0.0.1"_s, ownPort));
        // The port does have our listener, so it is the host alone that leads to the default value
        // here.
        QCOMPARE(listeneraccount::ofLoopbackListener(u"192.168.1.20"_s, ownPort), ListenerAccount {});
        QCOMPARE(listeneraccount::ofLoopbackListener(u"nas.example"_s, ownPort), ListenerAccount {});
        // The machine's own name, or "localhost." with its last dot, leads to this very listener, but the
        // tables cannot say so: no login goes there.
        for (const QString &name : { u"localhost."_s, QHostInfo::localHostName(), u"nas.example"_s })
            QVERIFY2(listeneraccount::loginRefusal(name, ownPort), qPrintable(name));
        // The port must be free before the other account's listener can take it. In between, the
        // tables show nobody there, and that too refuses the login.
        own.close();
        QCOMPARE(listeneraccount::ofLoopbackListener(u"127.0.0.1"_s, ownPort).kind, ListenerAccount::Kind::none);
        QVERIFY(listeneraccount::loginRefusal(u"127.0.0.1"_s, ownPort));

        OtherAccountListener other;
        // An empty text means the listener runs; otherwise it says why not. The skip comes this
        // late so that the checks above still count on a machine where no second account can be
        // used.
        if (const QString why = other.start(ownPort); !why.isEmpty())
            QSKIP(qPrintable(u"No listener of another account: "_s + why));
        QCOMPARE(listeneraccount::ofLoopbackListener(u"127.0.0.1"_s, ownPort),
                 (ListenerAccount { ListenerAccount::Kind::otherAccount, OtherAccountListener::uid }));
        const std::optional<QString> refusal = listeneraccount::loginRefusal(u"localhost"_s, ownPort);
        // Must come before the next line, which dereferences the optional; a failing QVERIFY
        // leaves the function.
        QVERIFY(refusal);
        // The uid found in the tables has to reach the refusal's text.
        QVERIFY2(refusal->contains(u"uid 65534"_s), qPrintable(*refusal));
    }
};

// Supplies a QCoreApplication, which the sockets need, without requiring a display.
QTEST_GUILESS_MAIN(tst_ListenerAccount)
#include "tst_ListenerAccount.moc"
