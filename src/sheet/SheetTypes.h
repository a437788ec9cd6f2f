#pragma once

// Small value types shared by the sheet engine and its users.

#include <algorithm>
#include <cstdint>

// A rectangle of cells; all four bounds are inclusive. Left and Right are columns, Top and Bottom
// rows, all zero-based.
struct TRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int64_t Width() const { return int64_t(Right) - Left + 1; }
    int64_t Height() const { return int64_t(Bottom) - Top + 1; }
    bool IsEmpty() const { return Right < Left || Bottom < Top; }
    bool Contains(int32_t col, int32_t row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
    // The same rectangle with Left <= Right, Top <= Bottom and no negative bound.
    TRect Normalized() const
    {
        return TRect { std::max(0, std::min(Left, Right)), std::max(0, std::min(Top, Bottom)),
            std::max(0, std::max(Left, Right)), std::max(0, std::max(Top, Bottom)) };
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// How InsertCells and DeleteCells make or take room.
enum InsertDeleteMode
{
    idmShiftCol = 0, // shift the cells of the rectangle's rows right (insert) or left (delete)
    idmShiftRow = 1, // shift the cells of the rectangle's columns down (insert) or up (delete)
    idmColumns = 2, // whole columns Left..Right
    idmRows = 3, // whole rows Top..Bottom
};
