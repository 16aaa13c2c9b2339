#pragma once

#include <QObject>

// The number of files the two compared sides hold in total, as the comparison's listings count them; the
// progress display sets the entries seen so far against it. Every comparison start clears it.
// Process-wide, made on first use, never destroyed. UI thread only.
class CompareRetrievingNotifier : public QObject
{
    Q_OBJECT

public:
    static CompareRetrievingNotifier &instance();

    qint64 state() const { return m_state; }
    void addFileCount(qint64 count);
    void clearValue();

Q_SIGNALS:
    void changed();

private:
    CompareRetrievingNotifier() = default;

    qint64 m_state = 0;
};
