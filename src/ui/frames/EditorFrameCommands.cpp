// The editor frame's handlers of the document commands that act on a loaded sheet: search, count
// and replace, go to cell, sort, hide and show, printing and preview, and making a cell the active
// one.

#include "csv/FileInfo.h"
#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"
#include "sheet/SpreadsheetExplorer.h"
#include "ui/frames/EditorFrame.h"
#include "ui/frames/FindTextSource.h"
#include "ui/frames/SortKeySource.h"
#include "ui/grid/CellEncoding.h"
#include "ui/grid/SpreadSheet.h"
#include "ui/grid/WaitCursor.h"
#include "ui/report/Report.h"

#include <QVariant>
#include <algorithm>
#include <limits>
#include <vector>

namespace {
int ClampResult(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Holds a counter up for a scope, also when the scope ends by an error.
class TCounterHold
{
public:
    explicit TCounterHold(int& counter)
        : FCounter(counter)
    {
        ++FCounter;
    }
    ~TCounterHold() { --FCounter; }
    TCounterHold(const TCounterHold&) = delete;
    TCounterHold& operator=(const TCounterHold&) = delete;

private:
    int& FCounter;
};

// Puts a selection and its active cell back at the end of a scope.
class TSelectionHold
{
public:
    explicit TSelectionHold(TvtnSpreadSheet& grid)
        : FGrid(grid)
        , FSelection(grid.Selection())
        , FColumn(grid.ActiveColumn())
        , FRow(grid.ActiveRow())
    {
    }
    ~TSelectionHold() { FGrid.SetSelection(FSelection, FColumn, FRow); }
    TSelectionHold(const TSelectionHold&) = delete;
    TSelectionHold& operator=(const TSelectionHold&) = delete;

private:
    TvtnSpreadSheet& FGrid;
    TRect FSelection;
    int32_t FColumn;
    int32_t FRow;
};
} // namespace

void TEditorFrame::EndEditing()
{
    if (cxSpreadSheet->IsEditing())
        cxSpreadSheet->EndEditing();
}

QString TEditorFrame::LastFindText() const
{
    const auto* source = dynamic_cast<const IFindTextSource*>(FDisplay.data());
    return source != nullptr ? source->LastFindText() : QString();
}

QString TEditorFrame::LastReplaceText() const
{
    const auto* source = dynamic_cast<const IFindTextSource*>(FDisplay.data());
    return source != nullptr ? source->LastReplaceText() : QString();
}

// ---- Making a cell the active one --------------------------------------------------------------

void TEditorFrame::SelectCell(int32_t column, int32_t row)
{
    column = std::clamp(column, 0, TvtnSpreadSheet::MaxColumn);
    row = std::clamp(row, 0, TvtnSpreadSheet::MaxRow);
    cxSpreadSheet->SetActiveCell(column, row);

    // The last visible column and row may be cut off, so they count as outside.
    const int32_t firstRow = cxSpreadSheet->FirstVisibleRow();
    bool inside = column >= cxSpreadSheet->FirstVisibleColumn() && column < cxSpreadSheet->LastVisibleColumn()
        && row >= firstRow && row < cxSpreadSheet->LastVisibleRow();
    // A row in the top slots lies under the frozen row (unless it is the frozen row itself).
    if (inside && FFreezePane && row < int64_t(firstRow) + FFixedRowNumber && row >= FFixedRowNumber)
        inside = false;
    if (inside)
        return;
    if (FFreezePane)
        cxSpreadSheet->MakeVisible(TRect { column, std::max(0, row - 1), column, row });
    else
        cxSpreadSheet->MakeVisible(TRect { column, row, column, row });
}

int TEditorFrame::GoToCell(int32_t column, int32_t row)
{
    EndEditing();
    if (column < 0)
        column = cxSpreadSheet->ActiveColumn();
    if (row < 0)
        row = cxSpreadSheet->ActiveRow();
    SelectCell(column, row);
    return 0;
}

// ---- Search, count and replace -----------------------------------------------------------------

int TEditorFrame::CountAll()
{
    EndEditing();
    if (IsBusy())
        return 0;
    return ClampResult(FExplorer->CountAll(LastFindText()));
}

int TEditorFrame::FindNext(bool forward)
{
    EndEditing();
    if (IsBusy())
        return 0;
    const QString findText = LastFindText();
    const TCellPosition found = forward ? FExplorer->FindNext(findText) : FExplorer->FindPrevious(findText);
    if (!found.IsValid())
        return -1;
    SelectCell(found.Col, found.Row);
    return 0;
}

bool TEditorFrame::ReplaceTextFits() const
{
    const QString character = FirstUnrepresentable(Sheet().TextEncoding(), LastReplaceText());
    if (character.isEmpty())
        return true;
    ShowError(EditRefusedError,
        QStringLiteral("The replacement text holds the character '%1', which %2 cannot represent. Nothing was "
                       "replaced.")
            .arg(character, EncodingName(Sheet().TextEncoding())));
    return false;
}

int TEditorFrame::ReplaceAll()
{
    EndEditing();
    if (IsBusy() || !ReplaceTextFits())
        return 0;
    const TCounterHold lock(FCellTextLock);
    // The frozen row is read-only: its cells are skipped.
    return ClampResult(FExplorer->ReplaceAll(LastFindText(), LastReplaceText(), FFreezePane ? FFixedRowNumber : 0));
}

int TEditorFrame::Replace()
{
    EndEditing();
    if (IsBusy() || !ReplaceTextFits())
        return 0;
    if (!IsCellEditable())
        return 0;
    const TCounterHold lock(FCellTextLock);
    const TCellPosition active { cxSpreadSheet->ActiveColumn(), cxSpreadSheet->ActiveRow() };
    return FExplorer->Replace(active, LastFindText(), LastReplaceText()) ? 1 : 0;
}

int TEditorFrame::ReplaceFindNext()
{
    if (IsBusy() || !ReplaceTextFits())
        return 0;
    const int replaced = Replace();
    return FindNext(true) == -1 ? -1 : replaced;
}

// ---- Sort --------------------------------------------------------------------------------------

TRect TEditorFrame::DataRange() const
{
    const TSheet& sheet = Sheet();
    TRect range { 0, FFixedRowNumber, sheet.UsedColumnCount() - 1, sheet.UsedRowCount() - 1 };
    if (sheet.UsedColumnCount() == 0 || sheet.UsedRowCount() == 0) {
        // Nothing is used: the visible cells stand in; sorting them changes nothing.
        range.Right = cxSpreadSheet->LastVisibleColumn();
        range.Bottom = cxSpreadSheet->LastVisibleRow();
    }
    range.Right = std::max(range.Right, 0);
    range.Bottom = std::max(range.Bottom, range.Top);
    return range;
}

int TEditorFrame::Sort()
{
    EndEditing();
    if (IsBusy())
        return 0;
    const TSelectionHold restore(*cxSpreadSheet);
    const TRect selection = cxSpreadSheet->Selection();
    TRect range = selection;
    if (selection.Width() == 1 && selection.Height() == 1) {
        range = DataRange();
    } else if (FFreezePane && range.Top < FFixedRowNumber) {
        range.Top = FFixedRowNumber;
        // Only the frozen row was selected: nothing to sort.
        if (range.Top > range.Bottom)
            return 0;
    }
    cxSpreadSheet->SetSelection(range);

    if (!SortKeySourceFactory)
        return 0;
    const std::unique_ptr<ISortKeySource> source = SortKeySourceFactory(window());
    if (!source)
        return 0;
    source->SetRange(range);
    if (!source->Execute())
        return 0;
    std::vector<TSortKey> keys;
    for (int i = 0; i < source->KeyCount(); ++i)
        keys.push_back(TSortKey { source->KeyColumn(i), source->KeyDescending(i) });
    const auto hourglass = WaitCursor();
    SortRange(Sheet(), keys, cxSpreadSheet->Selection());
    return 0;
}

// ---- Hide and show -----------------------------------------------------------------------------

int TEditorFrame::HideShowColumns(bool hide)
{
    EndEditing();
    if (IsBusy())
        return 0;
    TSheet& sheet = Sheet();
    const TRect selection = cxSpreadSheet->Selection();
    if (!hide) {
        sheet.ShowColumns(selection.Left, selection.Right);
        return 0;
    }
    sheet.HideColumns(selection.Left, selection.Right);
    // The selection moves to the next shown column, off the hidden ones.
    const int64_t next = sheet.ColumnAxis().NextVisible(int64_t(selection.Right) + 1);
    const int32_t shift = static_cast<int32_t>(
        std::min<int64_t>(next - selection.Left, int64_t(TvtnSpreadSheet::MaxColumn) - selection.Right));
    if (shift > 0) {
        cxSpreadSheet->SetSelection(
            TRect { selection.Left + shift, selection.Top, selection.Right + shift, selection.Bottom },
            cxSpreadSheet->ActiveColumn() + shift, cxSpreadSheet->ActiveRow());
    }
    return 0;
}

int TEditorFrame::HideShowRows(bool hide)
{
    EndEditing();
    if (IsBusy())
        return 0;
    TSheet& sheet = Sheet();
    const TRect selection = cxSpreadSheet->Selection();
    if (!hide) {
        sheet.ShowRows(selection.Top, selection.Bottom);
        return 0;
    }
    sheet.HideRows(selection.Top, selection.Bottom);
    const int64_t next = sheet.RowAxis().NextVisible(int64_t(selection.Bottom) + 1);
    const int32_t shift = static_cast<int32_t>(
        std::min<int64_t>(next - selection.Top, int64_t(TvtnSpreadSheet::MaxRow) - selection.Bottom));
    if (shift > 0) {
        cxSpreadSheet->SetSelection(
            TRect { selection.Left, selection.Top + shift, selection.Right, selection.Bottom + shift },
            cxSpreadSheet->ActiveColumn(), cxSpreadSheet->ActiveRow() + shift);
    }
    return 0;
}

void TEditorFrame::ShowAllHiddenCells()
{
    EndEditing();
    if (IsBusy())
        return;
    // Every column and row that has a size of its own, not only those within a screenful: past
    // the axis' length everything has the default size already.
    TSheet& sheet = Sheet();
    const int64_t columns = std::min<int64_t>(sheet.ColumnAxis().Length(), TvtnSpreadSheet::MaxColumn);
    const int64_t rows = std::min<int64_t>(sheet.RowAxis().Length(), TvtnSpreadSheet::MaxRow);
    sheet.BeginUpdate();
    const bool opened = sheet.StartUndoStep(QStringLiteral("Show hidden cells"));
    const auto finish = [&]() {
        if (opened)
            sheet.StopUndoStep();
        sheet.EndUpdate();
    };
    try {
        if (columns > 0)
            sheet.ShowColumns(0, static_cast<int32_t>(columns - 1));
        if (rows > 0)
            sheet.ShowRows(0, static_cast<int32_t>(rows - 1));
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// ---- Printing and preview ----------------------------------------------------------------------

void TEditorFrame::ConnectReport()
{
    FReport->OnPrintReport = [this]() { frxReportPrintReport(); };
    FReport->OnGetValue = [this](const QString& name, QVariant& value) { frxReportGetValue(name, value); };
}

void TEditorFrame::frxReportGetValue(const QString& name, QVariant& value)
{
    if (name.compare(QLatin1String("FileName"), Qt::CaseInsensitive) == 0)
        value = FFileInfo ? FFileInfo->FileName() : QString();
}

void TEditorFrame::frxReportPrintReport()
{
    // Printing from the preview prints the pages on screen; a print command prepares them anew
    // (the user has confirmed the print dialog by now).
    if (FPreviewMode)
        return;
    FReport->PrepareReport();
}

int TEditorFrame::PrintFile()
{
    EndEditing();
    if (IsBusy())
        return 0;
    FPreviewMode = false;
    // The report shows the hourglass while it prepares and prints, not over the print dialog,
    // which waits for the user.
    FReport->Print(window());
    return 0;
}

int TEditorFrame::PreviewFile()
{
    FPreviewMode = true;
    EndEditing();
    if (IsBusy())
        return 0;
    {
        const auto hourglass = WaitCursor();
        FReport->PrepareReport();
    }
    FReport->ShowPreparedReport(window());
    return 0;
}
