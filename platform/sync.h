#pragma once
// Critical sections in the manner of the platform's: Enter, Leave and TryEnter,
// and a guard that holds one for a scope. The plain section must not be entered
// again by the thread that holds it; the re-entrant one may be, as often as it is
// left again.

#include <mutex>

namespace findlark {

class TCriticalSection {
public:
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    bool TryEnter() { return FMutex.try_lock(); }

private:
    std::mutex FMutex;
};

class TReentrantCriticalSection {
public:
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    bool TryEnter() { return FMutex.try_lock(); }

private:
    std::recursive_mutex FMutex;
};

// Enters the section for the guard's life.
template <class TSection>
class TSectionGuard {
public:
    explicit TSectionGuard(TSection& section) : FSection(section) { FSection.Enter(); }
    ~TSectionGuard() { FSection.Leave(); }
    TSectionGuard(const TSectionGuard&) = delete;
    TSectionGuard& operator=(const TSectionGuard&) = delete;

private:
    TSection& FSection;
};

}  // namespace findlark
