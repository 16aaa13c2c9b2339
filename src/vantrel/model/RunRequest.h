#pragma once

#include "model/ConnectionInfo.h"
#include "model/JobGroupType.h"
#include "model/RcFailure.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What one run sent to rclone, kept once the run's gates had let it go: the endpoint and the request as
// sent (the places, "_config", "_filter" and the other options), the connection it went to, the limit it
// held while it ran, and how it was followed (the folders listed again when it ended, its group's texts).
// A retry sends this again as it is, to that connection, rather than a request rebuilt from what a view
// shows, which would lose the options and filters that kept files. A plain value.
struct RunRequest
{
    QString endpoint;
    QJsonObject body;
    // How the API call log and a refusal name the request.
    RcCall call = RcCall::copyFile;
    QString operation;
    QString jobGroupText;
    // None when no connection was selected when the request went.
    std::optional<ConnectionInfo> connection;
    // The run's --bwlimit, held as rclone's limit while it ran.
    std::optional<QString> bandwidthLimit;
    // A folder move that removed its emptied source folder once it had ended.
    bool removesEmptiedSource = false;

    // As the first run was followed.
    QStringList refresh;
    JobGroupType type = JobGroupType::none;
    QString source;
    QString dstRemote;
    QString srcPath;
    bool isDirectory = false;
    bool visible = true;
    QString jobName;
};
