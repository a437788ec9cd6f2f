#pragma once

// TvtnCellMatcher: decides whether one cell's text matches a find text, for the find and replace
// engine. Matching is cell-wise: Contains, Starts with or Full word, with or without case.
//
// Design note. Cell text is bytes in the document's encoding: UTF-8 (a cell that is not valid
// UTF-8 is read as Latin-1, the way the grid shows it) or, for a single-byte document, the file's
// own bytes (Latin-1 or Windows-1252), which the find text is encoded into. An ASCII byte is the
// same character in all of them. Decoding every cell into a QString would
// cost far more than the search itself, so the matcher derives a byte key from the find text once:
// the upper-cased text for Contains ignoring case, the case-folded text for Starts with ignoring
// case, and the text itself otherwise (Full word ignoring case folds only A to Z). When that key is
// ASCII, a byte test decides exactly for ASCII cells, and for the others wherever their ASCII bytes
// alone decide (an ASCII byte is the same character in UTF-8 and in Latin-1). A cell with other
// bytes is decoded and tested as text only where the byte test cannot settle it: a Contains search
// ignoring case that found nothing in a cell holding one of the few characters whose upper-case
// form holds ASCII letters ("ß" gives "SS"), or a Starts with search ignoring case whose prefix
// holds one of the two characters that fold to ASCII. When the key is not ASCII, an ASCII cell can
// never match; a valid UTF-8 cell (any cell of a single-byte document) is compared byte for byte
// with the encoded find text when case matters, and a Contains search ignoring case first looks
// for the key's longest ASCII run in the bytes.
//
// Case rules are Unicode's default ones (QString::toUpper for Contains, simple case folding for
// Starts with), the same for every user locale.
//
// A whole-sheet scan tests tens of millions of cells, so the choice of test is made once: Visit
// hands the caller's scan loop a test specialised for the mode, which the compiler inlines into it.

#include "csv/TextEncoding.h"

#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

enum class TvtnMatchMode : int32_t
{
    Contains = 0, // the find text occurs somewhere in the cell text
    StartsWith = 1, // the cell text begins with the find text
    FullWord = 2, // the cell text equals the find text as a whole
};

// Byte kernels of the matcher: ASCII case folding, eight bytes at a time where it pays.
namespace CellMatchBytes {

inline constexpr uint64_t Ones = 0x0101010101010101ull;
inline constexpr uint64_t HighBits = 0x8080808080808080ull;

inline unsigned char Lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

#define TABULON_MATCH_INLINE [[gnu::always_inline]] inline

// Eight bytes as one word, the first byte lowest.
TABULON_MATCH_INLINE uint64_t Load8(const unsigned char* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// Fewer than eight bytes as one word, zero-padded. Fixed-size loads only (a copy of a variable
// length is a library call per cell): two overlapping loads, whose shared bytes combine to
// themselves.
TABULON_MATCH_INLINE uint64_t LoadShort(const unsigned char* p, size_t n)
{
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 4) {
            uint32_t low;
            uint32_t high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + n - 4, 4);
            return uint64_t(low) | (uint64_t(high) << (8 * (n - 4)));
        }
        if (n == 0)
            return 0;
        return uint64_t(p[0]) | (uint64_t(p[n / 2]) << (8 * (n / 2))) | (uint64_t(p[n - 1]) << (8 * (n - 1)));
    } else {
        uint64_t word = 0;
        for (size_t i = 0; i < n; ++i)
            word |= uint64_t(p[i]) << (8 * i);
        return word;
    }
}

// Calls scan(word, offset) for words covering text[0, n): whole words, then the last eight bytes
// (overlapping the word before) for a ragged end, or one padded word for a text shorter than
// eight bytes. Stops when scan returns true.
template <typename TScan> TABULON_MATCH_INLINE bool ForEachWord(const unsigned char* p, size_t n, TScan&& scan)
{
    if (n < 8)
        return scan(LoadShort(p, n), size_t(0));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (scan(Load8(p + i), i))
            return true;
    }
    return i < n && scan(Load8(p + n - 8), n - 8);
}

TABULON_MATCH_INLINE bool HasNonAscii(std::string_view text)
{
    uint64_t bits = 0;
    ForEachWord(reinterpret_cast<const unsigned char*>(text.data()), text.size(), [&bits](uint64_t word, size_t) {
        bits |= word;
        return false;
    });
    return (bits & HighBits) != 0;
}

// key: lower-cased ASCII. Folds the 26 letters of p only.
TABULON_MATCH_INLINE bool EqualsFolded(const unsigned char* p, std::string_view key)
{
    for (size_t i = 0; i < key.size(); ++i) {
        if (Lower(p[i]) != static_cast<unsigned char>(key[i]))
            return false;
    }
    return true;
}

// Whether key (not empty) occurs in text byte for byte, or with Fold (key lower-cased ASCII) with
// the 26 letters compared without case. When it does not, *nonAscii (if given) tells whether text
// holds a byte of 0x80 or more. Candidates for the key's first byte are found a word at a time;
// each is then compared in full.
template <bool Fold> TABULON_MATCH_INLINE bool Find(std::string_view text, std::string_view key, bool* nonAscii)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const size_t m = key.size();
    if (n < m) {
        if (nonAscii)
            *nonAscii = HasNonAscii(text);
        return false;
    }
    const auto first = static_cast<unsigned char>(key[0]);
    // A letter matches both cases: c | 0x20 folds 'A'..'Z' onto 'a'..'z' and nothing else there.
    const uint64_t mask = (Fold && first >= 'a' && first <= 'z') ? 0x2020202020202020ull : 0;
    const uint64_t pattern = first * Ones;
    const size_t lastStart = n - m;
    uint64_t high = 0;
    const bool found = ForEachWord(p, n, [&](uint64_t word, size_t offset) {
        high |= word;
        // Zero bytes of x mark the candidates; the lowest is exact, higher ones may be false
        // alarms, and every candidate is compared in full anyway. Padding lies past lastStart.
        const uint64_t x = (word | mask) ^ pattern;
        uint64_t zeros = (x - Ones) & ~x & HighBits;
        while (zeros != 0) {
            const size_t at = offset + size_t(std::countr_zero(zeros) >> 3);
            if (at > lastStart)
                return false;
            if (Fold ? EqualsFolded(p + at, key) : std::memcmp(p + at, key.data(), m) == 0)
                return true;
            zeros &= zeros - 1;
        }
        return false;
    });
    if (!found && nonAscii)
        *nonAscii = (high & HighBits) != 0;
    return found;
}

// Whether text may hold a character whose upper-case form holds ASCII characters: U+00DF (also as
// the Latin-1 byte 0xDF), U+0131, U+0149, U+017F, U+01F0, U+1E96..U+1E9A, U+FB00..U+FB06. Without
// one, every ASCII character of the upper-cased text comes from an ASCII byte of the cell.
inline bool MayUpperToAscii(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c < 0xC3)
            continue;
        const unsigned char c1 = i + 1 < n ? p[i + 1] : 0;
        const unsigned char c2 = i + 2 < n ? p[i + 2] : 0;
        if (c == 0xDF || (c == 0xC3 && c1 == 0x9F) || (c == 0xC4 && c1 == 0xB1)
            || (c == 0xC5 && (c1 == 0x89 || c1 == 0xBF)) || (c == 0xC7 && c1 == 0xB0)
            || (c == 0xE1 && c1 == 0xBA && c2 >= 0x96 && c2 <= 0x9A)
            || (c == 0xEF && c1 == 0xAC && c2 >= 0x80 && c2 <= 0x86))
            return true;
    }
    return false;
}

// Whether text may hold a character whose simple case folding is ASCII: U+017F and U+212A.
inline bool MayFoldToAscii(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        if ((p[i] == 0xC5 && p[i + 1] == 0xBF) || (p[i] == 0xE2 && i + 2 < n && p[i + 1] == 0x84 && p[i + 2] == 0xAA))
            return true;
    }
    return false;
}

#undef TABULON_MATCH_INLINE

} // namespace CellMatchBytes

class TvtnCellMatcher
{
public:
    TvtnCellMatcher(
        const QString& findText, TvtnMatchMode mode, bool ignoreCase, TTextEncoding encoding = TTextEncoding::Utf8);

    bool Matches(std::string_view cell) const;
    // Whether an empty cell matches (Starts with and Full word of an empty find text).
    bool MatchesEmpty() const { return FMatchesEmpty; }

    // Calls visit(test) with a callable bool(std::string_view cell) made for this matcher's mode,
    // and returns what visit returns (the same type for every test).
    template <typename TVisit> decltype(auto) Visit(TVisit&& visit) const;

    TvtnMatchMode Mode() const { return FMode; }
    TTextEncoding Encoding() const { return FEncoding; }
    bool IgnoreCase() const { return FIgnoreCase; }
    const QString& FindText() const { return FFind; }

private:
    // Decodes the cell and tests it as text.
    bool MatchesText(std::string_view cell) const;
    // A cell with non-ASCII bytes against a key that is not ASCII.
    bool MatchesNonAsciiKey(std::string_view cell) const;

    TvtnMatchMode FMode;
    bool FIgnoreCase;
    TTextEncoding FEncoding;
    QString FFind;
    // Contains ignoring case: FFind upper-cased; Starts with ignoring case: FFind case-folded.
    QString FKey;
    // The key's bytes when it is ASCII (lower-cased when case is ignored), else empty.
    std::string FKeyBytes;
    // The find text in the document's encoding (FFindEncoded: every character could be), and the
    // longest run of ASCII characters of the key (lower-cased).
    std::string FFindBytes;
    bool FFindEncoded = true;
    std::string FKeyAsciiRun;
    bool FKeyAscii = false;
    bool FMatchesEmpty = false;
};

template <typename TVisit> decltype(auto) TvtnCellMatcher::Visit(TVisit&& visit) const
{
    using namespace CellMatchBytes;
    if (FFind.isEmpty()) {
        // Contains never matches an empty find text, Starts with matches every cell and Full word
        // the empty ones.
        if (FMode == TvtnMatchMode::Contains)
            return visit([](std::string_view) { return false; });
        if (FMode == TvtnMatchMode::StartsWith)
            return visit([](std::string_view) { return true; });
        return visit([](std::string_view cell) { return cell.empty(); });
    }
    if (!FKeyAscii) {
        // Upper-casing, folding and the comparisons keep ASCII text ASCII, so a key with other
        // characters never matches an ASCII cell.
        return visit([this](std::string_view cell) { return HasNonAscii(cell) && MatchesNonAsciiKey(cell); });
    }
    const std::string_view key = FKeyBytes;
    switch (FMode) {
    case TvtnMatchMode::Contains:
        if (!FIgnoreCase)
            return visit([key](std::string_view cell) { return Find<false>(cell, key, nullptr); });
        return visit([this, key](std::string_view cell) {
            bool nonAscii = false;
            if (Find<true>(cell, key, &nonAscii))
                return true;
            // Upper-casing a few other characters gives ASCII letters ("ß" gives "SS").
            return nonAscii && MayUpperToAscii(cell) && MatchesText(cell);
        });
    case TvtnMatchMode::StartsWith:
        // The key has as many characters as the find text, and a cell no more characters than bytes.
        if (!FIgnoreCase)
            return visit([key](std::string_view cell) { return cell.substr(0, key.size()) == key; });
        return visit([this, key](std::string_view cell) {
            if (cell.size() < key.size())
                return false;
            const std::string_view prefix = cell.substr(0, key.size());
            if (!HasNonAscii(prefix))
                return EqualsFolded(reinterpret_cast<const unsigned char*>(prefix.data()), key);
            // Only two other characters fold to ASCII; each would start within the prefix.
            return MayFoldToAscii(cell.substr(0, key.size() + 2)) && MatchesText(cell);
        });
    case TvtnMatchMode::FullWord:
        if (!FIgnoreCase)
            return visit([key](std::string_view cell) { return cell == key; });
        return visit([key](std::string_view cell) {
            return cell.size() == key.size() && EqualsFolded(reinterpret_cast<const unsigned char*>(cell.data()), key);
        });
    }
    return visit([](std::string_view) { return false; });
}

inline bool TvtnCellMatcher::Matches(std::string_view cell) const
{
    return Visit([cell](auto&& test) -> bool { return test(cell); });
}
