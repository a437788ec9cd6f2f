/*
 * Presents the cells of a sheet range as read-only records for printing. Each record is one cell,
 * with its 1-based row number, its column name and its value as a memo blob. DoOpen fixes the
 * range from the selection source or the used area, and suspends the sheet's undo recording until
 * DoClose resumes it. Records are numbered row by row over FRange, FWidth per row, with FIndex as
 * the cursor. Next skips hidden rows and columns through the sheet's size axes, while Prior, the
 * record count and moves by record id do not.
 */
#include "sheet/SpreadsheetDataset.h"

#include "core/Errors.h"
#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"

#include <algorithm>

namespace {
const QString RowIndexField = QStringLiteral("RowIndex");
const QString ColIndexField = QStringLiteral("ColIndex");
const QString CellValueField = QStringLiteral("CellValue");
} // namespace

TvtnSpreadsheetDataset::TvtnSpreadsheetDataset(TSheet* sheet, TSelectionSource selection)
    : FSheet(sheet)
    , FSelection(std::move(selection))
{
    if (!FSheet)
        throw EvtnError(QStringLiteral("nil spreadsheet reference"));
}

TvtnSpreadsheetDataset::~TvtnSpreadsheetDataset()
{
    // Gives the sheet its undo recording back if the dataset is still open.
    Close();
}

void TvtnSpreadsheetDataset::SetSelectionSource(TSelectionSource selection)
{
    FSelection = std::move(selection);
}

TRect TvtnSpreadsheetDataset::PrintRange(const TRect& selection, int32_t usedColumns, int32_t usedRows)
{
    // A single-cell selection, including the one DoOpen uses when there is no selection source,
    // prints the whole used area. With 0 used rows Bottom is -1, so Height is 0 and there are no
    // records.
    if (selection.Left == selection.Right && selection.Top == selection.Bottom)
        return TRect { 0, 0, usedColumns - 1, usedRows - 1 };
    TRect range = selection;
    // Whole-column and whole-row selections reach far past the data. The test compares the index
    // with the count, so a selection from row 0 that ends exactly on row R keeps that empty row.
    if (range.Top == 0 && range.Bottom > usedRows)
        range.Bottom = usedRows - 1;
    if (range.Left == 0 && range.Right > usedColumns)
        range.Right = usedColumns - 1;
    return range;
}

QByteArray TvtnSpreadsheetDataset::CellValueText(std::string_view cell)
{
    QByteArray text;
    // Example: "a\rb\n" becomes "a\r\nb\r\n". An empty cell gives an empty array, and text after
    // the last break gets a closing CRLF.
    text.reserve(qsizetype(cell.size()) + 2);
    size_t start = 0;
    size_t i = 0;
    while (i < cell.size()) {
        const char c = cell[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        text.append(cell.data() + start, qsizetype(i - start));
        text.append("\r\n", 2);
        // A CRLF pair is consumed as one break, so it is not doubled.
        i += (c == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < cell.size()) {
        text.append(cell.data() + start, qsizetype(cell.size() - start));
        text.append("\r\n", 2);
    }
    return text;
}

bool TvtnSpreadsheetDataset::DoOpen()
{
    FSheet->SuspendUndo();
    // Normalization orders the bounds, so Width and Height are not negative for a selection
    // dragged backwards.
    const TRect selection = FSelection ? FSelection().Normalized() : TRect { 0, 0, 0, 0 };
    FRange = PrintRange(selection, FSheet->UsedColumnCount(), FSheet->UsedRowCount());
    FWidth = std::max<int64_t>(FRange.Width(), 0);
    const int64_t rows = std::max<int64_t>(FRange.Height(), 0);
    // Example: a range 3 columns wide and 2 rows high gives FWidth 3 and FLastIndex 5, and an
    // empty range gives -1. FIndex -1 sits before the first record, so Next lands on the first
    // visible cell.
    FLastIndex = rows * FWidth - 1;
    FIndex = -1;
    return true;
}

void TvtnSpreadsheetDataset::DoClose()
{
    FSheet->ResumeUndo();
}

void TvtnSpreadsheetDataset::DoCreateFieldDefs(std::vector<TvtnFieldDef>& defs)
{
    defs.push_back({ RowIndexField, TvtnFieldType::Integer, 0, TvtnFieldKind::Data });
    defs.push_back({ ColIndexField, TvtnFieldType::String, 10, TvtnFieldKind::Data });
    defs.push_back({ CellValueField, TvtnFieldType::Memo, 0, TvtnFieldKind::Data });
}

QVariant TvtnSpreadsheetDataset::GetFieldValue(const TvtnFieldDef& field)
{
    // CellValue has no value here; its text is given through GetBlobField.
    if (FIndex < 0 || FIndex > FLastIndex)
        return QVariant();
    if (field.Name == RowIndexField)
        return QVariant(CellRow(FIndex) + 1);
    if (field.Name == ColIndexField)
        return QVariant(ColumnName(CellColumn(FIndex)));
    return QVariant();
}

void TvtnSpreadsheetDataset::SetFieldValue(const TvtnFieldDef& field, const QVariant& value)
{
    // The print dataset never changes the sheet.
    (void)field;
    (void)value;
}

void TvtnSpreadsheetDataset::GetBlobField(const TvtnFieldDef& field, QByteArray& stream)
{
    if (field.Name == CellValueField && FIndex >= 0 && FIndex <= FLastIndex) {
        const std::string_view cell = FSheet->Cell(CellColumn(FIndex), CellRow(FIndex));
        // The value goes out as UTF-8 whatever the document's encoding.
        if (IsSingleByte(FSheet->TextEncoding()))
            stream = CellValueText(FSheet->DecodeText(cell).toStdString());
        else
            stream = CellValueText(cell);
    }
}

void TvtnSpreadsheetDataset::SetBlobField(const TvtnFieldDef& field, const QByteArray& stream)
{
    (void)field;
    (void)stream;
}

int64_t TvtnSpreadsheetDataset::AllocateRecordID()
{
    // The cursor position serves as the record id, so GotoRecordID just restores it and there is
    // nothing to dispose.
    return FIndex;
}

void TvtnSpreadsheetDataset::DisposeRecordID(int64_t id)
{
    (void)id;
}

void TvtnSpreadsheetDataset::GotoRecordID(int64_t id)
{
    FIndex = id;
}

int TvtnSpreadsheetDataset::GetBookmarkSize()
{
    return 0;
}

void TvtnSpreadsheetDataset::DoFirst()
{
    FIndex = -1;
}

void TvtnSpreadsheetDataset::DoLast()
{
    // The cursor sits one past the last record, so Prior moves to FLastIndex.
    FIndex = FLastIndex + 1;
}

int64_t TvtnSpreadsheetDataset::NextVisibleIndex(int64_t index) const
{
    const TSizeAxis& rowAxis = FSheet->RowAxis();
    const TSizeAxis& columnAxis = FSheet->ColumnAxis();
    // Whole runs of hidden rows and columns are stepped over at once.
    if (columnAxis.NextVisible(FRange.Left) > FRange.Right)
        return FLastIndex + 1;
    while (index <= FLastIndex) {
        const int64_t row = CellRow(index);
        if (rowAxis.IsHidden(row)) {
            const int64_t next = rowAxis.NextVisible(row);
            if (next > FRange.Bottom)
                return FLastIndex + 1;
            // Jumps to the first cell of the next visible row; that cell may be in a hidden
            // column, which the next pass of the loop handles.
            index = (next - FRange.Top) * FWidth;
            continue;
        }
        const int64_t col = CellColumn(index);
        if (columnAxis.IsHidden(col)) {
            const int64_t next = columnAxis.NextVisible(col);
            // Moves to the next visible column of the same row, or to the start of the next row
            // when none is left before Right.
            index = next > FRange.Right ? (row - FRange.Top + 1) * FWidth : index + (next - col);
            continue;
        }
        return index;
    }
    return index;
}

TvtnGetResult TvtnSpreadsheetDataset::Navigate(TvtnGetMode mode)
{
    switch (mode) {
    case TvtnGetMode::Current:
        return FIndex >= 0 && FIndex <= FLastIndex ? TvtnGetResult::Ok : TvtnGetResult::Error;
    case TvtnGetMode::Next:
        // At or past the last record there is nothing further, which also covers an empty range
        // with FLastIndex -1.
        if (FIndex >= FLastIndex)
            return TvtnGetResult::Eof;
        FIndex = NextVisibleIndex(FIndex + 1);
        return FIndex > FLastIndex ? TvtnGetResult::Eof : TvtnGetResult::Ok;
    case TvtnGetMode::Prior:
        // Going back does not skip hidden cells.
        if (FIndex <= 0)
            return TvtnGetResult::Bof;
        --FIndex;
        return TvtnGetResult::Ok;
    }
    return TvtnGetResult::Error;
}

int64_t TvtnSpreadsheetDataset::GetRecordCount()
{
    // Hidden cells are counted too, so this can exceed the number of records Next visits.
    return FLastIndex + 1;
}
