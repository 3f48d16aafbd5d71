#include "platform/thread.h"

#include "platform/errors.h"

#include <cerrno>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace findlark {

TThread::~TThread() {
    if (!FStarted.load() || FFreeOnTerminate)
        return;
    // Last resort for an owner that did not wait (see the header).
    std::lock_guard lock(FJoinMutex);
    if (!FThread.joinable())
        return;
    if (FThread.get_id() == std::this_thread::get_id()) {
        FThread.detach();
        return;
    }
    Terminate();
    FThread.join();
}

void TThread::Start() {
    if (FStarted.exchange(true))
        throw Exception("The thread was started already");
    try {
        if (FFreeOnTerminate) {
            // The object may be gone as soon as the thread runs: touch no member after.
            std::thread(&TThread::Run, this).detach();
        } else {
            // Held while FThread is assigned, so that a body that later frees itself
            // sees the assignment complete.
            std::lock_guard lock(FJoinMutex);
            FThread = std::thread(&TThread::Run, this);
        }
    } catch (const std::system_error& error) {
        FStarted.store(false);
        const int code = error.code().value();
        throw EOSError(code, "Cannot start a thread: " + SystemErrorText(code, SysErrorMessage(code)));
    }
}

void TThread::Run() {
    FThreadId.store(std::this_thread::get_id());
    try {
        Execute();
    } catch (...) {
        FFatalException = std::current_exception();
    }
    if (FFreeOnTerminate) {
        {
            // Set late by the body itself: nobody waits for this thread any more.
            std::lock_guard lock(FJoinMutex);
            if (FThread.joinable())
                FThread.detach();
        }
        delete this;
        return;
    }
    FFinished.store(true);
}

void TThread::Terminate() {
    {
        std::lock_guard lock(FSleepMutex);
        FTerminated.store(true);
    }
    FSleepCondition.notify_all();
    TerminatedSet();
}

int TThread::WaitFor() {
    if (FFreeOnTerminate)
        throw Exception("Cannot wait for a thread that frees itself");
    if (!FStarted.load())
        throw Exception("Cannot wait for a thread that was not started");
    std::lock_guard lock(FJoinMutex);
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            throw Exception("A thread cannot wait for itself");
        FThread.join();
    }
    return FReturnValue.load();
}

void TThread::SetFreeOnTerminate(bool value) {
    if (FStarted.load() && FThreadId.load() != std::this_thread::get_id())
        throw Exception("FreeOnTerminate must be set before the thread starts, or by the thread itself");
    FFreeOnTerminate = value;
}

bool TThread::SleepUnlessTerminated(std::chrono::milliseconds duration) {
    std::unique_lock lock(FSleepMutex);
    return !FSleepCondition.wait_for(lock, duration, [this] { return FTerminated.load(); });
}

void SetLowestThreadPriority() {
    // On Linux the nice value belongs to the thread whose id is given.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19) != 0)
        RaiseOSError(errno);
}

void TThreadDeleter::operator()(TThread* thread) const noexcept {
    if (thread->Started() && !thread->FreeOnTerminate()) {
        thread->Terminate();
        try {
            thread->WaitFor();
        } catch (...) {
            // Only the thread itself deleting its own owner gets here; the base
            // destructor then lets it run on.
        }
    }
    delete thread;
}

}  // namespace findlark
