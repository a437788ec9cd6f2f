#pragma once

// TMyPainter: paints the frozen first row of an editor frame's grid. While the frame's first row
// is frozen, the top row slot of the grid shows sheet row 0 whatever the scroll position, and the
// row header beside it reads "1". The grid paints itself first and then calls the painter, which
// draws the frozen cells (with the selection, as the grid shows it) and their row header over the
// top slot, and a firmer line under it where the scrolling rows begin.
//
// The painter keeps no state: it reads FreezePane, FixedRowNumber and FixedColNumber from the
// frame whose grid it paints.

class QPainter;
class QRect;
class TEditorFrame;
class TvtnSpreadSheet;

class TMyPainter
{
public:
    explicit TMyPainter(const TEditorFrame& frame);

    void Paint(TvtnSpreadSheet& grid, QPainter& painter) const;

private:
    void PaintFrozenCells(TvtnSpreadSheet& grid, QPainter& painter, int frozenRow, int slotRow) const;
    void PaintFrozenHeader(TvtnSpreadSheet& grid, QPainter& painter, int frozenRow, int slotRow) const;

    const TEditorFrame& FFrame;
};
