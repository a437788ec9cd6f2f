/*
 * Holds a sheet's cell text as one handle per row in FOrder, in three forms. Packed row blocks are
 * appended into 32 MiB arena chunks while loading. Owned rows are vectors of strings in a slot
 * table with odd handles, and edits convert rows into them. Patch blocks record a set of changed
 * columns over an older handle; they are chained up to four deep and kept in their own arena for
 * undo and redo. Logical columns reach physical value positions through FColumnMap, which stays
 * implicit (identity) until columns are rearranged. FColumnFill counts non-empty values per
 * physical column, so used extents can be computed lazily, and packed rows also carry their span
 * in the source file, tagged with a generation so that a rebase pass can be committed or rolled
 * back.
 */
#include "sheet/CellStore.h"

#include "core/Errors.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>
#include <system_error>

namespace {

// Arena chunks; a block larger than a quarter of a chunk gets a chunk of its own.
constexpr size_t ChunkSize = size_t(32) << 20;
// The packed header holds the count word, the file length word and the eight-byte file offset, as
// TPackedView and HandleFileSpan read them.
constexpr size_t HeaderSize = 16;
// The count shares its word with the two-bit width code in bits 30 and 31, which leaves 30 bits
// for the count.
constexpr uint32_t MaxPackedValues = (1u << 30) - 1;
// Stored as the file length of a row whose span is not known.
constexpr uint32_t UnknownLength = 0xFFFFFFFFu;
// File offsets take the low 40 bits of the stored word, so spans must lie below 1 TiB; a larger
// offset is stored as unknown.
constexpr int SpanOffsetBits = 40;
constexpr int64_t SpanOffsetMask = (int64_t(1) << SpanOffsetBits) - 1;
// Generations fit the offset word's top bits below the sign bit (negative = unknown).
constexpr uint32_t SpanGenerationLimit = 1u << (63 - SpanOffsetBits);
// The bulk span passes fetch row blocks this many rows ahead (measured: the rebase pass of a
// 1 GB file takes a third less time).
constexpr size_t SpanPrefetchDistance = 16;
// Bytes ahead of the row being appended whose cache lines are fetched for writing.
constexpr size_t WritePrefetchDistance = 1024;
// Patches over patches are chained up to this depth (reads walk the chain), then flattened.
constexpr int MaxPatchDepth = 4;
// A patch's first word: bit 0 wide entries, bits 1..46 the base block's address, bit 47 the base
// is a patch, bits 48..63 the entry count of a narrow patch (a wide one has a u32 count next).
constexpr uint64_t PatchAddressMask = ((uint64_t(1) << 47) - 1) & ~uint64_t(1);
// Set in a patch's first word when its base is itself a patch, so that TPatchView can put the tag
// back on the base handle.
constexpr uint64_t PatchBaseIsPatch = uint64_t(1) << 47;
// Narrow patches store the physical column and the end offset as 16-bit values, so any column,
// count or text length above this forces wide entries.
constexpr uint32_t NarrowLimit = 0xFFFF;
// The patch arena is compacted (at a cleared history) once it holds this much more than the live
// patches did after the last compaction.
constexpr int64_t CompactSlack = int64_t(4) << 20;

// Unaligned reads and writes through memcpy, because block fields sit at arbitrary byte offsets.
template <typename T> T Load(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T> void StoreValue(char* p, T value)
{
    std::memcpy(p, &value, sizeof(T));
}

// Copies a value's bytes. Most values are a few bytes long, where a call to memcpy costs more
// than the copy: overlapping fixed-size moves cover every length up to 32 without a loop.
inline void CopyValue(char* destination, const char* source, size_t size)
{
    // Two overlapping pieces cover any length from 4 to 32. For 11 bytes, bytes 0..7 and 3..10 are
    // copied; for 20 bytes, 0..15 and 4..19. The bytes where the pieces overlap are simply written
    // twice with the same value.
    if (size >= 8) {
        if (size > 16) {
            if (size > 32) {
                std::memcpy(destination, source, size);
                return;
            }
            char head[16];
            char tail[16];
            std::memcpy(head, source, 16);
            std::memcpy(tail, source + size - 16, 16);
            std::memcpy(destination, head, 16);
            std::memcpy(destination + size - 16, tail, 16);
            return;
        }
        uint64_t head;
        uint64_t tail;
        std::memcpy(&head, source, 8);
        std::memcpy(&tail, source + size - 8, 8);
        std::memcpy(destination, &head, 8);
        std::memcpy(destination + size - 8, &tail, 8);
    } else if (size >= 4) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, source, 4);
        std::memcpy(&tail, source + size - 4, 4);
        std::memcpy(destination, &head, 4);
        std::memcpy(destination + size - 4, &tail, 4);
    } else if (size > 0) {
        // One to three bytes: first, middle and last cover them all. For 2 the middle is the last
        // byte; for 1 all three are byte 0.
        destination[0] = source[0];
        destination[size / 2] = source[size / 2];
        destination[size - 1] = source[size - 1];
    }
}

// Bytes the arena keeps writable after every block: CopyPadded writes whole 16-byte pieces.
constexpr size_t CopySlack = 16;

// Copies a value in 16-byte pieces, so the last piece may read up to 15 bytes past the value and
// write as far past its destination. For sources that allow it (the reader's buffer); the arena
// leaves CopySlack bytes after every block, and what lands there is overwritten by what comes next.
inline void CopyPadded(char* destination, const char* source, size_t size)
{
    // Size 0 copies nothing. Size 17 copies two pieces, 32 bytes, reading and writing 15 bytes
    // past the value.
    for (size_t k = 0; k < size; k += 16)
        std::memcpy(destination + k, source + k, 16);
}

// Writes the values' text back to back, with each value's end offset after it, so value i spans
// from the end of i-1 to its own end. Counts each non-empty value in fill and returns the index of
// the last non-empty value, or -1 when every value is empty. For "ab", "", "c" the text is "abc",
// the ends are 2, 2, 3 and the result is 2.
template <typename TOffset, bool Padded>
int32_t FillPacked(char* offsets, char* text, std::span<const std::string_view> values, std::vector<int64_t>& fill)
{
    // A 32-bit running end is enough because AppendPackedRow refuses rows over 4 GB of text and
    // picks an offset type wide enough for the total.
    uint32_t end = 0;
    int32_t lastNonEmpty = -1;
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string_view v = values[i];
        if (!v.empty()) {
            if constexpr (Padded)
                CopyPadded(text + end, v.data(), v.size());
            else
                CopyValue(text + end, v.data(), v.size());
            end += uint32_t(v.size());
            ++fill[i];
            lastNonEmpty = int32_t(i);
        }
        StoreValue<TOffset>(offsets + sizeof(TOffset) * i, TOffset(end));
    }
    return lastNonEmpty;
}

// Width codes 0, 1 and 2 select 1-, 2- and 4-byte end offsets, matching TPackedView's Width of 1
// << code.
template <bool Padded>
int32_t FillPacked(
    uint32_t widthCode, char* offsets, char* text, std::span<const std::string_view> values, std::vector<int64_t>& fill)
{
    switch (widthCode) {
    case 0:
        return FillPacked<uint8_t, Padded>(offsets, text, values, fill);
    case 1:
        return FillPacked<uint16_t, Padded>(offsets, text, values, fill);
    default:
        return FillPacked<uint32_t, Padded>(offsets, text, values, fill);
    }
}

} // namespace

// A decoded view of a packed row block:
//   u32 count | width code << 30, u32 file length, i64 file offset, end offsets, text.
struct CellStore::TPackedView
{
    const char* Offsets;
    const char* Text;
    uint32_t Count;
    uint32_t Width;

    // Decodes the count word: the low 30 bits hold the count and the top two bits the width code
    // (code 1 gives Width 2). Offsets follow the 16-byte header, and the text follows the Count
    // offsets.
    explicit TPackedView(TRowHandle handle)
    {
        const char* block = reinterpret_cast<const char*>(handle);
        const uint32_t word = Load<uint32_t>(block);
        Count = word & MaxPackedValues;
        Width = 1u << (word >> 30);
        Offsets = block + HeaderSize;
        Text = Offsets + size_t(Count) * Width;
    }
    uint32_t End(uint32_t i) const
    {
        switch (Width) {
        case 1:
            return uint8_t(Offsets[i]);
        case 2:
            return Load<uint16_t>(Offsets + 2 * size_t(i));
        default:
            return Load<uint32_t>(Offsets + 4 * size_t(i));
        }
    }
    std::string_view Value(uint32_t i) const
    {
        // The first value starts at 0 and each later one at the previous end.
        const uint32_t start = i == 0 ? 0 : End(i - 1);
        return std::string_view(Text + start, End(i) - start);
    }
    // The last end offset is the row's whole text length, or zero for a row with no values.
    uint32_t TextLength() const { return Count == 0 ? 0 : End(Count - 1); }
};

// A decoded view of a patch block: first word, [u32 count], entries (physical, end), text.
struct CellStore::TPatchView
{
    const char* Block;
    TRowHandle Base;
    const char* Entries;
    const char* Text;
    uint32_t Count;
    bool Wide;

    explicit TPatchView(TRowHandle handle)
    {
        // Strips the tag to reach the block. A zero base address means the patch lies over an
        // empty row, and a base flagged as a patch gets its tag back so that walkers still
        // recognise it.
        Block = reinterpret_cast<const char*>(handle & ~PatchTag);
        const uint64_t word = Load<uint64_t>(Block);
        Wide = (word & 1u) != 0;
        const uint64_t address = word & PatchAddressMask;
        Base = address == 0 ? 0 : (word & PatchBaseIsPatch) != 0 ? (address | PatchTag) : address;
        // A wide patch keeps its count in a u32 after the first word and uses 8-byte entries; a
        // narrow one takes its count from bits 48..63 and uses 4-byte entries.
        if (Wide) {
            Count = Load<uint32_t>(Block + 8);
            Entries = Block + 12;
        } else {
            Count = uint32_t(word >> 48);
            Entries = Block + 8;
        }
        Text = Entries + size_t(Count) * (Wide ? 8 : 4);
    }
    uint32_t Physical(uint32_t i) const
    {
        return Wide ? Load<uint32_t>(Entries + 8 * size_t(i)) : Load<uint16_t>(Entries + 4 * size_t(i));
    }
    uint32_t End(uint32_t i) const
    {
        return Wide ? Load<uint32_t>(Entries + 8 * size_t(i) + 4) : Load<uint16_t>(Entries + 4 * size_t(i) + 2);
    }
    std::string_view Value(uint32_t i) const
    {
        const uint32_t start = i == 0 ? 0 : End(i - 1);
        return std::string_view(Text + start, End(i) - start);
    }
    // The entry of a physical column, or -1.
    int64_t Find(uint32_t physical) const
    {
        // Lower-bound binary search, which needs the entries ascending by physical column, as
        // MakePatch writes them.
        uint32_t low = 0;
        uint32_t high = Count;
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            if (Physical(mid) < physical)
                low = mid + 1;
            else
                high = mid;
        }
        return low < Count && Physical(low) == physical ? int64_t(low) : -1;
    }
    size_t Bytes() const
    {
        // Header, entries and text, rounded up to even as AllocatePatch rounds, so WalkPatches can
        // step from one patch to the next inside a segment. A narrow patch with one entry and
        // three text bytes is 8 + 4 + 3 = 15 bytes, rounded to 16.
        const size_t bytes = size_t(Text - Block) + (Count == 0 ? 0 : End(Count - 1));
        return (bytes + 1) & ~size_t(1);
    }
};

CellStore::CellStore() = default;
CellStore::~CellStore() = default;

// ---- Arena -------------------------------------------------------------------------------------

char* CellStore::Allocate(size_t bytes)
{
    bytes = (bytes + 1) & ~size_t(1); // handles of packed rows are even
    // A block over a quarter chunk (8 MiB) gets a chunk of its own with CopySlack to spare, and
    // the current chunk stays open for small blocks.
    if (bytes > ChunkSize / 4) {
        FChunks.emplace_back(bytes + CopySlack);
        FArenaBytes += int64_t(bytes);
        return FChunks.back().Data();
    }
    // Only the last block of a chunk needs its slack to be free memory; every earlier block's
    // slack is overwritten by the block after it. Starting a new chunk abandons the rest of the
    // old one.
    if (FChunkLeft < bytes + CopySlack) {
        FChunks.push_back(NextChunk());
        FArenaBytes += int64_t(ChunkSize);
        FChunkPos = FChunks.back().Data();
        FChunkLeft = ChunkSize;
    }
    char* p = FChunkPos;
    FChunkPos += bytes;
    FChunkLeft -= bytes;
    return p;
}

TArenaChunk CellStore::NextChunk()
{
    // Without preparation, chunks are made on demand.
    if (!FPrepareAhead)
        return TArenaChunk(ChunkSize);
    // Takes the chunk the background task prepared (get rethrows that task's allocation failure
    // here), then starts the next, so the next chunk is made and populated on another thread while
    // this one fills.
    TArenaChunk chunk = FNextChunk.valid() ? FNextChunk.get() : TArenaChunk(ChunkSize);
    try {
        FNextChunk = std::async(std::launch::async, [] {
            TArenaChunk next(ChunkSize);
            next.Populate();
            return next;
        });
    } catch (const std::system_error&) {
        // No thread to spare: chunks are then made when needed, as without preparation.
        FPrepareAhead = false;
    }
    return chunk;
}

void CellStore::SetPrepareChunksAhead(bool value)
{
    FPrepareAhead = value;
    // Turning preparation off waits for any pending chunk and drops it, so no task outlives the
    // setting; the task's allocation failure is ignored.
    if (!value && FNextChunk.valid()) {
        try {
            FNextChunk.get();
        } catch (const std::bad_alloc&) {
            // The chunk that could not be made is not needed any more.
        }
    }
}

// ---- Filling -----------------------------------------------------------------------------------

CellStore::TRowHandle CellStore::AppendPackedRow(
    std::span<const std::string_view> values, int64_t fileOffset, int64_t fileLength, bool sourcePadded)
{
    // Rows are appended at FAppendRow, which InsertRows and TakeRows keep in step with the rows
    // around it. A row that already holds a handle there is refused.
    const int32_t row = FAppendRow;
    if (row < StoredRowExtent() && FOrder[size_t(row)] != 0)
        throw EvtnError(QStringLiteral("Row %1 of the sheet is already filled.").arg(row + 1));
    CheckRowCount(int64_t(row) + 1);
    // The count must fit the 30 bits of the count word.
    if (values.size() > MaxPackedValues)
        throw EvtnError(QStringLiteral("A row holds more than %1 values.").arg(MaxPackedValues));

    if (!FIdentity) {
        // Columns were rearranged: physical column i is no longer logical column i, so the row
        // goes in as written cells.
        EnsureRows(int64_t(row) + 1);
        for (size_t i = 0; i < values.size(); ++i)
            SetCell(int32_t(i), row, values[i]);
        // Returns no handle, because the row went in as an owned row, not a packed one.
        FAppendRow = row + 1;
        return 0;
    }

    size_t textLength = 0;
    for (const std::string_view& v : values)
        textLength += v.size();
    // End offsets are 32 bits at most, so the total text must fit a uint32.
    if (textLength > std::numeric_limits<uint32_t>::max())
        throw EvtnError(QStringLiteral("A row holds more than 4 GB of text."));
    // The offset width is the smallest that holds the total text: 200 bytes gives code 0 (1-byte
    // ends), 300 bytes code 1 (2-byte ends), 70000 bytes code 2 (4-byte ends).
    const uint32_t widthCode = textLength < 0x100 ? 0 : textLength < 0x10000 ? 1 : 2;
    const size_t width = size_t(1) << widthCode;
    const uint32_t count = uint32_t(values.size());

    char* block = Allocate(HeaderSize + count * width + textLength);
    // Rows are written one after another into fresh memory: ask for the lines a few rows ahead
    // now, so that fetching them overlaps the copying instead of stalling it.
    __builtin_prefetch(block + WritePrefetchDistance, 1);
    __builtin_prefetch(block + WritePrefetchDistance + 64, 1);
    StoreValue<uint32_t>(block, count | (widthCode << 30));
    // A span is stored only when offset and length are known and the length is below the unknown
    // marker. EncodeSpanOffset can still return -1 (an offset of 1 TiB or more, or an exhausted
    // generation), which reads back as unknown.
    const bool knownSpan = fileOffset >= 0 && fileLength >= 0 && fileLength < int64_t(UnknownLength);
    StoreValue<uint32_t>(block + 4, knownSpan ? uint32_t(fileLength) : UnknownLength);
    StoreValue<int64_t>(block + 8, knownSpan ? EncodeSpanOffset(fileOffset) : -1);
    char* offsets = block + HeaderSize;
    char* text = offsets + count * width;
    // FColumnFill grows to the row's width so that FillPacked can count each non-empty value by
    // index.
    if (FColumnFill.size() < values.size())
        FColumnFill.resize(values.size(), 0);
    // sourcePadded selects 16-byte copies that may read up to 15 bytes past each value, so the
    // caller must pass true only when its buffer allows that.
    const int32_t lastNonEmpty = sourcePadded ? FillPacked<true>(widthCode, offsets, text, values, FColumnFill)
                                              : FillPacked<false>(widthCode, offsets, text, values, FColumnFill);

    const TRowHandle handle = reinterpret_cast<TRowHandle>(block);
    // A row inside the reserved extent replaces its empty handle; otherwise the order grows by
    // one.
    if (row < StoredRowExtent())
        FOrder[size_t(row)] = handle;
    else
        FOrder.PushBack(handle);
    FAppendRow = row + 1;
    ++FPackedRows;
    // The tail base grows with the row's width, so a column map made later starts above every
    // position this row holds.
    FColumnExtent = std::max<int32_t>(FColumnExtent, int32_t(count));
    FTailBase = std::max<uint32_t>(FTailBase, count);
    // Cached used extents are only raised, and only while they are valid; an invalid one is
    // rescanned when next asked for.
    if (lastNonEmpty >= 0) {
        if (FUsedColumnsValid)
            FUsedColumns = std::max(FUsedColumns, lastNonEmpty + 1);
        if (FUsedRowsValid)
            FUsedRows = std::max(FUsedRows, row + 1);
    }
    return handle;
}

// Pre-sizes the order with empty handles, which AppendPackedRow then fills in place.
void CellStore::Reserve(int32_t columns, int32_t rows)
{
    GrowColumnExtent(columns);
    if (rows > 0) {
        CheckRowCount(rows);
        FOrder.Reserve(size_t(rows));
        EnsureRows(rows);
    }
}

void CellStore::CheckRowCount(int64_t count) const
{
    if (count > MaxRows)
        throw EvtnError(QStringLiteral("The sheet cannot hold more than %1 rows.").arg(MaxRows));
}

void CellStore::EnsureRows(int64_t count)
{
    // Grows the order with empty handles (0) and never shrinks it.
    if (count > int64_t(FOrder.Size())) {
        CheckRowCount(count);
        FOrder.Resize(size_t(count), 0);
    }
}

void CellStore::GrowColumnExtent(int64_t extent)
{
    // Raises the column extent, refusing more than MaxColumns; it is never lowered here.
    if (extent > MaxColumns)
        throw EvtnError(QStringLiteral("The sheet cannot hold more than %1 columns.").arg(MaxColumns));
    if (extent > FColumnExtent)
        FColumnExtent = int32_t(extent);
}

void CellStore::PackedRowValues(TRowHandle handle, std::vector<std::string_view>& values)
{
    // The views point into the packed block. Each end offset is read once, by carrying the
    // previous end into the next start.
    const TPackedView view(handle);
    values.resize(view.Count);
    uint32_t start = 0;
    for (uint32_t i = 0; i < view.Count; ++i) {
        const uint32_t end = view.End(i);
        values[i] = std::string_view(view.Text + start, end - start);
        start = end;
    }
}

std::string_view CellStore::PackedRowValue(TRowHandle handle, uint32_t index)
{
    // An empty handle, or an index past the row's count, reads as an empty value.
    if (handle == 0)
        return {};
    const TPackedView view(handle);
    return index < view.Count ? view.Value(index) : std::string_view();
}

// ---- Reading -----------------------------------------------------------------------------------

int32_t CellStore::PhysicalColumn(int32_t col) const
{
    if (FIdentity)
        return col;
    // Columns beyond the explicit map continue the tail. With a map of 5 entries and FTailBase 9,
    // logical column 7 is physical 9 + (7 - 5) = 11.
    const size_t size = FColumnMap.size();
    if (size_t(col) < size)
        return int32_t(FColumnMap[size_t(col)]);
    return int32_t(FTailBase + uint32_t(size_t(col) - size));
}

std::string_view CellStore::ValueAt(TRowHandle h, uint32_t physical) const
{
    // Walks the patch chain newest first and returns the first entry for the physical column, even
    // an empty one, which clears the base's value. Past the chain, an owned or packed row answers,
    // and a position beyond its width is empty.
    while (IsPatchHandle(h)) {
        const TPatchView patch(h);
        const int64_t i = patch.Find(physical);
        if (i >= 0)
            return patch.Value(uint32_t(i));
        h = patch.Base;
    }
    if (h == 0)
        return {};
    if (IsOwnedHandle(h)) {
        const TOwnedRow& owned = Owned(h);
        return physical < owned.Values.size() ? std::string_view(owned.Values[physical]) : std::string_view();
    }
    const TPackedView view(h);
    return physical < view.Count ? view.Value(physical) : std::string_view();
}

std::string_view CellStore::Cell(int32_t col, int32_t row) const
{
    if (row < 0 || col < 0 || size_t(row) >= FOrder.Size())
        return {};
    const TRowHandle h = FOrder[size_t(row)];
    if (h == 0)
        return {};
    return ValueAt(h, uint32_t(PhysicalColumn(col)));
}

void CellStore::RowValues(int32_t row, std::span<std::string_view> values) const
{
    const TRowHandle h = row >= 0 && size_t(row) < FOrder.Size() ? FOrder[size_t(row)] : 0;
    if (h == 0) {
        std::fill(values.begin(), values.end(), std::string_view());
        return;
    }
    // With an identity map and a packed row, values are decoded in order by carrying each end into
    // the next start, with no lookup per column; columns past the row's count are empty.
    if (FIdentity && IsPackedHandle(h)) {
        const TPackedView view(h);
        const uint32_t count = std::min<uint32_t>(view.Count, uint32_t(values.size()));
        uint32_t start = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t end = view.End(i);
            values[i] = std::string_view(view.Text + start, end - start);
            start = end;
        }
        std::fill(values.begin() + count, values.end(), std::string_view());
        return;
    }
    // Otherwise each logical column goes through the map and the patch chain.
    for (size_t col = 0; col < values.size(); ++col)
        values[col] = ValueAt(h, uint32_t(PhysicalColumn(int32_t(col))));
}

bool CellStore::IsMapped(uint32_t physical) const
{
    // Whether some logical column inside the extent refers to this physical column. Rows keep the
    // values of columns taken out by TakeColumns or ClearColumn so they can be put back, and this
    // test keeps those values out of the emptiness checks. The bitmap is built lazily and rebuilt
    // after every map change; positions at or above FTailBase read as unmapped.
    if (FIdentity)
        return true;
    if (!FMappedValid) {
        FMapped.assign(FTailBase, 0);
        const size_t limit = std::min<size_t>(FColumnMap.size(), size_t(FColumnExtent));
        for (size_t c = 0; c < limit; ++c)
            if (FColumnMap[c] < FTailBase)
                FMapped[FColumnMap[c]] = 1;
        FMappedValid = true;
    }
    return physical < FMapped.size() && FMapped[physical] != 0;
}

bool CellStore::RowHasMappedValue(TRowHandle h) const
{
    if (h == 0)
        return false;
    if (IsOwnedHandle(h)) {
        const std::vector<std::string>& values = Owned(h).Values;
        for (size_t p = 0; p < values.size(); ++p)
            if (!values[p].empty() && IsMapped(uint32_t(p)))
                return true;
        return false;
    }
    // A patched row is read through ValueAt for each position up to its width, walking the chain
    // each time.
    if (IsPatchHandle(h)) {
        const uint32_t width = RowWidth(h);
        for (uint32_t p = 0; p < width; ++p)
            if (!ValueAt(h, p).empty() && IsMapped(p))
                return true;
        return false;
    }
    const TPackedView view(h);
    // A packed row with no text holds only empty values, and under an identity map any text it has
    // lies in a mapped column.
    if (view.TextLength() == 0)
        return false;
    if (FIdentity)
        return true;
    // A value is non-empty when its end differs from the previous end.
    for (uint32_t p = 0; p < view.Count; ++p)
        if (view.End(p) != (p == 0 ? 0 : view.End(p - 1)) && IsMapped(p))
            return true;
    return false;
}

bool CellStore::IsRowEmpty(int32_t row) const
{
    if (row < 0 || size_t(row) >= FOrder.Size())
        return true;
    return !RowHasMappedValue(FOrder[size_t(row)]);
}

int32_t CellStore::UsedColumnCount() const
{
    // Scans logical columns from the right for the first whose physical column has a positive fill
    // count; the result is cached until an edit invalidates it.
    if (!FUsedColumnsValid) {
        FUsedColumns = 0;
        for (int32_t c = FColumnExtent - 1; c >= 0; --c) {
            const uint32_t p = uint32_t(PhysicalColumn(c));
            if (p < FColumnFill.size() && FColumnFill[p] > 0) {
                FUsedColumns = c + 1;
                break;
            }
        }
        FUsedColumnsValid = true;
    }
    return FUsedColumns;
}

int32_t CellStore::UsedRowCount() const
{
    // Scans rows from the bottom for the first with a mapped value; the result is cached like the
    // column count.
    if (!FUsedRowsValid) {
        FUsedRows = 0;
        for (int64_t r = int64_t(FOrder.Size()) - 1; r >= 0; --r) {
            if (RowHasMappedValue(FOrder[size_t(r)])) {
                FUsedRows = int32_t(r + 1);
                break;
            }
        }
        FUsedRowsValid = true;
    }
    return FUsedRows;
}

bool CellStore::IsRowPacked(int32_t row) const
{
    if (row < 0 || size_t(row) >= FOrder.Size())
        return false;
    return IsPackedHandle(FOrder[size_t(row)]);
}

std::optional<CellStore::TFileSpan> CellStore::RowFileSpan(int32_t row) const
{
    if (row < 0 || size_t(row) >= FOrder.Size())
        return std::nullopt;
    const TFileSpan span = HandleFileSpan(FOrder[size_t(row)]);
    if (span.Offset < 0)
        return std::nullopt;
    return span;
}

CellStore::TFileSpan CellStore::HandleFileSpan(TRowHandle h) const
{
    // Only packed blocks carry spans. An offset whose generation bits differ from the committed
    // FSpanGeneration belongs to an unfinished or abandoned rebase, so it reads as unknown.
    if (!IsPackedHandle(h))
        return TFileSpan { -1, 0 };
    const char* block = reinterpret_cast<const char*>(h);
    const uint32_t length = Load<uint32_t>(block + 4);
    const int64_t stored = Load<int64_t>(block + 8);
    if (length == UnknownLength || stored < 0 || uint64_t(stored) >> SpanOffsetBits != FSpanGeneration)
        return TFileSpan { -1, 0 };
    // The low 40 bits are the offset.
    return TFileSpan { stored & SpanOffsetMask, int64_t(length) };
}

void CellStore::PrefetchRow(size_t row, bool forWrite) const
{
    // Prefetches the header of a packed row's block; owned and patched rows are skipped.
    if (row >= FOrder.Size())
        return;
    const TRowHandle h = FOrder[row];
    if (!IsPackedHandle(h))
        return;
    if (forWrite)
        __builtin_prefetch(reinterpret_cast<const void*>(h), 1);
    else
        __builtin_prefetch(reinterpret_cast<const void*>(h), 0);
}

void CellStore::RowFileSpans(int32_t first, std::span<TFileSpan> spans) const
{
    // Rows past the order give unknown spans. The prefetch runs SpanPrefetchDistance rows ahead so
    // that block headers are in cache when they are read.
    for (size_t i = 0; i < spans.size(); ++i) {
        const size_t row = size_t(first) + i;
        PrefetchRow(row + SpanPrefetchDistance, false);
        spans[i] = row < FOrder.Size() ? HandleFileSpan(FOrder[row]) : TFileSpan { -1, 0 };
    }
}

void CellStore::MoveRowFileSpans(int32_t first, int32_t count, int64_t delta) const
{
    // Reads each span under the committed generation and writes it back shifted under the write
    // generation. A row already moved in this rebase therefore reads as unknown and is not moved
    // twice, and unknown spans stay unknown.
    for (int32_t i = 0; i < count; ++i) {
        const size_t row = size_t(first) + size_t(i);
        PrefetchRow(row + SpanPrefetchDistance, true);
        if (row >= FOrder.Size())
            break;
        const TFileSpan span = HandleFileSpan(FOrder[row]);
        if (span.Offset >= 0)
            SetRowFileSpan(int32_t(row), TFileSpan { span.Offset + delta, span.Length });
    }
}

int64_t CellStore::EncodeSpanOffset(int64_t offset) const
{
    return EncodeSpan(offset, FWriteGeneration);
}

int64_t CellStore::EncodeSpan(int64_t offset, uint32_t generation)
{
    // Packs the generation above the 40 offset bits, so generation 3 and offset 1000 give (3 <<
    // 40) | 1000. An offset out of range, or a generation at the limit, gives -1, which is stored
    // as unknown.
    if (offset < 0 || offset > SpanOffsetMask || generation >= SpanGenerationLimit)
        return -1;
    return int64_t(uint64_t(generation) << SpanOffsetBits) | offset;
}

void CellStore::BeginFileSpanRebase() const
{
    // Generations are never used twice (a cancelled rebase leaves rows tagged with its own). At
    // the limit the write generation stays out of range: every span set then is unknown.
    if (FLastGeneration + 1 < SpanGenerationLimit)
        FWriteGeneration = ++FLastGeneration;
    else
        FWriteGeneration = SpanGenerationLimit;
}

void CellStore::SetRowFileSpan(int32_t row, const TFileSpan& span) const
{
    // Only packed rows can hold a span; for other rows the call does nothing. The span is written
    // under the write generation, so between BeginFileSpanRebase and EndFileSpanRebase it reads as
    // unknown.
    if (!IsRowPacked(row))
        return;
    char* block = reinterpret_cast<char*>(FOrder[size_t(row)]);
    const int64_t offset
        = span.Length >= 0 && span.Length < int64_t(UnknownLength) ? EncodeSpanOffset(span.Offset) : -1;
    StoreValue<uint32_t>(block + 4, offset >= 0 ? uint32_t(span.Length) : UnknownLength);
    StoreValue<int64_t>(block + 8, offset);
}

void CellStore::RestoreRowFileSpans(int32_t first, int32_t count, int64_t delta, int64_t extraOnLast) const
{
    // Rolls back a partial rebase ahead of CancelFileSpanRebase. Rows tagged with the write
    // generation get the committed generation again, with their offset less delta and, on the last
    // row, their length less extraOnLast; with delta 10, a moved offset of 1010 goes back to 1000.
    // When no rebase has begun, the two generations are equal and nothing is done.
    if (FWriteGeneration == FSpanGeneration)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const size_t row = size_t(first) + size_t(i);
        if (row >= FOrder.Size())
            break;
        const TRowHandle h = FOrder[row];
        if (!IsPackedHandle(h))
            continue;
        char* block = reinterpret_cast<char*>(h);
        const uint32_t length = Load<uint32_t>(block + 4);
        const int64_t stored = Load<int64_t>(block + 8);
        // Rows not rewritten in this rebase still hold their committed span and are left alone.
        if (length == UnknownLength || stored < 0 || uint64_t(stored) >> SpanOffsetBits != FWriteGeneration)
            continue;
        const int64_t extra = i + 1 == count ? extraOnLast : 0;
        const int64_t offset = EncodeSpan((stored & SpanOffsetMask) - delta, FSpanGeneration);
        StoreValue<uint32_t>(block + 4, offset >= 0 ? uint32_t(int64_t(length) - extra) : UnknownLength);
        StoreValue<int64_t>(block + 8, offset);
    }
}

void CellStore::CancelFileSpanRebase() const
{
    // Rows written under the abandoned generation and not restored stay unknown, because
    // generations are not reused and theirs never becomes current.
    FWriteGeneration = FSpanGeneration;
}

void CellStore::EndFileSpanRebase() const
{
    // Commits the rebase: rows rewritten in the pass become valid, and rows still tagged with the
    // previous generation become unknown.
    FSpanGeneration = FWriteGeneration;
}

int64_t CellStore::MemoryUsage() const
{
    // Counts arena and patch bytes as allocated (without chunk slack), plus the containers'
    // capacities.
    int64_t bytes = FArenaBytes + int64_t(FOrder.Capacity() * sizeof(TRowHandle))
        + int64_t(FColumnMap.capacity() * sizeof(uint32_t)) + int64_t(FColumnFill.capacity() * sizeof(int64_t))
        + int64_t(FOwned.capacity() * sizeof(std::unique_ptr<TOwnedRow>)) + FPatchBytes;
    for (const std::unique_ptr<TOwnedRow>& owned : FOwned) {
        if (!owned)
            continue;
        bytes += int64_t(sizeof(TOwnedRow) + owned->Values.capacity() * sizeof(std::string));
        // A string's own buffer is counted only when its capacity exceeds 15, taken as the inline
        // capacity; capacity plus one includes the terminator.
        for (const std::string& v : owned->Values)
            if (v.capacity() > 15)
                bytes += int64_t(v.capacity() + 1);
    }
    return bytes;
}

// ---- Counting ----------------------------------------------------------------------------------

void CellStore::CountCell(uint32_t physical, int delta)
{
    // FColumnFill counts non-empty values per physical column over every row in the order, and
    // grows on demand.
    if (physical >= FColumnFill.size())
        FColumnFill.resize(size_t(physical) + 1, 0);
    FColumnFill[physical] += delta;
}

void CellStore::CountRow(TRowHandle h, int delta)
{
    // Adds delta to the fill count of each non-empty value in a row; callers pass -1 as a row
    // leaves the order and +1 as it enters.
    if (h == 0)
        return;
    if (IsOwnedHandle(h)) {
        const std::vector<std::string>& values = Owned(h).Values;
        for (size_t p = 0; p < values.size(); ++p)
            if (!values[p].empty())
                CountCell(uint32_t(p), delta);
        return;
    }
    if (IsPatchHandle(h)) {
        const uint32_t width = RowWidth(h);
        for (uint32_t p = 0; p < width; ++p)
            if (!ValueAt(h, p).empty())
                CountCell(p, delta);
        return;
    }
    const TPackedView view(h);
    uint32_t start = 0;
    for (uint32_t p = 0; p < view.Count; ++p) {
        const uint32_t end = view.End(p);
        if (end != start)
            CountCell(p, delta);
        start = end;
    }
}

void CellStore::NoteNonEmpty(int32_t col, int32_t row)
{
    if (FUsedColumnsValid)
        FUsedColumns = std::max(FUsedColumns, col + 1);
    if (FUsedRowsValid)
        FUsedRows = std::max(FUsedRows, row + 1);
}

void CellStore::NoteEmptied(int32_t col, int32_t row)
{
    // Emptying a cell can lower a cached extent only when the cell lies on its edge. Other rows or
    // columns may still reach that edge, so the cache is dropped for a rescan instead of being
    // lowered.
    if (FUsedColumnsValid && col + 1 == FUsedColumns)
        FUsedColumnsValid = false;
    if (FUsedRowsValid && row + 1 == FUsedRows)
        FUsedRowsValid = false;
}

void CellStore::ColumnsChanged()
{
    // Any map change can alter which physical columns are visible, so the bitmap and both used
    // extents are recomputed.
    FMappedValid = false;
    FUsedColumnsValid = false;
    FUsedRowsValid = false;
}

// ---- Owned rows --------------------------------------------------------------------------------

CellStore::TRowHandle CellStore::NewOwnedRow()
{
    size_t slot;
    // Reuses a slot freed by ReleaseRow before growing the table.
    if (!FFreeOwned.empty()) {
        slot = FFreeOwned.back();
        FFreeOwned.pop_back();
        FOwned[slot] = std::make_unique<TOwnedRow>();
    } else {
        slot = FOwned.size();
        FOwned.push_back(std::make_unique<TOwnedRow>());
    }
    // The slot is shifted left with bit 0 set, so owned handles are odd and never 0, while packed
    // and patch blocks are even. Slot 0 gives handle 1; slot 5 gives 11.
    return (TRowHandle(slot) << 1) | 1u;
}

CellStore::TOwnedRow& CellStore::MakeOwned(int32_t row)
{
    // Converts a row into an owned copy of its values in physical order and stores the new handle
    // in the order. Fill counts need no change, since the values are the same. The packed block or
    // patch replaced stays in its arena, so handles held elsewhere still read.
    EnsureRows(int64_t(row) + 1);
    TRowHandle& slot = FOrder[size_t(row)];
    if (slot != 0 && IsOwnedHandle(slot))
        return Owned(slot);
    const TRowHandle packed = slot;
    const TRowHandle handle = NewOwnedRow();
    TOwnedRow& owned = Owned(handle);
    // A patched row is copied through its chain up to its width, so cleared entries become empty
    // strings.
    if (IsPatchHandle(packed)) {
        const uint32_t width = RowWidth(packed);
        owned.Values.reserve(width);
        for (uint32_t p = 0; p < width; ++p)
            owned.Values.emplace_back(ValueAt(packed, p));
    } else if (packed != 0) {
        const TPackedView view(packed);
        owned.Values.reserve(view.Count);
        for (uint32_t p = 0; p < view.Count; ++p)
            owned.Values.emplace_back(view.Value(p));
    }
    slot = handle;
    return owned;
}

void CellStore::ReleaseRow(TRowHandle h)
{
    // Frees only owned rows and recycles their slot; packed and patch blocks stay in their arenas.
    if (h != 0 && IsOwnedHandle(h)) {
        const size_t slot = size_t(h >> 1);
        FOwned[slot].reset();
        FFreeOwned.push_back(uint32_t(slot));
    }
}

void CellStore::ReleaseRows(std::span<const TRowHandle> rows)
{
    for (const TRowHandle h : rows)
        ReleaseRow(h);
}

// ---- Column map --------------------------------------------------------------------------------

void CellStore::MaterializeColumnMap()
{
    // Switches from the implicit identity to an explicit map 0..FTailBase-1. Columns beyond it
    // follow the tail rule FTailBase + (col - size), which gives col again, so no column moves.
    if (!FIdentity)
        return;
    FColumnMap.resize(FTailBase);
    std::iota(FColumnMap.begin(), FColumnMap.end(), 0u);
    FIdentity = false;
    FMappedValid = false;
}

// For example, a map of 3 entries with FTailBase 3 gains entry 3 for column 3, the same physical
// column the tail rule gave it before.
void CellStore::EnsureMapCovers(int32_t count)
{
    MaterializeColumnMap();
    // Extending the map with the tail's own mapping keeps every logical column where it was.
    while (FColumnMap.size() < size_t(count))
        FColumnMap.push_back(FTailBase++);
}

uint32_t CellStore::WritablePhysical(int32_t col)
{
    // The physical column a write to col must use. Under identity the tail base is raised past col
    // so that a later map covers it; otherwise the map is extended through col, so the write lands
    // in an entry and not in the tail.
    if (FIdentity) {
        FTailBase = std::max<uint32_t>(FTailBase, uint32_t(col) + 1);
        return uint32_t(col);
    }
    EnsureMapCovers(col + 1);
    FMappedValid = false;
    return FColumnMap[size_t(col)];
}

void CellStore::InsertColumns(int32_t at, int32_t count)
{
    // Inserts count logical columns before at, each mapped to a new physical column taken from the
    // tail base; an at outside the extent is ignored. With FTailBase 10, inserting 2 at column 2
    // maps columns 2 and 3 to 10 and 11 and moves the rest right.
    if (count <= 0 || at < 0 || at >= FColumnExtent)
        return;
    GrowColumnExtent(int64_t(FColumnExtent) + count);
    EnsureMapCovers(at);
    std::vector<uint32_t> fresh(static_cast<size_t>(count));
    std::iota(fresh.begin(), fresh.end(), FTailBase);
    FTailBase += uint32_t(count);
    FColumnMap.insert(FColumnMap.begin() + at, fresh.begin(), fresh.end());
    FMappedValid = false;
    // The cached used count moves right by count when the inserted columns come before its edge.
    if (FUsedColumnsValid && FUsedColumns > at)
        FUsedColumns += count;
}

std::vector<uint32_t> CellStore::TakeColumns(int32_t at, int32_t count)
{
    // Removes up to count logical columns from the map and returns their physical columns. Rows
    // keep the values, which IsMapped now hides, so PutColumns can restore them. count is clipped
    // to the extent: taking 5 at column 8 of 10 takes 2.
    if (count <= 0 || at < 0 || at >= FColumnExtent)
        return {};
    const int32_t n = std::min(count, FColumnExtent - at);
    EnsureMapCovers(at + n);
    std::vector<uint32_t> taken(FColumnMap.begin() + at, FColumnMap.begin() + at + n);
    FColumnMap.erase(FColumnMap.begin() + at, FColumnMap.begin() + at + n);
    FColumnExtent -= n;
    ColumnsChanged();
    return taken;
}

void CellStore::PutColumns(int32_t at, std::span<const uint32_t> physical)
{
    if (physical.empty() || at < 0)
        return;
    // Inserts the given physical columns at at, growing the extent past at when at lies beyond it.
    GrowColumnExtent(std::max<int64_t>(FColumnExtent, at) + int64_t(physical.size()));
    EnsureMapCovers(at);
    FColumnMap.insert(FColumnMap.begin() + at, physical.begin(), physical.end());
    ColumnsChanged();
}

void CellStore::SwapColumns(int32_t a, int32_t b)
{
    if (a == b || a < 0 || b < 0)
        return;
    // Swapping with a column beyond the extent grows the extent to include it.
    GrowColumnExtent(int64_t(std::max(a, b)) + 1);
    EnsureMapCovers(std::max(a, b) + 1);
    std::swap(FColumnMap[size_t(a)], FColumnMap[size_t(b)]);
    FMappedValid = false;
    if (FUsedColumnsValid && std::max(a, b) + 1 >= FUsedColumns)
        FUsedColumnsValid = false;
}

// ---- Rows --------------------------------------------------------------------------------------

void CellStore::InsertRows(int32_t at, int32_t count)
{
    // Inserts only inside the stored rows. The new rows are empty handles, so fill counts do not
    // change.
    if (count <= 0 || at < 0 || size_t(at) >= FOrder.Size())
        return;
    CheckRowCount(int64_t(FOrder.Size()) + count);
    FOrder.Insert(size_t(at), size_t(count), TRowHandle(0));
    // Keeps the append position after the row it followed.
    if (FAppendRow > at)
        FAppendRow += count;
    if (FUsedRowsValid && FUsedRows > at)
        FUsedRows += count;
}

std::vector<CellStore::TRowHandle> CellStore::TakeRows(int32_t at, int32_t count)
{
    // Removes up to count rows and returns their handles unreleased, with their values uncounted;
    // the caller puts them back with PutRows or frees them with ReleaseRows.
    if (count <= 0 || at < 0 || size_t(at) >= FOrder.Size())
        return {};
    const int32_t n = int32_t(std::min<int64_t>(count, int64_t(FOrder.Size()) - at));
    std::vector<TRowHandle> taken = FOrder.Copy(size_t(at), size_t(n));
    FOrder.Erase(size_t(at), size_t(n));
    bool anyValue = false;
    for (const TRowHandle h : taken) {
        if (h != 0) {
            CountRow(h, -1);
            anyValue = true;
        }
    }
    // An append position inside the removed range moves to at, and one past it moves up by n: with
    // at 10 and n 5, 12 becomes 10 and 20 becomes 15.
    if (FAppendRow > at)
        FAppendRow = std::max(at, FAppendRow - n);
    // The cached used row count shifts only when it lies past the removed range; when it ends
    // inside the range it must be rescanned.
    if (FUsedRowsValid && FUsedRows > at) {
        if (FUsedRows > at + n)
            FUsedRows -= n;
        else
            FUsedRowsValid = false;
    }
    if (anyValue)
        FUsedColumnsValid = false;
    return taken;
}

void CellStore::PutRows(int32_t at, std::span<const TRowHandle> rows)
{
    // Pads the order with empty rows up to at, then inserts the handles and counts their values
    // back in.
    if (rows.empty() || at < 0)
        return;
    EnsureRows(at);
    CheckRowCount(int64_t(FOrder.Size()) + int64_t(rows.size()));
    FOrder.Insert(size_t(at), rows);
    for (const TRowHandle h : rows)
        CountRow(h, +1);
    FUsedRowsValid = false;
    FUsedColumnsValid = false;
}

void CellStore::SwapRows(int32_t a, int32_t b)
{
    if (a == b || a < 0 || b < 0)
        return;
    EnsureRows(int64_t(std::max(a, b)) + 1);
    std::swap(FOrder[size_t(a)], FOrder[size_t(b)]);
    if (FUsedRowsValid && std::max(a, b) + 1 >= FUsedRows)
        FUsedRowsValid = false;
}

void CellStore::PermuteRows(int32_t top, std::span<const uint32_t> order)
{
    // Row top + i receives old row top + order[i]; order must be a permutation of 0..size-1, or a
    // handle would appear twice. Handles only move, so fill counts stay the same.
    if (order.empty())
        return;
    EnsureRows(int64_t(top) + int64_t(order.size()));
    const std::vector<TRowHandle> old = FOrder.Copy(size_t(top), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        FOrder[size_t(top) + i] = old[order[i]];
    // The used row count is dropped only when the permuted block reaches it.
    if (FUsedRowsValid && FUsedRows > top && int64_t(top) + int64_t(order.size()) >= FUsedRows)
        FUsedRowsValid = false;
}

// ---- Writing -----------------------------------------------------------------------------------

std::string CellStore::TakeValue(TOwnedRow& owned, uint32_t physical)
{
    // Takes a value out, leaving an empty string and uncounting it; an absent or empty value
    // returns empty and leaves the counts alone.
    if (physical >= owned.Values.size() || owned.Values[physical].empty())
        return {};
    std::string value = std::move(owned.Values[physical]);
    owned.Values[physical] = std::string();
    CountCell(physical, -1);
    return value;
}

void CellStore::PutValue(TOwnedRow& owned, uint32_t physical, std::string&& text)
{
    // An empty text beyond the row's width needs no slot.
    if (physical >= owned.Values.size()) {
        if (text.empty())
            return;
        owned.Values.resize(size_t(physical) + 1);
    }
    std::string& slot = owned.Values[physical];
    // Old and new values are counted separately, so replacing "a" with "b" leaves the count
    // unchanged and clearing "a" lowers it by one.
    if (!slot.empty())
        CountCell(physical, -1);
    slot = std::move(text);
    if (!slot.empty())
        CountCell(physical, +1);
}

void CellStore::SetCell(int32_t col, int32_t row, std::string_view text)
{
    if (col < 0 || row < 0)
        return;
    EnsureRows(int64_t(row) + 1);
    GrowColumnExtent(int64_t(col) + 1);
    const TRowHandle h = FOrder[size_t(row)];
    const std::string_view old = ValueAt(h, uint32_t(PhysicalColumn(col)));
    // An unchanged value leaves the row in its packed or patched form.
    if (old == text)
        return;
    // Read before the row is rewritten, because old may view the very string PutValue replaces.
    const bool wasEmpty = old.empty();
    const uint32_t p = WritablePhysical(col);
    TOwnedRow& owned = MakeOwned(row);
    PutValue(owned, p, std::string(text));
    if (!text.empty())
        NoteNonEmpty(col, row);
    else if (!wasEmpty)
        NoteEmptied(col, row);
}

std::string CellStore::TakeCell(int32_t col, int32_t row)
{
    if (row < 0 || size_t(row) >= FOrder.Size())
        return {};
    // An empty cell returns at once, so taking from an empty position never converts its row into
    // an owned row.
    if (ValueAt(FOrder[size_t(row)], uint32_t(PhysicalColumn(col))).empty())
        return {};
    TOwnedRow& owned = MakeOwned(row);
    std::string value = TakeValue(owned, uint32_t(PhysicalColumn(col)));
    NoteEmptied(col, row);
    return value;
}

void CellStore::PutCell(int32_t col, int32_t row, std::string&& text)
{
    // An empty text clears the cell instead, which keeps the counts and used extents right.
    if (text.empty()) {
        (void)TakeCell(col, row);
        return;
    }
    EnsureRows(int64_t(row) + 1);
    GrowColumnExtent(int64_t(col) + 1);
    const uint32_t p = WritablePhysical(col);
    TOwnedRow& owned = MakeOwned(row);
    PutValue(owned, p, std::move(text));
    NoteNonEmpty(col, row);
}

void CellStore::ClearAll()
{
    // Frees every arena chunk, patch chunk and owned row, so any handle or view into the store,
    // undo records included, is invalid afterwards. An empty sheet's used extents are known to be
    // 0, which is why the caches start valid.
    FChunks.clear();
    FChunkPos = nullptr;
    FChunkLeft = 0;
    FArenaBytes = 0;
    FPackedRows = 0;
    FOwned.clear();
    FFreeOwned.clear();
    FPatchChunks.clear();
    FPatchPos = nullptr;
    FPatchLeft = 0;
    FPatchBytes = 0;
    FPatchBytesCompacted = 0;
    FOrder.Clear();
    FColumnExtent = 0;
    FAppendRow = 0;
    FIdentity = true;
    FColumnMap.clear();
    FTailBase = 0;
    FMapped.clear();
    FMappedValid = false;
    FColumnFill.clear();
    FUsedColumns = 0;
    FUsedColumnsValid = true;
    FUsedRows = 0;
    FUsedRowsValid = true;
}

void CellStore::SetStoredExtents(int32_t columns, int32_t rows)
{
    // Sets the extents directly. Rows cut off are uncounted and their owned storage freed, extra
    // rows are added as empty handles, and the append position is clipped to the new row count.
    FColumnExtent = std::max(0, columns);
    rows = std::max(0, rows);
    if (size_t(rows) < FOrder.Size()) {
        for (size_t r = size_t(rows); r < FOrder.Size(); ++r) {
            CountRow(FOrder[r], -1);
            ReleaseRow(FOrder[r]);
        }
        FOrder.Resize(size_t(rows));
        FAppendRow = std::min(FAppendRow, rows);
    } else {
        EnsureRows(rows);
    }
    FUsedColumnsValid = false;
    FUsedRowsValid = false;
}

// ---- Shifting ----------------------------------------------------------------------------------

void CellStore::ShiftRowCellsRight(int32_t row, int32_t left, int32_t width, int32_t end)
{
    // A row with no visible value has nothing to move; row must lie inside the order.
    if (!RowHasMappedValue(FOrder[size_t(row)]))
        return;
    // From the right end down, so that no value lands on one not yet moved.
    for (int64_t c = int64_t(end) - 1; c >= left; --c) {
        std::string value = TakeCell(int32_t(c), row);
        if (!value.empty())
            PutCell(int32_t(c + width), row, std::move(value));
    }
}

void CellStore::ShiftRowCellsLeft(int32_t row, int32_t left, int32_t width)
{
    if (!RowHasMappedValue(FOrder[size_t(row)]))
        return;
    // Clears the width cells starting at left (clipped to the extent), then moves every cell to
    // their right left by width.
    const int64_t end = FColumnExtent;
    for (int64_t c = left; c < std::min<int64_t>(end, int64_t(left) + width); ++c)
        (void)TakeCell(int32_t(c), row);
    for (int64_t c = int64_t(left) + width; c < end; ++c) {
        std::string value = TakeCell(int32_t(c), row);
        if (!value.empty())
            PutCell(int32_t(c - width), row, std::move(value));
    }
}

void CellStore::ShiftCellsRight(const TRect& rect)
{
    // Grows the column extent by the rectangle's width first, so moved cells land inside it, and
    // shifts only the stored rows. A rectangle right of the extent or below the rows does nothing.
    const TRect r = rect.Normalized();
    if (r.Left >= FColumnExtent || size_t(r.Top) >= FOrder.Size())
        return;
    const int32_t width = int32_t(r.Width());
    const int32_t end = FColumnExtent;
    GrowColumnExtent(int64_t(end) + width);
    const int32_t bottom = int32_t(std::min<int64_t>(r.Bottom, int64_t(FOrder.Size()) - 1));
    for (int32_t row = r.Top; row <= bottom; ++row)
        ShiftRowCellsRight(row, r.Left, width, end);
}

void CellStore::ShiftCellsLeft(const TRect& rect)
{
    const TRect r = rect.Normalized();
    if (r.Left >= FColumnExtent || size_t(r.Top) >= FOrder.Size())
        return;
    // The width is clipped to MaxColumns so that it fits an int32.
    const int32_t width = int32_t(std::min<int64_t>(r.Width(), MaxColumns));
    const int32_t bottom = int32_t(std::min<int64_t>(r.Bottom, int64_t(FOrder.Size()) - 1));
    for (int32_t row = r.Top; row <= bottom; ++row)
        ShiftRowCellsLeft(row, r.Left, width);
}

void CellStore::ShiftCellsDown(const TRect& rect)
{
    const TRect r = rect.Normalized();
    const int64_t extent = int64_t(FOrder.Size());
    if (r.Top >= extent)
        return;
    const int64_t height = r.Height();
    // The rows grow by the height, so the limit is checked before anything moves.
    CheckRowCount(extent + height);
    if (r.Left == 0 && r.Right >= FColumnExtent - 1) {
        // Every stored column moves: the same as inserting whole rows, done on handles.
        InsertRows(r.Top, int32_t(height));
        return;
    }
    // Columns are clipped to the extent. Rows are handled from the bottom up, each moving its
    // cells down by height, so no cell lands on one not yet moved.
    const int32_t right = std::min(r.Right, FColumnExtent - 1);
    EnsureRows(extent + height);
    for (int64_t row = extent - 1; row >= r.Top; --row) {
        for (int32_t c = r.Left; c <= right; ++c) {
            std::string value = TakeCell(c, int32_t(row));
            if (!value.empty())
                PutCell(c, int32_t(row + height), std::move(value));
        }
    }
}

void CellStore::ShiftCellsUp(const TRect& rect)
{
    const TRect r = rect.Normalized();
    const int64_t extent = int64_t(FOrder.Size());
    if (r.Top >= extent)
        return;
    const int64_t height = r.Height();
    if (r.Left == 0 && r.Right >= FColumnExtent - 1) {
        // Every stored column moves: take the rows out and keep the extent with empty rows.
        std::vector<TRowHandle> taken = TakeRows(r.Top, int32_t(std::min<int64_t>(height, extent - r.Top)));
        ReleaseRows(taken);
        // TakeRows shortened the order, so empty handles are added at the end to restore its size.
        FOrder.Resize(size_t(extent), 0);
        return;
    }
    // For each column: clear the rectangle's rows, then move every cell below them up by height.
    const int32_t right = std::min(r.Right, FColumnExtent - 1);
    for (int32_t c = r.Left; c <= right; ++c) {
        for (int64_t row = r.Top; row < std::min(extent, r.Top + height); ++row)
            (void)TakeCell(c, int32_t(row));
        for (int64_t row = r.Top + height; row < extent; ++row) {
            std::string value = TakeCell(c, int32_t(row));
            if (!value.empty())
                PutCell(c, int32_t(row - height), std::move(value));
        }
    }
}

void CellStore::PermuteCells(const TRect& rect, std::span<const uint32_t> order)
{
    const TRect r = rect.Normalized();
    // In columns Left..Right (clipped to the extent), row Top + i receives the old value of row
    // Top + order[i]. A column's values are all taken before any is put, so nothing is overwritten
    // before it is read; order must be a permutation, since each taken string is moved out once.
    const int32_t right = std::min(r.Right, FColumnExtent - 1);
    std::vector<std::string> column(order.size());
    for (int32_t c = r.Left; c <= right; ++c) {
        for (size_t i = 0; i < order.size(); ++i)
            column[i] = TakeCell(c, r.Top + int32_t(i));
        for (size_t i = 0; i < order.size(); ++i)
            PutCell(c, r.Top + int32_t(i), std::move(column[order[i]]));
    }
}

// ---- Patched rows ------------------------------------------------------------------------------

uint32_t CellStore::RowWidth(TRowHandle h) const
{
    // A row's width through its chain: the largest position any patch names, plus one (entries
    // ascend, so the last is the largest), or the base's width when that is wider.
    uint32_t width = 0;
    while (IsPatchHandle(h)) {
        const TPatchView patch(h);
        if (patch.Count > 0)
            width = std::max(width, patch.Physical(patch.Count - 1) + 1);
        h = patch.Base;
    }
    if (h == 0)
        return width;
    if (IsOwnedHandle(h))
        return std::max(width, uint32_t(Owned(h).Values.size()));
    return std::max(width, TPackedView(h).Count);
}

char* CellStore::AllocatePatch(size_t bytes)
{
    bytes = (bytes + 1) & ~size_t(1); // patch addresses are even: bit 0 of a base word is a flag
    // FPatchBytes counts every patch allocated since the last compaction, without abandoned chunk
    // ends. Unlike the row arena, no slack is kept, because patches are copied with memcpy of
    // their exact length.
    FPatchBytes += int64_t(bytes);
    if (bytes > ChunkSize / 4) {
        FPatchChunks.emplace_back(bytes);
        return FPatchChunks.back().Data();
    }
    // A new chunk leaves the rest of the old one unused, which is why a run of patches is recorded
    // as several segments.
    if (FPatchLeft < bytes) {
        FPatchChunks.emplace_back(ChunkSize);
        FPatchPos = FPatchChunks.back().Data();
        FPatchLeft = ChunkSize;
    }
    char* p = FPatchPos;
    FPatchPos += bytes;
    FPatchLeft -= bytes;
    return p;
}

CellStore::TRowHandle CellStore::MakePatch(
    TRowHandle old, std::span<const TPatchValue> values, bool& chained, bool flatten)
{
    // Counts the chain's depth down to its root, the first handle that is not a patch (packed,
    // owned or 0).
    int depth = 0;
    TRowHandle root = old;
    while (IsPatchHandle(root)) {
        ++depth;
        root = TPatchView(root).Base;
    }
    // A new patch chains onto old only while the chain is shallower than MaxPatchDepth, old is not
    // owned (an owned row has no block to point at) and flattening was not asked for. Otherwise
    // the new patch holds the merged values over the root.
    chained = !flatten && !IsOwnedHandle(old) && depth < MaxPatchDepth;
    std::vector<TPatchValue> merged;
    if (!chained) {
        // Flattened: every value that differs from the root (an owned row has no root: all of
        // them), then the new values over them.
        if (IsOwnedHandle(old)) {
            const std::vector<std::string>& owned = Owned(old).Values;
            for (size_t p = 0; p < owned.size(); ++p)
                if (!owned[p].empty())
                    merged.push_back({ uint32_t(p), owned[p] });
            root = 0;
        } else {
            // Collects every position any patch in the chain names, empty entries included,
            // because an empty entry hides a root value and must survive flattening. Duplicates
            // from deeper patches are removed after sorting, and each position takes its current
            // value through ValueAt.
            for (TRowHandle h = old; IsPatchHandle(h);) {
                const TPatchView patch(h);
                for (uint32_t i = 0; i < patch.Count; ++i)
                    merged.push_back({ patch.Physical(i), {} });
                h = patch.Base;
            }
            std::sort(merged.begin(), merged.end(),
                [](const TPatchValue& a, const TPatchValue& b) { return a.Physical < b.Physical; });
            merged.erase(std::unique(merged.begin(), merged.end(),
                             [](const TPatchValue& a, const TPatchValue& b) { return a.Physical == b.Physical; }),
                merged.end());
            for (TPatchValue& v : merged)
                v.Text = ValueAt(old, v.Physical);
        }
        std::vector<TPatchValue> combined;
        combined.reserve(merged.size() + values.size());
        std::merge(values.begin(), values.end(), merged.begin(), merged.end(), std::back_inserter(combined),
            [](const TPatchValue& a, const TPatchValue& b) { return a.Physical < b.Physical; });
        // std::merge puts a new value before the old one of the same column: keep the first.
        combined.erase(std::unique(combined.begin(), combined.end(),
                           [](const TPatchValue& a, const TPatchValue& b) { return a.Physical == b.Physical; }),
            combined.end());
        merged = std::move(combined);
        // values now views the merged list, whose texts point into the old blocks or the owned
        // row; these stay alive until the copy below.
        values = merged;
    }
    const TRowHandle base = chained ? old : root;

    size_t textLength = 0;
    for (const TPatchValue& v : values)
        textLength += v.Text.size();
    const uint32_t count = uint32_t(values.size());
    // Totals beyond 32 bits cannot be stored in the entries' end offsets.
    if (values.size() > std::numeric_limits<uint32_t>::max() || textLength > std::numeric_limits<uint32_t>::max())
        throw EvtnError(QStringLiteral("A row holds more than 4 GB of text."));
    // Entries are wide when the count, the text length or the largest position exceeds 0xFFFF, so
    // three values at position 70000 make a wide patch. values must be ascending by position,
    // since RowWidth, TPatchView::Find and this test on values.back() rely on it.
    const bool wide
        = count > NarrowLimit || textLength > NarrowLimit || (count > 0 && values.back().Physical > NarrowLimit);
    const size_t entryBytes = wide ? 8 : 4;
    const size_t header = wide ? 12 : 8;
    char* block = AllocatePatch(header + count * entryBytes + textLength);
    const uint64_t address = base & ~PatchTag;
    // The base address must fit bits 1..46 of the first word, or the patch could not point back to
    // it.
    if ((address & ~PatchAddressMask) != 0)
        throw EvtnError(QStringLiteral("A row block lies outside the addresses the sheet can record."));
    // The first word holds the base address, the flag for a base that is itself a patch, and bit 0
    // for wide entries; a narrow count goes into bits 48..63.
    uint64_t word = address | (IsPatchHandle(base) ? PatchBaseIsPatch : 0) | (wide ? 1u : 0u);
    if (wide)
        StoreValue<uint32_t>(block + 8, count);
    else
        word |= uint64_t(count) << 48;
    StoreValue<uint64_t>(block, word);
    char* entries = block + header;
    char* text = entries + count * entryBytes;
    // Entries store cumulative end offsets, as packed rows do; an entry with empty text records
    // that its position was cleared.
    uint32_t end = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const TPatchValue& v = values[i];
        if (!v.Text.empty()) // (an empty view may have no address)
            std::memcpy(text + end, v.Text.data(), v.Text.size());
        end += uint32_t(v.Text.size());
        if (wide) {
            StoreValue<uint32_t>(entries + 8 * size_t(i), v.Physical);
            StoreValue<uint32_t>(entries + 8 * size_t(i) + 4, end);
        } else {
            StoreValue<uint16_t>(entries + 4 * size_t(i), uint16_t(v.Physical));
            StoreValue<uint16_t>(entries + 4 * size_t(i) + 2, uint16_t(end));
        }
    }
    // The patch handle is the block's address carrying the patch tag.
    return reinterpret_cast<TRowHandle>(block) | PatchTag;
}

void CellStore::ExchangeHandle(size_t row, TRowHandle next)
{
    // Replaces a row's handle and keeps FColumnFill right. When one handle is a patch directly
    // over the other, only that patch's entries can differ, so only they are recounted: a patch
    // whose entry empties a non-empty base value counts -1 there, and undoing it counts +1. Any
    // other pair is fully uncounted and recounted.
    const TRowHandle old = FOrder[row];
    // A patch over the other handle differs from it only in its entries.
    auto countEntries = [this](TRowHandle patch, TRowHandle base, int sign) {
        const TPatchView view(patch);
        for (uint32_t i = 0; i < view.Count; ++i) {
            const uint32_t p = view.Physical(i);
            const bool nowEmpty = view.Value(i).empty();
            if (nowEmpty != ValueAt(base, p).empty())
                CountCell(p, nowEmpty ? -sign : sign);
        }
    };
    if (IsPatchHandle(next) && TPatchView(next).Base == old) {
        countEntries(next, old, +1);
    } else if (IsPatchHandle(old) && TPatchView(old).Base == next) {
        countEntries(old, next, -1);
    } else {
        CountRow(old, -1);
        CountRow(next, +1);
    }
    FOrder[row] = next;
    // Used extents may move either way, so both caches are dropped.
    FUsedRowsValid = false;
    FUsedColumnsValid = false;
}

uint32_t CellStore::WritableColumn(int32_t col)
{
    // Maps col to its writable physical column, extending the map as WritablePhysical does.
    return WritablePhysical(col);
}

template <typename F> void CellStore::WalkPatches(const TRowWrites& writes, F visit)
{
    // A write record keeps its patches as address segments and its rows as runs of consecutive
    // rows in write order. The walk pairs the two: each patch's Bytes leads to the next, and
    // reaching a segment's end jumps to the next segment. visit receives the row, the patch handle
    // and the write's index, which is also its index in Olds.
    size_t segment = 0;
    const char* pos = writes.Segments.empty() ? nullptr : writes.Segments[0].first;
    size_t index = 0;
    for (const TRowWrites::TRun& run : writes.Runs) {
        for (int32_t k = 0; k < run.Count; ++k) {
            while (pos == writes.Segments[segment].second)
                pos = writes.Segments[++segment].first;
            const TRowHandle patch = reinterpret_cast<TRowHandle>(pos) | PatchTag;
            visit(run.First + k, patch, index++);
            pos += TPatchView(patch).Bytes();
        }
    }
}

void CellStore::WriteRow(TRowWrites& writes, int32_t row, std::span<const TPatchValue> values)
{
    if (row < 0)
        return;
    // Rows past the order are first added as empty rows.
    EnsureRows(int64_t(row) + 1);
    const TRowHandle old = FOrder[size_t(row)];
    bool chained = false;
    const TRowHandle patch = MakePatch(old, values, chained);
    // Olds is kept only once some write does not chain. While every patch chains onto the handle
    // it replaced, that handle is its base and needs no record; the first write that breaks this
    // fills Olds from the earlier patches' bases, and from then on every write records its old
    // handle.
    if (!chained || !writes.Olds.empty()) {
        if (writes.Olds.empty()) {
            // The rows written so far all chained onto their old handles: those are their bases.
            writes.Olds.reserve(size_t(writes.Rows) + 1);
            WalkPatches(writes, [&](int32_t, TRowHandle p, size_t) { writes.Olds.push_back(TPatchView(p).Base); });
        }
        writes.Olds.push_back(old);
    }
    const char* block = reinterpret_cast<const char*>(patch & ~PatchTag);
    const char* end = block + TPatchView(patch).Bytes();
    // A patch placed right after the previous one extends the last segment; a gap (a new chunk, or
    // patches from other writes in between) starts a new segment.
    if (!writes.Segments.empty() && writes.Segments.back().second == block)
        writes.Segments.back().second = end;
    else
        writes.Segments.emplace_back(block, end);
    // Rows are kept as runs, so writes to rows 4, 5 and 6 make one run {4, 3}. A row that does not
    // follow the last one written clears Ascending, which makes undo work in reverse order.
    if (!writes.Runs.empty()) {
        TRowWrites::TRun& last = writes.Runs.back();
        if (row <= last.First + last.Count - 1)
            writes.Ascending = false;
        if (last.First + last.Count == row) {
            ++last.Count;
        } else {
            writes.Runs.push_back({ row, 1 });
        }
    } else {
        writes.Runs.push_back({ row, 1 });
    }
    ++writes.Rows;
    // The patch goes into the order last, with counts adjusted only for what its entries change.
    ExchangeHandle(size_t(row), patch);
}

void CellStore::UndoRowWrites(TRowWrites& writes)
{
    auto undo = [&](int32_t row, TRowHandle patch, size_t index) {
        // Puts back the handle each write replaced, taken from Olds or, when every write chained,
        // from the patch's base.
        const TRowHandle old = writes.Olds.empty() ? TPatchView(patch).Base : writes.Olds[index];
        const TRowHandle current = FOrder[size_t(row)];
        ExchangeHandle(size_t(row), old);
        // A row rewritten since with the same text (a shift and its undo) belongs to the order.
        if (current != patch)
            ReleaseRow(current);
    };
    // Rows in strictly ascending order were each written once, so walking forward restores them
    // correctly.
    if (writes.Ascending) {
        WalkPatches(writes, undo);
        return;
    }
    // A row written more than once: its writes are taken back last first.
    struct TEntry
    {
        int32_t Row;
        TRowHandle Patch;
    };
    std::vector<TEntry> entries;
    entries.reserve(size_t(writes.Rows));
    WalkPatches(writes, [&](int32_t row, TRowHandle patch, size_t) { entries.push_back({ row, patch }); });
    for (size_t i = entries.size(); i-- > 0;)
        undo(entries[i].Row, entries[i].Patch, i);
}

void CellStore::RedoRowWrites(TRowWrites& writes)
{
    // Puts each patch back. The handle it displaces is recorded in Olds for the next undo or, when
    // there is no Olds list, released unless it is the patch's base.
    WalkPatches(writes, [&](int32_t row, TRowHandle patch, size_t index) {
        EnsureRows(int64_t(row) + 1);
        const TRowHandle current = FOrder[size_t(row)];
        ExchangeHandle(size_t(row), patch);
        if (!writes.Olds.empty())
            writes.Olds[index] = current; // held by the writes until undone or released
        else if (current != TPatchView(patch).Base)
            ReleaseRow(current); // the same text as the base, rewritten since
    });
}

void CellStore::ReleaseRowWrites(TRowWrites& writes, bool applied)
{
    // Applied writes hold the displaced handles, which are no longer in the order, so the owned
    // ones among them are freed. Undone writes gave those handles back to the order, so only the
    // list is dropped. The patches themselves stay in the patch arena until compaction.
    if (applied)
        ReleaseRows(writes.Olds);
    writes.Olds.clear();
}

int64_t CellStore::TRowWrites::MemoryUsage() const
{
    // Counts the record's own containers; the patch blocks are counted in the store's FPatchBytes.
    return int64_t(sizeof(*this) + Runs.capacity() * sizeof(TRun)
        + Segments.capacity() * sizeof(std::pair<const char*, const char*>) + Olds.capacity() * sizeof(TRowHandle));
}

int64_t CellStore::PatchedRowCount() const
{
    // A linear pass over the whole order.
    int64_t count = 0;
    for (size_t row = 0; row < FOrder.Size(); ++row)
        count += IsPatchHandle(FOrder[row]) ? 1 : 0;
    return count;
}

void CellStore::CompactPatches(bool always)
{
    // Rewrites every patched row of the order as one flattened patch over its root in new chunks,
    // then frees the old chunks. Patches reached only from write records are freed with them, so
    // the history must hold none. Unless always is set, it runs only once FPatchBytes reaches
    // twice the last compacted size plus 4 MiB: after compacting to 10 MiB, at 24 MiB.
    if (FPatchChunks.empty())
        return;
    if (!always && FPatchBytes < 2 * FPatchBytesCompacted + CompactSlack)
        return;
    // The old blocks stay readable until every patched row of the order is copied out of them.
    std::vector<TArenaChunk> old = std::move(FPatchChunks);
    FPatchChunks.clear();
    FPatchPos = nullptr;
    FPatchLeft = 0;
    FPatchBytes = 0;
    for (size_t row = 0; row < FOrder.Size(); ++row) {
        const TRowHandle h = FOrder[row];
        if (!IsPatchHandle(h))
            continue;
        bool chained = false;
        FOrder[row] = MakePatch(h, {}, chained, true);
    }
    // The rewritten size becomes the baseline for the next trigger.
    FPatchBytesCompacted = FPatchBytes;
}

uint32_t CellStore::ClearColumn(int32_t col)
{
    // Points col at a new physical column from the tail base and returns the old one, so its
    // values can be restored with ExchangeColumn.
    EnsureMapCovers(col + 1);
    const uint32_t old = FColumnMap[size_t(col)];
    FColumnMap[size_t(col)] = FTailBase++;
    ColumnsChanged();
    return old;
}

uint32_t CellStore::ExchangeColumn(int32_t col, uint32_t physical)
{
    // Maps col to the given physical column and returns the one it replaces.
    EnsureMapCovers(col + 1);
    std::swap(FColumnMap[size_t(col)], physical);
    ColumnsChanged();
    return physical;
}
