#pragma once

#include "db/Record.h"

#include <qcoro/qcorotask.h>

// A named set of filter settings of the job editor (table "filter_preset"). Failures reach the caller.
class FilterPreset : public Record
{
public:
    static constexpr Field<qint64> id { 0, "id" };
    static constexpr Field<QString> name { 1, "name" };
    static constexpr Field<QString> filterJson { 2, "filterJson" };
    static constexpr Field<QString> created { 3, "created" };

    static constexpr FieldSpec fieldList[] = { id, name, filterJson, created };
    static_assert(fieldsInOrder(fieldList));

    FilterPreset();
    // Seen by tests: the saved row as one JSON object, to compare every column at once; the application reads
    // the columns one by one.
    nlohmann::ordered_json toJson() const;

    static QCoro::Task<DbResult<qint64>> insert(FilterPreset preset);
    static QCoro::Task<DbStatus> update(FilterPreset preset);
    static QCoro::Task<DbStatus> remove(qint64 presetId);
    static QCoro::Task<DbResult<std::optional<FilterPreset>>> getByName(QString presetName);
    static QCoro::Task<DbResult<bool>> isNameUnique(QString presetName);
    // Newest save first.
    static QCoro::Task<DbResult<QList<FilterPreset>>> getAll();
};
