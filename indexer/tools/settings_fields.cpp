/*
 * Maps setting names to members of TSettings through one fixed table of member pointers, so a
 * single parser and a single printer serve all 21 fields. Each entry points at either a text
 * member, or a number member with its inclusive range and, for coded fields, the meaning of each
 * code. ApplySettingEdit finds an entry by name and writes through its pointer; WriteSettings
 * walks the table in order, so the table's order is the output order and the order of names in the
 * unknown-setting message.
 */
#include "indexer/tools/settings_fields.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "indexer/tools/command_line.h"
#include "indexer/tools/text_output.h"
#include "platform/text_case.h"
#include "shared/common/int_text.h"

namespace findlark::tools {
namespace {

// Each entry sets exactly one of Text and Number; code checks Text first and otherwise uses Number
// with Low and High as inclusive bounds.
struct TSettingsField {
    const char* Name;
    std::string TSettings::*Text = nullptr;
    std::int32_t TSettings::*Number = nullptr;
    std::int32_t Low = 0;
    std::int32_t High = 0;
    std::vector<const char*> Meanings = {};  // by code, for fields that hold a code
};

// Indexed by code: FileTypesToBeIndexedMode 1 is shown as "specified only".
const std::vector<const char*> kListModes{"any", "specified only", "any excluding specified"};
const std::vector<const char*> kUnits{"hours", "days", "weeks", "minutes"};

// The ranges are those of the administration console's controls.
const std::array<TSettingsField, 21> kFields{{
    {"LogonDomain", &TSettings::LogonDomain},
    {"LogonUserName", &TSettings::LogonUserName},
    {"LogonPassword", &TSettings::LogonPassword},
    {"NumOfThreads", nullptr, &TSettings::NumOfThreads, 5, 50},
    {"FileTypesToBeIndexedMode", nullptr, &TSettings::FileTypesToBeIndexedMode, 0, 2, kListModes},
    {"FileTypesToBeIndexedList", &TSettings::FileTypesToBeIndexedList},
    {"ComputersToBeIndexedMode", nullptr, &TSettings::ComputersToBeIndexedMode, 0, 3,
     {"entire network", "entire network excluding specified", "specified computers only", "specified IP ranges"}},
    {"ComputersToBeIndexedList", &TSettings::ComputersToBeIndexedList},
    {"SharedFoldersToBeIndexed", nullptr, &TSettings::SharedFoldersToBeIndexed, 0, 2,
     {"common and hidden shares", "common shares only", "hidden shares only"}},
    {"FoldersToBeIndexedMode", nullptr, &TSettings::FoldersToBeIndexedMode, 0, 2, kListModes},
    {"FoldersToBeIndexedList", &TSettings::FoldersToBeIndexedList},
    {"CompleteCrawlInterval", nullptr, &TSettings::CompleteCrawlInterval, 1, 999},
    {"CompleteCrawlMultiplier", nullptr, &TSettings::CompleteCrawlMultiplier, 0, 3, kUnits},
    {"IncrementalCrawlInterval", nullptr, &TSettings::IncrementalCrawlInterval, 0, 999},
    {"IncrementalCrawlMultiplier", nullptr, &TSettings::IncrementalCrawlMultiplier, 0, 3, kUnits},
    {"PersistenceInterval", nullptr, &TSettings::PersistenceInterval, 1, 999},
    {"PersistenceMultiplier", nullptr, &TSettings::PersistenceMultiplier, 0, 3, kUnits},
    {"PingMethod", nullptr, &TSettings::PingMethod, 0, 3, {"all in turn", "ICMP only", "NetBIOS only", "ARP only"}},
    {"PingInterval", nullptr, &TSettings::PingInterval, 10, 10000},
    {"PingTimeOut", nullptr, &TSettings::PingTimeOut, 100, 5000},
    {"PingRetries", nullptr, &TSettings::PingRetries, 1, 5},
}};

// Compares names after lowering both, so "numofthreads" finds NumOfThreads; the error lists every
// name in table order.
const TSettingsField& FindField(std::string_view name) {
    const std::string wanted = LowerCase(name);
    for (const TSettingsField& field : kFields)
        if (LowerCase(field.Name) == wanted) return field;
    std::string names;
    for (const TSettingsField& field : kFields) names += std::string(names.empty() ? "" : ", ") + field.Name;
    throw EUsageError("unknown setting '" + std::string(name) + "'; the settings are " + names);
}

}  // namespace

void ApplySettingEdit(TSettings& settings, std::string_view assignment) {
    // Split at the first '=', so the value may itself hold '=': "LogonPassword=a=b" stores "a=b".
    const auto equals = assignment.find('=');
    if (equals == std::string_view::npos)
        throw EUsageError("expected Field=value, not '" + std::string(assignment) + "'");
    const TSettingsField& field = FindField(assignment.substr(0, equals));
    const std::string_view value = assignment.substr(equals + 1);
    // Text fields take any value, including an empty one; cross-field checks are left to
    // ValidateSettings.
    if (field.Text != nullptr) {
        settings.*field.Text = std::string(value);
        return;
    }
    std::int32_t number = 0;
    // Both ends count: NumOfThreads accepts 5 and 50 and rejects 4 or "abc" with the same message.
    if (!TryStrToInt32(value, number) || number < field.Low || number > field.High) {
        throw EUsageError(std::string(field.Name) + " must be an integer from " + std::to_string(field.Low) + " to " +
                          std::to_string(field.High) + ", not '" + std::string(value) + "'");
    }
    settings.*field.Number = number;
}

void ValidateSettings(const TSettings& settings) {
    if (!settings.LogonUserName.empty() && settings.LogonPassword.empty())
        throw EUsageError("A blank password is not allowed");
}

void WriteSettings(std::ostream& out, const TSettings& settings) {
    std::vector<std::string> lines;
    std::vector<std::string> notes;
    for (const TSettingsField& field : kFields) {
        std::string value;
        std::string note;
        // Picked by comparing member pointers; an empty password prints as empty so it reads as
        // unset rather than hidden.
        if (field.Text == &TSettings::LogonPassword) {
            value = settings.LogonPassword.empty() ? "" : "(hidden)";
        } else if (field.Text != nullptr) {
            value = PrintableText(settings.*field.Text);
        } else {
            const std::int32_t number = settings.*field.Number;
            value = std::to_string(number);
            if (!field.Meanings.empty()) {
                // A code outside Meanings is noted as "unknown code" rather than indexing past the
                // list.
                note = number >= 0 && static_cast<std::size_t>(number) < field.Meanings.size()
                           ? field.Meanings[static_cast<std::size_t>(number)]
                           : "unknown code";
            }
        }
        lines.push_back(std::string(field.Name) + "=" + value);
        notes.push_back(note);
    }
    // Width is taken only over lines that carry a note, so their "#" marks line up: "PingMethod=0"
    // (12 characters) beside "SharedFoldersToBeIndexed=1" (26) gets 14 extra spaces.
    std::size_t width = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!notes[i].empty()) width = std::max(width, lines[i].size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out << lines[i];
        if (!notes[i].empty()) out << std::string(width - lines[i].size(), ' ') << "  # " << notes[i];
        out << '\n';
    }
}

}  // namespace findlark::tools
