#pragma once
// The base of every worker thread of the service: a name that is the source of its
// log messages, and a body from which no error escapes unlogged.

#include <string>

#include "platform/thread.h"

namespace findlark::indexer {

class TBaseThread : public TThread {
public:
    virtual std::string GetThreadName() const = 0;

protected:
    virtual void DoExecute() = 0;

private:
    // Runs DoExecute; an error that escapes it is logged as "Unexpected exception: "
    // and its message, under the thread's name, and the thread ends.
    void Execute() final;
};

}  // namespace findlark::indexer
