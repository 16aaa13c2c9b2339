/*
 * Gives error kinds and whole errors a text form; ICloudError::toString takes the kind's name from
 * errorTypeName and adds the message.
 */
#include "lumafold/ICloudResult.h"

using namespace Qt::StringLiterals;

namespace lumafold {

QString errorTypeName(ICloudErrorType type)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when one is added. Until then such a value is named "unknown".
    switch (type) {
    case ICloudErrorType::invalidCredentials:
        return u"invalidCredentials"_s;
    case ICloudErrorType::accountLocked:
        return u"accountLocked"_s;
    case ICloudErrorType::rateLimited:
        return u"rateLimited"_s;
    case ICloudErrorType::serviceUnavailable:
        return u"serviceUnavailable"_s;
    case ICloudErrorType::sessionExpired:
        return u"sessionExpired"_s;
    case ICloudErrorType::networkError:
        return u"networkError"_s;
    case ICloudErrorType::indexingNotReady:
        return u"indexingNotReady"_s;
    case ICloudErrorType::domainRedirect:
        return u"domainRedirect"_s;
    case ICloudErrorType::accessDenied:
        return u"accessDenied"_s;
    case ICloudErrorType::unknown:
        break;
    }
    return u"unknown"_s;
}

QString ICloudError::toString() const
{
    return u"ICloudError(ICloudErrorType."_s + errorTypeName(kind) + u": "_s + message + u")"_s;
}

} // namespace lumafold
