// The grid's model side: sheet hook-up, selection, scrolling, geometry and the clipboard
// commands. Painting is in SpreadSheetPaint.cpp, keyboard, mouse and the in-place editor in
// SpreadSheetInput.cpp.

#include "ui/grid/SpreadSheet.h"

#include "sheet/CellText.h"
#include "sheet/Sheet.h"
#include "ui/grid/CellEncoding.h"
#include "ui/grid/GridClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>

namespace {

// Copies of a tiled paste that still get an undo step each.
constexpr int64_t SeparatePasteSteps = 1000;

// Clamps to plus or minus 2^28 (268,435,456) pixels. For example, a ColumnLeft of 5,000,000,000
// for a column far to the right becomes 268,435,456, which still fits an int with room for a
// cell's width or height added to it.
int ClampPixel(int64_t value)
{
    // Far-away cells get coordinates well outside any screen but safe for QRect arithmetic.
    return int(std::clamp<int64_t>(value, -(int64_t(1) << 28), int64_t(1) << 28));
}

// Counts decimal digits by repeated division: 0 to 9 give 1, and 1000 gives 4 (1000, 100, 10, 1).
// A negative value also gives 1, because the loop never runs.
int DigitCount(int64_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

// The widget starts on a sheet of its own, which SetSheet(nullptr) returns to later. The order
// matters: header metrics must exist before Refresh, because RowHeaderWidth multiplies
// FDigitWidth, and PageColumns and UpdateScrollBars depend on that width.
TvtnSpreadSheet::TvtnSpreadSheet(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    FOwnSheet = new TSheet(this);
    FSheet = FOwnSheet;
    // Only the widget's own sheet gets these defaults; a sheet passed to SetSheet keeps its sizes.
    FSheet->SetDefaultRowHeight(DefaultRowHeight);
    FSheet->SetDefaultColumnWidth(DefaultColumnWidth);
    FHeaderFont = font();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    // With this attribute Qt does not clear the viewport before painting, so the paint code has to
    // cover every pixel of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bars count rows and columns, not pixels, so one step moves one row or one column.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    InvalidateHeaderMetrics();
    ConnectSheet();
    Refresh();
}

TvtnSpreadSheet::~TvtnSpreadSheet()
{
    // A sheet set through SetSheet may outlive this widget, so its signals are cut off here,
    // before the widget is gone.
    DisconnectSheet();
}

// ---- Sheet -------------------------------------------------------------------------------------

void TvtnSpreadSheet::SetSheet(TSheet* sheet)
{
    // Passing nullptr means going back to the widget's own sheet; passing the current sheet
    // changes nothing.
    if (sheet == nullptr)
        sheet = FOwnSheet;
    if (sheet == FSheet)
        return;
    // An open edit belongs to a cell of the old sheet, so it is discarded before the switch, not
    // written into the new sheet.
    CancelEditing();
    DisconnectSheet();
    FSheet = sheet;
    ConnectSheet();
    FLeftColumn = 0;
    FTopRow = 0;
    FSelection = TRect {};
    FActiveColumn = 0;
    FActiveRow = 0;
    // Row 0 or column 0 may be hidden in the new sheet; ApplyTopLeft moves the view to the first
    // shown ones.
    ApplyTopLeft(0, 0);
    Refresh();
    // SetSelection is bypassed here (it would return early when nothing differs), so the signal is
    // sent directly.
    Q_EMIT SelectionSet();
}

void TvtnSpreadSheet::ConnectSheet()
{
    // DisconnectSheet removes all of these at once, by disconnecting every signal of FSheet from
    // this widget.
    connect(FSheet, &TSheet::CellChanged, this, &TvtnSpreadSheet::SheetCellChanged);
    connect(FSheet, &TSheet::ContentChanged, this, &TvtnSpreadSheet::SheetContentChanged);
    connect(FSheet, &TSheet::LayoutChanged, this, &TvtnSpreadSheet::SheetLayoutChanged);
    connect(FSheet, &TSheet::LoadingRowsArrived, this, &TvtnSpreadSheet::SheetLoadingRowsArrived);
}

void TvtnSpreadSheet::DisconnectSheet()
{
    if (FSheet != nullptr)
        disconnect(FSheet, nullptr, this, nullptr);
}

void TvtnSpreadSheet::SheetCellChanged(int, int)
{
    // Inside a batch update the outermost end sends ContentChanged; one repaint then.
    if (FSheet->IsUpdating())
        return;
    ScheduleRefresh();
}

void TvtnSpreadSheet::SheetContentChanged()
{
    ScheduleRefresh();
}

// Example: columns 3 to 5 are selected and all of them are hidden, and the next shown column is 8.
// The distance is 5, so the selection becomes 8 to 10 and an active column 4 becomes 9. If no
// column is shown after the selection, NextVisibleColumn gives -1, which is never greater than
// Right, so the selection stays where it is.
void TvtnSpreadSheet::SheetLayoutChanged()
{
    // When hiding took the whole selection's columns (rows) away, the selection moves on to the
    // next shown ones, by the distance to them, so that it does not sit on hidden cells.
    TRect selection = FSelection;
    int32_t activeColumn = FActiveColumn;
    int32_t activeRow = FActiveRow;
    const int32_t nextColumn = NextVisibleColumn(selection.Left);
    if (nextColumn > selection.Right) {
        const int32_t distance = nextColumn - selection.Left;
        selection.Left = nextColumn;
        selection.Right = int32_t(std::min<int64_t>(int64_t(selection.Right) + distance, MaxColumn));
        activeColumn = int32_t(std::min<int64_t>(int64_t(activeColumn) + distance, MaxColumn));
    }
    const int32_t nextRow = NextVisibleRow(selection.Top);
    if (nextRow > selection.Bottom) {
        const int32_t distance = nextRow - selection.Top;
        selection.Top = nextRow;
        selection.Bottom = int32_t(std::min<int64_t>(int64_t(selection.Bottom) + distance, MaxRow));
        activeRow = int32_t(std::min<int64_t>(int64_t(activeRow) + distance, MaxRow));
    }
    // During an edit the selection is left alone, because SetSelection would ignore the change
    // anyway. The top-left is still pulled onto a shown column and row.
    if (!(selection == FSelection) && !IsEditing())
        SetSelection(selection, activeColumn, activeRow);
    ApplyTopLeft(FLeftColumn, FTopRow);
    ScheduleRefresh();
}

void TvtnSpreadSheet::SheetLoadingRowsArrived()
{
    // The scroll bars follow the rows read; the cells are painted again only when rows or columns
    // on screen were still missing, so a user reading the file's head sees no flicker.
    const int32_t shownRows = FUsedRows;
    const int32_t shownColumns = FUsedColumns;
    FUsedColumns = FSheet->UsedColumnCount();
    FUsedRows = FSheet->UsedRowCount();
    UpdateScrollBars();
    // Example: 100 rows were known and the view reaches row 120. Then LastVisibleRow, at 120, is
    // at least 100, and the view repaints. With rows 0 to 40 on screen it does not repaint. A
    // shrinking row count, or any change in the column count, always repaints.
    if (FUsedRows < shownRows || FUsedColumns != shownColumns || LastVisibleRow() >= shownRows)
        viewport()->update();
}

// The repaint is requested at once, while Refresh is queued only once per turn of the event loop.
// Many CellChanged signals sent in one turn therefore cost one Refresh; Refresh clears the flag.
void TvtnSpreadSheet::ScheduleRefresh()
{
    viewport()->update();
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    QMetaObject::invokeMethod(this, &TvtnSpreadSheet::Refresh, Qt::QueuedConnection);
}

void TvtnSpreadSheet::Refresh()
{
    // The flag is cleared first, so a change made during this Refresh queues another one.
    FRefreshPending = false;
    FUsedColumns = FSheet->UsedColumnCount();
    FUsedRows = FSheet->UsedRowCount();
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

// ---- Selection ---------------------------------------------------------------------------------

TRect TvtnSpreadSheet::ClampRect(const TRect& rect) const
{
    // Only the upper bounds are clamped, to MaxColumn and MaxRow; a negative coordinate passes
    // through unchanged.
    const TRect r = rect.Normalized();
    return TRect { std::min(r.Left, MaxColumn), std::min(r.Top, MaxRow), std::min(r.Right, MaxColumn),
        std::min(r.Bottom, MaxRow) };
}

void TvtnSpreadSheet::SetSelection(const TRect& rect)
{
    SetSelection(rect, FActiveColumn, FActiveRow);
}

// While editing, the selection is frozen. An active cell outside the new rectangle falls back to
// its top-left corner. An unchanged state returns early, without a signal. The scroll bars are
// updated because their range includes the active cell.
void TvtnSpreadSheet::SetSelection(const TRect& rect, int32_t activeColumn, int32_t activeRow)
{
    if (IsEditing())
        return;
    const TRect selection = ClampRect(rect);
    if (!selection.Contains(activeColumn, activeRow)) {
        activeColumn = selection.Left;
        activeRow = selection.Top;
    }
    if (selection == FSelection && activeColumn == FActiveColumn && activeRow == FActiveRow)
        return;
    FSelection = selection;
    FActiveColumn = activeColumn;
    FActiveRow = activeRow;
    UpdateScrollBars();
    viewport()->update();
    Q_EMIT SelectionSet();
}

void TvtnSpreadSheet::SetActiveCell(int32_t column, int32_t row)
{
    if (IsEditing())
        return;
    // The cell is clamped and selected alone; the view does not scroll here (GoToCell does that).
    column = std::clamp(column, 0, MaxColumn);
    row = std::clamp(row, 0, MaxRow);
    SetSelection(TRect { column, row, column, row }, column, row);
}

int32_t TvtnSpreadSheet::FarRow() const
{
    // Whichever reaches further: the last used row or the last row on screen. On an empty sheet,
    // UsedRowCount() - 1 is -1, so with rows 0 to 30 visible the result is 30, and a whole-column
    // selection still covers the screen.
    return std::max(FSheet->UsedRowCount() - 1, LastVisibleRow());
}

int32_t TvtnSpreadSheet::FarColumn() const
{
    return std::max(FSheet->UsedColumnCount() - 1, LastVisibleColumn());
}

TRect TvtnSpreadSheet::WholeColumns(int32_t a, int32_t b) const
{
    return TRect { std::min(a, b), 0, std::max(a, b), FarRow() };
}

TRect TvtnSpreadSheet::WholeRows(int32_t a, int32_t b) const
{
    return TRect { 0, std::min(a, b), FarColumn(), std::max(a, b) };
}

// The corner of the selection that keyboard extension moves: the one opposite the active cell.
void TvtnSpreadSheet::SelectionCorner(int32_t& column, int32_t& row) const
{
    // Example: columns 2 to 6 are selected. With the active column at 2 the corner is 6; with it
    // at 6 the corner is 2. An active column between the edges gives Left.
    column = FActiveColumn == FSelection.Left ? FSelection.Right : FSelection.Left;
    row = FActiveRow == FSelection.Top ? FSelection.Bottom : FSelection.Top;
}

// ---- Visible cells and scrolling ---------------------------------------------------------------

int32_t TvtnSpreadSheet::NextVisibleRow(int64_t row) const
{
    // Returns -1 past MaxRow, or when the axis's next shown row lies beyond MaxRow. A negative row
    // starts the search at row 0.
    if (row > MaxRow)
        return -1;
    const int64_t next = FSheet->RowAxis().NextVisible(std::max<int64_t>(row, 0));
    return next > MaxRow ? -1 : int32_t(next);
}

int32_t TvtnSpreadSheet::PreviousVisibleRow(int64_t row) const
{
    if (row < 0)
        return -1;
    row = std::min<int64_t>(row, MaxRow);
    if (!FSheet->IsRowHidden(int32_t(row)))
        return int32_t(row);
    // A hidden row starts where the last shown row before it ends.
    const int64_t offset = FSheet->RowOffset(int32_t(row));
    // Example: rows 0 to 4 are 20 pixels high and rows 5 to 7 are hidden. RowOffset(6) is 100 and
    // RowAt(99) is row 4. An offset of 0 means no shown row lies before it, so the result is -1.
    return offset <= 0 ? -1 : FSheet->RowAt(offset - 1);
}

int32_t TvtnSpreadSheet::NextVisibleColumn(int64_t column) const
{
    if (column > MaxColumn)
        return -1;
    const int64_t next = FSheet->ColumnAxis().NextVisible(std::max<int64_t>(column, 0));
    return next > MaxColumn ? -1 : int32_t(next);
}

int32_t TvtnSpreadSheet::PreviousVisibleColumn(int64_t column) const
{
    if (column < 0)
        return -1;
    column = std::min<int64_t>(column, MaxColumn);
    if (!FSheet->IsColumnHidden(int32_t(column)))
        return int32_t(column);
    const int64_t offset = FSheet->ColumnOffset(int32_t(column));
    return offset <= 0 ? -1 : FSheet->ColumnAt(offset - 1);
}

// Returns the row itself if it is shown, otherwise the next shown row, otherwise the previous
// shown one, and 0 when no row is shown at all.
int32_t TvtnSpreadSheet::ShownRow(int64_t row) const
{
    const int32_t next = NextVisibleRow(row);
    if (next >= 0)
        return next;
    return std::max(PreviousVisibleRow(row), 0);
}

int32_t TvtnSpreadSheet::ShownColumn(int64_t column) const
{
    const int32_t next = NextVisibleColumn(column);
    if (next >= 0)
        return next;
    return std::max(PreviousVisibleColumn(column), 0);
}

// Returns the row under the cell area's last pixel, which may be cut off. Example: a 100-pixel
// area, the top row at offset 0 and 20-pixel rows give RowAt(99), which is row 4. The clamp keeps
// the result between FTopRow and MaxRow.
int32_t TvtnSpreadSheet::LastVisibleRow() const
{
    const int height = viewport()->height() - HeaderHeight();
    if (height <= 0)
        return FTopRow;
    const int32_t row = FSheet->RowAt(FSheet->RowOffset(FTopRow) + height - 1);
    return std::clamp(row, FTopRow, MaxRow);
}

int32_t TvtnSpreadSheet::LastVisibleColumn() const
{
    const int width = viewport()->width() - RowHeaderWidth();
    if (width <= 0)
        return FLeftColumn;
    const int32_t column = FSheet->ColumnAt(FSheet->ColumnOffset(FLeftColumn) + width - 1);
    return std::clamp(column, FLeftColumn, MaxColumn);
}

TRect TvtnSpreadSheet::VisibleRange() const
{
    return TRect { FLeftColumn, FTopRow, LastVisibleColumn(), LastVisibleRow() };
}

// Counts only rows that fit completely, skipping hidden rows, and never returns less than 1.
// Example: a 100-pixel area with 30-pixel rows reaches 30, 60 and 90; the fourth row would end at
// 120, so the result is 3.
int32_t TvtnSpreadSheet::PageRows() const
{
    const int height = viewport()->height() - HeaderHeight();
    int32_t count = 0;
    int64_t used = 0;
    for (int32_t row = FTopRow; row >= 0; row = NextVisibleRow(int64_t(row) + 1)) {
        used += FSheet->RowHeight(row);
        if (used > height)
            break;
        ++count;
    }
    return std::max(count, 1);
}

int32_t TvtnSpreadSheet::PageColumns() const
{
    const int width = viewport()->width() - RowHeaderWidth();
    int32_t count = 0;
    int64_t used = 0;
    for (int32_t column = FLeftColumn; column >= 0; column = NextVisibleColumn(int64_t(column) + 1)) {
        used += FSheet->ColumnWidth(column);
        if (used > width)
            break;
        ++count;
    }
    return std::max(count, 1);
}

void TvtnSpreadSheet::UpdateScrollBars()
{
    // The bars reach the last used row (column) at the top (left), or wherever the view or the
    // active cell have gone beyond; the wheel and the keys go further and the range follows.
    const int32_t pageRows = PageRows();
    const int32_t pageColumns = PageColumns();
    // Example: 50 used rows, top row 0, active row 0 and a page of 30 rows give a maximum of 49.
    // Scrolling the top row to 80 raises the maximum to 80, so the bar follows wherever the view
    // has gone.
    const int32_t rowMax = std::min(std::max({ FUsedRows - 1, FTopRow, FActiveRow, pageRows }), MaxRow);
    const int32_t columnMax
        = std::min(std::max({ FUsedColumns - 1, FLeftColumn, FActiveColumn, pageColumns }), MaxColumn);
    // setValue makes QAbstractScrollArea call scrollContentsBy; the flag makes that call return at
    // once instead of scrolling again.
    FSettingScrollBars = true;
    verticalScrollBar()->setRange(0, rowMax);
    verticalScrollBar()->setPageStep(pageRows);
    verticalScrollBar()->setValue(FTopRow);
    horizontalScrollBar()->setRange(0, columnMax);
    horizontalScrollBar()->setPageStep(pageColumns);
    horizontalScrollBar()->setValue(FLeftColumn);
    FSettingScrollBars = false;
}

void TvtnSpreadSheet::scrollContentsBy(int, int)
{
    if (FSettingScrollBars)
        return;
    // The bars' values are column and row indices; a hidden one gives way in the direction of travel.
    const int row = verticalScrollBar()->value();
    const int column = horizontalScrollBar()->value();
    int32_t top = FTopRow;
    // Example: rows 10 to 12 are hidden, and the bar is dragged down from 9 to 11. The view moves
    // on to row 13; dragging up from 13 to 11 moves it back to row 9. Going down with nothing
    // shown below keeps the current top.
    if (row > FTopRow) {
        top = NextVisibleRow(row);
        if (top < 0)
            top = FTopRow;
    } else if (row < FTopRow) {
        top = PreviousVisibleRow(row);
        if (top < 0)
            top = ShownRow(row);
    }
    int32_t left = FLeftColumn;
    if (column > FLeftColumn) {
        left = NextVisibleColumn(column);
        if (left < 0)
            left = FLeftColumn;
    } else if (column < FLeftColumn) {
        left = PreviousVisibleColumn(column);
        if (left < 0)
            left = ShownColumn(column);
    }
    SetTopLeft(left, top);
    // The bar may rest on a hidden index; show the real position.
    UpdateScrollBars();
}

// Listeners get TopLeftChanging while the old position is still current, and TopLeftChanged after
// it changes. A position that does not change sends neither signal.
void TvtnSpreadSheet::SetTopLeft(int32_t column, int32_t row)
{
    column = ShownColumn(std::clamp(column, 0, MaxColumn));
    row = ShownRow(std::clamp(row, 0, MaxRow));
    if (column == FLeftColumn && row == FTopRow)
        return;
    Q_EMIT TopLeftChanging(column, row);
    FLeftColumn = column;
    FTopRow = row;
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
    Q_EMIT TopLeftChanged(column, row);
}

// Keeps the top-left cell on a shown column and row after the sizes changed.
void TvtnSpreadSheet::ApplyTopLeft(int32_t column, int32_t row)
{
    FLeftColumn = ShownColumn(column);
    FTopRow = ShownRow(row);
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

void TvtnSpreadSheet::SetFrozenRows(int32_t count)
{
    // At most one row can be frozen.
    FFrozenRows = std::clamp(count, 0, 1);
    viewport()->update();
}

void TvtnSpreadSheet::SetReadOnlyRows(int32_t count)
{
    FReadOnlyRows = std::max(count, 0);
    // An edit in a row that has just become read-only is discarded.
    if (IsEditing() && FEditRow < FReadOnlyRows)
        CancelEditing();
}

void TvtnSpreadSheet::MakeVisible(const TRect& range)
{
    const TRect r = ClampRect(range);
    int32_t top = FTopRow;
    int32_t left = FLeftColumn;

    // Rows: the frozen slots at the top hide the rows under them.
    const int height = viewport()->height() - HeaderHeight();
    // Steps count shown rows forward, stopping at the last shown row; back steps the same way
    // backward, stopping at the first.
    auto advance = [this](int32_t row, int32_t count) {
        for (int32_t i = 0; i < count && row >= 0; ++i) {
            const int32_t next = NextVisibleRow(int64_t(row) + 1);
            if (next < 0)
                break;
            row = next;
        }
        return row;
    };
    auto back = [this](int32_t row, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t previous = PreviousVisibleRow(int64_t(row) - 1);
            if (previous < 0)
                break;
            row = previous;
        }
        return row;
    };
    // A target inside the frozen rows is itself shown frozen, so nothing is counted as covering
    // it.
    const int32_t frozen = r.Top < FFrozenRows ? 0 : FFrozenRows;
    // This is the first row that the frozen slots do not cover; a target above it would be hidden
    // under them.
    const int32_t firstUncovered = advance(FTopRow, frozen);
    // A top row this far back puts the range's first row just below the frozen slots; it is also
    // the cap applied when the range is taller than the view.
    const int32_t highestTop = back(ShownRow(r.Top), frozen);
    // Example for the else branch: 20-pixel rows, a 100-pixel area and no frozen rows, with row 9
    // as the bottom. bottomEnd is 200 and need is 100; RowAt(100) is row 5, which starts exactly
    // at 100, so rows 5 to 9 are shown. A row starting before need is replaced by the next shown
    // row, so the bottom row is not cut off.
    if (r.Top < firstUncovered) {
        top = highestTop;
    } else {
        const int64_t bottomEnd = FSheet->RowOffset(r.Bottom) + FSheet->RowHeight(r.Bottom);
        if (bottomEnd - FSheet->RowOffset(FTopRow) > height) {
            const int64_t need = bottomEnd - height;
            int32_t candidate = FSheet->RowAt(need);
            if (candidate < 0)
                candidate = 0;
            else if (FSheet->RowOffset(candidate) < need)
                candidate = std::max(NextVisibleRow(int64_t(candidate) + 1), candidate);
            top = std::min(candidate, highestTop);
        }
    }

    const int width = viewport()->width() - RowHeaderWidth();
    // Columns follow the row logic without frozen slots. The min against leftmost keeps a range
    // wider than the view showing its left edge.
    const int32_t leftmost = ShownColumn(r.Left);
    if (r.Left < FLeftColumn) {
        left = leftmost;
    } else {
        const int64_t rightEnd = FSheet->ColumnOffset(r.Right) + FSheet->ColumnWidth(r.Right);
        if (rightEnd - FSheet->ColumnOffset(FLeftColumn) > width) {
            const int64_t need = rightEnd - width;
            int32_t candidate = FSheet->ColumnAt(need);
            if (candidate < 0)
                candidate = 0;
            else if (FSheet->ColumnOffset(candidate) < need)
                candidate = std::max(NextVisibleColumn(int64_t(candidate) + 1), candidate);
            left = std::min(candidate, leftmost);
        }
    }
    SetTopLeft(left, top);
}

void TvtnSpreadSheet::ShowCell(int32_t column, int32_t row)
{
    MakeVisible(TRect { column, row, column, row });
}

// ---- Geometry ----------------------------------------------------------------------------------

void TvtnSpreadSheet::InvalidateHeaderMetrics()
{
    const QFontMetrics metrics(FHeaderFont);
    // The header is at least a default row high, and otherwise the font's height plus 6 pixels.
    // The width of a '9' is used for every digit.
    FHeaderHeight = std::max(DefaultRowHeight, metrics.height() + 6);
    FDigitWidth = metrics.horizontalAdvance(QLatin1Char('9'));
    viewport()->update();
}

int TvtnSpreadSheet::HeaderHeight() const
{
    return FHeaderHeight;
}

int TvtnSpreadSheet::RowHeaderWidth() const
{
    // Wide enough for the numbers on screen (at least three digits); it grows as the view goes down.
    const int digits = std::max(3, DigitCount(int64_t(LastVisibleRow()) + 1));
    return FDigitWidth * digits + 12;
}

QRect TvtnSpreadSheet::CellArea() const
{
    const int left = RowHeaderWidth();
    const int top = HeaderHeight();
    return QRect(left, top, std::max(0, viewport()->width() - left), std::max(0, viewport()->height() - top));
}

int64_t TvtnSpreadSheet::ColumnLeft(int32_t column) const
{
    // This is the viewport x of the column's left edge. It is negative for columns left of
    // FLeftColumn and can exceed int, hence int64 and ClampPixel in the rectangles below.
    return RowHeaderWidth() + (FSheet->ColumnOffset(column) - FSheet->ColumnOffset(FLeftColumn));
}

int64_t TvtnSpreadSheet::RowTop(int32_t row) const
{
    return HeaderHeight() + (FSheet->RowOffset(row) - FSheet->RowOffset(FTopRow));
}

QRect TvtnSpreadSheet::CellRect(int32_t column, int32_t row) const
{
    return QRect(
        ClampPixel(ColumnLeft(column)), ClampPixel(RowTop(row)), FSheet->ColumnWidth(column), FSheet->RowHeight(row));
}

QRect TvtnSpreadSheet::ColumnHeaderRect(int32_t column) const
{
    return QRect(ClampPixel(ColumnLeft(column)), 0, FSheet->ColumnWidth(column), HeaderHeight());
}

QRect TvtnSpreadSheet::RowHeaderRect(int32_t row) const
{
    return QRect(0, ClampPixel(RowTop(row)), RowHeaderWidth(), FSheet->RowHeight(row));
}

TvtnHitTest TvtnSpreadSheet::HitTest(const QPoint& point) const
{
    TvtnHitTest hit;
    if (!viewport()->rect().contains(point))
        return hit;
    const int headerHeight = HeaderHeight();
    const int rowHeaderWidth = RowHeaderWidth();
    // A point left of the row header or above the column header gets no column or row; the min
    // keeps an index from running past MaxColumn or MaxRow.
    if (point.x() >= rowHeaderWidth)
        hit.Column
            = std::min(FSheet->ColumnAt(FSheet->ColumnOffset(FLeftColumn) + (point.x() - rowHeaderWidth)), MaxColumn);
    if (point.y() >= headerHeight)
        hit.Row = std::min(FSheet->RowAt(FSheet->RowOffset(FTopRow) + (point.y() - headerHeight)), MaxRow);

    if (point.y() < headerHeight && point.x() < rowHeaderWidth) {
        hit.Area = TvtnHitTest::haCorner;
    } else if (point.y() < headerHeight) {
        hit.Area = TvtnHitTest::haColumnHeader;
        if (hit.Column >= 0) {
            const int64_t left = ColumnLeft(hit.Column);
            const int64_t right = left + FSheet->ColumnWidth(hit.Column);
            // A point within ResizeBorderWidth of the right edge resizes this column. Near the
            // left edge it resizes the shown column before it, but only when that column is on
            // screen.
            if (right - point.x() <= ResizeBorderWidth) {
                hit.ResizeColumn = hit.Column;
            } else if (point.x() - left < ResizeBorderWidth) {
                // The boundary on the left belongs to the shown column before it, if that is on screen.
                const int32_t previous = PreviousVisibleColumn(int64_t(hit.Column) - 1);
                if (previous >= FLeftColumn)
                    hit.ResizeColumn = previous;
            }
        }
    } else if (point.x() < rowHeaderWidth) {
        hit.Area = TvtnHitTest::haRowHeader;
        if (hit.Row >= 0) {
            const int64_t top = RowTop(hit.Row);
            const int64_t bottom = top + FSheet->RowHeight(hit.Row);
            if (bottom - point.y() <= ResizeBorderWidth) {
                hit.ResizeRow = hit.Row;
            } else if (point.y() - top < ResizeBorderWidth) {
                const int32_t previous = PreviousVisibleRow(int64_t(hit.Row) - 1);
                if (previous >= FTopRow)
                    hit.ResizeRow = previous;
            }
        }
    } else {
        hit.Area = TvtnHitTest::haCell;
    }
    return hit;
}

// ---- Appearance --------------------------------------------------------------------------------

void TvtnSpreadSheet::SetHeaderFont(const QFont& font)
{
    FHeaderFont = font;
    InvalidateHeaderMetrics();
    UpdateScrollBars();
    PlaceEditor();
}

void TvtnSpreadSheet::SetSelectionColor(const QColor& color)
{
    FSelectionColor = color;
    viewport()->update();
}

QColor TvtnSpreadSheet::SelectionColor() const
{
    // An invalid color (none set) falls back to the palette's highlight.
    return FSelectionColor.isValid() ? FSelectionColor : palette().color(QPalette::Highlight);
}

void TvtnSpreadSheet::SetWordBreak(bool on)
{
    FWordBreak = on;
    viewport()->update();
}

QString TvtnSpreadSheet::CellText(int32_t column, int32_t row) const
{
    // The cell's bytes are decoded with the sheet's text encoding.
    return FSheet->DecodeText(FSheet->Cell(column, row));
}

void TvtnSpreadSheet::SetCustomPaint(TCustomPaint handler)
{
    FCustomPaint = std::move(handler);
    viewport()->update();
}

void TvtnSpreadSheet::CustomPaint(QPainter& painter)
{
    if (FCustomPaint)
        FCustomPaint(painter);
}

void TvtnSpreadSheet::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    // Turning read-only on discards an open edit instead of writing it.
    if (readOnly)
        CancelEditing();
}

// ---- Commands ----------------------------------------------------------------------------------

void TvtnSpreadSheet::GoToCell(int32_t column, int32_t row, bool vertical)
{
    column = std::clamp(column, 0, MaxColumn);
    row = std::clamp(row, 0, MaxRow);
    // The last visible column and row may be cut off: they count as outside.
    const bool inside
        = column >= FLeftColumn && column < LastVisibleColumn() && row >= FTopRow && row < LastVisibleRow();
    if (!inside) {
        if (vertical) {
            int32_t top = row;
            // The last used row does not become the top line: the row before it does.
            if (row >= FSheet->UsedRowCount() - 1)
                top = std::max(PreviousVisibleRow(int64_t(row) - 1), 0);
            SetTopLeft(FLeftColumn, top);
        } else {
            SetTopLeft(column, FTopRow);
        }
    }
    // Selection follows the scroll; the view changes only when the target was not fully on screen.
    SetActiveCell(column, row);
}

void TvtnSpreadSheet::SelectUsedRange()
{
    const int32_t columns = FSheet->UsedColumnCount();
    const int32_t rows = FSheet->UsedRowCount();
    // An empty sheet selects the single first cell instead of an empty rectangle.
    if (columns == 0 || rows == 0) {
        SetActiveCell(0, 0);
        return;
    }
    SetSelection(TRect { 0, 0, columns - 1, rows - 1 }, 0, 0);
}

void TvtnSpreadSheet::CopyToClipboard()
{
    // The open edit is committed first, so the copy includes it.
    EndEditing();
    const TClipboardBlock block = FormatClipboardBlock(*FSheet, FSelection);
    auto* mime = new QMimeData;
    mime->setText(block.Text);
    mime->setData(GridClipboardMimeType(), QByteArray(block.Bytes.data(), qsizetype(block.Bytes.size())));
    // The bytes mean the same text only in a document of the same encoding.
    mime->setData(GridClipboardEncodingMimeType(), EncodingName(FSheet->TextEncoding()).toLatin1());
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(mime);
}

TRect TvtnSpreadSheet::WritableRect(const TRect& rect) const
{
    TRect r = rect.Normalized();
    // Raising Top past the read-only rows can leave Top above Bottom, which means there is nothing
    // to write; callers check for that.
    r.Top = std::max(r.Top, FReadOnlyRows);
    return r;
}

void TvtnSpreadSheet::ClearCells(const QString& stepName)
{
    const TRect rect = WritableRect(FSelection);
    if (rect.Top > rect.Bottom)
        return;
    // Only the call that opened the undo step stops it. On an exception the batch update and the
    // step are closed before rethrowing, so neither is left open.
    const bool opened = FSheet->StartUndoStep(stepName);
    FSheet->BeginUpdate();
    try {
        FSheet->ClearCells(rect);
    } catch (...) {
        FSheet->EndUpdate();
        if (opened)
            FSheet->StopUndoStep();
        throw;
    }
    FSheet->EndUpdate();
    if (opened)
        FSheet->StopUndoStep();
}

void TvtnSpreadSheet::CutToClipboard()
{
    if (FReadOnly)
        return;
    // Copying comes first, so the clipboard holds the cells before they are cleared;
    // CopyToClipboard also ends the edit.
    CopyToClipboard();
    ClearCells(QStringLiteral("Cut cells"));
}

void TvtnSpreadSheet::ClearSelection()
{
    if (FReadOnly)
        return;
    EndEditing();
    ClearCells(QStringLiteral("Clear cells"));
}

// There are three outcomes: no mime data gives empty bytes; matching own-format data gives the
// exact bytes; anything else gives the text encoded for the sheet. nullopt means the text could
// not be encoded, and the user has been told why.
std::optional<TvtnSpreadSheet::TClipboardBytes> TvtnSpreadSheet::ClipboardBytes()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime == nullptr)
        return TClipboardBytes();
    // Our own format keeps the cells' bytes (also those that are not UTF-8) exactly, when they
    // come from a document of the same encoding.
    if (mime->hasFormat(GridClipboardMimeType())
        && mime->data(GridClipboardEncodingMimeType()) == EncodingName(FSheet->TextEncoding()).toLatin1()) {
        const QByteArray bytes = mime->data(GridClipboardMimeType());
        return TClipboardBytes { std::string(bytes.constData(), size_t(bytes.size())), TClipboardSource::Own };
    }
    const QString text = mime->text();
    std::string bytes;
    if (!FSheet->EncodeText(text, bytes)) {
        Q_EMIT EditRefused(
            QStringLiteral("The clipboard holds the character '%1', which %2 cannot represent. "
                           "Nothing was pasted.")
                .arg(FirstUnrepresentable(FSheet->TextEncoding(), text), EncodingName(FSheet->TextEncoding())));
        return std::nullopt;
    }
    return TClipboardBytes { std::move(bytes), TClipboardSource::Text };
}

QSize TvtnSpreadSheet::ClipboardBlockSize(const QString& text)
{
    // The text is taken as UTF-8 and measured as plain clipboard text; each side is capped at
    // INT32_MAX.
    const std::string bytes = text.toStdString();
    const TBlockSize size = ClipboardBlockSizeOf(bytes, TClipboardSource::Text);
    return QSize(int(std::min<int64_t>(size.Width, INT32_MAX)), int(std::min<int64_t>(size.Height, INT32_MAX)));
}

void TvtnSpreadSheet::PasteBlock(int32_t column, int32_t row, const std::vector<std::vector<std::string_view>>& lines)
{
    // Rows past MaxRow end the paste, read-only rows are skipped, and cells past MaxColumn are cut
    // off. Finish is called once, after every Set.
    TSheet::TCellWriter writer(*FSheet, QStringLiteral("Paste"));
    for (size_t i = 0; i < lines.size(); ++i) {
        const int64_t target = int64_t(row) + int64_t(i);
        if (target > MaxRow)
            break;
        if (target < FReadOnlyRows)
            continue;
        const std::vector<std::string_view>& cells = lines[i];
        for (size_t j = 0; j < cells.size(); ++j) {
            const int64_t targetColumn = int64_t(column) + int64_t(j);
            if (targetColumn > MaxColumn)
                break;
            writer.Set(int32_t(targetColumn), int32_t(target), cells[j]);
        }
    }
    writer.Finish();
}

void TvtnSpreadSheet::PasteTiles(const TRect& selection, int64_t across, int64_t down, int64_t width, int64_t height,
    const std::vector<std::vector<std::string_view>>& lines)
{
    // Row by row through every copy of a band, so that each row is written once.
    TSheet::TCellWriter writer(*FSheet, QStringLiteral("Paste"));
    for (int64_t band = 0; band < down; ++band) {
        // Example: a 6-column, 10-row selection with a 2-wide, 3-high block gives 3 copies across
        // and 3 bands down. Rows 0 to 8 are written and row 9 is left alone. A band stops at the
        // number of lines actually split.
        for (int64_t i = 0; i < std::min<int64_t>(height, int64_t(lines.size())); ++i) {
            const int64_t target = int64_t(selection.Top) + band * height + i;
            // Every later target row is beyond MaxRow too, so the writer is finished here.
            if (target > MaxRow)
                return writer.Finish();
            if (target < FReadOnlyRows)
                continue;
            const std::vector<std::string_view>& cells = lines[size_t(i)];
            for (int64_t copy = 0; copy < across; ++copy) {
                const int64_t first = int64_t(selection.Left) + copy * width;
                for (size_t j = 0; j < cells.size() && first + int64_t(j) <= MaxColumn; ++j)
                    writer.Set(int32_t(first + int64_t(j)), int32_t(target), cells[j]);
            }
        }
    }
    writer.Finish();
}

// Runs paste inside one undo step "Paste" and one batch update.
template <typename F> void TvtnSpreadSheet::AsPasteStep(F paste)
{
    // StartUndoStep and StopUndoStep are balanced as in ClearCells, including on exceptions.
    const bool opened = FSheet->StartUndoStep(QStringLiteral("Paste"));
    FSheet->BeginUpdate();
    try {
        paste();
    } catch (...) {
        FSheet->EndUpdate();
        if (opened)
            FSheet->StopUndoStep();
        throw;
    }
    FSheet->EndUpdate();
    if (opened)
        FSheet->StopUndoStep();
}

void TvtnSpreadSheet::PasteAt(int32_t column, int32_t row)
{
    if (FReadOnly)
        return;
    EndEditing();
    const std::optional<TClipboardBytes> clipboard = ClipboardBytes();
    if (!clipboard)
        return;
    const TClipboardLines block = SplitClipboardBlock(clipboard->Bytes, clipboard->Source);
    // A clipboard that splits into no lines pastes nothing and opens no undo step.
    if (block.Lines.empty())
        return;
    // A paste at a single cell writes the whole block from that cell, even past the selection.
    AsPasteStep([&]() { PasteBlock(column, row, block.Lines); });
}

void TvtnSpreadSheet::PasteIntoSelection()
{
    if (FReadOnly)
        return;
    EndEditing();
    const TRect s = FSelection;
    // A single selected cell does not limit the paste; the block goes in whole from that cell.
    if (s.Width() == 1 && s.Height() == 1) {
        PasteAt(s.Left, s.Top);
        return;
    }
    const std::optional<TClipboardBytes> clipboard = ClipboardBytes();
    if (!clipboard)
        return;
    const TBlockSize size = ClipboardBlockSizeOf(clipboard->Bytes, clipboard->Source);
    // An empty block pastes nothing.
    if (size.Width <= 0 || size.Height <= 0)
        return;
    const TClipboardLines block = SplitClipboardBlock(clipboard->Bytes, clipboard->Source);
    const std::vector<std::vector<std::string_view>>& lines = block.Lines;
    // Tiles whole copies from the top-left, band by band; the first copy that does not fit in
    // full ends the tiling. Each copy is its own undo step, as when pasted one by one; the view
    // repaints once at the end. Past SeparatePasteSteps copies (a value pasted down a column of
    // millions of rows) the tiling is one step: a step per copy would hold more memory than the
    // sheet, and nobody undoes a million pastes one by one.
    const int64_t across = (int64_t(s.Right) - s.Left + 1) / size.Width;
    const int64_t down = (int64_t(s.Bottom) - s.Top + 1) / size.Height;
    // Example: a value pasted over 1 column of 2,000,000 rows gives 1 across by 2,000,000 down,
    // which is over 1000, so all of it is one undo step. A selection smaller than the block gives
    // 0 copies, and nothing is pasted.
    if (across * down > SeparatePasteSteps) {
        AsPasteStep([&]() { PasteTiles(s, across, down, size.Width, size.Height, lines); });
        return;
    }
    // This outer batch update is why the view repaints once, even though each copy opens its own
    // step and update.
    FSheet->BeginUpdate();
    try {
        int64_t column = s.Left;
        int64_t row = s.Top;
        // Example: a 6 by 6 selection with a 3-wide, 2-high block. Copies go to columns 0 and 3;
        // column 6 is past Right, so the next band starts at column 0, row 2. That makes 6 copies
        // and 6 undo steps.
        while (size.Width <= s.Right - column + 1 && size.Height <= s.Bottom - row + 1) {
            AsPasteStep([&]() { PasteBlock(int32_t(column), int32_t(row), lines); });
            column += size.Width;
            if (column > s.Right) {
                column = s.Left;
                row += size.Height;
            }
        }
    } catch (...) {
        // The outer update is closed before rethrowing; the copies already pasted keep their own
        // undo steps.
        FSheet->EndUpdate();
        throw;
    }
    FSheet->EndUpdate();
}
