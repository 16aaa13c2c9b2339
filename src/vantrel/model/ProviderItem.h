#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One suggested value of a backend option, as rclone's "config/providers" lists it.
struct Example
{
    QString value;
    QString help;
    QString provider;

    static Example fromJson(const QJsonObject &json);
    bool operator==(const Example &) const = default;
};

// One option of a backend as the remote forms show and edit it. `controller` holds the text being
// edited; only `modified` options are sent when a remote is saved.
struct Option
{
    QString name;
    QString fieldName;
    QString help;
    std::optional<QString> groups;
    std::optional<QString> provider;
    std::optional<QList<Example>> examples;
    bool required = false;
    bool isPassword = false;
    bool advanced = false;
    QString defaultStr;
    QString type;
    QString controller;
    bool modified = false;

    Option() = default;
    Option(QString name, QString fieldName, QString help, bool required, bool isPassword, bool advanced,
           QString defaultStr, QString type, std::optional<QList<Example>> examples = std::nullopt,
           std::optional<QString> groups = std::nullopt, std::optional<QString> provider = std::nullopt);

    // None when a required key ("Name", "Help", "Type", the flags) is missing or of the wrong type.
    static std::optional<Option> fromJson(const QJsonObject &json);
    // A copy whose edited text starts again from defaultStr; `modified` is kept.
    Option copy() const;
};

// One backend of rclone's catalogue ("drive", "s3", ...) with its options.
struct ProviderItem
{
    QString name;
    QString description;
    QString prefix;
    QList<Option> options;

    // Reads one entry of "config/providers" and adjusts a few options to the forms' needs;
    // none when the entry is malformed.
    static std::optional<ProviderItem> fromJson(const QJsonObject &json);
    ProviderItem copy() const;
    const Option *option(const QString &optionName) const;
    Option *option(const QString &optionName);
};
