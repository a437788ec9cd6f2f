// The print dataset: the range taken from the selection, the records and their fields, navigation
// that leaves out hidden rows and columns, and the undo suspension while open. Also the dataset
// base itself, through a small dataset over a table of values: field storage by type, calculated
// fields, filtering, blob streams, bookmarks and the cursor flags.

#include "core/Errors.h"
#include "sheet/CustomDataset.h"
#include "sheet/GXBlobStream.h"
#include "sheet/Sheet.h"
#include "sheet/SpreadsheetDataset.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One printed cell as the three fields the dataset exposes, with 1-based row numbers and column
// letters; the defaulted equality lets whole vectors of records be compared in one expectation.
struct TRecord
{
    int Row = 0;
    QString Col;
    QByteArray Value;
    friend bool operator==(const TRecord&, const TRecord&) = default;
};

// Found by gtest through argument-dependent lookup in this namespace, so a failing comparison of
// records prints the row, the column letters and the cell bytes instead of raw memory.
void PrintTo(const TRecord& record, std::ostream* os)
{
    *os << "{" << record.Row << ", " << record.Col.toStdString() << ", \"" << record.Value.toStdString() << "\"}";
}

// Reads the current record by field name; where a field has no value the QVariant is invalid and
// the conversions give 0, an empty string and an empty array.
TRecord Current(const TvtnCustomDataset& dataset)
{
    return { dataset.FieldValue(QStringLiteral("RowIndex")).toInt(),
        dataset.FieldValue(QStringLiteral("ColIndex")).toString(),
        dataset.FieldValue(QStringLiteral("CellValue")).toByteArray() };
}

// A full forward pass, as the report reads the dataset.
std::vector<TRecord> ReadAll(TvtnCustomDataset& dataset)
{
    // Stops once Eof is set; the cursor is left at the end, so callers that read again must start
    // with First, as the loop does.
    std::vector<TRecord> records;
    // Next past the last record keeps that record current and only sets Eof, so the last record is
    // pushed exactly once before the loop ends.
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        records.push_back(Current(dataset));
    return records;
}

// Cells named after their position: "A1", "B1", ...
void FillNamed(TSheet& sheet, int32_t columns, int32_t rows)
{
    // The fill is bracketed by SuspendUndo and ResumeUndo, which must stay paired so the sheet is
    // not left with undo suspended.
    sheet.SuspendUndo();
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c)
            sheet.SetCell(c, r, std::string(1, char('A' + c)) + std::to_string(r + 1));
    }
    sheet.ResumeUndo();
}

// ---- The range ----

TEST(SpreadsheetDataset, PrintRangeFromTheSelection)
{
    // Each TRect is Left, Top, Right, Bottom, and Columns and Rows are the used extent. A one-cell
    // selection gives the whole used range: 5 by 7 becomes 0,0 to 4,6. An empty sheet gives Right
    // and Bottom of -1. A selection that starts at column or row 0 and runs past the used extent
    // is cut to it: bottom 1048575 with 50 rows gives 49, and bottom 50 is kept while 51 becomes
    // 49. A selection not starting at 0 keeps its far edge.
    const struct
    {
        TRect Selection;
        int32_t Columns;
        int32_t Rows;
        TRect Expected;
    } cases[] = {
        { { 3, 4, 3, 4 }, 5, 7, { 0, 0, 4, 6 } }, // a single cell: the whole used range
        { { 0, 0, 0, 0 }, 0, 0, { 0, 0, -1, -1 } }, // an empty sheet: nothing
        { { 0, 0, 2, 1048575 }, 10, 50, { 0, 0, 2, 49 } }, // whole columns A to C
        { { 0, 0, 16383, 3 }, 10, 50, { 0, 0, 9, 3 } }, // whole rows 1 to 4
        { { 1, 1, 3, 3 }, 10, 50, { 1, 1, 3, 3 } }, // B2:D4
        { { 0, 0, 1, 50 }, 10, 50, { 0, 0, 1, 50 } }, // ends exactly on row R: kept
        { { 0, 0, 1, 51 }, 10, 50, { 0, 0, 1, 49 } },
        { { 0, 5, 1, 900 }, 10, 50, { 0, 5, 1, 900 } }, // not from row 0: never shortened
        { { 2, 0, 900, 1 }, 10, 50, { 2, 0, 900, 1 } }, // not from column 0: never shortened
        { { 0, 0, 5, 9 }, 0, 0, { 0, 0, -1, -1 } },
    };
    for (const auto& c : cases) {
        // The streamed selection names the failing case, since the table has no labels.
        EXPECT_EQ(TvtnSpreadsheetDataset::PrintRange(c.Selection, c.Columns, c.Rows), c.Expected)
            << c.Selection.Left << "," << c.Selection.Top << "," << c.Selection.Right << "," << c.Selection.Bottom;
    }
}

TEST(SpreadsheetDataset, CellValueLinesEndWithCrLf)
{
    using namespace std::string_literals;
    // Every line break, whether LF, CR LF or a lone CR, becomes CR LF, and a final CR LF is added
    // unless the text already ends in a break ("a\n" gives one, not two). "a\r\r\nb" is a lone CR
    // followed by CR LF, so two breaks. Empty text stays empty.
    const struct
    {
        std::string Cell;
        std::string Expected;
    } cases[] = {
        { "", "" },
        { "a", "a\r\n" },
        { "one\ntwo", "one\r\ntwo\r\n" },
        { "one\r\ntwo", "one\r\ntwo\r\n" },
        { "one\rtwo", "one\r\ntwo\r\n" },
        { "a\n", "a\r\n" },
        { "\n", "\r\n" },
        { "a\n\nb", "a\r\n\r\nb\r\n" },
        { "a\r\r\nb", "a\r\n\r\nb\r\n" },
        { "nul\0byte"s, "nul\0byte\r\n"s },
    };
    for (const auto& c : cases) {
        // The byte array is built from data and size so the embedded NUL of the last case is kept
        // rather than ending the string.
        EXPECT_EQ(
            TvtnSpreadsheetDataset::CellValueText(c.Cell), QByteArray(c.Expected.data(), qsizetype(c.Expected.size())))
            << c.Cell;
    }
}

// ---- Records ----

TEST(SpreadsheetDataset, ASingleSelectedCellPrintsTheUsedRange)
{
    TSheet sheet;
    sheet.SetCell(0, 0, "a");
    sheet.SetCell(1, 1, "b");
    // The lambda is the selection source. Here it gives the single cell B1, so the whole 2 by 2
    // used range is printed, row by row, and the two empty cells give empty values with no CR LF.
    TvtnSpreadsheetDataset dataset(&sheet, [] { return TRect { 1, 0, 1, 0 }; });
    dataset.Open();
    EXPECT_EQ(dataset.RecordCount(), 4);
    EXPECT_EQ(ReadAll(dataset),
        (std::vector<TRecord> {
            { 1, "A", "a\r\n" },
            { 1, "B", "" },
            { 2, "A", "" },
            { 2, "B", "b\r\n" },
        }));
}

TEST(SpreadsheetDataset, AnEmptySheetPrintsNoCells)
{
    TSheet sheet;
    // With no selection source, every case in this file that omits one reads the whole used range.
    TvtnSpreadsheetDataset dataset(&sheet);
    dataset.Open();
    EXPECT_TRUE(dataset.Active());
    EXPECT_EQ(dataset.RecordCount(), 0);
    EXPECT_TRUE(dataset.IsEmpty());
    // On an empty open dataset both Bof and Eof are set, and field values are invalid.
    EXPECT_TRUE(dataset.Bof());
    EXPECT_TRUE(dataset.Eof());
    EXPECT_FALSE(dataset.FieldValue(QStringLiteral("RowIndex")).isValid());
    dataset.Last();
    EXPECT_TRUE(dataset.IsEmpty());
    // Last on an empty dataset does nothing. Resync instead throws EvtnDatabaseError with the
    // message "No Records".
    try {
        dataset.Resync();
        FAIL() << "expected No Records";
    } catch (const EvtnDatabaseError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("No Records"));
    }
}

TEST(SpreadsheetDataset, WholeColumnsAreCutToTheUsedRows)
{
    TSheet sheet;
    FillNamed(sheet, 5, 50);
    // Whole columns A to C over a 5 by 50 sheet are cut to the 50 used rows, giving 3 × 50 = 150
    // records from A1 to C50.
    TvtnSpreadsheetDataset dataset(&sheet, [] { return TRect { 0, 0, 2, 1048575 }; });
    dataset.Open();
    const std::vector<TRecord> records = ReadAll(dataset);
    ASSERT_EQ(records.size(), 150u);
    EXPECT_EQ(records.front(), (TRecord { 1, "A", "A1\r\n" }));
    EXPECT_EQ(records.back(), (TRecord { 50, "C", "C50\r\n" }));
}

TEST(SpreadsheetDataset, ARectanglePrintsExactlyItsCells)
{
    TSheet sheet;
    FillNamed(sheet, 6, 6);
    // Emptying C3 inside the B2:D4 rectangle shows that an empty cell still yields a record, with
    // an empty value.
    sheet.SetCell(2, 2, ""); // C3 empty
    TvtnSpreadsheetDataset dataset(&sheet, [] { return TRect { 1, 1, 3, 3 }; });
    dataset.Open();
    EXPECT_EQ(ReadAll(dataset),
        (std::vector<TRecord> {
            { 2, "B", "B2\r\n" },
            { 2, "C", "C2\r\n" },
            { 2, "D", "D2\r\n" },
            { 3, "B", "B3\r\n" },
            { 3, "C", "" },
            { 3, "D", "D3\r\n" },
            { 4, "B", "B4\r\n" },
            { 4, "C", "C4\r\n" },
            { 4, "D", "D4\r\n" },
        }));
}

TEST(SpreadsheetDataset, HiddenRowsAndColumnsAreLeftOut)
{
    // Indexes are 0-based. Reading forward skips a hidden row or column even when it holds the
    // first or the last record, and yields nothing when every row or every column is hidden.
    // Indexes outside the 3 by 3 range change nothing.
    const struct
    {
        std::vector<int32_t> HiddenColumns;
        std::vector<int32_t> HiddenRows;
        std::vector<const char*> Expected;
    } cases[] = {
        { {}, {}, { "A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3" } },
        { { 1 }, {}, { "A1", "C1", "A2", "C2", "A3", "C3" } }, { {}, { 1 }, { "A1", "B1", "C1", "A3", "B3", "C3" } },
        { { 1 }, { 1 }, { "A1", "C1", "A3", "C3" } },
        { { 0 }, { 0 }, { "B2", "C2", "B3", "C3" } }, // the first record is hidden
        { { 2 }, { 2 }, { "A1", "B1", "A2", "B2" } }, // the last record is hidden
        { { 0, 1, 2 }, {}, {} }, // every column hidden
        { {}, { 0, 1, 2 }, {} }, // every row hidden
        { { 3 }, { 5 }, { "A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3" } }, // outside the range
    };
    for (const auto& c : cases) {
        // A fresh sheet per case, since hidden rows and columns would carry over to the next case.
        TSheet sheet;
        FillNamed(sheet, 3, 3);
        for (const int32_t col : c.HiddenColumns)
            sheet.HideColumns(col, col);
        for (const int32_t row : c.HiddenRows)
            sheet.HideRows(row, row);
        TvtnSpreadsheetDataset dataset(&sheet);
        dataset.Open();
        std::vector<QByteArray> values;
        for (const TRecord& record : ReadAll(dataset))
            values.push_back(record.Value);
        std::vector<QByteArray> expected;
        for (const char* name : c.Expected)
            expected.push_back(QByteArray(name) + "\r\n");
        EXPECT_EQ(values, expected) << c.HiddenColumns.size() << " hidden columns, " << c.HiddenRows.size()
                                    << " hidden rows";
        // RecordCount stays at the full 3 × 3 = 9 whatever is hidden, so it must not be used as
        // the number of records read forward.
        EXPECT_EQ(dataset.RecordCount(), 9); // the count includes hidden cells
    }
}

// Going back does not skip hidden cells: Last, then Prior, visits every cell in reverse.
TEST(SpreadsheetDataset, LastThenPriorVisitsInReverse)
{
    // Column B is hidden, yet all 12 cells come back in reverse row-major order from C4 to A1.
    // Prior from the first record sets Bof and leaves CurrentIndex at 0.
    TSheet sheet;
    FillNamed(sheet, 3, 4);
    sheet.HideColumns(1, 1);
    TvtnSpreadsheetDataset dataset(&sheet);
    dataset.Open();
    EXPECT_EQ(dataset.RecordCount(), 12);
    std::vector<QByteArray> visited;
    for (dataset.Last(); !dataset.Bof(); dataset.Prior())
        visited.push_back(dataset.FieldValue(QStringLiteral("CellValue")).toByteArray());
    std::vector<QByteArray> expected;
    for (int r = 4; r >= 1; --r) {
        for (const char c : { 'C', 'B', 'A' })
            expected.push_back(QByteArray(1, c) + QByteArray::number(r) + "\r\n");
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(dataset.CurrentIndex(), 0);
}

TEST(SpreadsheetDataset, ColumnHeadersUseColumnLetters)
{
    TSheet sheet;
    // A value in column 702 widens the used range so the selections below reach that far.
    sheet.SetCell(702, 0, "far");
    const struct
    {
        TRect Selection;
        std::vector<QString> Expected;
    } cases[] = {
        { { 24, 0, 27, 0 }, { "Y", "Z", "AA", "AB" } },
        { { 700, 0, 702, 0 }, { "ZY", "ZZ", "AAA" } },
    };
    for (const auto& c : cases) {
        // The lambda captures the case by reference; the dataset is opened and read within the
        // same iteration, while the case is still alive.
        TvtnSpreadsheetDataset dataset(&sheet, [&] { return c.Selection; });
        dataset.Open();
        std::vector<QString> names;
        for (const TRecord& record : ReadAll(dataset))
            names.push_back(record.Col);
        EXPECT_EQ(names, c.Expected);
    }
}

TEST(SpreadsheetDataset, FieldsAndReadOnly)
{
    TSheet sheet;
    sheet.SetCell(0, 0, "text");
    TvtnSpreadsheetDataset dataset(&sheet);
    dataset.Open();
    EXPECT_EQ(dataset.FieldNames(), (QStringList { "RowIndex", "ColIndex", "CellValue" }));
    EXPECT_EQ(dataset.FieldDef(0).Type, TvtnFieldType::Integer);
    EXPECT_EQ(dataset.FieldDef(1).Type, TvtnFieldType::String);
    // The column field is a String of size 10, which holds even long letter names; FieldIndex
    // finds "cellvalue" regardless of case.
    EXPECT_EQ(dataset.FieldDef(1).Size, 10);
    EXPECT_EQ(dataset.FieldDef(2).Type, TvtnFieldType::Memo);
    EXPECT_EQ(dataset.FieldIndex(QStringLiteral("cellvalue")), 2);
    EXPECT_FALSE(dataset.CanModify());

    // CanModify is false, so neither setting a field nor writing to the blob stream changes the
    // record or the sheet, as the checks after the scope show.
    dataset.SetFieldValueByName(QStringLiteral("CellValue"), QByteArray("changed"));
    dataset.SetFieldValueByName(QStringLiteral("RowIndex"), 99);
    {
        // The stream lives in its own scope so that it is destroyed, which is when a blob stream
        // writes back, before the record is checked.
        auto stream = dataset.CreateBlobStream(2, QIODevice::ReadWrite);
        EXPECT_EQ(stream->readAll(), QByteArray("text\r\n"));
        stream->write("more");
    }
    EXPECT_EQ(Current(dataset), (TRecord { 1, "A", "text\r\n" }));
    EXPECT_EQ(sheet.Cell(0, 0), "text");
    // Field 0 is an Integer, and asking it for a blob stream throws EvtnDatabaseError.
    EXPECT_THROW(dataset.CreateBlobStream(0, QIODevice::ReadOnly), EvtnDatabaseError);
}

TEST(SpreadsheetDataset, UndoIsSuspendedWhileOpen)
{
    TSheet sheet;
    sheet.SetCell(0, 0, "a");
    // Captured after the edit, so the check below shows that opening and reading the dataset adds
    // no undo step.
    const int steps = sheet.UndoCount();
    {
        TvtnSpreadsheetDataset dataset(&sheet);
        dataset.Open();
        EXPECT_TRUE(sheet.IsUndoSuspended());
        dataset.Close();
        EXPECT_FALSE(sheet.IsUndoSuspended());
        dataset.Open();
        ReadAll(dataset);
        EXPECT_EQ(sheet.UndoCount(), steps);
    } // destroyed while open
    EXPECT_FALSE(sheet.IsUndoSuspended());
}

TEST(SpreadsheetDataset, TheRangeIsFixedWhenTheDatasetOpens)
{
    TSheet sheet;
    FillNamed(sheet, 4, 4);
    TRect selection { 0, 0, 1, 1 };
    // The selection is captured by reference, so changing it after Open shows that Range is taken
    // once at Open and taken again only on the next Open.
    TvtnSpreadsheetDataset dataset(&sheet, [&] { return selection; });
    dataset.Open();
    selection = TRect { 2, 2, 3, 3 };
    EXPECT_EQ(dataset.Range(), (TRect { 0, 0, 1, 1 }));
    EXPECT_EQ(ReadAll(dataset).front().Value, QByteArray("A1\r\n"));
    dataset.Close();
    dataset.Open();
    EXPECT_EQ(dataset.Range(), (TRect { 2, 2, 3, 3 }));
    EXPECT_EQ(ReadAll(dataset).front().Value, QByteArray("C3\r\n"));
}

TEST(SpreadsheetDataset, NullSheetIsRefused)
{
    // A null sheet is rejected when the dataset is constructed, with EvtnError.
    EXPECT_THROW(TvtnSpreadsheetDataset(nullptr), EvtnError);
}

TEST(SpreadsheetDataset, FilteringSkipsRejectedRecords)
{
    TSheet sheet;
    FillNamed(sheet, 2, 4);
    TvtnSpreadsheetDataset dataset(&sheet);
    dataset.Open();
    // The cursor is moved first so that SetFiltered visibly moves it to the first accepted record,
    // A2 (RowIndex counts from 1, so the even rows are 2 and 4).
    dataset.Next();
    dataset.SetOnFilterRecord(
        [](TvtnCustomDataset& d, bool& accept) { accept = d.FieldValue(QStringLiteral("RowIndex")).toInt() % 2 == 0; });
    dataset.SetFiltered(true); // moves to the first accepted record
    EXPECT_EQ(Current(dataset).Value, QByteArray("A2\r\n"));
    std::vector<QByteArray> values;
    for (const TRecord& record : ReadAll(dataset))
        values.push_back(record.Value);
    EXPECT_EQ(values, (std::vector<QByteArray> { "A2\r\n", "B2\r\n", "A4\r\n", "B4\r\n" }));

    // An error in the handler is reported, and the answer given so far stands.
    std::vector<std::string> errors;
    dataset.SetErrorHandler([&](const std::exception& error) { errors.push_back(error.what()); });
    // For column B the handler throws before it assigns accept. All four B cells are still read,
    // each error goes to the error handler once, and the A cells follow the assignment, so only A1
    // is kept.
    dataset.SetOnFilterRecord([](TvtnCustomDataset& d, bool& accept) {
        if (d.FieldValue(QStringLiteral("ColIndex")).toString() == QStringLiteral("B"))
            throw std::runtime_error("filter failed");
        accept = d.FieldValue(QStringLiteral("RowIndex")).toInt() == 1;
    });
    dataset.First();
    values.clear();
    for (const TRecord& record : ReadAll(dataset))
        values.push_back(record.Value);
    EXPECT_EQ(values, (std::vector<QByteArray> { "A1\r\n", "B1\r\n", "B2\r\n", "B3\r\n", "B4\r\n" }));
    EXPECT_EQ(errors.size(), 4u);

    // Turning filtering off brings back all 2 × 4 = 8 records.
    dataset.SetFiltered(false);
    EXPECT_EQ(ReadAll(dataset).size(), 8u);
}

// ---- The base, through a dataset over a table of values ----

class TTableDataset : public TvtnCustomDataset
{
public:
    // A minimal dataset over rows of QVariant, one value per field definition in order. FIndex is
    // the current row, -1 before the first, and every hook of the base reads or moves it.
    TTableDataset(std::vector<TvtnFieldDef> defs, std::vector<std::vector<QVariant>> rows)
        : FDefs(std::move(defs))
        , FRows(std::move(rows))
    {
    }
    // Closing here, while the derived object is still whole, lets the close path reach these
    // overrides; virtual calls made from the base destructor would not dispatch to them.
    ~TTableDataset() override { Close(); }

    // Knobs set before Open: Modifiable feeds CanModify, RefuseOpen makes DoOpen fail,
    // BookmarkSize is returned as the bookmark length (0 gives an empty Bookmark), and OpenIDs
    // counts record identities not yet given back.
    bool Modifiable = false;
    bool RefuseOpen = false;
    int BookmarkSize = 0;
    int OpenIDs = 0;
    std::vector<std::vector<QVariant>>& Rows() { return FRows; }

    bool CanModify() const override { return Modifiable; }

protected:
    bool DoOpen() override
    {
        // The cursor is reset to before the first row on every Open, so a reopen starts fresh.
        // Returning false leaves the dataset inactive with no field definitions.
        FIndex = -1;
        return !RefuseOpen;
    }
    void DoClose() override { }
    void DoCreateFieldDefs(std::vector<TvtnFieldDef>& defs) override { defs = FDefs; }
    QVariant GetFieldValue(const TvtnFieldDef& field) override { return Value(field); }
    void SetFieldValue(const TvtnFieldDef& field, const QVariant& value) override { Store(field, value); }
    void GetBlobField(const TvtnFieldDef& field, QByteArray& stream) override { stream = Value(field).toByteArray(); }
    void SetBlobField(const TvtnFieldDef& field, const QByteArray& stream) override { Store(field, stream); }
    // The identity is the current row index. OpenIDs is raised here and lowered in
    // DisposeRecordID, so after Close it returns to 0 only if every allocation was disposed.
    int64_t AllocateRecordID() override
    {
        ++OpenIDs;
        return FIndex;
    }
    void DisposeRecordID(int64_t) override { --OpenIDs; }
    void GotoRecordID(int64_t id) override { FIndex = id; }
    int GetBookmarkSize() override { return BookmarkSize; }
    void DoGotoBookmark(const QByteArray& bookmark) override
    {
        int64_t id = 0;
        // The bookmark bytes are read back as a host-order int64; min limits the copy to the
        // bookmark length, so a shorter bookmark fills only the low bytes of a zeroed id.
        std::memcpy(&id, bookmark.constData(), std::min<size_t>(sizeof(id), size_t(bookmark.size())));
        FIndex = id;
    }
    // DoFirst and DoLast place the cursor just outside the rows, so the following Next or Prior
    // lands on the first or last row: with 3 rows DoLast sets 3 and Prior moves to 2.
    void DoFirst() override { FIndex = -1; }
    void DoLast() override { FIndex = int64_t(FRows.size()); }
    // With 3 rows last is 2. At row 2 Next returns Eof without moving, so the last record stays
    // current; at row 0 Prior returns Bof; Current is Ok only for rows 0 to 2.
    TvtnGetResult Navigate(TvtnGetMode mode) override
    {
        const auto last = int64_t(FRows.size()) - 1;
        switch (mode) {
        case TvtnGetMode::Current:
            return FIndex >= 0 && FIndex <= last ? TvtnGetResult::Ok : TvtnGetResult::Error;
        case TvtnGetMode::Next:
            if (FIndex >= last)
                return TvtnGetResult::Eof;
            ++FIndex;
            return TvtnGetResult::Ok;
        case TvtnGetMode::Prior:
            if (FIndex <= 0)
                return TvtnGetResult::Bof;
            --FIndex;
            return TvtnGetResult::Ok;
        }
        // Reached only for a mode value outside the three cases handled.
        return TvtnGetResult::Error;
    }
    int64_t GetRecordCount() override { return int64_t(FRows.size()); }

private:
    // The definition is found by name, and a name missing from the definitions falls back to
    // column 0.
    size_t Column(const TvtnFieldDef& field) const
    {
        for (size_t i = 0; i < FDefs.size(); ++i) {
            if (FDefs[i].Name == field.Name)
                return i;
        }
        return 0;
    }
    // Both helpers index the current row directly, so FIndex must be on a valid row when the base
    // calls them.
    QVariant Value(const TvtnFieldDef& field) const { return FRows[size_t(FIndex)][Column(field)]; }
    void Store(const TvtnFieldDef& field, const QVariant& value) { FRows[size_t(FIndex)][Column(field)] = value; }

    std::vector<TvtnFieldDef> FDefs;
    std::vector<std::vector<QVariant>> FRows;
    int64_t FIndex = -1;
};

TTableDataset NumbersDataset(int count)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({ QVariant(i * 10) });
    return TTableDataset({ { "N", TvtnFieldType::Integer } }, std::move(rows));
}

TEST(CustomDataset, FieldsKeepTheirValuesByType)
{
    const QDate date(2024, 2, 29);
    const QTime time(13, 45, 30, 250);
    const QDateTime dateTime(date, time, Qt::UTC);
    // A String size counts bytes: size 5 cuts "abcdefgh" to "abcde", and size 3 holds only the
    // first two-byte UTF-8 character of the four. A String of size 0 comes back as a byte array,
    // and LargeInt gives no value.
    std::vector<TvtnFieldDef> defs {
        { "Short", TvtnFieldType::String, 5 }, { "Umlauts", TvtnFieldType::String, 3 },
        { "Flag", TvtnFieldType::Boolean }, { "Small", TvtnFieldType::SmallInt }, { "Int", TvtnFieldType::Integer },
        { "Day", TvtnFieldType::Date }, { "Clock", TvtnFieldType::Time }, { "Real", TvtnFieldType::Float },
        { "Money", TvtnFieldType::Currency }, { "Stamp", TvtnFieldType::DateTime }, { "Notes", TvtnFieldType::Memo },
        { "Picture", TvtnFieldType::Graphic }, { "Long", TvtnFieldType::String, 0 }, // no size: stream-backed
        { "Big", TvtnFieldType::LargeInt }, // not supported
    };
    std::vector<std::vector<QVariant>> rows { {
        QStringLiteral("abcdefgh"),
        QString::fromUtf8("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"),
        true,
        -7,
        123456789,
        date,
        time,
        2.5,
        19.99,
        dateTime,
        QByteArray("line one\r\nline two"),
        QByteArray("\x89PNG\0\x01", 6),
        QStringLiteral("a long string"),
        QVariant(qint64(1) << 40),
    } };
    TTableDataset dataset(defs, rows);
    dataset.Open();
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Short")), QVariant(QStringLiteral("abcde")));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Umlauts")), QVariant(QString::fromUtf8("\xC3\xA4")))
        << "three bytes hold one two-byte character";
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Flag")), QVariant(true));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Small")), QVariant(-7));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Int")), QVariant(123456789));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Day")), QVariant(date));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Clock")), QVariant(time));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Real")), QVariant(2.5));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Money")), QVariant(19.99));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Stamp")).toDateTime(), dateTime);
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Notes")), QVariant(QByteArray("line one\r\nline two")));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Picture")), QVariant(QByteArray("\x89PNG\0\x01", 6)));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Long")), QVariant(QByteArray("a long string")));
    EXPECT_FALSE(dataset.FieldValue(QStringLiteral("Big")).isValid());
    EXPECT_FALSE(dataset.FieldValue(QStringLiteral("Missing")).isValid());
}

TEST(CustomDataset, CursorFlags)
{
    // Over 0, 10 and 20: Open sets Bof at the first record; a third Next sets Eof and keeps 20;
    // Prior clears Eof; Prior at the first record sets Bof and keeps 0; Last sets Eof. After Close
    // there are no values, the count is 0 and First throws.
    TTableDataset dataset = NumbersDataset(3);
    auto value = [&] { return dataset.FieldValue(QStringLiteral("N")).toInt(); };
    dataset.Open();
    EXPECT_TRUE(dataset.Bof());
    EXPECT_FALSE(dataset.Eof());
    EXPECT_EQ(value(), 0);
    dataset.Next();
    EXPECT_FALSE(dataset.Bof());
    EXPECT_EQ(value(), 10);
    dataset.Next();
    dataset.Next(); // past the end: the last record stays current
    EXPECT_TRUE(dataset.Eof());
    EXPECT_EQ(value(), 20);
    dataset.Prior();
    EXPECT_FALSE(dataset.Eof());
    EXPECT_EQ(value(), 10);
    dataset.First();
    dataset.Prior();
    EXPECT_TRUE(dataset.Bof());
    EXPECT_EQ(value(), 0);
    dataset.Last();
    EXPECT_TRUE(dataset.Eof());
    EXPECT_EQ(value(), 20);
    dataset.Resync();
    EXPECT_EQ(value(), 20);
    EXPECT_EQ(dataset.RecordCount(), 3);
    EXPECT_EQ(dataset.Bookmark(), QByteArray()); // no bookmarks
    dataset.Close();
    EXPECT_EQ(dataset.OpenIDs, 0); // every record identity was given back
    EXPECT_FALSE(dataset.FieldValue(QStringLiteral("N")).isValid());
    EXPECT_EQ(dataset.RecordCount(), 0);
    EXPECT_THROW(dataset.First(), EvtnDatabaseError);
}

TEST(CustomDataset, ARefusedOpenLeavesTheDatasetClosed)
{
    TTableDataset dataset = NumbersDataset(2);
    // With DoOpen refusing, the dataset stays inactive and creates no field definitions.
    dataset.RefuseOpen = true;
    dataset.Open();
    EXPECT_FALSE(dataset.Active());
    EXPECT_EQ(dataset.FieldCount(), 0);
}

TEST(CustomDataset, CalculatedFieldsAreComputedPerRecord)
{
    std::vector<std::vector<QVariant>> rows { { 1 }, { 2 }, { 3 } };
    // The two calculated fields are listed with the stored field N, and the handler fills them for
    // each record as the cursor moves.
    TTableDataset dataset(
        { { "N", TvtnFieldType::Integer }, { "Twice", TvtnFieldType::Integer, 0, TvtnFieldKind::Calculated },
            { "Label", TvtnFieldType::Memo, 0, TvtnFieldKind::Calculated } },
        rows);
    dataset.SetOnCalcFields([](TvtnCustomDataset& d) {
        const int n = d.FieldValue(QStringLiteral("N")).toInt();
        // For n = 2 Twice is left unset, which shows that calculated fields are cleared before
        // each computation rather than keeping the previous record's value.
        if (n != 2)
            d.SetFieldValueByName(QStringLiteral("Twice"), n * 2);
        d.SetFieldValueByName(QStringLiteral("Label"), QByteArray("n=") + QByteArray::number(n));
    });
    dataset.Open();
    EXPECT_EQ(dataset.FieldNames(), (QStringList { "N", "Twice", "Label" }));
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Twice")), QVariant(2));
    dataset.Next();
    EXPECT_FALSE(dataset.FieldValue(QStringLiteral("Twice")).isValid()); // cleared, not computed
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Label")), QVariant(QByteArray("n=2")));
    dataset.Next();
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Twice")), QVariant(6));
    // Outside the computation a calculated field cannot be set.
    dataset.SetFieldValueByName(QStringLiteral("Twice"), 100);
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("Twice")), QVariant(6));
}

TEST(CustomDataset, BlobStreamsWriteBackOnlyWhenTheDatasetCanBeModified)
{
    // Run once read-only and once modifiable.
    for (const bool modifiable : { false, true }) {
        TTableDataset dataset({ { "Notes", TvtnFieldType::Memo } }, { { QByteArray("old") } });
        dataset.Modifiable = modifiable;
        dataset.Open();
        {
            auto stream = dataset.CreateBlobStream(0, QIODevice::ReadWrite);
            EXPECT_EQ(stream->readAll(), QByteArray("old"));
            // readAll leaves the position at the end, so "+new" follows "old". The combined
            // "old+new" reaches the record on destruction only when the dataset can be modified.
            stream->write("+new");
        }
        EXPECT_EQ(dataset.FieldValue(0).toByteArray(), modifiable ? QByteArray("old+new") : QByteArray("old"));
        {
            // Write-only starts empty.
            auto stream = dataset.CreateBlobStream(0, QIODevice::WriteOnly);
            EXPECT_EQ(stream->size(), 0);
        }
        // A direct set is stored only when modifiable; otherwise the row keeps "old".
        dataset.SetFieldValueByName(QStringLiteral("Notes"), QByteArray("set"));
        EXPECT_EQ(dataset.Rows()[0][0].toByteArray(), modifiable ? QByteArray("set") : QByteArray("old"));
    }
}

TEST(CustomDataset, BookmarksReturnToARecord)
{
    TTableDataset dataset = NumbersDataset(4);
    // A nonzero size turns bookmarks on, and each is 8 bytes, enough to carry the int64 row
    // identity.
    dataset.BookmarkSize = 8;
    dataset.Open();
    dataset.Next();
    dataset.Next();
    const QByteArray mark = dataset.Bookmark();
    ASSERT_EQ(mark.size(), 8);
    dataset.First();
    // Going to the bookmark after First returns to row 2 (value 20), and navigation goes on from
    // there, so the next record is 30.
    dataset.GotoBookmark(mark);
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("N")).toInt(), 20);
    dataset.Next();
    EXPECT_EQ(dataset.FieldValue(QStringLiteral("N")).toInt(), 30);
}

} // namespace
