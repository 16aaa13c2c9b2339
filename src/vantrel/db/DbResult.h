#pragma once

#include <QString>

#include <optional>
#include <utility>

// The outcome of a database operation: a value, or the text of the failure. Failures are values
// at every boundary of the database layer; nothing is thrown.
template<typename T> class DbResult
{
public:
    DbResult(T value)
        : m_value(std::move(value))
    {
    }

    static DbResult failure(QString error)
    {
        DbResult result;
        result.m_error = error.isEmpty() ? QStringLiteral("unknown database error") : std::move(error);
        return result;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    const QString &error() const { return m_error; }

    // Carries this failure over to a result of another type.
    template<typename U> DbResult<U> failureAs() const { return DbResult<U>::failure(m_error); }

private:
    DbResult() = default;

    std::optional<T> m_value;
    QString m_error;
};

// The value of an operation that answers nothing but success or failure.
struct DbDone
{
    bool operator==(const DbDone &) const = default;
};
using DbStatus = DbResult<DbDone>;

// The success or failure of a result, without its value.
template<typename T> DbStatus statusOf(const DbResult<T> &result)
{
    return result ? DbStatus(DbDone {}) : result.template failureAs<DbDone>();
}
