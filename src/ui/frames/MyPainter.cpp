#include "ui/frames/MyPainter.h"

#include "sheet/Sheet.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/SpreadSheet.h"

#include <QPainter>

namespace {
QColor Mix(const QColor& a, const QColor& b, double amountOfB)
{
    return QColor::fromRgbF(float(a.redF() * (1 - amountOfB) + b.redF() * amountOfB),
        float(a.greenF() * (1 - amountOfB) + b.greenF() * amountOfB),
        float(a.blueF() * (1 - amountOfB) + b.blueF() * amountOfB));
}

// How far a selection edge is pushed past the painted band where the selection goes on, so that
// the band shows no border there.
constexpr int OpenEdge = 3;
} // namespace

TMyPainter::TMyPainter(const TEditorFrame& frame)
    : FFrame(frame)
{
}

void TMyPainter::Paint(TvtnSpreadSheet& grid, QPainter& painter) const
{
    if (!FFrame.FreezePane())
        return;
    const TSheet& sheet = *grid.Sheet();
    // Frozen row r covers the r-th shown row slot from the top of the visible area.
    int64_t slotRow = grid.FirstVisibleRow();
    for (int frozenRow = 0; frozenRow < FFrame.FixedRowNumber(); ++frozenRow) {
        if (frozenRow > 0)
            slotRow = sheet.RowAxis().NextVisible(slotRow + 1);
        if (slotRow > TvtnSpreadSheet::MaxRow)
            break;
        PaintFrozenCells(grid, painter, frozenRow, static_cast<int>(slotRow));
        PaintFrozenHeader(grid, painter, frozenRow, static_cast<int>(slotRow));
    }
    // Frozen columns would be drawn the same way into the left column slots; no command freezes
    // columns (FixedColNumber is always 0).
}

void TMyPainter::PaintFrozenCells(TvtnSpreadSheet& grid, QPainter& painter, int frozenRow, int slotRow) const
{
    const QRect area = grid.CellArea();
    const TRect selection = grid.Selection();
    const bool rowSelected = frozenRow >= selection.Top && frozenRow <= selection.Bottom;
    QColor tint = grid.SelectionColor();
    tint.setAlpha(56);

    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    QRect band;
    QRect selected;
    QRect active;
    for (int32_t column = grid.FirstVisibleColumn(); column <= grid.LastVisibleColumn(); ++column) {
        const QRect slot = grid.CellRect(column, slotRow);
        if (slot.width() <= 0 || slot.height() <= 0)
            continue;
        grid.PaintCell(painter, slot, column, frozenRow);
        band = band.united(slot);
        if (!rowSelected || column < selection.Left || column > selection.Right)
            continue;
        selected = selected.united(slot);
        // The active cell keeps the plain background, as the grid draws it.
        if (column == grid.ActiveColumn() && frozenRow == grid.ActiveRow())
            active = slot;
        else
            painter.fillRect(slot, tint);
    }
    if (band.isEmpty()) {
        painter.restore();
        return;
    }

    if (!selected.isEmpty()) {
        // The part of the selection frame that runs through the frozen row: open on every side
        // where the selection goes on.
        QRect frame = selected;
        if (selection.Top < frozenRow)
            frame.setTop(frame.top() - OpenEdge);
        if (selection.Bottom > frozenRow)
            frame.setBottom(frame.bottom() + OpenEdge);
        if (selection.Left < grid.FirstVisibleColumn())
            frame.setLeft(frame.left() - OpenEdge);
        if (selection.Right > grid.LastVisibleColumn())
            frame.setRight(frame.right() + OpenEdge);
        QColor border = grid.SelectionColor();
        if (!grid.hasFocus() && !grid.IsEditing())
            border = Mix(border, grid.palette().color(QPalette::Base), 0.35);
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
        painter.setPen(QPen(border, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        if (!active.isEmpty() && (selection.Width() > 1 || selection.Height() > 1)) {
            painter.setPen(QPen(border, 1));
            painter.drawRect(active.adjusted(1, 1, -3, -3));
        }
        painter.restore();
    }

    // A firmer line under the frozen row, where the scrolling rows begin.
    painter.setPen(grid.palette().color(QPalette::Dark));
    painter.drawLine(area.left(), band.bottom(), band.right(), band.bottom());
    painter.restore();
}

void TMyPainter::PaintFrozenHeader(TvtnSpreadSheet& grid, QPainter& painter, int frozenRow, int slotRow) const
{
    const QRect slot = grid.RowHeaderRect(slotRow);
    if (slot.width() <= 0 || slot.height() <= 0)
        return;
    const TRect selection = grid.Selection();
    const bool highlighted = frozenRow >= selection.Top && frozenRow <= selection.Bottom;
    grid.PaintRowHeader(painter, slot, QString::number(frozenRow + 1), highlighted);
}
