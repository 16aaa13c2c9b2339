/*
 * Gathers secret values from JSON, command lines and free text, expands each into the spellings it
 * may be printed in, and keeps those in one store for the process. The functions that gather
 * return raw values and leave the store alone; add() turns values into forms and stores them, and
 * addFrom() joins both steps. values() hands out the forms from a cached sorted list, and
 * generation() tells a caller that its copy is out of date. One mutex guards the store, and no
 * other state changes between calls.
 */
#include "util/KnownSecrets.h"

#include "util/ConnectionString.h"
#include "util/RcloneObscure.h"
#include "util/Redact.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

struct KnownSecretsStore
{
    QMutex mutex;
    QSet<QString> forms;
    // The forms sorted, made again on the first read after a change.
    QStringList sorted;
    // True from the start, since an empty set and an empty list already agree.
    bool sortedValid = true;
    quint64 generation = 0;
};

// Never destroyed: the thread that reads rclone's output may ask for it while the process ends.
KnownSecretsStore &knownSecretsStore()
{
    // C++ initialises a local static once even when several threads arrive together, so they all
    // get the same store.
    static KnownSecretsStore *store = new KnownSecretsStore;
    return *store;
}

// Adds no surrounding quotes, so the result can be found inside a longer quoted text.
QString knownSecretsGoQuoted(const QString &value, bool json)
{
    QString quoted;
    quoted.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            quoted += u"\\\\"_s;
            break;
        case u'"':
            quoted += u"\\\""_s;
            break;
        case u'\n':
            quoted += u"\\n"_s;
            break;
        case u'\r':
            quoted += u"\\r"_s;
            break;
        case u'\t':
            quoted += u"\\t"_s;
            break;
        default:
            if (c.unicode() < 0x20)
                quoted += (json ? u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'))
                                : u"\\x%1"_s.arg(uint(c.unicode()), 2, 16, QChar(u'0')));
            else
                quoted += c;
        }
    }
    return quoted;
}

// The secrets a text holds wherever it stands: the user information of URLs, the signature of signed ones, the
// credentials of a connection string.
void knownSecretsCollectFromText(const QString &text, QStringList &found)
{
    static const QRegularExpression userInfo(u"[A-Za-z][A-Za-z0-9+.-]*://([^/@\\s:]*):([^/@\\s]+)@"_s);
    for (auto it = userInfo.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found << match.captured(2) << QUrl::fromPercentEncoding(match.captured(2).toUtf8())
              << match.captured(1) + u':' + match.captured(2);
    }
    // The name must directly follow "?" or "&", so "?monkey=1" is passed over although it ends in
    // "key". The value is taken as the text spells it, without decoding.
    static const QRegularExpression signedPart(
        u"[?&](sig|signature|x-amz-signature|x-goog-signature|token|access_token|key)=([^&\\s\"']+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = signedPart.globalMatch(text); it.hasNext();)
        found << it.next().captured(2);
    if (ConnectionString::kindOf(text) != ConnectionString::FsKind::connectionString)
        return;
    if (const std::optional<ConnectionString::Parsed> parsed = ConnectionString::parse(text)) {
        for (const ConnectionString::Option &option : parsed->options) {
            if (knownsecrets::namesCredential(option.name))
                found << option.value;
            else if (knownsecrets::namesHeader(option.name))
                found << knownsecrets::ofHeader(option.value);
            // Each option is searched again whatever its name, because its value may itself be a
            // URL or another connection string.
            knownSecretsCollectFromText(option.value, found);
        }
    }
}

// Used below a key that names a credential: every string counts there, whatever the inner keys are
// called. Numbers, booleans and null add nothing.
void knownSecretsCollectAll(const QJsonValue &value, QStringList &found)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            knownSecretsCollectAll(it.value(), found);
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            knownSecretsCollectAll(item, found);
    } else if (value.isString()) {
        found << value.toString();
    }
}

// Walks the JSON until a key decides: {"pass": {"a": "wxyz"}} gives "wxyz" through
// knownSecretsCollectAll, though "a" alone names nothing. Strings under other keys are only
// searched for URLs and connection strings.
void knownSecretsCollectFrom(const QJsonValue &value, QStringList &found)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (knownsecrets::namesCredential(it.key()))
                knownSecretsCollectAll(it.value(), found);
            else if (knownsecrets::namesHeader(it.key()) && it.value().isString())
                found << knownsecrets::ofHeader(it.value().toString());
            else
                knownSecretsCollectFrom(it.value(), found);
        }
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            knownSecretsCollectFrom(item, found);
    } else if (value.isString()) {
        knownSecretsCollectFromText(value.toString(), found);
    }
}

// formsOf for the value as it is.
QStringList knownSecretsFormsOfOne(const QString &value)
{
    QStringList forms;
    // A switch among the credential flags ("--ask-password=false") says nothing secret.
    const QString trimmed = value.trimmed();
    // The length is judged without outer blanks, but the forms below are built from the value as
    // given, blanks included.
    if (trimmed.size() < knownsecrets::shortest || trimmed.compare(u"true"_s, Qt::CaseInsensitive) == 0
        || trimmed.compare(u"false"_s, Qt::CaseInsensitive) == 0)
        return forms;
    // Many spellings coincide for simple values, so duplicates are dropped here: "abcd" ends up as
    // just itself and its base64 "YWJjZA==".
    const auto keep = [&forms](const QString &form) {
        if (form.size() >= knownsecrets::shortest && !forms.contains(form))
            forms.append(form);
    };
    keep(value);
    keep(knownSecretsGoQuoted(value, false));
    const QString json = knownSecretsGoQuoted(value, true);
    keep(json);
    // Go's JSON encoder escapes what HTML gives a meaning to.
    QString html = json;
    keep(html.replace(u'<', u"\\u003c"_s).replace(u'>', u"\\u003e"_s).replace(u'&', u"\\u0026"_s));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    keep(encoded);
    // A copy, since replace() works in place. "my pass" gives "my%20pass" above and "my+pass"
    // here; a real "+" is already "%2B" by now, so the two can't be confused.
    QString form = encoded;
    keep(form.replace(u"%20"_s, u"+"_s));
    keep(QString::fromLatin1(value.toUtf8().toBase64()));
    // A key of several lines, its lines ended by line breaks or by "\n" as rclone's file keeps them, may be
    // printed a line at a time.
    static const QRegularExpression lineBreak(u"\\\\n|\\r?\\n"_s);
    const QStringList lines = value.split(lineBreak, Qt::SkipEmptyParts);
    if (lines.size() > 1) {
        for (const QString &line : lines)
            keep(line.trimmed());
    }
    return forms;
}

} // namespace

namespace knownsecrets {

bool namesCredential(const QString &name)
{
    static const QRegularExpression more(u"grant|signature"_s, QRegularExpression::CaseInsensitiveOption);
    return isSecretKey(name) || more.match(name).hasMatch();
}

bool namesHeader(const QString &name)
{
    // The word must stand alone or between "-" and "_": "http-headers" matches, "headerless" does
    // not.
    static const QRegularExpression header(u"(^|[-_])headers?($|[-_])"_s, QRegularExpression::CaseInsensitiveOption);
    return header.match(name).hasMatch();
}

QStringList formsOf(const QString &value)
{
    QStringList forms = knownSecretsFormsOfOne(value);
    // rclone keeps a password obscured and answers it so (config/get of a "pass" option); its clear text is the
    // same secret, which the backend may print.
    if (const std::optional<QString> clear = rcloneobscure::reveal(value.trimmed())) {
        // The clear text passes the same length and true/false tests as a plain value, so a short
        // one adds no forms.
        for (const QString &form : knownSecretsFormsOfOne(*clear)) {
            if (!forms.contains(form))
                forms.append(form);
        }
    }
    return forms;
}

void add(const QStringList &values)
{
    // The forms are worked out before the mutex is taken, so other threads wait only for the
    // insertions.
    QStringList forms;
    for (const QString &value : values)
        forms << formsOf(value);
    if (forms.isEmpty())
        return;
    KnownSecretsStore &store = knownSecretsStore();
    QMutexLocker locker(&store.mutex);
    bool changed = false;
    for (const QString &form : forms) {
        if (!store.forms.contains(form)) {
            store.forms.insert(form);
            changed = true;
        }
    }
    // Adding known values again leaves the sorted list and the count alone, which spares callers
    // from renewing their copies for nothing.
    if (changed) {
        store.sortedValid = false;
        ++store.generation;
    }
}

QStringList ofHeader(const QString &header)
{
    // The results may overlap or be empty; formsOf() later drops what is too short.
    // "Authorization: Bearer abcd" gives the whole text, "Bearer abcd" and "abcd".
    QStringList secrets { header.trimmed() };
    // "Name: value" as rclone's --header takes it; "Name,Value,..." as the backends' headers option does.
    QStringList values;
    const qsizetype colon = header.indexOf(u':');
    // A comma before the colon means a list: in "X-A,b:c" the colon belongs to a value.
    if (colon > 0 && !header.left(colon).contains(u','))
        values << header.mid(colon + 1);
    const QStringList fields = header.split(u',');
    // Names stand at even places and values at odd ones, so "A,1,B,2" gives "1" and "2".
    for (qsizetype i = 1; i < fields.size(); i += 2)
        values << fields.at(i);
    for (const QString &raw : values) {
        const QString value = raw.trimmed();
        secrets << value;
        // The credential after its scheme ("Bearer x", "Basic x").
        const qsizetype space = value.indexOf(u' ');
        if (space > 0)
            secrets << value.mid(space + 1).trimmed();
    }
    return secrets;
}

QStringList secretsOf(const QJsonValue &value)
{
    QStringList found;
    knownSecretsCollectFrom(value, found);
    return found;
}

QStringList secretsOfArguments(const QStringList &arguments)
{
    QStringList found;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        knownSecretsCollectFromText(argument, found);
        if (!argument.startsWith(u"--"_s))
            continue;
        const qsizetype equals = argument.indexOf(u'=');
        // For "--password=abcd" the "=" is at 10, so 8 characters from place 2 give "password";
        // without "=", -1 takes the rest.
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const bool credential = namesCredential(name);
        const bool header = namesHeader(name);
        if (!credential && !header)
            continue;
        QString value;
        if (equals >= 0) {
            // Only the first "=" separates, so a value may hold more of them.
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u"--"_s)) {
            // Moving i on consumes the value, so the loop won't visit it again as an argument. A
            // following "--" argument is left as the next flag and the value stays empty.
            value = arguments.at(++i);
            // The rclone flags setting is split at its spaces: a header's value ("Authorization: Bearer x") runs on
            // to the next flag.
            while (header && i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-'))
                value += u' ' + arguments.at(++i);
        }
        found << value;
        if (header)
            found << ofHeader(value);
        // Needed for consumed arguments, which the search at the top of the loop never sees.
        knownSecretsCollectFromText(value, found);
    }
    return found;
}

QStringList secretsOfText(const QString &text)
{
    QStringList found;
    knownSecretsCollectFromText(text, found);
    return found;
}

void addFrom(const QJsonValue &value)
{
    add(secretsOf(value));
}

QStringList values()
{
    KnownSecretsStore &store = knownSecretsStore();
    QMutexLocker locker(&store.mutex);
    if (!store.sortedValid) {
        // The set has no order of its own, and forms of equal length may come out in any order.
        store.sorted = QStringList(store.forms.begin(), store.forms.end());
        std::sort(store.sorted.begin(), store.sorted.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        store.sortedValid = true;
    }
    // The returned list is made before the locker lets go, so later changes don't reach the
    // caller's copy.
    return store.sorted;
}

quint64 generation()
{
    KnownSecretsStore &store = knownSecretsStore();
    QMutexLocker locker(&store.mutex);
    return store.generation;
}

void clear()
{
    KnownSecretsStore &store = knownSecretsStore();
    QMutexLocker locker(&store.mutex);
    store.forms.clear();
    store.sorted.clear();
    store.sortedValid = true;
    // Raised rather than reset, so a caller holding an earlier count notices that its copy is out
    // of date.
    ++store.generation;
}

} // namespace knownsecrets
