#pragma once
// The fields of the service's settings by name, as findlark-ctl shows and edits them:
// NumOfThreads=10, FileTypesToBeIndexedList=*.pdf,*.doc.

#include <ostream>
#include <string_view>

#include "shared/common/settings.h"

namespace findlark::tools {

// Applies "Field=value" (the field name in any letter case) to the settings. Raises
// EUsageError for an unknown field, a missing "=", or a number that is not an integer
// in the range the administration console allows for the field.
void ApplySettingEdit(TSettings& settings, std::string_view assignment);

// The checks across fields that the console makes before sending settings: an account
// name needs a password ("A blank password is not allowed"). Raises EUsageError.
void ValidateSettings(const TSettings& settings);

// One "Field=value" line per field in the record's order, the meaning of a code after
// it; the password is shown as "(hidden)" when it is set.
void WriteSettings(std::ostream& out, const TSettings& settings);

}  // namespace findlark::tools
