#pragma once
// The resolution step with the capability as a parameter, so that the path taken on
// a system without the protocol-independent resolver can be exercised anywhere.

#include "shared/ipaddr/ipaddr.h"

#include <string_view>

namespace findlark::detail {

bool ResolveHostWith(std::string_view name, TAddrType type, TIPAddrList& list, bool ipv6Capable);

}  // namespace findlark::detail
