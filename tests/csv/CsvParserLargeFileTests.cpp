// A file larger than 2 GiB must be read with 64-bit sizes and positions. The file is sparse, so it
// costs a few megabytes of disk: rows of NUL bytes (ordinary text) cut every MiB by a line feed,
// then real rows beyond the 2 GiB mark.

#include "csv/CsvParser.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Line feeds are placed one MiB apart, so the rows of NUL bytes between them are about a MiB long.
constexpr int64_t MiB = int64_t(1) << 20;
// This is 2^31 + 2^20 + 100 = 2148532324, past the signed 32-bit range. The last grid line feed,
// at 2049 MiB − 1, lies just below it, so a 101-byte NUL row follows before the tail.
constexpr int64_t TailStart = (int64_t(1) << 31) + MiB + 100;

bool PutAt(int handle, int64_t offset, const std::string& bytes)
{
    // pwrite writes at the given offset without moving the file position. A short write or −1
    // counts as failure.
    return ::pwrite(handle, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
}

TEST(CsvParserLargeFile, RowsBeyondTwoGibibytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("large.csv"));
    const QByteArray encoded = QFile::encodeName(fileName);
    const std::string head = "first,row\r\n";
    const std::string tail = "\nx,y\r\n\"q,uoted\",z";
    const int64_t size = TailStart + static_cast<int64_t>(tail.size());

    std::vector<int64_t> lineFeeds; // the LF that ends each NUL row
    {
        const int handle = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(handle, 0);
        bool ok = PutAt(handle, 0, head);
        // Line feeds go at MiB−1, 2 MiB−1, and so on. The bytes never written between them are
        // holes, which read back as NUL. The first NUL row therefore spans from the end of head to
        // MiB−1.
        for (int64_t at = MiB - 1; ok && at < TailStart; at += MiB) {
            ok = PutAt(handle, at, "\n");
            lineFeeds.push_back(at);
        }
        ok = ok && PutAt(handle, TailStart, tail);
        ::close(handle);
        // Any failed write, for example from a file-size limit, skips the test instead of failing
        // it.
        if (!ok)
            GTEST_SKIP() << "cannot write a file of " << size << " bytes here";
        struct stat info
        {
        };
        ASSERT_EQ(::stat(encoded.constData(), &info), 0);
        ASSERT_EQ(info.st_size, size);
        // st_blocks counts 512-byte units. More than 256 MiB allocated means the holes were
        // filled.
        if (info.st_blocks * 512 > 256 * MiB)
            GTEST_SKIP() << "the file system stores holes in full; not filling the disk";
    }
    // The tail starts with a line feed, which ends the final 101-byte NUL row.
    lineFeeds.push_back(TailStart);

    TvtnCsvParser parser;
    std::vector<int> percents;
    parser.OnProgress = [&percents](TvtnCsvParser&, int percent) { percents.push_back(percent); };
    parser.LoadFromFile(fileName);
    EXPECT_EQ(parser.FileSize(), size);

    // This rounds half up: at position = size / 2 it gives exactly 50.
    const auto expectedPercent
        = [size](int64_t position) { return static_cast<int>((position * 100 + size / 2) / size); };
    std::vector<std::string_view> values;
    ASSERT_TRUE(parser.ReadRow(values));
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), (std::vector<std::string> { "first", "row" }));
    int64_t rowStart = static_cast<int64_t>(head.size());
    for (const int64_t lineFeed : lineFeeds) {
        ASSERT_TRUE(parser.ReadRow(values));
        ASSERT_EQ(values.size(), 1u);
        // The value length is the line feed minus the row start, so every NUL byte counts as
        // ordinary text.
        ASSERT_EQ(static_cast<int64_t>(values[0].size()), lineFeed - rowStart);
        EXPECT_EQ(values[0].front(), '\0');
        EXPECT_EQ(values[0].back(), '\0');
        ASSERT_EQ(parser.RowStart(), rowStart);
        ASSERT_EQ(parser.RowEnd(), lineFeed + 1);
        ASSERT_EQ(percents.back(), expectedPercent(lineFeed + 1));
        rowStart = lineFeed + 1;
    }
    ASSERT_TRUE(parser.ReadRow(values));
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), (std::vector<std::string> { "x", "y" }));
    // RowStart is beyond 2 GiB here, which a 32-bit position could not hold.
    EXPECT_EQ(parser.RowStart(), TailStart + 1);
    ASSERT_TRUE(parser.ReadRow());
    EXPECT_EQ(parser.Fields(), (std::vector<std::string> { "q,uoted", "z" }));
    // The last row has no line end, so its end is the file size.
    EXPECT_EQ(parser.RowEnd(), size);
    EXPECT_FALSE(parser.ReadRow());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

} // namespace
