/*
 * Converts between a list of extensions and its quoted text form. Quoting wraps each item in
 * single quotes, doubles any quote inside it, and joins the items with commas. BuildExtensionList
 * passes "" and "*" through unchanged and quotes the comma-text items of anything else.
 * ParseExtensionList undoes the quoting with a scanner that advances a shared position and throws
 * EConvertError through Invalid on any other text. IsValidExtensionList is that parse with the
 * exception turned into false.
 */
#include "shared/searchclient/extension_list.h"

#include "platform/errors.h"
#include "shared/common/comma_text.h"

namespace findlark {
namespace {

[[noreturn]] void Invalid() { throw EConvertError("Invalid extension list"); }

void SkipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

// One quoted item from pos on, its doubled quotes made single.
std::string QuotedItem(std::string_view text, std::size_t& pos) {
    // After blanks, each item must begin with a quote; blank text, a trailing comma or a bare word
    // fails here.
    if (pos >= text.size() || text[pos] != '\'') Invalid();
    std::string item;
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != '\'') {
            item += text[pos];
            continue;
        }
        // Two quotes in a row stand for one quote in the item: 'IT''S' gives IT'S. A single quote
        // ends the item, leaving pos just after it.
        if (pos + 1 < text.size() && text[pos + 1] == '\'') {
            item += '\'';
            ++pos;
            continue;
        }
        ++pos;
        return item;
    }
    // Reached when the text ends inside an item, such as 'abc.
    Invalid();  // no closing quote
}

}  // namespace

std::string QuoteExtensionList(const std::vector<std::string>& extensions) {
    std::string list;
    for (const std::string& extension : extensions) {
        if (!list.empty()) list += ',';
        list += '\'';
        for (const char c : extension) {
            // IT'S becomes 'IT''S', which QuotedItem reads back as IT'S.
            if (c == '\'') list += '\'';
            list += c;
        }
        list += '\'';
    }
    return list;
}

std::string BuildExtensionList(std::string_view commaText) {
    if (commaText.empty() || commaText == "*") return std::string(commaText);
    return QuoteExtensionList(SplitCommaText(commaText));
}

std::vector<std::string> ParseExtensionList(std::string_view text) {
    std::vector<std::string> items;
    // Only these two exact texts mean no items; " *" goes on to the parse and fails there.
    if (text.empty() || text == "*") return items;
    std::size_t pos = 0;
    for (;;) {
        SkipBlanks(text, pos);
        items.push_back(QuotedItem(text, pos));
        SkipBlanks(text, pos);
        if (pos == text.size()) return items;
        // Anything but a comma between items, such as 'a' 'b', is rejected.
        if (text[pos] != ',') Invalid();
        ++pos;
    }
}

bool IsValidExtensionList(std::string_view text) {
    try {
        ParseExtensionList(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

}  // namespace findlark
