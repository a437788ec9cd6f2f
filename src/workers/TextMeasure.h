#pragma once

// How the load worker measures the pixel width of every value it stores, on its own thread. Most
// cells are ASCII, so the measure offers an advance per ASCII byte that the worker sums itself;
// any other text goes to OtherTextWidth. The editor frame builds one from the grid's font; the
// command-line tool and the tests use TvtnSimpleTextMeasure.
//
// A font's advances are often fractional, and a text's width is the sum rounded once: a table of
// whole pixels would drift by up to half a pixel per character. So a measure may keep its table in
// fractions of a pixel (AdvanceShift) and the sum is rounded at the end. A byte the table cannot
// price (a tab, whose width depends on where it falls) gets an advance of at least
// UnsummableAdvance, which sends the text to OtherTextWidth like any byte of 128 or more.

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

class IvtnTextMeasure
{
public:
    virtual ~IvtnTextMeasure() = default;

    // Advance of each byte 0..127 drawn on its own, in 1 / 2^AdvanceShift() pixels.
    virtual const std::array<int32_t, 128>& AsciiAdvances() const = 0;
    // Width of a text holding at least one byte of 128 or more (UTF-8, or bytes that are not).
    virtual int32_t OtherTextWidth(std::string_view text) const = 0;
    // No text of n bytes is wider than n times this. Lets the worker skip values that cannot
    // widen their column; a measure that cannot promise a bound returns 0 (always measure).
    virtual int32_t MaxWidthPerByte() const = 0;

    // The same measure for a run of texts of one document during which its encoding cannot change
    // (one load), with what OtherTextWidth would ask per text asked once; null where nothing is
    // asked per text.
    virtual std::shared_ptr<const IvtnTextMeasure> Pinned() const { return nullptr; }

    // The table's unit is 1 / 2^AdvanceShift() pixels; widths are whole pixels, rounded half up.
    int32_t AdvanceShift() const { return FAdvanceShift; }

    // Clamped to the 32-bit range (a value of hundreds of megabytes overflows it).
    int32_t TextWidth(std::string_view text) const { return TextWidth(AsciiAdvances(), text); }

    // The same with the table fetched once by the caller (the load worker measures millions of
    // values with one table). tailWord: the 8 bytes that end where text ends may be read even when
    // text is shorter (stored values have their row's header before them); its last 1 to 7 bytes
    // are then summed as one word instead of byte by byte.
    int32_t TextWidth(const std::array<int32_t, 128>& advances, std::string_view text, bool tailWord = false) const
    {
        // Sums first and checks for non-ASCII bytes once at the end: no branch per byte. Eight
        // bytes per step, into two sums, so the table loads do not wait on one another.
        const char* p = text.data();
        const size_t size = text.size();
        int64_t even = 0;
        int64_t odd = 0;
        uint64_t seen = 0;
        const auto add = [&](uint64_t word) {
            seen |= word;
            even += advances[word & 0x7Fu] + advances[(word >> 16) & 0x7Fu] + advances[(word >> 32) & 0x7Fu]
                + advances[(word >> 48) & 0x7Fu];
            odd += advances[(word >> 8) & 0x7Fu] + advances[(word >> 24) & 0x7Fu] + advances[(word >> 40) & 0x7Fu]
                + advances[(word >> 56) & 0x7Fu];
        };
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            add(word);
        }
        if (i < size && tailWord) {
            // The word that ends with the last bytes, the bytes before them shifted out (they come
            // back as zero bytes, whose advance is taken off again).
            const size_t rest = size - i;
            uint64_t word;
            std::memcpy(&word, p + size - 8, 8);
            add(word >> (8 * (8 - rest)));
            even -= static_cast<int64_t>(8 - rest) * advances[0];
        } else {
            for (; i < size; ++i) {
                const auto byte = static_cast<unsigned char>(p[i]);
                seen |= byte;
                even += advances[byte & 0x7Fu];
            }
        }
        const int64_t sum = even + odd;
        if ((seen & 0x8080808080808080u) != 0 || sum >= FUnsummableSum)
            return OtherTextWidth(text);
        const int64_t width = (sum + FRoundingBias) >> FAdvanceShift;
        return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
    }

protected:
    // An advance that no sum of real advances reaches in practice, yet small enough that the four
    // table entries added in 32 bits before they go into a sum cannot overflow; see the file comment.
    static constexpr int32_t UnsummableAdvance = int32_t(1) << 27;

    IvtnTextMeasure() = default;
    IvtnTextMeasure(const IvtnTextMeasure&) = default;
    IvtnTextMeasure& operator=(const IvtnTextMeasure&) = default;

    // For a table in fractions of a pixel; unsummable: whether the table holds UnsummableAdvance.
    // A text whose sum reaches it goes to OtherTextWidth, which must then measure any text.
    void SetAdvanceUnits(int32_t shift, bool unsummable)
    {
        FAdvanceShift = shift;
        FRoundingBias = shift > 0 ? int64_t(1) << (shift - 1) : 0;
        FUnsummableSum = unsummable ? UnsummableAdvance : INT64_MAX;
    }

private:
    int32_t FAdvanceShift = 0;
    int64_t FRoundingBias = 0;
    int64_t FUnsummableSum = INT64_MAX;
};
