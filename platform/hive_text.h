#pragma once
// The text form of a hive (REGEDIT4): a first line "REGEDIT4", an empty line, then
// one section per key in sorted order, e.g.
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Brindlewood\Findlark\Schedule]
//   "ClientLib"="libfbclient.so.2"
//   "NumOfThreads"=dword:0000000a
//   "LastCompleteCrawl"=hex:00,00,00,00,00,00,00,00
//
// followed by an empty line. Keys are sorted component by component without regard
// to ASCII letter case. Strings escape \ " CR LF TAB as \\ \" \r \n \t and other
// control characters as \xHH, in value names and data alike; "@" names the default
// value; types other than string, dword and binary are kept as hex(N):.. so that
// nothing read is lost. The text is UTF-8.
//
// The reader also accepts what people editing the file by hand tend to write: a
// UTF-8 byte-order mark, CR LF line ends, blank lines, ";" comment lines and hex
// lists continued over lines with a trailing backslash. Comments are not kept.

#include "platform/hive.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace findlark {

// A malformed hive file; the message names the file and the line.
class EHiveFormatError : public ERegistryException {
public:
    EHiveFormatError(const std::string& fileName, std::size_t line, const std::string& reason);
    const std::string& FileName() const noexcept { return FFileName; }
    std::size_t Line() const noexcept { return FLine; }

private:
    std::string FFileName;
    std::size_t FLine;
};

// fileName only goes into error messages.
THive ParseHiveText(std::string_view text, const std::string& fileName);
std::string FormatHiveText(const THive& hive);

}  // namespace findlark
