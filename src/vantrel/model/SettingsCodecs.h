#pragma once

#include "model/SettingsState.h"

#include <QVariant>

#include <limits>
#include <optional>
#include <type_traits>

// How each kind of setting is kept in the preference store: read() turns a stored value into the
// field's type (nothing when it is not one), stored() gives what to write. Used by the settings
// loader and the settings controller, which are made from the settings table.
namespace settingscodec {

struct Plain
{
    static constexpr bool secure = false;

    template<typename T> static std::optional<T> read(const QVariant &value)
    {
        const int type = value.typeId();
        if constexpr (std::is_same_v<T, bool>) {
            if (type == QMetaType::Bool)
                return value.toBool();
            if (type == QMetaType::QString) {
                const QString text = value.toString().toLower();
                if (text == QLatin1StringView("true") || text == QLatin1StringView("false"))
                    return text == QLatin1StringView("true");
            }
            return std::nullopt;
        } else if constexpr (std::is_same_v<T, int>) {
            bool ok = false;
            const qlonglong number = type == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                : (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                   || type == QMetaType::ULongLong)
                ? value.toLongLong(&ok)
                : 0;
            if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
                return std::nullopt;
            return int(number);
        } else if constexpr (std::is_same_v<T, QString>) {
            if (type == QMetaType::QString)
                return value.toString();
            return std::nullopt;
        } else if constexpr (std::is_same_v<T, QStringList>) {
            // The INI form writes an empty list as an invalid value and a one-text list as a text.
            if (!value.isValid())
                return QStringList();
            if (type == QMetaType::QStringList || type == QMetaType::QString)
                return value.toStringList();
            return std::nullopt;
        } else {
            static_assert(!sizeof(T), "no plain form for this type");
        }
    }

    template<typename T> static QVariant stored(const T &value) { return QVariant::fromValue(value); }
};

// Plain text, except that an absent key means the default log folder (the Documents folder).
struct LogFolder : Plain
{
};

struct Index
{
    static constexpr bool secure = false;

    template<typename E> static std::optional<E> read(const QVariant &value)
    {
        const auto index = Plain::read<int>(value);
        if (!index || *index < 0 || *index >= int(EnumInfo<E>::names.size()))
            return std::nullopt;
        return E(*index);
    }

    template<typename E> static QVariant stored(E value) { return int(value); }
};

struct Name
{
    static constexpr bool secure = false;

    template<typename E> static std::optional<E> read(const QVariant &value)
    {
        return enumByName(enumValues<E>(), Plain::read<QString>(value));
    }

    template<typename E> static QVariant stored(E value) { return enumName(value); }
};

// Stored as the value's title, which for the log levels is the name in capitals.
struct Title
{
    static constexpr bool secure = false;

    template<typename E> static std::optional<E> read(const QVariant &value)
    {
        return enumByName(enumValues<E>(), Plain::read<QString>(value));
    }

    template<typename E> static QVariant stored(E value) { return title(value); }
};

// A colour as a 32-bit ARGB integer (alpha in bits 24 to 31).
struct Argb
{
    static constexpr bool secure = false;

    template<typename T> static std::optional<T> read(const QVariant &value)
    {
        bool ok = false;
        const qlonglong number
            = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<quint32>::max())
            return std::nullopt;
        return T(quint64(number) & 0xFFFFFFFFu);
    }

    template<typename T> static QVariant stored(T value) { return qlonglong(value); }
};

struct Secure
{
    static constexpr bool secure = true;

    template<typename T> static std::optional<T> read(const QVariant &) { return std::nullopt; }

    template<typename T> static QVariant stored(const T &value) { return value; }
};

} // namespace settingscodec
