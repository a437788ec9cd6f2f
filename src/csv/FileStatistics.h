#pragma once

// What the load learns about a file while it reads it (shown by View > File Information...), and
// the identity of the source file a document was loaded from (the save compares it before it
// copies rows from the source).

#include "csv/TextEncoding.h"

#include <QString>
#include <cstdint>
#include <string>

struct TvtnFileStatistics
{
    bool Valid = false;
    int64_t FileSize = 0;
    // The counts below were gathered by reading the file. A save writes a new file without counting
    // it: then only the size (and EndsInOpenQuote, see there) is known.
    bool Counted = false;
    // Line breaks that end rows; those inside quoted values are not counted.
    int64_t CrLf = 0;
    int64_t Lf = 0;
    int64_t Cr = 0;
    // The first row-ending line break ("\r\n", "\n" or "\r"); empty when no row ended with one.
    // A save sets it to the line ending it wrote after the rows it formatted (it stays when every
    // row was copied): it is the line ending "Same as the file" and kept rows go on writing.
    std::string FirstLineEnding;
    int64_t Rows = 0;
    // The largest and smallest number of values in a row.
    int64_t WidestRow = 0;
    int64_t NarrowestRow = 0;
    // Rows whose value count differs from the first row's.
    int64_t RaggedRows = 0;
    // The file ended inside a quoted value that was never closed. After a save it still tells
    // whether the file the document was read from did, which is what the next save's copying of
    // unchanged rows needs (a saved file can end in an open quote only if that one did).
    bool EndsInOpenQuote = false;

    bool operator==(const TvtnFileStatistics&) const = default;
};

// The file the row spans of a document point into, and how the load read it: copying a row's
// original bytes is right only for the same file, unchanged, read the same way.
struct TvtnSourceIdentity
{
    bool Valid = false;
    QString Path; // absolute
    TTextEncoding Encoding = TTextEncoding::Utf8;
    char Delimiter = 0;
    char QuoteChar = 0;
    int64_t Size = 0;
    int64_t MtimeNs = 0;
    uint64_t Inode = 0;
    uint64_t Device = 0;

    bool operator==(const TvtnSourceIdentity&) const = default;
};

// The identity of the file at path now (Path, size, time, inode, device; the reading fields stay
// default); Valid is false when it cannot be read (stat fails).
TvtnSourceIdentity SourceIdentityOf(const QString& path);
