#pragma once

// TSizeAxis: the widths of the columns or the heights of the rows of a sheet.
//
// Design note. Every index has the axis' default size unless something set it, so the axis is
// kept as runs of equal entries ({count, size, size before hiding}) in an implicit treap: each
// node is one run and knows, for its subtree, how many indices it covers, how many of them use the
// default size and how many pixels the others take. Position lookups (size of i, pixel offset of
// i, index at a pixel offset) and range updates (set, hide, show, insert, remove) are O(log n) in
// the number of runs, whatever the number of indices: hiding 1,000 of 10 million rows or finding
// the pixel offset of row 9,999,999 touches a handful of nodes. Indices beyond the runs (past
// Length()) have the default size. A range update flattens only the runs it covers and merges
// equal neighbours, so the tree stays as small as the pattern of sizes allows.
//
// Sizes are 16-bit pixel counts; 0 means hidden. Hiding remembers the size an entry had, and
// showing gives it back; an entry set to 0 directly shows with the default size.

#include <cstdint>
#include <random>
#include <vector>

class TSizeAxis
{
public:
    static constexpr int32_t MaxSize = 65535;
    // The size of a run that follows the default size (it changes with SetDefaultSize).
    static constexpr int32_t UseDefault = -1;

    // One run of equal entries, as handed out for undo and given back by ReplaceRuns/InsertRuns.
    struct TRun
    {
        int64_t Count = 0;
        int32_t Size = UseDefault; // UseDefault, 0 (hidden) or 1..MaxSize
        int32_t Saved = UseDefault; // for a hidden run: the size that Show gives back
        friend bool operator==(const TRun&, const TRun&) = default;
    };

    explicit TSizeAxis(int32_t defaultSize);
    TSizeAxis(const TSizeAxis&) = default;
    TSizeAxis& operator=(const TSizeAxis&) = default;

    int32_t DefaultSize() const { return FDefaultSize; }
    // Clamped to 1..MaxSize; entries that follow the default change with it.
    void SetDefaultSize(int32_t size);

    // The number of indices covered by runs; every index at or past it has the default size.
    int64_t Length() const;

    int32_t Size(int64_t index) const;
    bool IsHidden(int64_t index) const { return Size(index) == 0; }
    // The pixel position of the start of index (the sum of the sizes of the indices before it).
    int64_t Offset(int64_t index) const;
    // The index whose span holds pixel p (hidden indices have no span); -1 for p < 0.
    int64_t IndexAt(int64_t pixel) const;
    // The first index at or after `index` that is not hidden.
    int64_t NextVisible(int64_t index) const;

    // Range updates over [first, first + count).
    void SetSize(int64_t first, int64_t count, int32_t size); // size 0 hides; UseDefault resets
    void Hide(int64_t first, int64_t count);
    void Show(int64_t first, int64_t count);
    // Makes room for count default entries at first, shifting the later ones.
    void Insert(int64_t first, int64_t count);
    // Takes out [first, first + count), shifting the later ones back; returns what it took out.
    std::vector<TRun> Remove(int64_t first, int64_t count);

    // Undo support: the runs covering a range, and putting runs back.
    std::vector<TRun> ExtractRuns(int64_t first, int64_t count) const;
    void ReplaceRuns(int64_t first, int64_t count, const std::vector<TRun>& runs);
    void InsertRuns(int64_t first, const std::vector<TRun>& runs);

    // The number of runs kept (tests and memory checks).
    int64_t RunCount() const;
    void Clear();

private:
    struct TNode
    {
        int32_t Left = 0;
        int32_t Right = 0;
        uint32_t Priority = 0;
        int32_t Size = UseDefault;
        int32_t Saved = UseDefault;
        int64_t Count = 0;
        // Subtree aggregates.
        int64_t SubCount = 0;
        int64_t SubDefault = 0; // indices that use the default size
        int64_t SubPixels = 0; // pixels of the indices with a size of their own
        int64_t SubNodes = 0;
    };

    int32_t NewNode(const TRun& run);
    void FreeNode(int32_t node);
    void Update(int32_t node);
    int64_t Pixels(int32_t node) const;
    int32_t Merge(int32_t a, int32_t b);
    // Splits so that the first tree holds the first `count` indices (cutting a run if needed).
    void Split(int32_t node, int64_t count, int32_t& left, int32_t& right);
    void Flatten(int32_t node, std::vector<TRun>& out);
    void CollectRange(int32_t node, int64_t base, int64_t first, int64_t end, std::vector<TRun>& out) const;
    int64_t Length(int32_t node) const;
    int32_t Build(const std::vector<TRun>& runs);
    void EnsureLength(int64_t length);
    // Replaces [first, first + count) by the runs `transform` makes of it, merging equal
    // neighbours across the range's ends.
    template <typename F> void Rewrite(int64_t first, int64_t count, F transform);
    int32_t Find(int64_t index, int64_t* runStart) const;

    int32_t FDefaultSize;
    int32_t FRoot = 0;
    std::vector<TNode> FNodes; // slot 0 is the null node
    std::vector<int32_t> FFree;
    std::minstd_rand FRandom { 20240611u };
};
