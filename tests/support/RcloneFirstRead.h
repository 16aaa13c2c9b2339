#pragma once

#include "controller/connection/EmbeddedRcloneManager.h"
#include "controller/rc/ApiRequest.h"
#include "model/RcTarget.h"
#include "support/RunTask.h"

#include <QString>

// rclone 1.60 reads its configuration file at the first call that needs it, and two calls that come first
// together may both read it: a remote that one of them makes meanwhile can be lost again ("couldn't find type
// field in config"). The application's own first calls after a start only read the configuration; a remote is
// made later, by the user. A test that makes one as soon as its rclone runs, beside the connection's own first
// reads, has rclone read its configuration once, alone, first. True when rclone answered.
inline bool readRcloneConfigurationAlone(const EmbeddedRcloneManager &manager, const QString &rcPassword)
{
    RcTarget alone;
    alone.address = QStringLiteral("http://127.0.0.1:") + QString::number(manager.port());
    alone.credential = (EmbeddedRcloneManager::rcUserName + u':' + rcPassword).toUtf8().toBase64();
    const std::optional<ApiResponse> answer
        = runTask(ApiRequest::post(alone, QStringLiteral("config/listremotes"), {}), 30000);
    return answer && answer->ok();
}
