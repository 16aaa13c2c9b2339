#pragma once

#include "model/ConnectionInfo.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// A saved job's --bwlimit. rclone's remote control keeps one bandwidth limit for all the transfers of a
// process and takes no limit from a job's own options, so the job's limit is set as rclone's limit
// ("core/bwlimit") while the job runs: transfers running at that time share it. When the last job with a
// limit on a connection ends, the limit rclone had before the first of them comes back; while several
// run, the one started last applies. A hold is given back only once what it limits has ended; a run that
// goes on past this process keeps its limit in rclone, and whoever follows it on takes the hold over.
// Process-wide, made on first use, never destroyed. UI thread only.
class JobBandwidth
{
public:
    static JobBandwidth &instance();

    // The hold to release when the job ends; none, with the error, when rclone refused the limit (the job
    // should not run with its limit ignored).
    struct HoldAnswer
    {
        std::optional<quint64> id;
        QString error;
    };
    // Sets the rate (as rclone reads --bwlimit, "1M", "off", a timetable) on the connection (none: the
    // selected one).
    QCoro::Task<HoldAnswer> hold(std::optional<ConnectionInfo> connection, QString rate);
    // Ends a hold: the limit of the hold started last on that connection applies, else the one from before.
    QCoro::Task<> release(quint64 holdId);

    // A hold's limit and the one rclone had before the first hold of its connection.
    struct Held
    {
        QString rate;
        QString before;
    };
    std::optional<Held> held(quint64 holdId) const;
    // Takes over a hold that another process (or an earlier run of this one) made and left in force: rclone
    // already applies rate; before comes back when the last hold of the connection ends. Nothing is asked.
    quint64 adopt(std::optional<ConnectionInfo> connection, Held held);

    // Seen by tests: each case starts with no holds; the application keeps them for the whole process.
    // Forgets every hold.
    void reset();

private:
    struct BandwidthHold
    {
        quint64 id = 0;
        QString rate;
    };
    // The holds of one connection, oldest first, and the limit rclone had before the first.
    struct ConnectionLimits
    {
        std::optional<ConnectionInfo> connection;
        QString before;
        QList<BandwidthHold> holds;
    };

    JobBandwidth() = default;
    quint64 addHold(const std::optional<ConnectionInfo> &connection, const QString &before, const QString &rate);

    QHash<QString, ConnectionLimits> m_limits;
    quint64 m_lastHoldId = 0;
};
