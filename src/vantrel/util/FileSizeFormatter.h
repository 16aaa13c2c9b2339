#pragma once

#include <QString>

// The size texts of the application, on base 1024 with the units B, KB, MB, GB and TB. Counts of
// 1024 TB and more stay in TB ("2048 TB"): the list of units ends there.
class FileSizeFormatter
{
public:
    FileSizeFormatter() = delete;

    // The one size text of files and transfers: "0 B" below one byte, the count itself for a negative
    // value ("-1", no unit: rclone's "unknown"), whole numbers for B and KB ("1536" gives "2 KB",
    // halves round up), at most one decimal from MB on ("1.5 MB"). The decimal separator is a point.
    static QString readableFileSize(double bytes);

    // The byte counts of the main page's summaries: two decimals always ("512.00 B", "1.50 KB"), except
    // 0, which gives "0 B"; a negative count (no size known) gives "0 B" as well.
    static QString formatBytes(qint64 bytes);
};
