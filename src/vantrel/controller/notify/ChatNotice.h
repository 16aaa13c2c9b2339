#pragma once

#include <QString>

// The outcome of a chat service's connection test, as its settings page shows it.
struct ConnectionTestResult
{
    bool success = false;
    QString message;

    bool operator==(const ConnectionTestResult &) const = default;
};

// A saved job's run as the chat notices report its start.
struct JobStartedNotice
{
    QString destination;
    QString source;
    qint64 rcloneJobId = 0;
    QString jobName;
    QString startTime; // ISO 8601 local time with fractional seconds
    // The connection whose rclone gave that id (RunKey::connection): each rclone numbers its jobs from 1.
    QString connection;
};

// A saved job's run as the chat notices report its end.
struct JobFinishedNotice
{
    QString destination;
    QString source;
    QString duration; // "HH:MM:SS"
    bool hasErrors = false;
    qint64 rcloneJobId = 0;
    QString jobName;
    qint64 totalBytes = 0;
    qint64 totalFiles = 0;
    // As JobStartedNotice::connection.
    QString connection;
};
