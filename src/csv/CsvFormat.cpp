#include "csv/CsvFormat.h"

#include <cstring>

namespace {
bool HasAny(std::string_view value, char a, char b, char c, char d)
{
    for (const char ch : value) {
        if (ch == a || ch == b || ch == c || ch == d)
            return true;
    }
    return false;
}

void AppendQuoted(std::string& out, std::string_view value, char quote)
{
    out += quote;
    // Copy the runs between quote characters in one go; each quote inside is doubled.
    while (!value.empty()) {
        const void* hit = std::memchr(value.data(), static_cast<unsigned char>(quote), value.size());
        if (hit == nullptr) {
            out.append(value);
            break;
        }
        const size_t run = static_cast<size_t>(static_cast<const char*>(hit) - value.data()) + 1;
        out.append(value.data(), run);
        out += quote;
        value.remove_prefix(run);
    }
    out += quote;
}
} // namespace

bool NeedsQuotes(std::string_view value, char delimiter, char quote, int quoteWhen)
{
    switch (quoteWhen) {
    case qwNulQuoteOrDelimiter:
        // NUL is named by the setting; CR and LF would split the row when read back.
        return HasAny(value, quote, delimiter, '\r', '\n') || value.find('\0') != std::string_view::npos;
    case qwNonPrintableSpaceQuoteOrDelimiter:
        for (const char ch : value) {
            if (static_cast<unsigned char>(ch) <= 32 || ch == quote || ch == delimiter)
                return true;
        }
        return false;
    case qwDelimiterOnly:
        // A quote character anywhere but first is ordinary to the reader; a leading one is not.
        return (!value.empty() && value.front() == quote) || HasAny(value, delimiter, delimiter, '\r', '\n');
    case qwAlways:
        return true;
    default:
        return false;
    }
}

void AppendFormattedRow(
    std::string& out, std::span<const std::string_view> values, char delimiter, char quote, int quoteWhen)
{
    if (values.size() == 1 && values.front().empty()) {
        out += quote;
        out += quote;
        return;
    }
    bool first = true;
    for (const std::string_view value : values) {
        if (!first)
            out += delimiter;
        first = false;
        if (NeedsQuotes(value, delimiter, quote, quoteWhen))
            AppendQuoted(out, value, quote);
        else
            out.append(value);
    }
}

std::string FormatRow(const std::vector<std::string_view>& values, char delimiter, char quote, int quoteWhen)
{
    std::string line;
    AppendFormattedRow(line, values, delimiter, quote, quoteWhen);
    return line;
}
