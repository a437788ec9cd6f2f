#pragma once

// The CSV reader: TvtnCsvParser hands out one row per call from a file (read through
// TBufferedStreamReader) or from memory. The tokenizer and its design note: CsvTokenizer.h/.cpp.
//
// Contract in short: one row per ReadRow; a quote opens a quoted value only as the first byte of
// a value; inside quotes the delimiter, CR and LF are ordinary; CR LF, LF and CR each end a row;
// there are no format errors. Sizes and positions are 64-bit.

#include "csv/BufferedStreamReader.h"
#include "csv/CharList.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TvtnCsvParser
{
public:
    using TProgressEvent = std::function<void(TvtnCsvParser& sender, int percent)>;

    TvtnCsvParser();
    ~TvtnCsvParser();
    TvtnCsvParser(const TvtnCsvParser&) = delete;
    TvtnCsvParser& operator=(const TvtnCsvParser&) = delete;

    char Delimiter() const { return FDelimiter; }
    void SetDelimiter(char value) { FDelimiter = value; }
    char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char value) { FQuoteChar = value; }
    TProgressEvent OnProgress;

    bool IsOpen() const { return FIsOpen; }
    int64_t FileSize() const { return FFileSize; }

    // Raises EStreamError "Operation cannot be performed on opened stream." when already open,
    // EFOpenError (file name and system reason) when the file cannot be opened.
    // startOffset: bytes at the start of the file that are not text (a byte-order mark); row
    // offsets still count them, so they stay offsets into the file.
    void LoadFromFile(const QString& path, int64_t startOffset = 0);
    // Tokenizes an in-memory text instead of a file (tests, fuzzing, inspection of buffers, the
    // UTF-8 image of a UTF-16 file). The parser keeps its own copy; LoadFromString takes the
    // caller's string over instead of copying it.
    void LoadFromMemory(std::string_view text);
    void LoadFromString(std::string&& text);

    // Reads the next row into Fields(); false with Fields() empty at the end of the input.
    bool ReadRow();
    const std::vector<std::string>& Fields() const { return FFields; }

    // Fast path for the load worker and the command-line tool: the next row's values as views
    // that stay valid until the next call (into the read buffer or a per-row scratch area).
    bool ReadRow(std::vector<std::string_view>& values);

    // Where the row returned last lies in the input: its first byte and the offset just past its
    // line end. Lets a writer copy untouched rows byte for byte.
    int64_t RowStart() const { return FRowStart; }
    int64_t RowEnd() const { return FRowEnd; }
    // The input bytes of the row returned last, line end included; valid until the next call.
    std::string_view RowBytes() const;
    // The views ReadRow gave for the row returned last may be read up to 15 bytes past their end.
    bool ValuesPadded() const;
    // The row returned last is known to be all ASCII (false: not known either way).
    bool RowIsAscii() const;
    // After the last row: the input ended inside a quoted value that was never closed.
    bool EndsInOpenQuote() const;

    // The current row joined with "," and '"' under quoting setting 1.
    std::string RowText() const;

    void Close();

    // Bytes fetched from the input per read (default 1 MiB). Tests shrink it to put a chunk
    // boundary at every position of a row; the rows read do not depend on it.
    void SetChunkSize(int64_t bytes);

private:
    bool NextRow(std::vector<std::string_view>& values);
    void ReportProgress();

    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    bool FIsOpen = false;
    char FDelimiter = ',';
    char FQuoteChar = '"';
    int64_t FFileSize = 0;
    int64_t FRowStart = 0;
    int64_t FRowEnd = 0;
    std::vector<std::string> FFields;
};
