/*
 * Reads the parse command's options, sets up the CSV tokenizer with them, and writes each row of
 * the file to standard output as one JSON array of strings per line, or only a row and value
 * count. ReadParseOptions takes every remaining argument and accepts exactly one file name; the
 * delimiter and the quote may each be given once, as a character or as a code. RunParseCommand
 * opens the file the way the editor does, streams the rows through the output buffer, then closes
 * the parser and flushes. Failures leave as exceptions for main to report.
 */
#include "cli/CliParse.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "cli/Json.h"
#include "csv/CsvParser.h"
#include "csv/TextSource.h"

#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace {
struct TParseOptions
{
    std::optional<char> Delimiter;
    std::optional<char> Quote;
    bool Raw = false;
    bool Count = false;
    std::optional<std::string> FileName;
};

// --delimiter and --delimiter-code fill the same target, so giving one of each counts as a repeat
// and is refused.
void SetOnce(std::optional<char>& target, char value, const char* what)
{
    if (target)
        throw ECliUsageError(QStringLiteral("the %1 is given more than once").arg(QLatin1String(what)));
    target = value;
}

TParseOptions ReadParseOptions(TCliArguments& arguments)
{
    TParseOptions options;
    while (!arguments.AtEnd()) {
        if (!arguments.NextIsOption()) {
            if (arguments.AtEnd())
                break;
            if (options.FileName)
                throw ECliUsageError(QStringLiteral("parse takes one file"));
            options.FileName = arguments.Take();
            continue;
        }
        const std::string name = arguments.TakeOptionName();
        if (name == "--delimiter") {
            SetOnce(options.Delimiter, ParseCharArgument(arguments.TakeOptionValue(name), name), "delimiter");
        } else if (name == "--delimiter-code") {
            SetOnce(options.Delimiter, ParseCodeArgument(arguments.TakeOptionValue(name), name), "delimiter");
        } else if (name == "--quote") {
            SetOnce(options.Quote, ParseCharArgument(arguments.TakeOptionValue(name), name), "quote character");
        } else if (name == "--quote-code") {
            SetOnce(options.Quote, ParseCodeArgument(arguments.TakeOptionValue(name), name), "quote character");
        } else if (name == "--raw") {
            arguments.RejectInlineValue(name);
            options.Raw = true;
        } else if (name == "--count") {
            arguments.RejectInlineValue(name);
            options.Count = true;
        } else {
            throw ECliUsageError(QStringLiteral("unknown option %1 for parse").arg(QString::fromStdString(name)));
        }
    }
    if (!options.FileName)
        throw ECliUsageError(QStringLiteral("parse needs a file"));
    // Count writes no values at all, so the Raw choice of how values are written would have no
    // effect.
    if (options.Raw && options.Count)
        throw ECliUsageError(QStringLiteral("--raw and --count cannot be combined"));
    return options;
}

// Only the fast path runs per row, so this measures the tokenizer and nothing else.
void CountRows(TvtnCsvParser& parser, TCliOutput& output)
{
    std::vector<std::string_view> values;
    int64_t rows = 0;
    int64_t valueCount = 0;
    // Two rows of three values each end with rows 2 and valueCount 6, written as
    // {"rows":2,"values":6}.
    while (parser.ReadRow(values)) {
        ++rows;
        valueCount += static_cast<int64_t>(values.size());
    }
    // Only one short line is written, so no MaybeFlush is needed; RunParseCommand's final Flush
    // sends it.
    std::string& out = output.Buffer();
    out += "{\"rows\":";
    Json::AppendInteger(out, rows);
    out += ",\"values\":";
    Json::AppendInteger(out, valueCount);
    out += "}\n";
}

void WriteRows(TvtnCsvParser& parser, TCliOutput& output, Json::TStringMode mode)
{
    std::vector<std::string_view> values;
    std::string& out = output.Buffer();
    while (parser.ReadRow(values)) {
        Json::AppendStringArray(out, values, mode);
        out += '\n';
        // Called once per row, so the buffer is written out in blocks of about FlushThreshold
        // bytes instead of holding the whole file.
        output.MaybeFlush();
    }
}
} // namespace

int RunParseCommand(TCliArguments& arguments, TCliOutput& output)
{
    const TParseOptions options = ReadParseOptions(arguments);

    TvtnCsvParser parser;
    // Without an option the delimiter is a comma and the quote a double quote.
    parser.SetDelimiter(options.Delimiter.value_or(','));
    parser.SetQuoteChar(options.Quote.value_or('"'));
    // As the editor reads the file: after a byte-order mark, UTF-16 as UTF-8.
    const QString fileName = FileNameArgument(*options.FileName);
    try {
        OpenTextSource(parser, fileName, DetectTextSource(fileName));
        if (options.Count)
            CountRows(parser, output);
        else
            WriteRows(parser, output, options.Raw ? Json::TStringMode::Raw : Json::TStringMode::Utf8);
    } catch (const std::bad_alloc&) {
        // A value larger than the memory (a quote that never closes in a huge file).
        throw EvtnError(OutOfMemoryMessage(fileName));
    }
    // Reached only on success; on an exception main clears the buffer, so rows not yet flushed by
    // MaybeFlush never reach standard output.
    parser.Close();
    output.Flush();
    return 0;
}
