#include "platform/service/notify.h"

#include <systemd/sd-daemon.h>

namespace findlark {

// NOTIFY_SOCKET stays in the environment: children that are services themselves
// get their own from whoever starts them.
bool NotifyReady() { return ::sd_notify(0, "READY=1") > 0; }

bool NotifyStopping() { return ::sd_notify(0, "STOPPING=1") > 0; }

}  // namespace findlark
