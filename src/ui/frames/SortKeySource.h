#pragma once

// The keys of a Sort command. The Sort dialog implements this; the editor frame creates one per
// command through a factory it is given, so the command flow (range, selection, undo step) is the
// frame's and the dialog only collects keys.

#include "sheet/SheetTypes.h"

#include <cstdint>

class ISortKeySource
{
public:
    virtual ~ISortKeySource() = default;

    // The range the keys are chosen for; its columns are the ones offered.
    virtual void SetRange(const TRect& range) = 0;
    // Asks the user (modally); true when the keys are to be applied.
    virtual bool Execute() = 0;
    // The keys in order: KeyCount of them, each a sheet column and a direction.
    virtual int KeyCount() const = 0;
    virtual int32_t KeyColumn(int index) const = 0;
    virtual bool KeyDescending(int index) const = 0;

protected:
    ISortKeySource() = default;
    ISortKeySource(const ISortKeySource&) = default;
    ISortKeySource& operator=(const ISortKeySource&) = default;
};
