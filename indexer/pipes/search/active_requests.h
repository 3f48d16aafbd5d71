#pragma once
// The connections request threads are serving, so that the service can cut off those
// still open when it stops: a client that keeps its connection silent must not keep a
// thread of a process that is ending.

namespace findlark::indexer {

// A request thread's connection, registered for its life.
class TActiveRequest {
public:
    explicit TActiveRequest(int descriptor);
    ~TActiveRequest();
    TActiveRequest(const TActiveRequest&) = delete;
    TActiveRequest& operator=(const TActiveRequest&) = delete;

private:
    int FDescriptor;
};

// Shuts every registered connection down, so that its thread's waits end at once.
void AbortActiveRequests();

}  // namespace findlark::indexer
