/*
 * Runs services without systemd and keeps run records per service: a pid file with the started
 * process and a state file with the starting or stopping phase. The records are changed under
 * TServiceLock. Start spawns the command detached, records the pid and, for a notifying service,
 * waits for READY=1 outside the lock. State derives the state from whether the recorded pid still
 * runs the configured program, then from the phase. Stopped deletes the records once the process
 * is gone.
 */
#include "platform/service/standalone_manager.h"

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/service/detached_start.h"
#include "platform/service/process_identity.h"
#include "platform/service/ready_listener.h"
#include "platform/service/service_files.h"
#include "platform/service/service_lock.h"
#include "platform/service/unit_store.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace findlark {
namespace {

// The state file tells what the pid alone cannot: "starting <pid of the starter>"
// while a start waits for READY=1, "stopping" once SIGTERM was sent.
constexpr std::string_view StartingPhase = "starting ";
// Compared whole after ReadRunFile trims trailing newlines and spaces, so the "stopping\n" that
// RequestStop writes matches it.
constexpr std::string_view StoppingPhase = "stopping";

// How long a service that missed its start deadline gets to end after SIGTERM.
constexpr auto KillGrace = std::chrono::seconds(5);

std::string ReadRunFile(const std::string& path) {
    std::string text;
    try {
        // A missing file and one that raises while being read both give an empty text, which
        // ParsePid turns into 0.
        if (!ReadWholeFile(path, text))
            return {};
    } catch (const Exception&) {
        return {};  // unreadable counts as absent: the service reads as stopped
    }
    // Trimming lets "123\n" parse as a pid and "stopping\n" compare equal to StoppingPhase.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

pid_t ParsePid(std::string_view text) {
    int value = 0;
    // The whole text must be a positive decimal int: "12x", "-1", "0", "" and values beyond the
    // range of int all give 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0)
        return 0;
    return value;
}

pid_t ReadPid(const std::string& name) { return ParsePid(ReadRunFile(PidFilePath(name))); }

// The recorded pid when it still is the service's process, else 0.
pid_t LivePid(const std::string& name, const TServiceConfig& config) {
    const pid_t pid = ReadPid(name);
    // A pid that now belongs to another program reads as 0, because the process must still run the
    // command's first element.
    return pid != 0 && ProcessRunsProgram(pid, config.Command.front()) ? pid : 0;
}

// Signal 0 only probes; EPERM means the process exists but may not be signalled by this one.
bool ProcessExists(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

void WriteRunFile(const std::string& path, const std::string& text) { ReplaceFileAtomically(path, text, 0644); }

// Errors of unlink, such as a file that is already gone, are ignored.
void RemoveRunFiles(const std::string& name) {
    ::unlink(PidFilePath(name).c_str());
    ::unlink(StateFilePath(name).c_str());
}

// The mark carries this process's pid, so State can tell whether the starter is still waiting,
// e.g. "starting 4242".
std::string StartingMark() { return std::string(StartingPhase) + std::to_string(::getpid()); }

// The caller's environment, with our own NOTIFY_SOCKET in place of one the caller
// may have got from its own service manager.
std::vector<std::string> ServiceEnvironment(const std::string& notifySocket) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable = *entry;
        if (!variable.starts_with("NOTIFY_SOCKET="))
            environment.emplace_back(variable);
    }
    // With an empty notifySocket the service gets no NOTIFY_SOCKET at all.
    if (!notifySocket.empty())
        environment.push_back("NOTIFY_SOCKET=" + notifySocket);
    return environment;
}

// SIGTERM, a grace period, then SIGKILL.
void Terminate(pid_t pid, const std::string& program) {
    // When SIGTERM cannot be sent, for example because the process has ended, nothing more is
    // done.
    if (::kill(pid, SIGTERM) != 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + KillGrace;
    // Checks every 50 ms whether the pid still runs the program; once KillGrace of 5 s has passed,
    // SIGKILL is sent without waiting further.
    while (ProcessRunsProgram(pid, program)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

TStandaloneServiceManager::TStandaloneServiceManager(std::chrono::milliseconds startTimeout)
    : FStartTimeout(startTimeout) {}

void TStandaloneServiceManager::SetEnabled(const std::string& name, bool enabled) {
    // The lock is taken here because TServiceManager calls SetEnabled outside its own locked
    // scopes.
    TServiceLock lock(name);
    LinkUnit(name, enabled);
}

pid_t TStandaloneServiceManager::Spawn(const std::string& name, const TServiceConfig& config,
                                       const std::string& notifySocket) {
    try {
        ForceDirectories(LogFolderPath());
    } catch (const Exception&) {
        // The output then goes to /dev/null; the service's own log is elsewhere.
    }
    return StartDetached(config.Command, ServiceEnvironment(notifySocket), ServiceOutputPath(name));
}

void TStandaloneServiceManager::Start(const std::string& name, const TServiceConfig& config) {
    std::unique_ptr<TReadyListener> listener;
    pid_t pid = 0;
    {
        TServiceLock lock(name);
        // Checked under the lock so that two concurrent starts cannot both spawn; a stale pid file
        // does not count as running.
        if (LivePid(name, config) != 0)
            throw EOSError(EALREADY, "The service " + name + " is already running");
        // Old records go first so that a leftover phase mark cannot apply to the new process.
        RemoveRunFiles(name);
        if (config.NotifiesReady)
            listener = std::make_unique<TReadyListener>(NotifySocketPath(name));
        pid = Spawn(name, config, listener ? listener->Path() : std::string());
        try {
            WriteRunFile(PidFilePath(name), std::to_string(pid) + "\n");
            if (listener)
                WriteRunFile(StateFilePath(name), StartingMark() + "\n");
        } catch (...) {
            // A service whose pid is not on record could never be stopped.
            ::kill(pid, SIGKILL);
            RemoveRunFiles(name);
            throw;
        }
    }
    // The wait runs outside the lock, so State calls and stop requests of other callers are not
    // held off for up to the start timeout.
    if (listener)
        AwaitReady(name, config, pid, *listener);
}

void TStandaloneServiceManager::AwaitReady(const std::string& name, const TServiceConfig& config, pid_t pid,
                                           TReadyListener& listener) {
    const std::string& program = config.Command.front();
    const TReadyOutcome outcome =
        listener.WaitForReady(pid, program, std::chrono::steady_clock::now() + FStartTimeout);
    // Only a timeout needs Terminate; on roEnded the process is gone already.
    if (outcome == TReadyOutcome::roTimedOut)
        Terminate(pid, program);
    TServiceLock lock(name);
    // When another caller has replaced the records in the meantime, they are left as they are.
    const bool ours = ReadPid(name) == pid;
    if (outcome == TReadyOutcome::roReady) {
        // The state file goes only while it still holds this starter's mark; a "stopping" written
        // by a concurrent stop stays.
        if (ours && ReadRunFile(StateFilePath(name)) == StartingMark())
            ::unlink(StateFilePath(name).c_str());
        return;
    }
    if (ours)
        RemoveRunFiles(name);
    // A program that ended gives ECHILD; one stopped for staying silent gives ETIMEDOUT below.
    if (outcome == TReadyOutcome::roEnded)
        throw EOSError(ECHILD, "The service " + name + " ended during its start (its output is in " +
                                   ServiceOutputPath(name) + ")");
    throw EOSError(ETIMEDOUT, "The service " + name + " did not report that it is ready within " +
                                  std::to_string(FStartTimeout.count()) + " ms and was stopped");
}

void TStandaloneServiceManager::RequestStop(const std::string& name, const TServiceConfig& config) {
    TServiceLock lock(name);
    const pid_t pid = LivePid(name, config);
    if (pid == 0)
        return;
    // The phase is written before the signal, so a State call in between already reports stop
    // pending.
    WriteRunFile(StateFilePath(name), std::string(StoppingPhase) + "\n");
    // ESRCH means the process ended just now, which is no error; the stopping mark stays until
    // Stopped removes it.
    if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) {
        const int code = errno;
        throw EOSError(code, "Cannot stop the service " + name + ": " + SystemErrorText(code, SysErrorMessage(code)));
    }
}

TServiceState TStandaloneServiceManager::State(const std::string& name, const TServiceConfig& config) const {
    // A dead or foreign pid reads as stopped whatever the phase says, so this check comes first.
    if (LivePid(name, config) == 0)
        return TServiceState::svStopped;
    const std::string phase = ReadRunFile(StateFilePath(name));
    if (phase == StoppingPhase)
        return TServiceState::svStopPending;
    // A starter that died while waiting leaves its mark; the service runs anyway.
    if (phase.starts_with(StartingPhase) && ProcessExists(ParsePid(std::string_view(phase).substr(StartingPhase.size()))))
        return TServiceState::svStartPending;
    // No state file, or the mark of a starter that has ended, means running.
    return TServiceState::svRunning;
}

void TStandaloneServiceManager::Stopped(const std::string& name, const TServiceConfig& config) {
    TServiceLock lock(name);
    // The records are kept while the process still runs, so a later stop can still find it.
    if (LivePid(name, config) == 0)
        RemoveRunFiles(name);
}

}  // namespace findlark
