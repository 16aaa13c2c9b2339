/*
 * Tests the filter tree on its own, without widgets: its built-in categories, how checks pass
 * between a category and its patterns, and how saved names and user patterns are put in. Tests
 * that change a tree make their own, alter it through toggle, load, addUserPattern or removeChild,
 * and read it back through enabledRules, userPatterns and the flags of the nodes. The last test
 * covers the step from the tree to the compare controller's list of exclude rules.
 */
#include "controller/compare/FilterSettingsNotifier.h"
#include "model/FilterTree.h"
#include "model/JobConfig.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The node stays owned by the tree, so the pointer is good only as long as the tree keeps it. Null
// if there is no such category.
FilterTreeNode *rootNamed(const FilterTree &tree, const QString &name)
{
    for (const auto &root : tree.roots()) {
        if (root->name == name)
            return root.get();
    }
    return nullptr;
}

// Looks at direct children only and compares names exactly; null if none matches.
FilterTreeNode *childNamed(const FilterTreeNode &parent, const QString &name)
{
    for (const auto &child : parent.children) {
        if (child->name == name)
            return child.get();
    }
    return nullptr;
}

// The first eight belong to Google Docs and the last two to Box Docs; the tests split the list at
// index 8.
const QStringList googleAndBox { u"*.gdoc"_s,   u"*.gdraw"_s,   u"*.gjam"_s,   u"*.gform"_s,   u"*.gscript"_s,
                                 u"*.gsheet"_s, u"*.gslides"_s, u"*.gtable"_s, u"*.boxnote"_s, u"*.webdoc"_s };

} // namespace

class TestFilterTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtInTreeHasItsCategoriesAndCounts()
    {
        const FilterTreeNodes &defaults = filtertree::defaultFilters();
        QStringList names;
        QList<int> counts;
        int total = 0;
        for (const auto &category : defaults) {
            names << category->name;
            counts << int(category->children.size());
            total += int(category->children.size());
        }
        QCOMPARE(names,
                 (QStringList { u"Music"_s, u"Video"_s, u"Image"_s, u"Document"_s, u"Google Docs"_s, u"Box Docs"_s }));
        // The counts stand in the order of the names above and add up to the total: 33 + 52 + 72 +
        // 20 + 8 + 2 = 187. A pattern added to a category has to be counted in both places.
        QCOMPARE(counts, (QList<int> { 33, 52, 72, 20, 8, 2 }));
        QCOMPARE(total, 187);
        QCOMPARE(defaults[0]->children.front()->name, u"*.aac"_s);
        QCOMPARE(defaults[2]->children.back()->name, u"*.xwd"_s);
    }

    void freshPageTreeHasTenNamesInOrder()
    {
        const FilterTree tree;
        QCOMPARE(tree.roots().size(), std::size_t(7));
        QCOMPARE(tree.roots().back()->name, u"Others"_s);
        // Compares addresses: others() must be the last root itself and not a copy of it.
        QCOMPARE(&tree.others(), tree.roots().back().get());
        QCOMPARE(tree.enabledRules(), googleAndBox);
        // A new job and a fresh tree must agree, or the page would change a job's rules just by
        // being opened and written.
        QCOMPARE(JobConfig::newJob().excludeRulesEnabled, tree.enabledRules());
        filtertree::walk(tree.roots(), [](FilterTreeNode &node) { QVERIFY(!node.isIndeterminate); });
    }

    void uncheckingOnePatternLeavesItsCategoryIndeterminate()
    {
        FilterTree tree;
        FilterTreeNode *google = rootNamed(tree, u"Google Docs"_s);
        // The roots are passed along with the node because the change reaches beyond it: the
        // category's flags follow from its children.
        filtertree::toggle(tree.roots(), *childNamed(*google, u"*.gdoc"_s));
        // An indeterminate category does not count as checked, although seven of its eight
        // patterns are.
        QVERIFY(!google->isChecked);
        QVERIFY(google->isIndeterminate);
        QCOMPARE(tree.enabledRules(), googleAndBox.mid(1));

        // A click on the indeterminate category checks all its patterns.
        filtertree::toggle(tree.roots(), *google);
        QVERIFY(google->isChecked);
        QVERIFY(!google->isIndeterminate);
        QCOMPARE(tree.enabledRules(), googleAndBox);

        // And a click on the checked category unchecks them all.
        filtertree::toggle(tree.roots(), *google);
        // Only the two Box Docs patterns are left.
        QCOMPARE(tree.enabledRules(), googleAndBox.mid(8));
    }

    void loadingSavedNames_data()
    {
        // The first two columns are what a job has saved; the last two are what the tree must then
        // show, with "indeterminate" naming the categories that are partly checked.
        QTest::addColumn<QStringList>("userPatterns");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("indeterminate");

        // A job saved with every pattern unchecked excludes nothing, and reopens so.
        QTest::newRow("no names check nothing") << QStringList() << QStringList() << QStringList() << QStringList();
        QTest::newRow("the new job's names") << QStringList() << googleAndBox << googleAndBox << QStringList();
        QTest::newRow("one built-in name")
            << QStringList() << QStringList { u"*.mp3"_s } << QStringList { u"*.mp3"_s } << QStringList { u"Music"_s };
        // Names are matched in every category, so *.mp3 is checked in Music and in "Others" and is
        // listed twice. *.iso is not among the checked names, which leaves "Others" partly
        // checked.
        QTest::newRow("a name both built in and the user's is checked twice")
            << QStringList { u"*.mp3"_s, u"*.iso"_s } << QStringList { u"*.mp3"_s }
            << QStringList { u"*.mp3"_s, u"*.mp3"_s } << QStringList { u"Music"_s, u"Others"_s };
        // *.MP3 does not match the built-in *.mp3, so nothing is checked.
        QTest::newRow("case counts") << QStringList() << QStringList { u"*.MP3"_s } << QStringList() << QStringList();
    }

    void loadingSavedNames()
    {
        QFETCH(QStringList, userPatterns);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, indeterminate);

        FilterTree tree;
        tree.load(userPatterns, checked);
        QCOMPARE(tree.enabledRules(), enabled);
        QCOMPARE(tree.userPatterns(), userPatterns);
        // Goes through all roots, so a category that is partly checked without being named in the
        // row fails too.
        for (const auto &root : tree.roots())
            QCOMPARE(root->isIndeterminate, indeterminate.contains(root->name));
        for (const auto &child : tree.others().children) {
            QVERIFY(child->isRemovable);
            QVERIFY(child->children.empty());
        }
    }

    void addingKeepsOneTrimmedPatternUnderOthers()
    {
        FilterTree tree;
        FilterTreeNode *first = tree.addUserPattern(u"  *.iso "_s);
        QVERIFY(first);
        QCOMPARE(first->name, u"*.iso"_s);
        QVERIFY(first->isRemovable);
        // The tree adds a pattern unchecked; on the filter page a newly added one is checked, so
        // that is done above this level.
        QVERIFY(!first->isChecked);
        // Refused as a duplicate once trimmed. The null result is how the caller learns that
        // nothing was added, as with the blank text next.
        QVERIFY(!tree.addUserPattern(u" *.iso "_s));
        QVERIFY(!tree.addUserPattern(u"   "_s));
        // Built-in categories are no obstacle.
        QVERIFY(tree.addUserPattern(u"*.mp3"_s));
        QCOMPARE(tree.userPatterns(), (QStringList { u"*.iso"_s, u"*.mp3"_s }));
        QVERIFY(!tree.enabledRules().contains(u"*.iso"_s));
    }

    void removalGoesByIdentity()
    {
        FilterTree tree;
        // load keeps both entries of the same name, although addUserPattern would refuse the
        // second. Rows therefore cannot be told apart by name.
        tree.load({ u"*.tmp"_s, u"*.tmp"_s }, {});
        FilterTreeNode &others = tree.others();
        const FilterTreeNode *second = others.children[1].get();
        // Marks the first twin directly, without toggle, so the two can be told apart after the
        // removal.
        others.children[0]->isChecked = true;
        QCOMPARE(tree.parentOf(second), &others);
        QVERIFY(filtertree::removeChild(others, second));
        QCOMPARE(others.children.size(), std::size_t(1));
        // The checked twin stays: the row used was the unchecked one.
        QVERIFY(others.children[0]->isChecked);
        // The node has left the list, so removing it again finds nothing and answers false.
        QVERIFY(!filtertree::removeChild(others, second));
    }

    void emptyOthersIsNoPattern()
    {
        FilterTree tree;
        filtertree::toggle(tree.roots(), tree.others());
        QVERIFY(tree.others().isChecked);
        // With no children "Others" looks like a pattern, a node without anything below it. Its
        // name must still not end up among the rules.
        QVERIFY(!tree.enabledRules().contains(u"Others"_s));
    }

    void deepCopyClearsIndeterminate()
    {
        FilterTree tree;
        FilterTreeNode *google = rootNamed(tree, u"Google Docs"_s);
        filtertree::toggle(tree.roots(), *google->children[0]);
        QVERIFY(google->isIndeterminate);
        const auto copy = google->deepCopy();
        QVERIFY(copy.get() != google);
        // The flag is dropped even though the copied children are unevenly checked: the first is
        // not, the second is. The children's own checks are copied as they are.
        QVERIFY(!copy->isIndeterminate);
        QCOMPARE(copy->children.size(), google->children.size());
        QVERIFY(!copy->children[0]->isChecked);
        QVERIFY(copy->children[1]->isChecked);
        QVERIFY(copy->children[1].get() != google->children[1].get());
    }

    void extractCheckedFiltersListsNodesDepthFirst()
    {
        FilterTree tree;
        const QList<ExcludeRule> rules = FilterSettingsNotifier::extractCheckedFilters(tree.roots());
        QStringList names;
        for (const ExcludeRule &rule : rules) {
            QCOMPARE(rule.type, ExcludeRuleType::existRule);
            // The rules come from checked nodes, yet their own isChecked starts as false.
            QVERIFY(!rule.isChecked);
            QCOMPARE(rule.size, qint64(0));
            names << rule.rule;
        }
        // Unlike enabledRules, this list names each checked category ahead of its patterns: 1 + 8
        // for Google Docs and 1 + 2 for Box Docs, twelve entries in all.
        QStringList expected { u"Google Docs"_s };
        expected << googleAndBox.mid(0, 8) << u"Box Docs"_s << googleAndBox.mid(8);
        QCOMPARE(names, expected);
    }
};

// Nothing here needs a window, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestFilterTree)
#include "tst_FilterTree.moc"
