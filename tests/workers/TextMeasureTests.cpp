/*
 * Tests for byte-string text measurement and progress throttling: counting the UTF-8 characters of
 * a string, summing ASCII advances from a table with a fallback for any other text, and turning a
 * done/total pair into a whole percent that is forwarded no more than once a second. Each test
 * builds its own measure or throttle, and none shares state with another.
 */
#include "workers/ProgressThrottle.h"
#include "workers/SimpleTextMeasure.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

struct TCountCase
{
    std::string Text;
    int64_t Characters;
};

class CharacterCountTest : public ::testing::TestWithParam<TCountCase>
{
};

TEST_P(CharacterCountTest, CountsUtf8CharactersAndStrayBytes)
{
    // Each well-formed UTF-8 sequence counts as one character, and each byte that belongs to no
    // valid sequence counts as one on its own.
    EXPECT_EQ(TvtnSimpleTextMeasure::CharacterCount(GetParam().Text), GetParam().Characters);
}

INSTANTIATE_TEST_SUITE_P(Texts, CharacterCountTest,
    ::testing::Values(TCountCase { "", 0 }, TCountCase { "abc", 3 }, TCountCase { "caf\xc3\xa9", 4 },
        TCountCase { "\xe2\x82\xac", 1 }, TCountCase { "\xf0\x9f\x98\x80!", 2 },
        // Bytes that are no valid sequence count one each.
        TCountCase { "\xff\xfe", 2 }, TCountCase { "\xe2\x82", 2 },
        TCountCase { "\xc3"
                     "a",
            2 },
        TCountCase { "\xc0\x80", 2 }, TCountCase { "\xe9t\xe9", 3 }));

TEST(SimpleTextMeasure, AsciiUsesTheTableAndOtherTextTheFallback)
{
    // The table starts zeroed, so every ASCII byte other than 'a' and 'b' adds nothing to a width.
    std::array<int32_t, 128> advances {};
    advances['a'] = 5;
    advances['b'] = 7;
    int calls = 0;
    const TvtnSimpleTextMeasure measure(
        advances,
        [&calls](std::string_view text) {
            ++calls;
            return static_cast<int32_t>(text.size() * 100);
        },
        100);
    // The width is 5+7+7+5 = 24, and neither this text nor the empty one reaches the fallback,
    // which the call counter checks.
    EXPECT_EQ(measure.TextWidth("abba"), 24);
    EXPECT_EQ(measure.TextWidth(""), 0);
    EXPECT_EQ(calls, 0);
    // Any byte of 128 or more sends the whole text to the fallback.
    EXPECT_EQ(measure.TextWidth("ab\xc3\xa9"), 400);
    // Only one call is counted because the whole text goes to the fallback in one call, not a
    // piece at a time.
    EXPECT_EQ(calls, 1);
    // Texts are summed eight bytes at a time: every length around those steps, with a byte of
    // 128 or more at every position.
    for (size_t length = 1; length <= 20; ++length) {
        std::string text(length, 'a');
        for (size_t i = 0; i < length; i += 2)
            text[i] = 'b';
        // 'b' sits at the even indices, so length 5 holds three 'b' and two 'a': 3*7 + 2*5 = 31.
        const int64_t expected = 7 * ((int64_t(length) + 1) / 2) + 5 * (int64_t(length) / 2);
        EXPECT_EQ(measure.TextWidth(text), expected) << length;
        for (size_t i = 0; i < length; ++i) {
            std::string other = text;
            other[i] = '\xe9';
            // The fallback prices 100 per byte, so wherever the high byte sits the answer is the
            // length times 100.
            EXPECT_EQ(measure.TextWidth(other), int32_t(length * 100)) << length << " " << i;
        }
    }
}

TEST(SimpleTextMeasure, HugeTextsClampToTheIntegerRange)
{
    std::array<int32_t, 128> advances {};
    advances['w'] = 1000;
    const TvtnSimpleTextMeasure measure(advances, nullptr, 1000);
    // 3,000,000 * 1000 = 3,000,000,000 is above INT32_MAX (2,147,483,647), so the sum must clamp
    // there rather than wrap to a negative width.
    EXPECT_EQ(measure.TextWidth(std::string(3000000, 'w')), INT32_MAX);
}

TEST(SimpleTextMeasure, DefaultMeasureNeverExceedsItsBound)
{
    const TvtnSimpleTextMeasure measure;
    ASSERT_GT(measure.MaxWidthPerByte(), 0);
    EXPECT_GT(measure.TextWidth("W"), measure.TextWidth("i"));
    EXPECT_EQ(measure.TextWidth("\x01\x02"), 0);
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        std::string text(random() % 30, '\0');
        for (char& c : text)
            c = char(random());
        // The bound is multiplied in 64 bits, so the product cannot overflow even for the longest
        // random text.
        EXPECT_LE(int64_t(measure.TextWidth(text)), int64_t(text.size()) * measure.MaxWidthPerByte());
    }
}

struct TPercentCase
{
    int64_t Done;
    int64_t Total;
    int Percent;
};

class ProgressPercentTest : public ::testing::TestWithParam<TPercentCase>
{
};

TEST_P(ProgressPercentTest, RoundsToTheNearestPercent)
{
    // Rounding is half up: 5/1000 is 0.5% and gives 1, 995/1000 gives 100, and an empty total or a
    // done value above the total also gives 100.
    EXPECT_EQ(TvtnProgressThrottle::Percent(GetParam().Done, GetParam().Total), GetParam().Percent);
}

// The two cases beyond 4 GiB would lose their high bits if the ratio were worked out in 32 bits.
INSTANTIATE_TEST_SUITE_P(Values, ProgressPercentTest,
    ::testing::Values(TPercentCase { 0, 1000, 0 }, TPercentCase { 4, 1000, 0 }, TPercentCase { 5, 1000, 1 },
        TPercentCase { 994, 1000, 99 }, TPercentCase { 995, 1000, 100 }, TPercentCase { 1000, 1000, 100 },
        TPercentCase { 0, 0, 100 }, TPercentCase { 7, 3, 100 },
        // Positions beyond 4 GiB.
        TPercentCase { int64_t(3) << 32, int64_t(4) << 32, 75 },
        TPercentCase { (int64_t(1) << 40) / 3, int64_t(1) << 40, 33 }));

TEST(ProgressThrottle, ForwardsAtMostOncePerSecond)
{
    TvtnProgressThrottle throttle;
    throttle.Restart(5000);
    // The first report goes through a full second after the start, not before.
    EXPECT_FALSE(throttle.Due(5000));
    EXPECT_FALSE(throttle.Due(5999));
    // Due turns true once 1000 ticks have passed since the restart, and the tick it accepts
    // becomes LastTick.
    EXPECT_TRUE(throttle.Due(6000));
    EXPECT_EQ(throttle.LastTick(), 6000);
    EXPECT_FALSE(throttle.Due(6500));
    EXPECT_FALSE(throttle.Due(6999));
    // A late report restarts the interval from its own time.
    EXPECT_TRUE(throttle.Due(8500));
    EXPECT_FALSE(throttle.Due(9499));
    EXPECT_TRUE(throttle.Due(9500));
}

} // namespace
