#pragma once
// A short-lived thread that tests one computer, so that a ping pass can test many at
// once.

#include <cstdint>
#include <string>

#include "indexer/core/base_thread.h"

namespace findlark::indexer {

// Tests the computer with PingHost. Its exit value (ReturnValue, and what WaitFor
// gives) is 1 when the computer answered, 0 when it did not or the test failed. It
// does not free itself: its creator starts it (StartThread), waits for it and frees it.
class TPinger : public TBaseThread {
public:
    TPinger(std::string hostName, std::int32_t pingTimeOut, std::int32_t pingMethod, std::int32_t pingRetries);

    std::string GetThreadName() const override { return "Pinger"; }
    // The computer name as given (with or without the leading "\\").
    const std::string& HostName() const noexcept { return FHostName; }

protected:
    void DoExecute() override;

private:
    const std::string FHostName;
    const std::int32_t FPingTimeOut;  // milliseconds
    const std::int32_t FPingMethod;
    const std::int32_t FPingRetries;  // attempts per method
};

}  // namespace findlark::indexer
