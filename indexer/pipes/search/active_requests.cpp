/*
 * Keeps a process-wide set of the descriptors of open request connections under one mutex: each
 * TActiveRequest adds its descriptor when built and removes it when destroyed, and
 * AbortActiveRequests shuts down whichever are still listed.
 */
#include "indexer/pipes/search/active_requests.h"

#include <sys/socket.h>

#include <mutex>
#include <set>

namespace findlark::indexer {
namespace {

std::mutex RequestsLock;
std::set<int>& Requests() {
    static std::set<int> descriptors;
    return descriptors;
}

}  // namespace

TActiveRequest::TActiveRequest(int descriptor) : FDescriptor(descriptor) {
    std::lock_guard guard(RequestsLock);
    Requests().insert(FDescriptor);
}

TActiveRequest::~TActiveRequest() {
    std::lock_guard guard(RequestsLock);
    Requests().erase(FDescriptor);
}

void AbortActiveRequests() {
    std::lock_guard guard(RequestsLock);
    for (const int descriptor : Requests()) ::shutdown(descriptor, SHUT_RDWR);
}

}  // namespace findlark::indexer
