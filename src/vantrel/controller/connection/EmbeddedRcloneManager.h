#pragma once

#include "controller/connection/ConnectionUi.h"
#include "controller/rc/RcloneConfigRefusal.h"
#include "model/ConnectionInfo.h"
#include "model/RcTarget.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class ProcessEndWatcher;
class RcloneOutput;
class QSettings;

// The outcome of starting the embedded rclone: whether it runs, and a message for the user.
struct RcloneStartResponse
{
    bool success = false;
    QString message;
};

// The rclone start settings as the preference store holds them.
struct RcloneSettings
{
    bool logEnabled = false;
    QString logFilePath;
    QString logLevel;
    QString globalFlags;
    QString configPath;
    QString rclonePath;
};

RcloneSettings loadRcloneSettings(QSettings &preferences);

// Why the rclone program could not be run at all (as opposed to run and not answering), with the places
// it was looked for, so that the user learns what to install or set.
struct RcloneProgramProblem
{
    enum class Kind { none, missing, notExecutable };
    Kind kind = Kind::none;
    // The program that was to run.
    QString executable;
    // The configured location (empty when none is set), rclone beside the application, and the folders of
    // the search path.
    QString configuredPath;
    QString besideApplication;
    QStringList searchPath;

    bool operator==(const RcloneProgramProblem &) const = default;
};

// Finds, adopts, starts, restarts, self-updates and ends the embedded rclone: an `rclone rcd` on the
// loopback address that outlives the application. Made on first use, never destroyed; UI thread only.
// Callers run one operation at a time (start order, restart and self-update behind a modal dialog);
// kill() and cancelStart() may come at any moment, also in the middle of a start, which then gives up.
// While an rclone is in use, its end is noticed: the connection is marked lost and rclone restarted.
class EmbeddedRcloneManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int basePort = 5582;
    static inline const QString rcUserName = QStringLiteral("vantrel");

    static EmbeddedRcloneManager &instance();
    // A manager of its own, as a second window process has; the application uses instance().
    explicit EmbeddedRcloneManager(QObject *parent = nullptr);

    QCoro::Task<RcloneStartResponse> start(QString configPath, QString globalFlags, QString logFilePath,
                                           QString rclonePath, bool logEnabled = false, QString logLevel = {});
    QCoro::Task<RcloneStartResponse> restart(bool logEnabled, QString logFilePath, QString logLevel,
                                             QString globalFlags, QString configPath, QString rclonePath);
    QCoro::Task<int> selfUpdate(QString rclonePath);
    // Ends the rclone this manager started or adopted, or the one a start under way has launched;
    // never another process. A start under way gives up. What that rclone has mounted is unmounted first.
    QCoro::Task<> kill();
    // Ends the process of the last start; used by a start that failed.
    QCoro::Task<> stop();
    // Makes a start under way give up and ends the rclone it has launched and not yet handed over
    // (nothing could adopt it later); an rclone already in use stays. For a window that closes.
    QCoro::Task<> cancelStart();
    bool isStarting() const { return m_starting > 0; }
    // Why the last start could not run the rclone program at all; kind none after any other outcome.
    const RcloneProgramProblem &programProblem() const { return m_programProblem; }
    // Seen by tests: the note alone, to tell it is absent where the start's message could end with other text.
    // After a start that succeeded with a configured location that names no file: which program runs
    // instead, as the user reads it (the start's message ends with it); empty otherwise.
    QString locationNote() const { return m_locationNote; }
    // The cause, the places looked at and the remedy, as the user reads them.
    static QString programProblemText(const AppLocalizations &l10n, const RcloneProgramProblem &problem);
    // rclone's refusal of its configuration file, from what the rclone this manager launched last wrote (its
    // error output, or its log file while logging is on); none when it wrote none, or the rclone in use was
    // adopted. rclone runs with such a file until the first call that needs it, and then ends.
    std::optional<RcloneConfigRefusal> configRefusal() const;
    // Where the lines of an rclone's error output that this manager reads (rclone's refusal of its
    // configuration, a port it could not take) are kept, with every secret rclone was given replaced:
    // readable by the owner only, emptied at each launch. The whole output, which at rclone's DEBUG level
    // echoes the login and the environment's secrets, passes through RcloneOutput: redacted into the log file
    // rclone was told to write, and its last RcloneOutput::tailBytes kept in memory; no other file holds it.
    static QString errorOutputPath();
    QCoro::Task<bool> checkCurrentRcloneProcess();
    QCoro::Task<int> getAvailablePort();

    static QCoro::Task<QString> getRcloneExecutablePath(QString savedPath);
    // The saved path when a file is there, else rclone beside the application (on Linux, else on
    // the search path); the path beside the application when nothing is found.
    static QString resolveRcloneExecutablePath(const QString &savedPath);
    // Where rclone is looked for beside the application.
    static QString besideApplicationPath();

    int port() const { return m_port; }
    // The process id of the rclone in use (started or adopted) or being started; 0 when none.
    qint64 processId() const { return m_pid; }
    QString rcloneExecutablePath() const { return m_executablePath; }

    // The internal connection of the rclone in use: "Embedded Rclone" at the loopback port with the
    // remote-control login, and this machine's system until rclone reports its own.
    QCoro::Task<ConnectionInfo> internalConnectionInfo();
    // The remote-control password: made at random on first need, kept in the secure storage; made anew for an
    // rclone started beside another user account's listener on the stored port.
    QCoro::Task<QString> rcPassword();

    // Command-line pieces, kept apart for their tests.
    static QStringList baseArguments(int port, const QString &configPath, bool logEnabled, const QString &logLevel,
                                     const QString &logFilePath);
    static QStringList splitGlobalFlags(const QString &globalFlags);

    // Seams. The self-update command (elevated PowerShell on Windows, rclone itself elsewhere).
    using SelfUpdateRunner = std::function<QCoro::Task<int>(QString executable)>;
    // Seen by tests: a recording self-update in place of the real one, which would replace the installed rclone.
    void setSelfUpdateRunner(SelfUpdateRunner runner) { m_selfUpdateRunner = std::move(runner); }
    // Seen by tests: a shorter wait for a stand-in program that never answers.
    // How long a started rclone has to answer (10 s).
    void setStartTimeoutMs(int msecs) { m_startTimeoutMs = msecs; }
    // Seen by tests: ports clear of the application's own and of the other cases running at once.
    // The first port a start tries (basePort); tests keep clear of the application's own.
    void setFirstPort(int port) { m_firstPort = port; }
    // The start's outcomes told to the user; their texts come from the installed ConnectionUi, English without one.
    using Message = RcloneStartMessage;
    // Whether this process brings the rclone back when it ends by itself (the main window's does). An
    // extra window uses the main window's rclone: when it ends, the extra window waits for the main
    // window's new one and takes it up, instead of starting a second rclone beside it.
    void setRestartsAfterEnd(bool restarts) { m_restartsAfterEnd = restarts; }
    // Seen by tests: the fallback remembered in the case's temporary store, not the user's.
    // Where the fallback an rclone needed is remembered; the application's preference store by default.
    void setPreferenceStore(QSettings *store) { m_preferences = store; }
    // Seen by tests: taking the chosen port in the moment before launch, a race the application cannot stage.
    // Called with the chosen port just before each attempt launches rclone (for tests: another program
    // may take the port in that moment).
    void setBeforeLaunch(std::function<void(int port)> hook) { m_beforeLaunch = std::move(hook); }

Q_SIGNALS:
    // An rclone process has been launched (one per attempt of a start).
    void launched(qint64 pid);
    // The rclone in use ended by itself; a restart follows.
    void processEnded(qint64 pid);
    // The restart after such an end failed (or, in an extra window, no new rclone came); the message says why.
    void restartAfterEndFailed(QString message);

private:
    // Fallback command lines, in the order they are tried.
    enum class Fallback { none = 0, withoutDirectoryMarkers = 1, withoutGlobalFlags = 2 };

    QCoro::Task<RcloneStartResponse> _start();
    QCoro::Task<RcloneStartResponse> executeEmbeddedRclone();
    // How one attempt ended: rclone answered; it ran and did not answer (its flags may be at fault); it
    // could not listen on the port, which another program took after it was chosen (the flags are not at
    // fault); or the program could not be run at all.
    enum class AttemptOutcome { answered, notAnswered, portTaken, notLaunched };
    QCoro::Task<AttemptOutcome> _tryStartProcess(QString executable, QStringList arguments, int port,
                                                 QProcessEnvironment environment);
    RcloneStartResponse stoppedStart(int port) const;
    // The first port from this one upward that no program listens on; -1 when there is none.
    static QCoro::Task<int> availablePortFrom(int first);
    bool stopRequestedSince(quint64 generation) const { return generation != m_stopGeneration; }
    QCoro::Task<> endProcess();
    // Asks the rclone in use to unmount everything it has mounted (a few seconds at most).
    QCoro::Task<> unmountAll();
    // The remote-control target of the rclone in use, with the login it was identified with: that of the
    // internal connection once the connection controller trusts it, else this manager's own, sent only to a
    // listener that identifies itself as that very process. None when neither is at hand.
    QCoro::Task<std::optional<RcTarget>> ownTarget();
    void use(int port, qint64 pid, const QString &userName, const QString &password);
    void forget();
    void onProcessEnded(qint64 pid);
    QCoro::Task<> restartAfterEnd(qint64 pid);
    QCoro::Task<> adoptAgainAfterEnd(qint64 pid);
    QSettings &preferences() const;
    QString fallbackFingerprint() const;
    Fallback rememberedFallback() const;
    void rememberFallback(Fallback fallback);
    QCoro::Task<QString> workingDirectoryFor(QString executable);
    QCoro::Task<> registerInternalConnection();
    // Whether another user account holds the listener on the stored internal connection's port.
    bool storedPortHeldByOtherAccount() const;
    QCoro::Task<> renewRcPassword();
    void removeLogFile() const;
    // Where the error output and the log of the rclone about to be launched with these arguments and this
    // environment go: the path rclone is given for its error output (the arguments are changed to name it as
    // the log file too); empty when none can be made, and the output is then dropped.
    QString openErrorCapture(QStringList &arguments, const QProcessEnvironment &environment);
    // rclone's environment: the application's, with the remote-control login and the configuration password.
    QProcessEnvironment rcloneEnvironment(const QString &rcPass) const;
    // What the rclone of the last launch has written to its error output (its last part), after refreshing
    // the kept lines in errorOutputPath().
    QByteArray capturedErrors() const;
    QString message(Message message, int port) const;

    int m_port = -1;
    qint64 m_pid = 0;
    // The login the rclone in use answered to when it was identified.
    QString m_userName;
    QString m_password;
    // The process an attempt has launched and that has not answered yet.
    qint64 m_launchingPid = 0;
    // Counts kill(), stop() and cancelStart(): a start that sees it change was stopped.
    quint64 m_stopGeneration = 0;
    // Counts the stops that come from outside (kill(), cancelStart()), not from a restart's own.
    quint64 m_outsideStops = 0;
    int m_starting = 0;
    ProcessEndWatcher *m_watcher = nullptr;
    qint64 m_lastRestartAfterEndMs = 0;
    bool m_restartsAfterEnd = true;
    QString m_restartFailure;
    RcloneProgramProblem m_programProblem;
    QString m_locationNote;
    // The rclone of the last launch writes its error output and its log through m_output.
    bool m_capturesErrors = false;
    RcloneOutput *m_output = nullptr;
    QSettings *m_preferences = nullptr;
    bool m_logEnabled = false;
    QString m_logFilePath;
    QString m_logLevel;
    QString m_globalFlags;
    QString m_configPath;
    QString m_rclonePath;
    QString m_executablePath;
    QString m_rcPassword;
    int m_startTimeoutMs = 10000;
    int m_firstPort = basePort;
    SelfUpdateRunner m_selfUpdateRunner;
    std::function<void(int)> m_beforeLaunch;
};
