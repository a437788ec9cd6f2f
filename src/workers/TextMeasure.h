#pragma once

// How the load worker measures the pixel width of every value it stores, on its own thread. Most
// cells are ASCII, so the measure offers an advance per ASCII byte that the worker sums itself;
// any other text goes to OtherTextWidth. The editor frame builds one from the grid's font; the
// command-line tool and the tests use TvtnSimpleTextMeasure.

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>

class IvtnTextMeasure
{
public:
    virtual ~IvtnTextMeasure() = default;

    // Advance in pixels of each byte 0..127 drawn on its own.
    virtual const std::array<int32_t, 128>& AsciiAdvances() const = 0;
    // Width of a text holding at least one byte of 128 or more (UTF-8, or bytes that are not).
    virtual int32_t OtherTextWidth(std::string_view text) const = 0;
    // No text of n bytes is wider than n times this. Lets the worker skip values that cannot
    // widen their column; a measure that cannot promise a bound returns 0 (always measure).
    virtual int32_t MaxWidthPerByte() const = 0;

    // Clamped to the 32-bit range (a value of hundreds of megabytes overflows it).
    int32_t TextWidth(std::string_view text) const { return TextWidth(AsciiAdvances(), text); }

    // The same with the table fetched once by the caller (the load worker measures millions of
    // values with one table).
    int32_t TextWidth(const std::array<int32_t, 128>& advances, std::string_view text) const
    {
        // Sums first and checks for non-ASCII bytes once at the end: no branch per byte.
        int64_t width = 0;
        unsigned seen = 0;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            seen |= byte;
            width += advances[byte & 0x7Fu];
        }
        if ((seen & 0x80u) != 0)
            return OtherTextWidth(text);
        return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
    }

protected:
    IvtnTextMeasure() = default;
    IvtnTextMeasure(const IvtnTextMeasure&) = default;
    IvtnTextMeasure& operator=(const IvtnTextMeasure&) = default;
};
