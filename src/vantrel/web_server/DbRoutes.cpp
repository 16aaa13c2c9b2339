#include "web_server/DbRoutes.h"

#include "controller/connection/ConnectionController.h"
#include "controller/connection/SelectedRcloneRuns.h"
#include "controller/jobs/JobRunner.h"
#include "controller/jobs/JobTransfer.h"
#include "controller/rc/API.h"
#include "controller/rc/ReviewItems.h"
#include "controller/scheduler/TaskScheduler.h"
#include "db/Database.h"
#include "db/DbJobGroupInfo.h"
#include "db/DbTransferredItem.h"
#include "db/History.h"
#include "db/Job.h"
#include "db/Sql.h"
#include "l10n/AppLocalizations.h"
#include "model/JobConfig.h"
#include "util/ConnectionString.h"
#include "util/JsonNumber.h"
#include "util/RemotePath.h"
#include "web_server/RcloneProxyRoutes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString prefix = u"/api/db/"_s;
const QString databaseFailure = u"Database error"_s;

enum class Route {
    None,
    ListJobs,
    GetJob,
    CreateJob,
    ChangeJob,
    DeleteJob,
    RunJob,
    JobHistory,
    History,
    JobGroups,
    Transferred
};

struct Match
{
    Route route = Route::None;
    QString idText;
};

Match match(const WebRequest &request)
{
    if (!request.path.startsWith(prefix))
        return {};
    const QStringList parts = request.path.mid(prefix.size()).split(u'/');
    const QByteArray &method = request.method;
    if (parts.size() == 1) {
        if (parts[0] == u"jobs"_s && method == "GET")
            return { Route::ListJobs, {} };
        if (parts[0] == u"jobs"_s && method == "POST")
            return { Route::CreateJob, {} };
        if (parts[0] == u"history"_s && method == "GET")
            return { Route::History, {} };
        if (parts[0] == u"job-groups"_s && method == "GET")
            return { Route::JobGroups, {} };
        return {};
    }
    if (parts[1].isEmpty())
        return {};
    if (parts.size() == 2 && parts[0] == u"jobs"_s) {
        if (method == "GET")
            return { Route::GetJob, parts[1] };
        if (method == "PUT")
            return { Route::ChangeJob, parts[1] };
        if (method == "DELETE")
            return { Route::DeleteJob, parts[1] };
        return {};
    }
    if (parts.size() == 2 && parts[0] == u"transferred"_s && method == "GET")
        return { Route::Transferred, parts[1] };
    if (parts.size() == 3 && parts[0] == u"jobs"_s) {
        if (parts[2] == u"run"_s && method == "POST")
            return { Route::RunJob, parts[1] };
        if (parts[2] == u"history"_s && method == "GET")
            return { Route::JobHistory, parts[1] };
    }
    return {};
}

// Failures of a route, answered by RouteError in one place.
struct Failure
{
    RouteError error;
};

qint64 parseId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    if (!ok)
        throw Failure { { RouteError::Kind::Internal, u"Invalid id: "_s + text.left(40) } };
    return id;
}

template<typename T> T valueOf(DbResult<T> result)
{
    if (!result)
        throw Failure { { RouteError::Kind::Internal, databaseFailure } };
    return std::move(result.value());
}

template<typename R> nlohmann::ordered_json arrayOf(const QList<R> &records)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const R &record : records)
        array.push_back(record.toOrderedJson());
    return array;
}

WebResponse ok(int status, const nlohmann::ordered_json &value)
{
    return WebResponse::json(status, value);
}

// A job filled from the members of the body that name its columns; a member of the wrong kind fails.
Job jobFromBody(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw Failure { { RouteError::Kind::Internal, u"The request body is not a JSON object"_s } };
    const QJsonObject object = document.object();
    Job job;
    for (const FieldSpec &field : job.fields()) {
        const QString name = QString::fromLatin1(field.name);
        if (!object.contains(name))
            continue;
        const QJsonValue value = object.value(name);
        if (value.isNull()) {
            job.setValue(field.index, QVariant());
            continue;
        }
        const std::optional<qint64> integer = jsonnumber::toInteger(value);
        if (field.type == FieldType::Integer && integer)
            job.setValue(field.index, *integer);
        else if (field.type == FieldType::Integer && value.isDouble() && std::isfinite(value.toDouble())
                 && std::trunc(value.toDouble()) == value.toDouble())
            throw Failure { { RouteError::Kind::Internal, u"Number out of range for \""_s + name + u"\""_s } };
        else if (field.type == FieldType::Text && value.isString())
            job.setValue(field.index, value.toString());
        else
            throw Failure { { RouteError::Kind::Internal, u"Wrong kind of value for \""_s + name + u"\""_s } };
    }
    return job;
}

// A web client cannot be asked what it agrees to: options and remotes that act beyond the transfer (run a
// program, read another configuration, send a remote's stored login elsewhere) are refused, each named with what
// it does, as the rclone routes of the web server refuse them. What the stored job holds already stays.
void refuseRiskyItems(const Job &job, const QStringList &stored)
{
    QStringList refused;
    for (const QString &item : riskyItemsOf(job)) {
        if (!stored.contains(item))
            refused << item;
    }
    if (refused.isEmpty())
        return;
    const AppLocalizations &l10n = *AppLocalizationsFrame::of(nullptr);
    throw Failure { { RouteError::Kind::Forbidden,
                      l10n.webJobRefusedItems(reviewitems::lines(l10n, refused).join(u'\n')) } };
}

// The places a job's options name for rclone to read from or write into beside its ends: the folders it
// copies or compares against, or keeps what it replaces in (names ending in "-dest" or "-dir"), and the files it
// reads rules or names from ("-from", "-file"). Each with whether rclone reaches below it.
QList<std::pair<QString, RcloneProxyPolicy::Reach>> dbRoutesOptionPlaces(const Job &job)
{
    QList<std::pair<QString, RcloneProxyPolicy::Reach>> places;
    const std::optional<QString> text = job.get(Job::configJson);
    if (!text || text->isEmpty())
        return places;
    JobConfig config;
    readJobConfig(*text, config);
    for (const auto &[name, value] : parseCustomFlags(config.customFlags)) {
        if (value.typeId() == QMetaType::Bool)
            continue;
        const QString flag = name.toLower().replace(u'_', u'-');
        const QString place = value.toString();
        if (place.isEmpty())
            continue;
        if (flag.endsWith(u"-dest"_s) || flag.endsWith(u"-dir"_s))
            places.append({ place, RcloneProxyPolicy::Reach::placeAndBelow });
        else if (flag.contains(u"-from"_s) || flag.endsWith(u"-file"_s))
            places.append({ place, RcloneProxyPolicy::Reach::place });
    }
    return places;
}

// What the places of a job come to: why it may not reach them (empty when it may), and whether that is because
// the rclone that would answer for them does not run, so that nothing there could be judged.
struct DbRoutesPlaceVerdict
{
    QString refusal;
    bool unjudged = false;
};

// A job saved or run through the web reaches no further than the rclone routes of the web server do: none of
// its ends, nor a place its options name, lies in or holds a protected place, and none where it deletes or moves
// away from is the root of its remote or of the machine, each judged where it leads in the selected rclone's
// process. A place only rclone can tell about is refused while no rclone answers: it is not admitted unjudged.
// holdersToo: a place that holds a protected one is refused as well, as for a job the web stores or starts.
// on: the connection the job runs on, judged in its rclone instead (a retry of a run made there).
QCoro::Task<DbRoutesPlaceVerdict> dbRoutesJudgePlaces(Job job, bool holdersToo = true,
                                                      std::optional<ConnectionInfo> on = std::nullopt)
{
    using Reach = RcloneProxyPolicy::Reach;
    const std::optional<ConnectionInfo> selected = on
        ? std::optional<ConnectionInfo>(ConnectionController::instance().currentOf(*on))
        : ConnectionController::instance().selectedConnection();
    const ConnectionInfo connection = selected.value_or(ConnectionInfo());
    const QString os = connection.os();
    const jobrun::DeletingEnds deleting = jobrun::deletingEnds(job);
    const std::pair<std::optional<QString>, std::optional<QString>> ends[]
        = { { job.get(Job::srcRemote), job.get(Job::srcPath) }, { job.get(Job::dstRemote), job.get(Job::dstPath) } };
    // By how far rclone reaches there: the ends and the folders the options name, then the files they name.
    QStringList localPaths[2];
    QList<std::pair<QString, QString>> remoteFileSystems[2];
    QList<std::pair<QString, QString>> deletionPlaces;
    bool needsRclone = false;
    for (int end = 0; end < 2; ++end) {
        const QString remote = ends[end].first.value_or(QString());
        if (remote.isEmpty())
            continue;
        const QString path = ends[end].second.value_or(QString());
        const FsString fs = makeFsString(remote, path);
        if (fs.isLocal)
            localPaths[0] << fs.fs;
        else
            remoteFileSystems[0] << std::make_pair(fs.fs, QString());
        needsRclone = needsRclone || !fs.isLocal || RcloneProxyPolicy::isRelative(fs.fs, os);
        if (end == 0 ? deleting.source : deleting.destination)
            deletionPlaces << std::make_pair(fs.isLocal ? fs.fs : QString(remote + u":"_s),
                                             fs.isLocal ? QString() : path);
    }
    for (const auto &[place, reach] : dbRoutesOptionPlaces(job)) {
        const int kind = reach == Reach::placeAndBelow ? 0 : 1;
        switch (ConnectionString::kindOf(place, os == u"windows"_s)) {
        case ConnectionString::FsKind::local:
            localPaths[kind] << place;
            needsRclone = needsRclone || RcloneProxyPolicy::isRelative(place, os);
            break;
        case ConnectionString::FsKind::remote:
            remoteFileSystems[kind] << std::make_pair(place, QString());
            needsRclone = true;
            break;
        case ConnectionString::FsKind::connectionString:
            // Refused as an item that acts beyond the transfer wherever the web saves a job.
            break;
        }
    }
    bool rcloneAnswers = false;
    if (needsRclone && selected)
        rcloneAnswers = co_await rcloneRuns(*selected);
    if (needsRclone && !rcloneAnswers)
        co_return DbRoutesPlaceVerdict { AppLocalizationsFrame::of(nullptr)->rcloneNotRunning(), true };
    // The root rule first, as for a forwarded call: a root holds every protected place.
    for (const std::pair<QString, QString> &place : std::as_const(deletionPlaces)) {
        const QString rootRefusal = co_await RcloneProxyRoutes::rootRefusalAt(connection, place);
        if (!rootRefusal.isEmpty())
            co_return DbRoutesPlaceVerdict { rootRefusal };
    }
    const Reach reaches[2] = { holdersToo ? Reach::placeAndBelow : Reach::place, Reach::place };
    for (int kind = 0; kind < 2; ++kind) {
        const QString refusal = co_await RcloneProxyRoutes::protectedPlaceRefusal(
            connection, localPaths[kind], remoteFileSystems[kind], reaches[kind]);
        if (!refusal.isEmpty())
            co_return DbRoutesPlaceVerdict { refusal };
    }
    co_return DbRoutesPlaceVerdict {};
}

void dbRoutesRefuse(const DbRoutesPlaceVerdict &verdict)
{
    if (!verdict.refusal.isEmpty())
        throw Failure { { verdict.unjudged ? RouteError::Kind::Unavailable : RouteError::Kind::Forbidden,
                          verdict.refusal } };
}

// The scheduler follows a job's change at once, whichever door it came in by: a deleted job never runs
// again, a changed schedule counts from now.
void dbRoutesJobsChanged()
{
    TaskScheduler::instance().rescheduleTasks();
}

QCoro::Task<WebResponse> createJob(const WebRequest &request)
{
    Job job = jobFromBody(request.body);
    // A job belongs to a connection, as one saved in the window belongs to the selected one: without it, neither
    // the job list nor the scheduler would ever show or run it.
    if (job.get(Job::connectionName).value_or(QString()).isEmpty()) {
        if (const std::optional<ConnectionInfo> selected = ConnectionController::instance().selectedConnection())
            job.set(Job::connectionName, selected->displayName);
    }
    refuseRiskyItems(job, {});
    dbRoutesRefuse(co_await dbRoutesJudgePlaces(job));
    // Creating never replaces: a body naming an existing id is refused.
    std::function<DbResult<std::optional<qint64>>(QSqlDatabase &)> work
        = [job](QSqlDatabase &db) -> DbResult<std::optional<qint64>> {
        return sql::inTransaction<std::optional<qint64>>(db, [&db, &job]() -> DbResult<std::optional<qint64>> {
            if (const std::optional<qint64> id = job.get(Job::id)) {
                const auto existing = recordsql::selectFirst<Job>(db, u"SELECT * FROM job WHERE id = ?"_s, { *id });
                if (!existing)
                    return existing.failureAs<std::optional<qint64>>();
                if (existing.value())
                    return std::optional<qint64>();
            }
            const DbResult<qint64> inserted = recordsql::insert(db, Job::tableName(), job);
            if (!inserted)
                return inserted.failureAs<std::optional<qint64>>();
            return std::optional<qint64>(inserted.value());
        });
    };
    const std::optional<qint64> newId = valueOf(co_await onDatabase<std::optional<qint64>>(std::move(work)));
    if (!newId)
        throw Failure { { RouteError::Kind::Conflict, u"Job already exists"_s } };
    dbRoutesJobsChanged();
    Job created = job;
    created.set(Job::id, *newId);
    co_return ok(201, created.toJson());
}

// Whether a change sets a column other than the ones that only name and date a job: every other column is one a
// run takes its places, its options or its connection from.
bool dbRoutesTouchesPlaces(const Job &change)
{
    const int descriptive[]
        = { Job::id.index, Job::title.index, Job::created.index, Job::lastUpdated.index, Job::lastExecution.index };
    for (int field = 0; field < change.fieldCount(); ++field) {
        if (change.isSet(field)
            && std::find(std::begin(descriptive), std::end(descriptive), field) == std::end(descriptive))
            return true;
    }
    return false;
}

// How a change's write came out: the row as stored, no such row, or a row that another change wrote since it
// was judged.
struct DbRoutesWritten
{
    enum class Outcome { stored, missing, changedMeanwhile };
    Outcome outcome = Outcome::missing;
    Job stored;
};

QCoro::Task<WebResponse> changeJob(const WebRequest &request, qint64 id)
{
    Job job = jobFromBody(request.body);
    job.set(Job::id, id);
    // The row that is written is the row that was judged: the write goes only onto the row as it read when the
    // change was judged. Another change stored meanwhile makes this one judged again on the row as it now reads.
    constexpr int attempts = 20;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const Job before = valueOf(co_await Job::get(id));
        if (!before.get(Job::id))
            throw Failure { { RouteError::Kind::NotFound, u"Job not found"_s } };
        Job after = before;
        for (int field = 0; field < job.fieldCount(); ++field) {
            if (job.isSet(field))
                after.setValue(field, job.value(field));
        }
        refuseRiskyItems(after, riskyItemsOf(before));
        // What the stored job reaches already is no reason to refuse a change of what it is called: a change that
        // sets nothing a run reads its places from leaves them as they were judged when stored (and every run
        // judges them again).
        if (dbRoutesTouchesPlaces(job))
            dbRoutesRefuse(co_await dbRoutesJudgePlaces(after));
        // Only the columns the body names change; the answer is the row as stored, read in the same
        // transaction, so a client sees the members the body left out as they are, not as nulls.
        std::function<DbResult<DbRoutesWritten>(QSqlDatabase &)> work = [job, id, judged = before](QSqlDatabase &db) {
            return sql::inTransaction<DbRoutesWritten>(db, [&db, &job, &judged, id]() -> DbResult<DbRoutesWritten> {
                const auto row = [&db, id] {
                    return recordsql::selectFirst<Job>(db, u"SELECT * FROM job WHERE id = ?"_s, { id });
                };
                const DbResult<std::optional<Job>> now = row();
                if (!now)
                    return now.failureAs<DbRoutesWritten>();
                if (now.value() && !(*now.value() == judged))
                    return DbRoutesWritten { DbRoutesWritten::Outcome::changedMeanwhile, {} };
                if (now.value()) {
                    if (const DbResult<int> changed = recordsql::update(db, Job::tableName(), job); !changed)
                        return changed.failureAs<DbRoutesWritten>();
                }
                const DbResult<std::optional<Job>> stored = now.value() ? row() : now;
                if (!stored)
                    return stored.failureAs<DbRoutesWritten>();
                if (!stored.value())
                    return DbRoutesWritten {};
                return DbRoutesWritten { DbRoutesWritten::Outcome::stored, *stored.value() };
            });
        };
        const DbRoutesWritten written = valueOf(co_await onDatabase<DbRoutesWritten>(std::move(work)));
        if (written.outcome == DbRoutesWritten::Outcome::missing)
            throw Failure { { RouteError::Kind::NotFound, u"Job not found"_s } };
        if (written.outcome == DbRoutesWritten::Outcome::stored) {
            dbRoutesJobsChanged();
            co_return ok(200, written.stored.toJson());
        }
    }
    throw Failure { { RouteError::Kind::Conflict, u"The job kept changing while this change was judged"_s } };
}

QCoro::Task<WebResponse> deleteJob(qint64 id)
{
    // The job, its child jobs and the history of all of them go together or not at all.
    std::function<DbResult<DbDone>(QSqlDatabase &)> work = [id](QSqlDatabase &db) {
        return sql::inTransaction<DbDone>(db, [&db, id]() -> DbResult<DbDone> {
            const QString parent = QString::number(id);
            const QList<std::pair<QString, QVariantList>> statements {
                { u"DELETE FROM history WHERE jobId IN (SELECT id FROM job WHERE isChildJob = 'true' AND parentId = ?)"_s,
                  { parent } },
                { u"DELETE FROM history WHERE jobId = ?"_s, { id } },
                { u"DELETE FROM job WHERE isChildJob = 'true' AND parentId = ?"_s, { parent } },
                { u"DELETE FROM job WHERE id = ?"_s, { id } },
            };
            for (const auto &[statement, params] : statements) {
                if (const DbResult<int> done = sql::exec(db, statement, params); !done)
                    return done.failureAs<DbDone>();
            }
            return DbDone {};
        });
    };
    valueOf(co_await onDatabase<DbDone>(std::move(work)));
    dbRoutesJobsChanged();
    co_return ok(200, { { "success", true } });
}

QCoro::Task<WebResponse> dbRoutesRunJob(const QString &idText)
{
    qint64 id = 0;
    Job job;
    try {
        id = parseId(idText);
        job = valueOf(co_await Job::get(id));
    } catch (const Failure &) {
        co_return RouteError { RouteError::Kind::Internal, u"Failed to run job"_s }.toResponse(
            "application/json; charset=utf-8");
    }
    if (!job.get(Job::id))
        throw Failure { { RouteError::Kind::NotFound, u"Job not found"_s } };
    // A job saved elsewhere runs through the web only as far as one saved through the web would reach.
    dbRoutesRefuse(co_await dbRoutesJudgePlaces(job));
    // A manual run (not scheduled, without resync), as the job manager starts it.
    const RunJobAnswer answer = co_await startJobRun(std::move(job), ViewRef());
    // A refusal because no rclone runs is said as such: the client cannot tell it from a job rclone
    // refused otherwise.
    if (answer.result == RunStart::refused) {
        const bool running = co_await selectedRcloneRuns();
        if (!running)
            co_return RouteError { RouteError::Kind::Unavailable,
                                   AppLocalizationsFrame::of(nullptr)->rcloneNotRunning() }
                .toResponse("application/json; charset=utf-8");
    }
    // A run that could not be recorded was not started: the client hears it as a failure, not as a refusal.
    if (answer.result == RunStart::notRecorded)
        co_return RouteError { RouteError::Kind::Internal, u"The run could not be recorded: "_s + answer.reason }
            .toResponse("application/json; charset=utf-8");
    // A job that was not started says why, as the window where Run is pressed does.
    if (answer.result != RunStart::started && !answer.reason.isEmpty())
        co_return ok(200, { { "success", false }, { "jobId", id }, { "error", answer.reason.toStdString() } });
    co_return ok(200, { { "success", answer.result == RunStart::started }, { "jobId", id } });
}

QCoro::Task<WebResponse> dispatch(WebRequest request)
{
    const Match found = match(request);
    switch (found.route) {
    case Route::ListJobs:
        co_return ok(200, arrayOf(valueOf(co_await Job::getAll())));
    case Route::GetJob: {
        const Job job = valueOf(co_await Job::get(parseId(found.idText)));
        if (!job.get(Job::id))
            throw Failure { { RouteError::Kind::NotFound, u"Job not found"_s } };
        co_return ok(200, job.toJson());
    }
    case Route::CreateJob:
        co_return co_await createJob(request);
    case Route::ChangeJob:
        co_return co_await changeJob(request, parseId(found.idText));
    case Route::DeleteJob:
        co_return co_await deleteJob(parseId(found.idText));
    case Route::RunJob:
        co_return co_await dbRoutesRunJob(found.idText);
    case Route::JobHistory:
        co_return ok(200, arrayOf(valueOf(co_await History::getHistoryOfJob(parseId(found.idText)))));
    case Route::History:
        co_return ok(200, arrayOf(valueOf(co_await History::getAll())));
    case Route::JobGroups:
        co_return ok(200, arrayOf(valueOf(co_await DbJobGroupInfo::getAll())));
    case Route::Transferred:
        co_return ok(200,
                     arrayOf(valueOf(co_await DbTransferredItem::getAllByJobGroupInfoDbId(parseId(found.idText)))));
    case Route::None:
        break;
    }
    co_return WebResponse::text(404, u"Route not found"_s);
}

} // namespace

bool DbRoutes::takes(const WebRequest &request)
{
    return match(request).route != Route::None;
}

QCoro::Task<QString> DbRoutes::placeRefusal(Job job, std::optional<ConnectionInfo> on)
{
    // A folder that merely holds a protected place (a whole home folder, backed up every night) stays the user's
    // own to copy from the window: what no run reaches is a protected place itself or a place inside one.
    const DbRoutesPlaceVerdict verdict = co_await dbRoutesJudgePlaces(std::move(job), false, std::move(on));
    // A run while no rclone answers reaches nothing: it fails at its first call, which records it as a run
    // rclone was not there for. What is refused here is a place rclone would reach.
    co_return verdict.unjudged ? QString() : verdict.refusal;
}

QCoro::Task<WebResponse> DbRoutes::handle(WebRequest request)
{
    // No exception leaves the coroutine: QCoro hangs on one.
    try {
        co_return co_await dispatch(std::move(request));
    } catch (const Failure &failure) {
        co_return failure.error.toResponse("application/json; charset=utf-8");
    } catch (...) {
        co_return RouteError { RouteError::Kind::Internal, databaseFailure }.toResponse(
            "application/json; charset=utf-8");
    }
}
