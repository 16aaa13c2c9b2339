/*
 * Lays out files, folders and links below a temporary folder and reads them back. The helpers that
 * take a relative path resolve it through filePath(), while tree() and treeHash() are static and
 * walk whatever root they are given.
 */
#include "support/TestDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// QTemporaryDir replaces the X's with random characters, so test programs running side by side get
// different folders.
TestDir::TestDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/vantrel-test-XXXXXX"))
{
}

QString TestDir::createFile(const QString &relative, const QByteArray &content)
{
    const QString path = filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(content);
    return path;
}

QString TestDir::createDir(const QString &relative)
{
    const QString path = filePath(relative);
    QDir().mkpath(path);
    return path;
}

QString TestDir::createLink(const QString &relative, const QString &target)
{
    const QString path = filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The target is stored as given and need not exist; a link is not made over an existing file.
    return QFile::link(target, path) ? path : QString();
}

bool TestDir::exists(const QString &relative) const
{
    return QFileInfo::exists(filePath(relative));
}

QByteArray TestDir::readFile(const QString &relative) const
{
    QFile file(filePath(relative));
    // An empty file and one that cannot be read look the same here; exists() tells a missing one
    // apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TestDir::tree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        // A folder "a" holding "b.txt" gives "a/" and "a/b.txt". A link to a folder gets the slash
        // too, but is not descended into.
        entries << (it.fileInfo().isDir() ? relative + u'/' : relative);
    }
    entries.sort();
    return entries;
}

QByteArray TestDir::treeHash(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // The iterator promises no order, and the hash depends on it. The paths include root, so
    // compare hashes of the same root only.
    paths.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &path : std::as_const(paths)) {
        hash.addData(path.toUtf8());
        QFile file(path);
        // A folder cannot be opened as a file and adds just its path.
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}
