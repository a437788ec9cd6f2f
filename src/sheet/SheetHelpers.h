#pragma once

// Sheet helpers: the column and row moves, the cell comparison and multi-key sort of the Sort
// command, and the column letters.

#include "csv/TextEncoding.h"
#include "sheet/SheetTypes.h"

#include <QString>
#include <cstdint>
#include <span>
#include <string_view>

class TSheet;

// One key of a sort: a column and its direction.
struct TSortKey
{
    int32_t Column = 0;
    bool Descending = false;
};

// Each swaps the column (row) with its neighbour as one undo step named after the function
// ("MoveColumnLeft", ...), inside a batch update, and returns the column (row) that the active
// cell moves to: the neighbour's index after a move, the given index when the move would leave
// the stored extent (nothing changes then).
int32_t MoveColumnLeft(TSheet& sheet, int32_t column);
int32_t MoveColumnRight(TSheet& sheet, int32_t column);
int32_t MoveRowUp(TSheet& sheet, int32_t row);
int32_t MoveRowDown(TSheet& sheet, int32_t row);

// Compares two cell texts the way the sort orders them: -1, 0 or 1.
// 1. identical texts are equal; 2. an empty text comes after any other (1 for a when ascending,
// -1 when descending; mirrored for b); 3. two numbers (with the user's decimal separator) compare
// numerically; 4. two truth values compare FALSE before TRUE; 5. anything else compares as text,
// locale-aware and ignoring case. Cell bytes are decoded through the document's encoding.
int16_t CompareCells(
    std::string_view a, std::string_view b, bool descending, TTextEncoding encoding = TTextEncoding::Utf8);

// Whether a cell text counts as a number for CompareCells, and its value. Leading and trailing
// spaces, a sign, digits with the decimal separator (UTF-8, e.g. "." or ","), an exponent; no
// thousands separators; not ending in "E" or "e"; not beyond the largest double.
bool CellNumber(std::string_view text, std::string_view decimalSeparator, double* value = nullptr);
// Whether a cell text is "TRUE" or "FALSE" in any letter case; value receives which.
bool CellTruthValue(std::string_view text, bool* value = nullptr);

// Sorts the rows of rect by 1 to 3 keys as one undo step "SortEx" inside a batch update. The
// sort is stable; later keys order runs of rows that agree (CompareCells = 0) on every earlier
// key. A rectangle that spans every stored column moves whole rows; a narrower one moves only its
// own cells. No keys: nothing happens.
void SortRange(TSheet& sheet, std::span<const TSortKey> keys, const TRect& rect);

// The column's letters: 0 -> A, 25 -> Z, 26 -> AA, 701 -> ZZ, 702 -> AAA.
QString ColumnName(int32_t index);
