/*
 * Each TSheet method that changes cells or sizes follows the same path: it opens an undo step
 * through TAutoStep or TCellWriter, changes the store or a size axis in FData, passes a record
 * from a Make...Record factory to Record, then calls NotifyContent or NotifyLayout. Those two
 * notifications are only flagged while FUpdateCount is above zero, and the outermost EndUpdate
 * sends them once. Where an operation declares both a step and a TUpdateGuard, the guard is
 * destroyed first, so views receive LayoutChanged and ContentChanged before the step closes and
 * HistoryChanged goes out. HistoryChanged is sent only when closing, undoing, redoing or clearing
 * actually changed the history.
 */
#include "sheet/Sheet.h"

#include "sheet/SheetRecords.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

// Opens a step named after the operation when none is open, and closes it on the way out, also
// when the operation throws: one user action is one step.
class TSheet::TAutoStep
{
public:
    // StartUndoStep returns false when a step is already open or recording is suspended. FOpened
    // therefore says whether this scope owns the step, so a nested operation joins the outer step
    // instead of closing it early.
    TAutoStep(TSheet& sheet, const QString& name)
        : FSheet(sheet)
        , FOpened(sheet.StartUndoStep(name))
    {
    }
    ~TAutoStep()
    {
        if (FOpened)
            FSheet.StopUndoStep();
    }
    TAutoStep(const TAutoStep&) = delete;
    TAutoStep& operator=(const TAutoStep&) = delete;

private:
    TSheet& FSheet;
    bool FOpened;
};

namespace {

// Holds a batch update for one scope, so the layout and content signals of a multi-part change go
// out once when the scope ends, including when it ends by an exception.
class TUpdateGuard
{
public:
    explicit TUpdateGuard(TSheet& sheet)
        : FSheet(sheet)
    {
        FSheet.BeginUpdate();
    }
    ~TUpdateGuard() { FSheet.EndUpdate(); }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
    TSheet& FSheet;
};

// A normalized rectangle's height or width arrives as int64 and is clamped into 0..MaxRows so it
// fits int32. For example, a height of 5 stays 5 and a negative value gives 0. Column counts use
// the same MaxRows bound.
int32_t ClampCount(int64_t count)
{
    return int32_t(std::clamp<int64_t>(count, 0, CellStore::MaxRows));
}

// The rectangle's cells inside the stored extents, row by row.
std::vector<std::string> SaveCells(const CellStore& store, const TRect& clipped)
{
    std::vector<std::string> saved;
    if (clipped.IsEmpty())
        return saved;
    // The cells are stored row-major, so cell (col, row) is at index (row - Top) * Width + (col -
    // Left). A rectangle 3 columns wide and 2 rows high reserves 6 entries.
    saved.reserve(size_t(clipped.Width() * clipped.Height()));
    for (int32_t row = clipped.Top; row <= clipped.Bottom; ++row)
        for (int32_t col = clipped.Left; col <= clipped.Right; ++col)
            saved.emplace_back(store.Cell(col, row));
    return saved;
}

} // namespace

TSheet::TSheet(QObject* parent)
    : QObject(parent)
{
}

TSheet::~TSheet()
{
    // The history is cleared against FData while the store still exists, so records that hold row
    // handles into the store can give them up before the store is destroyed.
    FHistory.Clear(FData);
}

// ---- Batch update ------------------------------------------------------------------------------

void TSheet::BeginUpdate()
{
    ++FUpdateCount;
}

void TSheet::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored. With nested updates (Begin, Begin,
    // End, End), the first End only drops the count from 2 to 1, and the second sends the held
    // signals.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount > 0)
        return;
    // The flags are reset before any signal is emitted, so a slot that causes a new notification
    // raises a fresh flag or a direct signal instead of having it cleared afterwards.
    const bool content = std::exchange(FContentPending, false);
    const bool layout = std::exchange(FLayoutPending, false);
    if (layout)
        Q_EMIT LayoutChanged();
    if (content)
        Q_EMIT ContentChanged();
}

void TSheet::NotifyContent()
{
    if (IsUpdating())
        FContentPending = true;
    else
        Q_EMIT ContentChanged();
}

void TSheet::NotifyLayout()
{
    if (IsUpdating())
        FLayoutPending = true;
    else
        Q_EMIT LayoutChanged();
}

// ---- Undo history ------------------------------------------------------------------------------

void TSheet::SuspendUndo()
{
    FHistory.Suspend();
}

void TSheet::ResumeUndo()
{
    FHistory.Resume();
}

bool TSheet::StartUndoStep(const QString& name)
{
    return FHistory.Open(name, FData);
}

void TSheet::StopUndoStep()
{
    if (FHistory.Close(FData))
        Q_EMIT HistoryChanged();
}

void TSheet::ClearHistory()
{
    // This is read before Clear, because afterwards both CanUndo and CanRedo are false and the
    // signal would never be sent.
    const bool hadSteps = FHistory.CanUndo() || FHistory.CanRedo();
    FHistory.Clear(FData);
    // No record holds a row handle now: patch blocks only the order refers to can move.
    FData.Store->CompactPatches();
    if (hadSteps)
        Q_EMIT HistoryChanged();
}

void TSheet::Record(std::unique_ptr<TUndoRecord> record)
{
    FHistory.Add(FData, std::move(record));
}

void TSheet::Undo()
{
    // Closing the open step first makes the changes in progress an undoable step of their own, so
    // Undo reverts them rather than an older step.
    StopUndoStep();
    bool done;
    {
        TUpdateGuard update(*this);
        done = FHistory.Undo(FData);
        if (done) {
            NotifyContent();
            NotifyLayout();
        }
    }
    // HistoryChanged is emitted after the guard ends, so views already hold the restored content
    // and layout when the undo and redo names change.
    if (done)
        Q_EMIT HistoryChanged();
}

void TSheet::Redo()
{
    // Like Undo, this closes the open step first; the content and layout signals go out together
    // when the guard ends, before HistoryChanged.
    StopUndoStep();
    bool done;
    {
        TUpdateGuard update(*this);
        done = FHistory.Redo(FData);
        if (done) {
            NotifyContent();
            NotifyLayout();
        }
    }
    if (done)
        Q_EMIT HistoryChanged();
}

// ---- Cells -------------------------------------------------------------------------------------

void TSheet::InstallStore(std::unique_ptr<CellStore> store)
{
    // The history is cleared while the old store is still in place, because its records and the
    // patch compaction refer to that store. A null argument installs a new empty store.
    ClearHistory();
    FData.Store = store ? std::move(store) : std::make_unique<CellStore>();
    NotifyContent();
}

void TSheet::SetLoadingRows(std::shared_ptr<const TLoadingRows> rows)
{
    // Only the pointer is compared. Passing null when loading rows were shown still emits
    // LoadingRowsArrived, so views drop the partial rows.
    if (rows == FLoadingRows)
        return;
    FLoadingRows = std::move(rows);
    Q_EMIT LoadingRowsArrived();
}

void TSheet::NotifyLoadingRows()
{
    if (FLoadingRows)
        Q_EMIT LoadingRowsArrived();
}

void TSheet::ClearAll()
{
    TAutoStep step(*this, QStringLiteral("Clear all"));
    if (IsRecording()) {
        // The whole old store moves into the record without copying any cells, and undo can put it
        // back as it was.
        std::unique_ptr<CellStore> previous = std::move(FData.Store);
        FData.Store = std::make_unique<CellStore>();
        Record(MakeClearAllRecord(std::move(previous)));
    } else {
        // Not recorded: the history's records would refer to cells that are gone.
        ClearHistory();
        FData.Store->ClearAll();
    }
    NotifyContent();
}

void TSheet::Reserve(int32_t columns, int32_t rows)
{
    FData.Store->Reserve(columns, rows);
}

void TSheet::SetCell(int32_t col, int32_t row, std::string_view text)
{
    if (col < 0 || row < 0)
        return;
    const std::string_view current = FData.Store->Cell(col, row);
    // This comparison runs before a step is opened, so writing a cell's own text opens no step and
    // records nothing.
    if (current == text)
        return;
    TAutoStep step(*this, QStringLiteral("Edit cell"));
    if (IsRecording()) {
        // current views the store's text, which the write below may replace, so both texts are
        // copied before the store changes.
        std::string before(current);
        std::string after(text);
        FData.Store->SetCell(col, row, after);
        Record(MakeCellRecord(col, row, std::move(before), std::move(after)));
    } else {
        FData.Store->SetCell(col, row, text);
    }
    // CellChanged goes out even inside a batch update; the pending flag also makes the outermost
    // EndUpdate send ContentChanged.
    if (IsUpdating())
        FContentPending = true;
    Q_EMIT CellChanged(col, row);
}

// ---- Bulk writes -------------------------------------------------------------------------------

void TSheet::ClearCells(const TRect& rect)
{
    const TRect r = rect.Normalized();
    const CellStore& store = *FData.Store;
    // The rectangle is clipped to the stored extents. For example, columns 2..10 on a store 5
    // columns wide give right = 4. When nothing stored is left, the method returns before any step
    // is opened.
    const int32_t left = std::max(r.Left, 0);
    const int32_t top = std::max(r.Top, 0);
    const int32_t right = std::min(r.Right, store.StoredColumnExtent() - 1);
    const int32_t bottom = std::min(r.Bottom, store.StoredRowExtent() - 1);
    if (left > right || top > bottom)
        return;
    TAutoStep step(*this, QStringLiteral("Clear cells"));
    TUpdateGuard update(*this);
    // A rectangle starting at row 0 and reaching the last stored row clears whole columns. With
    // 100 stored rows, rows 0..150 take this path; rows 1..150 do not.
    if (top == 0 && r.Bottom >= store.StoredRowExtent() - 1) {
        // Whole columns: a fresh physical column each, whatever the number of rows.
        std::vector<std::pair<int32_t, uint32_t>> cleared;
        cleared.reserve(size_t(right - left + 1));
        for (int32_t col = left; col <= right; ++col)
            cleared.emplace_back(col, FData.Store->ClearColumn(col));
        Record(MakeClearColumnsRecord(std::move(cleared)));
        NotifyContent();
        return;
    }
    // A step is already open at this point, so the writer joins it and does not close it. Its
    // ContentChanged is held by the guard.
    TCellWriter writer(*this, QStringLiteral("Clear cells"));
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t col = left; col <= right; ++col)
            writer.Set(col, row, std::string_view());
    writer.Finish();
}

TSheet::TCellWriter::TCellWriter(TSheet& sheet, const QString& stepName)
    : FSheet(sheet)
    , FOpened(sheet.StartUndoStep(stepName))
{
}

TSheet::TCellWriter::~TCellWriter()
{
    // The rows written so far are in the store: they must be recorded, also when the caller
    // stopped by an exception.
    try {
        Finish();
    } catch (...) {
        // If Finish threw before it could close the step this writer opened, the step is still
        // closed here.
        if (FOpened && !FFinished)
            FSheet.StopUndoStep();
    }
}

void TSheet::TCellWriter::Set(int32_t col, int32_t row, std::string_view text)
{
    if (col < 0 || row < 0)
        return;
    // Cells are gathered per row, and moving to another row flushes the previous one. Set(1,0),
    // Set(2,0), Set(1,1) flushes row 0 with two cells when row 1 arrives. FRow starts at -1 and
    // FCells is empty then, so the first flush does nothing.
    if (row != FRow) {
        FlushRow();
        FRow = row;
    }
    FCells.emplace_back(col, text);
}

void TSheet::TCellWriter::FlushRow()
{
    if (FCells.empty())
        return;
    CellStore& store = *FSheet.FData.Store;
    if (FCells.size() > 1) {
        // The last text set for a column wins.
        std::stable_sort(FCells.begin(), FCells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        size_t kept = 0;
        for (size_t i = 0; i < FCells.size(); ++i)
            if (i + 1 == FCells.size() || FCells[i + 1].first != FCells[i].first)
                FCells[kept++] = FCells[i];
        FCells.resize(kept);
    }
    FValues.clear();
    int32_t lastColumn = -1;
    for (const auto& [col, text] : FCells) {
        // Cells that already hold their text are dropped, so a row with no real change adds no
        // patch.
        if (store.Cell(col, FRow) == text)
            continue;
        FValues.push_back({ store.WritableColumn(col), text });
        lastColumn = col;
    }
    FCells.clear();
    if (FValues.empty())
        return;
    // The values are ordered by physical column, which WritableColumn can return in an order that
    // differs from the logical columns.
    if (FValues.size() > 1)
        std::sort(FValues.begin(), FValues.end(),
            [](const CellStore::TPatchValue& a, const CellStore::TPatchValue& b) { return a.Physical < b.Physical; });
    // FCells is sorted by column, so lastColumn is the largest changed column, and the column
    // extent grows to cover it.
    store.Reserve(lastColumn + 1, 0);
    store.WriteRow(FWrites, FRow, FValues);
}

void TSheet::TCellWriter::Finish()
{
    if (FFinished)
        return;
    FlushRow();
    // Finish can be called more than once. FRowsWritten is copied before FWrites is reset, so
    // RowsWritten still reports the count afterwards.
    FFinished = true;
    FRowsWritten = FWrites.Rows;
    if (FWrites.Rows > 0) {
        FSheet.Record(MakeRowWritesRecord(*FSheet.FData.Store, std::move(FWrites)));
        FWrites = CellStore::TRowWrites();
        FSheet.NotifyContent();
    }
    if (FOpened)
        FSheet.StopUndoStep();
}

// ---- Structure ---------------------------------------------------------------------------------

bool TSheet::Reaches(const TRect& r, InsertDeleteMode mode) const
{
    // Whether inserting or deleting at r would change anything: past the stored cells and the
    // sizes set, every row and column is empty and of the default size.
    const CellStore& store = *FData.Store;
    // For example, in rows mode with 100 stored rows and a row axis of length 50, r.Top = 500
    // returns false and the operation does nothing. The shift modes need the corner inside both
    // stored extents.
    switch (mode) {
    case idmRows:
        return r.Top < store.StoredRowExtent() || r.Top < FData.Rows.Length();
    case idmColumns:
        return r.Left < store.StoredColumnExtent() || r.Left < FData.Columns.Length();
    default:
        return r.Top < store.StoredRowExtent() && r.Left < store.StoredColumnExtent();
    }
}

void TSheet::InsertCells(const TRect& rect, InsertDeleteMode mode)
{
    const TRect r = rect.Normalized();
    if (!Reaches(r, mode))
        return;
    TAutoStep step(*this, QStringLiteral("Insert cells"));
    TUpdateGuard update(*this);
    CellStore& store = *FData.Store;
    switch (mode) {
    case idmRows: {
        const int32_t count = ClampCount(r.Height());
        store.InsertRows(r.Top, count);
        // The sizes are inserted at the same index and count as the cells, so the existing heights
        // move down together with their rows.
        FData.Rows.Insert(r.Top, count);
        Record(MakeInsertRowsRecord(r.Top, count));
        NotifyLayout();
        break;
    }
    case idmColumns: {
        const int32_t count = ClampCount(r.Width());
        store.InsertColumns(r.Left, count);
        FData.Columns.Insert(r.Left, count);
        Record(MakeInsertColumnsRecord(r.Left, count));
        NotifyLayout();
        break;
    }
    // The shift modes move only cells inside the store, so no LayoutChanged is sent.
    case idmShiftCol:
        store.ShiftCellsRight(r);
        Record(MakeShiftInsertRecord(r, mode));
        break;
    case idmShiftRow:
        store.ShiftCellsDown(r);
        Record(MakeShiftInsertRecord(r, mode));
        break;
    default:
        // The step and the guard are already alive at this point, so their destructors still end
        // the batch and close the step.
        throw std::invalid_argument("InsertCells: unknown mode");
    }
    NotifyContent();
}

void TSheet::DeleteCells(const TRect& rect, InsertDeleteMode mode)
{
    const TRect r = rect.Normalized();
    if (!Reaches(r, mode))
        return;
    TAutoStep step(*this, QStringLiteral("Delete cells"));
    TUpdateGuard update(*this);
    CellStore& store = *FData.Store;
    switch (mode) {
    case idmRows: {
        const int32_t count = ClampCount(r.Height());
        // The taken row handles and height runs go into the record, so undo can restore the same
        // rows and sizes.
        std::vector<CellStore::TRowHandle> rows = store.TakeRows(r.Top, count);
        std::vector<TSizeAxis::TRun> heights = FData.Rows.Remove(r.Top, count);
        Record(MakeDeleteRowsRecord(store, r.Top, count, std::move(rows), std::move(heights)));
        NotifyLayout();
        break;
    }
    case idmColumns: {
        const int32_t count = ClampCount(r.Width());
        std::vector<uint32_t> physical = store.TakeColumns(r.Left, count);
        std::vector<TSizeAxis::TRun> widths = FData.Columns.Remove(r.Left, count);
        Record(MakeDeleteColumnsRecord(r.Left, count, std::move(physical), std::move(widths)));
        NotifyLayout();
        break;
    }
    case idmShiftCol:
    case idmShiftRow: {
        const int32_t rowExtent = store.StoredRowExtent();
        const int32_t columnExtent = store.StoredColumnExtent();
        if (mode == idmShiftRow && r.Top < rowExtent && r.Left == 0 && r.Right >= columnExtent - 1) {
            // Every stored column shifts up: take whole rows out and pad the end with empty
            // rows, so the extent stays as a cell-by-cell shift would leave it.
            const int32_t count = ClampCount(std::min<int64_t>(r.Height(), int64_t(rowExtent) - r.Top));
            std::vector<CellStore::TRowHandle> rows = store.TakeRows(r.Top, count);
            store.SetStoredExtents(columnExtent, rowExtent);
            Record(MakeShiftUpRowsRecord(store, r.Top, std::move(rows)));
            break;
        }
        TRect clipped { r.Left, r.Top, std::min(r.Right, columnExtent - 1), std::min(r.Bottom, rowExtent - 1) };
        // The cells are copied only while recording, because the shift overwrites them and only
        // the record needs them.
        std::vector<std::string> saved = IsRecording() ? SaveCells(store, clipped) : std::vector<std::string>();
        if (mode == idmShiftCol)
            store.ShiftCellsLeft(r);
        else
            store.ShiftCellsUp(r);
        Record(MakeShiftDeleteRecord(r, mode, clipped, std::move(saved)));
        break;
    }
    default:
        throw std::invalid_argument("DeleteCells: unknown mode");
    }
    NotifyContent();
}

void TSheet::SwapColumns(int32_t a, int32_t b)
{
    // Equal or negative indexes return before a step is opened.
    if (a == b || a < 0 || b < 0)
        return;
    TAutoStep step(*this, QStringLiteral("Move column"));
    FData.Store->SwapColumns(a, b);
    Record(MakeSwapColumnsRecord(a, b));
    NotifyContent();
}

void TSheet::SwapRows(int32_t a, int32_t b)
{
    if (a == b || a < 0 || b < 0)
        return;
    TAutoStep step(*this, QStringLiteral("Move row"));
    FData.Store->SwapRows(a, b);
    Record(MakeSwapRowsRecord(a, b));
    NotifyContent();
}

void TSheet::PermuteRows(const TRect& rect, std::span<const uint32_t> order)
{
    const TRect r = rect.Normalized();
    if (int64_t(order.size()) != r.Height())
        throw std::invalid_argument("PermuteRows: the order does not match the rectangle");
    bool identity = true;
    // An identity order such as {0, 1, 2} returns with no step and no signal.
    for (size_t i = 0; i < order.size() && identity; ++i)
        identity = order[i] == i;
    if (identity)
        return;
    TAutoStep step(*this, QStringLiteral("Sort"));
    CellStore& store = *FData.Store;
    // Whole rows are moved only when the rectangle covers column 0 through the last stored column;
    // any narrower rectangle permutes cell by cell.
    const bool wholeRows = r.Left == 0 && r.Right >= store.StoredColumnExtent() - 1;
    if (wholeRows)
        store.PermuteRows(r.Top, order);
    else
        store.PermuteCells(r, order);
    if (IsRecording())
        Record(MakePermuteRecord(r, std::vector<uint32_t>(order.begin(), order.end()), wholeRows));
    NotifyContent();
}

// ---- Sizes -------------------------------------------------------------------------------------

void TSheet::SetDefaultColumnWidth(int32_t width)
{
    // Default sizes are not recorded and send only LayoutChanged.
    FData.Columns.SetDefaultSize(width);
    NotifyLayout();
}

void TSheet::SetDefaultRowHeight(int32_t height)
{
    FData.Rows.SetDefaultSize(height);
    NotifyLayout();
}

void TSheet::SetSizes(TSizeAxis& axis, bool columns, int64_t first, int64_t count, int32_t size)
{
    if (first < 0 || count <= 0)
        return;
    // A negative size becomes 0 and a size above MaxSize becomes MaxSize. The runs before and
    // after the change are both kept, so undo and redo restore the exact runs.
    const int32_t value = std::clamp(size, 0, TSizeAxis::MaxSize);
    if (IsRecording()) {
        std::vector<TSizeAxis::TRun> before = axis.ExtractRuns(first, count);
        axis.SetSize(first, count, value);
        Record(MakeSizeRecord(columns, first, count, std::move(before), axis.ExtractRuns(first, count)));
    } else {
        axis.SetSize(first, count, value);
    }
    NotifyLayout();
}

void TSheet::SetColumnWidth(int32_t col, int32_t width)
{
    SetSizes(FData.Columns, true, col, 1, width);
}

void TSheet::SetRowHeight(int32_t row, int32_t height)
{
    SetSizes(FData.Rows, false, row, 1, height);
}

void TSheet::HideShow(bool columns, int32_t first, int32_t last, bool hide)
{
    // The bounds are put in order, and the first is raised to 0. For example, first = -3 and last
    // = 2 give first = 0 and count = 3, while a range that is entirely negative returns.
    if (first > last)
        std::swap(first, last);
    first = std::max(0, first);
    if (last < first)
        return;
    const int64_t count = int64_t(last) - first + 1;
    static const QString names[2][2] = { { QStringLiteral("Show rows"), QStringLiteral("Hide rows") },
        { QStringLiteral("Show columns"), QStringLiteral("Hide columns") } };
    // The names table is indexed by [columns][hide]; for example, hiding columns picks "Hide
    // columns".
    TAutoStep step(*this, names[columns ? 1 : 0][hide ? 1 : 0]);
    TSizeAxis& axis = columns ? FData.Columns : FData.Rows;
    std::vector<TSizeAxis::TRun> before;
    if (IsRecording())
        before = axis.ExtractRuns(first, count);
    if (hide)
        axis.Hide(first, count);
    else
        axis.Show(first, count);
    if (IsRecording()) {
        std::vector<TSizeAxis::TRun> after = axis.ExtractRuns(first, count);
        // Hiding rows or columns that are already hidden leaves the runs the same and records
        // nothing, so the step closes empty.
        if (after != before)
            Record(MakeSizeRecord(columns, first, count, std::move(before), std::move(after)));
    }
    NotifyLayout();
}

void TSheet::HideColumns(int32_t first, int32_t last)
{
    HideShow(true, first, last, true);
}

void TSheet::ShowColumns(int32_t first, int32_t last)
{
    HideShow(true, first, last, false);
}

void TSheet::HideRows(int32_t first, int32_t last)
{
    HideShow(false, first, last, true);
}

void TSheet::ShowRows(int32_t first, int32_t last)
{
    HideShow(false, first, last, false);
}

int32_t TSheet::ColumnAt(int64_t x) const
{
    // The axis index is clamped into -1..MaxColumns so it fits int32.
    return int32_t(std::clamp<int64_t>(FData.Columns.IndexAt(x), -1, CellStore::MaxColumns));
}

int32_t TSheet::RowAt(int64_t y) const
{
    return int32_t(std::clamp<int64_t>(FData.Rows.IndexAt(y), -1, CellStore::MaxRows));
}

int64_t TSheet::MemoryUsage() const
{
    return FData.Store->MemoryUsage() + FHistory.MemoryUsage();
}

void TSheet::SetTextEncoding(TTextEncoding encoding)
{
    // Setting the same encoding again sends nothing.
    if (FTextEncoding == encoding)
        return;
    FTextEncoding = encoding;
    NotifyContent();
}
