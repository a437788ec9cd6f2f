/*
 * Estimates the pixel width of text. ASCII bytes take their width from a table of 128 advances.
 * Any other text goes to the fallback if one is set; otherwise its width is the number of UTF-8
 * characters times AverageAdvance. The default constructor builds the table itself, while the
 * other constructor takes a table, a fallback and a maximum width per byte from the caller.
 */
#include "workers/SimpleTextMeasure.h"

#include <algorithm>
#include <climits>

namespace {
// Advances of a typical 8-point sans-serif face at 96 dpi, by character class. Controls draw
// nothing; a tab draws as a space.
std::array<int32_t, 128> DefaultAdvances()
{
    // Entries left at zero are the controls below 32 and byte 127.
    std::array<int32_t, 128> advances {};
    for (int c = 32; c < 127; ++c)
        advances[size_t(c)] = TvtnSimpleTextMeasure::AverageAdvance;
    for (const char c : std::string_view(" !'(),./:;[]`{|}ijlrt"))
        advances[static_cast<unsigned char>(c)] = 3;
    for (const char c : std::string_view("\"*-\\^f"))
        advances[static_cast<unsigned char>(c)] = 4;
    for (const char c : std::string_view("ABCDEHKNPRSUVXYZmw%&"))
        advances[static_cast<unsigned char>(c)] = 7;
    for (const char c : std::string_view("GMOQW@"))
        advances[static_cast<unsigned char>(c)] = 9;
    advances['\t'] = advances[' '];
    return advances;
}

int32_t MaxAdvance(const std::array<int32_t, 128>& advances)
{
    // With the default table this is 9, from "GMOQW@", unless AverageAdvance is larger.
    return *std::max_element(advances.begin(), advances.end());
}
} // namespace

TvtnSimpleTextMeasure::TvtnSimpleTextMeasure()
    : FAdvances(DefaultAdvances())
    , FMaxWidthPerByte(std::max(MaxAdvance(FAdvances), AverageAdvance))
{
}

TvtnSimpleTextMeasure::TvtnSimpleTextMeasure(
    const std::array<int32_t, 128>& advances, TFallback fallback, int32_t maxWidthPerByte)
    : FAdvances(advances)
    , FFallback(std::move(fallback))
    , FMaxWidthPerByte(maxWidthPerByte)
{
}

int32_t TvtnSimpleTextMeasure::OtherTextWidth(std::string_view text) const
{
    if (FFallback)
        return FFallback(text);
    // The count is multiplied in 64 bits and the result is clamped, so a huge text cannot overflow
    // int32_t.
    const int64_t width = CharacterCount(text) * AverageAdvance;
    return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

int64_t TvtnSimpleTextMeasure::CharacterCount(std::string_view text)
{
    int64_t count = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        // Continuation bytes, 0xC0, 0xC1 and bytes from 0xF5 upward each count as a one-byte
        // character.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        // A sequence cut short or with a byte that is no continuation counts its lead alone.
        bool valid = i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // For example, C3 A9 counts as one character, while C3 followed by 'a' counts as two,
        // because the C3 is taken alone.
        i += valid ? length : 1;
        ++count;
    }
    return count;
}
