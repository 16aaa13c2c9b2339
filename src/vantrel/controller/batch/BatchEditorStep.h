#pragma once

#include "db/BatchStep.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The ordered JSON of batch files and templates: their keys keep the order they are written in.
using BatchJson = nlohmann::ordered_json;

// The batch workspace's editable step: one flat record holding every field any operation can use, so
// that changing a step's operation keeps what the user typed. It converts to and from the engine's
// BatchStep without loss and to and from the map form of export files and templates. A plain value.
struct BatchEditorStep
{
    using Json = nlohmann::ordered_json;

    QString id = QStringLiteral("step1");
    BatchStepType type = BatchStepType::copyFolder;
    int order = 0;
    QString name;
    QString description;
    QString srcRemote;
    QString srcPath;
    QString dstRemote;
    QString dstPath;
    QString remote;
    QString path;
    QString folderName;
    QString pattern;
    QStringList flags;
    QStringList syncFlags;
    QMap<QString, QString> flagValues;
    bool dryRun = false;
    QString customFlags;
    QString transfers;
    QString checkers;
    QString bwLimit;
    QString include;
    QString exclude;
    QString minAge;
    QString maxAge;
    QString minSize;
    QString maxSize;
    int sleepSeconds = 10;
    QString errorPolicy = QStringLiteral("stop");
    int retryCount = 3;
    int retryDelaySec = 30;
    bool leaveRoot = true;

    static BatchEditorStep fromType(BatchStepType type);
    BatchEditorStep copy() const { return *this; }

    BatchStep toBatchStep(int order) const;
    static BatchEditorStep fromBatchStep(const BatchStep &step);

    // The map form of export files and templates; the position in the enclosing list is the order.
    Json toExportMap() const;
    // A step read from the map form or from the compact form ("op" steps) of import files; index is its
    // 0-based position in the file's list.
    static BatchEditorStep fromImportMap(const Json &map, int index);

    static QStringList decodeListString(const QString &text);
    static QMap<QString, QString> decodeStringMap(const QString &text);
    static QStringList toStringList(const Json &value);
    static QMap<QString, QString> toStringMapFromDynamic(const Json &value);
    static BatchStepType mapOpToType(const QString &op);

    bool operator==(const BatchEditorStep &) const = default;
};

// A JSON value as text: strings as they are, integers without a fraction, booleans as true/false, null
// and absent as the empty text; arrays and objects as their compact JSON.
QString batchJsonText(const nlohmann::ordered_json &value);
