/*
 * The platform macros settle the answer at build time, so just one of these returns is compiled
 * in.
 */
#include "platform/HostSystem.h"

#include <QSysInfo>

using namespace Qt::Literals::StringLiterals;

QString platform::operatingSystem()
{
#if defined(Q_OS_WIN)
    return u"windows"_s;
#elif defined(Q_OS_MACOS)
    return u"macos"_s;
#elif defined(Q_OS_LINUX)
    return u"linux"_s;
#else
    return QSysInfo::kernelType();
#endif
}
