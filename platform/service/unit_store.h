#pragma once
// The unit files of services in the systemd unit folder, and the link that
// enables a unit (automatic start).

#include "platform/service/service_types.h"

#include <string>

namespace findlark {

bool UnitExists(const std::string& name);

// The configuration of an installed service, its start type included. Raises
// EOSError (ENOENT) when the service is not installed, EConvertError for a unit
// file that cannot be read.
TServiceConfig ReadUnit(const std::string& name);

// Writes the unit file atomically (the caller holds the service's lock); the start
// type is not touched. Raises findlark::Exception for an invalid configuration,
// EOSError when the file cannot be written.
void WriteUnit(const std::string& name, const TServiceConfig& config);

// Removes the unit file and its enabling link; missing files are fine.
void RemoveUnit(const std::string& name);

bool IsUnitEnabled(const std::string& name);

// Creates or removes the link multi-user.target.wants/<name>.service, as
// "systemctl enable" and "disable" do.
void LinkUnit(const std::string& name, bool enabled);

[[noreturn]] void RaiseNotInstalled(const std::string& name);

}  // namespace findlark
