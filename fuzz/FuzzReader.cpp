// Fuzz target for the CSV reader. Input: delimiter byte, quote byte, then the text. Every row is
// read through ReadRow() (default chunks) and through the view path (tiny chunks chosen from the
// input) and both must agree with each other, with the plain byte machine, and on row positions.
// Where the delimiter and quote allow it, each row written back under the recommended quoting
// must read back unchanged.

#include "ReferenceCsvReader.h"
#include "csv/CsvFormat.h"
#include "csv/CsvParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckRoundTrip(const std::vector<std::string>& row, char delimiter, char quote)
{
    if (row.empty())
        return; // an empty line; nothing to write back
    const std::vector<std::string_view> values(row.begin(), row.end());
    const std::string line = FormatRow(values, delimiter, quote, qwNonPrintableSpaceQuoteOrDelimiter) + "\r\n";
    TvtnCsvParser parser;
    parser.SetDelimiter(delimiter);
    parser.SetQuoteChar(quote);
    parser.LoadFromMemory(line);
    Check(parser.ReadRow());
    Check(parser.Fields() == row);
    Check(!parser.ReadRow());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const char delimiter = static_cast<char>(data[0]);
    const char quote = static_cast<char>(data[1]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const bool roundTrips
        = delimiter != quote && delimiter != '\r' && delimiter != '\n' && quote != '\r' && quote != '\n';

    TvtnCsvParser strings;
    TvtnCsvParser views;
    for (TvtnCsvParser* parser : { &strings, &views }) {
        parser->SetDelimiter(delimiter);
        parser->SetQuoteChar(quote);
    }
    views.SetChunkSize(1 + static_cast<int64_t>(size % 5));
    strings.LoadFromMemory(text);
    views.LoadFromMemory(text);

    const TReferenceResult reference = ReferenceRead(text, delimiter, quote);
    std::vector<std::string_view> values;
    size_t row = 0;
    for (;;) {
        const bool hasString = strings.ReadRow();
        const bool hasView = views.ReadRow(values);
        Check(hasString == hasView);
        Check(hasString == (row < reference.Rows.size()));
        if (!hasString)
            break;
        const std::vector<std::string>& fields = strings.Fields();
        Check(fields.size() == values.size());
        for (size_t i = 0; i < fields.size(); ++i)
            Check(fields[i] == values[i]);
        Check(fields == reference.Rows[row]);
        Check(strings.RowStart() == reference.Spans[row].first && strings.RowEnd() == reference.Spans[row].second);
        Check(views.RowStart() == strings.RowStart() && views.RowEnd() == strings.RowEnd());
        if (roundTrips)
            CheckRoundTrip(fields, delimiter, quote);
        ++row;
    }
    Check(strings.Fields().empty() && values.empty());
    return 0;
}
