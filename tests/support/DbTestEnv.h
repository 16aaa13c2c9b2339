#pragma once

#include "db/Database.h"
#include "support/RunTask.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// Set-up shared by the database tests: a home folder of their own (the documents folder lies below
// it), the folder preference held in memory, and closing the shared handle between cases.
class DbTestEnv
{
public:
    DbTestEnv()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_DOCUMENTS_DIR");
        qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(true);
        setDatabaseFolderPreference({ [this] { return m_folder; },
                                      [this](const QString &folder) {
                                          m_folder = folder;
                                          return true;
                                      } });
    }

    ~DbTestEnv() { setDatabaseFolderPreference({}); }

    QString &folderPreference() { return m_folder; }
    TestDir &home() { return m_home; }

    // Closes and forgets the shared handle so that the next case opens afresh.
    static void closeDatabase()
    {
        if (DatabasePtr handle = currentDatabaseHandle())
            runTask(handle->close(), 10000);
        dropDatabaseHandle();
    }

    // Uses a new empty folder for the database and opens it.
    DatabasePtr openFresh(const QString &name)
    {
        closeDatabase();
        m_folder = m_home.createDir(u"db-"_s + name);
        QFile::remove(QDir(m_folder).filePath(Database::fileName()));
        const auto db = runTask(database(), 10000);
        if (!db || !db->ok())
            return {};
        return db->value();
    }

private:
    TestDir m_home;
    QString m_folder;
};

// A connection of the test's own thread to a database file, closed with the object.
class RawDb
{
public:
    explicit RawDb(const QString &path)
        : m_name(u"raw-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Runs the statements of a script (separated by ";" at line ends); answers the first error.
    QString runScript(const QString &scriptPath)
    {
        QFile file(scriptPath);
        if (!file.open(QIODevice::ReadOnly))
            return u"cannot read "_s + scriptPath;
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (!line.trimmed().startsWith(u"--"_s))
                lines << line;
        }
        for (const QString &statement : lines.join(u'\n').split(u";\n"_s)) {
            QString text = statement.trimmed();
            if (text.endsWith(u';'))
                text.chop(1);
            if (text.isEmpty())
                continue;
            QSqlQuery q(db());
            if (!q.exec(text))
                return q.lastError().text() + u": "_s + text;
        }
        return {};
    }

    QVariant scalar(const QString &statement, const QVariantList &params = {})
    {
        QSqlQuery q(db());
        q.prepare(statement);
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

    QVariantList column(const QString &statement)
    {
        QVariantList values;
        QSqlQuery q(db());
        if (!q.exec(statement))
            return values;
        while (q.next())
            values << q.value(0);
        return values;
    }

    bool exec(const QString &statement, const QVariantList &params = {})
    {
        QSqlQuery q(db());
        q.prepare(statement);
        for (const QVariant &p : params)
            q.addBindValue(p);
        return q.exec();
    }

    // "name type notnull default pk" per column, sorted by name: upgraded files add columns at the
    // end of their tables, so the order of columns is not compared.
    QStringList tableInfo(const QString &table)
    {
        QStringList columns;
        QSqlQuery q(db());
        q.exec(u"PRAGMA table_info("_s + table + u")"_s);
        while (q.next()) {
            columns << q.value(u"name"_s).toString() + u" "_s + q.value(u"type"_s).toString() + u" "_s
                    + q.value(u"notnull"_s).toString() + u" "_s
                    + (q.isNull(u"dflt_value"_s) ? u"-"_s : q.value(u"dflt_value"_s).toString()) + u" "_s
                    + q.value(u"pk"_s).toString();
        }
        columns.sort();
        return columns;
    }

private:
    QString m_name;
};

namespace dbtest {

// The folder preference kept in a file, so that a child process (another window, the next start) and the
// test share it as processes share the preference store.
inline void folderPreferenceInFile(const QString &file)
{
    setDatabaseFolderPreference({ [file] {
                                     QFile in(file);
                                     return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
                                 },
                                  [file](const QString &folder) {
                                      QFile out(file);
                                      return out.open(QIODevice::WriteOnly | QIODevice::Truncate)
                                          && out.write(folder.toUtf8()) >= 0;
                                  } });
}

// The folder "to" of a move: in the home folder, or across file systems in a folder of /dev/shm that holder
// keeps; empty when /dev/shm is no other file system here.
inline QString moveTarget(const QString &home, bool acrossFileSystems, std::unique_ptr<QTemporaryDir> &holder)
{
    if (!acrossFileSystems)
        return QDir(home).filePath(u"to"_s);
    if (!QFileInfo(u"/dev/shm"_s).isWritable())
        return {};
    holder = std::make_unique<QTemporaryDir>(u"/dev/shm/vantrel-db-XXXXXX"_s);
    struct stat there
    {
    };
    struct stat here
    {
    };
    if (!holder->isValid() || ::stat(QFile::encodeName(holder->path()).constData(), &there) != 0
        || ::stat(QFile::encodeName(home).constData(), &here) != 0 || there.st_dev == here.st_dev)
        return {};
    return holder->filePath(u"to"_s);
}

} // namespace dbtest
