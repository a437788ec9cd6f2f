#pragma once

// The writing rules: how one row of values becomes one line of delimited text (without its line
// end). Under settings 0, 1 and 2 a value is quoted whenever writing it bare would not read back
// unchanged (line breaks, a leading quote character), on top of what the setting itself names.

#include "csv/QuoteWhen.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whether value needs enclosing quotes under quoteWhen (a TQuoteWhen; other numbers: never).
bool NeedsQuotes(std::string_view value, char delimiter, char quote, int quoteWhen);

// Appends the row to out: values joined by delimiter, each quoted (quote characters doubled) when
// NeedsQuotes says so. Exactly one empty value is written as two quote characters, so that the
// line does not read back as an empty line; zero values append nothing.
void AppendFormattedRow(
    std::string& out, std::span<const std::string_view> values, char delimiter, char quote, int quoteWhen);

std::string FormatRow(const std::vector<std::string_view>& values, char delimiter, char quote, int quoteWhen);

// The same rules with the settings fixed, for writing many rows: which bytes force quotes is
// decided once, so each value costs one table lookup per byte.
class TCsvRowFormatter
{
public:
    TCsvRowFormatter(char delimiter, char quote, int quoteWhen);
    bool NeedsQuotes(std::string_view value) const;
    void AppendRow(std::string& out, std::span<const std::string_view> values) const;

private:
    std::array<uint8_t, 256> FForcesQuotes {}; // 1 where the byte forces quotes
    char FDelimiter;
    char FQuote;
    bool FLeadingQuote = false; // a quote character forces quotes only as the first byte
    bool FAlways = false;
};
