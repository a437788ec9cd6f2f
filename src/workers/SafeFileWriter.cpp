#include "workers/SafeFileWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

std::atomic<TvtnSafeFileWriter::TWriteFunction> TvtnSafeFileWriter::FWriteFunction { nullptr };

namespace {
constexpr int MaxLinkHops = 40;
constexpr size_t CopyBlock = size_t(1) << 20;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symlinks (also a dangling one: its target is the file to create). ELOOP for a cycle.
bool FollowLinks(std::string& path)
{
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0)
            return true;
        std::string target(buffer.data(), size_t(length));
        if (target.empty() || target.front() != '/')
            target = FolderOf(path) + "/" + target;
        path = target;
    }
    errno = ELOOP;
    return false;
}

// Write permission as the editor shows it: the system's answer, and for root at least one write
// bit, since root is never refused.
bool MayWrite(const std::string& path, const struct stat& info, int& errorNumber)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        errorNumber = errno;
        return false;
    }
    if (::geteuid() == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        errorNumber = EACCES;
        return false;
    }
    return true;
}

// Creates a new file named prefix + random letters + suffix; returns its handle or -1 (errno).
int CreateUnique(const std::string& prefix, const std::string& suffix, mode_t mode, std::string& name)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        for (int i = 0; i < 8; ++i)
            candidate += Letters[QRandomGenerator::global()->bounded(int(sizeof(Letters) - 1))];
        candidate += suffix;
        const int handle = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (handle >= 0) {
            name = candidate;
            return handle;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Writes all bytes at offset; false with errno set when that fails (0 bytes written = full).
bool WriteAllAt(int handle, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(handle, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= size_t(written);
        offset += written;
    }
    return true;
}

// Copies the whole of source into destination from offset 0; false with errno set on failure.
bool CopyContent(int source, int destination)
{
    std::vector<char> block(CopyBlock);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(source, block.data(), block.size(), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!WriteAllAt(destination, block.data(), size_t(got), offset))
            return false;
        offset += got;
    }
}

void SyncFolder(const std::string& folder)
{
    // Some file systems refuse fsync on a folder (EINVAL); the rename itself has succeeded then.
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

QString Decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
} // namespace

TvtnSafeFileWriter::TvtnSafeFileWriter(const QString& fileName)
    : FFileName(fileName)
{
}

TvtnSafeFileWriter::~TvtnSafeFileWriter()
{
    if (!FCommitted)
        Discard();
}

void TvtnSafeFileWriter::SetWriteFunction(TWriteFunction function)
{
    FWriteFunction = function;
}

std::string TvtnSafeFileWriter::HiddenPrefix(const std::string& base)
{
    return "." + base + ".~";
}

namespace {
// The leftovers of saves of the file named base in folder: prefix, eight letters, suffix.
QStringList Leftovers(const QString& folder, const QString& base, const QString& suffix)
{
    const QString prefix = QStringLiteral(".") + base + QStringLiteral(".~");
    QStringList found;
    const QFileInfoList entries
        = QDir(folder).entryInfoList({ prefix + QStringLiteral("*") + suffix }, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().size() == prefix.size() + 8 + suffix.size())
            found.append(entry.absoluteFilePath());
    }
    return found;
}
} // namespace

namespace {
// The file a save of fileName writes: every symlink followed, its folder in canonical form.
// False with errno set when that cannot be told.
bool ResolveTarget(const QString& fileName, std::string& target, std::string& folder)
{
    target = QFile::encodeName(QFileInfo(fileName).absoluteFilePath()).toStdString();
    if (!FollowLinks(target))
        return false;
    char* canonical = ::realpath(FolderOf(target).c_str(), nullptr);
    if (canonical == nullptr)
        return false;
    folder = canonical;
    std::free(canonical);
    target = (folder == "/" ? folder : folder + "/") + BaseOf(target);
    return true;
}

// The suffix of the backups made in the temporary folder for target, which may hold those of
// files of the same name in other folders: a hash of target's full name tells them apart.
QString TemporaryBackupSuffix(const std::string& target)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : target)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return QStringLiteral(".%1.bak").arg(hash, 16, 16, QLatin1Char('0'));
}

// Backups of target in the temporary folder that are the user's own: anybody may put a file of
// that name there, and only the user's own can hold the user's file.
QStringList TemporaryBackups(const std::string& target)
{
    QStringList own;
    for (const QString& path : Leftovers(QDir::tempPath(), Decoded(BaseOf(target)), TemporaryBackupSuffix(target))) {
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
            && info.st_uid == ::geteuid())
            own.append(path);
    }
    return own;
}
} // namespace

QStringList TvtnSafeFileWriter::InterruptedSaveBackups(const QString& fileName)
{
    std::string target;
    std::string folder;
    if (!ResolveTarget(fileName, target, folder))
        return {};
    QFileInfoList found;
    for (const QString& path : Leftovers(Decoded(folder), Decoded(BaseOf(target)), QStringLiteral(".bak")))
        found.append(QFileInfo(path));
    for (const QString& path : TemporaryBackups(target))
        found.append(QFileInfo(path));
    std::stable_sort(found.begin(), found.end(),
        [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    QStringList backups;
    for (const QFileInfo& info : found)
        backups.append(info.absoluteFilePath());
    return backups;
}

void TvtnSafeFileWriter::RemoveLeftovers() const
{
    const QString folder = Decoded(FFolder);
    const QString base = QFileInfo(Decoded(FTarget)).fileName();
    QStringList paths;
    for (const QString& suffix : { QStringLiteral(".tmp"), QStringLiteral(".bak") })
        paths += Leftovers(folder, base, suffix);
    paths += TemporaryBackups(FTarget);
    for (const QString& path : paths)
        ::unlink(QFile::encodeName(path).constData());
}

QString TvtnSafeFileWriter::TargetFileName() const
{
    return Decoded(FTarget);
}

QString TvtnSafeFileWriter::TempFileName() const
{
    return Decoded(FTemp);
}

QString TvtnSafeFileWriter::BackupFileName() const
{
    return Decoded(FBackup);
}

void TvtnSafeFileWriter::ThrowCreate(int errorNumber) const
{
    // "Is a directory" reads as if the program had meant to write a folder.
    if (errorNumber == EISDIR)
        throw EFCreateError(QStringLiteral("Cannot save file \"%1\". It is a folder.").arg(FFileName), errorNumber);
    throw EFCreateError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, SystemReason(errorNumber)), errorNumber);
}

void TvtnSafeFileWriter::ThrowWrite(int errorNumber) const
{
    throw EWriteError(FileWriteErrorMessage(FFileName, errorNumber));
}

void TvtnSafeFileWriter::Open()
{
    if (FFileName.isEmpty())
        ThrowCreate(ENOENT);
    // The folder in its canonical form, so that the names shown and compared are plain.
    if (!ResolveTarget(FFileName, FTarget, FFolder))
        ThrowCreate(errno);

    struct stat original
    {
    };
    const bool exists = ::stat(FTarget.c_str(), &original) == 0;
    if (!exists && errno != ENOENT)
        ThrowCreate(errno);
    if (exists && S_ISDIR(original.st_mode))
        ThrowCreate(EISDIR);
    // Writing into a pipe or device is no save (and opening a pipe nobody reads waits for ever).
    if (exists && !S_ISREG(original.st_mode))
        throw EFOpenError(NotRegularFileMessage(FFileName));

    int errorNumber = 0;
    struct stat folderInfo
    {
    };
    if (::stat(FFolder.c_str(), &folderInfo) != 0)
        ThrowCreate(errno);
    const bool folderWritable = MayWrite(FFolder, folderInfo, errorNumber);
    if (exists) {
        if (!MayWrite(FTarget, original, errorNumber))
            ThrowCreate(errorNumber);
    } else if (!folderWritable) {
        ThrowCreate(errorNumber);
    }

    FRegular = !exists || S_ISREG(original.st_mode);
    bool folderUsable = folderWritable;
    const bool keepsEverything = !exists || (FRegular && original.st_nlink <= 1 && folderWritable);
    if (keepsEverything && !OpenByRename(exists, original))
        folderUsable = false;
    if (FHandle < 0)
        OpenInPlace(folderUsable);
}

bool TvtnSafeFileWriter::OpenByRename(bool exists, const struct stat& original)
{
    // A new file gets 0666 less the umask, as any program's new file.
    const int handle = CreateUnique(FFolder + "/" + HiddenPrefix(BaseOf(FTarget)), ".tmp", 0666, FTemp);
    if (handle < 0) {
        // An existing file may still be writable in place (a folder that refuses new files).
        if (exists)
            return false;
        ThrowCreate(errno);
    }
    FHandle = handle;
    FInPlace = false;
    if (!exists)
        return true;

    struct stat created
    {
    };
    bool ownerKept = ::fstat(handle, &created) == 0;
    if (ownerKept && (created.st_uid != original.st_uid || created.st_gid != original.st_gid))
        ownerKept = ::fchown(handle, original.st_uid, original.st_gid) == 0;
    if (!ownerKept) {
        // Another user's file in our folder: replacing it would make it ours.
        CloseHandle();
        ::unlink(FTemp.c_str());
        FTemp.clear();
        return true;
    }
    // After fchown, which may clear the set-id bits.
    if (::fchmod(handle, original.st_mode & 07777) != 0) {
        const int errorNumber = errno;
        CloseHandle();
        ::unlink(FTemp.c_str());
        FTemp.clear();
        ThrowCreate(errorNumber);
    }
    return true;
}

void TvtnSafeFileWriter::OpenInPlace(bool folderWritable)
{
    FInPlace = true;
    // Not truncated yet: the backup is taken first. Devices and pipes are just written.
    const int handle = ::open(FTarget.c_str(), O_WRONLY | O_CLOEXEC | (FRegular ? 0 : O_TRUNC));
    if (handle < 0)
        ThrowCreate(errno);
    FHandle = handle;
    if (!FRegular)
        return;
    try {
        MakeBackup(folderWritable);
    } catch (...) {
        CloseHandle();
        throw;
    }
    if (::ftruncate(FHandle, 0) != 0)
        ThrowWrite(errno);
}

void TvtnSafeFileWriter::MakeBackup(bool folderWritable)
{
    const std::string folder = folderWritable ? FFolder : QFile::encodeName(QDir::tempPath()).toStdString();
    const std::string suffix = folderWritable ? ".bak" : TemporaryBackupSuffix(FTarget).toStdString();
    const int backup = CreateUnique(folder + "/" + HiddenPrefix(BaseOf(FTarget)), suffix, 0600, FBackup);
    if (backup < 0)
        ThrowCreate(errno);
    const int source = ::open(FTarget.c_str(), O_RDONLY | O_CLOEXEC);
    bool copied = source >= 0 && CopyContent(source, backup) && ::fsync(backup) == 0;
    const int errorNumber = errno;
    if (source >= 0)
        ::close(source);
    copied = ::close(backup) == 0 && copied;
    if (!copied) {
        ::unlink(FBackup.c_str());
        FBackup.clear();
        ThrowCreate(errorNumber != 0 ? errorNumber : EIO);
    }
}

void TvtnSafeFileWriter::Write(std::string_view bytes)
{
    if (FHandle < 0)
        ThrowWrite(EBADF);
    const TWriteFunction function = FWriteFunction.load();
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = function != nullptr ? function(FHandle, data, left) : ::write(FHandle, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowWrite(errno);
        }
        // A write that makes no progress means the device is full.
        if (written == 0)
            ThrowWrite(ENOSPC);
        data += written;
        left -= size_t(written);
        FWritten += written;
    }
}

void TvtnSafeFileWriter::Commit()
{
    if (FHandle < 0 || FCommitted)
        ThrowWrite(EBADF);
    // Delayed allocation reports a full disk at fsync or close; both are checked.
    if (FRegular && ::fsync(FHandle) != 0)
        ThrowWrite(errno);
    if (FInPlace) {
        const int handle = FHandle;
        FHandle = -1;
        if (::close(handle) != 0) {
            // The file may be incomplete; reopen it so Discard can restore it.
            const int errorNumber = errno;
            FHandle = ::open(FTarget.c_str(), O_WRONLY | O_CLOEXEC);
            ThrowWrite(errorNumber);
        }
        if (!FBackup.empty())
            ::unlink(FBackup.c_str());
        FBackup.clear();
        FCommitted = true;
        RemoveLeftovers();
        return;
    }
    const int handle = FHandle;
    FHandle = -1;
    if (::close(handle) != 0)
        ThrowWrite(errno);
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0)
        ThrowWrite(errno);
    FTemp.clear();
    FCommitted = true;
    SyncFolder(FFolder);
    RemoveLeftovers();
}

bool TvtnSafeFileWriter::RestoreBackup() noexcept
{
    int handle = FHandle;
    if (handle < 0)
        handle = ::open(FTarget.c_str(), O_WRONLY | O_CLOEXEC);
    const int source = ::open(FBackup.c_str(), O_RDONLY | O_CLOEXEC);
    bool restored = handle >= 0 && source >= 0 && ::ftruncate(handle, 0) == 0 && CopyContent(source, handle)
        && ::fsync(handle) == 0;
    if (source >= 0)
        ::close(source);
    if (handle >= 0 && handle != FHandle)
        restored = ::close(handle) == 0 && restored;
    return restored;
}

bool TvtnSafeFileWriter::Discard() noexcept
{
    if (FCommitted)
        return true;
    bool restored = true;
    if (FInPlace && !FBackup.empty()) {
        restored = RestoreBackup();
        if (restored) {
            ::unlink(FBackup.c_str());
            FBackup.clear();
        }
    }
    CloseHandle();
    if (!FTemp.empty()) {
        ::unlink(FTemp.c_str());
        FTemp.clear();
    }
    return restored;
}

void TvtnSafeFileWriter::CloseHandle() noexcept
{
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
}
