#pragma once

#include "db/BatchStep.h"
#include "util/ViewRef.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

#include <qcoro/qcorotask.h>

class AppLocalizations;

// The state of one step in a batch dry run.
enum class DryRunStatus { pending, running, success, warning, failed, skipped };
QString dryRunStatusName(DryRunStatus status);

// What the dry run found for one step. Never changed once made.
struct DryRunStepResult
{
    QString id;
    QString name;
    BatchStepType type = BatchStepType::copyFolder;
    DryRunStatus status = DryRunStatus::pending;
    QString summary;
    QStringList details;
    QVariantMap stats;
    std::chrono::microseconds duration { 0 };
};

// Walks the steps of a batch job and works out what each would do without changing anything: transfers
// and deletions run as rclone dry-run commands (API::runDryRunWithCoreCommand) built from the same
// options the runner sends, the check compares for real, the other steps are described. The steps that
// need outputs of earlier steps are not simulated. Registers nothing with the job monitor and writes
// nothing. UI thread; `view` is the dialog it runs for: once it is gone the run stops after the step
// being simulated.
class BatchDryRun : public QObject
{
    Q_OBJECT

public:
    using Params = QMap<QString, QString>;

    BatchDryRun(QList<BatchStep> steps, ViewRef view, QObject *parent = nullptr);

    QList<DryRunStepResult> results;
    bool isRunning = false;
    bool isCancelled = false;
    int currentStepIndex = -1;
    int selectedStepIndex = -1;
    QDateTime startTime;
    QDateTime endTime;

    QCoro::Task<> startDryRun();
    // Lets the step being simulated end, then stops.
    void cancel() { isCancelled = true; }

    QCoro::Task<DryRunStepResult> dryRunStep(BatchStep step);
    DryRunStepResult dryRunWithUnresolvedVars(const QString &id, const QString &name, BatchStepType type,
                                              const Params &params, const QStringList &unresolved) const;
    QCoro::Task<DryRunStepResult> dryRunCheck(QString id, QString name, Params params);
    DryRunStepResult dryRunRename(const QString &id, const QString &name, const Params &params) const;
    DryRunStepResult dryRunRmdirs(const QString &id, const QString &name, const Params &params) const;
    DryRunStepResult dryRunMkdir(const QString &id, const QString &name, const Params &params) const;
    DryRunStepResult dryRunFilelist(const QString &id, const QString &name, const Params &params) const;
    DryRunStepResult dryRunSleep(const QString &id, const QString &name, const Params &params) const;
    // operation: "copy", "sync" or "move", run as rclone's command of that name.
    QCoro::Task<DryRunStepResult> dryRunCopyOrSync(QString id, QString name, BatchStepType type, Params params,
                                                   QString operation);
    QCoro::Task<DryRunStepResult> dryRunCopyFiles(QString id, QString name, Params params);
    QCoro::Task<DryRunStepResult> dryRunCopyFilesWithWildcard(QString id, QString name, Params params);
    QCoro::Task<DryRunStepResult> dryRunDelete(QString id, QString name, BatchStepType type, Params params);
    DryRunStepResult parseDryRunResponse(const QString &id, const QString &name, BatchStepType type,
                                         const QString &answer, const QString &source, const QString &destination,
                                         const QString &operation) const;

    static QString formatRemotePath(const QString &remote, const QString &path);

Q_SIGNALS:
    // results or the run fields changed.
    void changed();
    void stepStarted(int index);

private:
    const AppLocalizations &l10n() const;
    DryRunStepResult failed(const QString &id, const QString &name, BatchStepType type, const QString &summary,
                            const QString &detail) const;

    QList<BatchStep> m_steps;
    ViewRef m_view;
};
