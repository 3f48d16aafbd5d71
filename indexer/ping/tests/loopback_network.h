#pragma once
// The calling thread in a network namespace of its own, with only its loopback
// interface up: the whole 127.0.0.0/8 is local there and port 137 is free. Threads
// started meanwhile by this thread live in it too. Needs root.

namespace findlark::indexer::testsupport {

class TLoopbackNetwork {
public:
    TLoopbackNetwork();   // raises when the namespace cannot be made
    ~TLoopbackNetwork();  // the thread goes back to its former namespace
    TLoopbackNetwork(const TLoopbackNetwork&) = delete;
    TLoopbackNetwork& operator=(const TLoopbackNetwork&) = delete;

private:
    int FFormer = -1;
};

}  // namespace findlark::indexer::testsupport
