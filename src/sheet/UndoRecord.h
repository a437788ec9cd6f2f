#pragma once

// TUndoRecord: one recorded change of a sheet, able to take itself back and to do itself again.
// The history applies records strictly last-in first-out, so a record always finds the sheet as
// it left it. Records keep only what they cannot recompute: old and new text of a cell, the old
// order of a sorted range, the row handles and size runs of deleted rows, and so on.

#include <cstdint>

struct TSheetData;

class TUndoRecord
{
public:
    virtual ~TUndoRecord() = default;
    virtual void Undo(TSheetData& data) = 0;
    virtual void Redo(TSheetData& data) = 0;
    // Called once before the record is dropped. `applied` tells whether its change is in the
    // sheet (the record is on the undo side); a record holding rows taken out of the sheet frees
    // them here.
    virtual void Release(TSheetData& data, bool applied)
    {
        (void)data;
        (void)applied;
    }
    // Whether the change is one of what the file holds (cells and their order). Column widths, row
    // heights and hidden columns and rows are not saved: undoable, they still leave the document
    // as its file has it.
    virtual bool ChangesContent() const { return true; }
    // Approximate bytes held, for the history's memory figure.
    virtual int64_t MemoryUsage() const { return int64_t(sizeof(*this)); }
};
