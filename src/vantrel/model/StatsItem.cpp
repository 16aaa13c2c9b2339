/*
 * Turns a JSON object of transfer statistics into a typed record and back into JSON or text.
 * Reading is all or nothing: the field readers share one reason string, and a record is handed out
 * only if that string is still empty at the end. Writing keeps absent values visible as null, so a
 * missing list and an empty one stay distinct in both output forms. The hash is taken from the
 * text form, so a field added to the record belongs in the reader and in both writers.
 */
#include "model/StatsItem.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;
using namespace JsonFields;

std::optional<StatsItem> StatsItem::fromJson(const QJsonObject &json, QString *error)
{
    // Collects the complaint of the field readers and of the list check below. Reading goes on
    // after a bad field; the test of this string near the end decides the outcome.
    QString reason;
    StatsItem s;
    s.bytes = optInt(json, u"bytes"_s, &reason);
    s.checks = optInt(json, u"checks"_s, &reason);
    s.deletedDirs = optInt(json, u"deletedDirs"_s, &reason);
    s.deletes = optInt(json, u"deletes"_s, &reason);
    s.elapsedTime = optReal(json, u"elapsedTime"_s, &reason);
    s.errors = optInt(json, u"errors"_s, &reason);
    s.eta = optInt(json, u"eta"_s, &reason);
    s.fatalError = optBool(json, u"fatalError"_s, &reason);
    s.renames = optInt(json, u"renames"_s, &reason);
    s.retryError = optBool(json, u"retryError"_s, &reason);
    s.serverSideCopies = optInt(json, u"serverSideCopies"_s, &reason);
    s.serverSideCopyBytes = optInt(json, u"serverSideCopyBytes"_s, &reason);
    s.serverSideMoveBytes = optInt(json, u"serverSideMoveBytes"_s, &reason);
    s.serverSideMoves = optInt(json, u"serverSideMoves"_s, &reason);
    s.speed = optReal(json, u"speed"_s, &reason);
    s.totalBytes = optInt(json, u"totalBytes"_s, &reason);
    s.totalChecks = optInt(json, u"totalChecks"_s, &reason);
    s.totalTransfers = optInt(json, u"totalTransfers"_s, &reason);
    s.transferTime = optReal(json, u"transferTime"_s, &reason);
    s.transfers = optInt(json, u"transfers"_s, &reason);
    s.lastError = optText(json, u"lastError"_s, &reason);
    const QJsonValue transferring = json.value(u"transferring"_s);
    // A missing key and an explicit null both leave the list unset, whereas [] sets an empty list.
    // Only a value of another kind, such as a number or an object, is an error.
    if (!transferring.isUndefined() && !transferring.isNull()) {
        if (!transferring.isArray()) {
            fail(&reason, u"\"transferring\" is not a list"_s);
        } else {
            QList<TransferringItem> items;
            for (const QJsonValue &element : transferring.toArray()) {
                if (!element.isObject()) {
                    fail(&reason, u"\"transferring\" holds an element that is not an object"_s);
                    break;
                }
                QString itemError;
                auto item = TransferringItem::fromJson(element.toObject(), &itemError);
                if (!item) {
                    // One bad item ends the loop. The items read so far are still moved into s,
                    // but s is dropped as soon as reason holds text, so no caller sees a shortened
                    // list.
                    fail(&reason, itemError);
                    break;
                }
                items.append(std::move(*item));
            }
            s.transferring = std::move(items);
        }
    }
    if (!reason.isEmpty()) {
        // The caller's string is written only on failure and only if one was passed; after a
        // success it keeps whatever it held before.
        if (error)
            *error = u"StatsItem: "_s + reason;
        return std::nullopt;
    }
    return s;
}

nlohmann::ordered_json StatsItem::toJson() const
{
    // An ordered_json object keeps its keys in the order of insertion, so the order of the
    // assignments below is the order of the output.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // The namespace has to be spelled out: inside this member function a plain toJson would find
    // StatsItem::toJson and hide the free functions.
    json["bytes"] = JsonFields::toJson(bytes);
    json["checks"] = JsonFields::toJson(checks);
    json["deletedDirs"] = JsonFields::toJson(deletedDirs);
    json["deletes"] = JsonFields::toJson(deletes);
    json["elapsedTime"] = JsonFields::toJson(elapsedTime);
    json["errors"] = JsonFields::toJson(errors);
    json["eta"] = JsonFields::toJson(eta);
    json["fatalError"] = JsonFields::toJson(fatalError);
    json["renames"] = JsonFields::toJson(renames);
    json["retryError"] = JsonFields::toJson(retryError);
    json["serverSideCopies"] = JsonFields::toJson(serverSideCopies);
    json["serverSideCopyBytes"] = JsonFields::toJson(serverSideCopyBytes);
    json["serverSideMoveBytes"] = JsonFields::toJson(serverSideMoveBytes);
    json["serverSideMoves"] = JsonFields::toJson(serverSideMoves);
    json["speed"] = JsonFields::toJson(speed);
    json["totalBytes"] = JsonFields::toJson(totalBytes);
    json["totalChecks"] = JsonFields::toJson(totalChecks);
    json["totalTransfers"] = JsonFields::toJson(totalTransfers);
    json["transferTime"] = JsonFields::toJson(transferTime);
    // The optional is tested, not the list's size: an empty list is written as [], an unset one as
    // null.
    if (transferring) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const TransferringItem &item : *transferring)
            list.push_back(item.toJson());
        json["transferring"] = std::move(list);
    } else {
        json["transferring"] = nullptr;
    }
    json["transfers"] = JsonFields::toJson(transfers);
    json["lastError"] = JsonFields::toJson(lastError);
    return json;
}

QString StatsItem::toString() const
{
    // Stays "null" when the list is unset; an empty list becomes "[]", matching the distinction
    // toJson makes.
    QString list = u"null"_s;
    if (transferring) {
        QStringList parts;
        for (const TransferringItem &item : *transferring)
            parts << item.toString();
        list = u"["_s + parts.join(u", "_s) + u"]"_s;
    }
    return u"StatsItem(bytes: "_s + toText(bytes) + u", checks: "_s + toText(checks) + u", deletedDirs: "_s
        + toText(deletedDirs) + u", deletes: "_s + toText(deletes) + u", elapsedTime: "_s + toText(elapsedTime)
        + u", errors: "_s + toText(errors) + u", eta: "_s + toText(eta) + u", fatalError: "_s + toText(fatalError)
        + u", renames: "_s + toText(renames) + u", retryError: "_s + toText(retryError) + u", serverSideCopies: "_s
        + toText(serverSideCopies) + u", serverSideCopyBytes: "_s + toText(serverSideCopyBytes)
        + u", serverSideMoveBytes: "_s + toText(serverSideMoveBytes) + u", serverSideMoves: "_s
        + toText(serverSideMoves) + u", speed: "_s + toText(speed) + u", totalBytes: "_s + toText(totalBytes)
        + u", totalChecks: "_s + toText(totalChecks) + u", totalTransfers: "_s + toText(totalTransfers)
        + u", transferTime: "_s + toText(transferTime) + u", transferring: "_s + list + u", transfers: "_s
        + toText(transfers) + u", lastError: "_s + toText(lastError) + u")"_s;
}

// Builds the whole text, with every transferring item in it, on each call, so the cost grows with
// the list. Changing a record that serves as a key in a hash container would change its hash.
size_t qHash(const StatsItem &item, size_t seed)
{
    // The text form lists every field in order, so equal records give equal texts.
    return qHash(item.toString(), seed);
}
