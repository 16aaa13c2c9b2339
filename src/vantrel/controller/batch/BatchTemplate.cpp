/*
 * Builds the ready-made step lists of the batch workspace from two sources: a fixed table with
 * texts from the message catalogue, and a user list kept as one JSON text in a QSettings
 * preference. Table rows pass through templateStep and builtIn, while stored objects come in
 * through fromJson and go out through toJson. A change to the user list goes through
 * changeUserTemplates, which syncs, reads, applies the change, makes the ids distinct and writes
 * the whole list back. One template that cannot be read makes the stored list unreadable as a
 * whole, and changeUserTemplates then stores nothing.
 */
#include "controller/batch/BatchTemplate.h"

#include "controller/batch/BatchOperationCatalogue.h"
#include "l10n/AppLocalizations.h"

#include <QCryptographicHash>
#include <QSet>
#include <QSettings>

using namespace Qt::Literals::StringLiterals;

namespace {

// One step of a built-in template as a plain aggregate, so that the table in createBuiltIn can be
// written as brace lists. The values are matched by position: a field added or moved here shifts
// every row of that table. Flags are names only; there is no field for their values.
struct TemplateStepPlan
{
    BatchStepType type;
    QString name;
    QString description;
    // The first place of the step: its source when the operation needs one, otherwise the single
    // place it works on. templateStep decides which.
    QString firstRemote;
    QString firstPath;
    QString dstRemote;
    QString dstPath;
    QStringList flags;
    QString policy;
    // Last and with a default, so that a row without sync flags can simply end at its policy.
    QStringList syncFlags = {};
};

// Turns a table row into an editor step. It starts from what fromType gives for the type and
// overwrites only the fields the plan carries, so the rest keep their starting values.
BatchEditorStep templateStep(const TemplateStepPlan &plan)
{
    BatchEditorStep step = BatchEditorStep::fromType(plan.type);
    step.name = plan.name;
    step.description = plan.description;
    // The catalogue decides which fields are filled. An operation with a source gets both ends;
    // for the others the plan's dstRemote and dstPath are not read at all, so a value put there in
    // the table would be lost.
    if (BatchCatalogue::operation(plan.type).needsSource) {
        step.srcRemote = plan.firstRemote;
        step.srcPath = plan.firstPath;
        step.dstRemote = plan.dstRemote;
        step.dstPath = plan.dstPath;
    } else {
        step.remote = plan.firstRemote;
        step.path = plan.firstPath;
    }
    step.flags = plan.flags;
    step.syncFlags = plan.syncFlags;
    step.errorPolicy = plan.policy;
    return step;
}

// Assembles one built-in template. The single category becomes the whole list, without the "user"
// entry that fromJson and makeUserTemplate put first.
BatchTemplate builtIn(const QString &id, const QString &name, const QString &description, const QString &category,
                      TemplateRisk risk, const QString &icon, const QList<TemplateStepPlan> &plans)
{
    BatchTemplate tpl;
    tpl.id = id;
    tpl.name = name;
    tpl.description = description;
    tpl.categories = { category };
    tpl.risk = risk;
    tpl.isBuiltIn = true;
    tpl.icon = icon;
    for (const TemplateStepPlan &plan : plans)
        tpl.steps << templateStep(plan);
    return tpl;
}

// Gives every template an id of its own: the first keeps it, a repeat gets "_2", "_3", ... in list order, so
// that a click applies the template that was clicked and a delete removes that one only.
void makeTemplateIdsDistinct(QList<BatchTemplate> &templates)
{
    // Every id of the list is collected before any is changed, so that a new id cannot collide
    // with one that stands further down. With "a", "a", "a_2" the second "a" finds "a_2" taken and
    // becomes "a_3", and the third template keeps its id.
    QSet<QString> taken;
    for (const BatchTemplate &tpl : std::as_const(templates))
        taken.insert(tpl.id);
    QSet<QString> seen;
    for (BatchTemplate &tpl : templates) {
        if (!seen.contains(tpl.id)) {
            seen.insert(tpl.id);
            continue;
        }
        QString id;
        // The empty id lets the loop run at least once, so the first candidate ends in "_2"; it
        // then counts up until a candidate is free.
        for (int n = 2; id.isEmpty() || taken.contains(id); ++n)
            id = tpl.id + u'_' + QString::number(n);
        tpl.id = id;
        // The new id is taken from here on, so a third "a" in "a", "a", "a" moves on from "a_2" to
        // "a_3".
        taken.insert(id);
        seen.insert(id);
    }
}

} // namespace

TemplateRisk TemplateRiskX::fromString(const QString &text)
{
    // Lower-casing is what lets the capitals written by storedName read back as the same level.
    const QString word = text.trimmed().toLower();
    if (word == u"low"_s)
        return TemplateRisk::low;
    if (word == u"high"_s)
        return TemplateRisk::high;
    return TemplateRisk::medium;
}

QString TemplateRiskX::storedName(TemplateRisk risk)
{
    switch (risk) {
    case TemplateRisk::low:
        return u"LOW"_s;
    case TemplateRisk::high:
        return u"HIGH"_s;
    // Medium leaves the switch and shares the return below it, so the function ends with a text on
    // every path.
    case TemplateRisk::medium:
        break;
    }
    return u"MEDIUM"_s;
}

// Writes the fields a user template keeps. isBuiltIn and icon are left out because fromJson sets
// them to fixed values; a field added to the struct is lost on the next read unless it is handled
// in both methods.
BatchTemplate::Json BatchTemplate::toJson() const
{
    // BatchTemplate::Json is an ordered type, so the stored text keeps its members in the order in
    // which they are set here.
    BatchJson map = BatchJson::object();
    map["id"] = id.toStdString();
    map["name"] = name.toStdString();
    map["description"] = description.toStdString();
    BatchJson categoryList = BatchJson::array();
    for (const QString &category : categories)
        categoryList.push_back(category.toStdString());
    map["categories"] = categoryList;
    map["risk"] = TemplateRiskX::storedName(risk).toStdString();
    BatchJson stepList = BatchJson::array();
    // Steps are written in the form that fromJson reads back with fromImportMap; the two have to
    // stay a pair.
    for (const BatchEditorStep &step : steps)
        stepList.push_back(step.toExportMap());
    map["steps"] = stepList;
    return map;
}

// Reads one stored object leniently: a missing member gets a default, and only a wrong shape of
// the object itself, of "steps" or of "categories" gives none. readUserTemplates takes that answer
// as a reason to reject the whole list.
std::optional<BatchTemplate> BatchTemplate::fromJson(const BatchJson &map)
{
    if (!map.is_object())
        return std::nullopt;
    // Looks a member up and treats a JSON null like a missing one. The pointer leads into map and
    // is good only as long as map lives unchanged.
    const auto member = [&map](const char *key) -> const BatchJson * {
        const auto it = map.find(key);
        return it == map.end() || it->is_null() ? nullptr : &*it;
    };
    BatchTemplate tpl;
    if (const BatchJson *stepList = member("steps")) {
        if (!stepList->is_array())
            return std::nullopt;
        // The index is the place in the stored array, counting elements that are skipped because
        // they are no objects: in an object, a number and an object, the two steps get 0 and 2.
        int index = 0;
        for (const BatchJson &element : *stepList) {
            if (element.is_object())
                tpl.steps << BatchEditorStep::fromImportMap(element, index);
            ++index;
        }
    }
    const BatchJson *id = member("id");
    if (id) {
        tpl.id = batchJsonText(*id);
    } else {
        // Stable while the stored text stays as it is: the next write stores it.
        const QByteArray stored
            = QByteArray::fromStdString(map.dump(-1, ' ', false, BatchJson::error_handler_t::replace));
        // The id takes the first 16 of the digest's 64 hex digits. Two equal objects without an id
        // therefore get the same one here, and makeTemplateIdsDistinct tells them apart
        // afterwards.
        tpl.id = u"user_"_s
            + QString::fromLatin1(QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex().left(16));
    }
    const BatchJson *name = member("name");
    tpl.name = name ? batchJsonText(*name) : QString();
    const BatchJson *description = member("description");
    tpl.description = description ? batchJsonText(*description) : QString();
    // "user" goes in first and the stored categories follow without repeats, so "sync", "user",
    // "sync" becomes "user", "sync".
    tpl.categories = { u"user"_s };
    if (const BatchJson *categoryList = member("categories")) {
        if (!categoryList->is_array())
            return std::nullopt;
        for (const BatchJson &category : *categoryList) {
            const QString text = batchJsonText(category);
            if (!tpl.categories.contains(text))
                tpl.categories << text;
        }
    }
    const BatchJson *risk = member("risk");
    // A missing level and an unknown word both end as medium, so neither makes the template
    // unreadable.
    tpl.risk = TemplateRiskX::fromString(risk ? batchJsonText(*risk) : u"MEDIUM"_s);
    tpl.isBuiltIn = false;
    tpl.icon = u"sparkle"_s;
    return tpl;
}

namespace BatchTemplates {

// Builds the whole table anew on each call with the texts of the given catalogue, so a change of
// language needs another call. The ids are fixed and do not depend on the language. Order and
// policies within a template belong together: in the full migration the check stands before the
// purge and has the policy "stop", so that a failed check keeps the purge of the source from
// running.
QList<BatchTemplate> createBuiltIn(const AppLocalizations &l)
{
    using T = BatchStepType;
    using R = TemplateRisk;
    // Stands for an end the template leaves open. Remotes such as "gdrive" or "s3" are plain names
    // put into the step; nothing here checks that a remote of that name is configured.
    const QString none;
    return {
        builtIn(u"tpl_drop_upload_cleanup"_s, l.batchTplDropUploadName(), l.batchTplDropUploadDesc(), u"cleanup"_s,
                R::medium, u"folder-open"_s,
                { { T::move,
                    l.batchTplDropUploadStep1Name(),
                    l.batchTplDropUploadStep1Desc(),
                    none,
                    none,
                    u"wasabi"_s,
                    none,
                    { u"--delete-empty-src-dirs"_s, u"--verbose"_s },
                    u"stop"_s },
                  { T::rmdirs,
                    l.batchTplDropUploadStep2Name(),
                    l.batchTplDropUploadStep2Desc(),
                    none,
                    none,
                    none,
                    none,
                    {},
                    u"skip"_s } }),
        builtIn(u"tpl_safe_sync_history"_s, l.batchTplSafeSyncName(), l.batchTplSafeSyncDesc(), u"sync"_s, R::medium,
                u"sync"_s,
                { { T::sync,
                    l.batchTplSafeSyncStep1Name(),
                    l.batchTplSafeSyncStep1Desc(),
                    none,
                    none,
                    u"gdrive"_s,
                    none,
                    { u"--backup-dir"_s, u"--suffix"_s, u"--verbose"_s, u"--checksum"_s },
                    u"stop"_s,
                    { u"--delete-after"_s } } }),
        builtIn(u"tpl_cleanup_old_history"_s, l.batchTplCleanupHistoryName(), l.batchTplCleanupHistoryDesc(),
                u"cleanup"_s, R::low, u"sweep-delete"_s,
                { { T::delete_,
                    l.batchTplCleanupHistoryStep1Name(),
                    l.batchTplCleanupHistoryStep1Desc(),
                    u"gdrive"_s,
                    none,
                    none,
                    none,
                    { u"--min-age"_s, u"--rmdirs"_s, u"--verbose"_s },
                    u"skip"_s } }),
        builtIn(u"tpl_cold_archive"_s, l.batchTplColdArchiveName(), l.batchTplColdArchiveDesc(), u"migration"_s,
                R::medium, u"snowflake"_s,
                { { T::move,
                    l.batchTplColdArchiveStep1Name(),
                    l.batchTplColdArchiveStep1Desc(),
                    none,
                    none,
                    u"s3"_s,
                    none,
                    { u"--min-age"_s, u"--verbose"_s, u"--delete-empty-src-dirs"_s },
                    u"stop"_s } }),
        builtIn(u"tpl_multi_cloud_backup"_s, l.batchTplMultiCloudName(), l.batchTplMultiCloudDesc(), u"backup"_s,
                R::medium, u"cloud"_s,
                { { T::copyFolder,
                    l.batchTplMultiCloudStep1Name(),
                    l.batchTplMultiCloudStep1Desc(),
                    none,
                    none,
                    u"gdrive"_s,
                    none,
                    { u"--checksum"_s, u"--verbose"_s, u"--transfers"_s },
                    u"stop"_s },
                  { T::copyFolder,
                    l.batchTplMultiCloudStep2Name(),
                    l.batchTplMultiCloudStep2Desc(),
                    u"gdrive"_s,
                    none,
                    u"s3"_s,
                    none,
                    { u"--checksum"_s, u"--verbose"_s },
                    u"skip"_s },
                  { T::check,
                    l.batchTplMultiCloudStep3Name(),
                    l.batchTplMultiCloudStep3Desc(),
                    none,
                    none,
                    u"gdrive"_s,
                    none,
                    { u"--one-way"_s },
                    u"skip"_s } }),
        builtIn(u"tpl_media_server_automation"_s, l.batchTplMediaServerName(), l.batchTplMediaServerDesc(), u"sync"_s,
                R::medium, u"film"_s,
                { { T::move,
                    l.batchTplMediaServerStep1Name(),
                    l.batchTplMediaServerStep1Desc(),
                    none,
                    none,
                    u"gdrive"_s,
                    none,
                    { u"--delete-empty-src-dirs"_s, u"--verbose"_s, u"--exclude"_s },
                    u"stop"_s },
                  { T::rmdirs,
                    l.batchTplMediaServerStep2Name(),
                    l.batchTplMediaServerStep2Desc(),
                    none,
                    none,
                    none,
                    none,
                    {},
                    u"skip"_s } }),
        builtIn(u"tpl_nas_full_migration"_s, l.batchTplNasMigrationName(), l.batchTplNasMigrationDesc(), u"migration"_s,
                R::high, u"boxes-tree"_s,
                { { T::copyFolder,
                    l.batchTplNasMigrationStep1Name(),
                    l.batchTplNasMigrationStep1Desc(),
                    none,
                    u"/nas/data"_s,
                    u"gdrive"_s,
                    u"backup/nas"_s,
                    { u"--checksum"_s, u"--verbose"_s, u"--transfers"_s, u"--fast-list"_s },
                    u"retry"_s },
                  { T::check,
                    l.batchTplMultiCloudStep3Name(),
                    l.batchTplNasMigrationStep2Desc(),
                    none,
                    u"/nas/data"_s,
                    u"gdrive"_s,
                    u"backup/nas"_s,
                    { u"--checksum"_s, u"--one-way"_s },
                    u"stop"_s },
                  { T::purge,
                    l.batchTplNasMigrationStep3Name(),
                    l.batchTplNasMigrationStep3Desc(),
                    none,
                    u"/nas/data"_s,
                    none,
                    none,
                    { u"--verbose"_s },
                    u"stop"_s } }),
        builtIn(u"tpl_checksum_incremental_backup"_s, l.batchTplChecksumBackupName(), l.batchTplChecksumBackupDesc(),
                u"backup"_s, R::low, u"padlock"_s,
                { { T::copyFolder,
                    l.batchTplChecksumBackupStep1Name(),
                    l.batchTplChecksumBackupStep1Desc(),
                    none,
                    none,
                    u"b2"_s,
                    none,
                    { u"--checksum"_s, u"--verbose"_s, u"--no-update-modtime"_s },
                    u"retry"_s },
                  { T::check,
                    l.batchTplChecksumBackupStep2Name(),
                    l.batchTplChecksumBackupStep2Desc(),
                    none,
                    none,
                    u"b2"_s,
                    none,
                    { u"--checksum"_s },
                    u"skip"_s } }),
    };
}

// Reads only what the QSettings object holds and does not sync first. Callers that are about to
// write have to sync before, as changeUserTemplates does.
UserTemplatesRead readUserTemplates(const QSettings &preferences)
{
    UserTemplatesRead read;
    const QString text = preferences.value(QLatin1StringView(kUserTemplatesKey)).toString();
    if (text.isEmpty())
        return read;
    // With exceptions switched off, the parser answers broken text with a discarded value instead
    // of throwing, which the next check catches.
    const BatchJson decoded = BatchJson::parse(text.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array()) {
        read.readable = false;
        return read;
    }
    for (const BatchJson &element : decoded) {
        // An element that is no object is passed over and leaves the list readable, unlike an
        // object that fromJson refuses.
        if (!element.is_object())
            continue;
        const std::optional<BatchTemplate> tpl = BatchTemplate::fromJson(element);
        if (!tpl) {
            // The templates read so far are dropped too. A caller that took them for the whole
            // list and saved them would wipe out the one that could not be read.
            read.readable = false;
            read.templates.clear();
            return read;
        }
        read.templates << *tpl;
    }
    makeTemplateIdsDistinct(read.templates);
    return read;
}

std::optional<QList<BatchTemplate>> loadUserTemplates(const QSettings &preferences)
{
    UserTemplatesRead read = readUserTemplates(preferences);
    // Unreadable and empty give the same answer here; readUserTemplates is the one to call when
    // the difference matters.
    if (!read.readable || read.templates.isEmpty())
        return std::nullopt;
    return read.templates;
}

std::optional<QList<BatchTemplate>> changeUserTemplates(QSettings &preferences,
                                                        const std::function<void(QList<BatchTemplate> &)> &change)
{
    // Another window is another process with its own copy of the file's contents.
    preferences.sync();
    UserTemplatesRead read = readUserTemplates(preferences);
    if (!read.readable)
        return std::nullopt;
    // The callback gets the list with distinct ids, so looking a template up by its id finds one
    // at most.
    change(read.templates);
    // The change may have added an id that is already there, for instance two templates made in
    // the same millisecond: a second "user_5" is stored as "user_5_2". Callers should go on with
    // the returned list, as it holds the final ids.
    makeTemplateIdsDistinct(read.templates);
    saveUserTemplates(preferences, read.templates);
    return read.templates;
}

// Replaces the whole preference without looking at what is stored and without checking the ids.
// Both are done in changeUserTemplates, so a direct call drops templates that another window has
// saved since.
void saveUserTemplates(QSettings &preferences, const QList<BatchTemplate> &templates)
{
    BatchJson array = BatchJson::array();
    for (const BatchTemplate &tpl : templates)
        array.push_back(tpl.toJson());
    // The replace handler puts a substitute character for invalid UTF-8; the default handler would
    // throw and the list would not be saved.
    preferences.setValue(QLatin1StringView(kUserTemplatesKey),
                         QString::fromStdString(array.dump(-1, ' ', false, BatchJson::error_handler_t::replace)));
    // Writes to the file at once, so that another process finds the new list when it syncs.
    preferences.sync();
}

// Only builds the template; it is stored once a caller adds it to the list and saves that.
// Category, built-in mark and icon are the same that fromJson sets, so they do not change when the
// template is read back.
BatchTemplate makeUserTemplate(const QString &name, const QString &description, TemplateRisk risk,
                               const QList<BatchEditorStep> &steps, qint64 nowMs)
{
    BatchTemplate tpl;
    tpl.id = u"user_"_s + QString::number(nowMs);
    tpl.name = name;
    tpl.description = description;
    tpl.categories = { u"user"_s };
    tpl.risk = risk;
    tpl.isBuiltIn = false;
    tpl.icon = u"sparkle"_s;
    for (const BatchEditorStep &step : steps)
        tpl.steps << step.copy();
    return tpl;
}

} // namespace BatchTemplates
