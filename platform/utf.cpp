/*
 * Converts text between UTF-8, UTF-16 and UTF-32. Every function that reads UTF-8 goes through
 * DecodeOne, so all of them treat a bad byte the same way: they consume that one byte and yield
 * U+FFFD. AppendUtf8 does the encoding. UnitsOf gives a character's UTF-16 width, which
 * Utf16Length and TruncateUtf16 add up. CopyToFixed truncates by that width before converting, so
 * the result always fits its buffer with a terminator.
 */
#include "platform/utf.h"

#include <algorithm>

namespace findlark {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at text[pos]; advances pos. Returns kReplacement and
// consumes one byte for an invalid or overlong sequence or a surrogate.
char32_t DecodeOne(std::string_view text, std::size_t& pos, bool& valid) {
    // Requires pos < text.size(); every caller loops on that condition.
    const auto lead = static_cast<unsigned char>(text[pos]);
    valid = true;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte gives the length: 110xxxxx means 2, 1110xxxx 3, 11110xxx 4. Continuation bytes
    // and F8–FF fall to the else branch. E.g. C3 A9 gives cp 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
        ++pos;
        valid = false;
        return kReplacement;
    }
    // A truncated sequence consumes only the lead, so the bytes that follow are decoded in turn.
    if (pos + length > text.size()) {
        ++pos;
        valid = false;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        // Only the lead is consumed, so the offending byte is read next as a lead of its own.
        if ((next & 0xC0) != 0x80) {
            ++pos;
            valid = false;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // Rejects overlong forms (C0 AF gives 0x2F < 0x80), encoded surrogates (ED A0 80 gives 0xD800)
    // and values above 0x10FFFF from leads F4 90 or higher.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        valid = false;
        return kReplacement;
    }
    pos += length;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Callers pass only code points up to 0x10FFFF, which fit in four bytes.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t UnitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    bool valid = true;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeOne(utf8, pos, valid);
        // Splits into a surrogate pair, e.g. U+1F600: v = 0xF600, high 0xD800 + 0x3D = 0xD83D, low
        // 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u32string Utf8ToUtf32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    bool valid = true;
    while (pos < utf8.size()) out += DecodeOne(utf8, pos, valid);
    return out;
}

std::string Utf32ToUtf8(std::u32string_view utf32) {
    std::string out;
    out.reserve(utf32.size());
    // Values that could not come from decoding, such as a case mapping result, become U+FFFD
    // instead of producing bytes that are not UTF-8.
    for (char32_t cp : utf32) AppendUtf8(out, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    bool valid = true;
    while (pos < text.size()) {
        DecodeOne(text, pos, valid);
        // Stops at the first invalid sequence.
        if (!valid) return false;
    }
    return true;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t pos = 0;
    bool valid = true;
    while (pos < utf8.size()) units += UnitsOf(DecodeOne(utf8, pos, valid));
    return units;
}

std::string TruncateUtf16(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t pos = 0;
    bool valid = true;
    while (pos < utf8.size()) {
        std::size_t next = pos;
        // Decodes into a copy of pos, so pos moves only once the whole character fits; the cut
        // always falls between characters. An invalid byte counts one unit and is kept raw in the
        // returned prefix.
        const std::size_t width = UnitsOf(DecodeOne(utf8, next, valid));
        if (units + width > maxUnits) break;
        units += width;
        pos = next;
    }
    return std::string(utf8.substr(0, pos));
}

void CopyToFixed(std::string_view utf8, char16_t* buffer, std::size_t units) {
    // A zero-size buffer is left untouched.
    if (units == 0) return;
    // Zero-filled first, so every unit after the copied text already holds a terminator.
    std::fill(buffer, buffer + units, u'\0');
    // The budget of units - 1 keeps the last unit free. Truncation counts units exactly as
    // Utf8ToUtf16 emits them (one per invalid byte), so wide never overruns the buffer.
    const std::u16string wide = Utf8ToUtf16(TruncateUtf16(utf8, units - 1));
    std::copy(wide.begin(), wide.end(), buffer);
}

std::string FixedToUtf8(const char16_t* buffer, std::size_t units) {
    // Without a terminator, the whole buffer is converted.
    const auto end = std::find(buffer, buffer + units, u'\0');
    return Utf16ToUtf8(std::u16string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace findlark
