/*
 * Open checks the file against the identity and keeps a read-only handle. For UTF-16 it instead
 * reads the whole file once, converts it and keeps the UTF-8 text in memory with the handle
 * closed. Append then serves byte ranges from whichever of the two is present. UseCopy swaps the
 * handle for an equal-sized backup and records the backup's device and inode. Close resets every
 * field, and Open calls it first, so a failed open leaves nothing half set.
 */
#include "workers/SourceImage.h"

#include "csv/TextEncoding.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Matches(const struct stat& info, const TvtnSourceIdentity& identity)
{
    // Seconds and nanoseconds joined into one count, the form MtimeNs is kept in: 1 s and 5 ns
    // gives 1000000005.
    const int64_t mtime = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return S_ISREG(info.st_mode) && static_cast<int64_t>(info.st_size) == identity.Size && mtime == identity.MtimeNs
        && static_cast<uint64_t>(info.st_ino) == identity.Inode
        && static_cast<uint64_t>(info.st_dev) == identity.Device;
}

// Reads exactly size bytes at offset; false on an error or a short file.
bool ReadAt(int handle, char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(handle, data, size, offset);
        if (got < 0) {
            // An interrupted read is retried at the same offset.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero read means the file ends before the requested range, so the caller gets false
        // instead of a partial buffer.
        if (got == 0)
            return false;
        data += got;
        size -= size_t(got);
        offset += got;
    }
    return true;
}

} // namespace

TvtnSourceImage::~TvtnSourceImage()
{
    Close();
}

bool TvtnSourceImage::Open(const TvtnSourceIdentity& identity)
{
    Close();
    if (!identity.Valid || identity.Path.isEmpty())
        return false;
    // O_NONBLOCK keeps open from waiting on a FIFO at the path; Matches then rejects anything that
    // is not a regular file.
    const int handle = ::open(QFile::encodeName(identity.Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(handle, &info) != 0 || !Matches(info, identity)) {
        ::close(handle);
        return false;
    }
    // Set before LoadUtf16, which reads through FHandle and sizes its buffer from FSize.
    FHandle = handle;
    FSize = identity.Size;
    FDevice = identity.Device;
    FInode = identity.Inode;
    if (IsUtf16(identity.Encoding) && !LoadUtf16(identity)) {
        Close();
        return false;
    }
    return true;
}

bool TvtnSourceImage::LoadUtf16(const TvtnSourceIdentity& identity)
{
    std::string bytes;
    bytes.resize(size_t(FSize));
    if (!ReadAt(FHandle, bytes.data(), bytes.size(), 0))
        return false;
    // The load converted the text after the mark; a file without one was converted whole.
    const std::string_view mark = ByteOrderMarkBytes(identity.Encoding);
    std::string_view text(bytes);
    // The mark is removed only when the file really starts with it.
    if (text.substr(0, mark.size()) == mark)
        text.remove_prefix(mark.size());
    FImage = Utf16ToUtf8(text, identity.Encoding == TTextEncoding::Utf16BE);
    // From here FSize is the converted text's length, so Append checks ranges in UTF-8 offsets,
    // not file offsets.
    FSize = int64_t(FImage.size());
    FInMemory = true;
    ::close(FHandle);
    FHandle = -1;
    return true;
}

bool TvtnSourceImage::UseCopy(const QString& copy)
{
    // Nothing to swap: an in-memory image keeps working and a closed one stays closed; the result
    // tells which.
    if (FInMemory || FHandle < 0)
        return IsOpen();
    ::close(FHandle);
    FHandle = -1;
    const int handle = copy.isEmpty() ? -1 : ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info
    {
    };
    // Only the size is compared, since a copy has its own inode and time. The source handle is
    // already gone, so any failure closes the image completely.
    if (handle < 0 || ::fstat(handle, &info) != 0 || static_cast<int64_t>(info.st_size) != FSize) {
        if (handle >= 0)
            ::close(handle);
        Close();
        return false;
    }
    FHandle = handle;
    // With the copy's identity recorded, IsFile no longer matches the source being rewritten.
    FDevice = static_cast<uint64_t>(info.st_dev);
    FInode = static_cast<uint64_t>(info.st_ino);
    return true;
}

void TvtnSourceImage::Close() noexcept
{
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    FInMemory = false;
    FImage.clear();
    // clear alone would keep the converted text's memory; shrink_to_fit releases it.
    FImage.shrink_to_fit();
    FSize = 0;
    FDevice = 0;
    FInode = 0;
}

bool TvtnSourceImage::IsFile(uint64_t device, uint64_t inode) const
{
    return FHandle >= 0 && FDevice == device && FInode == inode;
}

bool TvtnSourceImage::Append(std::string& out, int64_t offset, int64_t length) const
{
    // Written as length > FSize - offset so the check cannot overflow: FSize 100, offset 90,
    // length 20 is refused.
    if (!IsOpen() || offset < 0 || length < 0 || offset > FSize || length > FSize - offset)
        return false;
    if (FInMemory) {
        out.append(FImage, size_t(offset), size_t(length));
        return true;
    }
    const size_t start = out.size();
    out.resize(start + size_t(length));
    if (!ReadAt(FHandle, out.data() + start, size_t(length), off_t(offset))) {
        out.resize(start);
        return false;
    }
    return true;
}
