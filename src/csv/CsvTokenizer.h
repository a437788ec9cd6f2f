#pragma once

// The tokenizer behind TvtnCsvParser: turns a byte source into rows of values. Resumable at any
// byte, so the input may arrive in chunks of any size; see CsvTokenizer.cpp for the design note.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TCsvTokenizer
{
public:
    // Delivers up to count bytes into destination and returns how many; 0 means the end.
    using TSource = std::function<int64_t(char* destination, int64_t count)>;

    static constexpr int64_t DefaultChunkSize = int64_t(1) << 20;

    TCsvTokenizer();

    // Starts a new input; forgets the previous one. sizeHint, when known, is the input's size:
    // reads then ask for no more than what is left, so a small input gets a small buffer.
    // startOffset: the input offset of the source's first byte (text after a byte-order mark), so
    // row offsets stay offsets into the whole file.
    void Reset(TSource source, int64_t sizeHint = -1, int64_t startOffset = 0);

    // Take effect from the next row on.
    void SetDelimiter(char value);
    void SetQuoteChar(char value);
    // Bytes asked from the source per read (at least 1). Tests use tiny sizes to put a chunk
    // boundary at every position of a row.
    void SetChunkSize(int64_t bytes);

    // Whether tokenizers made from now on may use the AVX2 build of the block reader where the
    // processor has it (default yes). Tests turn it off to check the baseline build too.
    static void SetAvx2Allowed(bool value);

    // Reads the next row; false at the end of the input (then ValueCount() is 0).
    bool NextRow();

    size_t ValueCount() const { return FValues.size(); }
    // Values of the row read last; valid until the next NextRow or Reset.
    std::string_view Value(size_t index) const;
    void Values(std::vector<std::string_view>& out) const;

    // Input offsets of the row read last: its first byte and just past its line end.
    int64_t RowStart() const { return FRowStart; }
    int64_t RowEnd() const { return FRowEnd; }
    // The input bytes of the row read last, line end included; valid until the next NextRow or Reset.
    std::string_view RowBytes() const
    {
        return { FBuffer.data() + (FRowStart - FBase), static_cast<size_t>(FRowEnd - FRowStart) };
    }
    // Every value of the row read last may be read up to 15 bytes past its end (none of them had
    // to be rewritten; they all lie in the read buffer, which has room after its data).
    bool ValuesPadded() const { return FScratch.empty(); }
    // True when the row read last is known to be all ASCII (false: not known either way).
    bool RowIsAscii() const { return FRowAscii; }
    // The input ended inside a quoted value that was never closed (known after the last row).
    bool EndsInOpenQuote() const { return FEndsInOpenQuote; }
    // Bytes of the input consumed so far.
    int64_t Position() const { return FBase + FPos; }

    // A value of the current row: bytes of the read buffer, relative to the row's first byte,
    // or (Offset < 0) bytes of FScratch at -Offset - 1 for values that differ from their input.
    // (Public only for the block reader in CsvTokenizer.cpp.)
    struct TValueRef
    {
        int64_t Offset;
        int64_t Length;
    };

private:
    void BuildClasses();
    bool Refill();
    bool ParseRow();
    // Reads a plain row (see the design note) at row[0]; returns its length, line end included,
    // or 0 when the row is not plain and the byte machine must read it.
    int64_t ParsePlainRow(const char* row, int64_t end);
    // Moves the quoted values of the row just read that hold doubled quotes into FScratch, each
    // pair collapsed to one quote.
    void CollapseDoubledQuotes(const char* row);

    TSource FSource;
    std::vector<char> FBuffer; // FCapacity bytes plus padding for block loads past FEnd
    int64_t FCapacity = 0;
    int64_t FBase = 0; // input offset of FBuffer[0]
    int64_t FPos = 0; // start of the row being read (or consumed end)
    int64_t FEnd = 0; // valid bytes in FBuffer
    bool FEof = false;
    int64_t FSizeHint = -1;
    int64_t FChunkSize = DefaultChunkSize;

    char FDelimiter = ',';
    char FQuoteChar = '"';
    bool FClassesDirty = true;
    unsigned char FClass[256] = {};
    bool FStopUnquoted[256] = {};
    alignas(16) char FSplats[32] = {}; // the delimiter 16 times, then the quote 16 times
    bool FPlainRows = false;
    bool FAvx2 = false; // the processor has AVX2: the block reader takes 32 bytes per compare
    bool FRowAscii = false;

    std::vector<TValueRef> FValues;
    std::string FScratch;
    int64_t FRowStart = 0;
    int64_t FRowEnd = 0;
    bool FEndsInOpenQuote = false;
};
