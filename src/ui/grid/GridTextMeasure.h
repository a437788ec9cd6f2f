#pragma once

// The load worker's text measure for the grid's font. Shaping every value with
// QFontMetrics::horizontalAdvance costs far more than reading it, so widths are summed from advances
// cached per code point (in 1/64 pixel, rounded once at the end as Qt does), plus the kerning of
// adjacent pairs, cached per pair. Both caches are filled lazily from the font, per thread: each
// thread that measures builds its own copy of the font from its description and keeps its own
// tables, so measuring takes no lock.
//
// Per-character sums match Qt's layout only where a text is laid out character by character. A
// character with combining marks, and an emoji sequence (joiners, variation selectors, skin tones,
// flags, keycaps, tags), is a cluster that is shaped on its own and cached by its code points. A
// text holding a right-to-left or complex script (Arabic, Hebrew, Indic, Thai...) or Hangul jamo
// is shaped whole, as before. Qt also draws the digits, spaces and punctuation that follow the
// letters of a script with that script's font (Japanese kana pick a CJK face, so a "1" after kana
// is narrower than a "1" after Latin letters); those are priced per script, or the text is shaped
// when that cannot be done exactly.
//
// Tabs advance to the next tab stop, as QFontMetrics does; U+009C ends the measured text, as it
// does for QFontMetrics (it separates the length variants of a string).

#include "csv/TextEncoding.h"
#include "workers/TextMeasure.h"

#include <QFont>
#include <functional>
#include <memory>

class TvtnGridTextMeasure : public IvtnTextMeasure
{
public:
    using TEncodingSource = std::function<TTextEncoding()>;

    // font: the grid's font, read here on the caller's thread. encoding: the document's encoding,
    // asked once per text that OtherTextWidth measures, from whichever thread measures.
    TvtnGridTextMeasure(const QFont& font, TEncodingSource encoding);
    ~TvtnGridTextMeasure() override;
    TvtnGridTextMeasure(const TvtnGridTextMeasure&) = delete;
    TvtnGridTextMeasure& operator=(const TvtnGridTextMeasure&) = delete;

    // In 1/64 pixel; a tab is unsummable (OtherTextWidth places it on its tab stop). An ASCII text
    // summed from the table is not kerned (OtherTextWidth kerns): "AV" or "To" come out a pixel
    // or so wider than Qt lays them out.
    const std::array<int32_t, 128>& AsciiAdvances() const override { return FAsciiAdvances; }
    // Measures any text, not only one with a byte of 128 or more.
    int32_t OtherTextWidth(std::string_view text) const override;
    // At least a tab stop: a tab is one byte.
    int32_t MaxWidthPerByte() const override { return FMaxWidthPerByte; }
    // With the encoding the source gives now; it shares this measure's per-thread caches.
    std::shared_ptr<const IvtnTextMeasure> Pinned() const override;

    // The width of text held in memory for a document of the given encoding.
    int32_t Width(TTextEncoding encoding, std::string_view text) const;

    struct TShared; // what the per-thread caches keep of the measure (in the source file)

private:
    TvtnGridTextMeasure(const TvtnGridTextMeasure& other, TTextEncoding encoding);

    std::shared_ptr<const TShared> FShared;
    TEncodingSource FEncoding;
    std::array<int32_t, 128> FAsciiAdvances {};
    int32_t FMaxWidthPerByte = 0;
    bool FOwnsCaches = true; // false for a pinned copy
};

std::shared_ptr<const IvtnTextMeasure> MakeGridTextMeasure(const QFont& font, std::function<TTextEncoding()> encoding);
