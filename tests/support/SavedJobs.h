#pragma once

#include "db/Job.h"
#include "model/JobConfig.h"
#include "support/RunTask.h"

#include <QString>

// Saved jobs the tests run against a real rclone.
namespace savedjobs {

// A saved Copy of the folder "src" to "dst" on one remote, limited by its own flags to the bandwidth `limit`
// ("64k", "1M"), for the connection named (none when empty). Its id is set: -1 when the save failed.
inline Job limitedCopy(const QString &fs, const QString &limit, const QString &connectionName = {})
{
    using namespace Qt::Literals::StringLiterals;
    JobConfig config;
    config.customFlags = u"--bwlimit "_s + limit;
    Job job;
    job.set(Job::title, u"Limited copy"_s);
    job.set(Job::type, 9);
    job.set(Job::srcRemote, fs);
    job.set(Job::srcPath, u"src"_s);
    job.set(Job::dstRemote, fs);
    job.set(Job::dstPath, u"dst"_s);
    job.set(Job::configJson, config.toText());
    if (!connectionName.isEmpty())
        job.set(Job::connectionName, connectionName);
    job.set(Job::id, runTask(Job::insert(job))->valueOr(-1));
    return job;
}

} // namespace savedjobs
