// The writing rules: a table of single rows under each quoting setting, then the property that
// matters to the user: whatever the values, a written row reads back as the same values.

#include "csv/CsvFormat.h"
#include "csv/CsvParser.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

struct TFormatCase
{
    const char* Name;
    std::vector<std::string> Values;
    int QuoteWhen;
    std::string Expected;
    char Delimiter = ',';
    char Quote = '"';
};

const std::vector<TFormatCase>& FormatCases()
{
    static const std::vector<TFormatCase> cases = {
        // Any setting: zero values, one empty value.
        { "ZeroValues", {}, 1, "" },
        { "OneEmptyValueSetting0", { "" }, 0, "\"\"" },
        { "OneEmptyValueSetting2", { "" }, 2, "\"\"" },
        { "OneEmptyValueNever", { "" }, 9, "\"\"" },
        { "AllEmptySetting0", { "", "", "" }, 0, ",," },
        { "AllEmptySetting1", { "", "", "" }, 1, ",," },
        { "AllEmptySetting2", { "", "", "" }, 2, ",," },
        { "AllEmptySetting3", { "", "" }, 3, "\"\",\"\"" },
        // 0: NUL, quote or delimiter; line breaks too, since bare they would split the row.
        { "S0Plain", { "a b", "c\td" }, 0, "a b,c\td" },
        { "S0Delimiter", { "a,b" }, 0, "\"a,b\"" },
        { "S0Quote", { "a\"b" }, 0, "\"a\"\"b\"" },
        { "S0Nul", { "a\0b"s }, 0, "\"a\0b\""s },
        { "S0TextAfterNulExamined", { "a\0,b"s, "x" }, 0, "\"a\0,b\",x"s },
        { "S0LineFeed", { "a\nb" }, 0, "\"a\nb\"" },
        { "S0CarriageReturn", { "a\rb" }, 0, "\"a\rb\"" },
        // 1: codes 1 to 32, quote or delimiter; NUL too.
        { "S1Plain", { "abc", "1.5", "x\x7f\xff" }, 1, "abc,1.5,x\x7f\xff" },
        { "S1Space", { " a", "b " }, 1, "\" a\",\"b \"" },
        { "S1Tab", { "a\tb" }, 1, "\"a\tb\"" },
        { "S1ControlOne", { "\x01" }, 1, "\"\x01\"" },
        { "S1LineBreak", { "a\r\nb", "c" }, 1, "\"a\r\nb\",c" },
        { "S1QuoteDoubled", { "a\"b" }, 1, "\"a\"\"b\"" },
        { "S1OnlyQuotes", { "\"\"" }, 1, "\"\"\"\"\"\"" },
        { "S1Delimiter", { "a,b", "c" }, 1, "\"a,b\",c" },
        { "S1Nul", { "a\0b"s }, 1, "\"a\0b\""s },
        { "S1TextAfterNulExamined", { "ab\0c,d"s, "e" }, 1, "\"ab\0c,d\",e"s },
        { "S1EmptyAmongValues", { "a", "", "b" }, 1, "a,,b" },
        // 2: the delimiter; line breaks and a leading quote too.
        { "S2QuoteInsideBare", { "a\"b", "c\"" }, 2, "a\"b,c\"" },
        { "S2LeadingQuote", { "\"a" }, 2, "\"\"\"a\"" },
        { "S2Delimiter", { "a,\"b" }, 2, "\"a,\"\"b\"" },
        { "S2LineBreak", { "a\nb" }, 2, "\"a\nb\"" },
        { "S2SpaceBare", { " a b " }, 2, " a b " },
        { "S2NulBare", { "a\0b"s }, 2, "a\0b"s },
        // 3: always.
        { "S3Always", { "a", "", "b\"c" }, 3, "\"a\",\"\",\"b\"\"c\"" },
        // Any other number: never.
        { "NeverEvenWithDelimiter", { "a,b", "c\"d" }, 4, "a,b,c\"d" },
        { "NeverNegative", { "a b", "" }, -1, "a b," },
        // Other delimiters and quote characters.
        { "TabDelimiterCommaBare", { "a,b", "c\td" }, 1, "a,b\t'c\td'", '\t', '\'' },
        { "SemicolonSingleQuote", { "it's", "a;b", "\"x\"" }, 0, "'it''s';'a;b';\"x\"", ';', '\'' },
        { "PipeDelimiterOnly", { "a|b", "c" }, 2, "\"a|b\"|c", '|', '"' },
    };
    return cases;
}

class CsvFormatCase : public testing::TestWithParam<TFormatCase>
{
};

TEST_P(CsvFormatCase, FormatsRow)
{
    const TFormatCase& format = GetParam();
    const std::vector<std::string_view> values(format.Values.begin(), format.Values.end());
    EXPECT_EQ(FormatRow(values, format.Delimiter, format.Quote, format.QuoteWhen), format.Expected);

    // The appending variant adds the same bytes after what is already there.
    std::string out = "prefix|";
    AppendFormattedRow(out, values, format.Delimiter, format.Quote, format.QuoteWhen);
    EXPECT_EQ(out, "prefix|" + format.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CsvFormatCase, testing::ValuesIn(FormatCases()),
    [](const testing::TestParamInfo<TFormatCase>& info) { return std::string(info.param.Name); });

struct TRoundTrip
{
    char Delimiter;
    char Quote;
    int QuoteWhen;
};

class CsvFormatRoundTrip : public testing::TestWithParam<TRoundTrip>
{
};

// Random rows of 1 to 5 values made of any byte values, written with CR LF line ends and read
// back: the rows must come back unchanged.
TEST_P(CsvFormatRoundTrip, RandomBytesReadBackUnchanged)
{
    const TRoundTrip settings = GetParam();
    std::mt19937 random(1234u + static_cast<unsigned>(settings.QuoteWhen));
    std::vector<std::vector<std::string>> rows;
    std::string text;
    for (int r = 0; r < 3000; ++r) {
        std::vector<std::string> row(1 + random() % 5);
        for (std::string& value : row) {
            const size_t length = random() % 9;
            for (size_t i = 0; i < length; ++i) {
                // Half of the bytes from the ones that matter, so they meet often.
                const char special[] = { settings.Delimiter, settings.Quote, '\r', '\n', ' ', '\0', '\t' };
                value += random() % 2 == 0 ? special[random() % sizeof(special)] : static_cast<char>(random() % 256);
            }
        }
        const std::vector<std::string_view> values(row.begin(), row.end());
        AppendFormattedRow(text, values, settings.Delimiter, settings.Quote, settings.QuoteWhen);
        text += "\r\n";
        rows.push_back(std::move(row));
    }

    TvtnCsvParser parser;
    parser.SetDelimiter(settings.Delimiter);
    parser.SetQuoteChar(settings.Quote);
    parser.LoadFromMemory(text);
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_TRUE(parser.ReadRow()) << "row " << r;
        ASSERT_EQ(parser.Fields(), rows[r]) << "row " << r;
    }
    EXPECT_FALSE(parser.ReadRow());
}

std::vector<TRoundTrip> RoundTripSettings()
{
    std::vector<TRoundTrip> settings;
    for (const auto& [delimiter, quote] :
        { std::pair { ',', '"' }, std::pair { '\t', '"' }, std::pair { ';', '\'' }, std::pair { '|', '"' } })
        for (const int quoteWhen : { 0, 1, 2, 3 })
            settings.push_back({ delimiter, quote, quoteWhen });
    return settings;
}

INSTANTIATE_TEST_SUITE_P(Settings, CsvFormatRoundTrip, testing::ValuesIn(RoundTripSettings()),
    [](const testing::TestParamInfo<TRoundTrip>& info) {
        return "Delimiter" + std::to_string(static_cast<unsigned char>(info.param.Delimiter)) + "Quote"
            + std::to_string(static_cast<unsigned char>(info.param.Quote)) + "Setting"
            + std::to_string(info.param.QuoteWhen);
    });

} // namespace
