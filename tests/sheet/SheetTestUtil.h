#pragma once

// Helpers for the sheet tests: grids written as text ("a,b|c,d": rows split by '|', cells by ','),
// filled through the load path (packed rows) or through cell writes, and exact snapshots of a
// sheet's state for undo checks.

#include "sheet/CellStore.h"
#include "sheet/Sheet.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace SheetTest {

inline std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(separator, start);
        parts.emplace_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos)
            return parts;
        start = pos + 1;
    }
}

inline std::vector<std::vector<std::string>> ParseGrid(std::string_view grid)
{
    std::vector<std::vector<std::string>> rows;
    if (grid.empty())
        return rows;
    for (const std::string& line : Split(grid, '|'))
        rows.push_back(line.empty() ? std::vector<std::string>() : Split(line, ','));
    return rows;
}

// A store filled the way the load worker fills one: one packed row per line.
inline std::unique_ptr<CellStore> PackedStore(std::string_view grid)
{
    auto store = std::make_unique<CellStore>();
    int64_t offset = 0;
    for (const std::vector<std::string>& row : ParseGrid(grid)) {
        std::vector<std::string_view> views(row.begin(), row.end());
        store->AppendPackedRow(views, offset, 10);
        offset += 10;
    }
    return store;
}

enum class TFill
{
    Packed, // rows as loaded from a file
    Written, // every cell written (owned rows)
    Remapped, // packed rows seen through a rearranged column map
};

inline void Fill(TSheet& sheet, std::string_view grid, TFill fill)
{
    sheet.SuspendUndo();
    if (fill == TFill::Written) {
        sheet.ClearAll();
        const auto rows = ParseGrid(grid);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                sheet.SetCell(int32_t(c), int32_t(r), rows[r][c]);
    } else {
        sheet.InstallStore(PackedStore(grid));
        if (fill == TFill::Remapped && sheet.StoredColumnExtent() > 1) {
            sheet.SwapColumns(0, 1);
            sheet.SwapColumns(0, 1);
        }
    }
    sheet.ResumeUndo();
    sheet.ClearHistory();
}

// The used rectangle as text, each row without its trailing empty cells.
inline std::string Dump(const TSheet& sheet)
{
    std::string out;
    const int32_t rows = sheet.UsedRowCount();
    const int32_t cols = sheet.UsedColumnCount();
    for (int32_t r = 0; r < rows; ++r) {
        if (r > 0)
            out += '|';
        int32_t last = cols - 1;
        while (last >= 0 && sheet.Cell(last, r).empty())
            --last;
        for (int32_t c = 0; c <= last; ++c) {
            if (c > 0)
                out += ',';
            out += sheet.Cell(c, r);
        }
    }
    return out;
}

// Everything observable about a sheet, over its stored extents plus a margin.
struct TSnapshot
{
    std::string Cells;
    int32_t UsedColumns = 0;
    int32_t UsedRows = 0;
    int32_t ColumnExtent = 0;
    int32_t RowExtent = 0;
    std::vector<int32_t> Widths;
    std::vector<int32_t> Heights;
    std::vector<bool> HiddenColumns;
    std::vector<bool> HiddenRows;
    friend bool operator==(const TSnapshot&, const TSnapshot&) = default;
    friend std::ostream& operator<<(std::ostream& os, const TSnapshot& s)
    {
        os << "cells {" << s.Cells << "} used " << s.UsedColumns << "x" << s.UsedRows << " extent " << s.ColumnExtent
           << "x" << s.RowExtent << " widths";
        for (int32_t w : s.Widths)
            os << ' ' << w;
        os << " heights";
        for (int32_t h : s.Heights)
            os << ' ' << h;
        return os;
    }
};

inline TSnapshot Snapshot(const TSheet& sheet, int32_t margin = 4)
{
    TSnapshot s;
    s.UsedColumns = sheet.UsedColumnCount();
    s.UsedRows = sheet.UsedRowCount();
    s.ColumnExtent = sheet.StoredColumnExtent();
    s.RowExtent = sheet.StoredRowExtent();
    for (int32_t r = 0; r < s.RowExtent + margin; ++r) {
        s.Cells += '|';
        for (int32_t c = 0; c < s.ColumnExtent + margin; ++c) {
            s.Cells += sheet.Cell(c, r);
            s.Cells += ',';
        }
    }
    const int32_t columns = std::max(s.ColumnExtent, 8) + margin;
    const int32_t rows = std::max(s.RowExtent, 8) + margin;
    for (int32_t c = 0; c < columns; ++c) {
        s.Widths.push_back(sheet.ColumnWidth(c));
        s.HiddenColumns.push_back(sheet.IsColumnHidden(c));
    }
    for (int32_t r = 0; r < rows; ++r) {
        s.Heights.push_back(sheet.RowHeight(r));
        s.HiddenRows.push_back(sheet.IsRowHidden(r));
    }
    return s;
}

} // namespace SheetTest
