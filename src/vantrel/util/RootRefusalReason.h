#pragma once

#include "util/RemotePath.h"

#include <QString>

// The root rule's reason (rootRefusal), as whatever refuses by it gives it: "it is the root of the remote",
// "it lies above the root of the remote"; empty for none.
inline QString rootRefusalReason(RootRefusal refusal)
{
    switch (refusal) {
    case RootRefusal::root:
        return QStringLiteral("it is the root of the remote");
    case RootRefusal::aboveRoot:
        return QStringLiteral("it lies above the root of the remote");
    case RootRefusal::none:
        break;
    }
    return {};
}
