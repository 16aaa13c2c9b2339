/*
 * Feeds fixed command lines to the completion functions and compares what they answer, without a
 * terminal or a process. The table rows go through evaluate(), which checks the kind of step first
 * and then the one field that kind gives a meaning to: the command for help, the suggestions for
 * suggest. Separate tests pin the built-in command list, the offer on an empty prefix and the
 * cutting of help text.
 */
#include "view/infoview/terminal/ShellCompletion.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using shellcompletion::Step;

// QTest::addColumn and QFETCH store values in a QVariant, so the enum has to be known to the
// meta-type system before the class uses it.
Q_DECLARE_METATYPE(shellcompletion::Step::Kind)

// What the terminal offers for the text before the cursor, against the built-in command names.
class tst_ShellCompletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtInNames()
    {
        const QList<RcloneCommand> &commands = shellcompletion::builtInCommands();
        QCOMPARE(commands.size(), 49);
        QCOMPARE(commands.first().name, u"about"_s);
        QCOMPARE(commands.last().name, u"version"_s);
        QVERIFY(std::all_of(commands.cbegin(), commands.cend(),
                            [](const RcloneCommand &c) { return c.description.isEmpty(); }));
    }

    void evaluate_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Step::Kind>("kind");
        QTest::addColumn<QString>("detail"); // help: the command; suggest: the names joined by ","
        // The names are joined in the order they are offered, so the row checks the order as well
        // as the choice.
        QTest::newRow("co") << u"$ rclone co"_s << Step::Kind::suggest << u"config,copy,copyto,copyurl"_s;
        // A complete command still gives suggestions while longer names begin with it; "tree"
        // below matches nothing but itself and gives none.
        QTest::newRow("copy") << u"$ rclone copy"_s << Step::Kind::suggest << u"copy,copyto,copyurl"_s;
        QTest::newRow("tree is complete") << u"$ rclone tree"_s << Step::Kind::none << QString();
        QTest::newRow("unknown word") << u"$ rclone zz"_s << Step::Kind::none << QString();
        // The trailing space ends the word, which turns the three suggestions for "copy" into help
        // on that command.
        QTest::newRow("copy and a space") << u"$ rclone copy "_s << Step::Kind::help << u"copy"_s;
        QTest::newRow("several spaces") << u"rclone  ls   "_s << Step::Kind::help << u"ls"_s;
        QTest::newRow("no command and a space") << u"$ rclone nosuch "_s << Step::Kind::hide << QString();
        QTest::newRow("text before the last rclone")
            << u"echo x & rclone ls"_s << Step::Kind::suggest << u"ls,lsd,lsf,lsjson,lsl"_s;
        QTest::newRow("later rclone wins")
            << u"rclone copy a b; rclone mo"_s << Step::Kind::suggest << u"mount,move,moveto"_s;
        QTest::newRow("arguments after the command") << u"$ rclone copy src"_s << Step::Kind::hide << QString();
        QTest::newRow("no rclone") << u"$ ls -l"_s << Step::Kind::hide << QString();
        QTest::newRow("rclone without a space") << u"$ rclone"_s << Step::Kind::hide << QString();
        QTest::newRow("case matters") << u"$ rclone CO"_s << Step::Kind::none << QString();
    }

    void evaluate()
    {
        QFETCH(QString, line);
        QFETCH(Step::Kind, kind);
        QFETCH(QString, detail);
        const Step step = shellcompletion::evaluate(line, shellcompletion::builtInCommands());
        QCOMPARE(step.kind, kind);
        if (kind == Step::Kind::help)
            QCOMPARE(step.command, detail);
        // For none and hide the detail is not read; their kind is the whole answer.
        if (kind == Step::Kind::suggest) {
            QStringList names;
            for (const RcloneCommand &command : step.suggestions)
                names << command.name;
            QCOMPARE(names.join(u','), detail);
        }
    }

    void spaceAfterRcloneOffersEverything()
    {
        const Step step = shellcompletion::evaluate(u"rclone "_s, shellcompletion::builtInCommands());
        QCOMPARE(step.kind, Step::Kind::suggest);
        // An empty prefix fits each name, so the full list comes back in its own order.
        QCOMPARE(step.prefix, QString());
        QCOMPARE(step.suggestions, shellcompletion::builtInCommands());
    }

    void usagePart()
    {
        // The text before the "Usage:" heading is dropped; without that heading the input comes
        // back unchanged.
        QCOMPARE(shellcompletion::usagePart(u"Copy files.\n\nUsage:\n  rclone copy a b\n"_s),
                 u"Usage:\n  rclone copy a b\n"_s);
        QCOMPARE(shellcompletion::usagePart(u"no usage here"_s), u"no usage here"_s);
    }
};

QTEST_MAIN(tst_ShellCompletion)
#include "tst_ShellCompletion.moc"
