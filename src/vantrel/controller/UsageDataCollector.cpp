// Placeholder until the collector lands.
#include "controller/UsageDataCollector.h"

UsageDataCollector &UsageDataCollector::instance()
{
    static auto *collector = new UsageDataCollector;
    return *collector;
}

UsageDataCollector::UsageDataCollector() = default;

void UsageDataCollector::logEvent(const QString &, const QVariantMap &) { }
