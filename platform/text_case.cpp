/*
 * Maps letter case by decoding UTF-8 to code points, mapping each code point with towupper_l or
 * towlower_l, and encoding the result again. The locale is built once from C.UTF-8 and does not
 * depend on the process locale. Because each code point maps to exactly one, multi-character case
 * forms never appear, so ß stays.
 */
#include "platform/text_case.h"

#include <locale.h>
#include <wctype.h>

#include "platform/utf.h"

namespace findlark {
namespace {

locale_t UnicodeLocale() {
    // The C library's built-in UTF-8 locale carries the full Unicode case tables.
    static const locale_t locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // Without C.UTF-8, a copy of the global locale is used, and the results then follow that
        // locale's tables.
        return made != static_cast<locale_t>(nullptr) ? made : ::duplocale(LC_GLOBAL_LOCALE);
    }();
    return locale;
}

template <class TMap>
std::string MapCase(std::string_view utf8, TMap map) {
    std::u32string code = Utf8ToUtf32(utf8);
    // Invalid input has already become U+FFFD during decoding; Utf32ToUtf8 replaces any mapped
    // result that is not a valid scalar.
    for (char32_t& cp : code) cp = static_cast<char32_t>(map(static_cast<wint_t>(cp), UnicodeLocale()));
    return Utf32ToUtf8(code);
}

}  // namespace

std::string UpperCase(std::string_view utf8) { return MapCase(utf8, ::towupper_l); }
std::string LowerCase(std::string_view utf8) { return MapCase(utf8, ::towlower_l); }

}  // namespace findlark
