/*
 * Ties each job group kind to its display word and its identifier through one constant table.
 * Lookups by kind go through entryOf, and fromDisplayWord searches the same rows the other way, so
 * a new kind needs one row to work in both directions. showProgress keeps its own list of words
 * and has to be extended separately.
 */
#include "model/JobGroupType.h"

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Entry
{
    JobGroupType type;
    const char16_t *word;
    const char16_t *name;
};

constexpr std::array kEntries = {
    Entry { JobGroupType::none, u"None", u"none" },
    Entry { JobGroupType::copy, u"Copy", u"copy" },
    Entry { JobGroupType::move, u"Move", u"move" },
    Entry { JobGroupType::download, u"Download", u"download" },
    Entry { JobGroupType::delete_, u"Delete", u"delete" },
    Entry { JobGroupType::sync, u"Sync", u"sync" },
    Entry { JobGroupType::newFolder, u"New Folder", u"newFolder" },
    Entry { JobGroupType::rename, u"Rename", u"rename" },
    Entry { JobGroupType::upload, u"Upload", u"upload" },
};

const Entry &entryOf(JobGroupType type)
{
    for (const Entry &entry : kEntries) {
        if (entry.type == type)
            return entry;
    }
    // A kind without a row is treated as the first entry, so the row for none has to stay at the
    // front.
    return kEntries.front();
}

} // namespace

namespace JobGroupTypes {

QString displayWord(JobGroupType type)
{
    return QString::fromUtf16(entryOf(type).word);
}

JobGroupType fromDisplayWord(const QString &word)
{
    for (const Entry &entry : kEntries) {
        // The comparison is exact, including case: "copy" gives none, "Copy" gives copy.
        if (entry.type != JobGroupType::none && word == QString::fromUtf16(entry.word))
            return entry.type;
    }
    return JobGroupType::none;
}

QString toString(JobGroupType type)
{
    return u"JobGroupType."_s + QString::fromUtf16(entryOf(type).name);
}

bool showProgress(const QString &word)
{
    return word == u"Copy"_s || word == u"Move"_s || word == u"Download"_s || word == u"Upload"_s || word == u"Sync"_s;
}

} // namespace JobGroupTypes
