#pragma once

#include "db/Record.h"
#include "model/JobTypeCode.h"

#include <qcoro/qcorotask.h>

// A saved job of the job editor (table "job"): one row per destination, the first the parent and
// each further destination a child row. Static operations run on the shared database handle;
// failures reach the caller as values.
class Job : public Record
{
public:
    static constexpr Field<qint64> id { 0, "id" };
    static constexpr Field<QString> title { 1, "title" };
    static constexpr Field<qint64> type { 2, "type" };
    static constexpr Field<QString> lastUpdated { 3, "lastUpdated" };
    static constexpr Field<QString> lastExecution { 4, "lastExecution" };
    static constexpr Field<QString> created { 5, "created" };
    static constexpr Field<QString> srcRemote { 6, "srcRemote" };
    static constexpr Field<QString> srcPath { 7, "srcPath" };
    static constexpr Field<QString> dstRemote { 8, "dstRemote" };
    static constexpr Field<QString> dstPath { 9, "dstPath" };
    static constexpr Field<QString> configJson { 10, "configJson" };
    static constexpr Field<QString> anotherAddTargetList { 11, "anotherAddTargetList" };
    static constexpr Field<QString> createFolderName { 12, "createFolderName" };
    // "true" or "false" as text, although the column is declared INTEGER.
    static constexpr Field<QString> createFolderAutoGenerate { 13, "createFolderAutoGenerate" };
    static constexpr Field<QString> renameNewName { 14, "renameNewName" };
    static constexpr Field<QString> isChildJob { 15, "isChildJob" };
    static constexpr Field<QString> parentId { 16, "parentId" };
    static constexpr Field<QString> connectionName { 17, "connectionName" };

    static constexpr FieldSpec fieldList[] = { id,
                                               title,
                                               type,
                                               lastUpdated,
                                               lastExecution,
                                               created,
                                               srcRemote,
                                               srcPath,
                                               dstRemote,
                                               dstPath,
                                               configJson,
                                               anotherAddTargetList,
                                               createFolderName,
                                               createFolderAutoGenerate,
                                               renameNewName,
                                               isChildJob,
                                               parentId,
                                               connectionName };
    static_assert(fieldsInOrder(fieldList));

    static QString tableName();

    Job();
    using Record::get;

    // The 18 fields in order under their names, null where unset: the form of exports and web answers.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    // The stored type as a code; an unset type reads as 0, which is no job type.
    JobTypeCode typeCode() const { return JobTypeCode(get(type).value_or(0)); }

    static QCoro::Task<DbResult<qint64>> insert(Job job);
    static QCoro::Task<DbStatus> update(Job job);
    static QCoro::Task<DbStatus> remove(qint64 jobId);
    // The job of that id; a Job with every field unset when there is none.
    static QCoro::Task<DbResult<Job>> get(qint64 jobId);
    static QCoro::Task<DbResult<QList<Job>>> getAll();
    // The jobs listed in the parent's anotherAddTargetList, in that order.
    static QCoro::Task<DbResult<QList<Job>>> getChildJobs(std::optional<Job> parent);
    static QCoro::Task<DbStatus> updateParentId(qint64 childId, qint64 parentId);
    static QCoro::Task<DbResult<bool>> isJobNameUnique(QString title, std::optional<qint64> exceptJobId = std::nullopt);
    static QCoro::Task<DbStatus> deleteJobByConnectionName(QString connectionName);
    static QCoro::Task<DbStatus> updateConnectionName(QString oldName, QString newName);
};
