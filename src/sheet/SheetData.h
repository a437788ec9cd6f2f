#pragma once

// TSheetData: everything a sheet's undo history acts on: the cells and the two size axes.
// TSheet owns one; undo records change it directly, without recording anything themselves.

#include "sheet/CellStore.h"
#include "sheet/SizeAxis.h"

#include <memory>

struct TSheetData
{
    static constexpr int32_t DefaultColumnWidth = 64;
    static constexpr int32_t DefaultRowHeight = 21;

    std::unique_ptr<CellStore> Store = std::make_unique<CellStore>();
    TSizeAxis Columns { DefaultColumnWidth };
    TSizeAxis Rows { DefaultRowHeight };
};
