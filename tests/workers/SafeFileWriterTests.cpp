/*
 * Checks how TvtnSafeFileWriter replaces a file on disk. A new file, or a file with one link in a
 * writable folder, is written to a hidden temporary file beside it and renamed over the target on
 * Commit. Hard links, a read-only folder and an owner that cannot be kept make it write in place
 * instead; with a read-only folder the backup goes to the system temporary folder. Each test works
 * in a fresh QTemporaryDir, calls Open, Write and then Commit or Discard, and checks contents,
 * mode, inode and the folder listing. Write failures come from a byte budget installed with
 * SetWriteFunction or from a small tmpfs, and crashes come from killing forked children.
 */
#include "workers/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the local 8-bit form of a Qt path, which the POSIX calls below need.
QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Records a test failure that names the path when stat fails, and then returns the
// zero-initialised record.
struct stat StatOf(const QString& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(Encoded(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// The umask can only be read by setting it, so this sets 022 for a moment and then puts the old
// mask back. The process mask is the same afterwards.
mode_t CurrentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Lets the first `budget` bytes through, then reports a full device: one short write, then ENOSPC.
std::atomic<int64_t> Budget { 0 };
// Write hook for SetWriteFunction. With Budget at 3000, a 2000-byte call passes whole and leaves
// 1000. The next call is cut to 1000 bytes and leaves 0. Any call after that fails with ENOSPC.
ssize_t LimitedWrite(int handle, const void* data, size_t size)
{
    const int64_t left = Budget.load();
    if (left <= 0) {
        errno = ENOSPC;
        return -1;
    }
    // Capping the request at what is left means the budget is never overdrawn.
    const ssize_t written = ::write(handle, data, std::min<size_t>(size, size_t(left)));
    if (written > 0)
        Budget -= written;
    return written;
}

class SafeFileWriterTest : public ::testing::Test
{
protected:
    // Every path in the tests is built inside this folder, so a failed creation stops the test
    // before it touches anything.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    // Clears the hook so a failed test cannot leave it set for the next one. Also makes the folder
    // writable again, so QTemporaryDir can delete it after tests that set it to 0555.
    void TearDown() override
    {
        TvtnSafeFileWriter::SetWriteFunction(nullptr);
        ::chmod(Encoded(FDir.path()).constData(), 0755);
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Sets the mode with chmod after writing, so the file gets exactly mode and the umask does not
    // reduce it. Returns the full path.
    QString WriteFile(const QString& name, const std::string& bytes, mode_t mode = 0644) const
    {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
        file.close();
        EXPECT_EQ(::chmod(Encoded(path).constData(), mode), 0);
        return path;
    }

    // Returns "<missing>" when the file cannot be opened, so a vanished file fails a comparison
    // instead of looking like an empty one.
    static std::string ReadFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }

    // Includes hidden dot files and sorts by name, so a leftover hidden temporary file changes the
    // listing.
    static QStringList Entries(const QString& folder)
    {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList Entries() const { return Entries(FDir.path()); }

    // Temporary files of ours left in the system's temporary folder for base.
    static QStringList LeftoverBackups(const QString& base)
    {
        // QStringList::filter matches substrings, so any temp entry whose name contains the prefix
        // counts.
        const QString prefix = QString::fromStdString(TvtnSafeFileWriter::HiddenPrefix(base.toStdString()));
        return Entries(QDir::tempPath()).filter(prefix);
    }

    // The plain save sequence. The writer is destroyed as it leaves this function, after the
    // Commit.
    static void Save(const QString& path, const std::string& bytes)
    {
        TvtnSafeFileWriter writer(path);
        writer.Open();
        writer.Write(bytes);
        writer.Commit();
    }

    // A fresh empty folder for each test, removed when the fixture is destroyed.
    QTemporaryDir FDir;
};

TEST_F(SafeFileWriterTest, NewFileGetsTheUsualModeAndNoLeftovers)
{
    const QString path = Path(QStringLiteral("new.csv"));
    Save(path, "content");
    EXPECT_EQ(ReadFile(path), "content");
    // A new file gets 0666 less the umask. With umask 022 that is 0644.
    EXPECT_EQ(StatOf(path).st_mode & 0777, 0666u & ~CurrentUmask());
    // Only the target is left, so the temporary file was renamed and not left behind.
    EXPECT_EQ(Entries(), QStringList { QStringLiteral("new.csv") });
}

TEST_F(SafeFileWriterTest, ExistingFileIsReplacedByRenameAndKeepsItsMode)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), "old text that is longer", 0640);
    const ino_t before = StatOf(path).st_ino;
    TvtnSafeFileWriter writer(path);
    writer.Open();
    // One link in a writable folder takes the rename path. The temporary file sits beside the
    // target and is named with a dot, the file name and ".~".
    EXPECT_FALSE(writer.IsInPlace());
    EXPECT_TRUE(writer.TempFileName().startsWith(FDir.path() + QStringLiteral("/.data.csv.~")));
    writer.Write("new");
    // Until the commit the file is the old one.
    EXPECT_EQ(ReadFile(path), "old text that is longer");
    writer.Commit();
    EXPECT_EQ(ReadFile(path), "new");
    // Masking with 07777 also compares the setuid, setgid and sticky bits, so the old 0640 must
    // reach the new file exactly.
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    // A different inode shows the file was replaced by a rename and not rewritten.
    EXPECT_NE(StatOf(path).st_ino, before);
    EXPECT_EQ(Entries(), QStringList { QStringLiteral("data.csv") });
}

TEST_F(SafeFileWriterTest, SymlinksAreFollowedAndStayLinks)
{
    const QString target = WriteFile(QStringLiteral("target.csv"), "old");
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("sub")));
    // A relative link to a link to the file.
    ASSERT_EQ(::symlink("../target.csv", Encoded(Path(QStringLiteral("sub/link1"))).constData()), 0);
    ASSERT_EQ(::symlink("sub/link1", Encoded(Path(QStringLiteral("link2"))).constData()), 0);
    TvtnSafeFileWriter writer(Path(QStringLiteral("link2")));
    writer.Open();
    writer.Write("new");
    writer.Commit();
    // TargetFileName is the fully resolved file. Because the rename went there, both links are
    // still links afterwards.
    EXPECT_EQ(writer.TargetFileName(), target);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("link2"))).isSymLink());
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("sub/link1"))).isSymLink());
}

TEST_F(SafeFileWriterTest, DanglingSymlinkCreatesItsTarget)
{
    // The link points at a name that does not exist yet. The save creates made.csv, and the link
    // then leads to it.
    ASSERT_EQ(::symlink("made.csv", Encoded(Path(QStringLiteral("link"))).constData()), 0);
    Save(Path(QStringLiteral("link")), "made");
    EXPECT_EQ(ReadFile(Path(QStringLiteral("made.csv"))), "made");
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("link"))).isSymLink());
}

TEST_F(SafeFileWriterTest, SymlinkCycleCannotBeCreated)
{
    ASSERT_EQ(::symlink("b", Encoded(Path(QStringLiteral("a"))).constData()), 0);
    ASSERT_EQ(::symlink("a", Encoded(Path(QStringLiteral("b"))).constData()), 0);
    TvtnSafeFileWriter writer(Path(QStringLiteral("a")));
    // Resolving a -> b -> a never ends, and Open reports a create error instead.
    EXPECT_THROW(writer.Open(), EFCreateError);
}

TEST_F(SafeFileWriterTest, HardLinkedFileIsWrittenInPlace)
{
    const QString path = WriteFile(QStringLiteral("one.csv"), "old");
    const QString other = Path(QStringLiteral("two.csv"));
    ASSERT_EQ(::link(Encoded(path).constData(), Encoded(other).constData()), 0);
    const ino_t before = StatOf(path).st_ino;
    TvtnSafeFileWriter writer(path);
    writer.Open();
    // A second hard link means a rename would split the two names apart. So the writer writes into
    // the same inode: both names see "new" and the inode number stays the same.
    EXPECT_TRUE(writer.IsInPlace());
    writer.Write("new");
    writer.Commit();
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ReadFile(other), "new");
    EXPECT_EQ(StatOf(path).st_ino, before);
    EXPECT_EQ(Entries(), (QStringList { QStringLiteral("one.csv"), QStringLiteral("two.csv") }));
}

TEST_F(SafeFileWriterTest, ReadOnlyFolderWritesInPlaceWithABackupElsewhere)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), "old", 0600);
    // With mode 0555 the folder cannot take a new entry, so no temporary file can be made beside
    // the target.
    ASSERT_EQ(::chmod(Encoded(FDir.path()).constData(), 0555), 0);
    TvtnSafeFileWriter writer(path);
    writer.Open();
    EXPECT_TRUE(writer.IsInPlace());
    // With no room beside the file, Open copies the old contents to the system temporary folder
    // before anything is overwritten. The backup already reads "old" here.
    EXPECT_TRUE(writer.BackupFileName().startsWith(QDir::tempPath()));
    EXPECT_EQ(ReadFile(writer.BackupFileName()), "old");
    writer.Write("new");
    writer.Commit();
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(), QStringList { QStringLiteral("data.csv") });
    // After Commit neither the folder nor the system temporary folder holds a backup of data.csv.
    EXPECT_TRUE(LeftoverBackups(QStringLiteral("data.csv")).isEmpty());
}

// A target that Open must refuse. Reason is a substring the error message must contain: a system
// error text, or the writer's own text for a folder.
struct TRefusedCase
{
    const char* Name;
    const char* File; // created with FileMode unless null
    mode_t FileMode;
    mode_t FolderMode;
    const char* Target; // relative to the folder
    const char* Reason;
};

class SafeFileWriterRefusedTest : public SafeFileWriterTest, public ::testing::WithParamInterface<TRefusedCase>
{
};

TEST_P(SafeFileWriterRefusedTest, CannotCreateAndChangesNothing)
{
    const TRefusedCase& c = GetParam();
    if (c.File != nullptr)
        WriteFile(QString::fromLatin1(c.File), "original", c.FileMode);
    // The struct has no field for creating a directory, so this case is picked by its name.
    if (c.Name == std::string("TargetIsAFolder")) {
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("folder.csv")));
    }
    // The listing is taken before the folder mode changes, and compared after the mode is
    // restored.
    const QStringList before = Entries();
    ASSERT_EQ(::chmod(Encoded(FDir.path()).constData(), c.FolderMode), 0);
    const QString target = Path(QString::fromLatin1(c.Target));
    TvtnSafeFileWriter writer(target);
    try {
        writer.Open();
        FAIL() << "Open succeeded";
    } catch (const EFCreateError& error) {
        // The message must name the path as requested and carry the reason.
        EXPECT_TRUE(error.Message().contains(target)) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(QString::fromLatin1(c.Reason))) << error.Message().toStdString();
    }
    ::chmod(Encoded(FDir.path()).constData(), 0755);
    EXPECT_EQ(Entries(), before);
    if (c.File != nullptr) {
        EXPECT_EQ(ReadFile(Path(QString::fromLatin1(c.File))), "original");
    }
}

// The lambda turns each case's Name into the suffix of the generated test name.
INSTANTIATE_TEST_SUITE_P(Cases, SafeFileWriterRefusedTest,
    ::testing::Values(TRefusedCase { "ReadOnlyFile", "ro.csv", 0444, 0755, "ro.csv", "Permission denied" },
        TRefusedCase { "ReadOnlyFileInReadOnlyFolder", "ro.csv", 0444, 0555, "ro.csv", "Permission denied" },
        TRefusedCase { "NewFileInReadOnlyFolder", nullptr, 0, 0555, "new.csv", "Permission denied" },
        TRefusedCase { "MissingFolder", nullptr, 0, 0755, "missing/new.csv", "No such file or directory" },
        TRefusedCase { "TargetIsAFolder", nullptr, 0, 0755, "folder.csv", "It is a folder." }),
    [](const ::testing::TestParamInfo<TRefusedCase>& info) { return std::string(info.param.Name); });

TEST_F(SafeFileWriterTest, ShortWriteFailsAndLeavesTheOriginal)
{
    // Runs once with a single-link file, which takes the temporary-file path, and once with a hard
    // link, which is written in place. Both runs must keep the original.
    for (const bool hardLinked : { false, true }) {
        SCOPED_TRACE(hardLinked);
        const std::string original(5000, 'o');
        const QString path = WriteFile(QStringLiteral("full.csv"), original, 0640);
        if (hardLinked) {
            ASSERT_EQ(::link(Encoded(path).constData(), Encoded(Path(QStringLiteral("link.csv"))).constData()), 0);
        }
        const QStringList before = Entries();
        // With 3000 bytes of budget, the first 2000-byte Write passes whole and the second runs
        // out after 1000 more bytes.
        Budget = 3000;
        TvtnSafeFileWriter::SetWriteFunction(&LimitedWrite);
        {
            TvtnSafeFileWriter writer(path);
            writer.Open();
            EXPECT_EQ(writer.IsInPlace(), hardLinked);
            writer.Write(std::string(2000, 'n'));
            try {
                writer.Write(std::string(2000, 'n'));
                FAIL() << "the write past the budget succeeded";
            } catch (const EWriteError& error) {
                EXPECT_TRUE(error.Message().contains(path));
                EXPECT_TRUE(error.Message().contains(QStringLiteral("No space left on device")));
            }
            // 2000 plus the 1000 of the short write: bytes of a partial write are counted too.
            EXPECT_EQ(writer.BytesWritten(), 3000);
            // In the hard-linked run the file itself was written to, so Discard has to bring back
            // the original 5000 bytes for the checks below to hold.
            EXPECT_TRUE(writer.Discard());
        }
        TvtnSafeFileWriter::SetWriteFunction(nullptr);
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
        EXPECT_EQ(Entries(), before);
        // Drops the extra link so the next run starts from a single file. Nothing is removed in
        // the first run.
        QFile::remove(Path(QStringLiteral("link.csv")));
    }
}

TEST_F(SafeFileWriterTest, DestroyingAnUncommittedWriterDiscards)
{
    const QString path = WriteFile(QStringLiteral("keep.csv"), "keep");
    {
        TvtnSafeFileWriter writer(path);
        writer.Open();
        writer.Write("half");
    }
    // The writer went out of scope without Commit, so its destruction left the file as it was and
    // removed its temporary file.
    EXPECT_EQ(ReadFile(path), "keep");
    EXPECT_EQ(Entries(), QStringList { QStringLiteral("keep.csv") });
}

// A real full disk: a small tmpfs. Mounting needs privileges; without them the test is skipped.
class FullDiskTest : public SafeFileWriterTest
{
protected:
    void SetUp() override
    {
        SafeFileWriterTest::SetUp();
        FMount = Path(QStringLiteral("mnt"));
        ASSERT_TRUE(QDir().mkpath(FMount));
        // 64 KiB of room, while the test writes 64 blocks of 4096 bytes (256 KiB), so the device
        // must fill up.
        if (::mount("tmpfs", Encoded(FMount).constData(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        FMounted = true;
    }
    void TearDown() override
    {
        if (FMounted)
            ::umount2(Encoded(FMount).constData(), MNT_DETACH);
        SafeFileWriterTest::TearDown();
    }

    QString FMount;
    bool FMounted = false;
};

TEST_F(FullDiskTest, OriginalSurvivesAFullDevice)
{
    for (const bool hardLinked : { false, true }) {
        SCOPED_TRACE(hardLinked);
        // Each run writes a fresh 8000-byte original. The failure must come from Write or Commit
        // before the loop ends.
        const std::string original(8000, 'o');
        const QString path = FMount + QStringLiteral("/data.csv");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(original.data(), qint64(original.size())), qint64(original.size()));
        }
        if (hardLinked) {
            ASSERT_EQ(::link(Encoded(path).constData(), Encoded(FMount + QStringLiteral("/link.csv")).constData()), 0);
        }
        const QStringList before = Entries(FMount);
        TvtnSafeFileWriter writer(path);
        writer.Open();
        EXPECT_EQ(writer.IsInPlace(), hardLinked);
        bool failed = false;
        try {
            for (int i = 0; i < 64; ++i)
                writer.Write(std::string(4096, 'n'));
            writer.Commit();
        } catch (const EWriteError& error) {
            failed = true;
            EXPECT_TRUE(error.Message().contains(QStringLiteral("No space left on device")))
                << error.Message().toStdString();
        }
        // Getting through all 64 writes and the Commit without an error means the size limit was
        // not reached.
        EXPECT_TRUE(failed);
        EXPECT_TRUE(writer.Discard());
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_EQ(Entries(FMount), before);
        QFile::remove(FMount + QStringLiteral("/link.csv"));
    }
}

TEST_F(FullDiskTest, ReadOnlyMountCannotBeCreated)
{
    const QString path = FMount + QStringLiteral("/data.csv");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("original");
    }
    // Remounts the tmpfs read-only. Both an existing file and a new name must then be refused with
    // the system's read-only text.
    ASSERT_EQ(::mount(nullptr, Encoded(FMount).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    for (const QString& target : { path, FMount + QStringLiteral("/new.csv") }) {
        TvtnSafeFileWriter writer(target);
        try {
            writer.Open();
            ADD_FAILURE() << "Open succeeded on a read-only mount";
        } catch (const EFCreateError& error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("Read-only file system")))
                << error.Message().toStdString();
        }
    }
    EXPECT_EQ(ReadFile(path), "original");
}

// ---- Processes that die in the middle ----

// Runs body in a child process that reports "ready" through a pipe and then waits to be killed.
// Returns false when the child did not get ready.
template <class TBody> bool KillChildWhenReady(TBody body)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    // The child starts with a copy of the parent's memory, so body can use the test's objects. It
    // never returns into the test runner, because it waits in pause until it is killed.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        body();
        const char signal = 'r';
        (void)::write(ready[1], &signal, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // Waits up to 30 seconds for the single byte. A child that crashed or hung before sending it
    // makes the function return false.
    pollfd waitFor { ready[0], POLLIN, 0 };
    char got = 0;
    const bool isReady = ::poll(&waitFor, 1, 30000) == 1 && ::read(ready[0], &got, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return isReady;
}

TEST_F(SafeFileWriterTest, KilledSaveLeavesTheOldOrTheNewFile)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), "old");
    // Killed after writing, before the commit: the old file.
    ASSERT_TRUE(KillChildWhenReady([&]() {
        auto* writer = new TvtnSafeFileWriter(path); // never destroyed: the process dies
        writer->Open();
        writer->Write(std::string(100000, 'n'));
    }));
    EXPECT_EQ(ReadFile(path), "old");
    // At most a hidden temporary file stays beside it.
    for (const QString& name : Entries())
        EXPECT_TRUE(name == QStringLiteral("data.csv") || name.startsWith(QStringLiteral(".data.csv.~")))
            << name.toStdString();

    // Killed right after the commit: the new file.
    ASSERT_TRUE(KillChildWhenReady([&]() {
        auto* writer = new TvtnSafeFileWriter(path);
        writer->Open();
        writer->Write("new");
        // The parent reads only after the ready byte, and the byte is sent after Commit returns,
        // so the rename must already be visible.
        writer->Commit();
    }));
    EXPECT_EQ(ReadFile(path), "new");
}

TEST_F(SafeFileWriterTest, OwnerThatCannotBeKeptMeansInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    // A file owned by root, writable by everybody, in a folder everybody may write; a child
    // process that is not root saves it. A renamed file would belong to the child's user.
    const QString path = WriteFile(QStringLiteral("shared.csv"), "old", 0666);
    ASSERT_EQ(::chmod(Encoded(FDir.path()).constData(), 0777), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 1;
        // The group is dropped first, because after setuid the process could no longer change it.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            try {
                TvtnSafeFileWriter writer(path);
                writer.Open();
                // Exit codes: 0 means in place and saved, 1 means privileges could not be dropped,
                // 2 means the writer chose the rename path, and 3 means an exception. Code 0 is
                // set before Write and Commit, and a later throw overwrites it with 3.
                code = writer.IsInPlace() ? 0 : 2;
                writer.Write("new");
                writer.Commit();
            } catch (...) {
                code = 3;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path), "new");
    // The owner is still root. A renamed file would belong to the child's user, so this shows the
    // file was written in place.
    EXPECT_EQ(StatOf(path).st_uid, 0u);
    EXPECT_EQ(Entries(), QStringList { QStringLiteral("shared.csv") });
    EXPECT_TRUE(LeftoverBackups(QStringLiteral("shared.csv")).isEmpty());
}

} // namespace
