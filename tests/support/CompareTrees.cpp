/*
 * Builds two folder trees with planned differences, has rclone judge them, and turns the
 * application's comparison rows into the same form. The trees come from a seeded generator, so a
 * case can be repeated. rcloneCheck() and verdictsOf() both map a relative file path to one
 * verdict character, so a test can compare their answers directly.
 */
#include "support/CompareTrees.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace comparetrees {

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Cuts the root as a plain text prefix, then the slashes left in front: "/tmp/l/d0/file-1.txt"
// under "/tmp/l" becomes "d0/file-1.txt". With an empty or different root only the leading slashes
// go.
QString relativeTo(const QString &path, const QString &root)
{
    QString relative = path;
    if (!root.isEmpty() && relative.startsWith(root))
        relative.remove(0, root.size());
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    return relative;
}

} // namespace

qint64 makeTwinTrees(const QString &left, const QString &right, const TwinTreeOptions &options)
{
    QRandomGenerator random(options.seed);
    qint64 written = 0;
    // Folder paths breadth first: d0, d0/d0, ... until there is room for every file.
    QStringList folders { QString() };
    // Each round gives folders[next] its subfolders until the list has room: 200 files, 20 per
    // folder and 3 subfolders let it grow 1, 4, 7, 10 and stop, as 10 * 20 reaches 200. Both
    // per-folder numbers must be at least 1.
    for (qsizetype next = 0; folders.size() * options.filesPerFolder < options.files; ++next) {
        for (int i = 0; i < options.foldersPerFolder; ++i)
            folders << (folders[next].isEmpty() ? QString() : folders[next] + u"/"_s) + u"d"_s + QString::number(i);
    }
    int made = 0;
    for (const QString &folder : std::as_const(folders)) {
        // A few folders exist on one side only, with all their files.
        const int folderRoll = int(random.bounded(100));
        // The root is kept on both sides whatever it draws; for other folders a roll of 0 or 1
        // means left only, 2 or 3 right only.
        const bool leftOnlyFolder = !folder.isEmpty() && folderRoll < 2;
        const bool rightOnlyFolder = !folder.isEmpty() && folderRoll >= 2 && folderRoll < 4;
        for (int i = 0; i < options.filesPerFolder && made < options.files; ++i, ++made) {
            const QString name = (folder.isEmpty() ? QString() : folder + u"/"_s) + u"file-%1.txt"_s.arg(i);
            const QByteArray content = QByteArray::number(random.generate()) + QByteArray(int(random.bounded(40)), 'x');
            const int roll = int(random.bounded(100));
            // Rolls 94 to 96 leave the file out on the left, 97 to 99 on the right. In a left-only
            // folder a roll of 95 therefore writes it nowhere, though it still counts in made.
            const bool toLeft = !rightOnlyFolder && !(roll >= 94 && roll < 97);
            const bool toRight = !leftOnlyFolder && !(roll >= 97);
            if (toLeft) {
                writeFile(left + u"/"_s + name, content);
                ++written;
            }
            if (toRight) {
                // Rolls 0 to 2 lengthen the right copy, 3 to 5 replace its first digit ("47xx"
                // becomes "17xx", "15x" becomes "25x"); without sameSizeChanges the latter stay
                // equal.
                QByteArray other = content;
                if (roll < 3)
                    other += "changed"; // another size
                else if (roll < 6 && options.sameSizeChanges)
                    other[0] = other[0] == '1' ? '2' : '1'; // same size, other content
                writeFile(right + u"/"_s + name, other);
                ++written;
            }
        }
    }
    // A file on one side against a folder of the same name on the other.
    writeFile(left + u"/clash"_s, "file");
    writeFile(right + u"/clash/inside.txt"_s, "folder");
    return written + 2;
}

QMap<QString, QChar> rcloneCheck(const QString &left, const QString &right, bool sizeOnly, QString *error,
                                 double *seconds)
{
    // The configuration path lies in a fresh folder, so the user's own rclone settings play no
    // part.
    QTemporaryDir config;
    QStringList args {
        u"check"_s,      left,  right, u"--combined"_s, u"-"_s, u"--config"_s, config.filePath(u"rclone.conf"_s),
        u"--checkers"_s, u"8"_s
    };
    if (sizeOnly)
        args << u"--size-only"_s;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(u"rclone"_s, args);
    if (!process.waitForFinished(600000)) {
        if (error)
            *error = u"rclone check did not finish"_s;
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    if (seconds)
        *seconds = timer.nsecsElapsed() / 1e9;
    // rclone check exits with 1 when it found differences; anything above is a failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
        if (error)
            *error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    QMap<QString, QChar> verdicts;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        // A line reads "= d0/file-1.txt": the verdict, a space, then the path. The empty piece
        // after the last newline is dropped here.
        if (line.size() < 3)
            continue;
        verdicts.insert(QString::fromUtf8(line.mid(2)), QLatin1Char(line.at(0)));
    }
    return verdicts;
}

QMap<QString, QChar> verdictsOf(const QList<CompareItem> &rows, const QString &leftRoot, const QString &rightRoot)
{
    QMap<QString, QChar> verdicts;
    for (const CompareItem &row : rows) {
        if (row.isDir || !row.type)
            continue;
        const QString path
            = row.fromItem ? relativeTo(row.fromItem->Path, leftRoot) : relativeTo(row.toItem->Path, rightRoot);
        switch (*row.type) {
        case FileComparisonType::copyToRight:
            verdicts.insert(path, u'+');
            break;
        case FileComparisonType::copyToLeft:
            verdicts.insert(path, u'-');
            break;
        case FileComparisonType::equal:
            verdicts.insert(path, u'=');
            break;
        case FileComparisonType::notEqual:
            verdicts.insert(path, u'*');
            break;
        case FileComparisonType::none:
            break;
        }
    }
    return verdicts;
}

} // namespace comparetrees
