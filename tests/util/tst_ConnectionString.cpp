// The rules that read rclone's connection strings, shared by the web server's forwarding, the job and
// batch imports and the batch runner: tables of texts as rclone reads them.
#include "util/ConnectionString.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The finders return each connection string as it is written, without the colon that ends it and
// without the path behind it. Their results are compared as lists, so the order and the number of
// hits count as well as the texts.
class tst_ConnectionString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every on-the-fly remote and connection string is named, whatever it carries; the table holds
    // options that no list of dangerous names would hold.
    void connectionStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The value holds a colon inside quotes and a blank, neither of which may end the string;
        // the first unquoted colon after the leading one does.
        const QString webdav = u":webdav,url='http://h/',bearer_token_command='touch /tmp/x'"_s;
        QTest::newRow("configured remote") << u"gdrive:backup/2024"_s << QStringList();
        QTest::newRow("remote name with blanks and dashes") << u"My Drive-2:x"_s << QStringList();
        // A separator comes before the comma and the colon, so the whole text is a local path and
        // "a,b:c" is just a file name.
        QTest::newRow("local path") << u"/home/me/a,b:c"_s << QStringList();
        QTest::newRow("comma without a colon is a local path") << u"notes, draft"_s << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("program option on the fly") << webdav + u":dir"_s << QStringList { webdav };
        QTest::newRow("plain on-the-fly remote")
            << u":webdav,url='http://h/',vendor=other:x"_s << QStringList { u":webdav,url='http://h/',vendor=other"_s };
        // The leading colon alone makes it an on-the-fly remote; no option is needed.
        QTest::newRow("backend alone") << u":local:/tmp"_s << QStringList { u":local"_s };
        QTest::newRow("credentials file of the AWS library")
            << u":s3,env_auth=true,shared_credentials_file=/tmp/creds,profile=evil:bucket"_s
            << QStringList { u":s3,env_auth=true,shared_credentials_file=/tmp/creds,profile=evil"_s };
        QTest::newRow("address over a configured remote")
            << u"nas,url='http://127.0.0.1:8099/':docs"_s << QStringList { u"nas,url='http://127.0.0.1:8099/'"_s };
        // An option without a value is enough to turn a configured remote into a connection
        // string.
        QTest::newRow("switch over a configured remote")
            << u"gdrive,shared_with_me:"_s << QStringList { u"gdrive,shared_with_me"_s };
        // The quotes stay in the result: the text is reported as written, not as the name it
        // stands for.
        QTest::newRow("quoted name") << u"'nas':docs"_s << QStringList { u"'nas'"_s };
        // Without quotes the colon of "http:" already ends the string, so url is just "http" and
        // "//h/,x=1:dir" is left as the path.
        QTest::newRow("ends at an unquoted colon")
            << u":webdav,url=http://h/,x=1:dir"_s << QStringList { u":webdav,url=http"_s };
        QTest::newRow("unterminated quote: the whole text")
            << u":webdav,bearer_token_command='id"_s << QStringList { u":webdav,bearer_token_command='id"_s };
        // rclone takes "  " for a configured remote's name; a caller that trims makes it a connection string.
        QTest::newRow("outer blanks") << u"  :ftp,host=h:  "_s << QStringList { u":ftp,host=h"_s };
        // Each round doubles the quotes already there and wraps the text in one more alias, so the
        // opening quote added in the first round has become a run of 256 by the ninth. Only the
        // outermost string is expected, less its closing colon; the inner ones are not listed
        // apart.
        QString nested = u":webdav,bearer_token_command=id:"_s;
        for (int depth = 0; depth < 9; ++depth)
            nested = u":alias,remote='"_s + QString(nested).replace(u"'"_s, u"''"_s) + u"':"_s;
        QTest::newRow("nested nine deep") << nested << QStringList { nested.chopped(1) };
    }

    void connectionStrings()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(ConnectionString::connectionStringsIn(text), expected);
    }

    // A remote field and a path field are read alone and joined, as the runners join them.
    void remoteAndPath_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << u"gdrive"_s << u"/docs"_s << QStringList();
        QTest::newRow("local disk") << u"/"_s << u"home/me"_s << QStringList();
        QTest::newRow("nothing") << QString() << QString() << QStringList();
        // Joined after the colon of an empty remote, the path's first part becomes a backend.
        QTest::newRow("path of an empty remote") << QString() << u"local:/x"_s << QStringList { u":local"_s };
        // Read alone, "dav,url=x" has no colon and would pass as a local path; only the joined
        // "dav,url=x:a" shows that it is a connection string.
        QTest::newRow("options in the name") << u"dav,url=x"_s << u"a"_s << QStringList { u"dav,url=x"_s };
        QTest::newRow("whole connection string as a path")
            << QString() << u":webdav,url=x:"_s << QStringList { u":webdav,url=x"_s };
        // rclone cannot read the alias's own value, so it glues value, "/" and path into a new text in
        // which the path's quote closes the value's and adds an option: both are named.
        QTest::newRow("alias root-join") << u":alias,remote=\":webdav,url='http:/127.0.0.1:9/',x='a\""_s
                                         << u"/b',bearer_token_command='touch /tmp/w':"_s
                                         << QStringList {
                                                u":alias,remote=\":webdav,url='http:/127.0.0.1:9/',x='a\""_s
                                            };
        // Three readings give three hits. The path alone yields the text up to its colon. The name
        // with its colon has an open quote, so it runs to the end and keeps that colon. Joined,
        // the path's quote closes the value "a:b", and the colon after id ends the string.
        QTest::newRow("quote split between name and path")
            << u":webdav,url='a"_s << u"b',bearer_token_command=id:"_s
            << QStringList { u"b',bearer_token_command=id"_s, u":webdav,url='a:"_s,
                             u":webdav,url='a:b',bearer_token_command=id"_s };
    }

    void remoteAndPath()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        // This overload takes the two fields apart, since a text that is harmless in either field
        // may become a connection string once they are joined.
        QCOMPARE(ConnectionString::connectionStringsIn(remote, path), expected);
    }

    // Flags in any spelling: "=" or a blank before the value, quotes around it, a value with blanks.
    void flags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // "08:00,512k" has both a colon and a comma, but the comma comes after the colon; what
        // stands before the colon, "08", carries no options.
        QTest::newRow("plain flags") << u"--fast-list --transfers=4 --bwlimit 08:00,512k"_s << QStringList();
        // Only the first "=" parts the flag from its value; the one in "url=x" belongs to the
        // value.
        QTest::newRow("value after =") << u"--backup-dir=:webdav,url=x:old"_s << QStringList { u":webdav,url=x"_s };
        QTest::newRow("value as the next word")
            << u"--fast-list --backup-dir nas,url=x:old"_s << QStringList { u"nas,url=x"_s };
        // The outer quotes belong to the flag's spelling and are taken off before the value is
        // read, otherwise the result would begin with a quote.
        QTest::newRow("quoted value") << u"--compare-dest=\":ftp,host=h:\""_s << QStringList { u":ftp,host=h"_s };
        QTest::newRow("flag entry without dashes")
            << u"backup-dir=:sftp,host=h:old"_s << QStringList { u":sftp,host=h"_s };
        // The text is read whole and also word by word. Whole, the quoted blank does no harm; cut
        // at that blank, the first word has an open quote and is reported up to its end.
        QTest::newRow("one value with blanks") << u":webdav,bearer_token_command='touch /tmp/x':old"_s
                                               << QStringList { u":webdav,bearer_token_command='touch /tmp/x'"_s,
                                                                u":webdav,bearer_token_command='touch"_s };
    }

    void flags()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(ConnectionString::connectionStringsInFlags(text), expected);
    }

    // One flag or one flag's value as it reaches rclone in one piece: read whole, never cut at its blanks.
    void flagInOnePiece_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The same text as in the last row of flags_data(), but with one hit: no reading is cut at
        // the blank here.
        QTest::newRow("value with blanks") << u":webdav,bearer_token_command='touch /tmp/x':old"_s
                                           << QStringList { u":webdav,bearer_token_command='touch /tmp/x'"_s };
        QTest::newRow("flag whose value has blanks") << u"--backup-dir=nas,url='http://127.0.0.1:8099/a b':old"_s
                                                     << QStringList { u"nas,url='http://127.0.0.1:8099/a b'"_s };
        QTest::newRow("quoted value") << u"\":ftp,host=h:\""_s << QStringList { u":ftp,host=h"_s };
        QTest::newRow("plain flag") << u"--transfers=4"_s << QStringList {};
        QTest::newRow("configured remote") << u"--backup-dir=nas:old dir"_s << QStringList {};
    }
    void flagInOnePiece()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // connectionStringsInFlag() and connectionStringsInFlags() differ by one letter but not in
        // the same way they treat blanks, so swapping them changes the result for values that
        // contain some.
        QCOMPARE(ConnectionString::connectionStringsInFlag(text), expected);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("windows");
        // The kind travels as an int, so FsKind needs no meta type declaration; kinds() casts the
        // answer the same way.
        QTest::addColumn<int>("kind");
        using K = ConnectionString::FsKind;
        QTest::newRow("remote") << u"gdrive:x"_s << false << int(K::remote);
        QTest::newRow("on the fly") << u":local:/x"_s << false << int(K::connectionString);
        QTest::newRow("options") << u"gdrive,x=1:"_s << false << int(K::connectionString);
        // The separator stands before the comma and the colon, which settles it as local although
        // "a,b:c" alone would look like a connection string.
        QTest::newRow("separator first") << u"/a,b:c"_s << false << int(K::local);
        // The windows argument decides for a single letter before the colon: the same "C:/x" is a
        // drive here and a remote named C in the next row.
        QTest::newRow("drive on windows") << u"C:/x"_s << true << int(K::local);
        QTest::newRow("one-letter remote elsewhere") << u"C:/x"_s << false << int(K::remote);
        QTest::newRow("no colon") << u"data"_s << false << int(K::local);
        QTest::newRow("comma without a colon") << u"a,b"_s << false << int(K::local);
        QTest::newRow("quoted name") << u"\"gdrive\":x"_s << false << int(K::connectionString);
        // A name that rclone refuses is not passed off as a configured remote; it is classed with
        // the connection strings.
        QTest::newRow("name rclone refuses") << u"n@s:x"_s << false << int(K::connectionString);
        // The blank is kept as a name. Trimmed, the text would be ":x", an on-the-fly remote, so
        // whoever trims must do it before asking for the kind.
        QTest::newRow("name of blanks") << u" :x"_s << false << int(K::remote);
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
        // The quoted value "a:b" is read, but the next option name starts with a quote and cannot
        // be. The whole text then gives no result, not the options read so far.
        const auto parsed = ConnectionString::parse(u"dav,url='a:b',''x:dir/sub"_s);
        QVERIFY(!parsed);
        // A doubled quote inside a quoted value stands for one, so 'a:''b' becomes a:'b and its
        // colon ends nothing. An option without "=" gets the value "true", and the name keeps its
        // leading colon.
        const auto good = ConnectionString::parse(u":webdav,url='a:''b',vendor=other,flag:dir/sub"_s);
        QVERIFY(good);
        QCOMPARE(good->name, u":webdav"_s);
        QCOMPARE(good->options,
                 (QList<ConnectionString::Option> {
                     { u"url"_s, u"a:'b"_s }, { u"vendor"_s, u"other"_s }, { u"flag"_s, u"true"_s } }));
        QCOMPARE(good->path, u"dir/sub"_s);
        // A plain remote gives an empty result just as the unreadable text above does, so that
        // result alone does not tell the two apart.
        QVERIFY(!ConnectionString::parse(u"gdrive:x"_s));
    }
};

QTEST_GUILESS_MAIN(tst_ConnectionString)
#include "tst_ConnectionString.moc"
