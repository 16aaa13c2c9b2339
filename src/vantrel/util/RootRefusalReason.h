#pragma once

#include "util/RemotePath.h"

#include <QString>

// The root rule's reason (rootRefusal), as whatever refuses by it gives it: "it is the root of the remote",
// "it lies above the root of the remote", or that where it leads cannot be told; empty for none.
inline QString rootRefusalReason(RootRefusal refusal)
{
    switch (refusal) {
    case RootRefusal::root:
        return QStringLiteral("it is the root of the remote");
    case RootRefusal::aboveRoot:
        return QStringLiteral("it lies above the root of the remote");
    case RootRefusal::unresolved:
        return QStringLiteral("it leads through /proc or a loop of links, where it may be the root of the remote");
    case RootRefusal::none:
        break;
    }
    return {};
}
