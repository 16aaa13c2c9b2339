#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary folder that disappears with the test, with helpers to lay out files.
class TestDir
{
public:
    TestDir();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

    // Creates the file (and its parent folders) with the given content; answers its absolute path.
    QString createFile(const QString &relative, const QByteArray &content = {});
    // Creates the folder and its parents; answers its absolute path.
    QString createDir(const QString &relative);
    // Creates a symbolic link (and its parent folders) that leads to target (any path); answers the link's
    // absolute path, empty when it could not be made.
    QString createLink(const QString &relative, const QString &target);
    bool exists(const QString &relative) const;
    QByteArray readFile(const QString &relative) const;

    // The files and folders below root (any folder), relative and sorted; folders end with "/".
    // A hash over every path and content below the folder (hidden ones too), to see that nothing changed.
    static QByteArray treeHash(const QString &root);
    static QStringList tree(const QString &root);

private:
    QTemporaryDir m_dir;
};
