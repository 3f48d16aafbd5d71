/*
 * Scans SQL text once and copies it into a positional form, replacing each ":NAME" with "?" and
 * recording the upper-cased names in order of appearance, along with every position each name
 * fills. Quoted runs and comments are copied unchanged, so colons inside them never become
 * parameters. Small helpers classify name characters, upper-case a name, and copy one quoted run.
 */
#include "indexer/database/sql_params.h"

#include <cctype>

namespace findlark::db {
namespace {

// Each byte is cast to unsigned char before the <cctype> call, because a negative char other than
// EOF is undefined input there.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::string Upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Copies a quoted run ('...' or "...", with doubled quotes inside) starting at pos.
std::size_t CopyQuoted(std::string_view sql, std::size_t pos, std::string& out) {
    // Returns the index just past the closing quote. A doubled quote is copied and scanning
    // continues, so 'it''s :x' stays one run. An unterminated run copies to the end and returns
    // sql.size().
    const char quote = sql[pos];
    out += sql[pos++];
    while (pos < sql.size()) {
        out += sql[pos];
        if (sql[pos++] == quote) {
            if (pos < sql.size() && sql[pos] == quote) {
                out += sql[pos++];
                continue;
            }
            break;
        }
    }
    return pos;
}

}  // namespace

TPositionalSql ToPositionalSql(std::string_view sql) {
    TPositionalSql result;
    result.Text.reserve(sql.size());
    std::size_t pos = 0;
    while (pos < sql.size()) {
        const char c = sql[pos];
        if (c == '\'' || c == '"') {
            pos = CopyQuoted(sql, pos, result.Text);
        } else if (c == '-' && pos + 1 < sql.size() && sql[pos + 1] == '-') {
            // The line break is not consumed here; the default branch copies it on the next pass.
            const std::size_t end = sql.find('\n', pos);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            result.Text.append(sql.substr(pos, stop - pos));
            pos = stop;
        } else if (c == '/' && pos + 1 < sql.size() && sql[pos + 1] == '*') {
            const std::size_t end = sql.find("*/", pos + 2);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            result.Text.append(sql.substr(pos, stop - pos));
            pos = stop;
        } else if (c == ':' && pos + 1 < sql.size() && IsNameStart(sql[pos + 1])) {
            // Only a colon followed by a letter or "_" starts a name. In "a :: b", neither colon
            // qualifies, so both are copied as text.
            std::size_t end = pos + 1;
            while (end < sql.size() && IsNameChar(sql[end])) ++end;
            const std::string name = Upper(sql.substr(pos + 1, end - pos - 1));
            // The position is the count of names seen so far, so positions are zero-based. For ":X
            // ... :Y ... :x", X maps to {0, 2} and Y to {1}.
            result.Positions[name].push_back(result.Names.size());
            result.Names.push_back(name);
            result.Text += '?';
            pos = end;
        } else {
            result.Text += c;
            ++pos;
        }
    }
    return result;
}

}  // namespace findlark::db
