#pragma once

// A read-only file stream with a read-ahead buffer. Small reads are served from the buffer; a read
// larger than the buffer goes straight to the file for whole multiples of the buffer size. The
// reader keeps its own position, so reads are positioned (pread) and never depend on the file
// offset. Sizes and positions are 64-bit.

#include <QString>
#include <cstdint>
#include <vector>

class TBufferedStreamReader
{
public:
    static constexpr int DefaultBufferSize = 0x10000;

    // Opens fileName for reading (shared with other processes). Raises EFOpenError naming the
    // file and the system's reason; a folder is refused the same way.
    TBufferedStreamReader(const QString& fileName, int bufferSize = DefaultBufferSize);
    ~TBufferedStreamReader();
    TBufferedStreamReader(const TBufferedStreamReader&) = delete;
    TBufferedStreamReader& operator=(const TBufferedStreamReader&) = delete;

    // Delivers up to count bytes from Position and advances Position by the bytes delivered;
    // nothing before the start or at or past the end. Raises EReadError on a failing read.
    int64_t Read(void* destination, int64_t count);
    // origin 0: from the start, 1: from Position, 2: from the end. Position is not clamped.
    int64_t Seek(int64_t offset, int origin);
    int64_t Write(const void* source, int64_t count); // read-only: always 0
    int64_t Size() const { return FStreamSize; }
    int64_t Position() const { return FPosition; }
    const QString& FileName() const { return FFileName; }

private:
    void FillBuffer(int64_t offset);
    // Reads up to count bytes at offset, retrying short reads; fewer only at the end of the file.
    int64_t ReadAt(int64_t offset, char* destination, int64_t count);

    QString FFileName;
    int FHandle = -1;
    int64_t FStreamSize = 0;
    std::vector<char> FBuffer;
    int64_t FBufferSize = 0;
    int64_t FBufferStart = 0;
    // Valid bytes in FBuffer (less than FBufferSize at the end of the file).
    int64_t FBufferFilled = 0;
    int64_t FPosition = 0;
};
