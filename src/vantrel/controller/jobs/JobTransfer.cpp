/*
 * Moves job definitions between the database and JSON files, giving imported jobs new ids and
 * titles not yet taken. An export writes the jobs as one JSON array into a fresh temporary folder.
 * An import parses such an array, switches schedules off, gathers the flags and connection strings
 * that need the user's consent, and reaches the database only once that consent is given or not
 * needed. The rows are then inserted in one transaction, parents before children, so that
 * references between jobs can be rewritten from the file's ids to the new ones. An import from a
 * remote first copies the file into a private local folder, runs the same local import on it and
 * deletes the copy.
 */
#include "controller/jobs/JobTransfer.h"

#include "controller/jobs/FileOperation.h"
#include "controller/jobs/JobRunner.h"
#include "controller/rc/RcloneFlags.h"
#include "controller/rc/ReviewItems.h"
#include "db/Database.h"
#include "db/Sql.h"
#include "db/TimeText.h"
#include "l10n/AppLocalizations.h"
#include "model/JobConfig.h"
#include "util/Clock.h"
#include "util/ConnectionString.h"
#include "util/JsonNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;
using TransferJson = nlohmann::ordered_json;

namespace {

// The flush makes the line appear at once even when stdout is a pipe, which would otherwise be
// block buffered.
void transferConsole(const QString &line)
{
    std::fputs(qPrintable(line + u"\n"_s), stdout);
    std::fflush(stdout);
}

// The value must be a JSON string: get throws on another kind, so callers test is_string first.
QString transferText(const TransferJson &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// Fills a job from one object of the file; false (with *error) for a value of the wrong kind.
bool transferApply(Job &job, const TransferJson &object, QString *error)
{
    // The loop runs over the fields Job knows, so unknown keys in the object are ignored, and a
    // missing or null key leaves its field unset.
    for (const FieldSpec &field : Job::fieldList) {
        const auto it = object.find(field.name);
        if (it == object.end() || it->is_null())
            continue;
        if (field.type == FieldType::Integer) {
            const std::optional<qint64> number = jsonnumber::integerOf(*it);
            if (!number) {
                *error = u"\""_s + QString::fromUtf8(field.name) + u"\" is not an integer"_s;
                return false;
            }
            job.setValue(field.index, QVariant::fromValue(*number));
        } else {
            if (!it->is_string()) {
                *error = u"\""_s + QString::fromUtf8(field.name) + u"\" is not a string"_s;
                return false;
            }
            job.setValue(field.index, transferText(*it));
        }
    }
    // One reading of the clock serves both fields, so a job that brings neither time gets two
    // equal ones. Times present in the file are kept.
    const QString now = timetext::isoLocal(Clock::instance().now());
    if (!job.get(Job::lastUpdated))
        job.set(Job::lastUpdated, now);
    if (!job.get(Job::created))
        job.set(Job::created, now);
    return true;
}

// The configuration text with its schedule switched off; any other text unchanged.
QString transferScheduleOff(const QString &text)
{
    // With exceptions off, unreadable text yields a discarded value instead of a throw. Only a
    // text whose "enableScheduling" is the boolean true is written anew; the ordered JSON type
    // keeps its keys in their order.
    TransferJson json = TransferJson::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return text;
    const auto it = json.find("enableScheduling");
    if (it == json.end() || !it->is_boolean() || !it->get<bool>())
        return text;
    *it = false;
    return QString::fromStdString(json.dump());
}

// Only the string "true" marks a child; a missing value or a JSON boolean counts as a parent.
bool transferIsChild(const TransferJson &object)
{
    const auto it = object.find("isChildJob");
    return it != object.end() && it->is_string() && it->get<std::string>() == "true";
}

// The id the job had where it was exported, or -1 when there is none or it is not an integer.
// Callers take only ids above 0 as usable references.
qint64 transferOldId(const TransferJson &object)
{
    const auto it = object.find("id");
    return it != object.end() ? jsonnumber::integerOf(*it).value_or(-1) : -1;
}

// Appends in order and skips what is already there, so an item found both in the configuration and
// in the columns is shown once.
void transferAddAll(QStringList &into, const QStringList &names)
{
    for (const QString &name : names) {
        if (!into.contains(name))
            into.append(name);
    }
}

// A missing or non-string value gives empty text, because the review scans the objects before
// transferApply has checked their kinds.
QString transferTextOf(const TransferJson &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? transferText(*it) : QString();
}

// The on-the-fly remotes and connection strings in the columns the runners hand to rclone.
QStringList transferConnectionStrings(const TransferJson &object)
{
    QStringList texts
        = ConnectionString::connectionStringsIn(transferTextOf(object, "srcRemote"), transferTextOf(object, "srcPath"));
    transferAddAll(
        texts,
        ConnectionString::connectionStringsIn(transferTextOf(object, "dstRemote"), transferTextOf(object, "dstPath")));
    return texts;
}

// The same in the configuration text, whose places the editor saves into those columns, and in its custom
// flags, whose values (--backup-dir and the like) rclone may read as file systems.
QStringList transferConnectionStrings(const JobConfig &config)
{
    QStringList texts = ConnectionString::connectionStringsIn(config.source.value_or(QString()), config.sourcePath);
    transferAddAll(texts, ConnectionString::connectionStringsIn(config.target.value_or(QString()), config.targetPath));
    transferAddAll(texts, ConnectionString::connectionStringsInFlags(config.customFlags));
    return texts;
}

// Asked on the connection that inserts, so titles added earlier in the same import count as taken
// too.
DbResult<bool> transferTitleTaken(QSqlDatabase &db, const QString &title)
{
    const auto rows = recordsql::select<Job>(db, u"SELECT * FROM job WHERE title = ?"_s, { title });
    if (!rows)
        return rows.failureAs<bool>();
    return !rows.value().isEmpty();
}

// Works in three passes: parents, children, then the parents' target lists, since a reference can
// be translated only after the row it names has its new id. The result therefore lists parents
// first, whatever the file's order. It stops at the first failure and undoes nothing itself; that
// is left to the transaction its caller opens around it.
DbResult<QList<Job>> transferInsert(QSqlDatabase &db, const TransferJson &objects)
{
    QList<Job> inserted;
    QHash<qint64, qint64> newIds;
    QList<std::pair<qint64, qsizetype>> parents; // old id, index in inserted
    QString error;
    for (const TransferJson &object : objects) {
        if (transferIsChild(object))
            continue;
        Job job;
        if (!transferApply(job, object, &error))
            return DbResult<QList<Job>>::failure(error);
        const qint64 oldId = transferOldId(object);
        // The old id would clash with or replace the numbering here, so the database assigns one.
        // The target list still holds old ids and is left out until the last pass has translated
        // it.
        job.unset(Job::id);
        job.unset(Job::parentId);
        job.unset(Job::anotherAddTargetList);
        const QString title = job.get(Job::title).value_or(QString());
        if (!title.isEmpty()) {
            // The suffix is always put on the original title: with "Backup" and "Backup (1)"
            // taken, the third try is "Backup (2)", not "Backup (1) (1)". An empty title is not
            // checked.
            QString candidate = title;
            for (int n = 1;; ++n) {
                const auto taken = transferTitleTaken(db, candidate);
                if (!taken)
                    return taken.failureAs<QList<Job>>();
                if (!taken.value())
                    break;
                candidate = title + u" ("_s + QString::number(n) + u")"_s;
            }
            job.set(Job::title, candidate);
        }
        const auto id = recordsql::insert(db, Job::tableName(), job);
        if (!id)
            return id.failureAs<QList<Job>>();
        job.set(Job::id, id.value());
        if (oldId > 0)
            newIds.insert(oldId, id.value());
        // An index is kept instead of a pointer, because appending to the list may move its
        // elements.
        parents.append({ oldId, inserted.size() });
        inserted.append(job);
    }
    for (const TransferJson &object : objects) {
        if (!transferIsChild(object))
            continue;
        Job job;
        if (!transferApply(job, object, &error))
            return DbResult<QList<Job>>::failure(error);
        const qint64 oldId = transferOldId(object);
        job.unset(Job::id);
        // The parent is stored as text. If old job 7 was inserted as 42, a child's "7" becomes
        // "42". A parent that is not in the file, or text that is not a number, leaves the child
        // without one, so it cannot attach itself to an unrelated local job that happens to have
        // that id.
        if (const auto parent = job.get(Job::parentId)) {
            bool ok = false;
            const qint64 oldParent = parent->toLongLong(&ok, 10);
            if (ok && newIds.contains(oldParent))
                job.set(Job::parentId, QString::number(newIds.value(oldParent)));
            else
                job.unset(Job::parentId);
        }
        const auto id = recordsql::insert(db, Job::tableName(), job);
        if (!id)
            return id.failureAs<QList<Job>>();
        job.set(Job::id, id.value());
        if (oldId > 0)
            newIds.insert(oldId, id.value());
        inserted.append(job);
    }
    // Runs after both insert passes because a target list may name children as well as parents.
    // The list is read from the file's object, as the inserted job had it unset.
    for (const auto &[oldId, index] : parents) {
        if (oldId <= 0)
            continue;
        const auto source = std::find_if(objects.begin(), objects.end(), [oldId](const TransferJson &object) {
            return transferOldId(object) == oldId;
        });
        if (source == objects.end())
            continue;
        const auto list = source->find("anotherAddTargetList");
        if (list == source->end() || !list->is_string() || list->get<std::string>().empty())
            continue;
        // The list is JSON text inside a string. With 8 inserted as 43 and 9 not in the file,
        // "[8,9]" becomes "[43]"; if nothing is left, the column stays unset. Text that is not an
        // array fails the whole import.
        const TransferJson ids = TransferJson::parse(list->get<std::string>(), nullptr, false);
        if (ids.is_discarded() || !ids.is_array())
            return DbResult<QList<Job>>::failure(u"\"anotherAddTargetList\" is not a JSON array"_s);
        TransferJson collected = TransferJson::array();
        for (const TransferJson &id : ids) {
            const std::optional<qint64> targetOldId = jsonnumber::integerOf(id);
            if (targetOldId && newIds.contains(*targetOldId))
                collected.push_back(newIds.value(*targetOldId));
        }
        if (collected.empty())
            continue;
        // The job to be returned gets the list as well as the row, so the caller sees what is
        // stored. The update carries only the id and this one column.
        Job &job = inserted[index];
        job.set(Job::anotherAddTargetList, QString::fromStdString(collected.dump()));
        Job change;
        change.set(Job::id, *job.get(Job::id));
        change.set(Job::anotherAddTargetList, *job.get(Job::anotherAddTargetList));
        const auto updated = recordsql::update(db, Job::tableName(), change);
        if (!updated)
            return updated.failureAs<QList<Job>>();
    }
    return inserted;
}

} // namespace

// Colons are not allowed in Windows file names, so a time such as 03:04:05.678 reads 03-04-05-678
// in the name.
QString defaultJobExportName(const QDateTime &now)
{
    QString stamp = timetext::isoLocal(now);
    stamp.replace(u':', u'-').replace(u'.', u'-').replace(u'T', u'_');
    return u"rclone_jobs_"_s + stamp + u".json"_s;
}

// Returns the path of the written file, or an empty string after logging the reason. The file
// stays on disk for the caller.
QString exportJobsToTempFile(const QList<Job> &jobs, const QString &fileName)
{
    TransferJson array = TransferJson::array();
    for (const Job &job : jobs)
        array.push_back(job.toJson());
    // Backslashes are turned into slashes first, so that only the last part of either kind of path
    // remains and the file cannot land outside the new folder. An empty name, "." or ".." names no
    // file and gives way to the default.
    QString name = QFileInfo(QString(fileName).replace(u'\\', u'/')).fileName();
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        name = defaultJobExportName(Clock::instance().now());
    // A folder of our own: the shared temporary folder lets anyone plant a link under a name we pick.
    QTemporaryDir folder(QDir::temp().filePath(u"vantrel-jobs-XXXXXX"_s));
    if (!folder.isValid()) {
        transferConsole(u"Error exporting jobs: "_s + folder.errorString());
        return {};
    }
    // Otherwise the folder and the export in it would be deleted when this function returns.
    folder.setAutoRemove(false);
    const QString path = QDir(folder.path()).filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        transferConsole(u"Error exporting jobs: "_s + file.errorString());
        return {};
    }
    // The result needs no check here: QSaveFile remembers a write error and commit then fails,
    // leaving no partial file under the final name.
    file.write(QByteArray::fromStdString(array.dump()));
    if (!file.commit()) {
        transferConsole(u"Error exporting jobs: "_s + file.errorString());
        return {};
    }
    transferConsole(u"Jobs exported to: "_s + path);
    return path;
}

QStringList riskyCustomFlags(const QString &customFlags)
{
    // The one rule that also keeps these flags out of every dry run.
    QStringList risky;
    for (const auto &[name, value] : parseCustomFlags(customFlags)) {
        if (!rcloneflags::reachesOutside(name))
            continue;
        // As rclone gets it: the review says what its value does (which program, which file).
        const bool bare = value.typeId() == QMetaType::Bool && value.toBool();
        // A boolean true prints as "--name" alone; other values, a boolean false included, are
        // spelled out, as in "--name=false".
        risky.append(bare ? QString(u"--"_s + name) : QString(u"--"_s + name + u"="_s + value.toString()));
    }
    return risky;
}

// Makes for a stored job the same checks the import makes on raw JSON: custom flags and places of
// the configuration, then the source and destination columns, which may differ from it.
QStringList riskyItemsOf(const Job &job)
{
    QStringList items;
    if (const std::optional<QString> text = job.get(Job::configJson); text && !text->isEmpty()) {
        JobConfig read;
        readJobConfig(*text, read);
        items = riskyCustomFlags(read.customFlags);
        transferAddAll(items, transferConnectionStrings(read));
    }
    transferAddAll(items,
                   ConnectionString::connectionStringsIn(job.get(Job::srcRemote).value_or(QString()),
                                                         job.get(Job::srcPath).value_or(QString())));
    transferAddAll(items,
                   ConnectionString::connectionStringsIn(job.get(Job::dstRemote).value_or(QString()),
                                                         job.get(Job::dstPath).value_or(QString())));
    return items;
}

QString jobImportReviewText(const AppLocalizations &l10n, const QList<RiskyImportFlags> &risky)
{
    QStringList lines;
    for (const RiskyImportFlags &job : risky) {
        lines << job.title + u":"_s;
        for (const QString &item : reviewitems::lines(l10n, job.flags))
            lines << u"  • "_s + item;
    }
    return l10n.jobImportRiskyFlags(lines.join(u'\n'));
}

// Parameters are taken by value because the coroutine suspends while the user decides and while
// the database works, when the caller's own objects may be gone.
QCoro::Task<DbResult<QList<Job>>> importJobsFromFile(QString path, ConfirmRiskyImport confirm)
{
    const auto fail = [](const QString &why) {
        transferConsole(u"Error importing jobs: "_s + why);
        return DbResult<QList<Job>>::failure(why);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return fail(file.errorString());
    TransferJson objects = TransferJson::parse(file.readAll().toStdString(), nullptr, false);
    if (objects.is_discarded() || !objects.is_array())
        co_return fail(u"the file is not a JSON array"_s);
    QList<RiskyImportFlags> risky;
    for (TransferJson &object : objects) {
        if (!object.is_object())
            co_return fail(u"the file holds an element that is not an object"_s);
        QStringList flags;
        const auto config = object.find("configJson");
        if (config != object.end() && config->is_string()) {
            // The object itself is changed, and it is this changed array that gets inserted, so a
            // job exported with its schedule on arrives with it off.
            const QString text = transferText(*config);
            *config = transferScheduleOff(text).toStdString();
            JobConfig read;
            readJobConfig(text, read);
            flags = riskyCustomFlags(read.customFlags);
            transferAddAll(flags, transferConnectionStrings(read));
        }
        transferAddAll(flags, transferConnectionStrings(object));
        if (!flags.isEmpty()) {
            const auto title = object.find("title");
            risky.append({ title != object.end() && title->is_string() ? transferText(*title) : QString(), flags });
        }
    }
    // All jobs are put to the user in one question, and declining rejects the whole file, harmless
    // jobs included. Without a confirm function the answer counts as no.
    if (!risky.isEmpty()) {
        bool accepted = false;
        if (confirm)
            accepted = co_await confirm(risky);
        if (!accepted)
            co_return fail(u"the import was declined"_s);
    }
    // The work holds its own copy of the array, taken after the schedules were switched off, so it
    // does not depend on this coroutine's variables.
    std::function<DbResult<QList<Job>>(QSqlDatabase &)> work = [objects](QSqlDatabase &db) {
        return sql::inTransaction<QList<Job>>(db, [&]() { return transferInsert(db, objects); });
    };
    const DbResult<QList<Job>> inserted = co_await onDatabase<QList<Job>>(std::move(work));
    if (!inserted)
        co_return fail(inserted.error());
    transferConsole(u"Imported "_s + QString::number(inserted.value().size()) + u" jobs from: "_s + path);
    co_return inserted;
}

QString jobImportFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(u"import"_s);
}

QCoro::Task<DbResult<QList<Job>>> importJobsFromRemoteFile(ViewRef ref, FileItem file, ConfirmRiskyImport confirm)
{
    const QString folder = jobImportFolder();
    constexpr QFileDevice::Permissions ownerOnlyFolder
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // mkpath also succeeds when the folder exists, so the permissions are set on every import,
    // before anything is copied in.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, ownerOnlyFolder)) {
        transferConsole(u"Error importing jobs: cannot make the folder "_s + folder);
        co_return DbResult<QList<Job>>::failure(u"cannot make the folder "_s + folder);
    }
    QString stamp = Clock::instance().now().toLocalTime().toString(Qt::ISODateWithMs);
    stamp.replace(u':', u'-').replace(u'.', u'-').replace(u'T', u'_');
    const QString path = QDir(folder).filePath(u"rclone_jobs_"_s + stamp + u".json"_s);
    // Deletes the copy on every way out from here, including a failed copy or a declined import;
    // removing a file that was never made does no harm.
    const auto removed = qScopeGuard([path] { QFile::remove(path); });
    const qint64 copied = co_await FileOperation::copyRemoteFileToLocal(ref, file, path);
    // rclone made the file with its own mode: the folder kept it from others, and it is the owner's alone now.
    if (copied == -1 || !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        co_return DbResult<QList<Job>>::failure(u"the file could not be copied"_s);
    // The import must be awaited here, not handed back as a task: the guard deletes the file when
    // this coroutine ends, and it has to be read before that.
    co_return co_await importJobsFromFile(path, std::move(confirm));
}
