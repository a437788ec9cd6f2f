// TBufferedStreamReader: reads through and around its buffer must deliver exactly the file's bytes
// at the reader's own position. A 16-byte buffer makes every boundary case cheap to reach.

#include "csv/BufferedStreamReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Far smaller than the 100-byte file, so sequential reads cross many buffer refills.
constexpr int SmallBuffer = 16;

class BufferedStreamReaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Values i * 7 mod 251 for i below 100 are all different, since 7 and 251 are coprime, so
        // bytes read from a wrong offset show up as a mismatch.
        for (int i = 0; i < 100; ++i)
            FContent += static_cast<char>(i * 7 % 251);
        FFileName = FDir.filePath(QStringLiteral("data.bin"));
        QFile file(FFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(FContent.data(), static_cast<qint64>(FContent.size())), 100);
    }

    // Reads count bytes and checks them against the file at the model's position.
    void ExpectRead(TBufferedStreamReader& reader, int64_t& position, int64_t count)
    {
        // Count plus 8 bytes are filled with 0x55 so that a write past the delivered bytes is
        // caught; a negative count gets just the 8 guard bytes.
        std::string got(static_cast<size_t>(std::max<int64_t>(count, 0)) + 8, '\x55');
        const int64_t n = reader.Read(got.data(), count);
        const int64_t size = static_cast<int64_t>(FContent.size());
        // A negative position or a count of zero or less expects nothing; otherwise the bytes left
        // are clamped to count, so position 95 with count 50 gives 5.
        const int64_t expected = position < 0 || count <= 0 ? 0 : std::clamp<int64_t>(size - position, 0, count);
        ASSERT_EQ(n, expected) << "read " << count << " at " << position;
        if (n > 0) {
            EXPECT_EQ(got.substr(0, static_cast<size_t>(n)),
                FContent.substr(static_cast<size_t>(position), static_cast<size_t>(n)));
        }
        EXPECT_EQ(got[static_cast<size_t>(n)], '\x55') << "wrote past the bytes delivered";
        // The model position advances by the bytes delivered, and the reader's own position must
        // agree.
        position += n;
        EXPECT_EQ(reader.Position(), position);
    }

    QTemporaryDir FDir;
    QString FFileName;
    std::string FContent;
};

TEST_F(BufferedStreamReaderTest, SequentialReadsOfEverySize)
{
    // Sizes cycle through less than, equal to and more than the buffer, so reads start and end at
    // every offset inside it and some bypass it.
    for (int first = 1; first <= 40; ++first) {
        TBufferedStreamReader reader(FFileName, SmallBuffer);
        EXPECT_EQ(reader.Size(), 100);
        int64_t position = 0;
        // count cycles through 1 to 40 starting from first, since 40 % 40 + 1 is 1.
        for (int64_t count = first; position < 100; count = count % 40 + 1)
            ExpectRead(reader, position, count);
        ExpectRead(reader, position, 10); // at the end: nothing
    }
}

TEST_F(BufferedStreamReaderTest, SeekOrigins)
{
    TBufferedStreamReader reader(FFileName, SmallBuffer);
    struct TStep
    {
        int64_t Offset;
        int Origin;
        int64_t Expected;
    };
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. Results are
    // not clamped, so 20 from the end gives 120 and -7 is kept.
    const TStep steps[] = {
        { 30, 0, 30 },
        { 5, 1, 35 },
        { -10, 1, 25 },
        { -1, 2, 99 },
        { 0, 2, 100 },
        { 20, 2, 120 }, // not clamped past the end
        { -7, 0, -7 }, // nor before the start
        { 0, 1, -7 },
    };
    for (const TStep& step : steps) {
        EXPECT_EQ(reader.Seek(step.Offset, step.Origin), step.Expected) << step.Offset << " from " << step.Origin;
        EXPECT_EQ(reader.Position(), step.Expected);
    }
}

TEST_F(BufferedStreamReaderTest, ReadsAtAndPastTheEndOrBeforeTheStartDeliverNothing)
{
    TBufferedStreamReader reader(FFileName, SmallBuffer);
    // Seeking outside 0 to 100 is accepted, but a read there returns 0 and leaves the position
    // unchanged.
    for (const int64_t position : { int64_t(100), int64_t(150), int64_t(-1), int64_t(-50) }) {
        reader.Seek(position, 0);
        char byte = 0;
        EXPECT_EQ(reader.Read(&byte, 1), 0) << position;
        EXPECT_EQ(reader.Position(), position);
    }
    reader.Seek(95, 0);
    int64_t position = 95;
    ExpectRead(reader, position, 50); // only the 5 bytes left
    reader.Seek(10, 0);
    position = 10;
    ExpectRead(reader, position, 0);
    ExpectRead(reader, position, -4);
}

TEST_F(BufferedStreamReaderTest, RandomSeeksAndReadsFollowTheFile)
{
    TBufferedStreamReader reader(FFileName, SmallBuffer);
    // The fixed seed makes the same 3000 steps run every time.
    std::mt19937 random(99u);
    int64_t position = 0;
    for (int step = 0; step < 3000; ++step) {
        if (random() % 3 == 0) {
            const int origin = static_cast<int>(random() % 3);
            // Offsets run from -20 to 119, so seeks also land before the start and past the end.
            // For origin 2 the negated offset goes to both the model and the reader.
            const int64_t offset = static_cast<int64_t>(random() % 140) - 20;
            const int64_t base = origin == 0 ? 0 : origin == 1 ? position : 100;
            position = base + (origin == 2 ? -offset : offset);
            ASSERT_EQ(reader.Seek(origin == 2 ? -offset : offset, origin), position);
        } else {
            // Counts from -2 to 57 include zero and negative sizes.
            ExpectRead(reader, position, static_cast<int64_t>(random() % 60) - 2);
        }
    }
}

TEST_F(BufferedStreamReaderTest, WriteDeliversNothing)
{
    TBufferedStreamReader reader(FFileName);
    const char bytes[] = "xyz";
    // Write returns 0, and the read from position 0 afterwards shows that neither the position nor
    // the content changed.
    EXPECT_EQ(reader.Write(bytes, 3), 0);
    int64_t position = 0;
    ExpectRead(reader, position, 100);
}

TEST_F(BufferedStreamReaderTest, FileShortenedAfterOpeningYieldsOnlyItsBytes)
{
    TBufferedStreamReader reader(FFileName, SmallBuffer);
    // Shrinks the file on disk to 50 bytes while the reader still has it open.
    ASSERT_EQ(::truncate(QFile::encodeName(FFileName).constData(), 50), 0);
    std::string got(100, '\0');
    // Size keeps the value taken at opening, but reads stop at the real end: 50 bytes, then 0.
    EXPECT_EQ(reader.Size(), 100); // taken at opening
    EXPECT_EQ(reader.Read(got.data(), 100), 50);
    EXPECT_EQ(got.substr(0, 50), FContent.substr(0, 50));
    EXPECT_EQ(reader.Read(got.data(), 100), 0);
}

} // namespace
