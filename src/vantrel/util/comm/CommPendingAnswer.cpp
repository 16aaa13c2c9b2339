/*
 * Turns an answer, a failure or a time-out into one finished signal; whichever calls complete()
 * first wins and later calls do nothing.
 */
#include "util/comm/CommPendingAnswer.h"

CommPendingAnswer::CommPendingAnswer(qint64 timeoutMs, const QString &timeoutError, QObject *parent)
    : QObject(parent)
{
    m_timer = Clock::instance().singleShot(timeoutMs, this, [this, timeoutError] {
        // The timer has fired, so complete() has nothing to cancel.
        m_timer = 0;
        complete(CommResponse::failure(timeoutError));
    });
}

void CommPendingAnswer::complete(const CommResponse &response)
{
    if (m_done)
        return;
    m_done = true;
    if (m_timer)
        Clock::instance().cancel(m_timer);
    Q_EMIT finished(response);
}
