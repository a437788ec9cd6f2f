// CellStore file spans after a save: setting them, and moving every span to a new file at once so
// that no row can keep pointing into a file that was replaced.

#include "sheet/CellStore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TSpan = CellStore::TFileSpan;

void AppendRows(CellStore& store, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string value = "r" + std::to_string(i);
        const std::vector<std::string_view> values { value };
        store.AppendPackedRow(values, int64_t(i) * 10, 10);
    }
}

TEST(FileSpan, SetOutsideARebaseReplacesTheSpan)
{
    CellStore store;
    AppendRows(store, 2);
    store.SetRowFileSpan(1, TSpan { 500, 7 });
    EXPECT_EQ(store.RowFileSpan(1), (TSpan { 500, 7 }));
    EXPECT_EQ(store.RowFileSpan(0), (TSpan { 0, 10 }));
}

TEST(FileSpan, SpansThatDoNotFitAreUnknown)
{
    struct TCase
    {
        TSpan Span;
        bool Known;
    };
    const TCase cases[] = {
        { TSpan { (int64_t(1) << 40) - 1, 1 }, true },
        { TSpan { int64_t(1) << 40, 1 }, false },
        { TSpan { 0, 0xFFFFFFFEll }, true },
        { TSpan { 0, 0xFFFFFFFFll }, false },
        { TSpan { -1, 4 }, false },
        { TSpan { 0, -1 }, false },
    };
    for (const TCase& c : cases) {
        CellStore store;
        AppendRows(store, 1);
        store.SetRowFileSpan(0, c.Span);
        EXPECT_EQ(store.RowFileSpan(0).has_value(), c.Known) << c.Span.Offset << " " << c.Span.Length;
        if (c.Known) {
            EXPECT_EQ(store.RowFileSpan(0), c.Span);
        }
    }
    // A load of a file beyond 1 TB keeps rows, without spans there.
    CellStore store;
    const std::vector<std::string_view> values { "x" };
    store.AppendPackedRow(values, int64_t(1) << 41, 3);
    EXPECT_FALSE(store.RowFileSpan(0).has_value());
}

TEST(FileSpan, OwnedAndEmptyRowsHaveNoSpanToSet)
{
    CellStore store;
    AppendRows(store, 1);
    store.SetCell(0, 0, "edited");
    store.SetCell(0, 2, "new");
    store.SetRowFileSpan(0, TSpan { 1, 2 });
    store.SetRowFileSpan(1, TSpan { 1, 2 });
    store.SetRowFileSpan(2, TSpan { 1, 2 });
    store.SetRowFileSpan(99, TSpan { 1, 2 });
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_FALSE(store.RowFileSpan(row).has_value()) << row;
    EXPECT_EQ(store.Cell(0, 0), "edited");
}

TEST(FileSpan, RebaseKeepsOnlyTheSpansSetDuringIt)
{
    CellStore store;
    AppendRows(store, 4);
    store.BeginFileSpanRebase();
    // Until a row is set, it still answers with its old span (the writer moves spans by offset).
    EXPECT_EQ(store.RowFileSpan(2), (TSpan { 20, 10 }));
    store.SetRowFileSpan(0, TSpan { 3, 10 });
    store.SetRowFileSpan(2, TSpan { store.RowFileSpan(2)->Offset - 7, 12 });
    EXPECT_FALSE(store.RowFileSpan(0).has_value()); // set for the new file, not yet in force
    store.EndFileSpanRebase();
    EXPECT_EQ(store.RowFileSpan(0), (TSpan { 3, 10 }));
    EXPECT_FALSE(store.RowFileSpan(1).has_value());
    EXPECT_EQ(store.RowFileSpan(2), (TSpan { 13, 12 }));
    EXPECT_FALSE(store.RowFileSpan(3).has_value());
    EXPECT_EQ(store.Cell(0, 3), "r3");
}

TEST(FileSpan, RowsHeldOutsideTheOrderLoseTheirSpans)
{
    CellStore store;
    AppendRows(store, 3);
    // A deleted row waits in the undo history while the file is saved.
    const std::vector<CellStore::TRowHandle> taken = store.TakeRows(1, 1);
    store.BeginFileSpanRebase();
    store.SetRowFileSpan(0, TSpan { 0, 10 });
    store.SetRowFileSpan(1, TSpan { 10, 10 });
    store.EndFileSpanRebase();
    store.PutRows(1, taken);
    EXPECT_EQ(store.Cell(0, 1), "r1");
    EXPECT_TRUE(store.IsRowPacked(1));
    EXPECT_FALSE(store.RowFileSpan(1).has_value());
    EXPECT_EQ(store.RowFileSpan(2), (TSpan { 10, 10 }));

    // Many saves later the row is still unknown, and rows set in each save stay known.
    for (int save = 0; save < 1000; ++save) {
        store.BeginFileSpanRebase();
        store.SetRowFileSpan(0, TSpan { save, 10 });
        store.EndFileSpanRebase();
    }
    EXPECT_FALSE(store.RowFileSpan(1).has_value());
    EXPECT_EQ(store.RowFileSpan(0), (TSpan { 999, 10 }));
}

TEST(FileSpan, RowsAppendedAfterARebaseGetSpans)
{
    CellStore store;
    AppendRows(store, 1);
    store.BeginFileSpanRebase();
    store.EndFileSpanRebase();
    const std::vector<std::string_view> values { "late" };
    store.AppendPackedRow(values, 40, 6);
    EXPECT_FALSE(store.RowFileSpan(0).has_value());
    EXPECT_EQ(store.RowFileSpan(1), (TSpan { 40, 6 }));
}

} // namespace

namespace {

TEST(FileSpan, BulkPassesAgreeWithTheRowByRowOnes)
{
    CellStore store;
    AppendRows(store, 40);
    store.SetCell(0, 3, "owned");
    store.InsertRows(7, 2);
    store.SetRowFileSpan(20, TSpan { 5, 0xFFFFFFFFll }); // unknown from here on
    std::vector<TSpan> spans(50);
    store.RowFileSpans(0, spans);
    for (int32_t row = 0; row < 50; ++row) {
        const std::optional<TSpan> one = store.RowFileSpan(row);
        EXPECT_EQ(spans[size_t(row)], one.value_or(TSpan { -1, 0 })) << row;
    }
    EXPECT_EQ(spans[10], (TSpan { 80, 10 })); // row 8 of the file, after the two inserted rows

    store.BeginFileSpanRebase();
    store.MoveRowFileSpans(0, 50, 1000);
    store.EndFileSpanRebase();
    for (int32_t row = 0; row < 50; ++row) {
        const TSpan before = spans[size_t(row)];
        const std::optional<TSpan> after = store.RowFileSpan(row);
        ASSERT_EQ(after.has_value(), before.Offset >= 0) << row;
        if (after) {
            EXPECT_EQ(*after, (TSpan { before.Offset + 1000, before.Length })) << row;
        }
    }
}

} // namespace

namespace {

TEST(FileSpan, CancelledRebaseRestoresTheMovedRowsOnly)
{
    CellStore store;
    AppendRows(store, 5);
    store.BeginFileSpanRebase();
    store.SetRowFileSpan(2, TSpan { store.RowFileSpan(2)->Offset + 100, 12 }); // grew by a line ending
    store.MoveRowFileSpans(0, 2, 100);
    store.SetRowFileSpan(3, TSpan { 7, 7 }); // formatted: its old span is gone
    store.RestoreRowFileSpans(0, 3, 100, 2);
    store.CancelFileSpanRebase();
    EXPECT_EQ(store.RowFileSpan(0), (TSpan { 0, 10 }));
    EXPECT_EQ(store.RowFileSpan(1), (TSpan { 10, 10 }));
    EXPECT_EQ(store.RowFileSpan(2), (TSpan { 20, 10 }));
    EXPECT_FALSE(store.RowFileSpan(3).has_value());
    EXPECT_EQ(store.RowFileSpan(4), (TSpan { 40, 10 }));

    // The span set for the abandoned file must not come back with a later rebase.
    store.BeginFileSpanRebase();
    store.MoveRowFileSpans(0, 5, 1);
    store.EndFileSpanRebase();
    EXPECT_EQ(store.RowFileSpan(0), (TSpan { 1, 10 }));
    EXPECT_FALSE(store.RowFileSpan(3).has_value());
    EXPECT_EQ(store.RowFileSpan(4), (TSpan { 41, 10 }));
}

} // namespace
