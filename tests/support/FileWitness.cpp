/*
 * Detects a rewrite by comparing the device and inode of the path with those of a hard link made
 * beside it.
 */
#include "support/FileWitness.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const QString &a, const QString &b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    // A failed stat counts as different, so replaced() is also true when either name is gone.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

} // namespace

FileWitness::FileWitness(const QString &path)
    : m_path(path)
    , m_link(path + QStringLiteral(".witness"))
{
    // link() fails if the name exists.
    QFile::remove(m_link);
    m_valid = ::link(QFile::encodeName(m_path).constData(), QFile::encodeName(m_link).constData()) == 0;
}

FileWitness::~FileWitness()
{
    if (m_valid)
        QFile::remove(m_link);
}

bool FileWitness::replaced() const
{
    return !sameFile(m_path, m_link);
}
