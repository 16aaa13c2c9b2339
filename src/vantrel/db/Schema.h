#pragma once

#include "db/DbResult.h"

#include <QStringList>

class QSqlDatabase;

// The main database's tables at the current version and the ladder that brings older files up to
// it. Runs on the database worker, inside the opening's exclusive transaction.
namespace schema {

// The connection name given to jobs saved before jobs had one, and to those of the old internal
// connection: the embedded rclone's connection.
QString upgradeConnectionName();

// The CREATE TABLE statements of the eight tables, in creation order.
QStringList initialScript();

DbStatus onConfigure(QSqlDatabase &db);
DbStatus onCreate(QSqlDatabase &db, int version);
DbStatus onUpgrade(QSqlDatabase &db, int oldVersion, int newVersion);

// The indexes that a long history is paged and sorted through: the runs of a job in stored order and
// by each value the history table sorts by. They change no table, so a file keeps its version with or
// without them; each opening adds those that are missing.
QStringList indexScript();
DbStatus ensureIndexes(QSqlDatabase &db);

// The nullable columns added after version 21 without a new version, so that a build that knows only
// version 21 still opens the file (it names its columns and never reads them). Each opening adds those
// that are missing; rows saved before read them as null.
DbStatus ensureColumns(QSqlDatabase &db);

// True when the table has a column of exactly that name; false also when the table is missing.
bool columnExists(QSqlDatabase &db, const QString &table, const QString &column);

} // namespace schema
