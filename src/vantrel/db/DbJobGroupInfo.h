#pragma once

#include "db/DbTransferredItem.h"
#include "db/Record.h"
#include "model/JobGroupType.h"

#include <QDateTime>

#include <functional>

#include <qcoro/qcorotask.h>

// A finished job group with its totals (table "JobGroupInfo"), saved by the transfer monitor when a
// job ends and loaded again at the next start. Rows carry the run identifier of the process that
// saved them; rclone numbers its jobs anew in every run, so an identifier such as "job/1" repeats
// across runs. Failures reach the caller.
class DbJobGroupInfo : public Record
{
public:
    static constexpr Field<qint64> id { 0, "id" };
    static constexpr Field<QString> sessionId { 1, "sessionId" };
    static constexpr Field<QString> jobGroupIdString { 2, "jobGroupIdString" };
    static constexpr Field<qint64> jobManagerJobId { 3, "jobManagerJobId" };
    static constexpr Field<QString> jobName { 4, "jobName" };
    static constexpr Field<QString> srcRemote { 5, "srcRemote" };
    static constexpr Field<QString> srcPath { 6, "srcPath" };
    static constexpr Field<QString> dstRemote { 7, "dstRemote" };
    static constexpr Field<QString> dstPath { 8, "dstPath" };
    static constexpr Field<QString> jobGroupType { 9, "jobGroupType" };
    static constexpr Field<QString> startTime { 10, "startTime" };
    static constexpr Field<qint64> bytes { 11, "bytes" };
    static constexpr Field<qint64> totalBytes { 12, "totalBytes" };
    static constexpr Field<double> speed { 13, "speed" };
    static constexpr Field<qint64> transfers { 14, "transfers" };
    static constexpr Field<qint64> totalTransfers { 15, "totalTransfers" };
    static constexpr Field<double> transferTime { 16, "transferTime" };
    static constexpr Field<qint64> errors { 17, "errors" };
    static constexpr Field<bool> isCancelJob { 18, "isCancelJob" };
    static constexpr Field<bool> visible { 19, "visible" };
    // What rclone said of a failed group, also when no file was charged with it; null for a group that
    // did not fail and in rows saved before the column existed.
    static constexpr Field<QString> errorMessage { 20, "errorMessage" };

    static constexpr FieldSpec fieldList[]
        = { id,        sessionId,      jobGroupIdString, jobManagerJobId, jobName,     srcRemote,  srcPath,
            dstRemote, dstPath,        jobGroupType,     startTime,       bytes,       totalBytes, speed,
            transfers, totalTransfers, transferTime,     errors,          isCancelJob, visible,    errorMessage };
    static_assert(fieldsInOrder(fieldList));

    DbJobGroupInfo();
    // Seen by tests: the row in one line, for a failed comparison's message.
    QString toString() const;

    std::optional<QDateTime> startTimeAsDateTime() const;
    void setStartTimeAsDateTime(const QDateTime &time);
    // The kind of the group: nothing when jobGroupType is null or unset, JobGroupType::none for a
    // word that no kind has. The setter stores the kind's display word.
    std::optional<JobGroupType> jobGroupTypeEnum() const;
    void setJobGroupTypeEnum(JobGroupType type);

    // The identifier of this run of the application that stamps saved groups: Global::sessionId(),
    // unless a source is set (tests play several runs in one process).
    static QString currentSessionId();
    // Seen by tests: several runs of the application played in one process, each stamping its own rows.
    static void setSessionIdSource(std::function<QString()> source);

    // Seen by tests: a group's row stored directly, as an earlier run left it.
    // Insert of the group's row, replacing a row of this run that conflicts. A row of an earlier run
    // under the same identifier keeps its data: its identifier gets "@" and its run's id appended,
    // and "#" and its row id too when a row of that run already holds that name.
    static QCoro::Task<DbResult<qint64>> insert(DbJobGroupInfo group);
    static QCoro::Task<DbResult<int>> update(DbJobGroupInfo group);
    // Renames this run's row of that identifier, with its files, to asideKey: a later job of the same rclone
    // number takes the identifier, and the earlier row stays as it was saved. Answers the rows renamed (0
    // when none was saved yet).
    static QCoro::Task<DbResult<int>> setAside(QString jobGroupId, QString asideKey);
    // The group of this run with that identifier, or none.
    static QCoro::Task<DbResult<std::optional<DbJobGroupInfo>>> getByJobGroupIdString(QString jobGroupId);
    // The group of this run that started at that time (as saved) under that identifier, or set aside from
    // it ("<identifier>@..."), or none.
    static QCoro::Task<DbResult<std::optional<DbJobGroupInfo>>> getOfJobStartedAt(QString jobGroupId,
                                                                                  QString startTime);
    // Every saved group of every run, newest row first.
    static QCoro::Task<DbResult<QList<DbJobGroupInfo>>> getAll();
    static QCoro::Task<DbStatus> deleteAll();
    // Saves a finished group and its files as one transaction: a group saved before in this run is
    // rewritten and its files replaced. Answers the group's row id.
    static QCoro::Task<DbResult<qint64>> save(DbJobGroupInfo group, QList<DbTransferredItem> items);

    // This group's files; an empty list when the record has no id.
    QCoro::Task<DbResult<QList<DbTransferredItem>>> getTransferredItems() const;
};
