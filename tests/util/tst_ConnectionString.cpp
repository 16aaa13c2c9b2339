// The rule that finds program-running options in rclone connection strings, shared by the web server's
// forwarding and the job and batch imports: a table of texts as rclone reads them.
#include "util/ConnectionString.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_ConnectionString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programOptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        const QStringList bearer { u"bearer_token_command"_s };
        QTest::newRow("configured remote") << u"gdrive:backup/2024"_s << QStringList();
        QTest::newRow("local path") << u"/home/me/a,b:c"_s << QStringList();
        QTest::newRow("plain on-the-fly remote") << u":webdav,url='http://h/',vendor=other:x"_s << QStringList();
        QTest::newRow("word in a path only") << u"gdrive:tools/bearer_token_command=x"_s << QStringList();
        QTest::newRow("option on the fly")
            << u":webdav,url='http://h/',bearer_token_command=touch /tmp/x:dir"_s << bearer;
        // rclone ends the options at the colon of an unquoted value: the rest is the path.
        QTest::newRow("after an unquoted colon")
            << u":webdav,url=http://h/,bearer_token_command=id:dir"_s << QStringList();
        QTest::newRow("option over a configured remote") << u"dav,bearer_token_command=id:"_s << bearer;
        QTest::newRow("switch without value") << u"dav,bearer_token_command:"_s << bearer;
        QTest::newRow("single-quoted value with colons and commas")
            << u":webdav,bearer_token_command='sh -c \"a:b,c\"',url=x:"_s << bearer;
        QTest::newRow("option hidden after a quoted value")
            << u":webdav,url='http://h:1/a,b',bearer_token_command=id:"_s << bearer;
        QTest::newRow("doubled quotes inside") << u":webdav,url=\"a\"\"b:c\",bearer_token_command=id:"_s << bearer;
        QTest::newRow("upper case") << u":webdav,BEARER_TOKEN_COMMAND=id:"_s
                                    << QStringList { u"BEARER_TOKEN_COMMAND"_s };
        QTest::newRow("dashes for underscores")
            << u":webdav,bearer-token-command=id:"_s << QStringList { u"bearer-token-command"_s };
        QTest::newRow("blank before the name")
            << u":webdav, bearer_token_command=id:"_s << QStringList { u" bearer_token_command"_s };
        QTest::newRow("outer blanks") << u"  :webdav,bearer_token_command=id:  "_s << bearer;
        QTest::newRow("unterminated quote") << u":webdav,bearer_token_command='id"_s << bearer;
        QTest::newRow("sftp ssh") << u":sftp,host=h,ssh='evil':"_s << QStringList { u"ssh"_s };
        QTest::newRow("non-ASCII name") << u":webdav,bearer_token_\u017fommand=id:"_s
                                        << QStringList { u"bearer_token_\u017fommand"_s };
        QTest::newRow("nested in an alias")
            << u":alias,remote=':webdav,url=''http://h/'',bearer_token_command=''id'':':"_s << bearer;
        QTest::newRow("nested twice")
            << u":alias,remote=\":crypt,remote=':webdav,bearer_token_command=id:',password=x:\":"_s << bearer;
        QTest::newRow("one of a union's upstreams")
            << u":union,upstreams='/tmp/a :webdav,bearer_token_command=id:':"_s << bearer;
        QTest::newRow("a combine's entry")
            << u":combine,upstreams=\"docs=:webdav,bearer_token_command=id:\":"_s << bearer;
        QTest::newRow("two options at once")
            << u":sftp,ssh=x,md5sum_command=y:"_s << QStringList { u"ssh"_s, u"md5sum_command"_s };
    }

    void programOptions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(ConnectionString::programOptionsIn(text), expected);
    }

    // A remote name and a path are also read joined, as the runners join them.
    void remoteAndPath_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("runs");
        QTest::newRow("plain") << u"gdrive"_s << u"/docs"_s << false;
        QTest::newRow("options in the name") << u"dav,bearer_token_command=id"_s << u"x"_s << true;
        QTest::newRow("on the fly in the name") << u":webdav,bearer_token_command=id"_s << QString() << true;
        QTest::newRow("whole connection string as a path")
            << QString() << u":webdav,bearer_token_command=id:"_s << true;
        QTest::newRow("quote split between name and path")
            << u":webdav,bearer_token_command='id"_s << u"x',url=y:"_s << true;
    }

    void remoteAndPath()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(bool, runs);
        QCOMPARE(!ConnectionString::programOptionsIn(remote, path).isEmpty(), runs);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<int>("kind");
        using K = ConnectionString::FsKind;
        QTest::newRow("remote") << u"gdrive:x"_s << false << int(K::remote);
        QTest::newRow("on the fly") << u":local:/x"_s << false << int(K::connectionString);
        QTest::newRow("options") << u"gdrive,x=1:"_s << false << int(K::connectionString);
        QTest::newRow("separator first") << u"/a,b:c"_s << false << int(K::local);
        QTest::newRow("drive on windows") << u"C:/x"_s << true << int(K::local);
        QTest::newRow("one-letter remote elsewhere") << u"C:/x"_s << false << int(K::remote);
        QTest::newRow("no colon") << u"data"_s << false << int(K::local);
    }

    void kinds()
    {
        QFETCH(QString, fs);
        QFETCH(bool, windows);
        QFETCH(int, kind);
        QCOMPARE(int(ConnectionString::kindOf(fs, windows)), kind);
    }

    void parsesAsRcloneDoes()
    {
        const auto parsed = ConnectionString::parse(u"dav,url='a:b',''x:dir/sub"_s);
        QVERIFY(!parsed);
        const auto good = ConnectionString::parse(u":webdav,url='a:''b',vendor=other,flag:dir/sub"_s);
        QVERIFY(good);
        QCOMPARE(good->name, u":webdav"_s);
        QCOMPARE(good->options,
                 (QList<ConnectionString::Option> {
                     { u"url"_s, u"a:'b"_s }, { u"vendor"_s, u"other"_s }, { u"flag"_s, u"true"_s } }));
        QCOMPARE(good->path, u"dir/sub"_s);
        QVERIFY(!ConnectionString::parse(u"gdrive:x"_s));
    }
};

QTEST_GUILESS_MAIN(tst_ConnectionString)
#include "tst_ConnectionString.moc"
