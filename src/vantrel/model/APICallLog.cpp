/*
 * Maps each outcome to a fixed text that does not depend on the interface language; a value
 * outside the enumeration gives a null string.
 */
#include "model/APICallLog.h"

using namespace Qt::Literals::StringLiterals;

QString operationStatusText(OperationStatus status)
{
    switch (status) {
    case OperationStatus::success:
        return u"OperationStatus.success"_s;
    case OperationStatus::failed:
        return u"OperationStatus.failed"_s;
    case OperationStatus::exception:
        return u"OperationStatus.exception"_s;
    case OperationStatus::started:
        return u"OperationStatus.started"_s;
    }
    return {};
}
