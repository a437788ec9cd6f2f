/*
 * The constructor turns the find text into the keys that Visit's byte tests use, once per search:
 * an ASCII key as bytes (lower-cased when case is ignored), or, for any other key, the find text
 * in the document's encoding plus the key's longest ASCII run. MatchesText is the exact but slow
 * path: it decodes a cell into a QString and applies the mode's case rule. MatchesNonAsciiKey sits
 * between the two, settling what bytes can settle and handing the rest to MatchesText.
 * FMatchesEmpty is computed last, through Matches, so it sees every key already set.
 */
#include "sheet/CellMatcher.h"

#include "sheet/CellText.h"

#include <QStringView>

namespace {

// True when every UTF-16 unit is below 0x80; an empty text counts as ASCII.
bool IsAscii(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Full word ignoring case folds the 26 ASCII letters and nothing else.
bool EqualsFoldingAsciiLetters(QStringView a, QStringView b)
{
    // Only A to Z are folded, and each maps to one unit, so texts of unequal length in UTF-16
    // units never match: "Straße" (6 units) and "STRASSE" (7 units) differ here, unlike under full
    // case rules.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y + ('a' - 'A'));
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

TvtnCellMatcher::TvtnCellMatcher(const QString& findText, TvtnMatchMode mode, bool ignoreCase, TTextEncoding encoding)
    : FMode(mode)
    , FIgnoreCase(ignoreCase)
    , FEncoding(encoding)
    , FFind(findText)
{
    // Any mode value other than Starts with or Full word, one outside the enum included, is
    // treated as Contains, so the switches below always find their case.
    if (FMode != TvtnMatchMode::StartsWith && FMode != TvtnMatchMode::FullWord)
        FMode = TvtnMatchMode::Contains;

    // Full word ignoring case keeps the find text itself as key; its ASCII letters are lowered
    // below, as EqualsFoldingAsciiLetters does.
    FKey = FFind;
    if (FIgnoreCase && FMode == TvtnMatchMode::Contains)
        FKey = FFind.toUpper();
    else if (FIgnoreCase && FMode == TvtnMatchMode::StartsWith)
        FKey = FFind.toCaseFolded();

    // FFindEncoded records whether every character could be encoded; in a single-byte document a
    // failure means no cell can match when case matters.
    FFindEncoded = EncodeText(FEncoding, FFind, FFindBytes);
    FKeyAscii = IsAscii(FKey);
    if (!FKeyAscii) {
        // Finds the longest run of ASCII units in the key. i == size acts as a sentinel that
        // closes the last run, and only a strictly longer run replaces the one kept, so the first
        // of equal runs stays. For "ÉCOLE À PARIS" the runs are "COLE " and " PARIS", which gives
        // " PARIS", stored lower-cased as " paris".
        qsizetype runStart = 0;
        for (qsizetype i = 0; i <= FKey.size(); ++i) {
            if (i < FKey.size() && FKey[i].unicode() < 0x80)
                continue;
            if (i - runStart > qsizetype(FKeyAsciiRun.size()))
                FKeyAsciiRun = FKey.mid(runStart, i - runStart).toStdString();
            runStart = i + 1;
        }
        // Lower-cased because Find<true> expects a lower-cased key and folds only the cell's
        // letters.
        for (char& c : FKeyAsciiRun)
            c = static_cast<char>(CellMatchBytes::Lower(static_cast<unsigned char>(c)));
    }
    if (FKeyAscii) {
        // A case-sensitive key keeps its bytes as they are. A key that ignores case is lower-cased
        // for EqualsFolded and Find<true>, which fold only the cell side.
        FKeyBytes = FKey.toStdString();
        if (FIgnoreCase) {
            for (char& c : FKeyBytes)
                c = static_cast<char>(CellMatchBytes::Lower(static_cast<unsigned char>(c)));
        }
    }
    FMatchesEmpty = Matches(std::string_view());
}

bool TvtnCellMatcher::MatchesText(std::string_view cell) const
{
    // Contains ignoring case upper-cases the whole cell and compares it with the upper-cased key
    // case-sensitively, so the find text "ss" (key "SS") matches "straße", which becomes
    // "STRASSE".
    const QString text = DecodeText(FEncoding, cell);
    switch (FMode) {
    case TvtnMatchMode::Contains:
        if (FIgnoreCase)
            return text.toUpper().contains(FKey, Qt::CaseSensitive);
        return text.contains(FFind, Qt::CaseSensitive);
    case TvtnMatchMode::StartsWith:
        // Starts with compares the first FFind.size() UTF-16 units with Qt's case-insensitive
        // comparison; a cell with fewer units cannot match.
        if (text.size() < FFind.size())
            return false;
        return QStringView(text)
                   .left(FFind.size())
                   .compare(FFind, FIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive)
            == 0;
    case TvtnMatchMode::FullWord:
        if (FIgnoreCase)
            return EqualsFoldingAsciiLetters(text, FFind);
        return text == FFind;
    }
    return false;
}

// Visit calls this only after HasNonAscii has found a byte of 0x80 or more. When case matters and
// the document is single-byte, or the cell is valid UTF-8, the encoded find text is compared byte
// for byte: a search, a prefix test or equality, depending on the mode.
bool TvtnCellMatcher::MatchesNonAsciiKey(std::string_view cell) const
{
    using namespace CellMatchBytes;
    if (!FIgnoreCase) {
        if (IsSingleByte(FEncoding)) {
            // Each character has one byte, so bytes decide; a character the encoding lacks is in
            // no cell.
            if (!FFindEncoded)
                return false;
        } else if (!IsValidUtf8(cell)) {
            // Other cells are read as Latin-1 (UTF-8 document) or hold a lone surrogate (UTF-16).
            return MatchesText(cell);
        }
        const std::string_view find = FFindBytes;
        switch (FMode) {
        case TvtnMatchMode::Contains:
            return Find<false>(cell, find, nullptr);
        case TvtnMatchMode::StartsWith:
            return cell.substr(0, find.size()) == find;
        case TvtnMatchMode::FullWord:
            return cell == find;
        }
        return false;
    }
    // Contains ignoring case: the key's ASCII characters can only come from ASCII bytes of the
    // cell (or from the few characters that upper-case to ASCII), so its longest ASCII run must
    // be there.
    if (FMode == TvtnMatchMode::Contains && !FKeyAsciiRun.empty() && !MayUpperToAscii(cell)
        && !Find<true>(cell, FKeyAsciiRun, nullptr))
        return false;
    // Starts with and Full word ignoring case, and a Contains that passed the run filter, are
    // decided on decoded text.
    return MatchesText(cell);
}
