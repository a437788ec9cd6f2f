/*
 * Takes the identity of a file on disk by stat: its absolute path, size, modification time in
 * nanoseconds, inode and device.
 */
#include "csv/FileStatistics.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

TvtnSourceIdentity SourceIdentityOf(const QString& path)
{
    TvtnSourceIdentity identity;
    struct stat info
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.Valid = true;
    identity.Path = QFileInfo(path).absoluteFilePath();
    identity.Size = static_cast<int64_t>(info.st_size);
    // Seconds and nanoseconds combine into one count: 3 s and 250 ns give 3000000250.
    identity.MtimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.Inode = static_cast<uint64_t>(info.st_ino);
    identity.Device = static_cast<uint64_t>(info.st_dev);
    return identity;
}
