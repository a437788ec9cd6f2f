#pragma once

// How a document's file is opened: the inspection (workbook signature, delimiter scores), the file
// type the document takes from it, and the decision between loading at once, asking the user
// through the file type chooser, and reading a workbook. Shared by the editor frame and
// tabulon-cli, so both decide the same way; the caller checks first that the file name is not
// empty and names an existing file, and reports errors raised here as load errors.

#include "csv/TextEncoding.h"

class IFileInfo;

enum class TOpenDecision
{
    Load, // start the load worker with the document's delimiter
    AskAmbiguous, // file type chooser with SAmbiguousFileType
    AskUnknown, // file type chooser with SUnknownDelimiter
    Workbook, // read the file with the workbook reader
};

struct TOpenInspection
{
    bool IsCompoundDocument = false;
    bool IsExcelWorkbook = false;
    bool IsText = false;
    bool DelimiterFound = false;
    char Delimiter = 0;
    int BestIndex = 0;
    int CountForExtension = 0;
    TOpenDecision Decision = TOpenDecision::Load;
    // The document's delimiter once the decision is taken: what the file loads with, and also what
    // stays when the user cancels the chooser.
    char LoadDelimiter = 0;
    // The text's encoding and byte-order mark as the inspection found them (or the document's
    // forced encoding).
    TvtnTextFormat TextFormat;
};

// Inspects fileInfo's file with a fresh file-type list from the settings, sets the document's file
// type to the best-scoring one and, where the file loads with a found delimiter, that delimiter.
// openAs: the user chose Open As and is always asked. Raises the errors of the file layer and
// EvtnArrayError when no file type is defined.
TOpenInspection DecideOpen(IFileInfo& fileInfo, bool openAs);
