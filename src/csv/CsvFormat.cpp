/*
 * Turns values into one delimited line. TCsvRowFormatter builds a 256-entry table once from the
 * delimiter, the quote character and the quoting setting. NeedsQuotes tests a value against that
 * table, and AppendRow joins the values, quoting those that need it through AppendQuoted. The free
 * functions build a fresh formatter on each call, so code that writes many rows keeps one
 * formatter instead.
 */
#include "csv/CsvFormat.h"

#include <cstring>

namespace {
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
        // run reaches one past the quote found, so the quote is copied and then doubled. For a"b
        // the loop appends a" and then a second ", and the final append adds b, giving "a""b".
        const size_t run = static_cast<size_t>(static_cast<const char*>(hit) - value.data()) + 1;
        out.append(value.data(), run);
        out += quote;
        value.remove_prefix(run);
    }
    out += quote;
}
} // namespace

TCsvRowFormatter::TCsvRowFormatter(char delimiter, char quote, int quoteWhen)
    : FDelimiter(delimiter)
    , FQuote(quote)
{
    auto force = [this](char ch) { FForcesQuotes[static_cast<unsigned char>(ch)] = 1; };
    switch (quoteWhen) {
    case qwNulQuoteOrDelimiter:
        // NUL is named by the setting; CR and LF would split the row when read back.
        for (const char ch : { quote, delimiter, '\r', '\n', '\0' })
            force(ch);
        break;
    case qwNonPrintableSpaceQuoteOrDelimiter:
        // Bytes 0 to 32 cover every control character, CR, LF and NUL among them, and the space.
        for (int ch = 0; ch <= 32; ++ch)
            force(static_cast<char>(ch));
        force(quote);
        force(delimiter);
        break;
    case qwDelimiterOnly:
        // A quote character anywhere but first is ordinary to the reader; a leading one is not.
        for (const char ch : { delimiter, '\r', '\n' })
            force(ch);
        FLeadingQuote = true;
        break;
    case qwAlways:
        FAlways = true;
        break;
    // Any other setting number leaves the table all zero and FAlways false, so no value is ever
    // quoted.
    default:
        break;
    }
}

bool TCsvRowFormatter::NeedsQuotes(std::string_view value) const
{
    if (FAlways)
        return true;
    if (FLeadingQuote && !value.empty() && value.front() == FQuote)
        return true;
    const auto* p = reinterpret_cast<const unsigned char*>(value.data());
    const auto* end = p + value.size();
    // Four bytes per round: values are short, and the lookups are independent.
    for (; end - p >= 4; p += 4) {
        // The OR of four lookups is nonzero if any of the four bytes forces quotes. The 0 to 3
        // bytes left over go through the loop below.
        if ((FForcesQuotes[p[0]] | FForcesQuotes[p[1]] | FForcesQuotes[p[2]] | FForcesQuotes[p[3]]) != 0)
            return true;
    }
    for (; p != end; ++p) {
        if (FForcesQuotes[*p] != 0)
            return true;
    }
    return false;
}

void TCsvRowFormatter::AppendRow(std::string& out, std::span<const std::string_view> values) const
{
    if (values.size() == 1 && values.front().empty()) {
        out += FQuote;
        out += FQuote;
        return;
    }
    bool first = true;
    for (const std::string_view value : values) {
        // A delimiter goes before every value but the first, so n values give n - 1 delimiters.
        if (!first)
            out += FDelimiter;
        first = false;
        if (NeedsQuotes(value))
            AppendQuoted(out, value, FQuote);
        else
            out.append(value);
    }
}

bool NeedsQuotes(std::string_view value, char delimiter, char quote, int quoteWhen)
{
    return TCsvRowFormatter(delimiter, quote, quoteWhen).NeedsQuotes(value);
}

void AppendFormattedRow(
    std::string& out, std::span<const std::string_view> values, char delimiter, char quote, int quoteWhen)
{
    TCsvRowFormatter(delimiter, quote, quoteWhen).AppendRow(out, values);
}

std::string FormatRow(const std::vector<std::string_view>& values, char delimiter, char quote, int quoteWhen)
{
    std::string line;
    AppendFormattedRow(line, values, delimiter, quote, quoteWhen);
    return line;
}
