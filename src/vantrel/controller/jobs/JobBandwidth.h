#pragma once

#include "model/ConnectionInfo.h"

#include <QHash>
#include <QList>
#include <QString>

#include <coroutine>
#include <deque>
#include <optional>

#include <qcoro/qcorotask.h>

// A saved job's --bwlimit. rclone's remote control keeps one bandwidth limit for all the transfers of a
// process and takes no limit from a job's own options, so the job's limit is set as rclone's limit
// ("core/bwlimit") while the job runs: transfers running at that time share it. When the last job with a
// limit on a connection ends, the limit rclone had before the first of them comes back; while several
// run, the one started last applies. A hold is given back only once what it limits has ended; a run that
// goes on past this process keeps its limit in rclone, and whoever follows it on takes the hold over.
// A hold or a release changes the holds at once, when it is asked for; the requests to rclone follow one at a
// time per connection, in the order asked, each sending the limit the holds call for by then: a release
// that comes while a hold waits for rclone finds that hold, and the limit from before is only ever read
// from rclone before the first hold's limit is set.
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
    // Gives rclone's limit back to rate, the limit of its own that this process knows nothing holds any more
    // (one left by a process that ended without giving it back): sent now when no hold of this process is
    // in force on the connection, else it becomes the limit that comes back after the last of them.
    QCoro::Task<> giveBack(std::optional<ConnectionInfo> connection, QString rate);

    // Seen by tests: each case starts with no holds; the application keeps them for the whole process.
    // Forgets every hold.
    void reset();

private:
    struct BandwidthHold
    {
        quint64 id = 0;
        QString rate;
    };
    // The holds of one connection, oldest first, and the limit rclone had before the first (none until rclone
    // has told it). turns: the requests waiting for the one on its way; busy: one is on its way.
    struct ConnectionLimits
    {
        std::optional<ConnectionInfo> connection;
        std::optional<QString> before;
        QList<BandwidthHold> holds;
        bool busy = false;
        std::deque<std::coroutine_handle<>> turns;
    };
    // Suspends a request until the ones asked before it on its connection have come back.
    struct Turn
    {
        JobBandwidth *bandwidth;
        QString key;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept { }
    };

    JobBandwidth() = default;
    ConnectionLimits &limitsOf(const std::optional<ConnectionInfo> &connection);
    // Hands the connection to the next request waiting, or forgets its entry once nothing holds or waits.
    void endTurn(const QString &key);
    // The limit the holds call for now: the newest hold's, else the one from before.
    static std::optional<QString> wanted(const ConnectionLimits &limits);

    QHash<QString, ConnectionLimits> m_limits;
    quint64 m_lastHoldId = 0;
    // Bumped by reset(): requests of an earlier case leave the holds alone.
    quint64 m_generation = 0;
};
