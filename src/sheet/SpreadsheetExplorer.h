#pragma once

// TvtnSpreadsheetExplorer: find, count and replace over the cells of one document's sheet.
//
// Matching is cell-wise (TvtnCellMatcher): a cell matches or not, and a replacement replaces the
// whole text of a matching cell. The search options are read from the settings at the start of
// every operation, so whatever the Find and Replace dialog saved a moment before is what the
// search uses. The explorer keeps no other state between calls than the last expanded find text.
//
// The sheet has no selection of its own: the grid widget owns it. The explorer asks for the
// active cell (the top-left cell of the selection) through a callback that the editor frame
// wires to the widget; without one, the active cell is A1. No operation moves the selection:
// FindNext and FindPrevious return a position and the frame selects it.

#include "sheet/CellMatcher.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class TSheet;

// A cell position; (-1, -1) stands for "no cell".
struct TCellPosition
{
    int32_t Col = -1;
    int32_t Row = -1;

    bool IsValid() const { return Col >= 0 && Row >= 0; }
    friend bool operator==(const TCellPosition&, const TCellPosition&) = default;
};

class TvtnSpreadsheetExplorer
{
public:
    using TActiveCellSource = std::function<TCellPosition()>;

    // Raises EvtnError "nil spreadsheet reference" for a null sheet.
    explicit TvtnSpreadsheetExplorer(TSheet* sheet, TActiveCellSource activeCell = {});

    void SetActiveCellSource(TActiveCellSource activeCell);
    TSheet& Sheet() const { return *FSheet; }

    // The options and the expanded find text of the last operation.
    bool IgnoreCase() const { return FIgnoreCase; }
    bool WrapAround() const { return FWrapAround; }
    int32_t MatchMode() const { return FMatchMode; }
    const QString& FindText() const { return FFindText; }

    // The next matching cell after the active cell, or (-1, -1).
    TCellPosition FindNext(const QString& findText);
    // The previous matching cell before the active cell, or (-1, -1).
    TCellPosition FindPrevious(const QString& findText);
    // The number of matching cells in the used range.
    int64_t CountAll(const QString& findText);
    // Gives the cell at position the replacement text when it matches; true when it did. One
    // undoable cell change.
    bool Replace(TCellPosition position, const QString& findText, const QString& replaceText);
    // Gives every matching cell of the used range from firstRow on the replacement text, as one
    // undo step "ReplaceAll"; returns the number of those matching cells (those that already held
    // the replacement text included).
    int64_t ReplaceAll(const QString& findText, const QString& replaceText, int32_t firstRow = 0);

    // "^t" TAB, "^r" CR, "^n" LF, "^p" CR LF, then "^^" "^", each everywhere and in this order.
    static QString ExpandSpecialSequences(const QString& text);

    // Whether a cell text matches under the find text and options of the last operation (false
    // before the first one).
    bool Matches(std::string_view cellText) const;

private:
    void Prepare(const QString& findText);
    void LoadSearchOptions();
    TCellPosition ActiveCell() const;

    TSheet* FSheet;
    TActiveCellSource FActiveCell;
    bool FIgnoreCase = true;
    bool FWrapAround = true;
    int32_t FMatchMode = 0;
    QString FFindText;
    std::optional<TvtnCellMatcher> FMatcher;
};
