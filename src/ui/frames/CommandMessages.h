#pragma once

// The command messages by which the main window sends document commands to the editor frame of
// the active tab. The numbers are the program's window message numbers (the first user message
// number, 1024, plus 1002 and up); TEditorFrame::Perform dispatches them and answers the result.
// WM_OPENFILE and WM_RESTOREINSTANCE go to the main window instead.

enum TCommandMessage : int
{
    WM_SAVEFILE = 2026,
    WM_PRINTFILE = 2027,
    WM_PREVIEWFILE = 2028,
    WM_OPENFILE = 2030,
    WM_RESTOREINSTANCE = 2031,
    WM_SHOWHIDDENCELLS = 2032,
    WM_COUNTALL = 2033,
    WM_FINDNEXT = 2034,
    WM_FINDPREVIOUS = 2035,
    WM_REPLACEALL = 2036,
    WM_REPLACE = 2037,
    WM_REPLACEFINDNEXT = 2038,
    WM_GOTOCELL = 2039,
    WM_TOGGLEFREEZE = 2040,
    WM_SORT = 2041,
    WM_CELLEDITOR = 2042,
    WM_HIDECOLUMNS = 2043,
    WM_SHOWCOLUMNS = 2044,
    WM_HIDEROWS = 2045,
    WM_SHOWROWS = 2046,
};
