#include "sheet/SpreadsheetExplorer.h"

#include "core/AppSettings.h"
#include "core/Errors.h"
#include "core/SettingsKeys.h"
#include "sheet/Sheet.h"

#include <algorithm>
#include <string>

namespace {

// Searching reads cells only; nothing it does may land in the undo history.
class TUndoSuspension
{
public:
    explicit TUndoSuspension(TSheet& sheet)
        : FSheet(sheet)
    {
        FSheet.SuspendUndo();
    }
    ~TUndoSuspension() { FSheet.ResumeUndo(); }
    TUndoSuspension(const TUndoSuspension&) = delete;
    TUndoSuspension& operator=(const TUndoSuspension&) = delete;

private:
    TSheet& FSheet;
};

// Ends the batch update and then stops the undo step (when starting it opened one), also when a
// write fails half-way.
class TReplaceAllScope
{
public:
    explicit TReplaceAllScope(TSheet& sheet)
        : FSheet(sheet)
        , FStepOpened(sheet.StartUndoStep(QStringLiteral("ReplaceAll")))
    {
        FSheet.BeginUpdate();
    }
    ~TReplaceAllScope()
    {
        FSheet.EndUpdate();
        if (FStepOpened)
            FSheet.StopUndoStep();
    }
    TReplaceAllScope(const TReplaceAllScope&) = delete;
    TReplaceAllScope& operator=(const TReplaceAllScope&) = delete;

private:
    TSheet& FSheet;
    bool FStepOpened;
};

// A malformed value reads as the default rather than failing the search.
bool ReadBool(const TvtnPropertyBag& bag, QLatin1StringView key, bool defaultValue)
{
    try {
        return bag.GetBool(key, defaultValue);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

int ReadInteger(const TvtnPropertyBag& bag, QLatin1StringView key, int defaultValue)
{
    try {
        return bag.GetInteger(key, defaultValue);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

constexpr TCellPosition NotFound {};

} // namespace

TvtnSpreadsheetExplorer::TvtnSpreadsheetExplorer(TSheet* sheet, TActiveCellSource activeCell)
    : FSheet(sheet)
    , FActiveCell(std::move(activeCell))
{
    if (!FSheet)
        throw EvtnError(QStringLiteral("nil spreadsheet reference"));
}

void TvtnSpreadsheetExplorer::SetActiveCellSource(TActiveCellSource activeCell)
{
    FActiveCell = std::move(activeCell);
}

TCellPosition TvtnSpreadsheetExplorer::ActiveCell() const
{
    return FActiveCell ? FActiveCell() : TCellPosition { 0, 0 };
}

QString TvtnSpreadsheetExplorer::ExpandSpecialSequences(const QString& text)
{
    QString result = text;
    result.replace(QStringLiteral("^t"), QStringLiteral("\t"));
    result.replace(QStringLiteral("^r"), QStringLiteral("\r"));
    result.replace(QStringLiteral("^n"), QStringLiteral("\n"));
    result.replace(QStringLiteral("^p"), QStringLiteral("\r\n"));
    result.replace(QStringLiteral("^^"), QStringLiteral("^"));
    return result;
}

void TvtnSpreadsheetExplorer::LoadSearchOptions()
{
    const TvtnPropertyBag& bag = AppSettings().Bag();
    FIgnoreCase = ReadBool(bag, SKeySearchIgnoreCase, true);
    FWrapAround = ReadBool(bag, SKeySearchWrapAround, true);
    FMatchMode = ReadInteger(bag, SKeySearchOptions, 0);
}

void TvtnSpreadsheetExplorer::Prepare(const QString& findText)
{
    FFindText = ExpandSpecialSequences(findText);
    LoadSearchOptions();
    // Any value other than the three modes searches as Contains.
    FMatcher.emplace(FFindText, static_cast<TvtnMatchMode>(FMatchMode), FIgnoreCase, FSheet->TextEncoding());
}

bool TvtnSpreadsheetExplorer::Matches(std::string_view cellText) const
{
    return FMatcher && FMatcher->Matches(cellText);
}

TCellPosition TvtnSpreadsheetExplorer::FindNext(const QString& findText)
{
    Prepare(findText);
    TUndoSuspension suspension(*FSheet);
    const CellStore& store = FSheet->Store();
    const int32_t rows = store.UsedRowCount();
    const int32_t columns = store.UsedColumnCount();
    const TCellPosition active = ActiveCell();

    return FMatcher->Visit([&](auto&& matches) -> TCellPosition {
        auto scanRows = [&](int64_t firstRow) -> TCellPosition {
            for (int64_t row = std::max<int64_t>(firstRow, 0); row < rows; ++row) {
                const auto r = int32_t(row);
                for (int32_t col = 0; col < columns; ++col) {
                    if (matches(store.Cell(col, r)))
                        return { col, r };
                }
            }
            return NotFound;
        };
        // First pass: the rest of the active row, then every row below it. The active cell
        // itself is left for the second pass.
        if (active.Row >= 0 && active.Row < rows) {
            for (int64_t col = std::max<int64_t>(int64_t(active.Col) + 1, 0); col < columns; ++col) {
                if (matches(store.Cell(int32_t(col), active.Row)))
                    return { int32_t(col), active.Row };
            }
        }
        const TCellPosition found = scanRows(int64_t(active.Row) + 1);
        if (found.IsValid() || !FWrapAround)
            return found;
        return scanRows(0);
    });
}

TCellPosition TvtnSpreadsheetExplorer::FindPrevious(const QString& findText)
{
    Prepare(findText);
    TUndoSuspension suspension(*FSheet);
    const CellStore& store = FSheet->Store();
    const int32_t rows = store.UsedRowCount();
    const int32_t columns = store.UsedColumnCount();
    const TCellPosition active = ActiveCell();
    const int64_t activeCol = active.Col;
    const int64_t activeRow = active.Row;
    const bool matchesEmpty = FMatcher->MatchesEmpty();

    return FMatcher->Visit([&](auto&& matches) -> TCellPosition {
        // First pass: the active row left of the active cell, then every row above it, each from
        // right to left. Cells outside the used range are empty, so such a stretch is decided by
        // one test of the empty text.
        if (activeRow >= 0) {
            int64_t col = activeCol - 1;
            if (col >= 0 && (activeRow >= rows || col >= columns)) {
                if (matchesEmpty)
                    return { int32_t(col), active.Row };
                col = activeRow >= rows ? -1 : columns - 1;
            }
            for (; col >= 0; --col) {
                if (matches(store.Cell(int32_t(col), active.Row)))
                    return { int32_t(col), active.Row };
            }
        }
        int64_t row = activeRow - 1;
        if (row >= rows) {
            if (columns > 0 && matchesEmpty)
                return { columns - 1, int32_t(row) };
            row = rows - 1;
        }
        for (; row >= 0; --row) {
            for (int32_t col = columns - 1; col >= 0; --col) {
                if (matches(store.Cell(col, int32_t(row))))
                    return { col, int32_t(row) };
            }
        }

        // Second pass: backwards from the last used cell, ending with the active cell.
        if (!FWrapAround)
            return NotFound;
        for (row = int64_t(rows) - 1; row >= std::max<int64_t>(activeRow, 0); --row) {
            const int64_t lowest = row == activeRow ? std::max<int64_t>(activeCol, 0) : 0;
            for (int64_t col = int64_t(columns) - 1; col >= lowest; --col) {
                if (matches(store.Cell(int32_t(col), int32_t(row))))
                    return { int32_t(col), int32_t(row) };
            }
        }
        return NotFound;
    });
}

int64_t TvtnSpreadsheetExplorer::CountAll(const QString& findText)
{
    Prepare(findText);
    TUndoSuspension suspension(*FSheet);
    const CellStore& store = FSheet->Store();
    const int32_t rows = store.UsedRowCount();
    const int32_t columns = store.UsedColumnCount();
    return FMatcher->Visit([&](auto&& matches) -> int64_t {
        int64_t count = 0;
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t col = 0; col < columns; ++col)
                count += matches(store.Cell(col, row)) ? 1 : 0;
        }
        return count;
    });
}

bool TvtnSpreadsheetExplorer::Replace(TCellPosition position, const QString& findText, const QString& replaceText)
{
    Prepare(findText);
    if (!position.IsValid() || !FMatcher->Matches(FSheet->Cell(position.Col, position.Row)))
        return false;
    // The whole cell takes the replacement; the matched part is not spliced in.
    // In the document's encoding; a character it cannot hold is written as '?'.
    std::string replacement;
    FSheet->EncodeText(replaceText, replacement);
    FSheet->SetCell(position.Col, position.Row, replacement);
    return true;
}

int64_t TvtnSpreadsheetExplorer::ReplaceAll(const QString& findText, const QString& replaceText, int32_t firstRow)
{
    Prepare(findText);
    // In the document's encoding; a character it cannot hold is written as '?'.
    std::string replacement;
    FSheet->EncodeText(replaceText, replacement);
    TReplaceAllScope scope(*FSheet);
    const TvtnCellMatcher& matcher = *FMatcher;
    const int32_t rows = FSheet->UsedRowCount();
    const int32_t columns = FSheet->UsedColumnCount();
    int64_t count = 0;
    // One writer: the matched cells become patched rows under one record, not a string each.
    TSheet::TCellWriter writer(*FSheet, QStringLiteral("ReplaceAll"));
    for (int32_t row = std::max(firstRow, 0); row < rows; ++row) {
        for (int32_t col = 0; col < columns; ++col) {
            if (matcher.Matches(FSheet->Cell(col, row))) {
                writer.Set(col, row, replacement);
                ++count;
            }
        }
    }
    writer.Finish();
    return count;
}
