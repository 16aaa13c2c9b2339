#pragma once

#include <QDateTime>
#include <QString>

// The outcome of a remote-control request as the API call log records it.
// started: an asynchronous job was accepted; its run ends later, and the log tells that end too.
enum class OperationStatus { success, failed, exception, started };

// "OperationStatus." followed by the value's name.
QString operationStatusText(OperationStatus status);

// One entry of the API call log.
struct APICallLog
{
    QDateTime time;
    QString eventType;
    QString jobGroupType;
    OperationStatus status = OperationStatus::success;
    QString details;

    bool operator==(const APICallLog &) const = default;
};
