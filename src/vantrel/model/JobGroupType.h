#pragma once

#include <QString>

// The kind of a job group. Each value has a display word: what the transfer tab shows, what the API
// call log records and what a saved group stores.
enum class JobGroupType { none, copy, move, download, delete_, sync, newFolder, rename, upload };

namespace JobGroupTypes {

// The display word ("Copy", "New Folder", ...); none has a word of its own ("None").
QString displayWord(JobGroupType type);
// The value whose display word is the text; a word that matches none gives none.
JobGroupType fromDisplayWord(const QString &word);
// "JobGroupType." followed by the value's name.
QString toString(JobGroupType type);
// Whether the transfer tab shows percentage, time left and speed for a group of this word.
bool showProgress(const QString &word);

} // namespace JobGroupTypes
