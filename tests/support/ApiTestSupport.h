#pragma once

#include "controller/connection/ConnectionController.h"
#include "controller/rc/APICallLogNotifier.h"
#include "model/ConnectionInfo.h"
#include "util/AppLog.h"

#include <QString>
#include <QStringList>

// Selects a connection to a test server ("http://127.0.0.1:PORT/" as the fixtures give it).
inline void selectConnection(const QString &address, const QString &user = {}, const QString &password = {},
                             bool useAccount = true, bool disableSSLVerification = false)
{
    ConnectionInfo info;
    info.displayName = QStringLiteral("Test");
    QString base = address;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    info.remoteAddress = base;
    info.userName = user;
    info.password = password;
    info.useAccount = useAccount;
    info.disableSSLVerification = disableSSLVerification;
    ConnectionController::instance().setSelectedConnectionOnly(info);
}

// Every text the application log and the API call log hold, for searches.
inline QStringList allLogTexts()
{
    QStringList texts;
    for (const AppLogEntry &entry : AppLogger::instance().entries())
        texts << entry.message;
    for (const APICallLog &entry : APICallLogNotifier::instance().state())
        texts << entry.jobGroupType + QLatin1Char(' ') + entry.details;
    return texts;
}

// Empties both logs.
inline void clearLogs()
{
    AppLogger::instance().clear();
    APICallLogNotifier::instance().clearLogs();
}
