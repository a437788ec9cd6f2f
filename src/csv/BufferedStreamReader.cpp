/*
 * Opens a regular file with POSIX calls and serves reads from a position the reader keeps itself,
 * through one read-ahead buffer. Read first copies whatever part of the request the buffer already
 * holds, then reads whole multiples of the buffer size straight into the caller's memory, then
 * refills the buffer at the next offset for what remains. Both FillBuffer and the direct reads go
 * through ReadAt, which uses pread, so Seek only moves FPosition and never touches the file
 * offset.
 */
#include "csv/BufferedStreamReader.h"

#include "core/Errors.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TBufferedStreamReader::TBufferedStreamReader(const QString& fileName, int bufferSize)
    : FFileName(fileName)
    , FBufferSize(std::max(bufferSize, 1))
{
    const QByteArray encoded = QFile::encodeName(fileName);
    // Without O_NONBLOCK, opening a pipe that nobody writes to waits for ever.
    FHandle = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (FHandle < 0)
        throw EFOpenError(FileOpenErrorMessage(fileName, errno));
    struct stat info
    {
    };
    int error = 0;
    if (::fstat(FHandle, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR; // open() accepts a folder for reading; reading it would fail later
    // A failed fstat, a folder or any other non-regular file (pipe, device) is refused. The handle
    // is closed first because a destructor never runs for a constructor that throws.
    if (error != 0 || !S_ISREG(info.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError(error != 0 ? FileOpenErrorMessage(fileName, error) : NotRegularFileMessage(fileName));
    }
    FStreamSize = static_cast<int64_t>(info.st_size);
    FBuffer.resize(static_cast<size_t>(FBufferSize));
    // With FBufferFilled still 0, no position falls inside the buffer's range, so the first Read
    // goes to the file.
    FBufferStart = -FBufferSize;
}

TBufferedStreamReader::~TBufferedStreamReader()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TBufferedStreamReader::ReadAt(int64_t offset, char* destination, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(FHandle, destination + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(FileReadErrorMessage(FFileName, errno));
        }
        if (n == 0)
            break; // the file became shorter than it was at opening
        done += n;
    }
    return done;
}

void TBufferedStreamReader::FillBuffer(int64_t offset)
{
    // The buffer is marked empty before reading, so if ReadAt throws, no later Read serves old
    // bytes as if they lay at the old start.
    FBufferStart = -FBufferSize;
    FBufferFilled = 0;
    const int64_t filled = ReadAt(offset, FBuffer.data(), FBufferSize);
    FBufferStart = offset;
    FBufferFilled = filled;
}

int64_t TBufferedStreamReader::Read(void* destination, int64_t count)
{
    // A negative position, which Seek allows, delivers nothing rather than reading before the
    // start.
    if (FPosition < 0 || count <= 0)
        return 0;
    const int64_t available = FStreamSize - FPosition;
    if (available <= 0)
        return 0;
    const int64_t n = std::min(count, available);
    char* out = static_cast<char*>(destination);

    int64_t copied = 0;
    // Example with a 65536-byte buffer holding [0, 65536), position 65000 and count 200000: 536
    // bytes come from the buffer. The next 196608 (three buffers) are read directly at 65536. The
    // last 2856 come from a refill at 262144.
    if (FPosition >= FBufferStart && FPosition < FBufferStart + FBufferFilled) {
        copied = std::min(FBufferStart + FBufferFilled - FPosition, n);
        std::memcpy(out, FBuffer.data() + (FPosition - FBufferStart), static_cast<size_t>(copied));
    }

    int64_t rest = n - copied;
    if (rest > 0) {
        int64_t offset = FPosition + copied;
        const int64_t direct = rest / FBufferSize * FBufferSize;
        if (direct > 0) {
            const int64_t got = ReadAt(offset, out + copied, direct);
            copied += got;
            offset += got;
            // A short direct read means the file shrank after opening. rest becomes 0, so no
            // refill is tried past that point and Read returns fewer bytes than asked.
            rest = got < direct ? 0 : rest - direct;
        }
        if (rest > 0) {
            FillBuffer(offset);
            const int64_t take = std::min(rest, FBufferFilled);
            std::memcpy(out + copied, FBuffer.data(), static_cast<size_t>(take));
            copied += take;
        }
    }

    FPosition += copied;
    return copied;
}

int64_t TBufferedStreamReader::Seek(int64_t offset, int origin)
{
    // An unknown origin leaves the position as it was and only reports it.
    switch (origin) {
    case 0:
        FPosition = offset;
        break;
    case 1:
        FPosition += offset;
        break;
    case 2:
        FPosition = FStreamSize + offset;
        break;
    default:
        break;
    }
    return FPosition;
}

int64_t TBufferedStreamReader::Write(const void*, int64_t)
{
    return 0;
}
