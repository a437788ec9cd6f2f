// TSizeAxis against a plain vector model under random operations, and the cases that matter.

#include "sheet/SizeAxis.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// The model: one entry per index up to its length; every index past it has the default size.
class TModel
{
public:
    // Size holds the current size, with UseDefault meaning the axis default. Saved keeps the size
    // a hidden entry had, so Show can bring it back.
    struct TEntry
    {
        int32_t Size = TSizeAxis::UseDefault;
        int32_t Saved = TSizeAxis::UseDefault;
    };
    int32_t Default = 20;
    std::vector<TEntry> Entries;

    // Writing past the end grows the vector with default entries, so every index below i stays at
    // the default size.
    TEntry& At(int64_t i)
    {
        if (i >= int64_t(Entries.size()))
            Entries.resize(size_t(i) + 1);
        return Entries[size_t(i)];
    }
    // Reading past the end gives the default, so the model never has to grow for a query.
    int32_t Size(int64_t i) const
    {
        const TEntry e = i < int64_t(Entries.size()) ? Entries[size_t(i)] : TEntry {};
        return e.Size == TSizeAxis::UseDefault ? Default : e.Size;
    }
    // Sums the size of every index below index: Offset(0) is 0, and Offset(3) with default 20 is
    // 60. This costs O(index), which is fine for a reference model.
    int64_t Offset(int64_t index) const
    {
        int64_t sum = 0;
        for (int64_t i = 0; i < index; ++i)
            sum += Size(i);
        return sum;
    }
};

TEST(SizeAxis, RandomOperationsMatchAVectorModel)
{
    // The fixed seed makes a failing round and step repeatable from the assertion message.
    std::mt19937 random(12345);
    for (int round = 0; round < 30; ++round) {
        TSizeAxis axis(20);
        TModel model;
        for (int step = 0; step < 300; ++step) {
            // first runs 0..119 and count 1..25, so edits reach at most index 143. The checks up
            // to 160 therefore also cover untouched defaults.
            const int64_t first = int64_t(random() % 120);
            const int64_t count = int64_t(random() % 25) + 1;
            switch (random() % 8) {
            case 0: {
                // One size write in four is 0. The model treats 0 like hidden, but it has no saved
                // size, so a later Show restores the default.
                const int32_t size = int32_t(random() % 4 == 0 ? 0 : random() % 90 + 1);
                axis.SetSize(first, count, size);
                for (int64_t i = first; i < first + count; ++i)
                    model.At(i) = { size, TSizeAxis::UseDefault };
                break;
            }
            case 1:
                axis.Hide(first, count);
                for (int64_t i = first; i < first + count; ++i) {
                    auto& e = model.At(i);
                    // Hiding an entry that is already at zero keeps its first saved size. For
                    // example, size 30 hidden twice and then shown gives 30 again.
                    if (e.Size != 0) {
                        e.Saved = e.Size;
                        e.Size = 0;
                    }
                }
                break;
            case 2:
                axis.Show(first, count);
                for (int64_t i = first; i < first + count; ++i) {
                    auto& e = model.At(i);
                    if (e.Size == 0) {
                        e.Size = e.Saved;
                        e.Saved = TSizeAxis::UseDefault;
                    }
                }
                break;
            case 3:
                axis.Insert(first, count);
                // Past the model's end every index is already at the default, so inserting there
                // changes nothing.
                if (first < int64_t(model.Entries.size()))
                    model.Entries.insert(model.Entries.begin() + first, size_t(count), TModel::TEntry {});
                break;
            case 4: {
                const auto removed = axis.Remove(first, count);
                int64_t total = 0;
                for (const auto& run : removed)
                    total += run.Count;
                // The removed runs must account for every removed index, including those beyond
                // any stored run.
                ASSERT_EQ(total, count);
                if (first < int64_t(model.Entries.size()))
                    model.Entries.erase(model.Entries.begin() + first,
                        model.Entries.begin() + std::min<int64_t>(first + count, int64_t(model.Entries.size())));
                if (random() % 2 == 0) { // and put back, as undo does
                    axis.InsertRuns(first, removed);
                    int64_t at = first;
                    for (const auto& run : removed)
                        for (int64_t k = 0; k < run.Count; ++k, ++at) {
                            // Entries put back past the model's end are default-sized anyway, so
                            // they can be skipped.
                            if (at <= int64_t(model.Entries.size()))
                                model.Entries.insert(
                                    model.Entries.begin() + at, TModel::TEntry { run.Size, run.Saved });
                        }
                }
                break;
            }
            case 5: {
                // Extract, overwrite, then replace. This must leave the axis exactly as it was,
                // since the model is not touched.
                const auto before = axis.ExtractRuns(first, count);
                axis.SetSize(first, count, 7);
                axis.ReplaceRuns(first, count, before);
                break;
            }
            case 6:
                // Entries still at UseDefault follow the new default, while explicit sizes and
                // hidden entries do not.
                model.Default = int32_t(random() % 30) + 1;
                axis.SetDefaultSize(model.Default);
                break;
            default:
                break;
            }
            for (int64_t i = 0; i < 160; ++i) {
                ASSERT_EQ(axis.Size(i), model.Size(i)) << "round " << round << " step " << step << " index " << i;
                ASSERT_EQ(axis.Offset(i), model.Offset(i)) << "round " << round << " step " << step << " index " << i;
            }
            // Every position must fall inside the span of the index returned. Hidden indices have
            // no span, so IndexAt must land on a visible one.
            for (int64_t p = 0; p < model.Offset(160); p += 7) {
                const int64_t i = axis.IndexAt(p);
                ASSERT_LE(model.Offset(i), p);
                ASSERT_LT(p, model.Offset(i) + model.Size(i));
            }
        }
    }
}

TEST(SizeAxis, DefaultsReachFarIndicesWithoutRuns)
{
    TSizeAxis axis(21);
    EXPECT_EQ(axis.Offset(10'000'000), 210'000'000);
    // Index 10,000,000 spans 210,000,000 up to 210,000,021, so an offset of 20 into it still
    // belongs to it.
    EXPECT_EQ(axis.IndexAt(210'000'000 + 20), 10'000'000);
    EXPECT_EQ(axis.RunCount(), 0);
    axis.Show(0, 2'000'000'000);
    EXPECT_EQ(axis.RunCount(), 0);
}

TEST(SizeAxis, HiddenIndicesHaveNoSpan)
{
    TSizeAxis axis(10);
    axis.Hide(2, 3);
    EXPECT_TRUE(axis.IsHidden(2));
    EXPECT_TRUE(axis.IsHidden(4));
    EXPECT_FALSE(axis.IsHidden(5));
    // Indices 0 and 1 cover positions 0..19, and indices 2..4 take no space. Position 20 is
    // therefore index 5, and 19 is index 1.
    EXPECT_EQ(axis.IndexAt(20), 5);
    EXPECT_EQ(axis.IndexAt(19), 1);
    EXPECT_EQ(axis.NextVisible(2), 5);
    EXPECT_EQ(axis.NextVisible(1), 1);
}

TEST(SizeAxis, EqualNeighboursMerge)
{
    TSizeAxis axis(10);
    for (int64_t i = 0; i < 1000; i += 2)
        axis.Hide(i, 1);
    // There are 500 hidden runs plus the 499 default gaps between them, so gaps count as runs. The
    // default tail past index 998 does not count.
    EXPECT_EQ(axis.RunCount(), 999);
    axis.Show(0, 1000);
    EXPECT_EQ(axis.RunCount(), 0);
    axis.SetSize(0, 10, 5);
    axis.SetSize(10, 10, 5);
    EXPECT_EQ(axis.RunCount(), 1);
}

TEST(SizeAxis, ManyRowsStayCheapToEdit)
{
    // 10 million rows: hide a thousand near the end, look far down, put them back.
    TSizeAxis axis(21);
    for (int64_t i = 0; i < 1000; ++i)
        axis.SetSize(i * 10'000, 1, 30);
    axis.Hide(9'998'000, 1000);
    // All indices below 9,999,999 are at 21. Each of the 1000 rows at 30 adds 9, and each hidden
    // row takes away 21.
    EXPECT_EQ(axis.Offset(9'999'999), 9'999'999LL * 21 + 1000 * 9 - 1000 * 21);
    axis.Insert(0, 1000);
    EXPECT_EQ(axis.Size(1000), 30);
    const auto removed = axis.Remove(0, 1000);
    EXPECT_EQ(axis.Size(0), 30);
    EXPECT_LT(axis.RunCount(), 3000);
}

} // namespace
