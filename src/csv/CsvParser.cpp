/*
 * Connects an input to TCsvTokenizer. LoadFromFile and LoadFromString give the tokenizer a read
 * callback over a TBufferedStreamReader or over the parser's own string. Each ReadRow asks the
 * tokenizer for the next row, records where that row lay in the input and reports progress. The
 * delimiter and quote character are handed to the tokenizer before every row, so a change between
 * rows takes effect on the next one. Loading is refused while open.
 */
#include "csv/CsvParser.h"

#include "core/Errors.h"
#include "csv/CsvFormat.h"
#include "csv/CsvTokenizer.h"

#include <algorithm>
#include <cstring>

struct TvtnCsvParser::TImpl
{
    std::unique_ptr<TBufferedStreamReader> Reader;
    std::string Memory; // LoadFromMemory's own copy, so the caller's text may go away
    int64_t MemoryPosition = 0;
    TCsvTokenizer Tokenizer;
    std::vector<std::string_view> Views; // ReadRow()'s values before they are copied to Fields
};

TvtnCsvParser::TvtnCsvParser()
    : FImpl(std::make_unique<TImpl>())
{
}

TvtnCsvParser::~TvtnCsvParser()
{
    Close();
}

void TvtnCsvParser::SetChunkSize(int64_t bytes)
{
    FImpl->Tokenizer.SetChunkSize(bytes);
}

void TvtnCsvParser::LoadFromFile(const QString& path, int64_t startOffset)
{
    if (FIsOpen)
        throw EStreamError(QStringLiteral("Operation cannot be performed on opened stream."));
    // The reader is created before any state changes, so when opening throws EFOpenError the
    // parser stays closed and as it was.
    auto reader = std::make_unique<TBufferedStreamReader>(path);
    TImpl& impl = *FImpl;
    impl.Reader = std::move(reader);
    impl.Memory.clear();
    FFileSize = impl.Reader->Size();
    // The reader and the tokenizer both start at the clamped offset, so row offsets count the
    // skipped bytes: after a 3-byte byte-order mark the first row starts at 3.
    startOffset = std::clamp<int64_t>(startOffset, 0, FFileSize);
    impl.Reader->Seek(startOffset, 0);
    TBufferedStreamReader* source = impl.Reader.get();
    impl.Tokenizer.Reset([source](char* destination, int64_t count) { return source->Read(destination, count); },
        FFileSize, startOffset);
    FFields.clear();
    FRowStart = FRowEnd = startOffset;
    FIsOpen = true;
}

void TvtnCsvParser::LoadFromMemory(std::string_view text)
{
    LoadFromString(std::string(text));
}

void TvtnCsvParser::LoadFromString(std::string&& text)
{
    if (FIsOpen)
        throw EStreamError(QStringLiteral("Operation cannot be performed on opened stream."));
    TImpl& impl = *FImpl;
    impl.Reader.reset();
    impl.Memory = std::move(text);
    impl.MemoryPosition = 0;
    FFileSize = static_cast<int64_t>(impl.Memory.size());
    // TImpl stays at one heap address for the parser's life, so the captured pointer remains
    // valid; the callback copies at most what is left of Memory.
    TImpl* state = &impl;
    impl.Tokenizer.Reset(
        [state](char* destination, int64_t count) {
            const int64_t n = std::min(count, static_cast<int64_t>(state->Memory.size()) - state->MemoryPosition);
            std::memcpy(destination, state->Memory.data() + state->MemoryPosition, static_cast<size_t>(n));
            state->MemoryPosition += n;
            return n;
        },
        FFileSize);
    FFields.clear();
    FRowStart = FRowEnd = 0;
    FIsOpen = true;
}

bool TvtnCsvParser::NextRow(std::vector<std::string_view>& values)
{
    TCsvTokenizer& tokenizer = FImpl->Tokenizer;
    bool found = false;
    // A closed parser finds no row, and values are cleared.
    if (FIsOpen) {
        tokenizer.SetDelimiter(FDelimiter);
        tokenizer.SetQuoteChar(FQuoteChar);
        found = tokenizer.NextRow();
        FRowStart = tokenizer.RowStart();
        FRowEnd = tokenizer.RowEnd();
    }
    if (found)
        tokenizer.Values(values);
    else
        values.clear();
    return found;
}

void TvtnCsvParser::ReportProgress()
{
    if (!OnProgress)
        return;
    // A zero-length input counts as read completely.
    const int64_t position = FIsOpen ? std::min(FImpl->Tokenizer.Position(), FFileSize) : FFileSize;
    // Adding FFileSize before dividing rounds to the nearest percent: 1 of 3 bytes gives 203 / 6 =
    // 33, and 2 of 3 gives 403 / 6 = 67.
    const int percent = FFileSize <= 0 ? 100 : static_cast<int>((position * 200 + FFileSize) / (2 * FFileSize));
    OnProgress(*this, percent);
}

bool TvtnCsvParser::ReadRow(std::vector<std::string_view>& values)
{
    const bool found = NextRow(values);
    ReportProgress();
    return found;
}

bool TvtnCsvParser::ReadRow()
{
    std::vector<std::string_view>& views = FImpl->Views;
    const bool found = NextRow(views);
    // Fields is resized rather than rebuilt, so strings kept from the last row can reuse their
    // storage when reassigned.
    FFields.resize(views.size());
    for (size_t i = 0; i < views.size(); ++i)
        FFields[i].assign(views[i]);
    ReportProgress();
    return found;
}

std::string_view TvtnCsvParser::RowBytes() const
{
    return FIsOpen ? FImpl->Tokenizer.RowBytes() : std::string_view();
}

bool TvtnCsvParser::ValuesPadded() const
{
    return FIsOpen && FImpl->Tokenizer.ValuesPadded();
}

bool TvtnCsvParser::RowIsAscii() const
{
    return FIsOpen && FImpl->Tokenizer.RowIsAscii();
}

bool TvtnCsvParser::EndsInOpenQuote() const
{
    // There is no FIsOpen check because Close resets the tokenizer, which clears the flag.
    return FImpl->Tokenizer.EndsInOpenQuote();
}

std::string TvtnCsvParser::RowText() const
{
    const TCsvTokenizer& tokenizer = FImpl->Tokenizer;
    // values is sized from the tokenizer's count even when closed; only an open parser fills it,
    // otherwise the views stay empty.
    std::vector<std::string_view> values(tokenizer.ValueCount());
    if (FIsOpen)
        tokenizer.Values(values);
    return FormatRow(values, ',', '"', qwNonPrintableSpaceQuoteOrDelimiter);
}

void TvtnCsvParser::Close()
{
    if (!FIsOpen)
        return;
    FIsOpen = false;
    // The tokenizer drops its callback before the reader and the string it reads from are freed.
    FImpl->Tokenizer.Reset({});
    FImpl->Reader.reset();
    FImpl->Memory = std::string();
    FImpl->MemoryPosition = 0;
}
