#include "indexer/core/base_thread.h"

#include <exception>

#include "indexer/logging/log.h"

namespace findlark::indexer {

void TBaseThread::Execute() {
    std::string message;
    try {
        DoExecute();
        return;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "unknown error";
    }
    try {
        WriteLogMessage(GetThreadName(), "Unexpected exception: " + message, TLogMsgLevel::mlError);
    } catch (...) {
        // The log itself failed; nothing is left to tell it to.
    }
}

}  // namespace findlark::indexer
