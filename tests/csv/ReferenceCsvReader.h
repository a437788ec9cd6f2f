#pragma once

// The reader's rules written the plain way: one byte at a time through the four-state table, with
// AtEnd / AtLineEnd / Next / Peek over a string. Slow and obviously right; the fast tokenizer is
// compared against it on many inputs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TRow = std::vector<std::string>;

struct TReferenceResult
{
    std::vector<TRow> Rows;
    // Input offsets of each row: its first byte and just past its line end.
    std::vector<std::pair<int64_t, int64_t>> Spans;
};

TReferenceResult ReferenceRead(std::string_view input, char delimiter, char quote);
