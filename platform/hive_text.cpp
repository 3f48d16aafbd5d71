/*
 * Converts between a THive and its REGEDIT4 text. ParseHiveText drives a TLineReader over the
 * lines, checks the header, sends key lines to CreateKey and value lines to ParseValueLine, which
 * uses ParseQuoted, ParseHexNumber and ParseHexList; ParseHexList pulls continuation lines from
 * the same reader. Every error goes through the reader's Fail, so it carries the file name and the
 * current line number. FormatHiveText walks the keys in map order and writes each value through
 * AppendQuoted and AppendData, which picks the string or dword form only when the data fits it and
 * the hex(N) form otherwise.
 */
#include "platform/hive_text.h"

#include "platform/utf.h"

#include <optional>
#include <vector>

namespace findlark {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Writes two lowercase digits for the low eight bits, e.g. 10 gives "0a".
void AppendHexByte(std::string& out, unsigned value) {
    out += kHexDigits[(value >> 4) & 0xF];
    out += kHexDigits[value & 0xF];
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control characters such as 0x01 become "\x01"; bytes 0x80 and up are copied
            // unchanged, so UTF-8 text stays readable.
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                AppendHexByte(out, byte);
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// A view over the bytes without copying; it is valid only while data is alive and unchanged.
std::string_view AsText(const TBytes& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

void AppendData(std::string& out, const THiveValue& value) {
    // A REG_SZ that is not valid UTF-8 falls through to the hex(1) form below.
    if (value.Type == kRegSz && IsValidUtf8(AsText(value.Data))) {
        AppendQuoted(out, AsText(value.Data));
        return;
    }
    if (value.Type == kRegDword && value.Data.size() == 4) {
        std::uint32_t number = 0;
        // The bytes are little-endian: 0a 00 00 00 gives the number 0x0000000a.
        for (std::size_t i = 4; i-- > 0;)
            number = (number << 8) | value.Data[i];
        out += "dword:";
        // Always eight digits with leading zeros: 10 gives "0000000a".
        for (int shift = 28; shift >= 0; shift -= 4)
            out += kHexDigits[(number >> shift) & 0xF];
        return;
    }
    if (value.Type == kRegBinary) {
        out += "hex:";
    } else {
        // A type of its own, or data that the short forms cannot hold (a string
        // that is not UTF-8, a dword of the wrong size): keep the bytes as they are.
        out += "hex(";
        std::string digits;
        std::uint32_t type = value.Type;
        // The type is written in hex without leading zeros, always at least one digit: type 0
        // gives "hex(0):", type 11 gives "hex(b):".
        do {
            digits.insert(digits.begin(), kHexDigits[type & 0xF]);
            type >>= 4;
        } while (type != 0);
        out += digits;
        out += "):";
    }
    // Bytes 1 and 2 give "01,02"; empty data leaves nothing after the colon.
    for (std::size_t i = 0; i < value.Data.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendHexByte(out, value.Data[i]);
    }
}

// Reads the lines of a file one by one, counting them for error messages.
class TLineReader {
public:
    TLineReader(std::string_view text, const std::string& fileName) : FText(text), FFileName(fileName) {}

    // A position past the end marks the end of input. Text ending in a line break yields one final
    // empty line, and an empty text yields one empty line, which the header check rejects.
    bool Next() {
        if (FPosition > FText.size())
            return false;
        const auto end = FText.find('\n', FPosition);
        FLine = FText.substr(FPosition, end == std::string_view::npos ? std::string_view::npos : end - FPosition);
        FPosition = end == std::string_view::npos ? FText.size() + 1 : end + 1;
        // Accepts CR LF line ends by dropping the CR.
        if (!FLine.empty() && FLine.back() == '\r')
            FLine.remove_suffix(1);
        // The line is counted before the UTF-8 check so that the error names this line.
        ++FNumber;
        if (!IsValidUtf8(FLine))
            Fail("the line is not valid UTF-8");
        return true;
    }

    std::string_view Line() const { return FLine; }

    [[noreturn]] void Fail(const std::string& reason) const { throw EHiveFormatError(FFileName, FNumber, reason); }

private:
    std::string_view FText;
    // Held by reference: the reader must not outlive the caller's string.
    const std::string& FFileName;
    std::size_t FPosition = 0;
    std::size_t FNumber = 0;
    std::string_view FLine;
};

// Reads a quoted string at the start of text; consumes it from text.
std::string ParseQuoted(std::string_view& text, const TLineReader& reader) {
    std::string result;
    // Callers call this only when text starts with a quote: ParseHiveText passes value lines
    // starting with '"' or '@', and ParseValueLine checks for a quote before parsing data.
    std::size_t i = 1;  // past the opening quote
    for (;;) {
        if (i >= text.size())
            reader.Fail("a string has no closing quote");
        const char c = text[i++];
        if (c == '"')
            break;
        if (c != '\\') {
            result += c;
            continue;
        }
        if (i >= text.size())
            reader.Fail("a string has no closing quote");
        const char escaped = text[i++];
        switch (escaped) {
        case '\\': result += '\\'; break;
        case '"': result += '"'; break;
        case 'r': result += '\r'; break;
        case 'n': result += '\n'; break;
        case 't': result += '\t'; break;
        case 'x': {
            const int high = i < text.size() ? HexValue(text[i]) : -1;
            // Bounds checks make a "\x4" at the end of the line fail instead of reading past the
            // text.
            const int low = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            if (high < 0 || low < 0)
                reader.Fail("\\x must be followed by two hexadecimal digits");
            // The two digits give one byte, e.g. \x1b gives 27.
            result += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            reader.Fail(std::string("unknown escape sequence \\") + escaped);
        }
    }
    // Escapes can produce any byte, so the decoded text is checked again even though the line
    // itself was valid UTF-8; a lone \xc3 fails here.
    if (!IsValidUtf8(result))
        reader.Fail("a string is not valid UTF-8");
    // i now stands just past the closing quote.
    text.remove_prefix(i);
    return result;
}

void ExpectLineEnd(std::string_view rest, const TLineReader& reader) {
    if (!TrimLeft(rest).empty())
        reader.Fail("unexpected text after the value");
}

std::optional<std::uint32_t> ParseHexNumber(std::string_view digits) {
    // At most eight digits keep the value within 32 bits; "100000000" is rejected.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t number = 0;
    for (char c : digits) {
        const int digit = HexValue(c);
        if (digit < 0)
            return std::nullopt;
        number = (number << 4) | static_cast<std::uint32_t>(digit);
    }
    return number;
}

// A comma-separated list of two-digit hexadecimal bytes; a line ending in a
// backslash continues on the next one.
TBytes ParseHexList(std::string_view text, TLineReader& reader) {
    TBytes bytes;
    bool expectByte = false;  // after a comma another byte must follow
    for (;;) {
        // Trimming both ends lets a lone backslash after "00,01," be recognised as a continuation.
        text = TrimLeft(TrimRight(text));
        // "00,01,\" followed by a line "02" gives the bytes 00 01 02.
        if (text == "\\") {
            if (!reader.Next())
                reader.Fail("the binary data continues past the end of the file");
            text = reader.Line();
            continue;
        }
        // "hex:" alone gives no bytes, but a trailing comma with nothing after it is an error.
        if (text.empty()) {
            if (expectByte)
                reader.Fail("invalid binary data: a byte is missing after a comma");
            return bytes;
        }
        if (text.size() < 2 || HexValue(text[0]) < 0 || HexValue(text[1]) < 0)
            reader.Fail("invalid binary data: bytes are two hexadecimal digits separated by commas");
        bytes.push_back(static_cast<std::uint8_t>(HexValue(text[0]) * 16 + HexValue(text[1])));
        text = TrimLeft(text.substr(2));
        // Blanks may surround commas: after "01", the rest " , 02" is trimmed to ", 02", the comma
        // is dropped and the next pass trims the blank before "02".
        expectByte = !text.empty() && text.front() == ',';
        if (expectByte)
            text.remove_prefix(1);
        else if (!text.empty() && text != "\\")
            reader.Fail("invalid binary data: bytes are two hexadecimal digits separated by commas");
    }
}

THiveValue ParseValueLine(std::string_view text, TLineReader& reader) {
    THiveValue value;
    // The line is never empty here: ParseHiveText passes only lines starting with '"' or '@'.
    if (text.front() == '@')
        text.remove_prefix(1);
    else
        value.Name = ParseQuoted(text, reader);
    if (text.empty() || text.front() != '=')
        reader.Fail("a value name must be followed by =");
    text.remove_prefix(1);

    if (!text.empty() && text.front() == '"') {
        const std::string data = ParseQuoted(text, reader);
        // A string value must be the last thing on its line, apart from blanks.
        ExpectLineEnd(text, reader);
        value.Type = kRegSz;
        value.Data.assign(data.begin(), data.end());
    } else if (text.starts_with("dword:")) {
        // Trailing blanks are allowed; "dword:a" gives 0xa, stored below as 0a 00 00 00.
        const auto number = ParseHexNumber(TrimRight(text.substr(6)));
        if (!number)
            reader.Fail("invalid dword value: it must be 1 to 8 hexadecimal digits");
        value.Type = kRegDword;
        for (int i = 0; i < 4; ++i)
            value.Data.push_back(static_cast<std::uint8_t>(*number >> (8 * i)));
    } else if (text.starts_with("hex:")) {
        value.Type = kRegBinary;
        value.Data = ParseHexList(text.substr(4), reader);
    } else if (text.starts_with("hex(")) {
        // "hex(2):" gives type 2; "hex():" and "hex(g):" fail because ParseHexNumber rejects empty
        // or non-hex digits.
        const auto close = text.find("):");
        const auto type = close == std::string_view::npos ? std::nullopt : ParseHexNumber(text.substr(4, close - 4));
        if (!type)
            reader.Fail("invalid value type: hex( must be followed by a hexadecimal type number and ):");
        value.Type = *type;
        value.Data = ParseHexList(text.substr(close + 2), reader);
    } else {
        reader.Fail("unknown value data: expected a string, dword: or hex");
    }
    return value;
}

}  // namespace

EHiveFormatError::EHiveFormatError(const std::string& fileName, std::size_t line, const std::string& reason)
    : ERegistryException("Malformed registry file " + fileName + ", line " + std::to_string(line) + ": " + reason),
      FFileName(fileName), FLine(line) {}

THive ParseHiveText(std::string_view text, const std::string& fileName) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    THive hive;
    TLineReader reader(text, fileName);
    // The header may have trailing blanks but nothing before it; an empty file fails here.
    if (!reader.Next() || TrimRight(reader.Line()) != kHeader)
        reader.Fail("the first line must be REGEDIT4");

    // Points into the hive's map; std::map keeps element addresses valid across later inserts, so
    // it stays usable while more keys are created.
    THiveKey* key = nullptr;
    while (reader.Next()) {
        const std::string_view line = TrimLeft(reader.Line());
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::string_view closed = TrimRight(line);
            if (closed.size() < 2 || closed.back() != ']')
                reader.Fail("a key line must end with ]");
            const std::string_view path = closed.substr(1, closed.size() - 2);
            if (const auto problem = KeyPathProblem(path); !problem.empty())
                reader.Fail(problem);
            // Checked after KeyPathProblem, so a key path is both well formed and begins with a
            // root name.
            if (!path.starts_with("HKEY_"))
                reader.Fail("a key must begin with the name of a root key (HKEY_...)");
            // A section repeated in the file (same path in any case) reopens the same key, and its
            // values join the earlier ones.
            key = &hive.CreateKey(path);
        } else if (line.front() == '"' || line.front() == '@') {
            if (key == nullptr)
                reader.Fail("a value appears before the first key");
            THiveValue value = ParseValueLine(line, reader);
            // FindValue ignores case, so "A" and "a" clash, also when they are in two sections of
            // the same key.
            if (key->FindValue(value.Name))
                reader.Fail("the value \"" + value.Name + "\" appears twice in its key");
            key->Values.push_back(std::move(value));
        } else {
            reader.Fail("expected a [key] line or a \"name\"=value line");
        }
    }
    return hive;
}

std::string FormatHiveText(const THive& hive) {
    std::string out(kHeader);
    out += "\n\n";
    // Map order is TKeyPathLess order while key.Path keeps its spelling; a key without values
    // still gets its section.
    for (const auto& [path, key] : hive.Keys()) {
        out += '[';
        out += key.Path;
        out += "]\n";
        for (const auto& value : key.Values) {
            if (value.Name.empty())
                out += '@';
            else
                AppendQuoted(out, value.Name);
            out += '=';
            AppendData(out, value);
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace findlark
