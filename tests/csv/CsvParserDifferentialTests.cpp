// The fast tokenizer against the plain byte machine (ReferenceCsvReader): every short input over a
// small alphabet of the bytes that matter, then random longer ones, for ordinary and odd
// delimiter/quote pairs, through both ReadRow overloads and with chunk boundaries everywhere.

#include "ReferenceCsvReader.h"
#include "csv/CsvParser.h"
#include "csv/CsvTokenizer.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

struct TSeparators
{
    char Delimiter;
    char Quote;
};

// Ordinary pairs and the odd ones: delimiter equal to the quote, a line end or NUL as delimiter,
// a line end or a space as quote.
const std::vector<TSeparators> SeparatorPairs = {
    { ',', '"' },
    { '\t', '\'' },
    { ',', ',' },
    { '\r', '"' },
    { ',', '\n' },
    { '\0', '"' },
    { ',', ' ' },
    { ' ', '\0' },
};

std::string Printable(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\0':
            out += "\\0";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Printable(const std::vector<TRow>& rows)
{
    std::string out;
    for (const TRow& row : rows) {
        out += '[';
        for (size_t i = 0; i < row.size(); ++i)
            out += (i > 0 ? ", \"" : "\"") + Printable(row[i]) + '"';
        out += "] ";
    }
    return out;
}

std::string Alphabet(const TSeparators& separators)
{
    std::string alphabet;
    for (const char c : { 'a', separators.Delimiter, separators.Quote, '\r', '\n', ' ', '\0' })
        if (alphabet.find(c) == std::string::npos)
            alphabet += c;
    return alphabet;
}

TReferenceResult ReadFast(std::string_view input, const TSeparators& separators, bool views, int64_t chunkSize)
{
    TvtnCsvParser parser;
    parser.SetDelimiter(separators.Delimiter);
    parser.SetQuoteChar(separators.Quote);
    if (chunkSize > 0)
        parser.SetChunkSize(chunkSize);
    parser.LoadFromMemory(input);
    TReferenceResult result;
    std::vector<std::string_view> values;
    while (views ? parser.ReadRow(values) : parser.ReadRow()) {
        if (views)
            result.Rows.emplace_back(values.begin(), values.end());
        else
            result.Rows.push_back(parser.Fields());
        result.Spans.emplace_back(parser.RowStart(), parser.RowEnd());
    }
    return result;
}

// Compares one input through the given paths; returns false at the first difference.
bool SameAsReference(std::string_view input, const TSeparators& separators, std::initializer_list<int64_t> chunks)
{
    const TReferenceResult expected = ReferenceRead(input, separators.Delimiter, separators.Quote);
    // The block reader has a baseline and an AVX2 build (the latter where the processor has it).
    for (const bool avx2 : { false, true }) {
        TCsvTokenizer::SetAvx2Allowed(avx2);
        for (const bool views : { false, true }) {
            for (const int64_t chunk : chunks) {
                const TReferenceResult actual = ReadFast(input, separators, views, chunk);
                if (actual.Rows != expected.Rows || actual.Spans != expected.Spans) {
                    ADD_FAILURE() << "input \"" << Printable(input) << "\" delimiter " << int(separators.Delimiter)
                                  << " quote " << int(separators.Quote) << (avx2 ? " AVX2" : " baseline")
                                  << (views ? " views" : " ReadRow()") << " chunk " << chunk << ":\n  read     "
                                  << Printable(actual.Rows) << "\n  expected " << Printable(expected.Rows);
                    TCsvTokenizer::SetAvx2Allowed(true);
                    return false;
                }
            }
        }
    }
    return true;
}

class CsvParserDifferential : public testing::TestWithParam<TSeparators>
{
};

TEST_P(CsvParserDifferential, EveryShortInputMatchesTheByteMachine)
{
    const TSeparators separators = GetParam();
    const std::string alphabet = Alphabet(separators);
    const size_t maxLength = 6;
    std::string input;
    std::vector<size_t> digits;
    for (size_t length = 0; length <= maxLength; ++length) {
        digits.assign(length, 0);
        for (;;) {
            input.resize(length);
            for (size_t i = 0; i < length; ++i)
                input[i] = alphabet[digits[i]];
            if (!SameAsReference(input, separators, { 0, 1 }))
                return;
            size_t i = 0;
            while (i < length && ++digits[i] == alphabet.size())
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
}

TEST_P(CsvParserDifferential, RandomInputsMatchAtAnyChunkSize)
{
    const TSeparators separators = GetParam();
    const std::string alphabet = Alphabet(separators);
    std::mt19937 random(20240611u + static_cast<unsigned char>(separators.Delimiter) * 256u
        + static_cast<unsigned char>(separators.Quote));
    std::string input;
    for (int round = 0; round < 20000; ++round) {
        const size_t length = random() % 48;
        input.resize(length);
        // Favour ordinary text so that values grow longer than a 16-byte block now and then.
        for (size_t i = 0; i < length; ++i)
            input[i] = random() % 3 == 0 ? alphabet[random() % alphabet.size()] : 'a';
        const int64_t chunk = 1 + static_cast<int64_t>(random() % 9);
        if (!SameAsReference(input, separators, { 0, chunk }))
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, CsvParserDifferential, testing::ValuesIn(SeparatorPairs),
    [](const testing::TestParamInfo<TSeparators>& info) {
        return "Delimiter" + std::to_string(static_cast<unsigned char>(info.param.Delimiter)) + "Quote"
            + std::to_string(static_cast<unsigned char>(info.param.Quote));
    });

TEST(CsvParserDifferentialLong, LongValuesAcrossBlocksAndChunks)
{
    // Values of 0 to 100 bytes with every special byte at varied offsets, so SSE blocks and chunk
    // ends cut them anywhere.
    std::mt19937 random(7u);
    const TSeparators separators { ',', '"' };
    const std::string specials = ",\"\r\n \0"s;
    for (int round = 0; round < 300; ++round) {
        std::string input;
        const int values = 1 + static_cast<int>(random() % 30);
        for (int v = 0; v < values; ++v) {
            const size_t length = random() % 101;
            for (size_t i = 0; i < length; ++i)
                input += random() % 12 == 0 ? specials[random() % specials.size()] : static_cast<char>('b' + i % 20);
            input += random() % 4 == 0 ? "\r\n" : ",";
        }
        if (!SameAsReference(input, separators, { 0, 1, 16, 17, 1 + static_cast<int64_t>(random() % 64) }))
            return;
    }
}

TEST(CsvParserDifferentialLong, WellFormedFilesWithOddRowsBetween)
{
    // Mostly well-formed rows (plain and quoted values, delimiters and line breaks inside quotes,
    // values across 64-byte blocks), with now and then a doubled quote, a quote inside a value,
    // text after a closing quote, an empty line or a missing final line end; the rows after an
    // odd one must come out as from the byte machine.
    std::mt19937 random(11u);
    for (const TSeparators separators : { TSeparators { ',', '"' }, TSeparators { '\t', '\'' } }) {
        const char d = separators.Delimiter;
        const char q = separators.Quote;
        for (int round = 0; round < 200; ++round) {
            std::string input;
            const int rows = 1 + static_cast<int>(random() % 40);
            for (int r = 0; r < rows; ++r) {
                const int values = 1 + static_cast<int>(random() % 12);
                for (int v = 0; v < values; ++v) {
                    if (v > 0)
                        input += d;
                    std::string text(random() % 4 == 0 ? random() % 90 : random() % 12, 'x');
                    for (char& c : text)
                        c = static_cast<char>('a' + random() % 26);
                    switch (random() % 24) {
                    case 0:
                        input += q + text + q + q + "y" + q; // doubled quote
                        break;
                    case 1:
                        input += text + q + "z"; // quote inside an unquoted value
                        break;
                    case 2:
                        input += q + text + q + "w"; // text after the closing quote
                        break;
                    case 3:
                        input += q + text + d + "\r\n" + text + q; // delimiter and line break inside
                        break;
                    default:
                        input += random() % 3 == 0 ? q + text + q : text;
                        break;
                    }
                }
                const unsigned ending = random() % 10;
                input += ending < 5 ? "\r\n" : ending < 8 ? "\n" : ending == 8 ? "\n\n" : "\r";
            }
            if (random() % 4 == 0)
                input.pop_back();
            if (!SameAsReference(input, separators, { 0, 1, 63, 64, 65, 1 + static_cast<int64_t>(random() % 200) }))
                return;
        }
    }
}

} // namespace
