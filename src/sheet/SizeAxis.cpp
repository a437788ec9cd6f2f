/*
 * Keeps the size of every index of one sheet axis as runs of equal entries in an implicit treap
 * stored in FNodes. Slot 0 is a shared null node whose aggregates stay zero, and freed slots are
 * reused through FFree. Every range update goes through Rewrite: it splits the tree around the
 * range, flattens the covered runs into a vector, lets a transform change them, joins them with
 * the neighbouring runs and rebuilds that part with Build before merging the pieces back. Lookups
 * walk down from FRoot using the subtree aggregates that Update recomputes from a node's children,
 * so every structural change must call Update bottom-up.
 */
#include "sheet/SizeAxis.h"

#include <algorithm>
#include <utility>

TSizeAxis::TSizeAxis(int32_t defaultSize)
    : FDefaultSize(std::clamp(defaultSize, 1, MaxSize))
{
    // The one element is the null node, slot 0, which Left, Right and FRoot use to mean the empty
    // tree.
    FNodes.resize(1);
}

void TSizeAxis::SetDefaultSize(int32_t size)
{
    // The aggregates keep the default entries apart, so nothing else changes.
    FDefaultSize = std::clamp(size, 1, MaxSize);
}

int64_t TSizeAxis::Length() const
{
    // An empty axis has FRoot 0, whose null node reports a count of 0.
    return FNodes[size_t(FRoot)].SubCount;
}

int64_t TSizeAxis::RunCount() const
{
    return FNodes[size_t(FRoot)].SubNodes;
}

void TSizeAxis::Clear()
{
    // Only a fresh null node is kept; FRandom is not reset, so later priorities differ from those
    // of a newly built axis.
    FNodes.assign(1, TNode {});
    FFree.clear();
    FRoot = 0;
}

int32_t TSizeAxis::NewNode(const TRun& run)
{
    int32_t index;
    if (!FFree.empty()) {
        index = FFree.back();
        FFree.pop_back();
    } else {
        // emplace_back may reallocate FNodes, so no TNode reference may be held across NewNode;
        // Split takes its references only after calling it.
        index = int32_t(FNodes.size());
        FNodes.emplace_back();
    }
    TNode& node = FNodes[size_t(index)];
    node = TNode {};
    node.Priority = uint32_t(FRandom());
    node.Size = run.Size;
    node.Saved = run.Saved;
    node.Count = run.Count;
    // Both children are null, so Update sets the aggregates from this run alone.
    Update(index);
    return index;
}

void TSizeAxis::FreeNode(int32_t node)
{
    FFree.push_back(node);
}

int64_t TSizeAxis::Pixels(int32_t node) const
{
    const TNode& n = FNodes[size_t(node)];
    // Pixels of default entries are counted rather than stored, so SetDefaultSize changes every
    // total without touching the tree.
    return n.SubPixels + n.SubDefault * FDefaultSize;
}

void TSizeAxis::Update(int32_t index)
{
    // The null node is never updated, so its aggregates stay zero and nodes can read them as an
    // empty child.
    if (index == 0)
        return;
    TNode& n = FNodes[size_t(index)];
    const TNode& l = FNodes[size_t(n.Left)];
    const TNode& r = FNodes[size_t(n.Right)];
    n.SubCount = l.SubCount + r.SubCount + n.Count;
    n.SubNodes = l.SubNodes + r.SubNodes + 1;
    n.SubDefault = l.SubDefault + r.SubDefault + (n.Size == UseDefault ? n.Count : 0);
    n.SubPixels = l.SubPixels + r.SubPixels + (n.Size == UseDefault ? 0 : n.Count * n.Size);
}

int32_t TSizeAxis::Merge(int32_t a, int32_t b)
{
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    // Max-heap on Priority: the higher root stays on top and the other tree merges into its near
    // side. On a tie the left tree's root wins, which matches Build, where an equal priority
    // becomes a right child.
    if (FNodes[size_t(a)].Priority >= FNodes[size_t(b)].Priority) {
        const int32_t merged = Merge(FNodes[size_t(a)].Right, b);
        FNodes[size_t(a)].Right = merged;
        Update(a);
        return a;
    }
    const int32_t merged = Merge(a, FNodes[size_t(b)].Left);
    FNodes[size_t(b)].Left = merged;
    Update(b);
    return b;
}

void TSizeAxis::Split(int32_t node, int64_t count, int32_t& left, int32_t& right)
{
    if (node == 0) {
        left = right = 0;
        return;
    }
    const int64_t leftCount = FNodes[size_t(FNodes[size_t(node)].Left)].SubCount;
    const int64_t runCount = FNodes[size_t(node)].Count;
    // The cut is at or before the end of the left subtree, so this node and its right side go to
    // the right half.
    if (count <= leftCount) {
        int32_t l, r;
        Split(FNodes[size_t(node)].Left, count, l, r);
        FNodes[size_t(node)].Left = r;
        Update(node);
        left = l;
        right = node;
    } else if (count >= leftCount + runCount) {
        int32_t l, r;
        Split(FNodes[size_t(node)].Right, count - leftCount - runCount, l, r);
        FNodes[size_t(node)].Right = l;
        Update(node);
        left = node;
        right = r;
    } else {
        // The cut falls inside this run: the second part becomes a node of the same priority
        // that takes over the right subtree, so both halves stay valid heaps.
        const int64_t cut = count - leftCount;
        // Example: with leftCount 4 and a run of 6, a split at count 7 keeps cut 3 entries here
        // and gives the other 3 to the new node.
        const TRun tail { runCount - cut, FNodes[size_t(node)].Size, FNodes[size_t(node)].Saved };
        const int32_t second = NewNode(tail);
        TNode& first = FNodes[size_t(node)];
        TNode& secondNode = FNodes[size_t(second)];
        secondNode.Priority = first.Priority;
        secondNode.Right = first.Right;
        first.Right = 0;
        first.Count = cut;
        Update(node);
        Update(second);
        left = node;
        right = second;
    }
}

void TSizeAxis::Flatten(int32_t node, std::vector<TRun>& out)
{
    if (node == 0)
        return;
    // Copied by value, and freed only after its children, so each slot of the subtree goes back to
    // FFree once.
    const TNode n = FNodes[size_t(node)];
    Flatten(n.Left, out);
    out.push_back(TRun { n.Count, n.Size, n.Saved });
    Flatten(n.Right, out);
    FreeNode(node);
}

void TSizeAxis::CollectRange(int32_t node, int64_t base, int64_t first, int64_t end, std::vector<TRun>& out) const
{
    // In-order over the runs that meet [first, end), pruning the rest: O(log n + runs found).
    if (node == 0)
        return;
    const TNode& n = FNodes[size_t(node)];
    // base is the index of the subtree's first entry, so runStart is the first index of this run.
    const int64_t runStart = base + FNodes[size_t(n.Left)].SubCount;
    const int64_t runEnd = runStart + n.Count;
    if (first < runStart)
        CollectRange(n.Left, base, first, end, out);
    // The run is clipped to the range, so only the entries inside [first, end) are reported.
    const int64_t lo = std::max(runStart, first);
    const int64_t hi = std::min(runEnd, end);
    if (hi > lo)
        out.push_back(TRun { hi - lo, n.Size, n.Saved });
    if (end > runEnd)
        CollectRange(n.Right, runEnd, first, end, out);
}

int32_t TSizeAxis::Build(const std::vector<TRun>& runs)
{
    // Cartesian tree over the runs in order, by their random priorities: linear time.
    std::vector<int32_t> stack;
    for (const TRun& run : runs) {
        const int32_t node = NewNode(run);
        int32_t last = 0;
        // Nodes of lower priority are popped and become the new node's left subtree. The entry
        // left on top takes the new node as its right child, and the bottom of the stack ends up
        // as the root.
        while (!stack.empty() && FNodes[size_t(stack.back())].Priority < FNodes[size_t(node)].Priority) {
            last = stack.back();
            stack.pop_back();
        }
        FNodes[size_t(node)].Left = last;
        if (!stack.empty())
            FNodes[size_t(stack.back())].Right = node;
        stack.push_back(node);
    }
    if (stack.empty())
        return 0;
    // Aggregates bottom-up (post-order without recursion).
    std::vector<std::pair<int32_t, bool>> work { { stack.front(), false } };
    while (!work.empty()) {
        auto [node, visited] = work.back();
        work.pop_back();
        if (visited) {
            Update(node);
            continue;
        }
        work.push_back({ node, true });
        if (FNodes[size_t(node)].Left != 0)
            work.push_back({ FNodes[size_t(node)].Left, false });
        if (FNodes[size_t(node)].Right != 0)
            work.push_back({ FNodes[size_t(node)].Right, false });
    }
    return stack.front();
}

void TSizeAxis::EnsureLength(int64_t length)
{
    const int64_t current = Length();
    // The padding is a single default run appended at the end; Rewrite needs it so that both
    // Splits cut at real positions.
    if (length > current)
        FRoot = Merge(FRoot, NewNode(TRun { length - current, UseDefault, UseDefault }));
}

template <typename F> void TSizeAxis::Rewrite(int64_t first, int64_t count, F transform)
{
    EnsureLength(first + count);
    int32_t a, bc, b, c;
    // a holds [0, first), b the range and c everything after it.
    Split(FRoot, first, a, bc);
    Split(bc, count, b, c);

    std::vector<TRun> runs;
    Flatten(b, runs);
    transform(runs);

    // Take the neighbouring runs in so that equal runs across the ends merge.
    std::vector<TRun> merged;
    // The last run of a is split off whole and flattened ahead of the new runs, so it can merge
    // with the first of them.
    if (a != 0) {
        int32_t last = a;
        while (FNodes[size_t(last)].Right != 0)
            last = FNodes[size_t(last)].Right;
        int32_t rest, tail;
        Split(a, Length(a) - FNodes[size_t(last)].Count, rest, tail);
        a = rest;
        Flatten(tail, merged);
    }
    for (const TRun& run : runs)
        merged.push_back(run);
    if (c != 0) {
        int32_t firstNode = c;
        while (FNodes[size_t(firstNode)].Left != 0)
            firstNode = FNodes[size_t(firstNode)].Left;
        int32_t head, rest;
        Split(c, FNodes[size_t(firstNode)].Count, head, rest);
        c = rest;
        Flatten(head, merged);
    }
    // Example: with runs [5 default][3 of size 20], SetSize(4, 2, 20) gives a = 4 default, b = 1
    // default + 1 of size 20 and c = 2 of size 20. The merged list is [4
    // default][1×20][1×20][2×20], and compacting it gives [4 default][4×20].
    std::vector<TRun> compact;
    compact.reserve(merged.size());
    for (const TRun& run : merged) {
        // Runs with a zero count, which ReplaceRuns or InsertRuns can pass in, are dropped.
        if (run.Count <= 0)
            continue;
        if (!compact.empty() && compact.back().Size == run.Size && compact.back().Saved == run.Saved)
            compact.back().Count += run.Count;
        else
            compact.push_back(run);
    }
    // Default entries at the very end are implied; dropping them keeps the tree small.
    if (c == 0 && !compact.empty() && compact.back().Size == UseDefault && compact.back().Saved == UseDefault)
        compact.pop_back();
    // Build of an empty list returns 0, so the Merge just joins a and c.
    FRoot = Merge(Merge(a, Build(compact)), c);
}

int64_t TSizeAxis::Length(int32_t node) const
{
    return FNodes[size_t(node)].SubCount;
}

int32_t TSizeAxis::Find(int64_t index, int64_t* runStart) const
{
    int32_t node = FRoot;
    int64_t base = 0;
    // The descent keeps base as the first index of the current subtree. An index at or past
    // Length() falls off the tree and gives 0, so Size checks the range first.
    while (node != 0) {
        const TNode& n = FNodes[size_t(node)];
        const int64_t leftCount = FNodes[size_t(n.Left)].SubCount;
        if (index < base + leftCount) {
            node = n.Left;
        } else if (index < base + leftCount + n.Count) {
            if (runStart)
                *runStart = base + leftCount;
            return node;
        } else {
            base += leftCount + n.Count;
            node = n.Right;
        }
    }
    return 0;
}

int32_t TSizeAxis::Size(int64_t index) const
{
    // Negative indices and indices past the runs get the default size.
    if (index < 0 || index >= Length())
        return FDefaultSize;
    const TNode& n = FNodes[size_t(Find(index, nullptr))];
    return n.Size == UseDefault ? FDefaultSize : n.Size;
}

int64_t TSizeAxis::Offset(int64_t index) const
{
    if (index <= 0)
        return 0;
    const int64_t length = Length();
    // Each index past the runs adds the default size: with default 20 and 5 indices totalling 50
    // pixels, Offset(7) = 50 + 2 * 20 = 90.
    if (index >= length)
        return Pixels(FRoot) + (index - length) * FDefaultSize;
    int64_t k = index;
    int64_t acc = 0;
    int32_t node = FRoot;
    while (node != 0) {
        const TNode& n = FNodes[size_t(node)];
        const int64_t leftCount = FNodes[size_t(n.Left)].SubCount;
        const int64_t size = n.Size == UseDefault ? FDefaultSize : n.Size;
        if (k < leftCount) {
            node = n.Left;
        } else if (k < leftCount + n.Count) {
            return acc + Pixels(n.Left) + (k - leftCount) * size;
        } else {
            // Moving right adds the pixels of the left subtree and of this whole run, and takes
            // their indices off k.
            acc += Pixels(n.Left) + n.Count * size;
            k -= leftCount + n.Count;
            node = n.Right;
        }
    }
    return acc;
}

int64_t TSizeAxis::IndexAt(int64_t pixel) const
{
    if (pixel < 0)
        return -1;
    const int64_t total = Pixels(FRoot);
    if (pixel >= total)
        return Length() + (pixel - total) / FDefaultSize;
    int64_t p = pixel;
    int64_t base = 0;
    int32_t node = FRoot;
    while (node != 0) {
        const TNode& n = FNodes[size_t(node)];
        const int64_t leftPixels = Pixels(n.Left);
        const int64_t leftCount = FNodes[size_t(n.Left)].SubCount;
        if (p < leftPixels) {
            node = n.Left;
            continue;
        }
        p -= leftPixels;
        const int64_t size = n.Size == UseDefault ? FDefaultSize : n.Size;
        const int64_t runPixels = n.Count * size;
        // A hidden run has zero pixels, so p never falls inside it and it is passed over. This is
        // also why the division only ever sees a size above 0.
        if (p < runPixels)
            return base + leftCount + p / size;
        p -= runPixels;
        base += leftCount + n.Count;
        node = n.Right;
    }
    return base; // not reached: pixel < total
}

int64_t TSizeAxis::NextVisible(int64_t index) const
{
    if (index < 0)
        index = 0;
    // A hidden index has the same offset as the next visible one, so IndexAt lands on that one. If
    // every later run is hidden, the result is Length().
    return IndexAt(Offset(index));
}

void TSizeAxis::SetSize(int64_t first, int64_t count, int32_t size)
{
    if (count <= 0 || first < 0)
        return;
    // Any other value is clamped to 0..MaxSize, so a negative size hides. Clearing Saved means
    // that showing a size set to 0 gives the default size.
    const int32_t value = size == UseDefault ? UseDefault : std::clamp(size, 0, MaxSize);
    Rewrite(first, count, [value](std::vector<TRun>& runs) {
        for (TRun& run : runs) {
            run.Size = value;
            run.Saved = UseDefault;
        }
    });
}

void TSizeAxis::Hide(int64_t first, int64_t count)
{
    if (count <= 0 || first < 0)
        return;
    Rewrite(first, count, [](std::vector<TRun>& runs) {
        for (TRun& run : runs) {
            // Runs that are already hidden keep their Saved size.
            if (run.Size != 0) {
                run.Saved = run.Size;
                run.Size = 0;
            }
        }
    });
}

void TSizeAxis::Show(int64_t first, int64_t count)
{
    if (count <= 0 || first < 0)
        return;
    // Only the hidden part of the range needs work; past Length() nothing is hidden.
    const int64_t end = std::min(first + count, Length());
    if (end <= first)
        return;
    Rewrite(first, end - first, [](std::vector<TRun>& runs) {
        for (TRun& run : runs) {
            if (run.Size == 0) {
                run.Size = run.Saved;
                run.Saved = UseDefault;
            }
        }
    });
}

void TSizeAxis::Insert(int64_t first, int64_t count)
{
    // Past Length() every index already has the default size, so there is nothing to shift. A
    // Rewrite of count 0 splits at first and places the new run between the halves.
    if (count <= 0 || first < 0 || first >= Length())
        return;
    Rewrite(first, 0, [count](std::vector<TRun>& runs) { runs.push_back(TRun { count, UseDefault, UseDefault }); });
}

std::vector<TSizeAxis::TRun> TSizeAxis::Remove(int64_t first, int64_t count)
{
    std::vector<TRun> removed;
    if (count <= 0 || first < 0)
        return removed;
    // taken is the part of the range that lies inside the runs. The part past Length() is reported
    // as one default run, so the counts returned add up to count.
    const int64_t taken = std::clamp<int64_t>(Length() - first, 0, count);
    if (taken > 0) {
        // Emptying the runs deletes the range, and merging with c shifts the later entries back.
        Rewrite(first, taken, [&removed](std::vector<TRun>& runs) {
            removed = std::move(runs);
            runs.clear();
        });
    }
    if (taken < count)
        removed.push_back(TRun { count - taken, UseDefault, UseDefault });
    return removed;
}

std::vector<TSizeAxis::TRun> TSizeAxis::ExtractRuns(int64_t first, int64_t count) const
{
    std::vector<TRun> out;
    if (count <= 0 || first < 0)
        return out;
    const int64_t end = first + count;
    const int64_t length = Length();
    if (first < length)
        CollectRange(FRoot, 0, first, end, out);
    // The part of the range past Length() is added as a default run, so the counts returned add up
    // to count.
    const int64_t covered = std::clamp<int64_t>(length - first, 0, count);
    if (covered < count)
        out.push_back(TRun { count - covered, UseDefault, UseDefault });
    return out;
}

void TSizeAxis::ReplaceRuns(int64_t first, int64_t count, const std::vector<TRun>& runs)
{
    if (first < 0 || count < 0)
        return;
    // If the runs cover a different count than count, the later indices shift by the difference.
    Rewrite(first, count, [&runs](std::vector<TRun>& current) { current = runs; });
}

void TSizeAxis::InsertRuns(int64_t first, const std::vector<TRun>& runs)
{
    if (first < 0)
        return;
    // Runs that are all default only need room made, which Insert does, and past Length() they
    // change nothing.
    const bool allDefault = std::all_of(
        runs.begin(), runs.end(), [](const TRun& r) { return r.Size == UseDefault && r.Saved == UseDefault; });
    if (allDefault && first >= Length())
        return;
    if (allDefault) {
        int64_t count = 0;
        for (const TRun& r : runs)
            count += r.Count;
        Insert(first, count);
        return;
    }
    // When first is past Length(), EnsureLength inside Rewrite pads with defaults, so the runs
    // land at first.
    Rewrite(first, 0, [&runs](std::vector<TRun>& current) { current = runs; });
}
