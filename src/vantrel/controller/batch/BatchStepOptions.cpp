#include "controller/batch/BatchStepOptions.h"

#include "controller/jobs/JobRunner.h"
#include "db/BatchStep.h"
#include "util/ConnectionString.h"
#include "util/RemotePath.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace batchopts {

namespace {

void putOption(OptionList &options, const QString &name, const QVariant &value)
{
    for (auto &entry : options) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    options.append({ name, value });
}

QStringList lines(const QString &text)
{
    QStringList result;
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            result << trimmed;
    }
    return result;
}

// rclone reads integer options only from JSON numbers.
QJsonValue configValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong number = value.toString().toLongLong(&ok);
        if (ok)
            return QJsonValue(number);
    }
    return QJsonValue::fromVariant(value);
}

} // namespace

QString param(const Params &params, const QString &key)
{
    return params.value(key);
}

ErrorPolicy errorPolicy(const Params &params)
{
    const QString text
        = (params.contains(u"error_policy"_s) ? params.value(u"error_policy"_s) : params.value(u"_errorPolicy"_s))
              .toLower();
    if (text == u"skip"_s)
        return ErrorPolicy::skip;
    if (text == u"retry"_s)
        return ErrorPolicy::retry;
    return ErrorPolicy::stop;
}

int intParam(const Params &params, const QString &key, int fallback)
{
    bool ok = false;
    const int value = params.value(key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QStringList decodeFlags(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QStringList flags;
    if (!document.isArray())
        return flags;
    for (const QJsonValue &value : document.array()) {
        if (value.isString())
            flags << value.toString();
    }
    return flags;
}

QMap<QString, QString> decodeFlagValues(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QMap<QString, QString> values;
    if (!document.isObject())
        return values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = it.value().toVariant();
        values.insert(it.key(),
                      value.typeId() == QMetaType::Bool ? (value.toBool() ? u"true"_s : u"false"_s) : value.toString());
    }
    return values;
}

OptionList buildExtraConfig(const Params &params)
{
    OptionList options;
    const QString custom = param(params, u"_customFlags"_s);
    if (!custom.trimmed().isEmpty()) {
        for (const auto &[name, value] : parseCustomFlags(custom))
            putOption(options, name, value);
    }
    const QStringList flags = decodeFlags(param(params, u"_flags"_s)) + decodeFlags(param(params, u"_syncFlags"_s));
    const QMap<QString, QString> flagValues = decodeFlagValues(param(params, u"_flagValues"_s));
    for (const QString &flag : flags) {
        const QString name = flag.startsWith(u"--"_s) ? flag.mid(2) : flag;
        if (name == u"checksum"_s)
            continue;
        const QString given = flagValues.value(flag);
        if (!given.isEmpty())
            putOption(options, name, given);
        else if (name.contains(u'='))
            putOption(options, name.section(u'=', 0, 0), name.section(u'=', 1));
        else
            putOption(options, name, true);
    }
    const std::pair<const char16_t *, const char16_t *> limits[] = {
        { u"_bwLimit", u"bwlimit" },  { u"_include", u"include" }, { u"_minAge", u"min-age" },
        { u"_minSize", u"min-size" }, { u"_maxAge", u"max-age" },  { u"_maxSize", u"max-size" },
    };
    for (const auto &[key, name] : limits) {
        const QString value = param(params, QString::fromUtf16(key));
        if (!value.isEmpty())
            putOption(options, QString::fromUtf16(name), value);
    }
    if (param(params, u"_dryRun"_s) == u"true"_s)
        putOption(options, u"dry-run"_s, true);
    return options;
}

std::optional<QStringList> buildExcludeRules(const Params &params)
{
    const QStringList rules = lines(param(params, u"_exclude"_s));
    if (rules.isEmpty())
        return std::nullopt;
    return rules;
}

bool checksumSwitch(const Params &params)
{
    return decodeFlags(param(params, u"_flags"_s)).contains(u"--checksum"_s);
}

RequestOptions splitRequestOptions(const OptionList &options)
{
    RequestOptions request;
    QVariantMap config;
    QJsonArray includes;
    QJsonArray excludes;
    const std::pair<const char16_t *, const char16_t *> limits[] = {
        { u"min-age", u"MinAge" }, { u"max-age", u"MaxAge" }, { u"min-size", u"MinSize" }, { u"max-size", u"MaxSize" }
    };
    for (const auto &[name, value] : options) {
        bool filtered = false;
        if (name == u"bwlimit"_s) {
            request.bandwidthLimit = value.toString();
            continue;
        }
        if (name == u"include"_s) {
            for (const QString &rule : lines(value.toString()))
                includes.append(rule);
            filtered = true;
        } else if (name == u"exclude"_s) {
            for (const QString &rule : lines(value.toString()))
                excludes.append(rule);
            filtered = true;
        }
        for (const auto &[flag, field] : limits) {
            if (name == QStringView(flag)) {
                request.filter.insert(QString::fromUtf16(field), value.toString());
                filtered = true;
            }
        }
        if (!filtered)
            config.insert(name, configValue(value).toVariant());
    }
    if (!includes.isEmpty())
        request.filter.insert(u"IncludeRule"_s, includes);
    if (!excludes.isEmpty())
        request.filter.insert(u"ExcludeRule"_s, excludes);
    if (!config.isEmpty())
        request.config = config;
    return request;
}

QStringList commandLineFlags(const OptionList &options)
{
    QStringList args;
    for (const auto &[name, value] : options) {
        // A flag given without a value stays bare whatever its name, so that one needing a value is refused
        // rather than given the value "true".
        if (value.typeId() == QMetaType::Bool) {
            args << (value.toBool() ? QString(u"--"_s + name) : QString(u"--"_s + name + u"=false"_s));
        } else if (name == u"include"_s || name == u"exclude"_s) {
            for (const QString &rule : lines(value.toString()))
                args << u"--"_s + name + u"="_s + rule;
        } else {
            args << u"--"_s + name + u"="_s + value.toString();
        }
    }
    return args;
}

bool isOptionKey(const QString &key)
{
    static const QStringList keys { u"_flags"_s,   u"_syncFlags"_s, u"_flagValues"_s, u"_customFlags"_s, u"_include"_s,
                                    u"_exclude"_s, u"_bwLimit"_s,   u"_minAge"_s,     u"_maxAge"_s,      u"_minSize"_s,
                                    u"_maxSize"_s, u"_transfers"_s, u"_checkers"_s,   u"_dryRun"_s };
    return keys.contains(key);
}

bool isRootPath(const QString &path)
{
    return normaliseRemotePath(path.trimmed()).reach == PathReach::root;
}

DeletionRefusal deletionRefusal(const Params &params, const QString &remote, const QString &path)
{
    switch (rootRefusal(remote, path)) {
    case RootRefusal::none:
        return DeletionRefusal::none;
    case RootRefusal::aboveRoot:
    // A place that leads nobody knows where (through /proc) is refused as firmly as one above the root:
    // allow_root means the root, not that.
    case RootRefusal::unresolved:
        return DeletionRefusal::aboveRoot;
    case RootRefusal::root:
        break;
    }
    return params.value(u"allow_root"_s).toLower() == u"true"_s ? DeletionRefusal::none : DeletionRefusal::root;
}

std::optional<TransferRefusal> transferRefusal(const QString &operation, const Params &params)
{
    const bool atSource = operation == u"move"_s;
    if (!atSource && operation != u"sync"_s)
        return std::nullopt;
    const QString end = atSource ? u"src"_s : u"dst"_s;
    const QString remote = params.value(end + u"_remote"_s);
    const QString path = params.value(end + u"_path"_s);
    const DeletionRefusal refusal = deletionRefusal(params, remote, path);
    if (refusal == DeletionRefusal::none)
        return std::nullopt;
    const QString place = (atSource ? u"source "_s : u"destination "_s) + makeFsString(remote, path).fs;
    const QString why
        = atSource ? u", from where it removes what it moves"_s : u", where it deletes whatever the source lacks"_s;
    if (refusal == DeletionRefusal::aboveRoot)
        return TransferRefusal { refusal,
                                 u"Refusing to "_s + operation + u": the "_s + place
                                     + u" climbs above the root of its remote"_s + why };
    return TransferRefusal { refusal,
                             u"Refusing to "_s + operation + u": the "_s + place + u" is the root of its remote"_s + why
                                 + u" (set allow_root to \"true\" to mean it)"_s };
}

std::optional<QString> stepRefusal(BatchStepType type, const Params &params)
{
    using T = BatchStepType;
    static const QString missingEnds = u"Missing required parameters: src_remote or dst_remote"_s;
    static const QString missingPlace = u"Missing required parameters: remote or path"_s;
    const auto deletionText = [&params](const QString &remote, const QString &path) -> std::optional<QString> {
        switch (deletionRefusal(params, remote, path)) {
        case DeletionRefusal::none:
            return std::nullopt;
        case DeletionRefusal::root:
            return u"Refusing to delete at the root of the remote: the path names its root (set allow_root to "
                   u"\"true\" to mean it)"_s;
        case DeletionRefusal::aboveRoot:
            break;
        }
        return u"Refusing to delete above the root of the remote: the path climbs out of it"_s;
    };
    const QString remote = params.value(u"remote"_s);
    const QString path = params.value(u"path"_s);
    switch (type) {
    case T::copy:
    case T::copyFolder:
    case T::copyFile:
    case T::check:
    case T::sync:
    case T::move:
    case T::rename: {
        if (params.value(u"src_remote"_s).isEmpty() || params.value(u"dst_remote"_s).isEmpty())
            return missingEnds;
        const QString operation = type == T::sync ? u"sync"_s : u"move"_s;
        if (type == T::sync || type == T::move || type == T::rename) {
            if (const std::optional<TransferRefusal> refusal = transferRefusal(operation, params))
                return refusal->message;
        }
        return std::nullopt;
    }
    case T::delete_: {
        // A delete step also takes its place from src_remote and src_path.
        const QString from = params.contains(u"remote"_s) ? remote : params.value(u"src_remote"_s);
        if (from.isEmpty())
            return u"Missing required parameter: remote"_s;
        return deletionText(from, params.contains(u"src_path"_s) ? params.value(u"src_path"_s) : path);
    }
    case T::deleteFile:
    case T::purge:
        if (remote.isEmpty() || path.isEmpty())
            return missingPlace;
        return deletionText(remote, path);
    case T::rmdirs:
        // Its sweep of a whole remote would reach every empty folder there, a repository's among them.
        if (remote.isEmpty())
            return u"Missing required parameter: remote"_s;
        return deletionText(remote, path);
    case T::mkdir:
        if (remote.isEmpty() || path.isEmpty())
            return missingPlace;
        return std::nullopt;
    case T::filelist:
        if (remote.isEmpty())
            return u"Missing required parameters: remote"_s;
        return std::nullopt;
    case T::sleep:
        return std::nullopt;
    }
    return std::nullopt;
}

bool looksLikeFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot > 0 && dot < last.size() - 1;
}

bool containsWildcard(const QString &path)
{
    return path.contains(u'*') || path.contains(u'?');
}

std::pair<QString, QString> parseWildcardPath(const QString &path)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) == u'*' || path.at(i) == u'?') {
            first = i;
            break;
        }
    }
    if (first < 0) {
        const qsizetype slash = path.lastIndexOf(u'/');
        return slash < 0 ? std::pair { QString(), path } : std::pair { path.left(slash), path.mid(slash + 1) };
    }
    const qsizetype slash = path.lastIndexOf(u'/', first);
    if (slash < 0)
        return { QString(), path };
    return { path.left(slash), path.mid(slash + 1) };
}

QString globToRegexForPath(const QString &pattern)
{
    static const QString special = u".()[]{}+^$|\\"_s;
    QString regex = u"^"_s;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'*' && i + 1 < pattern.size() && pattern.at(i + 1) == u'*') {
            if (i + 2 < pattern.size() && pattern.at(i + 2) == u'/') {
                regex += u".*/"_s;
                i += 2;
            } else {
                regex += u".*"_s;
                i += 1;
            }
        } else if (c == u'*') {
            regex += u"[^/]*"_s;
        } else if (c == u'?') {
            regex += u"[^/]"_s;
        } else if (special.contains(c)) {
            regex += u'\\';
            regex += c;
        } else {
            regex += c;
        }
    }
    return regex + u"$"_s;
}

QString globToRegex(const QString &pattern)
{
    static const QString special = u".()[]{}+^$|\\"_s;
    QString regex = u"^"_s;
    for (const QChar c : pattern) {
        if (c == u'*')
            regex += u".*"_s;
        else if (c == u'?')
            regex += u'.';
        else if (special.contains(c))
            regex += u'\\' + QString(c);
        else
            regex += c;
    }
    return regex + u"$"_s;
}

QString refreshTextOf(const FsString &fs)
{
    return fs.isLocal ? u"/:"_s + fs.fs : fs.fs;
}

QString lastComponent(const QString &path)
{
    return path.section(u'/', -1, -1, QString::SectionSkipEmpty);
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u"/"_s + name);
}

QStringList connectionStringsOf(const Params &params)
{
    QStringList found;
    const auto add = [&found](const QStringList &texts) {
        for (const QString &text : texts) {
            if (!found.contains(text))
                found.append(text);
        }
    };
    const std::pair<const char16_t *, const char16_t *> ends[]
        = { { u"src_remote", u"src_path" }, { u"dst_remote", u"dst_path" }, { u"remote", u"path" } };
    for (const auto &[remote, path] : ends)
        add(ConnectionString::connectionStringsIn(params.value(QString::fromUtf16(remote)),
                                                  params.value(QString::fromUtf16(path))));
    // buildExtraConfig hands each flag entry to rclone as one option (everything after the first "=" as its
    // value, blanks and all) and each flag value as it stands: neither is split at its blanks, so neither is
    // read word by word (its cut pieces reach rclone nowhere, and would each be named once more).
    for (const QString &flag : decodeFlags(param(params, u"_flags"_s)) + decodeFlags(param(params, u"_syncFlags"_s)))
        add(ConnectionString::connectionStringsInFlag(flag));
    for (const QString &value : decodeFlagValues(param(params, u"_flagValues"_s)))
        add(ConnectionString::connectionStringsInFlag(value));
    add(ConnectionString::connectionStringsInFlags(param(params, u"_customFlags"_s)));
    return found;
}

} // namespace batchopts
