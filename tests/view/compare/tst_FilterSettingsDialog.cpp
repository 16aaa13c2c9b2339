#include "controller/compare/FilterSettingsNotifier.h"
#include "l10n/InterfaceLanguage.h"
#include "model/FilterTree.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "view/compare/FilterSettingsDialog.h"
#include "view/components/AppTheme.h"
#include "view/components/MessageBox.h"
#include "view/components/OutsideClickDismiss.h"
#include "view/filters/FilterTreeModel.h"
#include "view/filters/FilterTreeView.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

ExcludeRule custom(const QString &rule, bool ticked)
{
    return { ExcludeRuleType::customRule, rule, ticked, 0 };
}

ExcludeRule category(const QString &rule)
{
    return { ExcludeRuleType::existRule, rule, false, 0 };
}

ExcludeRule sizeLimit(bool ticked, qint64 megabytes)
{
    return { ExcludeRuleType::maxSize, u"maxSize"_s, ticked, megabytes };
}

QStringList jsonTexts(const QList<ExcludeRule> &rules)
{
    QStringList texts;
    for (const ExcludeRule &rule : rules)
        texts << rule.toJsonText();
    return texts;
}

// The marks of the tree as "name" (ticked) and "~name" (partly ticked), breadth first.
QStringList marksOf(const FilterTree &tree)
{
    QStringList marks;
    filtertree::walk(tree.roots(), [&marks](FilterTreeNode &node) {
        if (node.isIndeterminate)
            marks << u"~"_s + node.name;
        else if (node.isChecked)
            marks << node.name;
    });
    return marks;
}

// The built-in tree's ticked patterns, breadth first: what Reset to Default brings back.
QList<ExcludeRule> builtInTicks()
{
    QList<ExcludeRule> rules;
    filtertree::walk(filtertree::defaultFilters(), [&rules](FilterTreeNode &node) {
        if (node.isChecked && node.children.empty())
            rules << category(node.name);
    });
    return rules;
}

FilterTreeNode *childNamed(const FilterTreeNodes &nodes, const QString &name)
{
    for (const auto &node : nodes) {
        if (node->name == name)
            return node.get();
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(QList<ExcludeRule>)

// The exclusion rules' settings dialog over a real preference file: what it shows of the stored rules,
// what OK stores after each kind of edit, Reset to Default with OK and with Cancel, and a size that
// cannot be stored leaving the stored rules alone.
class tst_FilterSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewTestWorld> m_world;

    QStringList stored() const { return m_world->preferences().value(FilterSettingsNotifier::storeKey).toStringList(); }
    void storeRules(const QList<ExcludeRule> &rules)
    {
        m_world->preferences().setValue(FilterSettingsNotifier::storeKey, jsonTexts(rules));
    }
    static void addPattern(FilterSettingsDialog &dialog, const QString &text)
    {
        auto *field = dialog.findChild<QLineEdit *>(u"newPattern"_s);
        field->setText(text);
        dialog.findChild<QPushButton *>(u"add"_s)->click();
        QVERIFY(field->text().isEmpty());
    }
    static void tick(FilterSettingsDialog &dialog, const QString &root, const QString &child = {})
    {
        FilterTreeNode *node = childNamed(dialog.tree().roots(), root);
        QVERIFY2(node, qPrintable(root));
        if (!child.isEmpty())
            node = childNamed(node->children, child);
        QVERIFY2(node, qPrintable(child));
        dialog.model()->toggle(dialog.model()->indexOf(node));
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ViewTestWorld>();
        QVERIFY(m_world->isReady());
        FilterSettingsNotifier::instance().reset();
        FilterSettingsNotifier::instance().setStore(&m_world->preferences());
    }

    void cleanup()
    {
        FilterSettingsNotifier::instance().reset();
        m_world.reset();
    }

    // What the dialog shows of the stored rules: no built-in tick unless stored, category rules tick
    // patterns only, the custom rules under "Others" with their ticks, the size rule's box and number.
    void showsTheStoredRules_data()
    {
        QTest::addColumn<QList<ExcludeRule>>("rules");
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<bool>("sizeTicked");
        QTest::addColumn<QString>("sizeText");
        QTest::newRow("nothing stored") << QList<ExcludeRule> {} << QStringList {} << false << QString();
        QTest::newRow("one pattern of a category") << QList<ExcludeRule> { category(u"*.mp3"_s) }
                                                   << QStringList { u"~Music"_s, u"*.mp3"_s } << false << QString();
        // A category's own name ticks nothing: only its patterns are looked up.
        QTest::newRow("a category's name alone")
            << QList<ExcludeRule> { category(u"Box Docs"_s) } << QStringList {} << false << QString();
        QTest::newRow("both patterns of a category")
            << QList<ExcludeRule> { category(u"*.boxnote"_s), category(u"*.webdoc"_s) }
            << QStringList { u"Box Docs"_s, u"*.boxnote"_s, u"*.webdoc"_s } << false << QString();
        QTest::newRow("custom rules, one unticked")
            << QList<ExcludeRule> { custom(u"*.iso"_s, true), custom(u"/.git/"_s, false) }
            << QStringList { u"~Others"_s, u"*.iso"_s } << false << QString();
        QTest::newRow("size rule") << QList<ExcludeRule> { sizeLimit(true, 250) } << QStringList {} << true << u"250"_s;
        QTest::newRow("size rule off") << QList<ExcludeRule> { sizeLimit(false, 0) } << QStringList {} << false
                                       << u"0"_s;
    }

    void showsTheStoredRules()
    {
        QFETCH(QList<ExcludeRule>, rules);
        QFETCH(QStringList, marks);
        QFETCH(bool, sizeTicked);
        QFETCH(QString, sizeText);
        storeRules(rules);
        FilterSettingsDialog dialog;
        QCOMPARE(marksOf(dialog.tree()), marks);
        QCOMPARE(dialog.findChild<QCheckBox *>(u"maxSizeEnabled"_s)->isChecked(), sizeTicked);
        QCOMPARE(dialog.findChild<QLineEdit *>(u"maxSize"_s)->text(), sizeText);
        // The user's patterns keep their order and stay removable.
        QStringList customNames;
        for (const ExcludeRule &rule : std::as_const(rules)) {
            if (rule.type == ExcludeRuleType::customRule)
                customNames << rule.rule;
        }
        QCOMPARE(dialog.tree().userPatterns(), customNames);
    }

    // Stored text that cannot be read leaves the dialog on the rules loaded before, and the text stays.
    void unreadableRulesShowThoseLoadedBefore()
    {
        storeRules({ category(u"*.flac"_s) });
        FilterSettingsNotifier::instance().loadFilters();
        const QStringList broken { category(u"*.mp3"_s).toJsonText(), u"{\"type\":\"nonsense\"}"_s };
        m_world->preferences().setValue(FilterSettingsNotifier::storeKey, broken);
        FilterSettingsDialog dialog;
        QCOMPARE(marksOf(dialog.tree()), (QStringList { u"~Music"_s, u"*.flac"_s }));
        QCOMPARE(stored(), broken);
    }

    // What OK stores after each kind of edit, over a store that held a size rule and a ticked *.iso.
    void okStoresWhatTheDialogShows_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QList<ExcludeRule>>("expected");
        const ExcludeRule limit = sizeLimit(true, 100);
        QTest::newRow("unchanged: a ticked custom rule is stored once of each kind")
            << u""_s << QList<ExcludeRule> { custom(u"*.iso"_s, true), category(u"*.iso"_s), limit };
        QTest::newRow("the same pattern added twice")
            << u"add *.bak twice"_s
            << QList<ExcludeRule> { custom(u"*.iso"_s, true), custom(u"*.bak"_s, false), category(u"*.iso"_s), limit };
        // Breadth first: the patterns of every category before the user's own under "Others".
        QTest::newRow("a category ticked ticks its patterns")
            << u"tick Box Docs"_s
            << QList<ExcludeRule> { custom(u"*.iso"_s, true), category(u"*.boxnote"_s), category(u"*.webdoc"_s),
                                    category(u"*.iso"_s), limit };
        QTest::newRow("one pattern unticked again")
            << u"tick Box Docs, untick *.webdoc"_s
            << QList<ExcludeRule> { custom(u"*.iso"_s, true), category(u"*.boxnote"_s), category(u"*.iso"_s), limit };
        // "Others" took its tick from its one pattern; removing a pattern leaves the marks as they are.
        QTest::newRow("a ticked Others left empty is stored as a category")
            << u"remove *.iso"_s << QList<ExcludeRule> { category(u"Others"_s), limit };
        QTest::newRow("size field emptied: no size rule")
            << u"empty size"_s << QList<ExcludeRule> { custom(u"*.iso"_s, true), category(u"*.iso"_s) };
    }

    void okStoresWhatTheDialogShows()
    {
        QFETCH(QString, edit);
        QFETCH(QList<ExcludeRule>, expected);
        storeRules({ custom(u"*.iso"_s, true), sizeLimit(true, 100) });
        FilterSettingsDialog dialog;
        if (edit == u"add *.bak twice"_s) {
            addPattern(dialog, u" *.bak "_s);
            addPattern(dialog, u"*.bak"_s);
            QVERIFY(dialog.treeView()->isExpanded(dialog.model()->indexOf(&dialog.tree().others())));
        } else if (edit == u"tick Box Docs"_s) {
            tick(dialog, u"Box Docs"_s);
        } else if (edit == u"tick Box Docs, untick *.webdoc"_s) {
            tick(dialog, u"Box Docs"_s);
            tick(dialog, u"Box Docs"_s, u"*.webdoc"_s);
            QVERIFY(marksOf(dialog.tree()).contains(u"~Box Docs"_s));
        } else if (edit == u"remove *.iso"_s) {
            QVERIFY(dialog.model()->remove(dialog.model()->indexOf(dialog.tree().others().children.front().get())));
        } else if (edit == u"empty size"_s) {
            dialog.findChild<QLineEdit *>(u"maxSize"_s)->clear();
        }
        QVERIFY(dialog.storeAndClose());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(stored(), jsonTexts(expected));
        QCOMPARE(FilterSettingsNotifier::instance().loadFilters(), expected);
    }

    // Reset to Default asks first; with OK the stored rules go at once and the built-in ticks come
    // back, which OK stores as category rules; with Cancel afterwards the store stays empty.
    void resetToDefault_data()
    {
        QTest::addColumn<bool>("thenOk");
        QTest::newRow("then OK") << true;
        QTest::newRow("then Cancel") << false;
    }

    void resetToDefault()
    {
        QFETCH(bool, thenOk);
        storeRules({ custom(u"*.iso"_s, true), category(u"*.mp3"_s), sizeLimit(true, 5) });
        FilterSettingsDialog dialog;
        MessageBox::clearTestAnswers();
        MessageBox::setNextChoice(0);
        runTask(dialog.resetToDefault(), 5000);
        QCOMPARE(stored().size(), 3);
        QCOMPARE(marksOf(dialog.tree()), (QStringList { u"~Music"_s, u"Others"_s, u"*.mp3"_s, u"*.iso"_s }));

        MessageBox::setNextChoice(1);
        runTask(dialog.resetToDefault(), 5000);
        QCOMPARE(MessageBox::asked().size(), 2);
        QCOMPARE(MessageBox::asked().last().title, u"Reset Filters"_s);
        QVERIFY(!m_world->preferences().contains(FilterSettingsNotifier::storeKey));
        QVERIFY(dialog.tree().userPatterns().isEmpty());
        QVERIFY(!dialog.findChild<QCheckBox *>(u"maxSizeEnabled"_s)->isChecked());
        QVERIFY(dialog.findChild<QLineEdit *>(u"maxSize"_s)->text().isEmpty());
        const QStringList builtIn { u"Google Docs"_s, u"Box Docs"_s };
        QCOMPARE(marksOf(dialog.tree()).mid(0, 2), builtIn);

        if (thenOk) {
            QVERIFY(dialog.storeAndClose());
            QCOMPARE(stored(), jsonTexts(builtInTicks()));
            QCOMPARE(builtInTicks().size(), 10);
        } else {
            dialog.findChild<QPushButton *>(u"cancelButton"_s)->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!m_world->preferences().contains(FilterSettingsNotifier::storeKey));
            QVERIFY(FilterSettingsNotifier::instance().loadFilters().isEmpty());
        }
    }

    // A size that does not fit a 64-bit count is refused with the problem shown; the stored rules stay.
    void sizeThatDoesNotFitKeepsTheStoredRules()
    {
        storeRules({ category(u"*.mp3"_s) });
        FilterSettingsDialog dialog;
        auto *field = dialog.findChild<QLineEdit *>(u"maxSize"_s);
        field->setText(u"99999999999999999999"_s);
        tick(dialog, u"Video"_s);
        QVERIFY(!dialog.storeAndClose());
        QCOMPARE(stored(), jsonTexts({ category(u"*.mp3"_s) }));
        QCOMPARE(FilterSettingsNotifier::instance().state(), QList<ExcludeRule> { category(u"*.mp3"_s) });
        QVERIFY(dialog.findChild<QLabel *>(u"filterProblem"_s)->isVisibleTo(&dialog));
        // The field takes digits only.
        field->clear();
        QTest::keyClicks(field, u"12a-3"_s);
        QCOMPARE(field->text(), u"123"_s);
    }

    // A click beside the dialog, on the window it was opened over, closes it without storing anything;
    // a click on the dialog's own place does not. The window under a modal dialog takes no clicks itself:
    // the dialog's barrier over it does.
    void clickOutsideClosesWithoutStoring()
    {
        storeRules({ category(u"*.mp3"_s) });
        QWidget window;
        window.resize(1100, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *dialog = new FilterSettingsDialog(&window);
        const auto cleanup = qScopeGuard([dialog] { delete dialog; });
        tick(*dialog, u"Video"_s);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QWidget *barrier = outsideClickBarrier(dialog);
        QVERIFY(barrier);
        QVERIFY(barrier->isVisible());
        QCOMPARE(barrier->geometry(), window.geometry());

        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialog->isVisible());
        const QPoint inside = barrier->mapFromGlobal(dialog->frameGeometry().center());
        QTest::mouseClick(barrier->windowHandle(), Qt::LeftButton, {}, inside);
        QVERIFY(dialog->isVisible());

        const QPoint beside(5, 5);
        QVERIFY(!dialog->frameGeometry().contains(barrier->mapToGlobal(beside)));
        QTest::mouseClick(barrier->windowHandle(), Qt::LeftButton, {}, beside);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!outsideClickBarrier(dialog));
        QCOMPARE(stored(), jsonTexts({ category(u"*.mp3"_s) }));
    }

    // A category shows a rightward chevron while closed and a downward arrow while open; a pattern
    // shows no mark.
    void expandMarks()
    {
        storeRules({ custom(u"*.iso"_s, true) });
        FilterSettingsDialog dialog;
        FilterTreeView *view = dialog.treeView();
        const QModelIndex others = dialog.model()->indexOf(&dialog.tree().others());
        QCOMPARE(view->expandMarkOf(others), u"chevron_right"_s);
        view->expand(others);
        QCOMPARE(view->expandMarkOf(others), u"arrow_down"_s);
        QCOMPARE(view->expandMarkOf(dialog.model()->indexOf(dialog.tree().others().children.front().get())), QString());
    }

    // The dialog in both themes and in German and Japanese; with VANTREL_LOOK_SHOTS naming a folder the
    // pictures are saved there to be looked at.
    void pictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en-light") << u"en"_s << false;
        QTest::newRow("en-dark") << u"en"_s << true;
        QTest::newRow("de-light") << u"de"_s << false;
        QTest::newRow("ja-dark") << u"ja"_s << true;
    }

    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        storeRules({ custom(u"*.iso"_s, true), category(u"*.mp3"_s), sizeLimit(true, 512) });
        FilterSettingsDialog dialog;
        dialog.treeView()->expand(dialog.model()->indexOf(&dialog.tree().others()));
        dialog.treeView()->expand(dialog.model()->indexOf(dialog.tree().roots().front().get()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto *box = dialog.findChild<QCheckBox *>(u"maxSizeEnabled"_s);
        QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
        // The tree ends above the Add row.
        const QWidget *tree = dialog.treeView();
        const QWidget *field = dialog.findChild<QLineEdit *>(u"newPattern"_s);
        QVERIFY(tree->mapTo(&dialog, QPoint(0, tree->height())).y() <= field->mapTo(&dialog, QPoint(0, 0)).y());
        const QString folder = qEnvironmentVariable("VANTREL_LOOK_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            dialog.grab().save(
                QDir(folder).filePath(u"filter-settings-%1-%2.png"_s.arg(language, dark ? u"dark"_s : u"light"_s)));
        }
        InterfaceLanguage::instance().setLocale(u"en"_s);
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }
};

QTEST_MAIN(tst_FilterSettingsDialog)
#include "tst_FilterSettingsDialog.moc"
