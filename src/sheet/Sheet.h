#pragma once

// TSheet: the sheet of a document — its cells, column widths and row heights, and the undo
// history of the changes made to them. The grid widget, the edit commands, find and replace, the
// print dataset and the load and save workers all work through it.
//
// Conventions:
// - Coordinates are zero-based (col, row); a missing cell reads as an empty text.
// - Every change made while no undo step is open is its own step, named after the operation
//   ("Edit cell", "Insert cells", "Delete cells", "Hide columns", ...); between StartUndoStep and
//   StopUndoStep every change joins the open step. Width and height setters join an open step but
//   never open one: the frame sizes columns after a load, and that is not an edit.
// - Signals: CellChanged for each SetCell; ContentChanged after changes of many cells (insert,
//   delete, moves, sorts, undo, redo, clear, a new store); LayoutChanged after size, hidden-state
//   and structure changes; HistoryChanged whenever the undo or redo list changes. Inside a batch
//   update ContentChanged and LayoutChanged are held back and sent once at the outermost
//   EndUpdate.
// - The main thread owns the sheet. The load worker fills a private CellStore that InstallStore
//   puts in place; the save worker reads Store() while the sheet is held in a batch update.
//   While the load runs, the sheet's readers (Cell and the used counts) see the rows it has read
//   so far through SetLoadingRows; nothing may change the cells meanwhile.

#include "csv/TextEncoding.h"
#include "sheet/CellStore.h"
#include "sheet/LoadingRows.h"
#include "sheet/SheetData.h"
#include "sheet/SheetTypes.h"
#include "sheet/UndoHistory.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class TSheet : public QObject
{
    Q_OBJECT

public:
    explicit TSheet(QObject* parent = nullptr);
    ~TSheet() override;

    // ---- Batch update (nestable) ----
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    // ---- Undo history ----
    void SuspendUndo();
    void ResumeUndo();
    bool IsUndoSuspended() const { return FHistory.IsSuspended(); }
    // Opens a named step unless recording is suspended or a step is open (that one stays the
    // step). Returns whether it opened one; only then should the caller stop it.
    bool StartUndoStep(const QString& name);
    // Closes the open step; a step without changes leaves nothing in the history.
    void StopUndoStep();
    bool IsUndoStepOpen() const { return FHistory.IsOpen(); }
    void ClearHistory();
    bool CanUndo() const { return FHistory.CanUndo(); }
    bool CanRedo() const { return FHistory.CanRedo(); }
    // Undo would change what the file holds: not only sizes or hidden columns and rows.
    bool CanUndoContentChange() const { return FHistory.CanUndoContentChange(); }
    QString UndoName() const { return FHistory.UndoName(); }
    QString RedoName() const { return FHistory.RedoName(); }
    int UndoCount() const { return FHistory.UndoCount(); }
    int RedoCount() const { return FHistory.RedoCount(); }
    // Each gives back the exact state before (after) the step: cells, extents, sizes, hidden
    // states. An open step is closed first.
    void Undo();
    void Redo();

    // ---- Cells ----
    const CellStore& Store() const { return *FData.Store; }
    // Replaces the cells by a store filled elsewhere (the load worker). The history is cleared:
    // its records belong to the cells that are gone.
    void InstallStore(std::unique_ptr<CellStore> store);
    // Removes every cell (undoable while recording; otherwise the history is cleared too).
    void ClearAll();
    void Reserve(int32_t columns, int32_t rows);
    // The rows of a running load, shown until the load installs its store or drops it (null).
    // Main thread only; the sheet must be empty and held in a batch update meanwhile.
    void SetLoadingRows(std::shared_ptr<const TLoadingRows> rows);
    bool ShowsLoadingRows() const { return FLoadingRows != nullptr; }
    // Tells the views that more loading rows have arrived (they are not cell changes).
    void NotifyLoadingRows();

    std::string_view Cell(int32_t col, int32_t row) const
    {
        if (FLoadingRows) [[unlikely]]
            return FLoadingRows->Cell(col, row);
        return FData.Store->Cell(col, row);
    }
    // Writes a cell. Writing the text the cell already holds changes and records nothing.
    void SetCell(int32_t col, int32_t row, std::string_view text);

    // ---- Bulk writes ----
    // Empties the cells of rect inside the stored extents as one change (a step "Clear cells"
    // unless one is open). Columns cleared from the first to the last stored row get fresh
    // physical columns (constant time); other cells are written as patched rows.
    void ClearCells(const TRect& rect);

    // Writes many cells as one change, without a record or a string per cell: the rows written
    // become patched rows of the store and one record keeps them all. Writing a cell's own text
    // changes nothing. Texts must stay valid until a cell of another row is set (or Finish).
    // Rows written in ascending order keep the undo cheapest; a row may come back (each return
    // makes a new patch over the row). Sends ContentChanged (not CellChanged) when done.
    class TCellWriter
    {
    public:
        // Opens a step named stepName unless one is open.
        TCellWriter(TSheet& sheet, const QString& stepName);
        ~TCellWriter();
        TCellWriter(const TCellWriter&) = delete;
        TCellWriter& operator=(const TCellWriter&) = delete;
        void Set(int32_t col, int32_t row, std::string_view text);
        // Writes the last row, records the change and closes the step it opened.
        void Finish();
        int64_t RowsWritten() const { return FFinished ? FRowsWritten : FWrites.Rows; }

    private:
        void FlushRow();

        TSheet& FSheet;
        bool FOpened;
        bool FFinished = false;
        int64_t FRowsWritten = 0;
        int32_t FRow = -1;
        std::vector<std::pair<int32_t, std::string_view>> FCells;
        std::vector<CellStore::TPatchValue> FValues;
        CellStore::TRowWrites FWrites;
    };

    // While a load shows its rows: the rows read so far and the widest of them.
    int32_t UsedColumnCount() const
    {
        return FLoadingRows ? FLoadingRows->ColumnCount() : FData.Store->UsedColumnCount();
    }
    int32_t UsedRowCount() const { return FLoadingRows ? FLoadingRows->RowCount() : FData.Store->UsedRowCount(); }
    int32_t StoredColumnExtent() const { return FData.Store->StoredColumnExtent(); }
    int32_t StoredRowExtent() const { return FData.Store->StoredRowExtent(); }

    // ---- Structure ----
    void InsertCells(const TRect& rect, InsertDeleteMode mode);
    void DeleteCells(const TRect& rect, InsertDeleteMode mode);
    // Exchange two whole columns (rows); widths, heights and hidden states stay in place.
    void SwapColumns(int32_t a, int32_t b);
    void SwapRows(int32_t a, int32_t b);
    // Row rect.Top + i receives row rect.Top + order[i] within the rectangle. A rectangle that
    // spans every stored column moves whole rows (their handles); a narrower one moves only its
    // cells. order must be a permutation of 0..rect.Height()-1.
    void PermuteRows(const TRect& rect, std::span<const uint32_t> order);

    // ---- Sizes ----
    int32_t DefaultColumnWidth() const { return FData.Columns.DefaultSize(); }
    int32_t DefaultRowHeight() const { return FData.Rows.DefaultSize(); }
    void SetDefaultColumnWidth(int32_t width);
    void SetDefaultRowHeight(int32_t height);
    int32_t ColumnWidth(int32_t col) const { return FData.Columns.Size(col); }
    int32_t RowHeight(int32_t row) const { return FData.Rows.Size(row); }
    // A width of 0 hides the column (it shows again with the default width); clamped to 16 bits.
    void SetColumnWidth(int32_t col, int32_t width);
    void SetRowHeight(int32_t row, int32_t height);
    bool IsColumnHidden(int32_t col) const { return FData.Columns.IsHidden(col); }
    bool IsRowHidden(int32_t row) const { return FData.Rows.IsHidden(row); }
    // Hiding remembers each size; showing gives it back (the default size for a size set to 0).
    void HideColumns(int32_t first, int32_t last);
    void ShowColumns(int32_t first, int32_t last);
    void HideRows(int32_t first, int32_t last);
    void ShowRows(int32_t first, int32_t last);
    // Pixel geometry for the grid: the x (y) of a column's (row's) start and the column (row)
    // under a pixel position.
    int64_t ColumnOffset(int32_t col) const { return FData.Columns.Offset(col); }
    int64_t RowOffset(int32_t row) const { return FData.Rows.Offset(row); }
    int32_t ColumnAt(int64_t x) const;
    int32_t RowAt(int64_t y) const;
    const TSizeAxis& ColumnAxis() const { return FData.Columns; }
    const TSizeAxis& RowAxis() const { return FData.Rows; }

    // ---- Text encoding ----
    // The document's encoding decides how the bytes of the cells read as text: UTF-8 for the
    // Unicode encodings, the file's own bytes for the single-byte ones. Changing it sends
    // ContentChanged (the same bytes now show other characters); it is not an edit.
    TTextEncoding TextEncoding() const { return FTextEncoding; }
    void SetTextEncoding(TTextEncoding encoding);
    // Cell bytes to text and back through the document's encoding. EncodeText is false when a
    // character cannot be represented (it is then written as '?').
    QString DecodeText(std::string_view bytes) const { return ::DecodeText(FTextEncoding, bytes); }
    bool EncodeText(const QString& text, std::string& bytes) const { return ::EncodeText(FTextEncoding, text, bytes); }

    // Bytes held by the cells and by the undo history.
    int64_t MemoryUsage() const;

Q_SIGNALS:
    void CellChanged(int col, int row);
    void HistoryChanged();
    void LayoutChanged();
    void ContentChanged();
    // More rows of a running load can be shown (sent also inside a batch update).
    void LoadingRowsArrived();

private:
    class TAutoStep;
    friend class TAutoStep;

    void NotifyContent();
    void NotifyLayout();
    void Record(std::unique_ptr<TUndoRecord> record);
    bool IsRecording() const { return FHistory.IsRecording(); }
    void SetSizes(TSizeAxis& axis, bool columns, int64_t first, int64_t count, int32_t size);
    void HideShow(bool columns, int32_t first, int32_t last, bool hide);
    bool Reaches(const TRect& rect, InsertDeleteMode mode) const;

    TSheetData FData;
    std::shared_ptr<const TLoadingRows> FLoadingRows;
    TUndoHistory FHistory;
    int FUpdateCount = 0;
    TTextEncoding FTextEncoding = TTextEncoding::Utf8;
    bool FContentPending = false;
    bool FLayoutPending = false;
};
