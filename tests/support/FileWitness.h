#pragma once

#include <QString>

// Tells whether a file has been written anew (a new file renamed over it) since the witness was made. A
// second name for the file keeps its old inode in use, so a rewrite cannot be handed that same number.
class FileWitness
{
public:
    explicit FileWitness(const QString &path);
    ~FileWitness();
    FileWitness(const FileWitness &) = delete;
    FileWitness &operator=(const FileWitness &) = delete;

    bool isValid() const { return m_valid; }
    // Whether the path now names another file than the one witnessed.
    bool replaced() const;

private:
    QString m_path;
    QString m_link;
    bool m_valid = false;
};
