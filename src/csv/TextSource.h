#pragma once

// Opening a delimited text file as the reader sees it: the encoding is detected (or given), a
// byte-order mark is skipped, and a UTF-16 file is read as its UTF-8 conversion. Shared by the
// file type inspection, the load worker and tabulon-cli, so all of them read a file the same way.

#include "csv/TextEncoding.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class TvtnCsvParser;

struct TvtnTextSource
{
    TvtnTextFormat Format;
    // Bytes of the byte-order mark at the start of the file (0 when there is none).
    int64_t MarkLength = 0;
    // The encoding was judged on the head only (UTF-8 without a mark that the user did not choose):
    // the rest of the file may still turn out not to be UTF-8.
    bool NeedsValidation = false;
};

// Bytes of the file head on which the encoding is judged.
inline constexpr int64_t EncodingHeadLength = 64 * 1024;

// Detects the text format of the file: a byte-order mark; otherwise UTF-8 when the head is valid
// UTF-8, else Windows-1252. A forced encoding is taken as given; its own mark is still skipped
// (a UTF-8 mark for UTF-8, FF FE for UTF-16 LE, FE FF for UTF-16 BE). Raises the file layer's
// errors.
TvtnTextSource DetectTextSource(const QString& fileName, std::optional<TTextEncoding> forced = std::nullopt);

// The UTF-8 conversion of a UTF-16 file's text after its mark: the image that row offsets of a
// UTF-16 document refer to. headLimit >= 0 reads only that many bytes of the file and cuts the
// image after its last line feed (inspection needs whole records only).
std::string ReadUtf16Image(const QString& fileName, const TvtnTextSource& source, int64_t headLimit = -1);

// Opens parser on the text of the file as described by source (see ReadUtf16Image for headLimit,
// which applies to UTF-16 files only).
void OpenTextSource(
    TvtnCsvParser& parser, const QString& fileName, const TvtnTextSource& source, int64_t headLimit = -1);
