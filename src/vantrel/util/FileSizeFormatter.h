#pragma once

#include <QString>

// The byte and speed texts of the application, one function for each text it shows, all on base 1024. The
// file sizes and summaries use the units B, KB, MB, GB and TB; counts of 1024 TB and more stay in TB
// ("2048 TB"): the list of units ends there. The decimal separator is a point in every text.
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

    // The byte counts of the job notices (chat, mail, chat commands): "0 B" below one byte, then two
    // decimals below 10 of a unit ("5.00 B", "1.50 KB"), one below 100 ("15.0 KB"), none from 100 on ("512 B"),
    // up to PB ("4096 PB").
    static QString noticeBytes(qint64 bytes);

    // The live transfer speed of the transfer rows and the folder comparison: two decimals always, in
    // "MB/s" from 1024 * 1024 bytes a second, "kB/s" from 1024, "B/s" below ("1.50 MB/s", "1023.00 B/s");
    // a negative speed shows as "0.00 B/s".
    static QString transferSpeed(double bytesPerSecond);

    // The average speed of a finished run (the job history, the completion mail): the bytes over the seconds
    // as readableFileSize and "/s" ("1.5 MB/s"); "0 B/s" when there are no bytes or no time.
    static QString averageSpeed(qint64 bytes, double seconds);

    // The sizes of the batch monitor and of the batch dry run's transfer figures: whole bytes below 1024
    // ("1023 B", a negative count as it is), one decimal in KB and MB ("1.5 KB"), two in GB from 1024^3 on
    // ("1.00 GB"), the last unit.
    static QString batchBytes(qint64 bytes);

    // The file sizes and totals of the batch dry run's file copy: as batchBytes, but one decimal in GB too
    // ("1.0 GB").
    static QString batchFileSize(qint64 bytes);

    // The cache sizes of the mount form: megabytes with two decimals ("0.50 MB"), gigabytes from 1024 MB on
    // ("1.50 GB").
    static QString mountCacheSize(qint64 bytes);
};
