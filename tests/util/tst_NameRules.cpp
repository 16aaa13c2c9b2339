/*
 * Checks the rules for remote names and item names against tables of sample names. Qt Test pairs
 * each test with the function of the same name ending in _data, and runs the test once for every
 * row that function adds. Each row goes through two calls, one that gives the verdict and one that
 * gives the refusal text, and the two must agree on whether the name is refused.
 */
#include "l10n/AppLocalizations.h"
#include "l10n/NameRuleTexts.h"
#include "util/NameRules.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Gives the optional fault a meta type, which the test data needs to hold it in a column and hand
// it to QFETCH.
Q_DECLARE_METATYPE(std::optional<namerules::ItemNameFault>)

// The rules for typed names: a remote's name as rclone 1.60 reads it back from its configuration file, and
// the name of a file, folder, job, mount or batch.
class tst_NameRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void remoteNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("letters and digits") << u"Drive2"_s << true;
        QTest::newRow("every allowed sign") << u"a_b-c.d e"_s << true;
        QTest::newRow("dots alone") << u".."_s << true;
        QTest::newRow("starting with a dot or _") << u"._x"_s << true;
        QTest::newRow("ending with -") << u"x-"_s << true;
        QTest::newRow("two spaces inside") << u"a  b"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("only blanks") << u"   "_s << false;
        QTest::newRow("leading space") << u" x"_s << false;
        QTest::newRow("trailing space") << u"x "_s << false;
        // A hyphen is refused only in front: the rows above accept it inside a name and at its
        // end.
        QTest::newRow("leading -") << u"-x"_s << false;
        QTest::newRow("colon") << u"a:b"_s << false;
        QTest::newRow("slash") << u"a/b"_s << false;
        QTest::newRow("backslash") << u"a\\b"_s << false;
        QTest::newRow("brackets") << u"[x]"_s << false;
        QTest::newRow("line break") << u"a\nb"_s << false;
        QTest::newRow("tab") << u"a\tb"_s << false;
        QTest::newRow("plus, which 1.60 refuses") << u"a+b"_s << false;
        QTest::newRow("at, which 1.60 refuses") << u"me@home"_s << false;
        // In QChar's Unicode tests this counts as a letter, the no-break space as a space and the
        // full-width one as a digit. These three rows fail if the rule is ever loosened from its
        // plain character set to isLetter(), isSpace() or isDigit().
        QTest::newRow("accented letter") << u"caf\u00e9"_s << false;
        QTest::newRow("no-break space") << u"a\u00a0b"_s << false;
        QTest::newRow("full-width digit") << u"x\uff11"_s << false;
    }
    void remoteNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(namerules::isValidRemoteName(name), valid);
        const std::optional<QString> refusal = namerules::remoteNameRefusal(*AppLocalizations::of(nullptr), name);
        QCOMPARE(refusal.has_value(), !valid);
        // The searched words are English, so this holds only while of(nullptr) delivers the
        // English texts.
        if (refusal)
            QVERIFY2(refusal->contains(u"letters A-Z and a-z"_s), qPrintable(*refusal));
    }

    void itemNames_data()
    {
        using Fault = namerules::ItemNameFault;
        QTest::addColumn<QString>("name");
        // The platform is an argument, so the Windows rule for backslashes is tested whatever
        // system runs the test.
        QTest::addColumn<bool>("windows");
        QTest::addColumn<std::optional<Fault>>("fault");
        // Qt Test checks that a value has exactly the type of its column, so rows pass this typed
        // empty optional or spell out std::optional<Fault>, not a bare enum value.
        const std::optional<Fault> none;
        QTest::newRow("plain") << u"report 2024.txt"_s << false << none;
        QTest::newRow("quotes and unicode") << u"we\"ird \u00e9t\u00e9 \U0001F600"_s << false << none;
        QTest::newRow("dots inside") << u"...a..b"_s << false << none;
        // Only the exact names "." and ".." are dot names; a third dot makes an ordinary name.
        QTest::newRow("three dots") << u"..."_s << false << none;
        QTest::newRow("a backslash off Windows") << u"a\\b"_s << false << none;
        // U+200D is an invisible format character, not a control character, and emoji sequences
        // need it.
        QTest::newRow("joiner inside an emoji") << u"\U0001F468\u200D\U0001F469"_s << false << none;
        QTest::newRow("dot") << u"."_s << false << std::optional<Fault>(Fault::dotName);
        QTest::newRow("dot dot") << u".."_s << false << std::optional<Fault>(Fault::dotName);
        QTest::newRow("slash") << u"a/b"_s << false << std::optional<Fault>(Fault::separator);
        QTest::newRow("climbing") << u"../x"_s << false << std::optional<Fault>(Fault::separator);
        QTest::newRow("a backslash on Windows") << u"a\\b"_s << true << std::optional<Fault>(Fault::separator);
        QTest::newRow("line break") << u"we\"ird\nname"_s << false << std::optional<Fault>(Fault::controlCharacter);
        QTest::newRow("carriage return") << u"a\rb"_s << false << std::optional<Fault>(Fault::controlCharacter);
        QTest::newRow("tab") << u"a\tb"_s << false << std::optional<Fault>(Fault::controlCharacter);
        QTest::newRow("nul") << QString(u"a"_s + QChar(0) + u"b"_s) << false
                             << std::optional<Fault>(Fault::controlCharacter);
        QTest::newRow("escape") << u"a\x1b[31mb"_s << false << std::optional<Fault>(Fault::controlCharacter);
        QTest::newRow("delete") << u"a\x7f"_s << false << std::optional<Fault>(Fault::controlCharacter);
        QTest::newRow("C1 next line") << u"a\u0085b"_s << false << std::optional<Fault>(Fault::controlCharacter);
        // U+2028 and U+2029 lie outside the Unicode control category, so a test for that category
        // alone would let them through.
        QTest::newRow("line separator") << u"a\u2028b"_s << false << std::optional<Fault>(Fault::controlCharacter);
        QTest::newRow("paragraph separator") << u"a\u2029b"_s << false << std::optional<Fault>(Fault::controlCharacter);
        // Two faults in one name: the control character is the one reported, although the slash
        // comes first.
        QTest::newRow("line break beside a slash")
            << u"a/\nb"_s << false << std::optional<Fault>(Fault::controlCharacter);
    }
    void itemNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, windows);
        QFETCH(std::optional<namerules::ItemNameFault>, fault);
        QCOMPARE(namerules::itemNameFault(name, windows), fault);
        const std::optional<QString> refusal
            = namerules::itemNameRefusal(*AppLocalizations::of(nullptr), name, windows);
        QCOMPARE(refusal.has_value(), fault.has_value());
        // The message never carries the control characters it is about.
        if (refusal)
            QVERIFY(std::none_of(refusal->begin(), refusal->end(), namerules::isControlCharacter));
    }
};

QTEST_GUILESS_MAIN(tst_NameRules)
#include "tst_NameRules.moc"
