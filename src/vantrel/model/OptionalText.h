#pragma once

#include <QMap>
#include <QString>
#include <QStringBuilder>

#include <memory>
#include <optional>
#include <utility>

// A text that may be absent, read and written like std::optional<QString> but in the room of the text
// alone: absent is the null text. A text given that is null itself is kept as an empty one that is not
// null, so it stays present; the two compare equal and read the same. A listing holds two of these per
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
    // Seen by tests: std::optional's way of setting a text, which the application assigns instead.
    const QString &emplace(const QString &text)
    {
        m_text = present(text);
        return m_text;
    }

    operator std::optional<QString>() const { return has_value() ? std::optional<QString>(m_text) : std::nullopt; }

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

// An optional text that few items carry: absent, it takes the room of one pointer; present, the text is kept
// on its own. Reads, writes and compares as OptionalText does (a null text given is kept as an empty one).
class RareOptionalText
{
public:
    RareOptionalText() = default;
    RareOptionalText(std::nullopt_t) { }
    RareOptionalText(const QString &text)
        : m_text(made(text))
    {
    }
    template<typename A, typename B>
    RareOptionalText(const QStringBuilder<A, B> &text)
        : m_text(made(QString(text)))
    {
    }
    RareOptionalText(const std::optional<QString> &text)
        : m_text(text ? made(*text) : nullptr)
    {
    }
    RareOptionalText(const RareOptionalText &other)
        : m_text(other.m_text ? std::make_unique<const QString>(*other.m_text) : nullptr)
    {
    }
    RareOptionalText(RareOptionalText &&) noexcept = default;
    RareOptionalText &operator=(const RareOptionalText &other)
    {
        if (this != &other)
            m_text = other.m_text ? std::make_unique<const QString>(*other.m_text) : nullptr;
        return *this;
    }
    RareOptionalText &operator=(RareOptionalText &&) noexcept = default;
    RareOptionalText &operator=(std::nullopt_t)
    {
        m_text.reset();
        return *this;
    }

    bool has_value() const { return m_text != nullptr; }
    explicit operator bool() const { return has_value(); }

    // As with std::optional, only when present; absent, a null text.
    const QString &operator*() const { return m_text ? *m_text : absent(); }
    const QString *operator->() const { return &**this; }
    const QString &value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return *m_text;
    }
    QString value_or(const QString &fallback) const { return has_value() ? *m_text : fallback; }

    void reset() { m_text.reset(); }
    // Seen by tests: std::optional's way of setting a text, which the application assigns instead.
    const QString &emplace(const QString &text)
    {
        m_text = made(text);
        return *m_text;
    }

    operator std::optional<QString>() const { return has_value() ? std::optional<QString>(*m_text) : std::nullopt; }

    // As std::optional compares: absent equals absent only, present texts by their characters.
    friend bool operator==(const RareOptionalText &a, const RareOptionalText &b)
    {
        return a.has_value() == b.has_value() && (!a || *a.m_text == *b.m_text);
    }
    friend bool operator==(const RareOptionalText &a, const std::optional<QString> &b)
    {
        return a.has_value() == b.has_value() && (!b || *a.m_text == *b);
    }
    friend bool operator==(const RareOptionalText &a, const QString &b) { return a.has_value() && *a.m_text == b; }
    friend bool operator==(const RareOptionalText &a, std::nullopt_t) { return !a.has_value(); }

private:
    static std::unique_ptr<const QString> made(const QString &text)
    {
        return std::make_unique<const QString>(text.isNull() ? QStringLiteral("") : text);
    }
    static const QString &absent()
    {
        static const QString none;
        return none;
    }

    std::unique_ptr<const QString> m_text;
};

// One owning pointer, no pointer into itself.
Q_DECLARE_TYPEINFO(RareOptionalText, Q_RELOCATABLE_TYPE);

// An optional map of texts (a listing entry's hashes) in the room of the map alone: absent is a map that holds
// no data at all; a present map, even an empty one, always holds its own. Read-only once set, as std::optional
// of a const map reads; written whole.
class OptionalTextMap
{
public:
    using Map = QMap<QString, QString>;

    OptionalTextMap() = default;
    OptionalTextMap(std::nullopt_t) { }
    OptionalTextMap(Map map)
        : m_map(std::move(map))
    {
        // An empty map given holds no data yet; it gets its own so that it reads as present.
        m_map.detach();
    }
    OptionalTextMap(const std::optional<Map> &map)
    {
        if (map)
            *this = OptionalTextMap(*map);
    }

    OptionalTextMap &operator=(std::nullopt_t)
    {
        m_map = Map();
        return *this;
    }

    // A map with no data of its own is the one a default map shares.
    bool has_value() const { return !m_map.isSharedWith(Map()); }
    explicit operator bool() const { return has_value(); }

    const Map &operator*() const { return m_map; }
    const Map *operator->() const { return &m_map; }
    const Map &value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_map;
    }
    Map value_or(const Map &fallback) const { return has_value() ? m_map : fallback; }

    void reset() { m_map = Map(); }

    operator std::optional<Map>() const { return has_value() ? std::optional<Map>(m_map) : std::nullopt; }

    friend bool operator==(const OptionalTextMap &a, const OptionalTextMap &b)
    {
        return a.has_value() == b.has_value() && a.m_map == b.m_map;
    }
    friend bool operator==(const OptionalTextMap &a, std::nullopt_t) { return !a.has_value(); }

private:
    Map m_map;
};

// Qt's shared map, no pointer into itself.
Q_DECLARE_TYPEINFO(OptionalTextMap, Q_RELOCATABLE_TYPE);
