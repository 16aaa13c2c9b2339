/*
 * Builds the application's views in English and in German and lists the texts a German user would
 * still read in English. shownTexts() walks a widget tree and files each text under the place
 * where it stands. The two maps are matched by place, and a text that is equal in both goes to
 * Judge, which consults the catalogue files to tell a forgotten text from a name or a shared word.
 * Each data row brings a Builder for one view. A separate test checks filter labels in three
 * languages and two themes.
 */
#include "controller/batch/BatchDryRun.h"
#include "controller/compare/FilterSettingsNotifier.h"
#include "controller/jobs/JobEditorState.h"
#include "controller/settings/SettingsController.h"
#include "db/History.h"
#include "db/Job.h"
#include "l10n/AppLocalizations.h"
#include "l10n/InterfaceLanguage.h"
#include "model/JobConfig.h"
#include "support/LookShots.h"
#include "support/RcloneDaemon.h"
#include "support/RunTask.h"
#include "support/ViewTestWorld.h"
#include "util/ViewRef.h"
#include "view/batch/dryrun/BatchDryRunDialog.h"
#include "view/batch/workspace/BatchWorkspaceDialog.h"
#include "view/compare/FilterSettingsDialog.h"
#include "view/compare/SyncFolderCompareDlg.h"
#include "view/components/AppTheme.h"
#include "view/components/DialogSeam.h"
#include "view/connection/ConnectionManagerDialog.h"
#include "view/connection/SynologyNASDetectionDialog.h"
#include "view/explorer/ExplorerPanelView.h"
#include "view/infoview/InfoView.h"
#include "view/jobmanager/JobDryRunDialog.h"
#include "view/jobmanager/JobHistoryDlg.h"
#include "view/jobmanager/JobManager.h"
#include "view/jobs/JobDialog.h"
#include "view/menu/MainMenuBar.h"
#include "view/mounts/MountManagerDlg.h"
#include "view/remotes/RemoteManagerDialog.h"
#include "view/schedules/SchedulePreview.h"
#include "view/schedules/SchedulingDialog.h"
#include "view/settings/SettingsDialog.h"
#include "view/shell/MainPage.h"
#include "view/shell/ShellViews.h"
#include "view/shell/ShellWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Texts that are the same in German and English on purpose: names of the product, of providers and of
// programs, units and the like. Everything else a German user reads comes from the catalogue.
const QStringList sameInEveryLanguage {
    u"Vantrel"_s,
    u"rclone"_s,
    u"Rclone"_s,
    // rclone's commands, as a dry run names the one it tried.
    u"sync"_s,
    u"Qt"_s,
    u"Twemoji"_s,
    u"Google Docs"_s,
    u"Box Docs"_s,
    u"Dropbox"_s,
    u"Slack"_s,
    u"Discord"_s,
    u"Telegram"_s,
    u"Synology"_s,
    u"WinFSP"_s,
    // The ways to reach a NAS.
    u"WebDAV"_s,
    u"SMB"_s,
    u"FTP"_s,
    u"SFTP"_s,
    u"Beta"_s,
    u"OK"_s,
    u"MB"_s,
    u"KB"_s,
    u"GB"_s,
    // The languages of the language choice, each in its own words; rclone's log levels.
    u"English"_s,
    u"Deutsch"_s,
    u"Français"_s,
    u"Español"_s,
    u"Bahasa Indonesia"_s,
    u"DEBUG"_s,
    u"INFO"_s,
    u"NOTICE"_s,
    u"ERROR"_s,
};

// One text a view shows: where (the widget's path of object or class names, and what of it) and the text.
using ShownTexts = QMap<QString, QString>;

// Gives a widget the same name in both builds, so that its texts can be matched. Each part is the
// object name or, without one, the class and the index among like siblings: the second unnamed
// QLabel inside "header" is header/QLabel[1]. The root adds no part, so its own path is empty and
// its keys begin with the colon.
QString widgetPath(const QWidget *widget, const QWidget *root)
{
    QStringList parts;
    for (const QWidget *at = widget; at && at != root; at = at->parentWidget()) {
        QString part = at->objectName();
        if (part.isEmpty()) {
            const QWidget *parent = at->parentWidget();
            int index = 0;
            if (parent) {
                // Only the shown siblings count: one on its way out must not shift the places.
                for (const QObject *sibling : parent->children()) {
                    // Counting stops at the widget itself, so the index is the number of like
                    // siblings before it.
                    if (sibling == at)
                        break;
                    // Children that are not widgets, such as layouts, give null here and are not
                    // counted.
                    const auto *shown = qobject_cast<const QWidget *>(sibling);
                    if (shown && shown->metaObject() == at->metaObject() && shown->isVisibleTo(root))
                        ++index;
                }
            }
            part = QString::fromLatin1(at->metaObject()->className()) + u'[' + QString::number(index) + u']';
        }
        // The walk goes from the widget upwards, while the path reads from the top down.
        parts.prepend(part);
    }
    return parts.join(u'/');
}

QString plain(const QString &text)
{
    // Tags have to go before the words are judged: "<span>Datei</span>" would otherwise bring in
    // "span" as a word.
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Files the headers and cells of an item view under keys such as list:header0 and list:row2.1, the
// row before the column. The calls pass no parent index, so in a tree the top-level rows are read
// and nested ones are not.
void noteModel(ShownTexts &texts, const QString &where, const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    // Only a tree is asked whether its header is hidden. For other views the headers are noted in
    // any case; a model without header texts of its own answers with section numbers, in which
    // Judge finds no words.
    if (const auto *tree = qobject_cast<const QTreeView *>(view); !tree || !tree->isHeaderHidden()) {
        for (int column = 0; column < model->columnCount(); ++column)
            texts[where + u":header"_s + QString::number(column)]
                = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    // The cap keeps long lists affordable: rows from the 41st on are not read.
    const int rows = std::min(model->rowCount(), 40);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QString at = where + u":row"_s + QString::number(row) + u'.' + QString::number(column);
            texts[at] = index.data(Qt::DisplayRole).toString();
            texts[at + u":tip"_s] = index.data(Qt::ToolTipRole).toString();
        }
    }
}

// Every text a user can read in the shown parts of a view: labels, buttons, placeholders, the items of
// dropdowns, tabs, group titles, the headers and rows of item views, tooltips and the window title.
ShownTexts shownTexts(QWidget *root)
{
    ShownTexts texts;
    texts[u":title"_s] = root->windowTitle();
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() does not return the root itself, whose tooltip and own text count too.
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        // Asks about the widget and its parents up to the root, so the page of a stack that is not
        // in front is skipped. That is why the builders with several pages bring each one to the
        // front before collecting.
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        const QString where = widgetPath(widget, root);
        texts[where + u":tip"_s] = plain(widget->toolTip());
        if (const auto *label = qobject_cast<QLabel *>(widget))
            texts[where + u":text"_s] = plain(label->text());
        else if (const auto *lines = qobject_cast<QTextEdit *>(widget))
            texts[where + u":text"_s] = lines->toPlainText();
        else if (const auto *button = qobject_cast<QAbstractButton *>(widget))
            texts[where + u":text"_s] = button->text();
        else if (const auto *field = qobject_cast<QLineEdit *>(widget))
            texts[where + u":placeholder"_s] = field->placeholderText();
        else if (const auto *group = qobject_cast<QGroupBox *>(widget))
            texts[where + u":text"_s] = group->title();
        // The items are read from the box itself, since its popup is closed and would be skipped
        // as hidden.
        if (const auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                texts[where + u":item"_s + QString::number(i)] = combo->itemText(i);
        } else if (const auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts[where + u":tab"_s + QString::number(i)] = tabs->tabText(i);
        } else if (const auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            noteModel(texts, where, view);
        }
    }
    // A text of several lines also line by line, its figures left out: one line left in English among
    // translated ones, with a figure that differs from run to run, is still English.
    static const QRegularExpression figures(u"[0-9]+"_s);
    // A copy is walked because the loop adds keys to texts as it goes.
    const ShownTexts whole = texts;
    for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
        const QStringList lines = it.value().split(u'\n');
        // The size check keeps single-line texts out. "12 files\nDone" adds "0 files" as line0 and
        // "Done" as line1, next to the whole text.
        for (qsizetype i = 0; lines.size() > 1 && i < lines.size(); ++i)
            texts[it.key() + u":line"_s + QString::number(i)] = QString(lines.at(i)).replace(figures, u"0"_s);
    }
    return texts;
}

// The catalogue's texts of one language by key (single texts only, unless the texts the catalogue
// keeps the same in every language are asked for: those come with their arguments as "{...}").
QHash<QString, QString> catalogue(const QString &language, bool fixedOnly = false)
{
    QHash<QString, QString> texts;
    QFile file(QStringLiteral(VANTREL_L10N_DATA_DIR) + u'/' + language + u".txt"_s);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    // The groups are the key, the arguments in parentheses, the marks in square brackets and the
    // text. A line such as size(n) [fixed] = "{n} MB" gives size, (n), fixed and {n} MB. The text
    // runs up to the last quote of the line, so escaped quotes may stand inside it.
    static const QRegularExpression entry(
        uR"re(^([a-z][A-Za-z0-9]*)(\([^)]*\))?(?:\s*\[([^\]]*)\])?\s*=\s*"(.*)"\s*$)re"_s);
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QRegularExpressionMatch match = entry.match(line);
        const bool fixed = match.captured(3).contains(u"fixed"_s);
        // One call returns either the fixed entries or the others. Of the others, those with
        // arguments are passed over: on screen the arguments are filled in, so the text would not
        // equal the catalogue's. Fixed ones keep their arguments, which Judge turns into patterns.
        if (!match.hasMatch() || fixed != fixedOnly || (!fixed && !match.captured(2).isEmpty()))
            continue;
        // The file writes quotes and line breaks with a backslash; the views show the real
        // characters, and the texts are compared exactly.
        texts.insert(match.captured(1), match.captured(4).replace(u"\\\""_s, u"\""_s).replace(u"\\n"_s, u"\n"_s));
    }
    return texts;
}

// What tells a German text that is still English from one that is rightly the same: the catalogue's
// English texts that German translates, and the words German shares with English (names of the product
// and of programs, and the words a translator kept, like "Status", "Name" or "Layout").
struct Judge
{
    // English texts that have a different German one. Seen in a German view, such a text is left
    // over.
    QSet<QString> translated;
    // Words that do not make a text English. They are compared with their case, so "Status" does
    // not cover "status".
    QSet<QString> keptWords;
    // Whole texts that are rightly the same in both languages.
    QSet<QString> keptTexts;
    // Patterns for texts with arguments that read the same in each language.
    QList<QRegularExpression> fixedTexts;

    Judge()
    {
        const QHash<QString, QString> english = catalogue(u"en"_s);
        const QHash<QString, QString> german = catalogue(u"de"_s);
        for (auto it = german.cbegin(); it != german.cend(); ++it) {
            // A key without an English text has nothing to compare with and is passed over.
            const QString source = english.value(it.key());
            if (source.isEmpty())
                continue;
            // Equal texts count as a choice of the translator: if both files say "Status", the
            // text and its words are kept. If English says "Home" and German something else,
            // "Home" goes to translated.
            if (source == it.value()) {
                keptTexts.insert(source);
                for (const QString &word : words(source))
                    keptWords.insert(word);
            } else {
                translated.insert(source);
            }
        }
        // The catalogue's texts that are the same in every language, their arguments filled in by anything.
        for (const QString &text : catalogue(u"en"_s, true)) {
            QString pattern = QRegularExpression::escape(text);
            pattern.replace(QRegularExpression(uR"(\\\{[^}]*\\\})"_s), u".*"_s);
            // Anchored, so that the whole text has to match; otherwise a longer English sentence
            // that merely contains a fixed text would be excused.
            fixedTexts << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
        }
        // The names are split into words too, so a text made of kept words alone, such as "Google
        // Docs OK", is not reported.
        for (const QString &name : sameInEveryLanguage) {
            keptTexts.insert(name);
            for (const QString &word : words(name))
                keptWords.insert(word);
        }
    }

    static QStringList words(const QString &text)
    {
        // Runs of at least two ASCII letters. An umlaut splits a word, so "Löschen" gives "schen";
        // the kept words are split the same way, so both sides agree.
        static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
        QStringList found;
        for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        return found;
    }

    // A text a user reads as English words: a catalogue text German translates, or words German does
    // not share; never a name, a number, a flag, a pattern, a path or an address.
    bool readsAsEnglish(const QString &text) const
    {
        // The order of the checks matters: what is known to be the same comes first, then the
        // texts known to be translated, and only what the catalogue does not settle is judged by
        // its form and its words.
        const QString trimmed = text.trimmed();
        const QStringList found = words(trimmed);
        if (found.isEmpty() || keptTexts.contains(trimmed))
            return false;
        if (std::any_of(fixedTexts.cbegin(), fixedTexts.cend(), [&](const QRegularExpression &fixed) {
                return fixed.match(text).hasMatch() || fixed.match(trimmed).hasMatch();
            }))
            return false;
        // Has to come before the patterns below, which dismiss a single lower-case word such as
        // "mount" as an identifier, even where the catalogue translates it. The untrimmed text is
        // tried too, since a catalogue text may have spaces at its ends.
        if (translated.contains(text) || translated.contains(trimmed))
            return true;
        // Stands for things that have letters but are not sentences: flags (--dry-run), file
        // patterns (*.txt), web addresses, paths with or without a remote (nas:/a, /a), file names
        // (a.txt), lower-case identifiers, versions (v1.2) and pairs such as src:from.
        static const QRegularExpression notWords(
            uR"(^(--|\*\.|https?://|[\w.-]+:/|/)|^[\w.-]+\.[A-Za-z0-9]{1,5}$|^[a-z0-9_-]+$|^v?\d+\.\d+|^[\w.-]+:[\w./-]+$)"_s);
        if (notWords.match(trimmed).hasMatch())
            return false;
        // One word that German does not share is enough. With "Status" and "OK" kept, "Status: OK"
        // passes, while "Status pending" is reported unless "pending" is kept as well.
        return std::any_of(found.cbegin(), found.cend(),
                           [this](const QString &word) { return !keptWords.contains(word); });
    }
};

// One view as a Builder hands it over. The collectors hold a plain pointer to a widget that the
// view member owns, so the two belong together and collect must be called while the view is alive.
struct Built
{
    std::unique_ptr<QWidget> view;
    // Adds the view's texts to the map it is given. shown() supplies a single pass; a builder
    // whose view has several pages, or fills in late, puts its own in its place.
    std::function<void(ShownTexts &)> collect;
};

using Builder = std::function<Built(ViewTestWorld &)>;

} // namespace

// QTest::addColumn() and QFETCH pass values through Qt's metatype system, which needs the type
// declared. The macro specialises a Qt template, so it has to stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(Builder)

// Each view built in English and then in German: a text that reads the same at the same place in both is
// still in English.
class tst_VisibleTexts : public QObject
{
    Q_OBJECT

    static Built shown(QWidget *view, QSize size = QSize(1300, 850))
    {
        // Sized before it is shown, so that both languages are laid out in the same room.
        view->resize(size);
        view->show();
        // From here on the unique_ptr owns the view, which the builders make with new and no
        // parent.
        return { std::unique_ptr<QWidget>(view), [view](ShownTexts &texts) { texts.insert(shownTexts(view)); } };
    }

    static ShownTexts textsOf(ViewTestWorld &world, const Builder &build, const QString &language)
    {
        // The language is set before the view is built, so this tests texts read at construction,
        // not a live switch. The result is ignored, as the language may be in use already.
        InterfaceLanguage::instance().setLocale(language);
        Built built = build(world);
        ShownTexts texts;
        // A builder that could not make its view hands over none; the empty map then fails the
        // caller's check on the number of texts.
        if (!built.view)
            return texts;
        if (!QTest::qWaitForWindowExposed(built.view.get())) {
            // qFail() marks the test as failed but does not leave it, so the caller has to ask
            // currentTestFailed() afterwards.
            QTest::qFail("the view was not shown", __FILE__, __LINE__);
            return texts;
        }
        // Must happen before this function returns, because built destroys the view there.
        built.collect(texts);
        return texts;
    }

    QString m_shots;

    void save(QWidget *widget, const QString &name) { lookshots::take(widget, m_shots, name); }

private Q_SLOTS:
    void initTestCase()
    {
        m_shots = lookshots::folder();
        // Done before the first view is made, since filterLabels() compares button widths with the
        // widths of their texts.
        registerAppFonts();
    }

    // Puts back the process-wide state the tests change: the language, the filter settings and the
    // theme. The notifier was given the preferences of a ViewTestWorld that ended with the test
    // function, so it must not go on into the next row.
    void cleanup()
    {
        InterfaceLanguage::instance().setLocale(u"en"_s);
        FilterSettingsNotifier::instance().reset();
        applyAppTheme(createTheme(0xFF2196F3, Global::Brightness::light, QLocale(u"en"_s)));
    }

    // The transfer list's filter buttons and the filter dialog's categories in the interface language,
    // each label whole inside its button; with VANTREL_LOOK_SHOTS naming a folder, saved there as PNGs.
    void filterLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("categories");
        const QStringList english { u"All"_s, u"Running"_s, u"Failed/Canceled"_s, u"Success"_s };
        const QStringList englishCategories { u"Music"_s,       u"Video"_s,    u"Image"_s, u"Document"_s,
                                              u"Google Docs"_s, u"Box Docs"_s, u"Others"_s };
        const QStringList german { u"Alle"_s, u"Laufend"_s, u"Fehler/Abbruch"_s, u"Erfolgreich"_s };
        const QStringList germanCategories { u"Musik"_s,       u"Videos"_s,   u"Bilder"_s,  u"Dokumente"_s,
                                             u"Google Docs"_s, u"Box Docs"_s, u"Sonstige"_s };
        const QStringList japanese { u"すべて"_s, u"実行中"_s, u"失敗/キャンセル"_s, u"成功"_s };
        const QStringList japaneseCategories { u"音楽"_s,        u"動画"_s,     u"画像"_s,  u"ドキュメント"_s,
                                               u"Google Docs"_s, u"Box Docs"_s, u"その他"_s };
        // Three languages in two themes make six rows. The theme does not change the expected
        // texts, but it does change the look that is saved.
        for (const bool dark : { false, true }) {
            const QString theme = dark ? u"-dark"_s : u"-light"_s;
            QTest::newRow(qPrintable(u"en"_s + theme)) << u"en"_s << dark << english << englishCategories;
            QTest::newRow(qPrintable(u"de"_s + theme)) << u"de"_s << dark << german << germanCategories;
            QTest::newRow(qPrintable(u"ja"_s + theme)) << u"ja"_s << dark << japanese << japaneseCategories;
        }
    }

    void filterLabels()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, categories);
        ViewTestWorld world;
        QVERIFY(world.isReady());
        // The notifier is shared by the whole process: it is emptied first and then given this
        // world's preferences, so that nothing carries over from an earlier row.
        FilterSettingsNotifier::instance().reset();
        FilterSettingsNotifier::instance().setStore(&world.preferences());
        QWidget host;
        ViewRef::setMainPage(&host);
        // Declared after host and therefore run before host is destroyed, so ViewRef does not keep
        // a pointer to a dead widget, even when a check ends the test early.
        const auto unset = qScopeGuard([] { ViewRef::setMainPage(nullptr); });
        // The language and the theme are set before the views are made, as the views are to be
        // built in them.
        InterfaceLanguage::instance().setLocale(language);
        applyAppTheme(
            createTheme(0xFF2196F3, dark ? Global::Brightness::dark : Global::Brightness::light, QLocale(language)));
        const QString suffix = u'-' + language + (dark ? u"-dark"_s : u"-light"_s);

        InfoView transfers([](const QString &, const QString &) {}, [] {});
        transfers.resize(1100, 260);
        transfers.show();
        QVERIFY(QTest::qWaitForWindowExposed(&transfers));
        QStringList shownButtons;
        // The object names hold the English words in each language: filter_Running is also the
        // button that reads "Laufend". So the buttons are found without knowing their translation.
        for (const QString &name : { u"All"_s, u"Running"_s, u"Failed/Canceled"_s, u"Success"_s }) {
            // Waits, because the buttons may appear only after the window is shown; the plain
            // lookup that follows can then rely on finding one.
            QTRY_VERIFY(transfers.findChild<QPushButton *>(u"filter_"_s + name));
            const auto *button = transfers.findChild<QPushButton *>(u"filter_"_s + name);
            shownButtons << button->text();
            // The text is measured in the button's own font, and the button has to be strictly
            // wider than that.
            QVERIFY2(button->width() > button->fontMetrics().horizontalAdvance(button->text()),
                     qPrintable(button->text() + u" is cut off"_s));
        }
        QCOMPARE(shownButtons, buttons);
        // The tabs keep their room at the left of the buttons.
        const int buttonsLeft = transfers.findChild<QPushButton *>(u"filter_All"_s)->mapTo(&transfers, QPoint()).x();
        for (const QString &key : transfers.visibleTabs()) {
            const auto *tab = transfers.findChild<QWidget *>(u"infoTab_"_s + key);
            QVERIFY2(tab && tab->isVisible() && tab->width() > 0, qPrintable(key));
            // The tab's right edge and the buttons' left edge are both taken in the window's
            // coordinates, as their parents may differ. Touching is allowed, overlapping is not.
            QVERIFY2(tab->mapTo(&transfers, QPoint(tab->width(), 0)).x() <= buttonsLeft,
                     qPrintable(key + u" runs under the filter buttons"_s));
        }
        save(&transfers, u"transferFilters"_s + suffix);

        FilterSettingsDialog filters;
        filters.show();
        QVERIFY(QTest::qWaitForWindowExposed(&filters));
        const auto *tree = filters.findChild<QAbstractItemView *>(u"filterTree"_s);
        QVERIFY(tree);
        QStringList shownCategories;
        // The categories are read from the model, in row order, so the comparison covers their
        // order as well as their wording.
        for (int row = 0; row < tree->model()->rowCount(); ++row)
            shownCategories << tree->model()->index(row, 0).data().toString();
        QCOMPARE(shownCategories, categories);
        save(&filters, u"filterCategories"_s + suffix);
    }

    // A row is a Builder and whether the world needs rclone running; rows that call world.rclone()
    // have to say true. The Builder runs twice in the same world, once for each language, so
    // whatever it creates there has to stand being created again.
    void germanViewsShowNoEnglishText_data()
    {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<bool>("rclone");
        QTest::newRow("main page") << Builder([](ViewTestWorld &world) -> Built {
            // The views the main page hosts, as the application makes them; the explorer panels stay empty
            // stand-ins, since they would list the local disk from its root.
            QSettings *preferences = &world.preferences();
            ShellViews::makeInfoView = [](QWidget *parent, std::function<void()> toggleMaximized) -> QWidget * {
                return new InfoView(ExplorerPanelView::openSourceAndDestination, std::move(toggleMaximized), parent);
            };
            // Keeps a pointer to this world's preferences in a shared factory, so it has to be set
            // anew for each world before a MainPage is made.
            ShellViews::makeMenuBar = [preferences](QWidget *parent, int panelCount, std::function<void()> toggle,
                                                    std::function<void()> toggleLayout) -> QWidget * {
                return new MainMenuBar(panelCount, std::move(toggle), std::move(toggleLayout), preferences, parent);
            };
            auto *page = new MainPage(preferences);
            // The spy is set up before start(), or a check that ended at once would be missed and
            // the wait below would run to its limit.
            QSignalSpy checked(page, &MainPage::connectionChecked);
            page->start();
            Built built = shown(page, QSize(1400, 900));
            // The wait for the filter buttons further down applies to the connected layout, so it
            // is skipped when the page did not get there.
            if (!checked.wait(20000) || !page->isConnectedLayout())
                return built;
            // The transfer list's header with its filter buttons.
            if (!QTest::qWaitFor([page] { return page->findChild<QWidget *>(u"filter_All"_s) != nullptr; }, 10000))
                QTest::qFail("the transfer list shows no filter buttons", __FILE__, __LINE__);
            return built;
        }) << true;
        QTest::newRow("settings dialog") << Builder([](ViewTestWorld &) -> Built {
            auto *dialog = new SettingsDialog;
            Built built = shown(dialog);
            // Replaces the single pass of shown(): only the page in front is read, so each tab is
            // selected in turn. The tab's number goes before the key, since places on different
            // tabs may have the same path and would overwrite each other.
            built.collect = [dialog](ShownTexts &texts) {
                for (int tab : { SettingsDialog::general, SettingsDialog::interfacesAndNotifications,
                                 SettingsDialog::embeddedRclone, SettingsDialog::networkAndMisc }) {
                    dialog->selectTab(tab);
                    // Lets pending events through, so that the new page is laid out before it is
                    // read.
                    QCoreApplication::processEvents();
                    const ShownTexts page = shownTexts(dialog);
                    for (auto it = page.cbegin(); it != page.cend(); ++it)
                        texts.insert(u"tab"_s + QString::number(tab) + u'/' + it.key(), it.value());
                }
                dialog->selectTab(SettingsDialog::general);
            };
            return built;
        }) << true;
        QTest::newRow("job editor") << Builder([](ViewTestWorld &) -> Built {
            auto *dialog = new JobDialog(JobDialogMode::add, JobDialogType::sync, {});
            Built built = shown(dialog);
            // As with the settings tabs, the editor's steps are visited one after another and keep
            // their keys apart by a "step0/" prefix and so on.
            built.collect = [dialog](ShownTexts &texts) {
                for (int step = 0; step < JobEditorState::stepCount; ++step) {
                    // The state is moved first, and rebuild() then makes the page for it.
                    dialog->state().goTo(JobEditorState::Step(step));
                    dialog->rebuild();
                    QCoreApplication::processEvents();
                    const ShownTexts page = shownTexts(dialog);
                    for (auto it = page.cbegin(); it != page.cend(); ++it)
                        texts.insert(u"step"_s + QString::number(step) + u'/' + it.key(), it.value());
                }
            };
            return built;
        }) << false;
        QTest::newRow("job manager") << Builder([](ViewTestWorld &) { return shown(new JobManager); }) << false;
        QTest::newRow("remote manager") << Builder([](ViewTestWorld &world) {
            return shown(new RemoteManagerDialog(&world.preferences()));
        }) << true;
        QTest::newRow("connection manager")
            << Builder([](ViewTestWorld &) { return shown(new ConnectionManagerDialog); }) << true;
        QTest::newRow("compare window") << Builder([](ViewTestWorld &world) {
            // The comparison's end says nothing: no dialog waits for an answer.
            SettingsController::instance().updateShowComparisonCompleted(false);
            const QString remote = world.rclone()->aliasFor(world.dir());
            // Both folders have to exist before the window opens; the alias remote points at the
            // world's folder, so /left and /right are found there.
            QDir(world.dir().path()).mkpath(u"left"_s);
            QDir(world.dir().path()).mkpath(u"right"_s);
            return shown(new SyncFolderCompareDlg(u"/left"_s, remote, u"/right"_s, remote, &world.preferences()));
        }) << true;
        QTest::newRow("compare filters") << Builder([](ViewTestWorld &) { return shown(new FilterSettingsDialog); })
                                         << false;
        QTest::newRow("mount manager") << Builder([](ViewTestWorld &) { return shown(new MountManagerDlg); }) << true;
        QTest::newRow("batch workspace") << Builder([](ViewTestWorld &world) {
            BatchWorkspaceStart start;
            start.preferences = &world.preferences();
            return shown(new BatchWorkspaceDialog(std::move(start)), QSize(1500, 900));
        }) << false;
        QTest::newRow("schedule view") << Builder([](ViewTestWorld &) -> Built {
            const ScheduleFields fields { u"20"_s, u"2"_s, u"1,3,5"_s, QString(), u"3-10/3"_s };
            const std::optional<SchedulePreview> preview = SchedulePreview::compute(fields);
            // Without a preview there is nothing to show: the empty Built leads to an empty map,
            // and the test fails on the number of texts.
            if (!preview)
                return {};
            return shown(new SchedulingDialog({ fields, *preview, 0, preview->monthsWithRuns.value(0), {} }),
                         QSize(950, 340));
        }) << false;
        QTest::newRow("history window") << Builder([](ViewTestWorld &world) -> Built {
            Job job;
            job.set(Job::title, u"Nightly"_s);
            job.set(Job::type, 9);
            job.set(Job::srcRemote, u"src"_s);
            job.set(Job::srcPath, u"from"_s);
            job.set(Job::dstRemote, u"nas"_s);
            job.set(Job::dstPath, u"backup"_s);
            // Made once: the German build of the window reads the same runs.
            qint64 id = world.preferences().value(u"test_history_job"_s, -1).toLongLong();
            if (id < 0) {
                id = runTask(Job::insert(job))->valueOr(-1);
                world.preferences().setValue(u"test_history_job"_s, id);
                const QString today = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
                // One run that went well and one that failed, so that two status texts are on
                // show.
                for (const QString &status : { u"completed"_s, u"error"_s }) {
                    History run;
                    run.set(History::jobId, id);
                    run.set(History::startTime, today);
                    run.set(History::status, status);
                    run.set(History::executionType, 0);
                    runTask(History::insert(run));
                }
            }
            job.set(Job::id, id);
            auto *window = new JobHistoryDlg({ job }, 0);
            Built built = shown(window);
            built.collect = [window](ShownTexts &texts) {
                // The runs arrive from the database after the window is shown; the texts read below say
                // whether they came.
                (void)QTest::qWaitFor(
                    [window] {
                        // Either wording ends the wait, the raw status or the interface's own. A
                        // status left untranslated is thus reported as an English text, not lost
                        // in a timeout.
                        const ShownTexts now = shownTexts(window);
                        return std::any_of(now.cbegin(), now.cend(), [](const QString &text) {
                            return text == u"completed"_s || text == AppLocalizations::of(nullptr)->completed();
                        });
                    },
                    10000);
                texts.insert(shownTexts(window));
            };
            return built;
        }) << false;
        QTest::newRow("job dry run") << Builder([](ViewTestWorld &world) -> Built {
            // A copy with one file to transfer and one to delete: every line of the summary has a figure.
            world.dir().createFile(u"src/a.txt"_s, "alpha");
            world.dir().createFile(u"dst/old.txt"_s, "old");
            const QString remote = world.rclone()->aliasFor(world.dir());
            Job job;
            job.set(Job::title, u"Nightly"_s);
            job.set(Job::type, 7);
            job.set(Job::srcRemote, remote);
            job.set(Job::srcPath, u"src"_s);
            job.set(Job::dstRemote, remote);
            job.set(Job::dstPath, u"dst"_s);
            job.set(Job::configJson, JobConfig().toText());
            auto *dialog = new JobDryRunDialog(job, {}, ViewRef());
            // Set up before the dialog is shown, so that an early end of the dry run is not
            // missed.
            QSignalSpy finished(dialog, &JobDryRunDialog::finished);
            Built built = shown(dialog, QSize(1000, 700));
            if (!finished.wait(60000) || dialog->isStopped())
                QTest::qFail("the dry run did not show its results", __FILE__, __LINE__);
            return built;
        }) << true;
        QTest::newRow("batch dry run") << Builder([](ViewTestWorld &world) -> Built {
            world.dir().createFile(u"src/a.txt"_s, "alpha");
            world.dir().createDir(u"dst"_s);
            const QString remote = world.rclone()->aliasFor(world.dir());
            // One step of each kind, a sync of one small file and a pause, so that the details of
            // both are read.
            const QList<BatchStep> steps {
                { u"s1"_s,
                  BatchStepType::sync,
                  { { u"src_remote"_s, remote },
                    { u"src_path"_s, u"src"_s },
                    { u"dst_remote"_s, remote },
                    { u"dst_path"_s, u"dst"_s } },
                  0 },
                { u"s2"_s, BatchStepType::sleep, { { u"sleep_seconds"_s, u"1"_s } }, 1 },
            };
            auto *dialog = new BatchDryRunDialog(u"Nightly"_s, steps);
            Built built = shown(dialog, QSize(1000, 700));
            // The end time becomes valid when the whole run is over; reading earlier would catch a
            // half-filled summary that differs between the two builds.
            if (!QTest::qWaitFor([dialog] { return dialog->run().endTime.isValid(); }, 60000))
                QTest::qFail("the dry run did not end", __FILE__, __LINE__);
            built.collect = [dialog](ShownTexts &texts) {
                // Each step's details, in turn.
                for (int step = 0; step < 2; ++step) {
                    dialog->selectStep(step);
                    QCoreApplication::processEvents();
                    ShownTexts page = shownTexts(dialog);
                    // Below the details heading stand rclone's own messages, as rclone wrote them.
                    const auto *lines = dialog->findChild<QTextEdit *>(u"detailLines"_s);
                    // The position of the heading among the lines, looked up in the current
                    // language. Without the field or the heading it is -1, and no line is left
                    // out.
                    const qsizetype rcloneFrom = lines
                        ? lines->toPlainText().split(u'\n').indexOf(AppLocalizations::of(dialog)->batchDryRunDetails())
                        : -1;
                    for (auto it = page.cbegin(); it != page.cend(); ++it) {
                        const qsizetype at = it.key().indexOf(u"detailLines:text:line"_s);
                        if (rcloneFrom >= 0 && at >= 0 && it.key().mid(at + 21).toInt() > rcloneFrom)
                            continue;
                        texts.insert(u"step"_s + QString::number(step) + u'/' + it.key(), it.value());
                    }
                }
            };
            return built;
        }) << true;
        QTest::newRow("Synology dialog") << Builder([](ViewTestWorld &) {
            return shown(new SynologyNASDetectionDialog({}), QSize(900, 420));
        }) << false;
        QTest::newRow("tray notice") << Builder([](ViewTestWorld &world) -> Built {
            // The notice that the application goes on in the tray, as closing the last window shows it once.
            world.preferences().remove(u"tray_already_warned"_s);
            // Shared, because the queued action fills it and the collector reads it after this
            // builder has returned.
            auto notice = std::make_shared<ShownTexts>();
            // Queued before the notice opens, since the call below has to wait for an answer. The
            // texts are taken first, because pressing the button closes the dialog.
            dialogseam::queueDialogAction([notice](QDialog *dialog) {
                *notice = shownTexts(dialog);
                dialogseam::press(u"choiceButton0"_s)(dialog);
            });
            auto *context = new QWidget;
            runTask(shellwindow::trayNotice(context, world.preferences(), true), 5000);
            // The bare widget gives textsOf() a window to wait for; the texts themselves come from
            // the notice, which is gone by then.
            Built built = shown(context, QSize(300, 200));
            built.collect = [notice](ShownTexts &texts) { texts.insert(*notice); };
            return built;
        }) << false;
    }

    // The texts of a German view that are still its English ones, listed by place.
    void germanViewsShowNoEnglishText()
    {
        QFETCH(Builder, build);
        QFETCH(bool, rclone);
        ViewTestWorld world({ .rclone = rclone });
        QVERIFY(world.isReady());
        FilterSettingsNotifier::instance().reset();
        FilterSettingsNotifier::instance().setStore(&world.preferences());
        QWidget page;
        ViewRef::setMainPage(&page);
        // Runs before page is destroyed, so ViewRef is cleared while its target still exists.
        const auto unset = qScopeGuard([] { ViewRef::setMainPage(nullptr); });

        // English first and then German in the same world, so that both builds show the same data
        // and differ in language alone.
        const ShownTexts english = textsOf(world, build, u"en"_s);
        // A builder reports trouble through qFail(), which does not stop the test, so the failure
        // is looked for here, before incomplete texts are compared.
        QVERIFY(!QTest::currentTestFailed());
        const ShownTexts german = textsOf(world, build, u"de"_s);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(english.size() > 5 && german.size() > 5, "the view showed next to nothing");

        const Judge judge;
        QStringList stillEnglish;
        int compared = 0;
        for (auto it = german.cbegin(); it != german.cend(); ++it) {
            const auto before = english.constFind(it.key());
            // A place found in one build only has no counterpart and is passed over; compared
            // counts the rest.
            if (before == english.cend())
                continue;
            ++compared;
            const QString &text = it.value();
            // Both conditions are needed. "Status" reads the same in both builds but is a kept
            // word, so it is not reported; a text that differs from the English one counts as
            // translated, whatever its words.
            if (text != *before || !judge.readsAsEnglish(text))
                continue;
            stillEnglish << it.key() + u" = \""_s + text + u'"';
        }
        // Without this a change in the widget paths would leave no pairs, and the test would pass
        // without having compared anything.
        QVERIFY2(compared > 5, "the English and German views have next to no place in common");
        QVERIFY2(stillEnglish.isEmpty(),
                 qPrintable(u"English texts in the German view:\n"_s + stillEnglish.join(u'\n')));
    }
};

QTEST_MAIN(tst_VisibleTexts)
#include "tst_VisibleTexts.moc"
