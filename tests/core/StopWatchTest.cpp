/*
 * Checks how TvtnStopWatch formats a millisecond count as hours, two-digit minutes and seconds,
 * and three-digit milliseconds. It also checks that a new watch reads zero, that Start resets it,
 * and that ElapsedText matches FormatElapsed.
 */
#include "core/StopWatch.h"

#include <gtest/gtest.h>

namespace {

TEST(StopWatchTest, FormatsHoursMinutesSecondsAndMilliseconds)
{
    // Hours are neither padded nor wrapped at 24: 100 hours plus 1 ms gives 100:00:00.001, and
    // (3600 + 900 + 3) * 1000 + 123 = 4503123 gives 1:15:03.123.
    const struct
    {
        int64_t Milliseconds;
        const char* Text;
    } cases[] = {
        { 0, "0:00:00.000" },
        { 7, "0:00:00.007" },
        { 2345, "0:00:02.345" },
        { 59999, "0:00:59.999" },
        { 60000, "0:01:00.000" },
        { 3599999, "0:59:59.999" },
        { 3600000, "1:00:00.000" },
        { (1 * 3600 + 15 * 60 + 3) * 1000 + 123, "1:15:03.123" },
        { 100LL * 3600000 + 1, "100:00:00.001" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TvtnStopWatch::FormatElapsed(c.Milliseconds), c.Text) << c.Milliseconds;
}

TEST(StopWatchTest, StartClearsAndStopMeasures)
{
    TvtnStopWatch watch;
    EXPECT_EQ(watch.Elapsed(), 0);
    watch.Start();
    watch.Stop();
    // Only a non-negative value is checked, since Start and Stop may fall in the same millisecond.
    EXPECT_GE(watch.Elapsed(), 0);
    EXPECT_EQ(watch.ElapsedText(), TvtnStopWatch::FormatElapsed(watch.Elapsed()));
    watch.Start();
    EXPECT_EQ(watch.Elapsed(), 0);
}

} // namespace
