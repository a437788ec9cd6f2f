// SortRange: the multi-key sort of the Sort command.
//
// Design note. Each key cell is classified once per sort (empty, number, truth value, text) and
// parsed once (its number, or its collation key when texts take part: a byte key for ASCII text,
// see AsciiCollation.h, a QCollatorSortKey otherwise); comparisons then read only these
// precomputed keys, never the cell text. A column whose cells form one consistent order (all
// numbers, all truth values or all ASCII texts) carries a 64-bit key in the array being sorted,
// so that the merges read memory in sequence. The rows are sorted with a stable bottom-up merge
// sort of our own: CompareCells is not a strict weak order for mixed
// columns (a number compares with a number numerically but with a text as text), and the
// standard algorithms may misbehave with such a comparator, whereas a merge only ever picks one
// of two heads. The final order is applied in one step: whole row handles when the rectangle
// spans every stored column, the rectangle's cells otherwise.

#include "sheet/AsciiCollation.h"
#include "sheet/CellText.h"
#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

namespace {

enum TKeyClass : uint8_t
{
    kcNumber = 0,
    kcTruth = 1,
    kcText = 2,
    kcEmpty = 3,
};

// One key column's cells over the rows of the range, by row offset from the range's top.
class TKeyColumn
{
public:
    TKeyColumn(const TSheet& sheet, int32_t column, bool descending, int32_t top, uint32_t count)
        : FDescending(descending)
        , FClass(count)
        , FValue(count, 0.0)
    {
        const std::string separator = DecimalSeparatorUtf8();
        bool hasNumber = false;
        bool hasTruth = false;
        bool hasText = false;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string_view text = sheet.Cell(column, top + int32_t(i));
            double number = 0;
            bool truth = false;
            if (text.empty()) {
                FClass[i] = kcEmpty;
            } else if (CellNumber(text, separator, &number)) {
                FClass[i] = kcNumber;
                FValue[i] = number;
                hasNumber = true;
            } else if (CellTruthValue(text, &truth)) {
                FClass[i] = kcTruth;
                FValue[i] = truth ? 1.0 : 0.0;
                hasTruth = true;
            } else {
                FClass[i] = kcText;
                hasText = true;
            }
        }
        FKind = hasText             ? (hasNumber || hasTruth ? TKind::Mixed : TKind::Texts)
            : hasNumber && hasTruth ? TKind::Mixed
            : hasTruth              ? TKind::Truths
                                    : TKind::Numbers;
        // Texts compare with everything as texts, and so do a number and a truth value: only
        // then are collation keys needed, for every non-empty cell. ASCII texts get byte keys
        // (an 8-byte prefix to compare first, the rest in an arena) when the locale allows;
        // collator keys are made only when some text is not ASCII, for every cell, since a
        // non-ASCII text may meet any other.
        if (hasText || (hasNumber && hasTruth)) {
            const TAsciiCollation* ascii = TAsciiCollation::ForDefaultLocale();
            bool allAscii = ascii != nullptr;
            if (!ascii && FKind == TKind::Texts)
                FKind = TKind::Mixed;
            if (ascii) {
                FAscii.assign(count, 0);
                FPrefix.assign(count, 0);
                FKeyStart.assign(size_t(count) + 1, 0);
                for (uint32_t i = 0; i < count; ++i) {
                    FKeyStart[i] = FKeyBytes.size();
                    if (FClass[i] == kcEmpty)
                        continue;
                    const std::string_view text = sheet.Cell(column, top + int32_t(i));
                    if (!TAsciiCollation::IsAscii(text)) {
                        allAscii = false;
                        continue;
                    }
                    FAscii[i] = 1;
                    FPrefix[i] = ascii->Prefix(text);
                    ascii->AppendKey(text, FKeyBytes);
                }
                FKeyStart[count] = FKeyBytes.size();
            }
            if (!allAscii) {
                if (FKind == TKind::Texts)
                    FKind = TKind::Mixed;
                const QCollator& collator = DefaultCollator();
                FKeyIndex.assign(count, 0);
                FKeys.reserve(count);
                for (uint32_t i = 0; i < count; ++i) {
                    if (FClass[i] == kcEmpty)
                        continue;
                    FKeyIndex[i] = uint32_t(FKeys.size());
                    FKeys.push_back(collator.sortKey(sheet.DecodeText(sheet.Cell(column, top + int32_t(i)))));
                }
            }
        }
    }

    // A column whose non-empty cells are all numbers, all truth values or all ASCII texts is
    // ordered by one 64-bit key per cell (the number's bits made orderable, the truth value, the
    // text key's prefix), which the sort carries along instead of looking cells up.
    bool HasInlineKeys() const { return FKind != TKind::Mixed; }
    bool IsEmpty(uint32_t row) const { return FClass[row] == kcEmpty; }
    uint64_t InlineKey(uint32_t row) const
    {
        uint64_t key;
        if (FKind == TKind::Texts) {
            key = FPrefix[row];
        } else {
            double value = FValue[row];
            if (value == 0)
                value = 0; // -0 and 0 are the same number
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            key = (bits >> 63) != 0 ? ~bits : bits | (uint64_t(1) << 63);
        }
        return FDescending ? ~key : key;
    }
    // Rows with equal inline keys: equal, unless both are texts whose keys go on past the prefix.
    int TieBreak(uint32_t a, uint32_t b) const
    {
        if (FKind != TKind::Texts)
            return 0;
        const int result = CompareAscii(a, b);
        return FDescending ? -result : result;
    }

    // The sort order of rows a and b: CompareCells, mirrored when descending except that empty
    // cells go last either way.
    int Compare(uint32_t a, uint32_t b) const
    {
        const uint8_t ca = FClass[a];
        const uint8_t cb = FClass[b];
        if (ca == kcEmpty || cb == kcEmpty)
            return ca == cb ? 0 : ca == kcEmpty ? 1 : -1;
        int result;
        if (ca == cb && ca != kcText) {
            const double x = FValue[a];
            const double y = FValue[b];
            result = x < y ? -1 : x > y ? 1 : 0;
        } else if (!FAscii.empty() && FAscii[a] && FAscii[b]) {
            result = CompareAscii(a, b);
        } else {
            result = FKeys[FKeyIndex[a]].compare(FKeys[FKeyIndex[b]]);
        }
        return FDescending ? -result : result;
    }

private:
    int CompareAscii(uint32_t a, uint32_t b) const
    {
        if (FPrefix[a] != FPrefix[b])
            return FPrefix[a] < FPrefix[b] ? -1 : 1;
        // Equal prefixes: keys of up to eight bytes are equal; longer ones go on after them.
        const size_t la = FKeyStart[a + 1] - FKeyStart[a];
        const size_t lb = FKeyStart[b + 1] - FKeyStart[b];
        if (la <= 8 || lb <= 8)
            return la < lb ? -1 : la > lb ? 1 : 0;
        const int c = std::memcmp(
            FKeyBytes.data() + FKeyStart[a] + 8, FKeyBytes.data() + FKeyStart[b] + 8, std::min(la, lb) - 8);
        if (c != 0)
            return c < 0 ? -1 : 1;
        return la < lb ? -1 : la > lb ? 1 : 0;
    }

    enum class TKind
    {
        Numbers,
        Truths,
        Texts,
        Mixed,
    };

    bool FDescending;
    TKind FKind = TKind::Mixed;
    std::vector<uint8_t> FClass;
    std::vector<double> FValue;
    // Byte keys of ASCII texts.
    std::vector<uint8_t> FAscii;
    std::vector<uint64_t> FPrefix;
    std::vector<size_t> FKeyStart; // key i is FKeyBytes[FKeyStart[i], FKeyStart[i + 1])
    std::string FKeyBytes;
    // Collator keys, when some text is not ASCII.
    std::vector<uint32_t> FKeyIndex;
    std::vector<QCollatorSortKey> FKeys;
};

// Stable merge sort of items[0, n) by compare (negative: a goes first); safe with any comparator.
template <typename T, typename TCompare> void StableSort(T* items, size_t n, TCompare compare, std::vector<T>& buffer)
{
    constexpr size_t Block = 24;
    for (size_t start = 0; start < n; start += Block) {
        const size_t stop = std::min(n, start + Block);
        for (size_t i = start + 1; i < stop; ++i) {
            const T item = items[i];
            size_t j = i;
            while (j > start && compare(item, items[j - 1]) < 0) {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = item;
        }
    }
    if (n <= Block)
        return;
    buffer.resize(n);
    T* from = items;
    T* to = buffer.data();
    for (size_t width = Block; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t mid = std::min(n, left + width);
            const size_t right = std::min(n, left + 2 * width);
            // Already in order: copy the pair of runs as it is.
            if (mid >= right || compare(from[mid], from[mid - 1]) >= 0) {
                std::copy(from + left, from + right, to + left);
                continue;
            }
            size_t i = left;
            size_t j = mid;
            size_t k = left;
            while (i < mid && j < right)
                to[k++] = compare(from[j], from[i]) < 0 ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < right)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != items)
        std::copy(from, from + n, items);
}

struct TInlineItem
{
    uint64_t Key;
    uint32_t Row;
    uint32_t Empty;
};

// Sorts rows[0, n) (row offsets) by one key column.
void SortRows(uint32_t* rows, size_t n, const TKeyColumn& key, std::vector<uint32_t>& rowBuffer,
    std::vector<TInlineItem>& items, std::vector<TInlineItem>& itemBuffer)
{
    if (!key.HasInlineKeys()) {
        StableSort(
            rows, n, [&key](uint32_t a, uint32_t b) { return key.Compare(a, b); }, rowBuffer);
        return;
    }
    items.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const bool empty = key.IsEmpty(rows[i]);
        items[i] = TInlineItem { empty ? 0 : key.InlineKey(rows[i]), rows[i], empty ? 1u : 0u };
    }
    StableSort(
        items.data(), n,
        [&key](const TInlineItem& a, const TInlineItem& b) {
            if (a.Empty != b.Empty)
                return a.Empty ? 1 : -1;
            if (a.Key != b.Key)
                return a.Key < b.Key ? -1 : 1;
            return a.Empty ? 0 : key.TieBreak(a.Row, b.Row);
        },
        itemBuffer);
    for (size_t i = 0; i < n; ++i)
        rows[i] = items[i].Row;
}

class TSortScope
{
public:
    explicit TSortScope(TSheet& sheet)
        : FSheet(sheet)
        , FOpened(sheet.StartUndoStep(QStringLiteral("SortEx")))
    {
        FSheet.BeginUpdate();
    }
    ~TSortScope()
    {
        FSheet.EndUpdate();
        if (FOpened)
            FSheet.StopUndoStep();
    }
    TSortScope(const TSortScope&) = delete;
    TSortScope& operator=(const TSortScope&) = delete;

private:
    TSheet& FSheet;
    bool FOpened;
};

} // namespace

void SortRange(TSheet& sheet, std::span<const TSortKey> keys, const TRect& rect)
{
    if (keys.empty())
        return;
    TSortScope scope(sheet);
    TRect r = rect.Normalized();
    // Rows past the stored extent are empty and stay last in any order: leave them out.
    r.Bottom = std::min(r.Bottom, sheet.StoredRowExtent() - 1);
    if (r.Bottom <= r.Top)
        return;
    const uint32_t count = uint32_t(r.Bottom - r.Top + 1);

    std::vector<TKeyColumn> columns;
    columns.reserve(keys.size());
    for (const TSortKey& key : keys)
        columns.emplace_back(sheet, key.Column, key.Descending, r.Top, count);

    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<uint32_t> buffer;
    std::vector<TInlineItem> items;
    std::vector<TInlineItem> itemBuffer;
    SortRows(order.data(), order.size(), columns[0], buffer, items, itemBuffer);

    // Each further key sorts the runs of rows that agree on every earlier key.
    for (size_t k = 1; k < columns.size(); ++k) {
        auto agree = [&](uint32_t a, uint32_t b) {
            for (size_t j = 0; j < k; ++j)
                if (columns[j].Compare(a, b) != 0)
                    return false;
            return true;
        };
        size_t start = 0;
        while (start < count) {
            size_t stop = start + 1;
            while (stop < count && agree(order[stop - 1], order[stop]))
                ++stop;
            if (stop - start > 1)
                SortRows(order.data() + start, stop - start, columns[k], buffer, items, itemBuffer);
            start = stop;
        }
    }
    sheet.PermuteRows(r, order);
}
