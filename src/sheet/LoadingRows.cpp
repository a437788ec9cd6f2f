#include "sheet/LoadingRows.h"

TLoadingRows::TLoadingRows()
    : FDirectory(std::make_unique<std::unique_ptr<CellStore::TRowHandle[]>[]>(DirectorySize))
{
}

TLoadingRows::~TLoadingRows() = default;

void TLoadingRows::AddChunk(int32_t row)
{
    // Written before the row count that makes any of its slots readable is published.
    FDirectory[size_t(row) >> ChunkBits] = std::make_unique<CellStore::TRowHandle[]>(size_t(1) << ChunkBits);
}

std::string_view TLoadingRows::Cell(int32_t col, int32_t row) const
{
    if (row < 0 || col < 0 || row >= RowCount())
        return {};
    const CellStore::TRowHandle handle = FDirectory[size_t(row) >> ChunkBits][size_t(row & ChunkMask)];
    return CellStore::PackedRowValue(handle, uint32_t(col));
}
