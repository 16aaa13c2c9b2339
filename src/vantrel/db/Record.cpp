/*
 * Moves values between records, database rows and JSON. A record keeps a value and a set flag for
 * each entry of its field list, reached by the same index, and the flag tells a field never
 * assigned from one holding null. Reading goes from columnsIn through fillFromQuery to convert,
 * which bends the stored value to the declared field type; writing goes from row, which drops
 * unset fields, into the insert or update statement.
 */
#include "db/Record.h"

#include "db/Sql.h"
#include "util/JsonNumber.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isIntegral(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::UInt
        || typeId == QMetaType::ULongLong || typeId == QMetaType::Short || typeId == QMetaType::Long;
}

bool isFloating(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

std::optional<qint64> roundHalfAway(double value)
{
    return jsonnumber::rounded(value);
}

std::optional<double> parseNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

Record::Record(std::span<const FieldSpec> fields)
    : m_fields(fields)
    , m_values(fields.size())
    , m_set(fields.size(), false)
{
}

void Record::setValue(int index, const QVariant &value)
{
    // A null that still carries a type is reduced to an invalid QVariant, so toOrderedJson and
    // describe can recognise null by isValid() alone.
    m_values[index] = value.isNull() ? QVariant() : value;
    m_set[index] = true;
}

void Record::unset(int index)
{
    m_values[index] = QVariant();
    m_set[index] = false;
}

QList<std::pair<QString, QVariant>> Record::row() const
{
    QList<std::pair<QString, QVariant>> row;
    // A field set to null stays in the row and is written as NULL, while an unset one is skipped,
    // so the statement does not name its column.
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_set[i])
            continue;
        QVariant value = m_values[i];
        if (value.typeId() == QMetaType::Bool)
            value = QVariant(qint64(value.toBool() ? 1 : 0));
        row.append({ QString::fromLatin1(m_fields[i].name), value });
    }
    return row;
}

QList<int> Record::columnsIn(const QSqlQuery &query) const
{
    const QSqlRecord columns = query.record();
    QList<int> found;
    found.reserve(fieldCount());
    // A field without a column in the result gets -1, which keeps positions equal to field
    // indexes. The list depends on the query's columns and not on a row, so one lookup can serve
    // all rows.
    for (int i = 0; i < fieldCount(); ++i)
        found.append(columns.indexOf(QString::fromLatin1(m_fields[i].name)));
    return found;
}

void Record::fillFromQuery(const QSqlQuery &query, const QList<int> &columns)
{
    for (int i = 0; i < fieldCount(); ++i) {
        const int column = columns.at(i);
        if (column < 0)
            continue;
        if (query.isNull(column)) {
            setValue(i, QVariant());
            continue;
        }
        // A value that does not convert leaves the field as it was. In a fresh record it stays
        // unset, so a later update does not overwrite the stored value.
        if (const std::optional<QVariant> converted = convert(query.value(column), m_fields[i].type))
            setValue(i, *converted);
    }
}

std::optional<QVariant> Record::convert(const QVariant &value, FieldType type)
{
    // An invalid QVariant inside the optional means null, whereas nullopt, returned further down,
    // means the value does not fit the type.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int typeId = value.typeId();
    const bool isBool = typeId == QMetaType::Bool;
    const bool isInt = isIntegral(typeId);
    const bool isReal = isFloating(typeId);
    // The value as text, made only where a branch reads it.
    const auto textOf = [&value, typeId] {
        return typeId == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
    };

    switch (type) {
    case FieldType::Text:
        if (isBool)
            return QVariant(value.toBool() ? u"true"_s : u"false"_s);
        if (isReal)
            return QVariant(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        return QVariant(textOf());
    case FieldType::Integer:
        if (isInt)
            return QVariant(value.toLongLong());
        if (isBool)
            return QVariant(qint64(value.toBool() ? 1 : 0));
        if (isReal) {
            const std::optional<qint64> rounded = roundHalfAway(value.toDouble());
            return rounded ? std::optional<QVariant>(QVariant(*rounded)) : std::nullopt;
        }
        {
            const QString text = textOf();
            bool ok = false;
            // Whole numbers are tried first because a double loses some above 2^53:
            // "9007199254740993" would come out one lower. Text such as "1e3" fails here and goes
            // through the double to 1000.
            const qint64 parsed = text.toLongLong(&ok);
            if (ok)
                return QVariant(parsed);
            const std::optional<double> number = parseNumber(text);
            const std::optional<qint64> rounded = number ? roundHalfAway(*number) : std::nullopt;
            return rounded ? std::optional<QVariant>(QVariant(*rounded)) : std::nullopt;
        }
    case FieldType::Real:
        if (isInt || isReal)
            return QVariant(value.toDouble());
        if (isBool)
            return QVariant(value.toBool() ? 1.0 : 0.0);
        {
            const std::optional<double> number = parseNumber(textOf());
            return number ? std::optional<QVariant>(QVariant(*number)) : std::nullopt;
        }
    case FieldType::Boolean:
        if (isBool)
            return QVariant(value.toBool());
        if (isInt)
            return QVariant(value.toLongLong() != 0);
        if (isReal)
            return QVariant(value.toDouble() != 0.0);
        // The words count just in this exact lower-case form; other text must be a number, so "0"
        // is false, "2" is true and "yes" does not convert.
        const QString text = textOf();
        if (text == u"true"_s)
            return QVariant(true);
        if (text == u"false"_s)
            return QVariant(false);
        {
            const std::optional<double> number = parseNumber(text);
            return number ? std::optional<QVariant>(QVariant(*number != 0.0)) : std::nullopt;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json Record::toOrderedJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (int i = 0; i < fieldCount(); ++i) {
        const std::string key = m_fields[i].name;
        const QVariant &v = m_values[i];
        if (!v.isValid()) {
            json[key] = nullptr;
            continue;
        }
        switch (m_fields[i].type) {
        case FieldType::Integer:
            json[key] = v.toLongLong();
            break;
        case FieldType::Real:
            json[key] = v.toDouble();
            break;
        case FieldType::Boolean:
            json[key] = v.toBool();
            break;
        case FieldType::Text:
            json[key] = v.toString().toStdString();
            break;
        }
    }
    return json;
}

QString Record::describe(const char *className, std::initializer_list<int> indexes) const
{
    QStringList parts;
    for (int index : indexes) {
        const QVariant &v = m_values[index];
        parts << QString::fromLatin1(m_fields[index].name) + u": "_s + (v.isValid() ? v.toString() : u"null"_s);
    }
    return QString::fromLatin1(className) + u"("_s + parts.join(u", "_s) + u")"_s;
}

bool Record::operator==(const Record &other) const
{
    // Comparing the list addresses keeps records with different field lists unequal, and comparing
    // the flags keeps an unset field different from a null one, as both hold an invalid QVariant.
    return m_fields.data() == other.m_fields.data() && m_set == other.m_set && m_values == other.m_values;
}

namespace recordsql {

// REPLACE removes a row with the same key before inserting, so columns whose fields are unset take
// their defaults and lose the old values; update is the way to change part of a row.
DbResult<qint64> insert(QSqlDatabase &db, const QString &table, const Record &record)
{
    const auto row = record.row();
    QString statement;
    QVariantList params;
    if (row.isEmpty()) {
        statement = u"INSERT OR REPLACE INTO "_s + table + u" DEFAULT VALUES"_s;
    } else {
        QStringList columns;
        QStringList marks;
        for (const auto &[column, value] : row) {
            columns << column;
            marks << u"?"_s;
            params << value;
        }
        statement = u"INSERT OR REPLACE INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s
            + marks.join(u", "_s) + u")"_s;
    }
    QSqlQuery q(db);
    const DbStatus status = sql::query(q, statement, params);
    if (!status)
        return status.failureAs<qint64>();
    return q.lastInsertId().toLongLong();
}

DbResult<int> update(QSqlDatabase &db, const QString &table, const Record &record)
{
    const auto row = record.row();
    // SET needs at least one assignment, so a record with nothing set sends no statement and
    // reports 0.
    if (row.isEmpty())
        return 0;
    QStringList assignments;
    QVariantList params;
    for (const auto &[column, value] : row) {
        assignments << column + u" = ?"_s;
        params << value;
    }
    // Field 0 has to be the id. Mount::updateStatus with details gives SET id = ?, status = ?,
    // lastError = ? WHERE id = ?, so the id is bound twice, first and last.
    params << record.value(0);
    return sql::exec(db, u"UPDATE "_s + table + u" SET "_s + assignments.join(u", "_s) + u" WHERE id = ?"_s, params);
}

DbStatus forEachQueryRow(QSqlDatabase &db, const QString &statement, const QVariantList &params,
                         const std::function<void(const QSqlQuery &)> &fn)
{
    QSqlQuery q(db);
    const DbStatus status = sql::query(q, statement, params);
    if (!status)
        return status;
    // fn sees the query standing on the current row and must take what it needs before returning,
    // since the next step moves the same query on.
    while (q.next())
        fn(q);
    return DbDone {};
}

} // namespace recordsql
