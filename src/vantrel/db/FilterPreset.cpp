/*
 * Saves, changes, removes and finds filter presets, passing each statement to onDatabase as a
 * lambda with its own copies of the arguments. A failed statement comes back as a failed result,
 * so a lookup by name can tell "no such preset" from "could not read".
 */
#include "db/FilterPreset.h"

#include "db/Database.h"
#include "db/Sql.h"

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFilterPresetTable = u"filter_preset"_s;

} // namespace

FilterPreset::FilterPreset()
    : Record(fieldList)
{
}

nlohmann::ordered_json FilterPreset::toJson() const
{
    return toOrderedJson();
}

QCoro::Task<DbResult<qint64>> FilterPreset::insert(FilterPreset preset)
{
    return onDatabase<qint64>([preset](QSqlDatabase &db) { return recordsql::insert(db, kFilterPresetTable, preset); });
}

QCoro::Task<DbStatus> FilterPreset::update(FilterPreset preset)
{
    return onDatabase<DbDone>(
        [preset](QSqlDatabase &db) { return statusOf(recordsql::update(db, kFilterPresetTable, preset)); });
}

QCoro::Task<DbStatus> FilterPreset::remove(qint64 presetId)
{
    return onDatabase<DbDone>([presetId](QSqlDatabase &db) {
        // statusOf drops the row count, so removing an id that has no row is a success too.
        return statusOf(sql::exec(db, u"DELETE FROM filter_preset WHERE id = ?"_s, { presetId }));
    });
}

QCoro::Task<DbResult<std::optional<FilterPreset>>> FilterPreset::getByName(QString presetName)
{
    return onDatabase<std::optional<FilterPreset>>([presetName](QSqlDatabase &db) {
        return recordsql::selectFirst<FilterPreset>(db, u"SELECT * FROM filter_preset WHERE name = ?"_s,
                                                    { presetName });
    });
}

// A preset's own saved row counts as well: asking for the unchanged name of a saved preset answers
// false.
QCoro::Task<DbResult<bool>> FilterPreset::isNameUnique(QString presetName)
{
    return onDatabase<bool>([presetName](QSqlDatabase &db) -> DbResult<bool> {
        const auto found
            = recordsql::selectFirst<FilterPreset>(db, u"SELECT * FROM filter_preset WHERE name = ?"_s, { presetName });
        // A failed reading stays a failure; answering true here would report a name as free that
        // may be taken.
        if (!found)
            return found.failureAs<bool>();
        return !found.value().has_value();
    });
}

QCoro::Task<DbResult<QList<FilterPreset>>> FilterPreset::getAll()
{
    return onDatabase<QList<FilterPreset>>([](QSqlDatabase &db) {
        return recordsql::select<FilterPreset>(db, u"SELECT * FROM filter_preset ORDER BY created DESC"_s);
    });
}
