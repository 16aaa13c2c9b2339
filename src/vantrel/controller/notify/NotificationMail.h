#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The outcome of a finished job as its notice mail names it.
enum class JobCompletionEmailStatus { success, failed, partial, cancelled };

// What a job notice mail says about one finished run of a saved job.
struct JobCompletionMail
{
    QString destination; // display form, remote and path
    QString duration; // "HH:MM:SS"
    QString jobName;
    QString jobTypeText; // the display word of the group's kind
    bool scheduled = false;
    double transferTimeSeconds = 0;
    QString source;
    QDateTime startTime;
    JobCompletionEmailStatus status = JobCompletionEmailStatus::success;
    qint64 totalBytes = 0;
    qint64 totalFiles = 0;
};

// One finished batch run, as the mail and chat notices report it.
struct BatchRunNotice
{
    QString batchName;
    bool cancelled = false;
    QString duration;
    QString completionTime; // "yyyy-MM-dd HH:mm:ss"
    std::optional<QString> failedStepId;
    QString startTime; // "yyyy-MM-dd HH:mm:ss"
    QStringList executionLog;
    int stepsCompleted = 0;
    bool success = false;
    // The run went to its end past failed steps; success is then false.
    bool completedWithErrors = false;
    int totalSteps = 0;
};
