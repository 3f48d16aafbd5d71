#pragma once
// A thread object in the manner of the platform's thread class: a derived class
// puts its body in Execute, reads Terminated to know when to stop, and may set a
// ReturnValue that WaitFor hands to whoever waits.
//
// Starting is a step of its own: construct the object, then call Start (or use
// StartThread / StartFreeThread, which do both). Starting the system thread inside
// the base constructor would let Execute run before the derived part exists.
//
// A thread is owned either by its creator, who terminates it, waits for it and
// deletes it (TThreadPtr does that on destruction), or, with FreeOnTerminate set
// before Start, by itself: it deletes itself when Execute returns, and nobody may
// touch it after Start. The base destructor terminates and waits for a thread that
// still runs, but only after the derived part is gone, so owners must not rely on
// it: wait first, or hold the thread in a TThreadPtr.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace findlark {

class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new system thread; once only. Raises EOSError when the
    // system cannot make the thread.
    void Start();

    // Asks the thread to stop: sets Terminated, wakes SleepUnlessTerminated and
    // calls TerminatedSet. The thread stops when its body notices.
    void Terminate();
    bool Terminated() const noexcept { return FTerminated.load(); }

    // Waits until Execute has returned and gives ReturnValue. Not for a thread
    // that frees itself, nor from the thread itself.
    int WaitFor();

    bool Started() const noexcept { return FStarted.load(); }
    bool Finished() const noexcept { return FFinished.load(); }
    int ReturnValue() const noexcept { return FReturnValue.load(); }

    // The object deletes itself when Execute returns. Set before Start, or by the
    // body itself once it knows that nobody else will wait for it or delete it.
    void SetFreeOnTerminate(bool value);
    bool FreeOnTerminate() const noexcept { return FFreeOnTerminate.load(); }

    // The exception that escaped Execute, if any; valid after WaitFor.
    std::exception_ptr FatalException() const { return FFatalException; }

protected:
    virtual void Execute() = 0;
    // Called by Terminate in the terminating thread, e.g. to wake a blocking wait.
    virtual void TerminatedSet() {}

    void SetReturnValue(int value) noexcept { FReturnValue.store(value); }

    // Sleeps the given time, or less when the thread is terminated meanwhile.
    // Returns false when the thread is terminated.
    bool SleepUnlessTerminated(std::chrono::milliseconds duration);

private:
    void Run();

    std::thread FThread;
    std::mutex FJoinMutex;
    std::mutex FSleepMutex;
    std::condition_variable FSleepCondition;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
    std::atomic<int> FReturnValue{0};
    std::atomic<bool> FFreeOnTerminate{false};
    std::atomic<std::thread::id> FThreadId{};
    std::exception_ptr FFatalException;
};

// Gives the calling thread the lowest scheduling priority (nice 19).
void SetLowestThreadPriority();

// Terminates, waits for and deletes an owned thread.
struct TThreadDeleter {
    void operator()(TThread* thread) const noexcept;
};

template <class T>
using TThreadPtr = std::unique_ptr<T, TThreadDeleter>;

// Constructs an owned thread and starts it.
template <class T, class... TArgs>
TThreadPtr<T> StartThread(TArgs&&... args) {
    TThreadPtr<T> thread(new T(std::forward<TArgs>(args)...));
    thread->Start();
    return thread;
}

// Constructs a thread that frees itself and starts it; nothing refers to it after.
template <class T, class... TArgs>
void StartFreeThread(TArgs&&... args) {
    auto thread = std::make_unique<T>(std::forward<TArgs>(args)...);
    thread->SetFreeOnTerminate(true);
    thread->Start();
    static_cast<void>(thread.release());  // now owned by the running thread
}

}  // namespace findlark
