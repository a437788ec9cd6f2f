#pragma once

// What lies under a point of the grid: the answer of TvtnSpreadSheet::HitTest.

#include <QMetaType>
#include <cstdint>

struct TvtnHitTest
{
    enum TArea
    {
        haNone, // outside the grid's parts (past the cells, or no point)
        haCell, // the cell area
        haColumnHeader, // the column letters
        haRowHeader, // the row numbers
        haCorner, // the header corner
    };

    TArea Area = haNone;
    // The column and row under the point; -1 where there is none (Row on the column header,
    // Column on the row header, both on the corner).
    int32_t Column = -1;
    int32_t Row = -1;
    // On a header resize border: the column whose right edge (the row whose bottom edge) the border
    // is, passing over hidden columns (rows) to its left (above it); -1 elsewhere.
    int32_t ResizeColumn = -1;
    int32_t ResizeRow = -1;

    bool IsColumnHeader() const { return Area == haColumnHeader; }
    bool IsRowHeader() const { return Area == haRowHeader; }
    bool IsCorner() const { return Area == haCorner; }
    bool IsCell() const { return Area == haCell; }
    bool IsResizeBorder() const { return ResizeColumn >= 0 || ResizeRow >= 0; }
};

Q_DECLARE_METATYPE(TvtnHitTest)
