/*
 * Parses rclone's backend descriptions into the records the remote forms edit.
 * ProviderItem::fromJson reads each option through Option::fromJson, then applies backend-specific
 * changes, and last a pass over all options by name. Each option pairs a default text with an
 * edited text, and copy() starts the edited text again from the default, so a preset value must be
 * put in both to last.
 */
#include "model/ProviderItem.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps a missing or non-text key apart from an empty text, which a plain toString() would merge.
std::optional<QString> stringField(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

Example Example::fromJson(const QJsonObject &json)
{
    return Example { json.value(u"Value"_s).toString(), json.value(u"Help"_s).toString(),
                     json.value(u"Provider"_s).toString() };
}

// The members are initialised in the order the struct declares them, so defaultStr is ready before
// controller copies it. The parameter defaultText has been moved from by then and must not be used
// for controller.
Option::Option(QString optionName, QString optionFieldName, QString optionHelp, bool isRequired, bool password,
               bool isAdvanced, QString defaultText, QString optionType, std::optional<QList<Example>> optionExamples,
               std::optional<QString> optionGroups, std::optional<QString> optionProvider)
    : name(std::move(optionName))
    , fieldName(std::move(optionFieldName))
    , help(std::move(optionHelp))
    , groups(std::move(optionGroups))
    , provider(std::move(optionProvider))
    , examples(std::move(optionExamples))
    , required(isRequired)
    , isPassword(password)
    , advanced(isAdvanced)
    , defaultStr(std::move(defaultText))
    , type(std::move(optionType))
    , controller(this->defaultStr)
{
}

std::optional<Option> Option::fromJson(const QJsonObject &json)
{
    const QJsonValue name = json.value(u"Name"_s);
    const QJsonValue help = json.value(u"Help"_s);
    const QJsonValue type = json.value(u"Type"_s);
    const QJsonValue required = json.value(u"Required"_s);
    const QJsonValue isPassword = json.value(u"IsPassword"_s);
    const QJsonValue advanced = json.value(u"Advanced"_s);
    // The other keys are optional: a missing "FieldName" or "DefaultStr" reads as an empty text,
    // and missing "Examples" as an empty list.
    if (!name.isString() || !help.isString() || !type.isString() || !required.isBool() || !isPassword.isBool()
        || !advanced.isBool())
        return std::nullopt;
    QList<Example> examples;
    for (const QJsonValue &example : json.value(u"Examples"_s).toArray())
        examples.append(Example::fromJson(example.toObject()));
    QString helpText = help.toString();
    // The pair is replaced before the single newline; the other way round, "a\r\nb" would keep its
    // carriage return instead of becoming "a b".
    helpText.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
    return Option(name.toString(), json.value(u"FieldName"_s).toString(), helpText, required.toBool(),
                  isPassword.toBool(), advanced.toBool(), json.value(u"DefaultStr"_s).toString(), type.toString(),
                  examples, stringField(json, u"Groups"_s), stringField(json, u"Provider"_s));
}

Option Option::copy() const
{
    Option other = *this;
    other.controller = defaultStr;
    return other;
}

std::optional<ProviderItem> ProviderItem::fromJson(const QJsonObject &json)
{
    const QJsonValue name = json.value(u"Name"_s);
    const QJsonValue description = json.value(u"Description"_s);
    if (!name.isString() || !description.isString())
        return std::nullopt;
    ProviderItem item;
    item.name = name.toString();
    item.description = description.toString();
    item.prefix = json.value(u"Prefix"_s).toString();
    for (const QJsonValue &value : json.value(u"Options"_s).toArray()) {
        auto option = Option::fromJson(value.toObject());
        // One malformed option rejects the whole backend, so a form is not built from a partial
        // option list.
        if (!option)
            return std::nullopt;
        item.options.append(*option);
    }

    if (item.name == u"s3"_s) {
        // The lookup gives null when the backend has no such option, and then nothing is changed.
        if (Option *provider = item.option(u"provider"_s))
            provider->required = true;
    } else if (item.name == u"dropbox"_s) {
        // Our own switch, stored in the remote's configuration; the request frame reads it to
        // address Dropbox Business remotes by their root.
        item.options.append(Option(u"dropbox_business"_s, u"dropbox_business"_s,
                                   u"Set to true if you are using Dropbox Business."_s, false, false, true, u"false"_s,
                                   u"bool"_s));
    }
    // Matches by option name alone, so these changes apply to whichever backend has such an
    // option, not just to those handled above.
    for (Option &option : item.options) {
        if (option.name == u"client_id"_s || option.name == u"client_secret"_s) {
            option.advanced = true;
        } else if (option.name == u"no_check_bucket"_s) {
            // New S3 remotes are made with it on unless the user turns it off.
            option.advanced = false;
            // The default is changed along with the edited text because copy() resets controller
            // from defaultStr. Marking the option modified gets "true" sent even if the user never
            // touches the field, and copy() keeps that mark.
            option.defaultStr = u"true"_s;
            option.controller = option.defaultStr;
            option.modified = true;
        }
    }
    return item;
}

ProviderItem ProviderItem::copy() const
{
    // The list starts empty and is filled through Option::copy(); copying options directly would
    // carry over texts already edited.
    ProviderItem other { name, description, prefix, {} };
    for (const Option &option : options)
        other.options.append(option.copy());
    return other;
}

// Returns the first option with exactly this name, or null. The pointer leads into the options
// list, so it must not be kept across a change to that list.
const Option *ProviderItem::option(const QString &optionName) const
{
    for (const Option &option : options) {
        if (option.name == optionName)
            return &option;
    }
    return nullptr;
}

Option *ProviderItem::option(const QString &optionName)
{
    return const_cast<Option *>(std::as_const(*this).option(optionName));
}
