#include "controller/compare/CompareRetrievingNotifier.h"

CompareRetrievingNotifier &CompareRetrievingNotifier::instance()
{
    static CompareRetrievingNotifier notifier;
    return notifier;
}

void CompareRetrievingNotifier::addFileCount(qint64 count)
{
    // Every answer publishes, even one that adds nothing: listeners learn that a side has answered.
    m_state += count;
    Q_EMIT changed();
}

void CompareRetrievingNotifier::clearValue()
{
    m_state = 0;
    Q_EMIT changed();
}
