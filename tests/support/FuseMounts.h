#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The FUSE mounts this process sees, read from the kernel's mount table (Linux); for the tests that make
// real rclone mounts on temporary folders and check that the system sees them come and go. The table is
// read here on its own, not with the application's reader: a fault of that one must not make every "no
// mount left" check of the tests pass.
namespace fusemounts {

// The mount points of the FUSE entries ("fuse", "fuseblk" and "fuse.<kind>", such as rclone's "fuse.rclone")
// of a mount table's text in "/proc/self/mountinfo" form (id, parent, device, root, mount point, options,
// optional fields, "-", type, source, super options; a blank, tab, line break or backslash in a path written
// as an octal escape such as \040), in table order.
QStringList fuseMountPointsIn(const QByteArray &mountInfo);
// The FUSE mount points of /proc/self/mountinfo now; none when it cannot be read.
QStringList fuseMountPoints();
bool isFuseMounted(const QString &point);
// Lazily unmounts (fusermount3, else fusermount, "-u -z") every FUSE mount at or below the folder: what a
// failed test left behind. Waits at most 10 seconds for each.
void unmountBelow(const QString &folder);

// Unmounts every FUSE mount at or below the folder when it goes (unmountBelow), however the test ends:
// a failed QVERIFY or QTRY returns from the test function (or only from a helper), and a mount left
// behind would outlive the rclone that serves it as a dead folder.
class UnmountGuard
{
public:
    explicit UnmountGuard(QString folder)
        : m_folder(std::move(folder))
    {
    }
    ~UnmountGuard() { unmountBelow(m_folder); }
    UnmountGuard(const UnmountGuard &) = delete;
    UnmountGuard &operator=(const UnmountGuard &) = delete;

private:
    QString m_folder;
};

// A program whose working folder lies inside a folder (a shell or a file manager left open in a mount), so
// that the folder is busy; ended when it goes.
class ProgramInside
{
public:
    explicit ProgramInside(const QString &folder);
    ~ProgramInside();
    ProgramInside(const ProgramInside &) = delete;
    ProgramInside &operator=(const ProgramInside &) = delete;
    bool started() const { return m_program.state() == QProcess::Running; }

private:
    QProcess m_program;
};

} // namespace fusemounts
