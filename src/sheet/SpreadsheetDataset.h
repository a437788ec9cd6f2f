#pragma once

// TvtnSpreadsheetDataset: a rectangle of a sheet as the print dataset, one record per cell in
// row-major order with the fields "RowIndex" (row + 1), "ColIndex" (the column's letters) and
// "CellValue" (the cell's text, every line ended by CR LF). A forward pass leaves out the cells of
// hidden rows and columns.
//
// The range is fixed when the dataset opens, from the grid's selection (a callback the editor frame
// wires to the widget; without one the selection is the single cell A1, which prints the whole used
// range). Only the range and the cursor are kept: values are computed when a record is fetched, so
// a range of any size costs the same memory. Between open and close the sheet's undo recording is
// suspended.

#include "sheet/CustomDataset.h"
#include "sheet/SheetTypes.h"

#include <QByteArray>
#include <functional>
#include <string_view>

class TSheet;

class TvtnSpreadsheetDataset : public TvtnCustomDataset
{
public:
    using TSelectionSource = std::function<TRect()>;

    // Raises EvtnError "nil spreadsheet reference" for a null sheet.
    explicit TvtnSpreadsheetDataset(TSheet* sheet, TSelectionSource selection = {});
    ~TvtnSpreadsheetDataset() override;

    void SetSelectionSource(TSelectionSource selection);
    TSheet& Sheet() const { return *FSheet; }

    // The range printed for a selection on a sheet with the given used counts: a single cell
    // stands for the whole used range; a selection from row 0 (column 0) that reaches past the
    // used rows (columns) is cut back to them. The result is empty when there is nothing to print.
    static TRect PrintRange(const TRect& selection, int32_t usedColumns, int32_t usedRows);
    // A cell's text split into lines at CR LF, CR or LF, each line followed by CR LF.
    static QByteArray CellValueText(std::string_view cell);

    // The range fixed at the last open (rows Top..Bottom, columns Left..Right).
    const TRect& Range() const { return FRange; }
    // (rows × width) - 1; -1 for an empty range.
    int64_t LastIndex() const { return FLastIndex; }
    // -1 before the first record, then 0 .. LastIndex() (LastIndex() + 1 after the last).
    int64_t CurrentIndex() const { return FIndex; }

protected:
    bool DoOpen() override;
    void DoClose() override;
    void DoCreateFieldDefs(std::vector<TvtnFieldDef>& defs) override;
    QVariant GetFieldValue(const TvtnFieldDef& field) override;
    void SetFieldValue(const TvtnFieldDef& field, const QVariant& value) override;
    void GetBlobField(const TvtnFieldDef& field, QByteArray& stream) override;
    void SetBlobField(const TvtnFieldDef& field, const QByteArray& stream) override;
    int64_t AllocateRecordID() override;
    void DisposeRecordID(int64_t id) override;
    void GotoRecordID(int64_t id) override;
    int GetBookmarkSize() override;
    void DoFirst() override;
    void DoLast() override;
    TvtnGetResult Navigate(TvtnGetMode mode) override;
    int64_t GetRecordCount() override;

private:
    int32_t CellColumn(int64_t index) const { return int32_t(FRange.Left + index % FWidth); }
    int32_t CellRow(int64_t index) const { return int32_t(FRange.Top + index / FWidth); }
    // The first index at or after index whose cell is in a visible row and column; past
    // LastIndex() when there is none.
    int64_t NextVisibleIndex(int64_t index) const;

    TSheet* FSheet;
    TSelectionSource FSelection;
    TRect FRange { 0, 0, -1, -1 };
    int64_t FWidth = 0;
    int64_t FLastIndex = -1;
    int64_t FIndex = -1;
};
