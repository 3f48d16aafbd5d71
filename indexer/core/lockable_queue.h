#pragma once
// A first-in-first-out queue with its own critical section. The queue itself does
// not lock: every user brackets each access (count, enqueue, dequeue, enumerate,
// clear) with Lock and Unlock, or holds a TQueueLock, so that a sequence of accesses
// can run under one lock.

#include <cstddef>
#include <deque>
#include <utility>

#include "platform/sync.h"

namespace findlark::indexer {

template <class T>
class TLockableQueue {
public:
    void Lock() { FCriticalSection.Enter(); }
    void Unlock() { FCriticalSection.Leave(); }

    std::size_t Count() const noexcept { return FItems.size(); }
    void Enqueue(T item) { FItems.push_back(std::move(item)); }
    // The oldest item, removed; the queue must not be empty.
    T Dequeue() {
        T item = std::move(FItems.front());
        FItems.pop_front();
        return item;
    }
    void Clear() { FItems.clear(); }

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    // Re-entrant like the platform's critical sections, so a thread holding the
    // lock may call code that takes it again.
    TReentrantCriticalSection FCriticalSection;
    std::deque<T> FItems;
};

// Holds a queue's lock for a scope.
template <class T>
class TQueueLock {
public:
    explicit TQueueLock(TLockableQueue<T>& queue) : FQueue(queue) { FQueue.Lock(); }
    ~TQueueLock() { FQueue.Unlock(); }
    TQueueLock(const TQueueLock&) = delete;
    TQueueLock& operator=(const TQueueLock&) = delete;

private:
    TLockableQueue<T>& FQueue;
};

}  // namespace findlark::indexer
