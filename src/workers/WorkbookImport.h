#pragma once

// Reads a binary spreadsheet workbook (.xls, BIFF2 to BIFF8) into a sheet with FreeXL, at once
// on the calling thread: there is no worker, no progress and no loading flag, because FreeXL
// parses the whole file before the first cell can be read and a workbook holds at most 65,536
// rows. FreeXL itself runs in a short-lived child process, so that a damaged file that crashes it
// is reported as damaged instead of ending the program (see WorkbookImport.cpp); the call waits
// for it.
//
// Only the first worksheet is read. Cells become text the way a delimited file would hold them:
// - text as it is (FreeXL gives UTF-8 for every BIFF version and code page);
// - numbers as a spreadsheet's General format shows them (WorkbookNumberText); Boolean cells
//   come as the integers 0 and 1 (FreeXL reads them as numbers and does not tell them apart);
// - cells formatted as dates and times as ISO 8601 text: "2024-03-15", "2024-03-15T13:45:30",
//   "13:45:30" (whole seconds; FreeXL drops fractions);
// - empty cells, and formulas whose cached result FreeXL cannot give, as empty cells.

#include <QString>
#include <cstdint>
#include <string>

class TSheet;

struct TWorkbookImport
{
    int SheetCount = 0; // worksheets in the workbook
    QString SheetName; // the worksheet that was read (the first)
    int32_t RowCount = 0; // rows and columns that worksheet declares
    int32_t ColumnCount = 0;

    // Worksheets after the first are not read; the editor frame says so in the status bar.
    int IgnoredSheetCount() const { return SheetCount > 1 ? SheetCount - 1 : 0; }
};

// Replaces the sheet's cells by those of the workbook's first worksheet, as one batch update.
// The load cannot be undone: the undo history is cleared. A file that cannot be opened, is not a
// workbook, is damaged or password-protected raises EvtnError (EFOpenError when the file cannot
// be opened) whose message names the file and the reason; the sheet is then left empty.
TWorkbookImport LoadWorkbook(TSheet& sheet, const QString& fileName);

// A number cell's text: plain decimals while 15 significant digits or fewer hold it exactly and
// it is below 10^15 ("10000000000", "0.0000001", "123456789012345"), the exponent form beyond
// that ("1e+15", "1e+300"), and the shortest digits that read back to the same value where more
// than 15 are needed ("0.6666666666666666").
std::string WorkbookNumberText(double value);
