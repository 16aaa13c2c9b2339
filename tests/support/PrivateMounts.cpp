/*
 * Gives the calling thread its own view of the mounted file systems, for mounts the rest of the
 * machine does not see. enter() has to succeed first, as the mounting methods refuse without it.
 * Each successful mount is noted in m_mounted, which release() works through backwards. The
 * methods that return a string give an empty one on success and otherwise the reason; off Linux
 * they give only a reason.
 */
#include "support/PrivateMounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

using namespace Qt::Literals::StringLiterals;

#ifdef Q_OS_LINUX
namespace {

// Reads errno, so it has to come straight after the call that failed.
QString privateMountsError(const QString &what)
{
    return what + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace
#endif

PrivateMounts::~PrivateMounts()
{
    release();
}

QString PrivateMounts::enter()
{
#ifdef Q_OS_LINUX
    if (m_entered)
        return {};
    if (::unshare(CLONE_NEWNS) != 0)
        return privateMountsError(u"cannot enter a mount namespace of its own (unshare)"_s);
    // Nothing mounted from now on reaches the namespace of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return privateMountsError(u"cannot make the mounts private"_s);
    // Set only when both steps worked: while mounts could still spread to the machine, the other
    // methods must go on refusing.
    m_entered = true;
    return {};
#else
    return u"mount namespaces are a Linux facility"_s;
#endif
}

QString PrivateMounts::bindReadOnly(const QString &source, const QString &target)
{
#ifdef Q_OS_LINUX
    if (!m_entered)
        return u"no mount namespace of its own"_s;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // Not recursive: the mounts below the source stay out, so only one file system is shown.
    if (::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0)
        return privateMountsError(u"cannot bind "_s + source);
    m_mounted.append(target);
    // A bind takes no read-only flag when it is made, so a second call remounts it with one.
    if (::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        // The message is made before umount2(), which could overwrite errno. The writable bind is
        // then taken away and forgotten, so a failure leaves nothing mounted.
        const QString why = privateMountsError(u"cannot make the bind of "_s + source + u" read-only"_s);
        ::umount2(to.constData(), MNT_DETACH);
        m_mounted.removeLast();
        return why;
    }
    return {};
#else
    Q_UNUSED(source)
    Q_UNUSED(target)
    return u"mount namespaces are a Linux facility"_s;
#endif
}

QString PrivateMounts::mountProc(const QString &target)
{
#ifdef Q_OS_LINUX
    if (!m_entered)
        return u"no mount namespace of its own"_s;
    if (::mount("proc", QFile::encodeName(target).constData(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return privateMountsError(u"cannot mount a procfs"_s);
    m_mounted.append(target);
    return {};
#else
    Q_UNUSED(target)
    return u"mount namespaces are a Linux facility"_s;
#endif
}

QString PrivateMounts::mountTmpfs(const QString &target, qint64 bytes)
{
#ifdef Q_OS_LINUX
    if (!m_entered)
        return u"no mount namespace of its own"_s;
    // For 1048576 bytes this gives "size=1048576,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(target).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0)
        return privateMountsError(u"cannot mount a tmpfs"_s);
    m_mounted.append(target);
    return {};
#else
    Q_UNUSED(target)
    Q_UNUSED(bytes)
    return u"mount namespaces are a Linux facility"_s;
#endif
}

void PrivateMounts::release()
{
#ifdef Q_OS_LINUX
    // Last mounted goes first, since a later mount may lie inside an earlier one. MNT_DETACH takes
    // a mount out of the tree even while it is in use. The thread stays in its namespace, so more
    // can be mounted afterwards without another enter().
    while (!m_mounted.isEmpty())
        ::umount2(QFile::encodeName(m_mounted.takeLast()).constData(), MNT_DETACH);
#endif
}
