#pragma once

// TUndoHistory: the named steps of a sheet's undo and redo lists, the step being recorded and the
// suspension counter. TSheet drives it and adds the signals and the batch update around it.
//
// A step is opened by Open (or implicitly by the sheet for a single change), collects records, and
// goes onto the undo list when it is closed, unless it is empty. A new step clears the redo list.
// Each step also keeps the stored extents before and after it, so that undo and redo give back
// exactly the extents the sheet had.

#include "sheet/UndoRecord.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TUndoHistory
{
public:
    TUndoHistory() = default;
    ~TUndoHistory();
    TUndoHistory(const TUndoHistory&) = delete;
    TUndoHistory& operator=(const TUndoHistory&) = delete;

    void Suspend() { ++FSuspended; }
    void Resume();
    bool IsSuspended() const { return FSuspended > 0; }
    // Whether a change made now would be recorded: not suspended and a step is open.
    bool IsRecording() const { return !IsSuspended() && FOpen != nullptr; }

    // Opens a step unless recording is suspended or a step is already open; true when it opened.
    bool Open(const QString& name, const TSheetData& data);
    bool IsOpen() const { return FOpen != nullptr; }
    // Closes the open step; true when a non-empty step went onto the undo list.
    bool Close(TSheetData& data);
    // Adds a record to the open step; without one (or while suspended) the record is released as
    // applied and dropped.
    void Add(TSheetData& data, std::unique_ptr<TUndoRecord> record);

    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    // Some step on the undo list changes content (TUndoRecord::ChangesContent).
    bool CanUndoContentChange() const;
    QString UndoName() const;
    QString RedoName() const;
    int UndoCount() const { return int(FUndo.size()); }
    int RedoCount() const { return int(FRedo.size()); }
    // Both return false when there was nothing to do. The caller closes an open step first.
    bool Undo(TSheetData& data);
    bool Redo(TSheetData& data);
    // Drops every step, and the records of the open step (which stays open).
    void Clear(TSheetData& data);
    int64_t MemoryUsage() const;

private:
    struct TStep
    {
        QString Name;
        std::vector<std::unique_ptr<TUndoRecord>> Records;
        int32_t ColumnsBefore = 0;
        int32_t RowsBefore = 0;
        int32_t ColumnsAfter = 0;
        int32_t RowsAfter = 0;
        bool ChangesContent = false;
    };
    static void ReleaseStep(TSheetData& data, TStep& step, bool applied);
    void ClearRedo(TSheetData& data);

    std::vector<std::unique_ptr<TStep>> FUndo;
    std::vector<std::unique_ptr<TStep>> FRedo;
    std::unique_ptr<TStep> FOpen;
    int FSuspended = 0;
};
