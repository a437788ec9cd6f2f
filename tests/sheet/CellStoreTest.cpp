// CellStore: packed and owned rows, file spans, extents, used counts, reserve, clear, the column
// map and the row handles.

#include "SheetTestUtil.h"
#include "core/Errors.h"
#include "sheet/RowOrder.h"

#include <gtest/gtest.h>
#include <random>

using namespace SheetTest;

namespace {

// The views point into the caller's strings, so the vector must live at least as long as they are
// used.
std::vector<std::string_view> Views(const std::vector<std::string>& values)
{
    return std::vector<std::string_view>(values.begin(), values.end());
}

// Cell takes (column, row). Columns past a row's values read as "", and the extents follow the
// widest row and the last row.
TEST(CellStore, PackedRowsReadBackTheirValues)
{
    CellStore store;
    const std::vector<std::string> row0 { "alpha", "", "gamma" };
    const std::vector<std::string> row2 { "x" };
    // The last two arguments are the row's file offset and byte length; here the spans follow each
    // other: 0+17 = 17 and 17+2 = 19.
    store.AppendPackedRow(Views(row0), 0, 17);
    store.AppendPackedRow({}, 17, 2); // an empty line keeps its row index
    store.AppendPackedRow(Views(row2), 19, 3);
    EXPECT_EQ(store.Cell(0, 0), "alpha");
    EXPECT_EQ(store.Cell(1, 0), "");
    EXPECT_EQ(store.Cell(2, 0), "gamma");
    EXPECT_EQ(store.Cell(3, 0), "");
    EXPECT_EQ(store.Cell(0, 1), "");
    EXPECT_EQ(store.Cell(0, 2), "x");
    EXPECT_EQ(store.StoredRowExtent(), 3);
    EXPECT_EQ(store.StoredColumnExtent(), 3);
    EXPECT_EQ(store.UsedRowCount(), 3);
    EXPECT_EQ(store.UsedColumnCount(), 3);
    EXPECT_TRUE(store.IsRowEmpty(1));
    EXPECT_EQ(store.RowFileSpan(1), (CellStore::TFileSpan { 17, 2 }));
    EXPECT_EQ(store.RowFileSpan(2), (CellStore::TFileSpan { 19, 3 }));
}

// Offsets per value are 1, 2 or 4 bytes depending on the row's text length.
TEST(CellStore, LongRowsUseWiderOffsets)
{
    // The rows hold 18, 453, 105003 and 7 bytes of text, so they fall below 256, above 255 and
    // above 65535, and the last goes back to a small row.
    CellStore store;
    for (const size_t length : { size_t(10), size_t(300), size_t(70000), size_t(5) }) {
        const std::vector<std::string> row { std::string(length, 'a'), "mid", std::string(length / 2, 'b'), "" };
        // A file offset of -1 gives the row no file span.
        store.AppendPackedRow(Views(row), -1, 0);
        const int32_t r = store.StoredRowExtent() - 1;
        EXPECT_EQ(store.Cell(0, r), row[0]);
        EXPECT_EQ(store.Cell(1, r), "mid");
        EXPECT_EQ(store.Cell(2, r), row[2]);
        EXPECT_EQ(store.Cell(3, r), "");
        EXPECT_FALSE(store.RowFileSpan(r).has_value());
    }
}

// The 40 MiB value is larger than a chunk. A second row is appended afterwards to show that later
// values still land correctly.
TEST(CellStore, AValueLargerThanAChunkGetsItsOwnBlock)
{
    CellStore store;
    const std::string big(40 << 20, 'q');
    const std::vector<std::string> row { "head", big, "tail" };
    store.AppendPackedRow(Views(row), 0, int64_t(big.size()) + 20);
    store.AppendPackedRow(Views(row), 0, 0);
    EXPECT_EQ(store.Cell(1, 0).size(), big.size());
    EXPECT_EQ(store.Cell(2, 1), "tail");
}

// After the write the row's text no longer matches the file, so its span is dropped; the unchanged
// value "a" is carried into the owned row.
TEST(CellStore, WritingMakesARowOwnedAndDropsItsFileSpan)
{
    CellStore store;
    const std::vector<std::string> row { "a", "b" };
    store.AppendPackedRow(Views(row), 100, 4);
    EXPECT_TRUE(store.IsRowPacked(0));
    store.SetCell(1, 0, "B");
    EXPECT_FALSE(store.IsRowPacked(0));
    EXPECT_FALSE(store.RowFileSpan(0).has_value());
    EXPECT_EQ(store.Cell(0, 0), "a");
    EXPECT_EQ(store.Cell(1, 0), "B");
    EXPECT_EQ(store.OwnedRowCount(), 1);
}

// Used counts follow the last non-empty cell, while stored extents only grow: after clearing (4,
// 9), "y" at (1, 2) leaves 2 columns and 3 rows.
TEST(CellStore, UsedCountsShrinkWhenTheLastCellsEmpty)
{
    CellStore store;
    store.SetCell(4, 9, "x");
    store.SetCell(1, 2, "y");
    EXPECT_EQ(store.UsedColumnCount(), 5);
    EXPECT_EQ(store.UsedRowCount(), 10);
    store.SetCell(4, 9, "");
    EXPECT_EQ(store.UsedColumnCount(), 2);
    EXPECT_EQ(store.UsedRowCount(), 3);
    EXPECT_EQ(store.StoredColumnExtent(), 5); // the extent remembers what was written
    EXPECT_EQ(store.StoredRowExtent(), 10);
    store.SetCell(1, 2, "");
    EXPECT_EQ(store.UsedColumnCount(), 0);
    EXPECT_EQ(store.UsedRowCount(), 0);
}

// Reserve(3, 1000) makes the row extent 1000 at once, but appended rows still fill rows 0, 1, … in
// order and are counted by AppendedRowCount.
TEST(CellStore, ReserveFillsInOrderWhenAppending)
{
    CellStore store;
    store.Reserve(3, 1000);
    EXPECT_EQ(store.StoredRowExtent(), 1000);
    const std::vector<std::string> row { "a" };
    store.AppendPackedRow(Views(row), 0, 2);
    store.AppendPackedRow(Views(row), 2, 2);
    EXPECT_EQ(store.Cell(0, 1), "a");
    EXPECT_EQ(store.AppendedRowCount(), 2);
    EXPECT_EQ(store.StoredRowExtent(), 1000);
    EXPECT_EQ(store.UsedRowCount(), 2);
    EXPECT_EQ(store.StoredColumnExtent(), 3);
}

// ClearAll also resets the column map to identity, so nothing from the swap or the write survives.
TEST(CellStore, ClearAllForgetsEverything)
{
    auto store = PackedStore("a,b|c,d");
    store->SwapColumns(0, 1);
    store->SetCell(3, 3, "x");
    store->ClearAll();
    EXPECT_EQ(store->StoredRowExtent(), 0);
    EXPECT_EQ(store->StoredColumnExtent(), 0);
    EXPECT_EQ(store->UsedRowCount(), 0);
    EXPECT_TRUE(store->HasIdentityColumnMap());
    EXPECT_EQ(store->Cell(0, 0), "");
    EXPECT_EQ(store->Cell(3, 3), "");
}

// After swapping columns 0 and 2, row 0 reads c,b,a and row 1 reads f,e,d, yet the rows stay
// packed because only the map changed.
TEST(CellStore, ColumnMapMovesWholeColumnsWithoutTouchingRows)
{
    auto store = PackedStore("a,b,c|d,e,f");
    store->SwapColumns(0, 2);
    EXPECT_FALSE(store->HasIdentityColumnMap());
    EXPECT_TRUE(store->IsRowPacked(0));
    EXPECT_EQ(Split(std::string(store->Cell(0, 0)) + "," + std::string(store->Cell(2, 1)), ','),
        (std::vector<std::string> { "c", "d" }));
    // Inserting two columns at 1 gives c,_,_,b,a in row 0, so "b" moves to column 3.
    store->InsertColumns(1, 2);
    EXPECT_EQ(store->StoredColumnExtent(), 5);
    EXPECT_EQ(store->Cell(1, 0), "");
    EXPECT_EQ(store->Cell(3, 0), "b");
    // Taking columns 0 and 1 leaves _,b,a; putting them back at 0 restores c,_,_,b,a.
    const std::vector<uint32_t> taken = store->TakeColumns(0, 2);
    EXPECT_EQ(store->Cell(0, 0), "");
    EXPECT_EQ(store->Cell(1, 0), "b");
    store->PutColumns(0, taken);
    EXPECT_EQ(store->Cell(0, 0), "c");
    // A write into an inserted column lands in a fresh physical column.
    store->SetCell(1, 1, "new");
    EXPECT_EQ(store->Cell(1, 1), "new");
    EXPECT_EQ(store->Cell(1, 0), "");
    // Five columns are used because "a" in column 4 of row 0 is still there.
    EXPECT_EQ(store->UsedColumnCount(), 5);
}

TEST(CellStore, DeletedColumnsNoLongerCountAsUsed)
{
    // "x" in column 2 of row 1 makes three columns used; once that column is taken, only "a" in
    // row 0 remains.
    auto store = PackedStore("a,,|,,x");
    EXPECT_EQ(store->UsedColumnCount(), 3);
    EXPECT_EQ(store->UsedRowCount(), 2);
    (void)store->TakeColumns(2, 1);
    EXPECT_EQ(store->UsedColumnCount(), 1);
    EXPECT_EQ(store->UsedRowCount(), 1); // row 1 held only the deleted column's value
}

TEST(CellStore, AppendingThroughARearrangedMapStillPutsValuesInOrder)
{
    auto store = PackedStore("a,b");
    store->SwapColumns(0, 1);
    const std::vector<std::string> row { "c", "d" };
    // The appended values go to logical columns 0 and 1 through the swapped map, so they read back
    // in order.
    store->AppendPackedRow(Views(row), 0, 0);
    EXPECT_EQ(store->Cell(0, 1), "c");
    EXPECT_EQ(store->Cell(1, 1), "d");
}

// PermuteRows(1, {2, 0, 1}) takes rows relative to row 1: the new rows 1–3 are the old rows 3, 1
// and 2, giving r0,r3,r1,r2.
TEST(CellStore, RowHandlesMoveRowsWithoutCopying)
{
    auto store = PackedStore("r0|r1|r2|r3");
    const std::string_view before = store->Cell(0, 2);
    const uint32_t order[] = { 2, 0, 1 };
    store->PermuteRows(1, order);
    EXPECT_EQ(Split(std::string(store->Cell(0, 0)) + "," + std::string(store->Cell(0, 1)) + ","
                      + std::string(store->Cell(0, 2)) + "," + std::string(store->Cell(0, 3)),
                  ','),
        (std::vector<std::string> { "r0", "r3", "r1", "r2" }));
    EXPECT_EQ(store->Cell(0, 3).data(), before.data()); // same bytes, only the handle moved
    // Taking rows 1–2 (r3, r1) leaves r0,r2; putting them at 0 gives r3,r1,r0,r2.
    std::vector<CellStore::TRowHandle> taken = store->TakeRows(1, 2);
    EXPECT_EQ(store->StoredRowExtent(), 2);
    EXPECT_EQ(store->Cell(0, 1), "r2");
    store->PutRows(0, taken);
    EXPECT_EQ(store->Cell(0, 0), "r3");
    EXPECT_EQ(store->Cell(0, 3), "r2");
    EXPECT_EQ(store->UsedRowCount(), 4);
}

// Random writes, structural edits and moves against a plain vector-of-vectors model.
TEST(CellStore, RandomEditsMatchAPlainModel)
{
    // Fixed seeds make any failing round and step repeatable.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        auto store = PackedStore("a,b,c|d,e|f||g,h,i,j");
        std::vector<std::vector<std::string>> model = ParseGrid("a,b,c|d,e|f||g,h,i,j");
        // The logical column count of the model; the checks read one column past it.
        int32_t columns = 4;
        auto cell = [&](int32_t c, int32_t r) -> std::string {
            if (r >= int32_t(model.size()) || c >= int32_t(model[size_t(r)].size()))
                return {};
            return model[size_t(r)][size_t(c)];
        };
        auto set = [&](int32_t c, int32_t r, const std::string& v) {
            if (r >= int32_t(model.size()))
                model.resize(size_t(r) + 1);
            if (c >= int32_t(model[size_t(r)].size()))
                model[size_t(r)].resize(size_t(c) + 1);
            model[size_t(r)][size_t(c)] = v;
        };
        for (int step = 0; step < 200; ++step) {
            const int32_t rows = store->StoredRowExtent();
            const int kind = int(random() % 6);
            const int32_t c = int32_t(random() % 6);
            // r can equal rows, so a write may grow the store by one row.
            const int32_t r = int32_t(random() % uint32_t(std::max(rows, 1) + 1));
            if (kind == 0) {
                const std::string v = random() % 3 == 0 ? "" : "v" + std::to_string(step);
                store->SetCell(c, r, v);
                set(c, r, v);
                columns = std::max(columns, c + 1);
            } else if (kind == 1 && c < columns) {
                store->InsertColumns(c, 1);
                for (auto& row : model)
                    if (int32_t(row.size()) > c)
                        row.insert(row.begin() + c, std::string());
                ++columns;
            } else if (kind == 2 && c < columns) {
                (void)store->TakeColumns(c, 1);
                for (auto& row : model)
                    if (int32_t(row.size()) > c)
                        row.erase(row.begin() + c);
                --columns;
            } else if (kind == 3 && c < columns && c + 1 < columns) {
                store->SwapColumns(c, c + 1);
                for (auto& row : model) {
                    row.resize(std::max(row.size(), size_t(c) + 2));
                    std::swap(row[size_t(c)], row[size_t(c) + 1]);
                }
            } else if (kind == 4 && r < rows) {
                // TakeRows removes the row and ReleaseRows frees its storage without putting it
                // back.
                store->ReleaseRows(store->TakeRows(r, 1));
                if (r < int32_t(model.size()))
                    model.erase(model.begin() + r);
            } else if (kind == 5 && r + 1 < rows) {
                store->SwapRows(r, r + 1);
                model.resize(std::max(model.size(), size_t(r) + 2));
                std::swap(model[size_t(r)], model[size_t(r) + 1]);
            }
            // Both Cell and RowValues are checked, one row and one column past the model, so cells
            // beyond it must read "".
            std::vector<std::string_view> rowValues(size_t(columns) + 1);
            for (int32_t rr = 0; rr < int32_t(model.size()) + 1; ++rr) {
                store->RowValues(rr, rowValues);
                for (int32_t cc = 0; cc < columns + 1; ++cc) {
                    ASSERT_EQ(store->Cell(cc, rr), cell(cc, rr)) << "round " << round << " step " << step;
                    ASSERT_EQ(rowValues[size_t(cc)], cell(cc, rr)) << "round " << round << " step " << step;
                }
            }
            // The expected used counts come from the model's last non-empty row and column.
            int32_t usedRows = 0;
            int32_t usedColumns = 0;
            for (int32_t rr = 0; rr < int32_t(model.size()); ++rr)
                for (int32_t cc = 0; cc < int32_t(model[size_t(rr)].size()); ++cc)
                    if (!model[size_t(rr)][size_t(cc)].empty()) {
                        usedRows = std::max(usedRows, rr + 1);
                        usedColumns = std::max(usedColumns, cc + 1);
                    }
            ASSERT_EQ(store->UsedRowCount(), usedRows) << "round " << round << " step " << step;
            ASSERT_EQ(store->UsedColumnCount(), usedColumns) << "round " << round << " step " << step;
        }
    }
}

// The gap buffer under the row order, against a plain vector.
TEST(RowOrder, RandomEditsMatchAVector)
{
    // Every hundredth step inserts or erases up to 3000 handles at once; the other steps use fewer
    // than 20.
    std::mt19937 random(3);
    TRowOrder order;
    std::vector<uint64_t> model;
    uint64_t next = 1;
    for (int step = 0; step < 5000; ++step) {
        const size_t at = model.empty() ? 0 : size_t(random() % (model.size() + 1));
        const size_t count = size_t(random() % (step % 100 == 0 ? 3000 : 20));
        switch (random() % 5) {
        case 0: {
            std::vector<uint64_t> handles(count);
            for (uint64_t& h : handles)
                h = next++;
            order.Insert(at, handles);
            model.insert(model.begin() + std::ptrdiff_t(at), handles.begin(), handles.end());
            break;
        }
        case 1:
            order.Insert(at, count, 0);
            model.insert(model.begin() + std::ptrdiff_t(at), count, 0);
            break;
        case 2: {
            // n is clamped to the handles after at, so Copy and Erase never pass the end.
            const size_t n = std::min(count, model.size() - at);
            EXPECT_EQ(order.Copy(at, n),
                std::vector<uint64_t>(model.begin() + std::ptrdiff_t(at), model.begin() + std::ptrdiff_t(at + n)));
            order.Erase(at, n);
            model.erase(model.begin() + std::ptrdiff_t(at), model.begin() + std::ptrdiff_t(at + n));
            break;
        }
        case 3:
            order.PushBack(next);
            model.push_back(next++);
            break;
        default:
            if (!model.empty()) {
                order[at % model.size()] = next;
                model[at % model.size()] = next++;
            }
            break;
        }
        ASSERT_EQ(order.Size(), model.size());
        // About fifty indices are sampled per step to keep the 5000 steps fast.
        for (size_t i = 0; i < model.size(); i += 1 + model.size() / 50)
            ASSERT_EQ(order[i], model[i]) << "step " << step << " index " << i;
    }
    // Resize(10) keeps the first ten handles, and Clear then leaves the order empty.
    order.Resize(10);
    model.resize(10);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(order[i], model[i]);
    order.Clear();
    EXPECT_TRUE(order.Empty());
}

TEST(CellStore, TooManyRowsIsAClearError)
{
    CellStore store;
    // MaxRows as a row index lies past the last allowed row, so the write throws EvtnError.
    EXPECT_THROW(store.SetCell(0, CellStore::MaxRows, "x"), EvtnError);
}

} // namespace
