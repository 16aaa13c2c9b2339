/*
 * Checks the remoteform helpers, which turn plain values into other plain values, by giving them
 * fixed input and comparing the answers. Most checks are table driven: a _data slot adds named
 * rows, and QTest calls the slot of the same name once for each row, where QFETCH reads the
 * columns back. The helpers cover a form's options, the upstream lines of union and combine
 * remotes, the command that opens a console, remotes built on other remotes, and the figures and
 * texts on cards and in the catalogue. The slots share no state and each builds its own input, so
 * they can run alone and in any order.
 */
#include "model/NewRemoteProviderItem.h"
#include "view/remotes/RemoteFormRules.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using remoteform::ConsoleCommand;

namespace {

// Builds an option with no value filled in, so a required one made here counts as missing until
// its controller is set. Without a provider argument the option carries no provider filter.
Option makeOption(const QString &name, bool required = false, bool advanced = false,
                  std::optional<QString> provider = std::nullopt)
{
    // The arguments go by position and several neighbours share a type, so a swapped pair of flags
    // would still compile: required comes first, advanced third.
    Option option(name, name, QString(), required, false, advanced, QString(), u"string"_s, std::nullopt, std::nullopt,
                  std::move(provider));
    return option;
}

// Keeps the list's own order, so comparing the result checks the sorting of the options as well as
// their advanced flag.
QStringList namesOf(const QList<Option> &options, bool advanced)
{
    QStringList names;
    for (const Option &option : options) {
        if (option.advanced == advanced)
            names << option.name;
    }
    return names;
}

// Without a target the alias gets an empty option map, which stands for a configuration that lacks
// the "remote" key.
RemoteItem alias(const QString &name, const std::optional<QString> &target)
{
    RemoteItem item(name, u"alias"_s);
    if (target)
        item.options = QVariantMap { { u"remote"_s, *target } };
    else
        item.options = QVariantMap {};
    return item;
}

} // namespace

// A column's name and type in a _data slot must match the QFETCH that reads it; QTest finds a
// mismatch only when the row runs, not at compile time.
class tst_RemoteFormRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "keys" and "values" describe the parsed map, "order" the separate list of names. Keys must
    // be written here in alphabetical order, because that is how a QMap returns them.
    void necessaryOptions_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("order");
        // Blanks around a name are dropped, so " user " becomes "user", and an entry without "="
        // fixes no value.
        QTest::newRow("plain names") << QStringList { u"url"_s, u" user "_s } << QStringList { u"url"_s, u"user"_s }
                                     << QStringList { QString(), QString() } << QStringList { u"url"_s, u"user"_s };
        QTest::newRow("fixed value trimmed")
            << QStringList { u"provider = AWS"_s, u"region"_s } << QStringList { u"provider"_s, u"region"_s }
            << QStringList { u"AWS"_s, QString() } << QStringList { u"provider"_s, u"region"_s };
        // Two "=" make the entry unreadable: it fixes nothing and the option is advanced.
        QTest::newRow("two equals signs") << QStringList { u"a=b=c"_s, u"key"_s } << QStringList { u"key"_s }
                                          << QStringList { QString() } << QStringList { u"a"_s, u"key"_s };
        // Nothing after the "=" gives the same result as a bare name: the key is present and its
        // value is empty.
        QTest::newRow("empty value") << QStringList { u"shared_with_me="_s } << QStringList { u"shared_with_me"_s }
                                     << QStringList { QString() } << QStringList { u"shared_with_me"_s };
    }
    void necessaryOptions()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QFETCH(QStringList, order);
        // The map sorts by key and so loses the row's order, which is why necessaryOrder is
        // checked on its own below. The two also differ in content: for "a=b=c" the map has no
        // entry while the order still lists "a".
        const QMap<QString, QString> map = remoteform::parseNecessaryOptions(entries);
        QCOMPARE(map.keys(), keys);
        QCOMPARE(map.values(), values);
        QCOMPARE(remoteform::necessaryOrder(entries), order);
    }

    // The filter is a comma-separated list compared exactly, and a leading "!" turns the whole
    // list round: "!AWS,Ceph" hides both AWS and Ceph. Entries are not trimmed, so "AWS, Ceph"
    // holds " Ceph" with its blank and does not match "Ceph".
    void providerFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no filter") << QString() << u"AWS"_s << true;
        QTest::newRow("empty filter") << u""_s << u"AWS"_s << true;
        QTest::newRow("excluded") << u"!AWS,Ceph"_s << u"AWS"_s << false;
        QTest::newRow("not excluded") << u"!AWS,Ceph"_s << u"Minio"_s << true;
        QTest::newRow("listed") << u"AWS,Ceph"_s << u"AWS"_s << true;
        QTest::newRow("listed among others") << u"AWS,Wasabi,Ceph"_s << u"Wasabi"_s << true;
        QTest::newRow("not listed") << u"AWS,Ceph"_s << u"Minio"_s << false;
        QTest::newRow("blank after comma") << u"AWS, Ceph"_s << u"Ceph"_s << false;
        QTest::newRow("case counts") << u"aws"_s << u"AWS"_s << false;
        QTest::newRow("empty type against a list") << u"AWS"_s << QString() << false;
    }
    void providerFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, type);
        QFETCH(bool, shown);
        // Tests isNull and not isEmpty, so that only the "no filter" row passes nullopt; the
        // "empty filter" row hands over a filter that is there but empty. Both must show the
        // option.
        const std::optional<QString> given = filter.isNull() ? std::nullopt : std::optional<QString>(filter);
        QCOMPARE(remoteform::shouldShowOption(given, type), shown);
    }

    // The row's necessary options come first in the row's order and everything else is advanced; a
    // row without any keeps rclone's own flags, one marked all-advanced makes every option advanced.
    void rowOrdering()
    {
        // The order differs from the row's on purpose, and acl is the one option flagged advanced,
        // so both sorting and flag changes show up in the results.
        const QList<Option> rclone { makeOption(u"env_auth"_s),         makeOption(u"region"_s),
                                     makeOption(u"access_key_id"_s),    makeOption(u"provider"_s),
                                     makeOption(u"acl"_s, false, true), makeOption(u"secret_access_key"_s) };
        RemoteProviderInfo row;
        // no_check_bucket names no option in the list above. It must be passed over: the six
        // options come out as four basic and two advanced, with nothing added.
        row.necessaryOptions
            = { u"provider=AWS"_s, u"access_key_id"_s, u"secret_access_key"_s, u"region"_s, u"no_check_bucket"_s };
        // applyProviderRow changes the list in place, so each case starts again from a fresh copy;
        // otherwise the flags set by one row would leak into the next.
        QList<Option> options = rclone;
        remoteform::applyProviderRow(options, row);
        QCOMPARE(namesOf(options, false),
                 (QStringList { u"provider"_s, u"access_key_id"_s, u"secret_access_key"_s, u"region"_s }));
        QCOMPARE(namesOf(options, true), (QStringList { u"env_auth"_s, u"acl"_s }));

        // A default row has no necessary options, so the order stays as it was and acl, already
        // advanced, is the only name absent from the basic ones.
        RemoteProviderInfo plain;
        options = rclone;
        remoteform::applyProviderRow(options, plain);
        QCOMPARE(
            namesOf(options, false),
            (QStringList { u"env_auth"_s, u"region"_s, u"access_key_id"_s, u"provider"_s, u"secret_access_key"_s }));

        RemoteProviderInfo allAdvanced;
        allAdvanced.allOptionsAdvanced = true;
        options = rclone;
        remoteform::applyProviderRow(options, allAdvanced);
        QVERIFY(namesOf(options, false).isEmpty());

        // "region=a=b" cannot be read, so region turns advanced like any option the row does not
        // name. acl goes the other way: the row names it, which clears the advanced flag it came
        // with.
        RemoteProviderInfo broken;
        broken.necessaryOptions = { u"region=a=b"_s, u"acl"_s };
        options = rclone;
        remoteform::applyProviderRow(options, broken);
        QCOMPARE(namesOf(options, false), (QStringList { u"acl"_s }));
    }

    // An empty required option stops the save, also among the advanced ones, but not one the provider
    // filter hides; the answer names it so the form can say which.
    void missingRequired_data()
    {
        QTest::addColumn<QList<Option>>("options");
        QTest::addColumn<QString>("missing");
        Option filled = makeOption(u"remote"_s, true);
        // The controller holds the option's value. A single blank is enough to count as filled,
        // since the value is not trimmed before the check.
        filled.controller = u" "_s;
        QTest::newRow("blank counts as filled") << QList<Option> { filled } << QString();
        // The filled option stands first, so the search has to go past it and on into the advanced
        // ones to find token.
        QTest::newRow("required advanced")
            << QList<Option> { filled, makeOption(u"token"_s, true, true) } << u"token"_s;
        // The check runs for provider type AWS: a filter of "Ceph" hides the option, so its empty
        // value does not matter, while "!Ceph" in the next row leaves it shown and therefore
        // missing.
        QTest::newRow("hidden by the filter")
            << QList<Option> { makeOption(u"key"_s, true, false, u"Ceph"_s) } << QString();
        QTest::newRow("shown by the filter")
            << QList<Option> { makeOption(u"key"_s, true, false, u"!Ceph"_s) } << u"key"_s;
        QTest::newRow("optional empty") << QList<Option> { makeOption(u"x"_s) } << QString();
    }
    void missingRequired()
    {
        QFETCH(QList<Option>, options);
        QFETCH(QString, missing);
        // An empty expected name stands for nullopt, meaning that nothing is missing.
        QCOMPARE(remoteform::firstMissingRequired(options, u"AWS"_s).value_or(QString()), missing);
    }

    // Blanks separate entries except inside double quotes, and the quotes themselves are removed.
    // Runs of blanks, blanks at the ends and an empty pair of quotes yield no entry.
    void upstreamsParse_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("three with a quoted one")
            << u"a: \"b:with space\" c:"_s << QStringList { u"a:"_s, u"b:with space"_s, u"c:"_s };
        // For a combine remote the quotes enclose the whole "dir=remote" pair, so a blank in the
        // folder name does not split it.
        QTest::newRow("combine pairs") << u"\"dir one=remote:path\" two=r2:"_s
                                       << QStringList { u"dir one=remote:path"_s, u"two=r2:"_s };
        QTest::newRow("blanks around") << u"  x:  y: "_s << QStringList { u"x:"_s, u"y:"_s };
        QTest::newRow("empty quotes dropped") << u"\"\" a:"_s << QStringList { u"a:"_s };
        QTest::newRow("empty") << QString() << QStringList {};
    }
    void upstreamsParse()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, entries);
        QCOMPARE(remoteform::parseUpstreams(stored), entries);
    }

    // Every entry with a blank is quoted, typed ones too: rclone splits the line at blanks and would
    // read two upstreams.
    void unionText_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        // An entry that already has its quotes is not quoted a second time.
        QTest::newRow("round trip") << QStringList { u"a:"_s, u"\"b:with space\""_s, u"c:"_s }
                                    << u"a: \"b:with space\" c:"_s;
        QTest::newRow("typed with a blank") << QStringList { u"/data/dir one"_s, u"b:"_s } << u"\"/data/dir one\" b:"_s;
        QTest::newRow("trimmed and empty dropped") << QStringList { u" a: "_s, u""_s, u"  "_s } << u"a:"_s;
        QTest::newRow("nothing") << QStringList {} << QString();
    }
    void unionText()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        QCOMPARE(remoteform::unionUpstreamsText(entries), text);
        // Reading the text back must give the entries without their outer quotes, less the blank
        // ones. For " a: " the text is "a:", so the row holds only if stripOuterDoubleQuotes trims
        // the blanks too.
        QStringList reparsed;
        for (const QString &entry : entries) {
            if (!entry.trimmed().isEmpty())
                reparsed << remoteform::stripOuterDoubleQuotes(entry);
        }
        QCOMPARE(remoteform::parseUpstreams(text), reparsed);
    }

    // An entry splits at its first "=" only, so "two=r2:a=b" gives "two" and "r2:a=b", and an
    // entry without "=" gives two empty halves. In the other direction, a pair lacking either half
    // is left out of the text.
    void combineText()
    {
        QCOMPARE(remoteform::splitCombineEntry(u"\"dir one=remote:path\""_s),
                 (std::pair<QString, QString> { u"dir one"_s, u"remote:path"_s }));
        QCOMPARE(remoteform::splitCombineEntry(u"two=r2:a=b"_s),
                 (std::pair<QString, QString> { u"two"_s, u"r2:a=b"_s }));
        QCOMPARE(remoteform::splitCombineEntry(u"nodir"_s), (std::pair<QString, QString> {}));
        const QList<std::pair<QString, QString>> pairs { { u"dir one"_s, u"remote:path"_s },
                                                         { u"two"_s, u"r2:"_s },
                                                         { u"only"_s, QString() },
                                                         { QString(), QString() } };
        QCOMPARE(remoteform::combineUpstreamsText(pairs), u"\"dir one=remote:path\" two=r2:"_s);
    }

    // The stored rclone path is one argument: "&", "|" and "^" in it never reach a shell or cmd's own
    // parsing of a command line.
    void consoleCommand_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // Holds a blank, "&", "|" and "^" so that any joining or escaping of the arguments would
        // change it. consoleCommand() below passes the same text again, and the two must stay
        // equal.
        const QString path = u"C:/tools & more/rc|lone^.exe"_s;
        // On Windows rclone is itself the program, with no terminal in between; the other systems
        // start a terminal or "open" and hand it the path as an argument.
        QTest::newRow("windows") << u"windows"_s << QString() << path << QStringList { u"config"_s };
        // Terminals differ in the switch that introduces the command to run: "-e" here, "--" for
        // gnome-terminal.
        QTest::newRow("x-terminal-emulator")
            << u"linux"_s << u"/usr/bin/x-terminal-emulator"_s << u"/usr/bin/x-terminal-emulator"_s
            << QStringList { u"-e"_s, path, u"config"_s };
        QTest::newRow("gnome-terminal") << u"linux"_s << u"/usr/bin/gnome-terminal"_s << u"/usr/bin/gnome-terminal"_s
                                        << QStringList { u"--"_s, path, u"config"_s };
        QTest::newRow("macos") << u"macos"_s << QString() << u"open"_s
                               << QStringList { u"-n"_s, u"-a"_s, u"Terminal"_s, u"--args"_s, path, u"config"_s };
    }
    void consoleCommand()
    {
        QFETCH(QString, os);
        QFETCH(QString, terminal);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const auto command = remoteform::consoleCommand(os, u"C:/tools & more/rc|lone^.exe"_s, terminal);
        // QVERIFY leaves the slot when it fails, so the dereferences below are reached only with a
        // command present.
        QVERIFY(command);
        QCOMPARE(command->program, program);
        QCOMPARE(command->arguments, arguments);
        QVERIFY(!command->arguments.contains(u"/c"_s) && command->program != u"cmd"_s);
        QCOMPARE(command->newConsole, os == u"windows"_s);
        // Without a terminal on Linux, or without rclone, nothing is started.
        QVERIFY(!remoteform::consoleCommand(u"linux"_s, u"rclone"_s, QString()));
        QVERIFY(!remoteform::consoleCommand(u"windows"_s, QString(), QString()));
    }

    // Every remote whose configuration names the remote ("name:" at the start of an entry of any option)
    // is built on it; a longer name, a URL's scheme and the remote itself are not.
    void remotesBuiltOnARemote_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<bool>("builtOnData");
        // The stream operator cannot take a braced list, so this wrapper lets the rows write their
        // options as plain braces and have them become a QVariantMap.
        const auto row = [](const char *name, const QString &type, const QVariantMap &options, bool builtOn) {
            QTest::newRow(name) << type << options << builtOn;
        };
        row("alias into a folder", u"alias"_s, { { u"remote"_s, u"data:backup"_s } }, true);
        row("alias of the root", u"alias"_s, { { u"remote"_s, u"data:"_s } }, true);
        row("alias without a target", u"alias"_s, {}, false);
        row("crypt", u"crypt"_s, { { u"remote"_s, u"data:enc"_s }, { u"password"_s, u"x"_s } }, true);
        // The line is split into upstreams before the names are compared, so the second entry
        // counts, and its ":ro" ending does not get in the way.
        row("union, second upstream", u"union"_s, { { u"upstreams"_s, u"/tmp/a data:b:ro"_s } }, true);
        row("union, quoted upstream", u"union"_s, { { u"upstreams"_s, u"/tmp/a \"data:dir one\""_s } }, true);
        // In a combine entry the remote is what follows the "=": "pics=data:my pics" names data,
        // although the entry does not begin with it.
        row("combine", u"combine"_s, { { u"upstreams"_s, u"docs=other: \"pics=data:my pics\""_s } }, true);
        row("chunker", u"chunker"_s, { { u"remote"_s, u"data:chunks"_s }, { u"chunk_size"_s, u"2G"_s } }, true);
        row("longer name", u"alias"_s, { { u"remote"_s, u"database:x"_s } }, false);
        row("name inside a path", u"alias"_s, { { u"remote"_s, u"/srv/data:x"_s } }, false);
        // rclone reaches the remote through a connection string just as well.
        row("options over it", u"alias"_s, { { u"remote"_s, u"data,case_insensitive=true:x"_s } }, true);
        row("on the fly alias onto it", u"alias"_s, { { u"remote"_s, u":alias,remote='data:x':"_s } }, true);
        row("quoted name", u"alias"_s, { { u"remote"_s, u"\"data\":x"_s } }, true);
        // The quoted value inside the connection string is a connection string of its own, so the
        // search has to go down a level to find data.
        row("nested in a crypt's on the fly alias", u"crypt"_s,
            { { u"remote"_s, u":alias,remote=\"data,case_insensitive=true:x\":enc"_s } }, true);
        row("union upstream with options", u"union"_s, { { u"upstreams"_s, u"/tmp/a data,copy_links:b"_s } }, true);
        row("options over a longer name", u"alias"_s, { { u"remote"_s, u"database,case_insensitive=true:x"_s } },
            false);
        row("on the fly backend of its own", u"alias"_s, { { u"remote"_s, u":local,case_insensitive=true:/x"_s } },
            false);
        // The value does begin with "data:", but the "//" after it makes it a URL.
        row("url scheme", u"webdav"_s, { { u"url"_s, u"data://host/dav"_s } }, false);
    }
    void remotesBuiltOnARemote()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, options);
        QFETCH(bool, builtOnData);
        RemoteItem user(u"user"_s, type);
        user.options = options;
        RemoteItem data(u"data"_s, u"alias"_s);
        // Points at itself, so "data" would turn up in the answer if the remote asked about were
        // not left out.
        data.options = QVariantMap { { u"remote"_s, u"data:loop"_s } };
        // No options are ever set on this one, and the search must cope with that as well.
        RemoteItem bare(u"bare"_s, u"local"_s);
        const QList<RemoteItem> remotes { data, user, bare };
        QCOMPARE(remoteform::remotesPointingAt(remotes, u"data"_s),
                 builtOnData ? QStringList { u"user"_s } : QStringList {});
    }

    // All of them are named, in the order of the list.
    void everyRemoteBuiltOnItIsNamed()
    {
        const QList<RemoteItem> remotes { alias(u"a1"_s, u"data:backup"_s), alias(u"a2"_s, u"data:"_s),
                                          alias(u"a3"_s, u"database:x"_s), alias(u"a4"_s, std::nullopt),
                                          RemoteItem(u"data"_s, u"local"_s) };
        QCOMPARE(remoteform::remotesPointingAt(remotes, u"data"_s), (QStringList { u"a1"_s, u"a2"_s }));
        // The longer name is found when it is the one asked for, so a3 is missing above because
        // names are compared whole.
        QCOMPARE(remoteform::remotesPointingAt(remotes, u"database"_s), QStringList { u"a3"_s });
        QVERIFY(remoteform::remotesPointingAt(remotes, u"other"_s).isEmpty());
    }

    // A size of -1 means that the figure is unknown, and a fraction of -1.0 stands for no fraction
    // at all. "all zero" expects a real 0.0, so an empty total must not be divided by.
    void usage_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("usedShare");
        QTest::addColumn<double>("freeShare");
        QTest::addColumn<bool>("hasOther");
        QTest::newRow("all zero") << qint64(0) << qint64(0) << qint64(-1) << 0.0 << 0.0 << 0.0 << false;
        // Free is raised to 0 first, so the fraction is 50 / (50 + 0) = 1.0 and the used share
        // 100.
        QTest::newRow("negative free counts as 0")
            << qint64(50) << qint64(-20) << qint64(-1) << 1.0 << 100.0 << 0.0 << false;
        QTest::newRow("quarter used") << qint64(25) << qint64(75) << qint64(-1) << 0.25 << 25.0 << 75.0 << false;
        // The two results use different totals. The fraction leaves other out, 25 / (25 + 50) =
        // 1/3, while the shares count it: 25 of 100 and 50 of 100.
        QTest::newRow("with other") << qint64(25) << qint64(50) << qint64(25) << 1.0 / 3 << 25.0 << 50.0 << true;
        QTest::newRow("used unknown") << qint64(-1) << qint64(100) << qint64(-1) << -1.0 << 0.0 << 100.0 << false;
    }
    void usage()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, free);
        QFETCH(qint64, other);
        QFETCH(double, fraction);
        QFETCH(double, usedShare);
        QFETCH(double, freeShare);
        QFETCH(bool, hasOther);
        // The fields go in as free, other, used, which is not the order of the columns; all three
        // are qint64, so a mix-up would compile.
        const RemoteAbout about { free, other, used };
        const std::optional<double> bar = remoteform::usageFraction(about);
        QCOMPARE(bar.value_or(-1.0), fraction);
        const remoteform::UsageShares shares = remoteform::usageShares(about);
        QCOMPARE(shares.used, usedShare);
        QCOMPARE(shares.free, freeShare);
        QCOMPARE(shares.hasOther, hasOther);
    }

    // Font size and scale change at different widths: from 100 to 160 the font stays 11 while the
    // scale rises from 0.8 to 1.0, and from 160 to 170 only the font grows. 99 and 100 sit on
    // either side of a step.
    void cardMetrics_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<double>("scale");
        QTest::newRow("narrow") << 99 << 7 << 0.8;
        QTest::newRow("100") << 100 << 11 << 0.8;
        QTest::newRow("160") << 160 << 11 << 1.0;
        QTest::newRow("170") << 170 << 13 << 1.0;
        QTest::newRow("200") << 200 << 14 << 1.0;
    }
    void cardMetrics()
    {
        QFETCH(int, width);
        QFETCH(int, fontSize);
        QFETCH(double, scale);
        const remoteform::CardMetrics metrics = remoteform::cardMetrics(width);
        QCOMPARE(metrics.fontSize, fontSize);
        QCOMPARE(metrics.scale, scale);
    }

    void catalogueHelpers()
    {
        // A line break follows every 65 characters and also the last piece, however short: 66
        // characters become 65, a break, one more and a final break.
        QCOMPARE(remoteform::wrapText(QString(65, u'a')), QString(65, u'a') + u"\n"_s);
        QCOMPARE(remoteform::wrapText(QString(66, u'a')), QString(65, u'a') + u"\na\n"_s);
        QList<NewRemoteProviderItem> items(3);
        items[0].name = u"s3"_s;
        items[0].providerInfo.displayName = u"Wasabi"_s;
        items[0].providerInfo.category = RemoteCategory::S3Compatible;
        items[1].name = u"drive"_s;
        items[1].providerInfo.displayName = u"Google Drive"_s;
        items[1].providerInfo.category = RemoteCategory::Personal;
        items[2].name = u"mystery"_s;
        items[2].providerInfo.displayName = u"mystery"_s;
        items[2].providerInfo.category = RemoteCategory::Unknown;
        // The search ignores case and looks beyond the display name: "S3" finds the entry shown as
        // "Wasabi".
        QCOMPARE(remoteform::filterProviders(items, u"S3"_s).size(), 1);
        QCOMPARE(remoteform::filterProviders(items, u"DRIVE"_s).first().name, u"drive"_s);
        QVERIFY(remoteform::filterProviders(items, u"zzz"_s).isEmpty());
        // The tabs have an order of their own, personal before s3_compatible although the items
        // come the other way round. The Unknown category adds no tab, and an empty list does not
        // even get "all".
        QCOMPARE(remoteform::visibleTabs(items), (QStringList { u"all"_s, u"personal"_s, u"s3_compatible"_s }));
        QVERIFY(remoteform::visibleTabs({}).isEmpty());
    }
};

// Runs on a QCoreApplication, without a display, so a check that creates a widget cannot live in
// this program.
QTEST_GUILESS_MAIN(tst_RemoteFormRules)
#include "tst_RemoteFormRules.moc"
