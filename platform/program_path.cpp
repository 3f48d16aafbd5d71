/*
 * Reads the kernel's /proc/self/exe link to get the executable's full path, and takes the part
 * after the last slash as its file name.
 */
#include "platform/program_path.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/errors.h"

namespace findlark {

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the length it returns sizes the string.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length < 0) RaiseOSError(errno);
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string ProgramFileName() {
    const std::string path = ProgramPath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace findlark
