#pragma once
// The service's main object: it exists exactly while the service runs. Creating it
// loads the settings, makes sure the database exists and starts the resident
// threads; destroying it stops them in order and writes the settings back.

#include "indexer/crawl/queue_dispatcher.h"
#include "indexer/helper/helper_thread.h"
#include "indexer/pipes/control/pipe_comm.h"
#include "indexer/pipes/search/pipe_serv.h"
#include "platform/thread.h"

namespace findlark::indexer {

class TMainClass {
public:
    // Raises when a step fails; the threads started by then are stopped again and
    // settings that were not loaded completely are never written.
    TMainClass();
    // Runs Destroy when it has not run, swallowing its errors.
    ~TMainClass();

    // The stop sequence; raises when a step fails, skipping the steps after it.
    void Destroy();
    TMainClass(const TMainClass&) = delete;
    TMainClass& operator=(const TMainClass&) = delete;

private:
    void StopResidentThreads();

    TThreadPtr<THelper> FHelper;
    TThreadPtr<TQueueDispatcher> FQueueDispatcher;
    TThreadPtr<TPipeComm> FPipeComm;
    TThreadPtr<TPipeServ> FPipeServ;
    bool FDestroyed = false;
};

// Gives running search connections up to 30 seconds to end, logging how it went.
void WaitForActiveConnections();

}  // namespace findlark::indexer
