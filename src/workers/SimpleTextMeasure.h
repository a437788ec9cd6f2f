#pragma once

// A text measure without a font: a table of ASCII advances and a fallback function for other
// text. The default instance approximates an 8-point sans-serif font and counts every UTF-8
// character (or stray byte) of other text as an average character; the editor frame can pass a
// table and a fallback taken from the grid's font metrics instead.

#include "workers/TextMeasure.h"

#include <functional>

class TvtnSimpleTextMeasure : public IvtnTextMeasure
{
public:
    using TFallback = std::function<int32_t(std::string_view text)>;

    static constexpr int32_t AverageAdvance = 6;

    TvtnSimpleTextMeasure();
    // maxWidthPerByte: see IvtnTextMeasure::MaxWidthPerByte (0 when unknown).
    TvtnSimpleTextMeasure(const std::array<int32_t, 128>& advances, TFallback fallback, int32_t maxWidthPerByte);

    const std::array<int32_t, 128>& AsciiAdvances() const override { return FAdvances; }
    int32_t OtherTextWidth(std::string_view text) const override;
    int32_t MaxWidthPerByte() const override { return FMaxWidthPerByte; }

    // Characters of a UTF-8 text: lead bytes and bytes that belong to no valid sequence.
    static int64_t CharacterCount(std::string_view text);

private:
    std::array<int32_t, 128> FAdvances {};
    TFallback FFallback;
    int32_t FMaxWidthPerByte = 0;
};
