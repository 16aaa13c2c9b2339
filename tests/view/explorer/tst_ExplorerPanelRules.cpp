/*
 * Qt Test cases that pin down the small decision functions behind a file explorer panel: tab
 * sizing, storing, reordering and closing, alias and title names, path typing with its folder
 * popup, and the reaction to finished jobs. Most cases are tables, where a slot ending in _data
 * fills rows and the slot of the same name without that ending runs once per row and compares a
 * function's result with the expected column. The last two cases build root entries for drives,
 * remotes and locally synced cloud folders. No state is kept between cases; each one builds its
 * own items.
 */
#include "l10n/AppLocalizations.h"
#include "support/TestFileItems.h"
#include "view/explorer/ExplorerPanelRules.h"
#include "view/explorer/LocalDiskRoots.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace explorerrules;

namespace {

// Takes an optional remote because std::nullopt and an empty string are different inputs: the
// "local root" title row needs an item with no remote at all.
FileItem folderOn(const std::optional<QString> &remote, const QString &path)
{
    return testItem(remote, path).folder();
}

// The remote and path stay empty because the popup filter cases compare names only.
FileItem named(const QString &name)
{
    return testItem(std::nullopt, QString()).name(name);
}

// Keeps the order of the list, so comparing against a QStringList also checks that filtering does
// not reorder the folders.
QStringList namesOf(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names << item.Name;
    return names;
}

} // namespace

// Qt Test finds the private slots by name through the meta-object, so a table and its test must be
// renamed together. Each QFETCH must repeat a column's name and type exactly, otherwise the run
// stops at the fetch. A failed QCOMPARE or QVERIFY leaves the slot at once, which lets later lines
// rely on earlier checks.
class tst_ExplorerPanelRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabSizes_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<double>("panelWidth");
        QTest::addColumn<double>("tabWidth");
        // The rows agree on 32 units of the panel width not being shared among tabs: (600 - 32) /
        // 5 = 113.6, while 4 * 150 + 32 = 632 is the narrowest panel where four tabs keep the full
        // 150.
        QTest::newRow("five tabs squeezed") << 5 << 600.0 << 113.6;
        QTest::newRow("three tabs fit") << 3 << 600.0 << 150.0;
        QTest::newRow("exactly fitting") << 4 << 632.0 << 150.0;
        // Zero tabs must give the full width, so the count may not be used as a divisor unchecked.
        QTest::newRow("no tab") << 0 << 100.0 << 150.0;
    }
    void tabSizes()
    {
        QFETCH(int, tabs);
        QFETCH(double, panelWidth);
        QFETCH(double, tabWidth);
        // The qualified name is needed because the fetched variable tabWidth hides the function.
        // QCOMPARE compares doubles approximately, so 113.6 needs no exact binary match.
        QCOMPARE(explorerrules::tabWidth(tabs, panelWidth), tabWidth);
    }

    void cardColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        // The limits belong to the wider side: 500 already gives three columns and 700 already
        // gives four.
        QTest::newRow("499") << 499.0 << 2;
        QTest::newRow("500") << 500.0 << 3;
        QTest::newRow("699") << 699.0 << 3;
        QTest::newRow("700") << 700.0 << 4;
    }
    void cardColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        // Qualified because this slot has the same name and would be found first inside the class.
        QCOMPARE(explorerrules::cardColumns(width), columns);
    }

    void storedTabs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("provider");
        QTest::newRow("full") << u"gdrive/drive/null"_s << u"gdrive"_s << u"drive"_s << u"null"_s;
        QTest::newRow("provider") << u"wasabi/s3/Wasabi"_s << u"wasabi"_s << u"s3"_s << u"Wasabi"_s;
        // A text without slashes is still accepted: all of it becomes the name, and type and
        // provider stay empty.
        QTest::newRow("name only") << u"old"_s << u"old"_s << QString() << QString();
    }
    void storedTabs()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, provider);
        // The parentheses around the braced value keep the macro from splitting it at its commas.
        QCOMPARE(parseStoredTab(text), (StoredTab { name, type, provider }));
        // Only a text with all three fields can be written back unchanged; a bare name has no such
        // round trip.
        if (text.count(u'/') == 2) {
            // Parsing leaves the word null as ordinary provider text, while writing expects a
            // missing provider for it, so the caller has to translate between the two.
            const std::optional<QString> given = provider == u"null"_s ? std::nullopt : std::optional(provider);
            QCOMPARE(storedTabText(name, type, given), text);
        }
    }

    // Earlier versions wrote the local tab under its translated label; every language's text and the
    // marker are read as the local tab, and no remote name is.
    void storedLocalTab()
    {
        QVERIFY(isStoredLocalTab(localTabMarker()));
        for (const QString &language : { u"en"_s, u"de"_s, u"ja"_s, u"zh_TW"_s }) {
            const auto catalogue = AppLocalizations::forLocaleName(language);
            // Stops here if there is no catalogue, before the next line dereferences it.
            QVERIFY(catalogue);
            QVERIFY2(isStoredLocalTab(catalogue->localDisk()), qPrintable(language));
        }
        QVERIFY(!isStoredLocalTab(u"gdrive"_s));
        QVERIFY(!isStoredLocalTab(u"Local"_s));
        // The slash separates the fields of a stored tab, so a marker containing one could be
        // split like a remote's entry.
        QVERIFY(!localTabMarker().contains(u'/'));
        // An empty provider is written like a missing one.
        QCOMPARE(storedTabText(u"gdrive"_s, u"drive"_s, QString()), u"gdrive/drive/null"_s);
    }

    // Dropping tab from on tab to (to = count: on "+"), with the selection before and after.
    void reorder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("landing");
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<int>("selectedAfter");
        // The target counts positions before the dragged tab is taken out. Moving right therefore
        // lands one lower: from 1 to 3 gives 2, and from 1 to 4 gives 3. Moving left needs no such
        // shift, so 3 to 0 gives 0.
        QTest::newRow("1 onto 3 lands at 2") << 1 << 3 << 2 << 1 << 2;
        // The selected tab 2 is passed over by the moved one and slides down to 1. In the next row
        // the move goes left across the selected tab 1 and pushes it up to 2.
        QTest::newRow("1 onto + of four lands last") << 1 << 4 << 3 << 2 << 1;
        QTest::newRow("3 onto 0") << 3 << 0 << 0 << 1 << 2;
        QTest::newRow("selection beside the move") << 0 << 2 << 1 << 3 << 3;
        QTest::newRow("onto itself") << 2 << 2 << -1 << 2 << 2;
        // Dropping 2 on 3 would land at 3 - 1 = 2, its own place, so it counts as no move, just
        // like dropping a tab on itself.
        QTest::newRow("onto the next tab") << 2 << 3 << -1 << 2 << 2;
    }
    void reorder()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, landing);
        QFETCH(int, selectedBefore);
        QFETCH(int, selectedAfter);
        const std::optional<int> target = reorderTarget(from, to);
        // The landing column uses -1 for an empty result, which cannot clash with a real tab
        // index. In those rows the selection columns are not compared.
        QCOMPARE(target.value_or(-1), landing);
        if (target)
            QCOMPARE(selectionAfterMove(selectedBefore, from, *target), selectedAfter);
    }

    void closing_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("closed");
        QTest::addColumn<int>("selectedAfter");
        // Closing the selected tab 2 selects 1, and closing tab 0 also turns 2 into 1, but there
        // the same tab stays selected under its new index.
        QTest::newRow("the selected tab: the one before") << 2 << 2 << 1;
        QTest::newRow("a tab before: same tab, one lower") << 2 << 0 << 1;
        QTest::newRow("a tab after") << 1 << 3 << 1;
        // The result is held at 0 instead of dropping to -1 when the first tab closes.
        QTest::newRow("the only tab") << 0 << 0 << 0;
    }
    void closing()
    {
        QFETCH(int, selected);
        QFETCH(int, closed);
        QFETCH(int, selectedAfter);
        QCOMPARE(selectionAfterRemove(selected, closed), selectedAfter);
    }

    void aliasNames_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("suggested");
        // A local folder suggests just its last path part, a remote one puts the remote name and
        // an underscore in front. Characters an alias may not hold are dropped, not replaced: "Q1
        // (old)" becomes Q1old.
        QTest::newRow("local folder") << u"C:/"_s << u"Users/Anne Lee"_s << true << u"AnneLee"_s;
        QTest::newRow("remote folder") << u"gdrive"_s << u"Work/Q1 (old)"_s << false << u"gdrive_Q1old"_s;
        QTest::newRow("remote root") << u"gdrive"_s << QString() << false << u"gdrive_"_s;
    }
    void aliasNames()
    {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(bool, local);
        QFETCH(QString, suggested);
        QCOMPARE(suggestedAliasName(folderOn(remote, path), local), suggested);
    }

    // The New Folder dialog names the folder it creates in, also at a root, where the folder has no name.
    void folderTitleNames_data()
    {
        QTest::addColumn<FileItem>("folder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("named folder") << folderOn(u"gdrive"_s, u"Work/Q1"_s) << u"Q1"_s;
        // The lambda is called on the spot so that an item can be changed before it goes into the
        // row. Here the display name has to win over the last path part, id42.
        QTest::newRow("display name") << [] {
            FileItem item = folderOn(u"gdrive"_s, u"Work/id42"_s);
            item.DisplayName = u"Shared"_s;
            return item;
        }() << u"Shared"_s;
        // With the name cleared, the title comes from the path, and the trailing slash must not
        // lead to an empty last part.
        QTest::newRow("nameless, path given") << [] {
            FileItem item = folderOn(u"gdrive"_s, u"Work/Q1/"_s);
            item.Name.clear();
            return item;
        }() << u"Q1"_s;
        // A remote root shows the remote with exactly one colon, whether or not the remote already
        // ends in one. A drive root such as C:/ gets none.
        QTest::newRow("remote root") << folderOn(u"gdrive"_s, QString()) << u"gdrive:"_s;
        QTest::newRow("remote root with colon") << folderOn(u"gdrive:"_s, QString()) << u"gdrive:"_s;
        QTest::newRow("drive root") << folderOn(u"C:/"_s, QString()) << u"C:/"_s;
        QTest::newRow("local root") << folderOn(std::nullopt, u"/"_s) << u"/"_s;
    }
    void folderTitleNames()
    {
        QFETCH(FileItem, folder);
        QFETCH(QString, shown);
        QCOMPARE(folderTitleName(folder), shown);
    }

    void aliasNameField()
    {
        // Accented letters, slash, colon and blanks vanish; ASCII letters, digits, hyphen, dot and
        // underscore stay.
        QCOMPARE(sanitizeAliasName(u"my alias é/ü:x-1.2_3"_s), u"myaliasx-1.2_3"_s);
        const QString long81 = QString(81, u'a');
        // One character over the limit is cut off, leaving 80.
        QCOMPARE(sanitizeAliasName(long81).size(), 80);
        QCOMPARE(sanitizeAliasName(QString()), QString());
    }

    void popupQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("typed");
        // The text is split at its last slash: what precedes it is the folder to list, without a
        // leading slash, and what follows is the filter. "/a/b/cd" gives a/b and cd.
        QTest::newRow("trailing slash") << u"docs/"_s << u"docs"_s << QString();
        QTest::newRow("typed letters") << u"docs/A"_s << u"docs"_s << u"A"_s;
        QTest::newRow("deeper") << u"/a/b/cd"_s << u"a/b"_s << u"cd"_s;
        QTest::newRow("root") << u"/"_s << QString() << QString();
        QTest::newRow("no slash") << u"doc"_s << QString() << u"doc"_s;
    }
    void popupQueries()
    {
        QFETCH(QString, text);
        QFETCH(QString, parent);
        QFETCH(QString, typed);
        QCOMPARE(popupQuery(text), (PopupQuery { parent, typed }));
    }

    void popupFilter()
    {
        const QList<FileItem> folders { named(u"Alpha"_s), named(u"Ember"_s), named(u"amber"_s), named(u"Oslo"_s) };
        QCOMPARE(namesOf(filterPopupFolders(folders, u"A"_s)), (QStringList { u"Alpha"_s, u"amber"_s }));
        // The match ignores case and may sit anywhere in the name, as "MB" finds both Ember and
        // amber. An empty filter keeps the whole list.
        QCOMPARE(namesOf(filterPopupFolders(folders, u"MB"_s)), (QStringList { u"Ember"_s, u"amber"_s }));
        QCOMPARE(namesOf(filterPopupFolders(folders, QString())).size(), 4);
        QVERIFY(filterPopupFolders(folders, u"zz"_s).isEmpty());
    }

    void popupChoice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("opened");
        QTest::newRow("after a slash") << u"docs/"_s << u"Alpha"_s << u"docs/Alpha/"_s;
        // The choice replaces the letters typed after the last slash. The result ends in a slash,
        // which popupQuery reads as a folder to list with nothing typed yet.
        QTest::newRow("after typed letters") << u"docs/Al"_s << u"Alpha"_s << u"docs/Alpha/"_s;
        QTest::newRow("at the root") << u"/"_s << u"docs"_s << u"/docs/"_s;
        // The leading slash survives only when the text is the slash alone: "/" gives /docs/, but
        // "/do" gives docs/.
        QTest::newRow("a root folder typed") << u"/do"_s << u"docs"_s << u"docs/"_s;
    }
    void popupChoice()
    {
        QFETCH(QString, text);
        QFETCH(QString, chosen);
        QFETCH(QString, opened);
        QCOMPARE(pathForPopupChoice(text, chosen), opened);
    }

    void submittedPaths()
    {
        QCOMPARE(submittedPath(u"docs/"_s), u"docs"_s);
        QCOMPARE(submittedPath(u"/"_s), QString());
        QCOMPARE(submittedPath(u"/a/b/"_s), u"a/b"_s);
    }

    void fullPath_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("full");
        QTest::newRow("remote") << u"gdrive"_s << u"a/b"_s << u"gdrive:a/b"_s;
        // Remotes that already end in a slash are joined directly; the others get a colon in
        // between.
        QTest::newRow("drive root") << u"C:/"_s << u"Users"_s << u"C:/Users"_s;
        QTest::newRow("local root") << u"/"_s << u"home"_s << u"/home"_s;
        QTest::newRow("remote root") << u"gdrive"_s << QString() << u"gdrive:"_s;
        QTest::newRow("leading slash, blanks") << u"gdrive"_s << u" /x "_s << u"gdrive:x"_s;
    }
    void fullPath()
    {
        QFETCH(QString, remote);
        QFETCH(QString, text);
        QFETCH(QString, full);
        QCOMPARE(fullPathWithRemote(remote, text), full);
        // Without a remote the text comes back untouched, including the blanks and leading slash
        // of the last row.
        QCOMPARE(fullPathWithRemote(std::nullopt, text), text);
    }

    // Which view takes a folder a finished job published, and whether its content lists again.
    void jobEntries_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("entryPath");
        QTest::addColumn<bool>("localTab");
        QTest::addColumn<QString>("shownRemote");
        QTest::addColumn<QString>("shownPath");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("content");
        QTest::newRow("same folder") << u"gdrive"_s << u"docs"_s << false << u"gdrive"_s << u"docs"_s << true << true;
        QTest::newRow("parent of the shown folder")
            << u"gdrive"_s << u"docs"_s << false << u"gdrive"_s << u"docs/2024"_s << true << true;
        // The comparison is on text, not on path parts, so an entry for docs also reloads a view
        // showing docs2024.
        QTest::newRow("text prefix only")
            << u"gdrive"_s << u"docs"_s << false << u"gdrive"_s << u"docs2024"_s << true << true;
        QTest::newRow("other folder, tree only")
            << u"gdrive"_s << u"photos"_s << false << u"gdrive"_s << u"docs"_s << true << false;
        QTest::newRow("other remote") << u"dropbox"_s << u"docs"_s << false << u"gdrive"_s << u"docs"_s << false
                                      << false;
        // On a local tab the drive letters need not agree, so an entry on D:/ is taken by a tab
        // showing C:/.
        QTest::newRow("any local drive on a local tab")
            << u"D:/"_s << u"x"_s << true << u"C:/"_s << u"x"_s << true << true;
        QTest::newRow("local drive, remote tab")
            << u"D:/"_s << u"x"_s << false << u"gdrive"_s << u"x"_s << false << false;
    }
    void jobEntries()
    {
        QFETCH(QString, fs);
        QFETCH(QString, entryPath);
        QFETCH(bool, localTab);
        QFETCH(QString, shownRemote);
        QFETCH(QString, shownPath);
        QFETCH(bool, taken);
        QFETCH(bool, content);
        QCOMPARE(jobEntryMatchesView(fs, localTab, folderOn(shownRemote, shownPath)), taken);
        // The content question arises only for a view that takes the entry, so the content column
        // is not checked in rows where taken is false.
        if (taken)
            QCOMPARE(jobEntryReloadsContent(entryPath, shownPath), content);
    }

    void rootFolders()
    {
        RemoteItem drive(u"C:/"_s, u"local"_s);
        drive.isLocal = true;
        drive.path = u"Users/ann/Dropbox"_s;
        drive.displayName = u"Dropbox"_s;
        drive.options
            = QVariantMap { { u"_isLocalCloudFolder"_s, true }, { u"_localCloudRemoteType"_s, u"dropbox"_s } };
        const FileItem local = buildRootFolder(drive);
        QCOMPARE(local.Name, u"C:/"_s);
        QCOMPARE(local.Path, u"Users/ann/Dropbox"_s);
        QCOMPARE(local.Remote, std::optional<QString>(u"C:/"_s));
        // The type comes from the cloud option, not from the remote type "local" given above. The
        // plain remote below has no such option and gets an empty type although it was built with
        // "drive".
        QCOMPARE(local.MimeType, u"dropbox"_s);
        QCOMPARE(local.DisplayName, std::optional<QString>(u"Dropbox"_s));
        QVERIFY(local.IsDir);
        QCOMPARE(local.Size, -1);
        const FileItem remote = buildRootFolder(RemoteItem(u"gdrive"_s, u"drive"_s));
        QCOMPARE(remote.Name, u"/"_s);
        QCOMPARE(remote.MimeType, QString());
    }

    // Windows roots: the home drive opens on the home path; a cloud folder that is a whole drive adds
    // nothing; one below a drive root becomes a root of its own with its service's options.
    void windowsRoots()
    {
        // The home drive is passed in lower case to show that it still matches "C:".
        QList<RemoteItem> roots = localdisk::windowsDriveRoots({ u"C:"_s, u"D:"_s }, u"c:"_s, u"Users/ann"_s);
        QCOMPARE(roots.size(), 2);
        QCOMPARE(roots.at(0).remoteName, u"C:/"_s);
        QCOMPARE(roots.at(0).path, u"Users/ann"_s);
        QCOMPARE(roots.at(1).remoteName, u"D:/"_s);
        QCOMPARE(roots.at(1).path, QString());
        QVERIFY(roots.at(1).isLocal);

        CloudFolder drive { CloudFolderType::googleDrive, { u"Google Drive"_s }, { u"G:\\"_s } };
        CloudFolder dropbox { CloudFolderType::dropbox, { u"Dropbox"_s }, { u"C:\\Users\\ann\\Dropbox"_s } };
        CloudFolder oneDrive { CloudFolderType::oneDrive,
                               { u"OneDrive - Work"_s, u"OneDrive - Home"_s },
                               { u"C:\\Users\\ann\\OneDrive - Work"_s, u"C:\\Users\\ann\\OneDrive - Home"_s } };
        // Adds to the list in place, behind the drives: 2 drives, nothing for G:\, 1 for Dropbox
        // and 2 for OneDrive make 5.
        localdisk::addCloudRoots(roots, { drive, dropbox, oneDrive });
        QCOMPARE(roots.size(), 5);
        QCOMPARE(roots.at(2).remoteName, u"C:/"_s);
        // The Windows path is divided into the drive as remote name and the rest with forward
        // slashes.
        QCOMPARE(roots.at(2).path, u"Users/ann/Dropbox"_s);
        QCOMPARE(roots.at(2).displayName, std::optional<QString>(u"Dropbox"_s));
        QCOMPARE(roots.at(2).getOption(u"_localCloudRemoteType"_s).toString(), u"dropbox"_s);
        QCOMPARE(roots.at(2).getOption(u"_isLocalCloudFolder"_s).toBool(), true);
        // A service with several folders gets one root per folder, with names and paths paired by
        // position.
        QCOMPARE(roots.at(4).displayName, std::optional<QString>(u"OneDrive - Home"_s));

        // An external connection opens every drive at its top.
        const QList<RemoteItem> external = localdisk::windowsDriveRoots({ u"C:"_s }, u"C:/"_s, QString());
        QCOMPARE(external.at(0).path, QString());
    }
};

// Supplies main for this class. The .moc include after it is needed because a Q_OBJECT class
// defined in a .cpp file has its meta-object code compiled in here.
QTEST_MAIN(tst_ExplorerPanelRules)
#include "tst_ExplorerPanelRules.moc"
