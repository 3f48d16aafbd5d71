#pragma once
// For programs that run as services: tell the service manager (systemd, or the
// standalone runner) about the service's progress through $NOTIFY_SOCKET. Without
// that variable nobody listens and the calls do nothing.

namespace findlark {

// "READY=1": the service has started and serves. True when the message was sent.
bool NotifyReady();

// "STOPPING=1": the service has begun to stop. True when the message was sent.
bool NotifyStopping();

}  // namespace findlark
