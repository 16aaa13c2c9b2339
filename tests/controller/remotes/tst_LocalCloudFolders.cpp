/*
 * Exercises the search for cloud-drive folders on a machine and their insertion into a file
 * listing, without touching a real registry or running PowerShell. A RecordedWindows maps command
 * lines to prepared results, and its probe() passes them to the tested code through callbacks,
 * with a temporary folder as the profile. Every command is also noted in asked, so a test can
 * check which tools were called and which came first. The last test uses a plain probe instead,
 * where running a tool is itself a failure.
 */
#include "controller/remotes/LocalCloudFolders.h"
#include "support/TestDir.h"
#include "support/TestFileItems.h"

#include <QHash>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// What `reg query` prints for one value (recorded on Windows 11).
QByteArray regOutput(const QString &key, const QString &name, const QString &data)
{
    // The layout matters to the parser: a line with the key, then an indented line with name, type
    // and data, separated by four spaces each.
    return (u"\r\n"_s + key + u"\r\n    "_s + name + u"    REG_SZ    "_s + data + u"\r\n\r\n"_s).toUtf8();
}

ToolResult answered(const QByteArray &output)
{
    ToolResult result;
    result.started = true;
    result.exitCode = 0;
    result.standardOutput = output;
    return result;
}

// The tool started and ended with exit code 1, which is an answer of "nothing there" and differs
// from a tool that could not be started. It also serves as the reply to every command without a
// recorded output.
ToolResult notFound()
{
    ToolResult result;
    result.started = true;
    result.exitCode = 1;
    result.standardError = "ERROR: The system was unable to find the specified registry key or value.\r\n";
    return result;
}

// A Windows machine made of recorded tool outputs, with its profile folder in a temporary folder.
struct RecordedWindows
{
    QHash<QString, ToolResult> outputs; // program and arguments joined by "|"
    // Filled in call order, including the commands that had no recorded output.
    QStringList asked;

    void setRegistry(const QString &key, const QString &name, const QString &data)
    {
        // The key has to match the requested command exactly, part by part, for example "reg",
        // "query", the registry key, "/v" and the value name. Any difference makes the lookup fall
        // back to notFound().
        outputs.insert(u"reg|query|"_s + key + u"|/v|"_s + name, answered(regOutput(key, name, data)));
    }
    void setLabel(QChar letter, const QString &label)
    {
        // Builds the key with the same function that supplies the real arguments, so the test need
        // not repeat the PowerShell command and stays in step when it changes.
        outputs.insert(u"powershell|"_s + clouddrivetools::driveLabelArguments(letter).join(u'|'),
                       answered((label + u"\r\n"_s).toUtf8()));
    }
    // The runTool callback captures this, so the RecordedWindows must outlive the probe and must
    // not be moved. In return, outputs that are added after this call are still found.
    CloudFolderProbe probe(const QString &profile)
    {
        CloudFolderProbe probe;
        probe.windows = true;
        probe.profileFolder = profile;
        probe.environment = [profile](const QString &name) -> std::optional<QString> {
            if (name == u"USERPROFILE"_s)
                return profile;
            // No other variable is defined. The recorded mount points use only %USERPROFILE%.
            return std::nullopt;
        };
        probe.runTool = [this](const QString &program, const QStringList &arguments) {
            const QString call = program + u"|"_s + arguments.join(u'|');
            // Noted before the lookup, so a question that gets no answer is still visible to the
            // test.
            asked << call;
            return outputs.value(call, notFound());
        };
        return probe;
    }
};

// The per-user key is asked before the machine key, as the last check in googleDriveMountPoints()
// requires.
const QString kUserKey = u"HKCU\\Software\\Google\\DriveFS"_s;
const QString kMachineKey = u"HKLM\\Software\\Google\\DriveFS"_s;

QStringList namesOf(const QList<FileItem> &listing)
{
    QStringList names;
    for (const FileItem &item : listing)
        names << item.Name;
    return names;
}

// Despite its name it accepts any remote as fs; profileFolders() also passes "gdrive" to get the
// same path on another remote.
FileItem localFolder(const QString &fs, const QString &path)
{
    return testItem(fs, path).folder();
}

} // namespace

// Detection of the cloud-drive folders from recorded registry and PowerShell outputs and a temporary
// profile folder, and their injection into a listing of that folder.
class tst_LocalCloudFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseRegistryOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("value");
        QTest::newRow("string value") << QString::fromUtf8(regOutput(kUserKey, u"DefaultMountPoint"_s, u"G"_s))
                                      << u"G"_s;
        // The single space inside the data must survive, so the line cannot simply be split at
        // every space.
        QTest::newRow("data with spaces")
            << QString::fromUtf8(regOutput(kUserKey, u"DefaultMountPoint"_s, u"%USERPROFILE%\\Google Drive"_s))
            << u"%USERPROFILE%\\Google Drive"_s;
        // The first line holds the name alone, with no type or data, and must be passed over
        // instead of ending the search. The second line also shows that REG_EXPAND_SZ is accepted.
        QTest::newRow("line too short, later line counts")
            << u"DefaultMountPoint\n    DefaultMountPoint    REG_EXPAND_SZ    D:\\Drive\n"_s << u"D:\\Drive"_s;
        QTest::newRow("no such value") << u"\r\nHKEY_CURRENT_USER\\Software\\Google\\DriveFS\r\n"_s << QString();
    }
    void parseRegistryOutput()
    {
        QFETCH(QString, output);
        QFETCH(QString, value);
        // A missing value and an empty one look the same here, because value_or() turns both into
        // an empty string.
        QCOMPARE(clouddrivetools::parseRegQueryValue(output, u"DefaultMountPoint"_s).value_or(QString()), value);
    }

    // Which Google Drive mount points count, from the registry's three places, the account
    // preferences and the G: fallback.
    void googleDriveMountPoints_data()
    {
        QTest::addColumn<QString>("defaultMountPoint");
        QTest::addColumn<QString>("preferences");
        QTest::addColumn<QString>("labels"); // letter=label pairs joined by ","
        QTest::addColumn<QString>("subFolder"); // made in <profile>/Google Drive
        QTest::addColumn<QStringList>("expected"); // "<profile>" stands for the profile folder
        QTest::addColumn<bool>("gLabelAsked");

        // The variable is expanded and the backslash kept. The folder counts because it contains
        // "My Drive", and with a mount point found the G: label is never requested.
        QTest::newRow("expanded folder with My Drive")
            << u"%USERPROFILE%\\Google Drive"_s << QString() << QString() << u"My Drive"_s
            << QStringList { u"<profile>\\Google Drive"_s } << false;
        QTest::newRow("expanded folder with Shared Drives")
            << u"%USERPROFILE%\\Google Drive"_s << QString() << QString() << u"Shared Drives"_s
            << QStringList { u"<profile>\\Google Drive"_s } << false;
        // The folder exists but holds neither "My Drive" nor "Shared Drives", so it is rejected
        // and the search goes on to the G: fallback.
        QTest::newRow("folder without drive folders")
            << u"%USERPROFILE%\\Google Drive"_s << QString() << QString() << u"Other"_s << QStringList {} << true;
        // A bare letter becomes a drive root, "g" to "G:\". A drive is judged by its label, so
        // here G: is asked because it is the configured letter and not as a fallback.
        QTest::newRow("letter with google label")
            << u"g"_s << QString() << u"G=Google Drive"_s << QString() << QStringList { u"G:\\"_s } << true;
        // The label "DATA" does not mention Google, so E: is dropped, and G: is asked afterwards
        // without success.
        QTest::newRow("letter with another label")
            << u"e:"_s << QString() << u"E=DATA"_s << QString() << QStringList {} << true;
        // The mount point is taken from the JSON text despite the space before the colon, and the
        // label is matched without regard to case.
        QTest::newRow("account preferences")
            << QString() << u"{\"per_account_preferences\":[{\"value\":{\"mount_point_path\" : \"h\"}}]}"_s
            << u"H=GOOGLE DRIVE"_s << QString() << QStringList { u"H:\\"_s } << false;
        QTest::newRow("fallback G") << QString() << QString() << u"G=My google drive"_s << QString()
                                    << QStringList { u"G:\\"_s } << true;
        QTest::newRow("nothing") << QString() << QString() << QString() << QString() << QStringList {} << true;
    }
    void googleDriveMountPoints()
    {
        QFETCH(QString, defaultMountPoint);
        QFETCH(QString, preferences);
        QFETCH(QString, labels);
        QFETCH(QString, subFolder);
        QFETCH(QStringList, expected);
        QFETCH(bool, gLabelAsked);

        TestDir profile;
        if (!subFolder.isEmpty())
            profile.createDir(u"Google Drive/"_s + subFolder);
        RecordedWindows windows;
        // Stored under the machine key only, so the question for the user key fails first and the
        // search has to continue.
        if (!defaultMountPoint.isEmpty())
            windows.setRegistry(kMachineKey, u"DefaultMountPoint"_s, defaultMountPoint);
        if (!preferences.isEmpty())
            windows.setRegistry(kUserKey, u"PerAccountPreferences"_s, preferences);
        // In "G=Google Drive" the letter is at position 0 and the label starts at position 2,
        // after the equals sign.
        for (const QString &pair : labels.split(u',', Qt::SkipEmptyParts))
            windows.setLabel(pair.at(0), pair.mid(2));
        const CloudFolderProbe probe = windows.probe(profile.path());

        QStringList want;
        // The data rows cannot know the temporary path, so the placeholder is replaced here.
        for (const QString &path : expected)
            want << QString(path).replace(u"<profile>"_s, profile.path());
        QCOMPARE(cloudfolders::detectWindowsGoogleDriveMountPoints(probe), want);
        const QString gLabel = u"powershell|"_s + clouddrivetools::driveLabelArguments(u'G').join(u'|');
        QCOMPARE(windows.asked.contains(gLabel), gLabelAsked);
        QCOMPARE(windows.asked.first(), u"reg|query|"_s + kUserKey + u"|/v|DefaultMountPoint"_s);
    }

    // Dropbox, OneDrive and iCloud Drive folders in the profile folder: display names, order, and the
    // entries added to a listing of the profile folder (a drive mount never).
    void profileFolders()
    {
        TestDir profile;
        profile.createDir(u"Dropbox (Work)"_s);
        profile.createDir(u"Dropbox"_s);
        // Three Dropbox-like folders are requested, but the Dropbox entry below has two paths: the
        // lower-case one adds none.
        profile.createDir(u"dropbox"_s);
        profile.createDir(u"OneDrive - Company"_s);
        profile.createDir(u"iCloudDrive"_s);
        RecordedWindows windows;
        // No registry value is recorded, so Google Drive can only be found through the G:
        // fallback.
        windows.setLabel(u'G', u"Google Drive"_s);
        const CloudFolderProbe probe = windows.probe(profile.path());

        const QList<CloudFolder> folders = getLocalCloudFolders(probe);
        // One entry per service, in the order Google Drive, Dropbox, OneDrive, iCloud Drive.
        // Several folders of one service share an entry, with paths and displayNames matching by
        // index.
        QCOMPARE(folders.size(), 4);
        QCOMPARE(folders.at(0).paths, QStringList { u"G:\\"_s });
        QCOMPARE(folders.at(0).displayNames, (QList<std::optional<QString>> { u"Google Drive"_s }));
        QCOMPARE(folders.at(1).paths,
                 (QStringList { profile.path() + u"/Dropbox"_s, profile.path() + u"/Dropbox (Work)"_s }));
        QCOMPARE(folders.at(1).displayNames, (QList<std::optional<QString>> { u"Dropbox"_s, u"Dropbox (Work)"_s }));
        // The display name is shortened to the service, while the listing further down shows the
        // real folder name "OneDrive - Company".
        QCOMPARE(folders.at(2).displayNames, (QList<std::optional<QString>> { u"OneDrive"_s }));
        QCOMPARE(folders.at(3).paths, QStringList { profile.path() + u"/iCloudDrive"_s });

        // A listing of the profile folder on the local root "/": its path relative to "/" is the
        // whole path without its leading slash (a POSIX root is one character, not three).
        const QString relativeProfile = profile.path().mid(1);
        QList<FileItem> listing;
        // The listing already holds a "Dropbox", as it would after reading the folder. The
        // injection must not add that name a second time.
        FileItem existing;
        existing.Name = u"Dropbox"_s;
        listing << existing;
        injectLocalCloudFolders(listing, localFolder(u"/"_s, relativeProfile), probe);
        QCOMPARE(namesOf(listing),
                 (QStringList { u"Dropbox"_s, u"Dropbox (Work)"_s, u"OneDrive - Company"_s, u"iCloudDrive"_s }));
        const FileItem &work = listing.at(1);
        // Paths of injected items are relative to the local root, so they carry no leading slash.
        // The ID repeats the path.
        QCOMPARE(work.Path, relativeProfile + u"/Dropbox (Work)"_s);
        QCOMPARE(work.ID, std::optional<QString>(work.Path));
        QCOMPARE(work.Remote, std::optional<QString>(u"/"_s));
        // The service name takes the place of a MIME type, also for "Dropbox (Work)".
        QCOMPARE(work.MimeType, u"Dropbox"_s);
        QVERIFY(work.IsDir);
        QCOMPARE(work.Size, -1);
        QVERIFY(work.parent && work.parent->Path == relativeProfile);

        // Other folders and remotes stay as they are.
        QList<FileItem> documents;
        injectLocalCloudFolders(documents, localFolder(u"/"_s, relativeProfile + u"/Documents"_s), probe);
        QVERIFY(documents.isEmpty());
        // The same path on another remote is a different folder, so the remote has to be compared
        // along with the path.
        injectLocalCloudFolders(documents, localFolder(u"gdrive"_s, relativeProfile), probe);
        QVERIFY(documents.isEmpty());
    }

    // On a system without a registry the home folder holds the same folders.
    void homeFolderWithoutRegistry()
    {
        TestDir home;
        home.createDir(u"Dropbox"_s);
        home.createDir(u"Google Drive/My Drive"_s);
        CloudFolderProbe probe;
        probe.profileFolder = home.path();
        // The windows flag is not set on this probe, so no tool may run. qFail() is called
        // directly because the QFAIL macro contains a plain return, which does not compile in a
        // lambda that returns a ToolResult.
        probe.runTool = [](const QString &, const QStringList &) -> ToolResult {
            QTest::qFail("no tool may run without a registry", __FILE__, __LINE__);
            return {};
        };
        QList<FileItem> listing;
        // This path keeps its leading slash, while profileFolders() passes one without. Both forms
        // must match the home folder, and the resulting Path has no leading slash in either case.
        injectLocalCloudFolders(listing, localFolder(u"/"_s, home.path()), probe);
        // Google Drive is an ordinary folder below the home folder here, so it is injected, unlike
        // the G: drive in profileFolders().
        QCOMPARE(namesOf(listing), (QStringList { u"Google Drive"_s, u"Dropbox"_s }));
        QCOMPARE(listing.first().Path, home.path().mid(1) + u"/Google Drive"_s);
    }
};

QTEST_GUILESS_MAIN(tst_LocalCloudFolders)
#include "tst_LocalCloudFolders.moc"
