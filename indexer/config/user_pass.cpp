/*
 * Converts a password to and from its stored Base64 form. EncodeUserPass packs each three bytes
 * into a 24-bit group and writes four alphabet characters for it, padding a short last group with
 * '='. It then cuts the result into lines of 76 characters. DecodeUserPass removes CR and LF,
 * checks the length and where padding stands, maps each character back to six bits, and rejects a
 * result that is not UTF-8.
 */
#include "indexer/config/user_pass.h"

#include <cstdint>

#include "platform/errors.h"
#include "platform/utf.h"

namespace findlark::indexer {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;

// A character outside the alphabet, '=' included, gives -1, which the decoder turns into
// EConvertError.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

[[noreturn]] void Invalid() { throw EConvertError("The stored logon password is not valid Base64 text"); }

}  // namespace

std::string EncodeUserPass(std::string_view password) {
    std::string plain;
    for (std::size_t i = 0; i < password.size(); i += 3) {
        const std::size_t left = password.size() - i;
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(password[i])) << 16;
        if (left > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(password[i + 1])) << 8;
        if (left > 2) group |= static_cast<unsigned char>(password[i + 2]);
        plain += kAlphabet[(group >> 18) & 63];
        plain += kAlphabet[(group >> 12) & 63];
        // Example: the single byte 0x41 makes the group 0x410000. Its top two sextets are both 16,
        // giving "QQ", and the two missing bytes give "==".
        plain += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        plain += left > 2 ? kAlphabet[group & 63] : '=';
    }
    std::string text;
    for (std::size_t i = 0; i < plain.size(); i += kLineLength) {
        text += plain.substr(i, kLineLength);
        // A break follows only a full line. Text of exactly 76 characters ends with CR LF, and a
        // shorter last line has none.
        if (plain.size() - i >= kLineLength) text += "\r\n";
    }
    return text;
}

std::string DecodeUserPass(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '\r' && c != '\n') digits += c;
    // Empty text passes this check with no groups to decode.
    if (digits.size() % 4 != 0) Invalid();
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        const bool last = i + 4 == digits.size();
        const int padding = (digits[i + 3] == '=') + (digits[i + 2] == '=');
        // Padding is allowed only in the last group and only at its end: "ab=c" is rejected
        // because a third '=' stands before a real fourth character.
        if (padding > 0 && (!last || (padding == 1 && digits[i + 2] == '='))) Invalid();
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Padded places count as zero, so '=' never reaches SextetOf.
            const int value = j >= 4 - static_cast<std::size_t>(padding) ? 0 : SextetOf(digits[i + j]);
            if (value < 0) Invalid();
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        bytes += static_cast<char>(group >> 16);
        // Two '=' leave one byte of the group; one '=' leaves two.
        if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    }
    if (!IsValidUtf8(bytes)) throw EConvertError("The stored logon password is not valid UTF-8 text");
    return bytes;
}

}  // namespace findlark::indexer
