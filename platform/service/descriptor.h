#pragma once
// A file descriptor closed on every way out of a scope.

#include <unistd.h>

namespace findlark {

class TDescriptor {
public:
    explicit TDescriptor(int handle = -1) noexcept : FHandle(handle) {}
    ~TDescriptor() { Close(); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const noexcept { return FHandle; }
    void Close() noexcept {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = -1;
    }

private:
    int FHandle;
};

}  // namespace findlark
