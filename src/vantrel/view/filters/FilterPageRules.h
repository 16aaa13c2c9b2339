#pragma once

#include "model/JobConfig.h"

#include <QString>

#include <optional>

class AppLocalizations;

// The rules of the filter page apart from its widgets: the limits' texts as rclone reads them, and the
// preset text. Plain functions.
namespace filterpagerules {

enum class FilterLimit { maxSize, maxAge, maxDepth };

struct FilterLimitError
{
    FilterLimit limit = FilterLimit::maxSize;
    QString text;

    bool operator==(const FilterLimitError &) const = default;
};

// The first switched-on limit whose text rclone would refuse (size, then age, then depth): the size is
// megabytes (the runner sends it with "M"), the age one of rclone's durations, the depth a whole number.
// A limit that is off is not tested: its text is kept as typed and does not apply.
std::optional<FilterLimitError> validateLimits(const JobConfig &config);

// The message that names the refused limit and shows its text, in the catalogue's language.
QString limitErrorText(const FilterLimitError &error, const AppLocalizations *l10n);

// The preset text of the filter keys of config: compact, keys in their fixed order.
QString filterPresetJson(const JobConfig &config);
// Reads a preset text's filter keys into config (a missing key gives an empty text, false or an empty
// list). False, and config unchanged, for a text that is not a JSON object or holds a value of the wrong
// kind.
bool readFilterPresetJson(const QString &text, JobConfig &config);

} // namespace filterpagerules
