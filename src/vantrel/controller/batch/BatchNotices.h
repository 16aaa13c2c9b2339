#pragma once

#include "controller/batch/BatchRun.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

// Reports the end of a batch run on the channels the current settings switch on: Telegram, Slack,
// Discord, then the e-mail, one after the other. A failed send is logged and the next channel tried.
// UI thread.
QCoro::Task<> sendBatchJobCompletionNotifications(BatchCompletionNotice notice);

// "hh:mm:ss" of the time between the two, hours not wrapped at 24.
QString batchDurationText(const QDateTime &start, const QDateTime &end);
