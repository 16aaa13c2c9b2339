#pragma once

#include "db/DbResult.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

class QSqlDatabase;
class QSqlQuery;
class QSqlRecord;

enum class FieldType { Integer, Real, Text, Boolean };

struct FieldSpec
{
    int index;
    const char *name;
    FieldType type;
};

template<typename T> constexpr FieldType fieldTypeOf()
{
    if constexpr (std::is_same_v<T, qint64>)
        return FieldType::Integer;
    else if constexpr (std::is_same_v<T, double>)
        return FieldType::Real;
    else if constexpr (std::is_same_v<T, bool>)
        return FieldType::Boolean;
    else {
        static_assert(std::is_same_v<T, QString>, "record fields are qint64, double, bool or QString");
        return FieldType::Text;
    }
}

// Names one field of a record class and its value type; the record classes declare one per column.
template<typename T> struct Field
{
    int index;
    const char *name;

    constexpr operator FieldSpec() const { return { index, name, fieldTypeOf<T>() }; }
};

// True when every entry stands at its own index, so a record's list and its descriptors agree.
template<std::size_t N> constexpr bool fieldsInOrder(const FieldSpec (&fields)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].index != int(i))
            return false;
    }
    return true;
}

// The record form shared by every record class of the main database: an ordered list of named,
// typed fields, one per column, each unset, null or holding a value. A row is written from the set
// fields only; a row read back converts each value to its field's type. Plain value type.
class Record
{
public:
    int fieldCount() const { return int(m_fields.size()); }
    std::span<const FieldSpec> fields() const { return m_fields; }

    bool isSet(int index) const { return m_set[index]; }
    // True when the field holds no value: unset, or set to null.
    bool isNull(int index) const { return !m_values[index].isValid(); }
    QVariant value(int index) const { return m_values[index]; }
    // Sets the field; an invalid or null value sets it to null.
    void setValue(int index, const QVariant &value);
    void unset(int index);

    template<typename T> bool isSet(Field<T> field) const { return isSet(field.index); }
    template<typename T> bool isNull(Field<T> field) const { return isNull(field.index); }
    template<typename T> std::optional<T> get(Field<T> field) const
    {
        const QVariant &v = m_values[field.index];
        if (!v.isValid())
            return std::nullopt;
        return v.value<T>();
    }
    template<typename T> T get(Field<T> field, std::type_identity_t<T> fallback) const
    {
        return get(field).value_or(std::move(fallback));
    }
    // Sets the field; std::nullopt sets it to null.
    template<typename T> void set(Field<T> field, std::optional<std::type_identity_t<T>> value)
    {
        setValue(field.index, value ? QVariant::fromValue(*value) : QVariant());
    }
    template<typename T> void setNull(Field<T> field) { setValue(field.index, QVariant()); }
    template<typename T> void unset(Field<T> field) { unset(field.index); }

    // The set fields in field order, booleans written as 1 and 0.
    QList<std::pair<QString, QVariant>> row() const;
    // The column of each field in a query's result (-1 where it has none), found once for all its rows;
    // fillFromQuery then fills the fields whose column the query's current row has; a value that does not
    // convert leaves its field unset.
    QList<int> columnsIn(const QSqlQuery &query) const;
    void fillFromQuery(const QSqlQuery &query, const QList<int> &columns);
    // Every field in order under its name, null where unset.
    nlohmann::ordered_json toOrderedJson() const;
    // "<className>(name: value, ...)" with the fields given, for diagnostics.
    QString describe(const char *className, std::initializer_list<int> indexes) const;

    // A stored value converted to a field type, or nothing when it does not convert.
    static std::optional<QVariant> convert(const QVariant &value, FieldType type);

    bool operator==(const Record &other) const;

protected:
    explicit Record(std::span<const FieldSpec> fields);

private:
    std::span<const FieldSpec> m_fields;
    QVariantList m_values;
    QList<bool> m_set;
};

// Statements on records, for jobs that run on the database worker. Table names are the record
// classes' own constants; columns come from the field lists.
namespace recordsql {

// Insert of the record's row, replacing a row that conflicts; answers the new row id.
DbResult<qint64> insert(QSqlDatabase &db, const QString &table, const Record &record);
// Update with the record's row where id equals the record's id (field 0); answers the rows changed.
DbResult<int> update(QSqlDatabase &db, const QString &table, const Record &record);
// Runs fn with the statement's query positioned on each row of its result in turn, read forward only.
DbStatus forEachQueryRow(QSqlDatabase &db, const QString &statement, const QVariantList &params,
                         const std::function<void(const QSqlQuery &)> &fn);

template<typename R>
DbResult<QList<R>> select(QSqlDatabase &db, const QString &statement, const QVariantList &params = {})
{
    QList<R> records;
    // The columns of the fields are looked up once, on the first row.
    std::optional<QList<int>> columns;
    const DbStatus status = forEachQueryRow(db, statement, params, [&records, &columns](const QSqlQuery &row) {
        R record;
        if (!columns)
            columns = record.columnsIn(row);
        record.fillFromQuery(row, *columns);
        records.append(std::move(record));
    });
    if (!status)
        return status.template failureAs<QList<R>>();
    return records;
}

template<typename R>
DbResult<std::optional<R>> selectFirst(QSqlDatabase &db, const QString &statement, const QVariantList &params = {})
{
    const DbResult<QList<R>> records = select<R>(db, statement, params);
    if (!records)
        return records.template failureAs<std::optional<R>>();
    if (records.value().isEmpty())
        return std::optional<R>();
    return std::optional<R>(records.value().first());
}

} // namespace recordsql
