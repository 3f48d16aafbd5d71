#pragma once
// The engine keeps time stamps as days since 1858-11-17 and ten-thousandths of a
// second; the programs as TDateTime, days since 1899-12-30 with the time of day as
// fraction. Both are local wall-clock times.

#include <cstdint>

namespace findlark::db {

struct TEngineTimestamp {
    std::int32_t Date = 0;   // days since 1858-11-17
    std::uint32_t Time = 0;  // 1/10000 s since midnight
};

TEngineTimestamp ToEngineTimestamp(double dateTime);
double FromEngineTimestamp(TEngineTimestamp stamp);

}  // namespace findlark::db
