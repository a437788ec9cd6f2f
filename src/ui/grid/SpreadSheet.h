#pragma once

// TvtnSpreadSheet: the document's grid, our own widget over a TSheet (not a QTableView).
//
// Design note. Everything the grid does on screen is computed from the visible cells alone: the
// top-left cell (the scroll position) plus the sheet's size axes, whose offset and index lookups are
// O(log n). Painting, hit-testing and scrolling never loop over the sheet's rows, so they cost the
// same on a sheet of ten rows and of ten million. The scroll bars count whole columns and rows:
// their values are the index of the first visible column and row (hidden ones are skipped), and
// their range grows with the used range and with wherever the user has gone.
//
// The viewport holds both headers and the cells: viewport coordinates are the grid's coordinates
// for HitTest, the geometry functions, the mouse signals and the custom paint hook. The column
// header is a band of HeaderHeight() pixels at the top, the row header a band of RowHeaderWidth()
// pixels at the left, the corner where they meet.
//
// Selection: one rectangle and an active cell inside it (the cell where the selection started).
// Keyboard extension moves the corner opposite the active cell.
//
// Cell bytes are shown as UTF-8, or through a single-byte fallback when they are not valid UTF-8;
// they are written back only when the user changes the text (edits are written as UTF-8).

#include "sheet/SheetTypes.h"
#include "ui/grid/GridClipboard.h"
#include "ui/grid/GridHitTest.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QPainter;
class TSheet;

class TvtnSpreadSheet : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int32_t DefaultRowHeight = 21;
    static constexpr int32_t DefaultColumnWidth = 64;
    // Pixels on either side of a header boundary where dragging resizes.
    static constexpr int ResizeBorderWidth = 3;
    // The last column and row the grid shows (the cell store's limits).
    static constexpr int32_t MaxColumn = 0x7FFFFFFE;
    static constexpr int32_t MaxRow = 0x7FFFFFFE;

    // Called at the end of every paint, with the painter on the viewport (clipped to the paint
    // event's region). The editor frame paints the frozen first row through it.
    using TCustomPaint = std::function<void(QPainter& painter)>;

    // The grid owns a sheet of its own until SetSheet gives it another.
    explicit TvtnSpreadSheet(QWidget* parent = nullptr);
    ~TvtnSpreadSheet() override;

    // ---- Sheet ----
    TSheet* Sheet() const { return FSheet; }
    // Shows another sheet (not owned; it must outlive the grid or be replaced first). Ends
    // editing, selects A1 and scrolls to the top-left.
    void SetSheet(TSheet* sheet);

    // ---- Selection and active cell ----
    TRect Selection() const { return FSelection; }
    // Selects exactly rect (normalized and clamped to the grid). The active cell stays where it is
    // when it lies inside, otherwise it becomes the rectangle's top-left cell. Does not scroll.
    // Does nothing while the in-place editor is open.
    void SetSelection(const TRect& rect);
    // The same with an explicit active cell (moved inside the rectangle when it is not).
    void SetSelection(const TRect& rect, int32_t activeColumn, int32_t activeRow);
    int32_t ActiveColumn() const { return FActiveColumn; }
    int32_t ActiveRow() const { return FActiveRow; }
    // Selects that single cell. Does nothing while the in-place editor is open. Does not scroll.
    void SetActiveCell(int32_t column, int32_t row);
    // Bounds of whole-column and whole-row selections: at least the last used and the last
    // visible row (column).
    int32_t FarRow() const;
    int32_t FarColumn() const;
    // (min(a, b), 0, max(a, b), FarRow()) and (0, min(a, b), FarColumn(), max(a, b)).
    TRect WholeColumns(int32_t a, int32_t b) const;
    TRect WholeRows(int32_t a, int32_t b) const;

    // ---- Visible cells and scrolling ----
    int32_t FirstVisibleColumn() const { return FLeftColumn; }
    int32_t FirstVisibleRow() const { return FTopRow; }
    // The last column (row) with any pixel on screen; it may be cut off.
    int32_t LastVisibleColumn() const;
    int32_t LastVisibleRow() const;
    TRect VisibleRange() const;
    // Scrolls so that the cell is the top-left visible cell (a hidden column or row gives way to
    // the next shown one). Emits TopLeftChanging before the change and TopLeftChanged after it.
    void SetTopLeft(int32_t column, int32_t row);
    // Scrolls as little as possible so that the range is on screen in full (its top-left part
    // when it does not fit); rows under the frozen top slots do not count as on screen.
    void MakeVisible(const TRect& range);
    // The number of top row slots that the frame paints over with frozen rows (0 or 1); keyboard
    // navigation keeps the active cell out from under them.
    void SetFrozenRows(int32_t count);
    int32_t FrozenRows() const { return FFrozenRows; }
    // The first count rows of the sheet cannot be changed through the grid: the in-place editor
    // does not open on them, and paste, cut and clear leave their cells as they are (the rest of
    // the block or the selection is still written).
    void SetReadOnlyRows(int32_t count);
    int32_t ReadOnlyRows() const { return FReadOnlyRows; }

    // ---- Geometry (viewport coordinates) ----
    TvtnHitTest HitTest(const QPoint& point) const;
    int HeaderHeight() const;
    int RowHeaderWidth() const;
    // The part of the viewport that shows cells (right of the row header, below the column header).
    QRect CellArea() const;
    // x of the column's left edge and y of the row's top edge; they lie outside the viewport for
    // cells before the top-left cell or far beyond the visible ones.
    int64_t ColumnLeft(int32_t column) const;
    int64_t RowTop(int32_t row) const;
    // The cell's rectangle (empty width or height for a hidden column or row). Meaningful for
    // cells near the visible range; far-away cells give far-away (clamped) rectangles.
    QRect CellRect(int32_t column, int32_t row) const;
    QRect ColumnHeaderRect(int32_t column) const;
    QRect RowHeaderRect(int32_t row) const;

    // ---- Painting helpers for custom painters ----
    // Paints the sheet cell (column, row) into slot the way the grid paints its cells: background,
    // text clipped to the slot, grid lines on the right and bottom edge. No selection highlight.
    void PaintCell(QPainter& painter, const QRect& slot, int32_t column, int32_t row) const;
    // Paints a row header section with caption in the grid's header style.
    void PaintRowHeader(QPainter& painter, const QRect& slot, const QString& caption, bool highlighted) const;
    void SetCustomPaint(TCustomPaint handler);

    // ---- Appearance ----
    void SetHeaderFont(const QFont& font);
    QFont HeaderFont() const { return FHeaderFont; }
    // The fill of selected cells; the palette's highlight colour until set.
    void SetSelectionColor(const QColor& color);
    QColor SelectionColor() const;
    // Cell text wraps at word boundaries inside its cell (on by default).
    void SetWordBreak(bool on);
    bool WordBreak() const { return FWordBreak; }
    // The cell text as shown (UTF-8, or the single-byte fallback).
    QString CellText(int32_t column, int32_t row) const;

    // ---- In-place editing ----
    bool IsEditing() const;
    // Opens the editor on the active cell with the cell's text (F2), or with text (typing).
    // Returns false when refused: read-only, no active cell, or EditingStarting said no.
    bool StartEditing();
    bool StartEditing(const QString& text);
    // Writes the editor's text into the cell (one undo step "Edit cell"; nothing when unchanged)
    // and closes the editor. Does nothing when no editor is open.
    void EndEditing();
    // Closes the editor without writing.
    void CancelEditing();
    // The in-place editor widget (exists while editing, else nullptr).
    QLineEdit* Editor() const;

    // ---- Read-only (while the document loads or saves) ----
    // Refuses editing, paste, cut and the key moves; setting it cancels an open editor.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return FReadOnly; }

    // ---- Commands ----
    // Swaps the active cell's column with the next (right) or previous one, or its row with the
    // next (down) or previous one, as one undo step; the active cell follows (Ctrl+Alt+arrows).
    void MoveActiveColumn(bool right);
    void MoveActiveRow(bool down);
    // The selection as text: the cells of a row joined by TAB, each row ended by CR LF. Also
    // stored in the grid's own clipboard format, which keeps the cells' exact bytes.
    void CopyToClipboard();
    // Copy, then clear the selected cells, as one undo step "Cut cells".
    void CutToClipboard();
    // Pastes the clipboard block at the single selected cell; a larger selection is tiled with
    // whole copies from its top-left, band by band, stopping at the first copy that does not fit in
    // full. The whole paste is one undo step "Paste".
    void PasteIntoSelection();
    // Pastes the clipboard block with its top-left at the cell, as one undo step "Paste".
    void PasteAt(int32_t column, int32_t row);
    // Makes the cell active, first scrolling it to the top (vertical) or left (horizontal) edge
    // when it is not in the visible range (whose last column and row count as outside).
    void GoToCell(int32_t column, int32_t row, bool vertical);
    // Selects A1 to the last used cell (A1 alone on an empty sheet).
    void SelectUsedRange();
    // Clears the text of the selected cells as one undo step "Clear cells".
    void ClearSelection();

    // The width and height of the clipboard text as another program put it there: the most values
    // on one line, and the number of lines (GridClipboard.h says where lines and values end). One
    // trailing NUL is dropped; an empty text is 0 x 0.
    static QSize ClipboardBlockSize(const QString& text);

Q_SIGNALS:
    void SelectionSet();
    // The in-place editor is about to open on (column, row); set *allow = false to refuse.
    void EditingStarting(int column, int row, bool* allow);
    // The in-place editor closed; committed tells whether it wrote the cell (not when cancelled
    // or when the text was unchanged).
    void EditingEnded(int column, int row, bool committed);
    // An edit or a paste was refused because the document's encoding cannot hold its text; the
    // cells keep what they had. message says why, for the user.
    void EditRefused(const QString& message);
    void CellDoubleClicked(int column, int row);
    void HeaderDoubleClicked(const TvtnHitTest& hit);
    // A context menu was asked for (right click or the menu key); globalPos is in screen coordinates.
    void ContextMenuRequested(const QPoint& globalPos);
    // A mouse button went down in the viewport; sent after the grid handled the press.
    void MousePressed(const TvtnHitTest& hit, QMouseEvent* event);
    void TopLeftChanging(int column, int row);
    void TopLeftChanged(int column, int row);

protected:
    // Subclasses may paint over the grid; the default calls the handler given to SetCustomPaint.
    virtual void CustomPaint(QPainter& painter);

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum TDragKind
    {
        dkNone,
        dkColumns,
        dkRows,
    };
    enum TMouseMode
    {
        mmNone,
        mmCells, // dragging a cell selection
        mmResizeColumn,
        mmResizeRow,
    };
    struct TSpan;
    struct TTextContext
    {
        QFontMetrics Metrics;
        std::string DecimalSeparator;
        int NarrowestGlyph; // of the common narrow characters; only picks a drawing path
    };
    struct TCachedText
    {
        QStaticText Static;
        int Width = 0;
        bool Number = false; // right-aligned
    };
    static constexpr qsizetype TextCacheLimit = 8192;

    // Sheet hook-up (SpreadSheet.cpp).
    void ConnectSheet();
    void DisconnectSheet();
    void SheetContentChanged();
    void SheetLayoutChanged();
    void SheetCellChanged(int column, int row);
    void SheetLoadingRowsArrived();
    void ScheduleRefresh();
    void Refresh();
    void UpdateScrollBars();
    int32_t PageRows() const;
    int32_t PageColumns() const;
    // The first shown column (row) at or after the index, or -1; the last at or before it, or -1.
    int32_t NextVisibleRow(int64_t row) const;
    int32_t PreviousVisibleRow(int64_t row) const;
    int32_t NextVisibleColumn(int64_t column) const;
    int32_t PreviousVisibleColumn(int64_t column) const;
    // The index itself when shown, else the next shown one (the previous one at the very end).
    int32_t ShownRow(int64_t row) const;
    int32_t ShownColumn(int64_t column) const;
    void ApplyTopLeft(int32_t column, int32_t row);
    void ShowCell(int32_t column, int32_t row);
    void SelectionCorner(int32_t& column, int32_t& row) const;
    TRect ClampRect(const TRect& rect) const;
    void InvalidateHeaderMetrics();
    void ClearCells(const QString& stepName);
    // The clipboard's cells as bytes in the document's encoding; none (after EditRefused) when
    // its text cannot be represented.
    struct TClipboardBytes
    {
        std::string Bytes;
        TClipboardSource Source = TClipboardSource::Text;
    };
    std::optional<TClipboardBytes> ClipboardBytes();
    // The part of rect below the read-only rows (empty when nothing is left).
    TRect WritableRect(const TRect& rect) const;
    void PasteBlock(int32_t column, int32_t row, const std::vector<std::vector<std::string_view>>& lines);
    template <typename F> void AsPasteStep(F paste);
    // Pastes across x down copies of the block over the selection's top-left as one writer.
    void PasteTiles(const TRect& selection, int64_t across, int64_t down, int64_t width, int64_t height,
        const std::vector<std::vector<std::string_view>>& lines);

    // Input (SpreadSheetInput.cpp).
    bool IsKeyTableKey(const QKeyEvent* event) const;
    bool IsGridKey(const QKeyEvent* event) const;
    bool HandleKeyTable(QKeyEvent* event);
    void HandleGridKey(QKeyEvent* event);
    void ExtendToEdge(int key, int32_t lastColumn, int32_t lastRow);
    void MoveActive(int32_t columns, int32_t rows, bool extend);
    void HeaderMousePress(const TvtnHitTest& hit, QMouseEvent* event);
    void HeaderMouseMove(const QPoint& point);
    void AutoScrollTowards(const QPoint& point, bool columns, bool rows);
    void UpdateHoverCursor(const QPoint& point);
    bool OpenEditor(const QString& text, bool typed);
    void PlaceEditor();
    bool EditorKey(QKeyEvent* event);
    void CloseEditor(bool commit);

    // Painting (SpreadSheetPaint.cpp).
    std::vector<TSpan> VisibleColumns(int right) const;
    std::vector<TSpan> VisibleRows(int bottom) const;
    QRect SelectionPixels(const std::vector<TSpan>& columns, const std::vector<TSpan>& rows) const;
    void PaintCells(
        QPainter& painter, const QRect& dirty, const std::vector<TSpan>& columns, const std::vector<TSpan>& rows) const;
    void PaintSelection(QPainter& painter, const std::vector<TSpan>& columns, const std::vector<TSpan>& rows) const;
    void PaintHeaders(
        QPainter& painter, const QRect& dirty, const std::vector<TSpan>& columns, const std::vector<TSpan>& rows) const;
    void PaintHeaderSection(QPainter& painter, const QRect& slot, const QString& caption, bool highlighted) const;
    TTextContext MakeTextContext() const;
    const TCachedText& CachedText(
        const QString& key, const QString& shown, std::string_view bytes, const TTextContext& context) const;
    QString FirstLine(const QString& text, int width) const;
    void PaintCellText(QPainter& painter, const QRect& slot, std::string_view bytes, const TTextContext& context) const;
    QColor HeaderColor(bool highlighted) const;
    QColor GridLineColor() const;

    TSheet* FSheet = nullptr;
    TSheet* FOwnSheet = nullptr;
    TRect FSelection;
    int32_t FActiveColumn = 0;
    int32_t FActiveRow = 0;
    int32_t FLeftColumn = 0;
    int32_t FTopRow = 0;
    int32_t FFrozenRows = 0;
    int32_t FReadOnlyRows = 0;
    // Used counts as of the last refresh (they size the scroll bars).
    int32_t FUsedColumns = 0;
    int32_t FUsedRows = 0;
    bool FRefreshPending = false;
    bool FSettingScrollBars = false;
    bool FReadOnly = false;
    bool FWordBreak = true;

    // Header drag selection.
    bool FDragging = false;
    int32_t FAnchorColumn = 0;
    int32_t FAnchorRow = 0;
    TDragKind FDragKind = dkNone;

    // Other mouse gestures.
    TMouseMode FMouseMode = mmNone;
    int32_t FResizeIndex = -1;
    int FResizeStart = 0; // the press point less the size it had: the size follows the pointer
    int FWheelRemainderX = 0;
    int FWheelRemainderY = 0;

    QLineEdit* FEditor = nullptr;
    int32_t FEditColumn = -1;
    int32_t FEditRow = -1;
    QString FEditOriginal;
    bool FEditTyped = false;

    QFont FHeaderFont;
    int FHeaderHeight = DefaultRowHeight;
    int FDigitWidth = 7;
    QColor FSelectionColor;
    TCustomPaint FCustomPaint;
    mutable int FNarrowestGlyph = 0; // 0: not measured for the current font
    mutable QHash<QString, TCachedText> FTextCache; // laid-out lines in the cell font, by text (and width)
};
