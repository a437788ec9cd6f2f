#pragma once

// TvtnSourceImage: the bytes a document's row spans point into, opened again at save time so that
// unchanged rows can be copied instead of formatted. For UTF-8 and single-byte documents that is
// the source file itself (spans are file offsets; a byte-order mark is never inside one); for
// UTF-16 documents it is the UTF-8 conversion of the file's text after its mark, made here the same
// way the load made it.
//
// The file is read with pread, not mapped: if another program truncates it while we save, a read
// comes up short and the caller formats those rows from memory, where a mapping would fault.
// Opening checks that the file is still the one the load (or the last save) saw: same size,
// modification time, inode and device; anything else is a different file and nothing is copied.

#include "csv/FileStatistics.h"

#include <QString>
#include <cstdint>
#include <string>

class TvtnSourceImage
{
public:
    TvtnSourceImage() = default;
    ~TvtnSourceImage();
    TvtnSourceImage(const TvtnSourceImage&) = delete;
    TvtnSourceImage& operator=(const TvtnSourceImage&) = delete;

    // Opens the source the identity describes; false (nothing open) when it is missing, changed
    // or unreadable.
    bool Open(const TvtnSourceIdentity& identity);
    // The source is being rewritten in place (its inode truncated): read from copy, a byte-for-byte
    // backup of it, instead. Does nothing for an image held in memory. False (closed) when copy is
    // not the same size.
    bool UseCopy(const QString& copy);
    void Close() noexcept;

    bool IsOpen() const { return FHandle >= 0 || FInMemory; }
    // Whether the open source is the file with this device and inode (a handle still reads the old
    // inode after a rename replaced the file, but not after an in-place rewrite).
    bool IsFile(uint64_t device, uint64_t inode) const;
    int64_t Size() const { return FSize; }

    // Appends the length bytes at offset to out. False, with out as it was, when the range lies
    // outside the image or cannot be read in full.
    bool Append(std::string& out, int64_t offset, int64_t length) const;

private:
    bool LoadUtf16(const TvtnSourceIdentity& identity);

    int FHandle = -1;
    bool FInMemory = false;
    std::string FImage; // the converted text of a UTF-16 source
    int64_t FSize = 0;
    uint64_t FDevice = 0;
    uint64_t FInode = 0;
};
