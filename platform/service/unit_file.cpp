/*
 * Turns a service configuration into systemd unit text and reads such text back. Writing validates
 * first, then emits fixed [Unit], [Service] and [Install] sections, doubles "%" in the description
 * and quotes each ExecStart word through QuoteArgument. Reading joins continued lines, tracks the
 * current section, takes Description, X-DisplayName, Type and ExecStart, and ignores every other
 * key. ExecStart has "%%" halved, is split into words with quotes and C escapes decoded, and each
 * word has "$$" collapsed, undoing what the writer produces. Read errors name the file and the
 * first physical line of the offending logical line.
 */
#include "platform/service/unit_file.h"

#include "platform/errors.h"
#include "platform/utf.h"

#include <cstdint>

namespace findlark {
namespace {

constexpr std::string_view Blanks = " \t";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(Blanks);
    return text.substr(first, last - first + 1);
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Characters that need neither quotes nor escapes in an ExecStart word.
bool IsPlain(unsigned char c) {
    if (c >= 0x80)
        return true;  // UTF-8 sequences stand as they are
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Any other ASCII character, such as a space, a quote, a backslash, "$", "%" or ";", forces
    // the word into quotes.
    return std::string_view("/_.,:=+@-").find(static_cast<char>(c)) != std::string_view::npos;
}

void ValidateLine(const std::string& text, const char* what) {
    bool control = false;
    for (const char c : text)
        control = control || IsControl(static_cast<unsigned char>(c));
    if (!IsValidUtf8(text) || control)
        throw Exception(std::string("The ") + what + " of a service must be one line of text without control characters");
    // A trailing backslash would join the next line of the unit file to this one.
    if (!Trim(text).empty() && Trim(text).back() == '\\')
        throw Exception(std::string("The ") + what + " of a service must not end with a backslash");
}

// Specifiers: systemd expands "%x" in Description and ExecStart, so a literal "%"
// is written doubled.
std::string EscapePercent(std::string_view text) {
    std::string result;
    for (const char c : text) {
        result += c;
        if (c == '%')
            result += '%';
    }
    return result;
}

// Turns each "%%" into one "%" and leaves a lone "%" as it is, so "100%%" gives "100%" and "%n"
// stays "%n".
std::string UnescapePercent(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return result;
}

std::string QuoteArgument(const std::string& argument) {
    // An empty argument is never plain, so it is written as "" and still reads back as a word.
    bool plain = !argument.empty();
    for (const char c : argument)
        plain = plain && IsPlain(static_cast<unsigned char>(c));
    if (plain)
        return argument;
    static const char Hex[] = "0123456789abcdef";
    std::string result = "\"";
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': result += "\\\\"; break;
        case '"': result += "\\\""; break;
        case '\n': result += "\\n"; break;
        case '\t': result += "\\t"; break;
        case '\r': result += "\\r"; break;
        case '$': result += "$$"; break;  // "$NAME" would be a variable
        case '%': result += "%%"; break;
        default:
            // Any other control byte becomes a two-digit lowercase hex escape, so 0x01 gives \x01.
            // Bytes from 0x80 up are copied, so UTF-8 stays readable.
            if (IsControl(byte)) {
                result += "\\x";
                result += Hex[byte >> 4];
                result += Hex[byte & 0xf];
            } else {
                result += c;
            }
        }
    }
    return result + "\"";
}

unsigned HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    // 16 means "not a hex digit"; it fails the digit >= base check in Unescape for both base 8 and
    // base 16.
    return 16;
}

// Reads the escape after a backslash at value[i]; i is left on its last character.
std::string Unescape(std::string_view value, std::size_t& i) {
    // The pre-increment steps past the backslash; a backslash as the last character leaves nothing
    // to decode.
    if (++i >= value.size())
        throw EConvertError("a backslash ends the command line");
    const char c = value[i];
    switch (c) {
    case 'a': return "\a";
    case 'b': return "\b";
    case 'f': return "\f";
    case 'n': return "\n";
    case 'r': return "\r";
    case 't': return "\t";
    case 'v': return "\v";
    case 's': return " ";
    case '\\': case '"': case '\'': return std::string(1, c);
    default: break;
    }
    std::uint32_t code = 0;
    std::size_t digits = 0;
    unsigned base = 16;
    if (c == 'x')
        digits = 2;
    else if (c == 'u')
        digits = 4;
    else if (c == 'U')
        digits = 8;
    else if (c >= '0' && c <= '7') {
        digits = 3;
        base = 8;
        // i steps back so that the loop's pre-increment reads this digit first. For "\102" it
        // reads 1, 0 and 2, giving 1*64 + 0*8 + 2 = 66, which is "B".
        --i;  // the first octal digit is part of the number
    } else
        throw EConvertError(std::string("unknown escape \\") + c);
    // All digits must lie inside the value; in "\x0" only one digit follows the x, so it fails
    // here.
    if (i + digits >= value.size())
        throw EConvertError("incomplete escape in the command line");
    for (std::size_t k = 0; k < digits; ++k) {
        const unsigned digit = HexDigit(value[++i]);
        if (digit >= base)
            throw EConvertError("invalid escape in the command line");
        code = code * base + digit;
    }
    if (code == 0)
        throw EConvertError("the command line holds a NUL character");
    // \x and octal escapes yield one raw byte. The cap at 0xff matters because three octal digits
    // reach up to 0777.
    if (c == 'x' || base == 8) {
        if (code > 0xff)
            throw EConvertError("invalid escape in the command line");
        return std::string(1, static_cast<char>(code));
    }
    if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        throw EConvertError("invalid escape in the command line");
    return Utf32ToUtf8(std::u32string(1, static_cast<char32_t>(code)));
}

// Turns each "$$" into "$" and keeps a lone "$", so "$$HOME" yields "$HOME". It runs on each word
// after quotes and escapes are decoded.
std::string CollapseDollars(const std::string& word) {
    std::string result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        result += word[i];
        if (word[i] == '$' && i + 1 < word.size() && word[i + 1] == '$')
            ++i;
    }
    return result;
}

// Returns whether the type makes the program report readiness. An empty value counts as simple,
// and any type not listed is refused.
bool ParseType(std::string_view type) {
    if (type.empty() || type == "simple" || type == "exec" || type == "idle")
        return false;
    if (type == "notify" || type == "notify-reload")
        return true;
    throw EConvertError("Type=" + std::string(type) + " is not supported");
}

// One logical line of the file, continuations joined, with its first line number.
struct TLine {
    std::string Text;
    std::size_t Number;
};

std::vector<TLine> LogicalLines(std::string_view text) {
    std::vector<TLine> lines;
    std::string pending;
    std::size_t pendingNumber = 0;
    std::size_t number = 0;
    while (!text.empty() || !pending.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // After the last newline, the rest becomes the final physical line. A text ending in "\n"
        // therefore adds no empty line, and an empty text yields no lines.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // "\r" is stripped first so that the continuation test sees the real last character of a
        // CRLF line.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (pending.empty())
            pendingNumber = number;
        // A backslash continues only when another physical line follows; on the last line it stays
        // part of the text.
        const bool continues = !line.empty() && line.back() == '\\' && !text.empty();
        if (continues) {
            // The backslash is replaced by one space and the next line's leading blanks are kept,
            // so "Findlark \" plus "  indexer" become "Findlark    indexer".
            pending.append(line.substr(0, line.size() - 1)).append(" ");
            continue;
        }
        pending.append(line);
        lines.push_back({pending, pendingNumber});
        pending.clear();
        if (text.empty())
            break;
    }
    return lines;
}

[[noreturn]] void FailAt(const std::string& fileName, std::size_t line, const std::string& reason) {
    throw EConvertError(fileName + ", line " + std::to_string(line) + ": " + reason);
}

}  // namespace

void ValidateServiceConfig(const TServiceConfig& config) {
    if (config.Command.empty() || config.Command.front().empty())
        throw Exception("A service needs the program to run");
    if (config.Command.front().front() != '/')
        throw Exception("The program of a service must be given by its full path: " + config.Command.front());
    // Control characters are allowed in arguments because QuoteArgument escapes them; NUL bytes
    // and invalid UTF-8 are not.
    for (const auto& argument : config.Command)
        if (argument.find('\0') != std::string::npos || !IsValidUtf8(argument))
            throw Exception("The command line of a service must be UTF-8 without NUL characters");
    ValidateLine(config.DisplayName, "display name");
    ValidateLine(config.Description, "description");
}

std::string FormatExecStart(const std::vector<std::string>& command) {
    std::string result;
    for (const auto& argument : command) {
        if (!result.empty())
            result += ' ';
        result += QuoteArgument(argument);
    }
    return result;
}

std::vector<std::string> ParseExecStart(std::string_view value) {
    // "%%" is halved over the whole value before splitting, so it also applies inside quotes.
    const std::string text = UnescapePercent(value);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (Blanks.find(text[i]) != std::string_view::npos) {
            ++i;
            continue;
        }
        std::string word;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote == 0 && Blanks.find(c) != std::string_view::npos)
                break;
            // Escapes are decoded inside and outside quotes alike. Unescape leaves i on the
            // escape's last character, and the loop's ++i moves past it.
            if (c == '\\')
                word += Unescape(text, i);
            else if ((c == '"' || c == '\'') && (quote == 0 || quote == c))
                quote = quote == 0 ? c : 0;
            else
                word += c;
        }
        if (quote != 0)
            throw EConvertError("unterminated quote in the command line");
        // The word is pushed even when empty, so "" yields an empty argument.
        words.push_back(CollapseDollars(word));
    }
    return words;
}

std::string FormatUnitFile(const TServiceConfig& config) {
    ValidateServiceConfig(config);
    std::string text;
    text += "[Unit]\n";
    // Only the description has "%" doubled; the display name is written as is and read back
    // unchanged.
    text += "Description=" + EscapePercent(Trim(config.Description)) + "\n";
    text += "X-DisplayName=" + std::string(Trim(config.DisplayName)) + "\n";
    text += "\n[Service]\n";
    text += std::string("Type=") + (config.NotifiesReady ? "notify" : "simple") + "\n";
    text += "ExecStart=" + FormatExecStart(config.Command) + "\n";
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

TServiceConfig ParseUnitFile(std::string_view text, const std::string& fileName) {
    TServiceConfig config;
    std::string section;
    // hasCommand records whether the latest ExecStart assignment left a command. commandLine keeps
    // that assignment's line for the path check after the loop.
    bool hasCommand = false;
    std::size_t commandLine = 0;
    for (const auto& line : LogicalLines(text)) {
        const auto fail = [&](const std::string& reason) { FailAt(fileName, line.Number, reason); };
        const std::string_view content = Trim(line.Text);
        if (content.empty() || content.front() == '#' || content.front() == ';')
            continue;
        if (content.front() == '[') {
            // "[Service" fails here. The name between the brackets is taken as is, and each header
            // replaces the current section.
            if (content.back() != ']')
                fail("malformed section header");
            section = content.substr(1, content.size() - 2);
            continue;
        }
        const auto equals = content.find('=');
        if (equals == std::string_view::npos)
            fail("expected Key=Value");
        if (section.empty())
            fail("a setting outside of any section");
        const std::string_view key = Trim(content.substr(0, equals));
        const std::string_view value = Trim(content.substr(equals + 1));
        // Checked before parsing: a second non-empty ExecStart is refused while a command stands,
        // but an empty assignment in between resets it.
        if (section == "Service" && key == "ExecStart" && !value.empty() && hasCommand)
            fail("more than one ExecStart");
        // Parser errors are caught and only their text is kept. fail is called after the try
        // block, so its own EConvertError is not caught and prefixed a second time.
        std::string reason;
        try {
            // Other keys and sections, such as After= or Restart=, fall through and are ignored.
            if (section == "Unit" && key == "Description") {
                config.Description = UnescapePercent(value);
            } else if (section == "Unit" && key == "X-DisplayName") {
                config.DisplayName = value;
            } else if (section == "Service" && key == "Type") {
                config.NotifiesReady = ParseType(value);
            } else if (section == "Service" && key == "ExecStart") {
                // An empty assignment resets the command, as systemd does.
                config.Command = ParseExecStart(value);
                hasCommand = !config.Command.empty();
                commandLine = line.Number;
            }
        } catch (const EConvertError& error) {
            reason = error.what();
        }
        if (!reason.empty())
            fail(reason);
    }
    if (!hasCommand)
        throw EConvertError(fileName + ": no ExecStart in the [Service] section");
    // Checked against the assignment that stood last, so a relative program later reset by an
    // empty ExecStart= does not fail.
    if (config.Command.front().front() != '/')
        FailAt(fileName, commandLine, "ExecStart must begin with the program's full path");
    return config;
}

}  // namespace findlark
