// The grid's input: the key table, the grid's own keys, mouse selection (cells and headers),
// header resizing and the in-place editor.

#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"
#include "ui/grid/CellEncoding.h"
#include "ui/grid/SpreadSheet.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace {

bool IsArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

// ---- Keys --------------------------------------------------------------------------------------

bool TvtnSpreadSheet::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The key table and the grid's navigation win over window shortcuts on the same keys;
        // the clipboard and undo keys stay with the window's commands.
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsKeyTableKey(key) || IsGridKey(key)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab moves the active cell, not the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt consumes Tab and Backtab in QWidget::event to move the focus, before keyPressEvent
        // sees them. Sending them to keyPressEvent here makes them move the active cell instead.
        // Tab with Ctrl or Alt still reaches the default handling.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// This must name every key that HandleKeyTable acts on, or a window shortcut on the same key wins
// in ShortcutOverride. End matches with any modifiers. Any Ctrl+arrow matches, which also covers
// the Ctrl+Shift and Ctrl+Alt arrow commands. Ctrl+A matches too.
bool TvtnSpreadSheet::IsKeyTableKey(const QKeyEvent* event) const
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const int key = event->key();
    if (key == Qt::Key_End)
        return true;
    if (ctrl && (IsArrow(key) || key == Qt::Key_A))
        return true;
    return false;
}

// Only keys with no Ctrl, Alt or Meta are claimed, so Shift+arrow and Shift+Tab are claimed too.
// Ctrl+Home, Shift+Insert and Shift+Delete are handled in HandleGridKey but are not listed here,
// so a window shortcut on them is served first.
bool TvtnSpreadSheet::IsGridKey(const QKeyEvent* event) const
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_F2:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}

void TvtnSpreadSheet::keyPressEvent(QKeyEvent* event)
{
    // The key table is tried first. Anything it does not match goes to HandleGridKey, which ends
    // in the base class for keys it ignores.
    if (HandleKeyTable(event)) {
        event->accept();
        return;
    }
    HandleGridKey(event);
}

// The program's key table, tried top to bottom before the grid's own keys; a matched key is
// not passed on. Ctrl+Shift means at least Ctrl and Shift, and so on.
bool TvtnSpreadSheet::HandleKeyTable(QKeyEvent* event)
{
    // The tests are ordered from most to least specific. Ctrl+Shift+arrow and Ctrl+Alt+arrow must
    // come before plain Ctrl+arrow, which would otherwise take them. A key with Ctrl+Shift+Alt
    // counts as extension, because that test comes first.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const int key = event->key();
    const bool arrow = IsArrow(key);
    // An empty sheet gives lastColumn and lastRow of -1. The empty flag keeps those values out of
    // GoToCell and ExtendToEdge.
    const int32_t usedColumns = FSheet->UsedColumnCount();
    const int32_t lastColumn = usedColumns - 1;
    const int32_t lastRow = FSheet->UsedRowCount() - 1;
    // Navigation and extension do nothing on a sheet without used cells.
    const bool empty = usedColumns == 0;

    if (ctrl && shift && arrow) {
        if (!empty)
            ExtendToEdge(key, lastColumn, lastRow);
        return true;
    }
    // The key is consumed even when read-only. This stops it from falling through to the
    // Ctrl+arrow navigation below.
    if (ctrl && alt && arrow) {
        if (!FReadOnly) {
            if (key == Qt::Key_Right || key == Qt::Key_Left)
                MoveActiveColumn(key == Qt::Key_Right);
            else
                MoveActiveRow(key == Qt::Key_Down);
        }
        return true;
    }
    // Checked before the general Ctrl+arrow branch. Ctrl+Right therefore goes to the last used
    // column, and that branch's final else only ever sees Ctrl+Down.
    if (key == Qt::Key_End || (ctrl && key == Qt::Key_Right)) {
        if (!empty)
            GoToCell(lastColumn, FActiveRow, false);
        return true;
    }
    if (ctrl && arrow) {
        if (!empty) {
            if (key == Qt::Key_Left)
                GoToCell(0, FActiveRow, false);
            else if (key == Qt::Key_Up)
                GoToCell(FActiveColumn, 0, true);
            else
                GoToCell(FActiveColumn, lastRow, true);
        }
        return true;
    }
    // This applies even on an empty sheet, where SelectUsedRange selects A1 alone.
    if (ctrl && key == Qt::Key_A) {
        SelectUsedRange();
        return true;
    }
    // Ctrl+V: no other program can hold the clipboard open here, so it always goes to the grid.
    return false;
}

// From a single cell, the selection runs from the active cell to the used edge along one axis. A
// larger selection keeps its other edges and only moves the one facing the key. Example: selection
// (1,1)-(3,4), Ctrl+Shift+Down with lastRow 99 gives (1,1)-(3,99). Example: active column 10 with
// last used column 4, Ctrl+Shift+Right gives (10,r,4,r), which SetSelection normalizes to columns
// 4..10.
void TvtnSpreadSheet::ExtendToEdge(int key, int32_t lastColumn, int32_t lastRow)
{
    const TRect s = FSelection;
    const int32_t column = FActiveColumn;
    const int32_t row = FActiveRow;
    const bool single = s.Width() == 1 && s.Height() == 1;
    TRect next;
    int32_t showColumn = column;
    int32_t showRow = row;
    switch (key) {
    case Qt::Key_Right:
        next = single ? TRect { column, row, lastColumn, row } : TRect { s.Left, s.Top, lastColumn, s.Bottom };
        showColumn = lastColumn;
        break;
    case Qt::Key_Down:
        next = single ? TRect { column, row, column, lastRow } : TRect { s.Left, s.Top, s.Right, lastRow };
        showRow = lastRow;
        break;
    case Qt::Key_Up:
        next = single ? TRect { column, 0, column, row } : TRect { s.Left, 0, s.Right, row < s.Top ? s.Top : s.Bottom };
        showRow = 0;
        break;
    default: // Left
        next
            = single ? TRect { 0, row, column, row } : TRect { 0, s.Top, column < s.Left ? s.Left : s.Right, s.Bottom };
        showColumn = 0;
        break;
    }
    // The active cell stays the anchor. The cell shown is the one at the edge that was reached,
    // not the active cell.
    SetSelection(next, column, row);
    ShowCell(showColumn, showRow);
}

void TvtnSpreadSheet::MoveActiveColumn(bool right)
{
    // The open edit is committed first because SetActiveCell does nothing while the editor is
    // open. The returned index, where the moved column now sits, becomes the active column, so the
    // cursor travels with the content.
    EndEditing();
    const int32_t column = right ? MoveColumnRight(*FSheet, FActiveColumn) : MoveColumnLeft(*FSheet, FActiveColumn);
    SetActiveCell(column, FActiveRow);
    ShowCell(column, FActiveRow);
}

void TvtnSpreadSheet::MoveActiveRow(bool down)
{
    EndEditing();
    const int32_t row = down ? MoveRowDown(*FSheet, FActiveRow) : MoveRowUp(*FSheet, FActiveRow);
    SetActiveCell(FActiveColumn, row);
    ShowCell(FActiveColumn, row);
}

// Moves the active cell by whole shown columns and rows, or (extend) the selection's moving corner.
void TvtnSpreadSheet::MoveActive(int32_t columns, int32_t rows, bool extend)
{
    // When extending, the moving corner is the one opposite the active cell, as SelectionCorner
    // gives it. The active cell itself stays put.
    int32_t column = FActiveColumn;
    int32_t row = FActiveRow;
    if (extend)
        SelectionCorner(column, row);
    for (int32_t i = 0; i < std::abs(columns); ++i) {
        // Each step asks for the next shown column past the current one, so hidden columns are
        // skipped. A result of -1 means there is nothing further that way. The loop then stops
        // early, and a count larger than what remains ends on the last shown column.
        const int32_t next
            = columns > 0 ? NextVisibleColumn(int64_t(column) + 1) : PreviousVisibleColumn(int64_t(column) - 1);
        if (next < 0)
            break;
        column = next;
    }
    for (int32_t i = 0; i < std::abs(rows); ++i) {
        const int32_t next = rows > 0 ? NextVisibleRow(int64_t(row) + 1) : PreviousVisibleRow(int64_t(row) - 1);
        if (next < 0)
            break;
        row = next;
    }
    // Example: active cell (2,3) with selection (2,3)-(4,3), and Shift+Right. The corner (4,3)
    // moves to column 5, giving (2,3)-(5,3).
    if (extend)
        SetSelection(TRect { FActiveColumn, FActiveRow, column, row }, FActiveColumn, FActiveRow);
    else
        SetActiveCell(column, row);
    // The moved position is the one kept in view, so the growing edge of an extended selection
    // follows the keyboard.
    ShowCell(column, row);
}

void TvtnSpreadSheet::HandleGridKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const int key = event->key();

    // Requiring no Alt lets Ctrl+Alt combinations skip these commands. The typing test below also
    // refuses them, so they end in the base class.
    if (ctrl && !alt) {
        switch (key) {
        case Qt::Key_C:
        case Qt::Key_Insert:
            CopyToClipboard();
            return;
        case Qt::Key_X:
            CutToClipboard();
            return;
        case Qt::Key_V:
            PasteIntoSelection();
            return;
        case Qt::Key_Z:
            // Undo and redo are refused while the document loads or saves. Ctrl+Shift+Z and Ctrl+Y
            // are both redo.
            if (!FReadOnly) {
                if (shift)
                    FSheet->Redo();
                else
                    FSheet->Undo();
            }
            return;
        case Qt::Key_Y:
            if (!FReadOnly)
                FSheet->Redo();
            return;
        // Ctrl+Home goes to cell (0,0) even when that column or row is hidden. Plain Home, by
        // contrast, uses the first shown column.
        case Qt::Key_Home:
            if (shift)
                SetSelection(TRect { FActiveColumn, FActiveRow, 0, 0 }, FActiveColumn, FActiveRow);
            else
                SetActiveCell(0, 0);
            ShowCell(0, 0);
            return;
        default:
            break;
        }
    }
    // Shift+Insert is paste and Shift+Delete is cut. They are tested before the switch, where
    // Delete alone would clear the selection.
    if (shift && !ctrl && key == Qt::Key_Insert) {
        PasteIntoSelection();
        return;
    }
    if (shift && !ctrl && key == Qt::Key_Delete) {
        CutToClipboard();
        return;
    }

    switch (key) {
    case Qt::Key_Left:
        MoveActive(-1, 0, shift);
        return;
    case Qt::Key_Right:
        MoveActive(1, 0, shift);
        return;
    case Qt::Key_Up:
        MoveActive(0, -1, shift);
        return;
    case Qt::Key_Down:
        MoveActive(0, 1, shift);
        return;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        // The view scrolls a page of shown rows first, then the active cell moves the same number
        // of shown rows, so both keep their distance. Example: page 20, top row 0, active row 5,
        // no hidden rows. PageDown gives top 20 and active 25.
        const int32_t page = PageRows();
        const int32_t step = key == Qt::Key_PageDown ? page : -page;
        int32_t top = FTopRow;
        for (int32_t i = 0; i < page; ++i) {
            const int32_t next = step > 0 ? NextVisibleRow(int64_t(top) + 1) : PreviousVisibleRow(int64_t(top) - 1);
            if (next < 0)
                break;
            top = next;
        }
        SetTopLeft(FLeftColumn, top);
        MoveActive(0, step, shift);
        return;
    }
    case Qt::Key_Home: {
        // Column 0 may be hidden, so Home goes to the first shown column.
        const int32_t first = ShownColumn(0);
        if (shift)
            SetSelection(TRect { FActiveColumn, FActiveRow, first, FActiveRow }, FActiveColumn, FActiveRow);
        else
            SetActiveCell(first, FActiveRow);
        ShowCell(first, FActiveRow);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter moves down and Shift+Enter moves up. Neither extends, so the selection collapses
        // to the new active cell.
        MoveActive(0, shift ? -1 : 1, false);
        return;
    case Qt::Key_Tab:
        MoveActive(1, 0, false);
        return;
    case Qt::Key_Backtab:
        MoveActive(-1, 0, false);
        return;
    case Qt::Key_F2:
        StartEditing();
        return;
    case Qt::Key_Delete:
        ClearSelection();
        return;
    default:
        break;
    }

    // Typing starts editing with the typed text.
    const QString text = event->text();
    // The isPrint test keeps control characters, such as those of Escape or Backspace, from
    // opening the editor. When StartEditing refuses (read-only, read-only row, or a handler said
    // no), the key goes to the base class.
    if (!ctrl && !alt && !text.isEmpty() && text.at(0).isPrint()) {
        if (StartEditing(text))
            return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- Mouse -------------------------------------------------------------------------------------

bool TvtnSpreadSheet::viewportEvent(QEvent* event)
{
    // The resize cursor is dropped on leaving only when no gesture is running. During a resize
    // drag it stays while the pointer is outside.
    if (event->type() == QEvent::Leave && FMouseMode == mmNone)
        viewport()->unsetCursor();
    return QAbstractScrollArea::viewportEvent(event);
}

void TvtnSpreadSheet::mousePressEvent(QMouseEvent* event)
{
    // A press anywhere first commits an open edit. This method is also run by
    // mouseDoubleClickEvent, so a double click skips the resize and selection steps below.
    EndEditing();
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const TvtnHitTest hit = HitTest(point);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;

    // The grid's own part: resizing, cell selection.
    FMouseMode = mmNone;
    if (event->button() == Qt::LeftButton && !doubleClick) {
        if (hit.ResizeColumn >= 0) {
            FMouseMode = mmResizeColumn;
            FResizeIndex = hit.ResizeColumn;
            // The stored value is the press point less the current size, so that during the drag
            // the size is pointer minus start. Example: width 64 and a press at x 300 give a start
            // of 236. Moving to x 320 makes the width 84.
            FResizeStart = point.x() - FSheet->ColumnWidth(hit.ResizeColumn);
        } else if (hit.ResizeRow >= 0) {
            FMouseMode = mmResizeRow;
            FResizeIndex = hit.ResizeRow;
            FResizeStart = point.y() - FSheet->RowHeight(hit.ResizeRow);
        } else if (hit.IsCell()) {
            if (shift)
                SetSelection(TRect { FActiveColumn, FActiveRow, hit.Column, hit.Row }, FActiveColumn, FActiveRow);
            else
                SetActiveCell(hit.Column, hit.Row);
            FMouseMode = mmCells;
        }
    } else if (event->button() == Qt::RightButton && hit.IsCell() && !FSelection.Contains(hit.Column, hit.Row)) {
        SetActiveCell(hit.Column, hit.Row);
    }

    // Header selection, after the grid: a double click or a resize border is the grid's alone.
    FDragging = false;
    // FDragging is cleared first, so only a new header press can start a header drag. MousePressed
    // is emitted last, and its receivers see the selection as updated.
    if (!doubleClick && !hit.IsResizeBorder())
        HeaderMousePress(hit, event);
    Q_EMIT MousePressed(hit, event);
}

void TvtnSpreadSheet::HeaderMousePress(const TvtnHitTest& hit, QMouseEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // For a column, the active cell goes to the top visible row; for a row, to the left visible
    // column. A right click within the selected column or row span keeps the selection.
    if (event->button() == Qt::RightButton) {
        // A right click on a header outside the selection selects that column (row) for the menu.
        if (hit.IsColumnHeader() && hit.Column >= 0
            && !(hit.Column >= FSelection.Left && hit.Column <= FSelection.Right))
            SetSelection(WholeColumns(hit.Column, hit.Column), hit.Column, FTopRow);
        else if (hit.IsRowHeader() && hit.Row >= 0 && !(hit.Row >= FSelection.Top && hit.Row <= FSelection.Bottom))
            SetSelection(WholeRows(hit.Row, hit.Row), FLeftColumn, hit.Row);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Shift+click extends from the active cell's column or row when only one cell is selected.
    // Otherwise it extends from the anchor kept since the last plain header press. This
    // SetSelection form keeps the active cell when it lies inside, else moves it to the top-left.
    const bool single = FSelection.Width() == 1 && FSelection.Height() == 1;
    if (hit.IsColumnHeader() && hit.Column >= 0) {
        if (!shift) {
            FDragging = true;
            FDragKind = dkColumns;
            FAnchorColumn = hit.Column;
            SetSelection(WholeColumns(hit.Column, hit.Column), hit.Column, FTopRow);
        } else {
            if (single)
                FAnchorColumn = FSelection.Left;
            SetSelection(WholeColumns(FAnchorColumn, hit.Column));
        }
    } else if (hit.IsRowHeader() && hit.Row >= 0) {
        if (!shift) {
            FDragging = true;
            FDragKind = dkRows;
            FAnchorRow = hit.Row;
            SetSelection(WholeRows(hit.Row, hit.Row), FLeftColumn, hit.Row);
        } else {
            if (single)
                FAnchorRow = FSelection.Top;
            SetSelection(WholeRows(FAnchorRow, hit.Row));
        }
    } else if (hit.IsCorner()) {
        // A click on the corner selects the used range.
        SelectUsedRange();
    }
}

// Scrolls one column (row) towards a point dragged past the cell area's edge.
void TvtnSpreadSheet::AutoScrollTowards(const QPoint& point, bool columns, bool rows)
{
    // There is one column or row of scrolling per mouse move past the edge, so the speed follows
    // the pointer's movement. right()+1 and bottom()+1 are the first pixels past the cell area.
    // Scrolling back past the left or top edge happens only in mmCells. A header drag, which
    // leaves FMouseMode at mmNone, only scrolls forward.
    const QRect area = CellArea();
    int32_t left = FLeftColumn;
    int32_t top = FTopRow;
    if (columns) {
        if (point.x() >= area.right() + 1) {
            const int32_t next = NextVisibleColumn(int64_t(left) + 1);
            left = next >= 0 ? next : left;
        } else if (point.x() < area.left() && FMouseMode == mmCells) {
            const int32_t previous = PreviousVisibleColumn(int64_t(left) - 1);
            left = previous >= 0 ? previous : left;
        }
    }
    if (rows) {
        if (point.y() >= area.bottom() + 1) {
            const int32_t next = NextVisibleRow(int64_t(top) + 1);
            top = next >= 0 ? next : top;
        } else if (point.y() < area.top() && FMouseMode == mmCells) {
            const int32_t previous = PreviousVisibleRow(int64_t(top) - 1);
            top = previous >= 0 ? previous : top;
        }
    }
    SetTopLeft(left, top);
}

void TvtnSpreadSheet::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const bool leftHeld = event->buttons() & Qt::LeftButton;
    // Resizing comes first, then header drags, then cell drags; a move with no gesture only
    // updates the cursor. Sizes are clamped at 0 when the pointer goes past the start.
    if (FMouseMode == mmResizeColumn && leftHeld) {
        FSheet->SetColumnWidth(FResizeIndex, std::max(0, point.x() - FResizeStart));
        return;
    }
    if (FMouseMode == mmResizeRow && leftHeld) {
        FSheet->SetRowHeight(FResizeIndex, std::max(0, point.y() - FResizeStart));
        return;
    }
    if (FDragging && leftHeld) {
        AutoScrollTowards(point, FDragKind == dkColumns, FDragKind == dkRows);
        HeaderMouseMove(point);
        return;
    }
    if (FMouseMode == mmCells && leftHeld) {
        AutoScrollTowards(point, true, true);
        const QRect area = CellArea();
        if (area.isEmpty())
            return;
        // The point is clamped into the cell area, so dragging past an edge selects up to the edge
        // cell while AutoScrollTowards brings new cells in. Hits with no column or row leave the
        // selection as it was.
        const QPoint inside(
            std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom()));
        const TvtnHitTest hit = HitTest(inside);
        if (hit.Column >= 0 && hit.Row >= 0)
            SetSelection(TRect { FActiveColumn, FActiveRow, hit.Column, hit.Row }, FActiveColumn, FActiveRow);
        return;
    }
    UpdateHoverCursor(point);
}

void TvtnSpreadSheet::HeaderMouseMove(const QPoint& point)
{
    // Past the viewport's edge the drag goes on at the edge.
    const QRect bounds = viewport()->rect();
    // Clamping to the viewport keeps a drag past the window edge working on the edge column or
    // row.
    const QPoint inside(
        std::clamp(point.x(), bounds.left(), bounds.right()), std::clamp(point.y(), bounds.top(), bounds.bottom()));
    const TvtnHitTest hit = HitTest(inside);
    if (hit.IsResizeBorder())
        return;
    TRect selection = FSelection;
    if (FDragKind == dkColumns) {
        // Over the row header there is no column: Left becomes 0.
        const int32_t column = inside.x() >= RowHeaderWidth() ? hit.Column : -1;
        selection.Left = std::max(std::min(FAnchorColumn, column), 0);
        selection.Right = std::max(FAnchorColumn, column);
    } else {
        const int32_t row = inside.y() >= HeaderHeight() ? hit.Row : -1;
        selection.Top = std::max(std::min(FAnchorRow, row), 0);
        selection.Bottom = std::max(FAnchorRow, row);
    }
    SetSelection(selection);
}

void TvtnSpreadSheet::UpdateHoverCursor(const QPoint& point)
{
    const TvtnHitTest hit = HitTest(point);
    if (hit.ResizeColumn >= 0)
        viewport()->setCursor(Qt::SplitHCursor);
    else if (hit.ResizeRow >= 0)
        viewport()->setCursor(Qt::SplitVCursor);
    else
        viewport()->unsetCursor();
}

void TvtnSpreadSheet::mouseReleaseEvent(QMouseEvent* event)
{
    // Ending every gesture and re-testing the cursor makes the split cursor go away when a resize
    // ends off a border.
    FMouseMode = mmNone;
    FDragging = false;
    UpdateHoverCursor(event->position().toPoint());
}

void TvtnSpreadSheet::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press of a double click is a press too (the frame's auto-fit looks at every press).
    mousePressEvent(event);
    const TvtnHitTest hit = HitTest(event->position().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    if (hit.IsCell()) {
        Q_EMIT CellDoubleClicked(hit.Column, hit.Row);
        if (!IsEditing() && FActiveColumn == hit.Column && FActiveRow == hit.Row)
            StartEditing();
    } else if (hit.Area != TvtnHitTest::haNone) {
        Q_EMIT HeaderDoubleClicked(hit);
    }
}

void TvtnSpreadSheet::wheelEvent(QWheelEvent* event)
{
    // Whole rows (three per notch) or, sideways or with Shift, whole columns.
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPoint(delta.y(), delta.x());
    // Shift swaps the axes, so a vertical wheel scrolls columns. Each axis keeps its own
    // remainder, and every 40 units make one step, so a standard 120-unit notch is three steps.
    // Example: a touchpad sending +15 three times gives 45, which is one step back with 5 left
    // over. Division truncates toward zero: -130 gives -3 steps and a remainder of -10.
    const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    int& remainder = horizontal ? FWheelRemainderX : FWheelRemainderY;
    remainder += horizontal ? delta.x() : delta.y();
    const int steps = remainder / 40;
    remainder -= steps * 40;
    if (steps == 0) {
        event->accept();
        return;
    }
    int32_t left = FLeftColumn;
    int32_t top = FTopRow;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (horizontal) {
            const int32_t next
                = steps < 0 ? NextVisibleColumn(int64_t(left) + 1) : PreviousVisibleColumn(int64_t(left) - 1);
            if (next < 0)
                break;
            left = next;
        } else {
            const int32_t next = steps < 0 ? NextVisibleRow(int64_t(top) + 1) : PreviousVisibleRow(int64_t(top) - 1);
            if (next < 0)
                break;
            top = next;
        }
    }
    SetTopLeft(left, top);
    event->accept();
}

void TvtnSpreadSheet::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard the menu opens at the active cell.
    QPoint globalPos = event->globalPos();
    // Opened from the keyboard, the menu appears at the bottom-left of the active cell's visible
    // part. When that cell is scrolled away, the event's own position stays.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRect cell = CellRect(FActiveColumn, FActiveRow).intersected(CellArea());
        if (!cell.isEmpty())
            globalPos = viewport()->mapToGlobal(cell.bottomLeft());
    }
    Q_EMIT ContextMenuRequested(globalPos);
    event->accept();
}

void TvtnSpreadSheet::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed input (dead keys, input methods) starts editing like typing does; the editor
    // takes the composition from here on.
    if (event->commitString().isEmpty() && event->preeditString().isEmpty()) {
        // Events with neither committed nor preedit text are ignored and do not open the editor.
        event->ignore();
        return;
    }
    // The editor opens empty as if typed, and the same event is then sent on to it, so the
    // composed text and preedit appear inside the editor.
    if (!IsEditing() && !StartEditing(QString())) {
        event->ignore();
        return;
    }
    QApplication::sendEvent(FEditor, event);
}

QVariant TvtnSpreadSheet::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The input method places its candidate window at the visible part of the active cell. It is
    // turned off while read-only.
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle)
        return QRectF(CellRect(FActiveColumn, FActiveRow).intersected(CellArea()));
    if (query == Qt::ImEnabled)
        return !FReadOnly;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TvtnSpreadSheet::focusInEvent(QFocusEvent* event)
{
    // The whole viewport is repainted on every change of focus.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TvtnSpreadSheet::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- In-place editor ---------------------------------------------------------------------------

bool TvtnSpreadSheet::IsEditing() const
{
    return FEditor != nullptr;
}

QLineEdit* TvtnSpreadSheet::Editor() const
{
    return FEditor;
}

bool TvtnSpreadSheet::StartEditing()
{
    // Opening with F2 starts from the cell's shown text and marks the edit as not typed. The left
    // and right arrows then move the caret instead of leaving the cell.
    return OpenEditor(CellText(FActiveColumn, FActiveRow), false);
}

bool TvtnSpreadSheet::StartEditing(const QString& text)
{
    return OpenEditor(text, true);
}

bool TvtnSpreadSheet::OpenEditor(const QString& text, bool typed)
{
    // An open editor counts as success and is left as it is. The read-only state and the read-only
    // rows refuse before the signal is sent.
    if (IsEditing())
        return true;
    if (FReadOnly)
        return false;
    const int32_t column = FActiveColumn;
    const int32_t row = FActiveRow;
    if (row < FReadOnlyRows)
        return false;
    bool allow = true;
    Q_EMIT EditingStarting(column, row, &allow);
    // A receiver of EditingStarting may itself have opened the editor. In that case the result is
    // true and this call opens no second one.
    if (!allow || IsEditing())
        return IsEditing();
    // Scrolling the cell into view comes first, so PlaceEditor finds it on screen. FEditOriginal
    // is taken from the cell even when typing started the edit, because CloseEditor compares
    // against it.
    ShowCell(column, row);
    FEditColumn = column;
    FEditRow = row;
    FEditOriginal = CellText(column, row);
    FEditTyped = typed;
    // As a child of the viewport, the editor shares the coordinates of CellRect and CellArea. The
    // event filter routes its keys and focus loss through eventFilter, and each text change
    // re-places it so that it can widen.
    FEditor = new QLineEdit(viewport());
    FEditor->setFrame(false);
    FEditor->setFont(font());
    FEditor->setText(text);
    FEditor->setCursorPosition(int(text.size()));
    FEditor->setTextMargins(2, 0, 2, 0);
    FEditor->installEventFilter(this);
    connect(FEditor, &QLineEdit::textChanged, this, &TvtnSpreadSheet::PlaceEditor);
    PlaceEditor();
    FEditor->show();
    FEditor->setFocus(Qt::OtherFocusReason);
    viewport()->update();
    return true;
}

void TvtnSpreadSheet::PlaceEditor()
{
    if (FEditor == nullptr)
        return;
    // Over the cell, inside the cell area; parked out of sight while the cell is scrolled away
    // (hiding it would take its focus).
    // It grows to the right with its text, as far as the cell area goes.
    QRect cell = CellRect(FEditColumn, FEditRow).adjusted(1, 1, -1, -1);
    const QRect area = CellArea();
    const int wanted = FEditor->fontMetrics().horizontalAdvance(FEditor->text()) + 16;
    if (wanted > cell.width())
        cell.setWidth(std::max(cell.width(), std::min(wanted, area.right() - cell.left())));
    const QRect shown = cell.intersected(area);
    if (shown.isEmpty())
        FEditor->setGeometry(QRect(-10000, -10000, std::max(cell.width(), 1), std::max(cell.height(), 1)));
    else
        FEditor->setGeometry(shown);
}

void TvtnSpreadSheet::EndEditing()
{
    CloseEditor(true);
}

void TvtnSpreadSheet::CancelEditing()
{
    CloseEditor(false);
}

void TvtnSpreadSheet::CloseEditor(bool commit)
{
    if (FEditor == nullptr)
        return;
    QLineEdit* editor = FEditor;
    const QString text = editor->text();
    const int32_t column = FEditColumn;
    const int32_t row = FEditRow;
    const bool hadFocus = editor->hasFocus();
    // FEditor is cleared before anything that moves focus or hides the editor. Focus events raised
    // by those steps therefore see no editor and cannot close it a second time. Focus returns to
    // the grid only when the editor held it, so a close started elsewhere does not steal focus.
    FEditor = nullptr;
    editor->removeEventFilter(this);
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    // The editor is deleted later because this can run inside the editor's own key handling,
    // reached through eventFilter.
    editor->deleteLater();

    // Unchanged text writes nothing, so bytes shown through the fallback stay as they were.
    const bool write = commit && !FReadOnly && text != FEditOriginal;
    std::string bytes;
    // Text the document's encoding cannot hold is refused whole: the cell keeps its old text.
    const bool fits = !write || FSheet->EncodeText(text, bytes);
    if (write && !fits)
        Q_EMIT EditRefused(EditRefusedMessage(FSheet->TextEncoding(), column, row, text));
    if (write && fits) {
        const bool opened = FSheet->StartUndoStep(QStringLiteral("Edit cell"));
        try {
            FSheet->SetCell(column, row, bytes);
        } catch (...) {
            if (opened)
                FSheet->StopUndoStep();
            throw;
        }
        if (opened)
            FSheet->StopUndoStep();
    }
    viewport()->update();
    // committed is true only when the cell was actually written.
    Q_EMIT EditingEnded(column, row, write && fits);
}

bool TvtnSpreadSheet::EditorKey(QKeyEvent* event)
{
    // The open edit is committed before any move, because SetActiveCell does nothing while the
    // editor is open. Returning false leaves the key to the QLineEdit. Tab commits and moves
    // right, or left with Shift. Up and Down leave the cell unless Ctrl or Alt is held.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrlOrAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Escape:
        CancelEditing();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndEditing();
        MoveActive(0, shift ? -1 : 1, false);
        return true;
    case Qt::Key_Tab:
        EndEditing();
        MoveActive(shift ? -1 : 1, 0, false);
        return true;
    case Qt::Key_Backtab:
        EndEditing();
        MoveActive(-1, 0, false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrlOrAlt)
            return false;
        EndEditing();
        MoveActive(0, event->key() == Qt::Key_Down ? 1 : -1, false);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Started by typing, the arrows leave the cell; started with F2 they move the caret.
        if (!FEditTyped || ctrlOrAlt || shift)
            return false;
        EndEditing();
        MoveActive(event->key() == Qt::Key_Right ? 1 : -1, 0, false);
        return true;
    default:
        return false;
    }
}

bool TvtnSpreadSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FEditor && FEditor != nullptr) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The editor keeps the keys that end editing and the text keys window shortcuts might take.
            auto* key = static_cast<QKeyEvent*>(event);
            // Accepting the override keeps window shortcuts from taking these keys, so they reach
            // the editor as key presses and EditorKey can act on them.
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (EditorKey(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusOut: {
            // Leaving for another widget ends editing; a menu, a popup or another window does not.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus lost to a deactivated window, a popup or the menu bar keeps the editor open.
            // The check is queued, so editing ends only if, once the focus has settled, the editor
            // is still open and no longer has focus.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
                && reason != Qt::MenuBarFocusReason)
                QMetaObject::invokeMethod(
                    this,
                    [this]() {
                        if (FEditor != nullptr && !FEditor->hasFocus())
                            EndEditing();
                    },
                    Qt::QueuedConnection);
            break;
        }
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TvtnSpreadSheet::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A font change re-fonts the editor, empties the laid-out text cache and marks the
    // narrow-glyph width as unmeasured. A locale change does the same to the cache, since the text
    // context carries the decimal separator.
    if (event->type() == QEvent::FontChange && FEditor != nullptr)
        FEditor->setFont(font());
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange) {
        FTextCache.clear();
        FNarrowestGlyph = 0;
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void TvtnSpreadSheet::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll bar ranges depend on how many columns and rows fit. The editor is placed again so
    // that it stays inside the new cell area.
    UpdateScrollBars();
    PlaceEditor();
}
