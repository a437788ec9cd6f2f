#pragma once

// TAsciiCollation: byte sort keys for ASCII texts that order exactly as the default collator
// (case-insensitive, default locale) orders them, so that a sort can compare texts with memcmp
// instead of calling the collator or comparing QCollatorSortKey objects scattered over the heap.
//
// The table is learnt from the collator itself: every ASCII character gets the rank of its
// equivalence class among the single-character strings (0 for characters the collator ignores),
// and a text's key is the sequence of its non-zero ranks. That is only right when the locale's
// collation treats ASCII characters one at a time (no contractions such as "ch" or "aa"), so the
// table is checked against the collator on every string of up to two ASCII characters and is not
// offered when any pair disagrees. It is built once per thread and locale.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TAsciiCollation
{
public:
    // The table for the current default locale, or nullptr when ASCII texts cannot be ordered
    // by it in this locale.
    static const TAsciiCollation* ForDefaultLocale();

    static bool IsAscii(std::string_view text);
    // Appends the key of an ASCII text.
    void AppendKey(std::string_view ascii, std::string& out) const;
    // The first eight key bytes of an ASCII text, big-endian, zero-padded: comparing two
    // prefixes as integers orders their keys as far as the prefixes go.
    uint64_t Prefix(std::string_view ascii) const;

private:
    TAsciiCollation() = default;
    bool Learn();
    int Compare(std::string_view a, std::string_view b) const;

    std::array<uint8_t, 128> FRank {};
};
