// TCsvTokenizer below the parser: failures of the byte source and sources that deliver unevenly.

#include "core/Errors.h"
#include "csv/CsvTokenizer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The rows are copied into strings because the views returned by Values refer to the tokenizer's
// buffer.
std::vector<std::string> CurrentRow(const TCsvTokenizer& tokenizer)
{
    std::vector<std::string_view> values;
    tokenizer.Values(values);
    return { values.begin(), values.end() };
}

TEST(CsvTokenizer, SourceFailurePropagatesOutOfNextRow)
{
    const std::string text = "a,b\r\nc";
    size_t position = 0;
    TCsvTokenizer tokenizer;
    tokenizer.SetChunkSize(1);
    // The source delivers one byte per call and throws once the text is used up. The second
    // NextRow needs bytes after "c", so the throw reaches the caller.
    tokenizer.Reset([&](char* destination, int64_t) -> int64_t {
        if (position == text.size())
            throw EReadError(QStringLiteral("Cannot read file \"x\". Input/output error"));
        *destination = text[position++];
        return 1;
    });
    ASSERT_TRUE(tokenizer.NextRow());
    EXPECT_EQ(CurrentRow(tokenizer), (std::vector<std::string> { "a", "b" }));
    EXPECT_THROW(tokenizer.NextRow(), EReadError);
}

TEST(CsvTokenizer, UnevenDeliveriesGiveTheSameRows)
{
    // The source hands out 1, 2, 3, ... bytes regardless of what is asked (never more).
    const std::string text = "\"a\"\"b\",c\r\nlong value here,\"x\"y\n\r\"open";
    size_t position = 0;
    int64_t next = 1;
    TCsvTokenizer tokenizer;
    tokenizer.SetChunkSize(64);
    // Each read returns at most next, at most count, and at most the bytes left, so it returns 0
    // at the end.
    tokenizer.Reset([&](char* destination, int64_t count) -> int64_t {
        const int64_t n = std::min<int64_t>({ next++, count, static_cast<int64_t>(text.size() - position) });
        text.copy(destination, static_cast<size_t>(n), position);
        position += static_cast<size_t>(n);
        return n;
    });
    std::vector<std::vector<std::string>> rows;
    while (tokenizer.NextRow())
        rows.push_back(CurrentRow(tokenizer));
    const std::vector<std::vector<std::string>> expected
        = { { "a\"b", "c" }, { "long value here", "\"x\"y" }, {}, { "open" } };
    EXPECT_EQ(rows, expected);
    // Position equals every byte taken from the source.
    EXPECT_EQ(tokenizer.Position(), static_cast<int64_t>(text.size()));
}

} // namespace
