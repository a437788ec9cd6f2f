/*
 * Keeps a sheet's undo and redo lists of named steps, the step being recorded and a suspension
 * count. Open starts a step and takes the stored extents, Add appends records to it, and Close
 * puts a non-empty step on the undo list after clearing redo. Undo runs a step's records last to
 * first and restores the before-extents; Redo runs them first to last and restores the
 * after-extents; each moves the step to the other list. Every record is released once before it is
 * dropped, told whether its change is in the sheet.
 */
#include "sheet/UndoHistory.h"

#include "sheet/SheetData.h"

#include <algorithm>

TUndoHistory::~TUndoHistory() = default;

void TUndoHistory::Resume()
{
    // A Resume without a matching Suspend is ignored, so the count never goes below zero; after
    // two Suspend calls and one Resume, recording is still suspended.
    if (FSuspended > 0)
        --FSuspended;
}

bool TUndoHistory::Open(const QString& name, const TSheetData& data)
{
    // A nested Open fails and leaves the outer step open, so the inner caller's changes join the
    // outer step under its name.
    if (IsSuspended() || FOpen)
        return false;
    FOpen = std::make_unique<TStep>();
    FOpen->Name = name;
    // Taken before any record is added, so Undo can give back the extents the sheet had before the
    // step.
    FOpen->ColumnsBefore = data.Store->StoredColumnExtent();
    FOpen->RowsBefore = data.Store->StoredRowExtent();
    return true;
}

bool TUndoHistory::Close(TSheetData& data)
{
    if (!FOpen)
        return false;
    // The open step is taken out first, so after Close no step is open, even when the empty step
    // is just discarded.
    std::unique_ptr<TStep> step = std::move(FOpen);
    if (step->Records.empty())
        return false;
    step->ColumnsAfter = data.Store->StoredColumnExtent();
    step->RowsAfter = data.Store->StoredRowExtent();
    // Redo is cleared only when a non-empty step lands; closing an empty step leaves redo intact.
    ClearRedo(data);
    FUndo.push_back(std::move(step));
    return true;
}

void TUndoHistory::Add(TSheetData& data, std::unique_ptr<TUndoRecord> record)
{
    if (!record)
        return;
    if (!IsRecording()) {
        // Released as applied: its change stays in the sheet but can no longer be undone.
        record->Release(data, true);
        return;
    }
    // Once one record changes content, the whole step counts as a content change.
    FOpen->ChangesContent = FOpen->ChangesContent || record->ChangesContent();
    FOpen->Records.push_back(std::move(record));
}

bool TUndoHistory::CanUndoContentChange() const
{
    return std::any_of(FUndo.rbegin(), FUndo.rend(), [](const auto& step) { return step->ChangesContent; });
}

QString TUndoHistory::UndoName() const
{
    return FUndo.empty() ? QString() : FUndo.back()->Name;
}

QString TUndoHistory::RedoName() const
{
    return FRedo.empty() ? QString() : FRedo.back()->Name;
}

bool TUndoHistory::Undo(TSheetData& data)
{
    if (FUndo.empty())
        return false;
    std::unique_ptr<TStep> step = std::move(FUndo.back());
    FUndo.pop_back();
    // Reverse order, so each record finds the sheet as the records after it left it.
    for (auto it = step->Records.rbegin(); it != step->Records.rend(); ++it)
        (*it)->Undo(data);
    // Set after the records, so these extents win over whatever the records left.
    data.Store->SetStoredExtents(step->ColumnsBefore, step->RowsBefore);
    FRedo.push_back(std::move(step));
    return true;
}

bool TUndoHistory::Redo(TSheetData& data)
{
    if (FRedo.empty())
        return false;
    std::unique_ptr<TStep> step = std::move(FRedo.back());
    FRedo.pop_back();
    for (const std::unique_ptr<TUndoRecord>& record : step->Records)
        record->Redo(data);
    data.Store->SetStoredExtents(step->ColumnsAfter, step->RowsAfter);
    FUndo.push_back(std::move(step));
    return true;
}

void TUndoHistory::ReleaseStep(TSheetData& data, TStep& step, bool applied)
{
    // Oldest first: a record may hold rows of a store that a later "clear all" record keeps.
    for (const std::unique_ptr<TUndoRecord>& record : step.Records)
        record->Release(data, applied);
    step.Records.clear();
}

void TUndoHistory::ClearRedo(TSheetData& data)
{
    // Redo steps are released as not applied: their changes are no longer in the sheet.
    for (const std::unique_ptr<TStep>& step : FRedo)
        ReleaseStep(data, *step, false);
    FRedo.clear();
}

void TUndoHistory::Clear(TSheetData& data)
{
    ClearRedo(data);
    for (const std::unique_ptr<TStep>& step : FUndo)
        ReleaseStep(data, *step, true);
    // The open step keeps existing with no records; unless more are added, a later Close discards
    // it as empty.
    if (FOpen)
        ReleaseStep(data, *FOpen, true);
    FUndo.clear();
}

int64_t TUndoHistory::MemoryUsage() const
{
    int64_t bytes = 0;
    auto add = [&bytes](const TStep& step) {
        // An estimate: each step counts its own size plus its records' figures; the name's text is
        // not counted.
        bytes += int64_t(sizeof(TStep));
        for (const std::unique_ptr<TUndoRecord>& record : step.Records)
            bytes += record->MemoryUsage();
    };
    for (const std::unique_ptr<TStep>& step : FUndo)
        add(*step);
    for (const std::unique_ptr<TStep>& step : FRedo)
        add(*step);
    if (FOpen)
        add(*FOpen);
    return bytes;
}
