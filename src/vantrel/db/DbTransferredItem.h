#pragma once

#include "db/Record.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

// One file that a finished job group transferred (table "TransferredItem"); deleted with its group.
// Failures reach the caller.
class DbTransferredItem : public Record
{
public:
    static constexpr Field<qint64> id { 0, "id" };
    static constexpr Field<qint64> jobGroupInfoId { 1, "jobGroupInfoId" };
    static constexpr Field<QString> error { 2, "error" };
    static constexpr Field<QString> name { 3, "name" };
    static constexpr Field<qint64> size { 4, "size" };
    static constexpr Field<qint64> bytes { 5, "bytes" };
    static constexpr Field<bool> checked { 6, "checked" };
    static constexpr Field<QString> started_at { 7, "started_at" };
    static constexpr Field<QString> completed_at { 8, "completed_at" };
    static constexpr Field<QString> original_group_field { 9, "original_group_field" };

    static constexpr FieldSpec fieldList[]
        = { id, jobGroupInfoId, error, name, size, bytes, checked, started_at, completed_at, original_group_field };
    static_assert(fieldsInOrder(fieldList));

    static QString tableName();

    DbTransferredItem();
    // Seen by tests: the row in one line, for a failed comparison's message; and a row stored directly, as
    // an earlier run left it.
    QString toString() const;
    static QCoro::Task<DbResult<qint64>> insert(DbTransferredItem item);

    // Ordered by started_at, items without one first.
    static QCoro::Task<DbResult<QList<DbTransferredItem>>> getAllByJobGroupInfoDbId(qint64 jobGroupInfoId);
    static QCoro::Task<DbResult<int>> deleteAll();
};
