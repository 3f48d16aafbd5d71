#pragma once
// Date and time formats of the process's C library locale (set by setlocale; the
// "C" locale until a program calls setlocale(LC_ALL, "")). Formats are strftime
// formats. All functions are safe to call from several threads.

#include <ctime>
#include <string>
#include <string_view>

namespace findlark {

std::string ShortDateFormat();   // D_FMT, e.g. %m/%d/%y
std::string LongTimeFormat();    // T_FMT, e.g. %H:%M:%S
std::string ShortTimeFormat();   // the long time format without its seconds, e.g. %H:%M

// The time format without its seconds: %T becomes %H:%M, %r becomes the am/pm
// format (ampmFormat, the locale's T_FMT_AMPM) without seconds, and a seconds field
// goes together with the separator before it ("%H:%M:%S" -> "%H:%M",
// "%I.%M.%S %p" -> "%I.%M %p") or, where the locale writes a unit after it,
// together with that unit ("%H时%M分%S秒" -> "%H时%M分").
std::string DeriveShortTimeFormat(std::string_view longFormat, std::string_view ampmFormat = "%I:%M:%S %p");

// strftime of a broken-down time with any format; an empty format gives "".
std::string FormatTime(const std::tm& time, std::string_view format);

// Short date and long time, separated by a blank: the form of log-file lines.
std::string FormatShortDateLongTime(const std::tm& time);
// Short date and short time, separated by a blank.
std::string FormatShortDateShortTime(const std::tm& time);

// The current local time, broken down.
std::tm CurrentLocalTime();

}  // namespace findlark
