// The ASCII table of a text measure in fractions of a pixel: summed exactly and rounded once, and a
// byte the table cannot price sends the text to OtherTextWidth.

#include "workers/TextMeasure.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int32_t Shift = 6; // 1/64 pixel
constexpr int32_t OtherWidth = -7; // what OtherTextWidth answers, so that a call shows

class TFractionalMeasure : public IvtnTextMeasure
{
public:
    explicit TFractionalMeasure(bool unsummable)
    {
        FAdvances['h'] = 32; // half a pixel
        FAdvances['q'] = 16; // a quarter
        FAdvances['w'] = 3 * 64 + 48; // three and three quarters
        FAdvances['\t'] = unsummable ? UnsummableAdvance : 64;
        SetAdvanceUnits(Shift, unsummable);
    }

    const std::array<int32_t, 128>& AsciiAdvances() const override { return FAdvances; }
    int32_t OtherTextWidth(std::string_view) const override
    {
        ++Calls;
        return OtherWidth;
    }
    int32_t MaxWidthPerByte() const override { return 4; }

    mutable int Calls = 0;

private:
    std::array<int32_t, 128> FAdvances {};
};

// Measures text both ways the worker does: on its own, and as a stored value with readable bytes
// before it (summed a word at a time at the end).
std::pair<int32_t, int32_t> BothWays(const TFractionalMeasure& measure, const std::string& text)
{
    const std::string stored = std::string(8, 'x') + text;
    const std::string_view value = std::string_view(stored).substr(8);
    return { measure.TextWidth(text), measure.TextWidth(measure.AsciiAdvances(), value, true) };
}

struct TUnitsCase
{
    char Character;
    int64_t Quarters; // its advance in quarter pixels
};

class FractionalAdvancesTest : public ::testing::TestWithParam<TUnitsCase>
{
};

TEST_P(FractionalAdvancesTest, SumsExactlyAndRoundsOnceHalfUp)
{
    const TFractionalMeasure measure(true);
    EXPECT_EQ(measure.AdvanceShift(), Shift);
    // Every length around the eight-byte steps of the sum; rounding each character would give
    // one pixel per half or quarter pixel.
    for (size_t length = 0; length <= 33; ++length) {
        const std::string text(length, GetParam().Character);
        const int64_t quarters = int64_t(length) * GetParam().Quarters;
        const int32_t expected = int32_t((quarters + 2) / 4);
        const auto [alone, stored] = BothWays(measure, text);
        EXPECT_EQ(alone, expected) << length;
        EXPECT_EQ(stored, expected) << length;
    }
    EXPECT_EQ(measure.Calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Advances, FractionalAdvancesTest,
    ::testing::Values(TUnitsCase { 'h', 2 }, TUnitsCase { 'q', 1 }, TUnitsCase { 'w', 15 }));

TEST(FractionalAdvances, AnUnsummableByteSendsTheTextToOtherTextWidth)
{
    const TFractionalMeasure measure(true);
    for (size_t length = 1; length <= 20; ++length) {
        for (size_t at = 0; at < length; ++at) {
            std::string text(length, 'w');
            text[at] = '\t';
            const auto [alone, stored] = BothWays(measure, text);
            EXPECT_EQ(alone, OtherWidth) << length << " " << at;
            EXPECT_EQ(stored, OtherWidth) << length << " " << at;
        }
        // Nothing but such bytes: their sum must not overflow into a width.
        const auto [alone, stored] = BothWays(measure, std::string(length, '\t'));
        EXPECT_EQ(alone, OtherWidth) << length;
        EXPECT_EQ(stored, OtherWidth) << length;
    }
}

TEST(FractionalAdvances, WithoutUnsummableBytesATabIsSummed)
{
    const TFractionalMeasure measure(false);
    const auto [alone, stored] = BothWays(measure, "h\th");
    EXPECT_EQ(alone, 2);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(measure.Calls, 0);
}

} // namespace
