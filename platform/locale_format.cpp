#include "platform/locale_format.h"

#include <langinfo.h>
#include <vector>

namespace findlark {
namespace {

std::string LangInfo(nl_item item) {
    const char* text = ::nl_langinfo(item);
    return text ? std::string(text) : std::string();
}

// One piece of a strftime format: a conversion ("%S", "%-S", "%OS", "%%") or a run
// of literal text.
struct TFormatPiece {
    std::string Text;
    char Conversion = 0;  // the conversion character, 0 for literal text and "%%"
};

std::vector<TFormatPiece> SplitFormat(std::string_view format) {
    std::vector<TFormatPiece> pieces;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            if (pieces.empty() || pieces.back().Conversion != 0 || pieces.back().Text.starts_with('%'))
                pieces.push_back({});
            pieces.back().Text += format[i++];
            continue;
        }
        // glibc flags and width, then an E or O modifier, then the conversion.
        std::size_t end = i + 1;
        while (end < format.size() && std::string_view("_-0^#").find(format[end]) != std::string_view::npos)
            ++end;
        while (end < format.size() && format[end] >= '0' && format[end] <= '9')
            ++end;
        if (end < format.size() && (format[end] == 'E' || format[end] == 'O'))
            ++end;
        if (end >= format.size()) {
            pieces.push_back({std::string(format.substr(i)), 0});
            break;
        }
        const char conversion = format[end];
        pieces.push_back({std::string(format.substr(i, end + 1 - i)), conversion == '%' ? '\0' : conversion});
        i = end + 1;
    }
    return pieces;
}

bool IsLiteral(const TFormatPiece& piece) { return piece.Conversion == 0 && !piece.Text.starts_with('%'); }

bool IsWordCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool IsSeparatorText(std::string_view text) {
    for (char c : text)
        if (IsWordCharacter(c) || (c >= '0' && c <= '9'))
            return false;
    return true;
}

std::string_view TrimRightBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Removes the seconds field at index i and the text that belongs to it.
void DropSeconds(std::vector<TFormatPiece>& pieces, std::size_t i) {
    TFormatPiece* before = i > 0 && IsLiteral(pieces[i - 1]) ? &pieces[i - 1] : nullptr;
    TFormatPiece* after = i + 1 < pieces.size() && IsLiteral(pieces[i + 1]) ? &pieces[i + 1] : nullptr;

    // A unit written after the seconds ("秒", " s"): drop it with the field and
    // with the blanks in front of the field.
    if (after) {
        const auto start = after->Text.find_first_not_of(" \t");
        if (start != std::string::npos && IsWordCharacter(after->Text[start])) {
            auto end = after->Text.find_first_of(" \t", start);
            if (end == std::string::npos)
                end = after->Text.size();
            after->Text.erase(0, end);
            if (before)
                before->Text = std::string(TrimRightBlanks(before->Text));
            pieces[i].Text.clear();
            return;
        }
    }
    // Otherwise the field goes with the separator in front of it (":", ".").
    if (before && IsSeparatorText(before->Text))
        before->Text.clear();
    pieces[i].Text.clear();
}

}  // namespace

std::string DeriveShortTimeFormat(std::string_view longFormat, std::string_view ampmFormat) {
    // Expand the compound conversions first so that their seconds can go.
    std::string expanded;
    for (const auto& piece : SplitFormat(longFormat)) {
        if (piece.Conversion == 'T')
            expanded += "%H:%M:%S";
        else if (piece.Conversion == 'r')
            expanded += ampmFormat.empty() ? std::string_view("%I:%M:%S %p") : ampmFormat;
        else
            expanded += piece.Text;
    }
    auto pieces = SplitFormat(expanded);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].Conversion == 'S')
            DropSeconds(pieces, i);
    std::string result;
    for (const auto& piece : pieces)
        result += piece.Text;
    return result;
}

std::string ShortDateFormat() { return LangInfo(D_FMT); }

std::string LongTimeFormat() { return LangInfo(T_FMT); }

std::string ShortTimeFormat() { return DeriveShortTimeFormat(LangInfo(T_FMT), LangInfo(T_FMT_AMPM)); }

std::string FormatTime(const std::tm& time, std::string_view format) {
    if (format.empty())
        return {};
    // strftime cannot tell an empty result from a short buffer; a marker character
    // at the end keeps the result non-empty.
    const std::string withMarker = std::string(format) + "|";
    std::vector<char> buffer(128);
    for (;;) {
// The format comes from the locale by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const std::size_t length = std::strftime(buffer.data(), buffer.size(), withMarker.c_str(), &time);
#pragma GCC diagnostic pop
        if (length > 0)
            return std::string(buffer.data(), length - 1);
        if (buffer.size() >= 65536)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string FormatShortDateLongTime(const std::tm& time) {
    return FormatTime(time, ShortDateFormat() + " " + LongTimeFormat());
}

std::string FormatShortDateShortTime(const std::tm& time) {
    return FormatTime(time, ShortDateFormat() + " " + ShortTimeFormat());
}

std::tm CurrentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

}  // namespace findlark
