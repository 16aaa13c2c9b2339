#pragma once

#include <QString>
#include <QStringBuilder>

#include <optional>
#include <utility>

// A text that may be absent, read and written like std::optional<QString> but in the room of the text
// alone: absent is the null text. A text given that is null itself is kept as an empty one that is not
// null, so it stays present; the two compare equal and read the same. A listing holds three of these per
// item, so the flag std::optional adds (a word each, with its padding) is worth saving.
class OptionalText
{
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) { }
    OptionalText(const QString &text)
        : m_text(present(text))
    {
    }
    OptionalText(QString &&text)
        : m_text(present(std::move(text)))
    {
    }
    template<typename A, typename B>
    OptionalText(const QStringBuilder<A, B> &text)
        : m_text(present(QString(text)))
    {
    }
    OptionalText(const std::optional<QString> &text)
        : m_text(text ? present(*text) : QString())
    {
    }

    OptionalText &operator=(std::nullopt_t)
    {
        m_text = QString();
        return *this;
    }

    bool has_value() const { return !m_text.isNull(); }
    explicit operator bool() const { return has_value(); }

    // As with std::optional, only when present.
    const QString &operator*() const { return m_text; }
    const QString *operator->() const { return &m_text; }
    const QString &value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_text;
    }
    QString value_or(const QString &fallback) const { return has_value() ? m_text : fallback; }

    void reset() { m_text = QString(); }
    const QString &emplace(const QString &text)
    {
        m_text = present(text);
        return m_text;
    }

    operator std::optional<QString>() const
    {
        return has_value() ? std::optional<QString>(m_text) : std::nullopt;
    }

    // As std::optional compares: absent equals absent only, present texts by their characters.
    friend bool operator==(const OptionalText &a, const OptionalText &b)
    {
        return a.has_value() == b.has_value() && a.m_text == b.m_text;
    }
    friend bool operator==(const OptionalText &a, const std::optional<QString> &b)
    {
        return a.has_value() == b.has_value() && (!b || a.m_text == *b);
    }
    friend bool operator==(const OptionalText &a, const QString &b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText &a, std::nullopt_t) { return !a.has_value(); }

private:
    static QString present(QString text)
    {
        if (text.isNull())
            return emptyText();
        return text;
    }
    // Empty and not null: its characters point at a static, empty string.
    static QString emptyText() { return QStringLiteral(""); }

    QString m_text;
};

// A Qt shared text, no pointer into itself.
Q_DECLARE_TYPEINFO(OptionalText, Q_RELOCATABLE_TYPE);
