#pragma once

// Writes a user's file so that a failure at any point leaves the previous file as it was.
//
// Design note. The usual way: write a temporary file in the same folder, check that every write
// wrote all its bytes, fsync it, give it the original's mode and owner, rename it over the target
// and fsync the folder. A process killed at any moment leaves either the old or the new file
// (and at worst a hidden temporary file beside it). A symlink is followed; its target is replaced
// and the link stays a link.
//
// Renaming would lose something when the file has several hard links (they would keep the old
// text), when the folder is not writable (no temporary file can be made there) or when the owner
// cannot be given to the new file. Then the original is copied to a backup first (beside it, or in
// the temporary folder when its own folder is not writable), the file is written in place, and on
// failure the backup is copied back. Only if that copy back fails too does the backup stay, and
// the caller names it to the user. (A process killed during such a write leaves the backup too:
// ".<name>.~XXXXXXXX.bak" beside the file, or ".<name>.~XXXXXXXX.<hash of the full name>.bak" in
// the temporary folder.)
//
// Write permission follows the mode bits even for root: a file or folder without any write bit is
// read-only here, as the editor shows it, although root could write it.
//
// Errors: EFCreateError while the target (or the temporary file, or the backup) cannot be created
// or opened, before anything of the user's file changed; EWriteError afterwards. Both name the
// user's file and the system's reason.

#include "core/Errors.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// The output file cannot be created or opened for writing; ErrorNumber() is the system's reason.
class EFCreateError : public EFileError
{
public:
    EFCreateError(const QString& message, int errorNumber)
        : EFileError(message)
        , FErrorNumber(errorNumber)
    {
    }
    int ErrorNumber() const noexcept { return FErrorNumber; }

private:
    int FErrorNumber;
};

class TvtnSafeFileWriter
{
public:
    // The backups of in-place saves of fileName that never ended, beside it or (the user's own) in
    // the temporary folder: each holds the file as it was before that save. Newest first.
    static QStringList InterruptedSaveBackups(const QString& fileName);

    // Stands in for write(2) in tests (a short write on a "full disk"); same contract.
    using TWriteFunction = ssize_t (*)(int handle, const void* data, size_t size);

    explicit TvtnSafeFileWriter(const QString& fileName);
    // Discards an open, uncommitted write.
    ~TvtnSafeFileWriter();
    TvtnSafeFileWriter(const TvtnSafeFileWriter&) = delete;
    TvtnSafeFileWriter& operator=(const TvtnSafeFileWriter&) = delete;

    // Prepares the output: the temporary file, or the backup and the target opened in place.
    // Raises EFCreateError; nothing is left behind then.
    void Open();
    // Appends bytes; raises EWriteError when they cannot all be written.
    void Write(std::string_view bytes);
    // Makes the written bytes the file's content. Raises EWriteError; the caller then discards.
    void Commit();
    // Drops what was written and gives the original back. False when the original could not be
    // restored; it is then in BackupFileName(). Safe to call in any state, more than once.
    bool Discard() noexcept;

    bool IsOpen() const { return FHandle >= 0; }
    bool IsCommitted() const { return FCommitted; }
    // Whether the file is written in place (hard links, read-only folder, owner not keepable).
    bool IsInPlace() const { return FInPlace; }
    int64_t BytesWritten() const { return FWritten; }

    const QString& FileName() const { return FFileName; }
    // The file actually written: FileName with every symlink followed.
    QString TargetFileName() const;
    QString TempFileName() const;
    QString BackupFileName() const;

    static void SetWriteFunction(TWriteFunction function);

    // The prefix of every temporary and backup file name made for base (".<base>.~").
    static std::string HiddenPrefix(const std::string& base);
    // After a save that ended well: the temporary files and backups that killed saves of the same
    // file left in its folder hold nothing that is still needed.
    void RemoveLeftovers() const;

private:
    // False when no temporary file can be made beside an existing file (try in place then). On
    // return without a handle the owner cannot be kept.
    bool OpenByRename(bool exists, const struct stat& original);
    void OpenInPlace(bool folderWritable);
    void MakeBackup(bool folderWritable);
    bool RestoreBackup() noexcept;
    [[noreturn]] void ThrowCreate(int errorNumber) const;
    [[noreturn]] void ThrowWrite(int errorNumber) const;
    void CloseHandle() noexcept;

    QString FFileName;
    std::string FTarget; // encoded, symlinks followed
    std::string FFolder;
    std::string FTemp;
    std::string FBackup;
    int FHandle = -1;
    bool FInPlace = false;
    bool FRegular = true;
    bool FCommitted = false;
    int64_t FWritten = 0;

    static std::atomic<TWriteFunction> FWriteFunction;
};
