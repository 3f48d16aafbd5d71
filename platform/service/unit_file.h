#pragma once
// The systemd unit file of a service: the text we write and our own reader for it.
//
//   [Unit]
//   Description=<description>
//   X-DisplayName=<display name>        (an X- key: systemd ignores it)
//
//   [Service]
//   Type=notify | simple
//   ExecStart=<program> <arguments>
//
//   [Install]
//   WantedBy=multi-user.target
//
// The reader understands the keys above, comments, line continuations and the
// quoting systemd applies to ExecStart (quotes, C escapes, "$$" and "%%"); it does
// not expand variables or other specifiers, which our writer never produces.

#include "platform/service/service_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace findlark {

// Raises findlark::Exception with the reason when the configuration cannot be
// written faithfully: no command, a program path that is not absolute, texts that
// are not one line of UTF-8 without control characters.
void ValidateServiceConfig(const TServiceConfig& config);

// The unit text for a valid configuration (the start type is not part of it).
std::string FormatUnitFile(const TServiceConfig& config);

// The configuration a unit text describes, StartType left at on demand. Raises
// EConvertError naming fileName and the line for text it cannot read.
TServiceConfig ParseUnitFile(std::string_view text, const std::string& fileName);

// The ExecStart value of a command and back; ParseExecStart raises EConvertError
// with the reason.
std::string FormatExecStart(const std::vector<std::string>& command);
std::vector<std::string> ParseExecStart(std::string_view value);

}  // namespace findlark
