#include "platform/ThreadScheduling.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

class tst_ThreadScheduling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The UI thread's short turns stay its own: a thread or a process (rclone, a tool) it starts afterwards runs
    // with the system's ordinary turn, and the niceness it was started with is kept.
    void shortTurnsStayWithTheAskingThread()
    {
        const long tid = syscall(SYS_gettid);
        const std::int64_t ordinary = threadscheduling::turnNs();
        QVERIFY(ordinary >= 0);
        // A niceness of its own, higher than the one it was started with (a lower one needs privileges).
        errno = 0;
        const int startedWith = getpriority(PRIO_PROCESS, id_t(tid));
        QCOMPARE(errno, 0);
        const int niceness = std::min(startedWith + 3, 19);
        QCOMPARE(setpriority(PRIO_PROCESS, id_t(tid), niceness), 0);
        if (!threadscheduling::askShortTurns())
            QSKIP("this system takes no request for short turns");
        const std::int64_t shortTurn = threadscheduling::turnNs();
        QVERIFY2(shortTurn > 0 && shortTurn < ordinary,
                 qPrintable(QStringLiteral("%1 against %2").arg(shortTurn).arg(ordinary)));
        errno = 0;
        QCOMPARE(getpriority(PRIO_PROCESS, id_t(tid)), niceness);

        std::int64_t threadTurn = -1;
        std::thread([&threadTurn] { threadTurn = threadscheduling::turnNs(); }).join();
        QCOMPARE(threadTurn, ordinary);

        QProcess child;
        child.start(QStringLiteral("sleep"), { QStringLiteral("10") });
        QVERIFY(child.waitForStarted());
        const std::int64_t childTurn = threadscheduling::turnNs(long(child.processId()));
        child.kill();
        child.waitForFinished();
        QCOMPARE(childTurn, ordinary);

        // Asked again (a second window, a test that starts the application twice): still taken.
        QVERIFY(threadscheduling::askShortTurns());
        QCOMPARE(threadscheduling::turnNs(), shortTurn);
    }

    void anUnknownThreadCannotBeRead() { QCOMPARE(threadscheduling::turnNs(0x3fffffff), std::int64_t(-1)); }
};

QTEST_GUILESS_MAIN(tst_ThreadScheduling)
#include "tst_ThreadScheduling.moc"
