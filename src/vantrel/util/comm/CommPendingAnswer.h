#pragma once

#include "util/Clock.h"

#include <QObject>
#include <QString>

// The outcome of a question on the comm link: the answer's text, or why there is none.
struct CommResponse
{
    QString text;
    QString error;

    bool ok() const { return error.isEmpty(); }
    static CommResponse answer(const QString &text) { return { text, {} }; }
    static CommResponse failure(const QString &error) { return { {}, error }; }
};

// One question waiting for its answer. It completes exactly once: with the answer, with the
// failure of its connection, or when its time runs out (on the Clock). The waiter deletes it once
// it has heard the answer: QCoro delivers the signal queued, with this object as the context, and a
// deferred delete that ran first (QTest::qWait and nested loops flush those alone) would drop the
// wake-up and leave the waiter hanging.
class CommPendingAnswer : public QObject
{
    Q_OBJECT

public:
    CommPendingAnswer(qint64 timeoutMs, const QString &timeoutError, QObject *parent);

    void complete(const CommResponse &response);
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void finished(const CommResponse &response);

private:
    bool m_done = false;
    Clock::TimerId m_timer = 0;
};
