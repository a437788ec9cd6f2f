#pragma once

// The grid's clipboard block: tab-separated text as the grid copies it and reads it back.
//
// A line ends at a CR (with an LF right after it, the pair); a lone LF ends nothing and stays part
// of the cell text, so a cell holding a line feed survives copy and paste. A TAB separates cells.
// A text that does not end with a line end has one more line; one trailing NUL is dropped.

#include "sheet/SheetTypes.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

class TSheet;

// The block's width (1 + the most TABs on one line) and height (the lines); 0 x 0 for an empty text.
struct TBlockSize
{
    int64_t Width = 0;
    int64_t Height = 0;
};

TBlockSize ClipboardBlockSizeOf(std::string_view text);
// The block's lines, each split into its cells; views into text.
std::vector<std::vector<std::string_view>> SplitClipboardBlock(std::string_view text);

// The MIME type under which the grid keeps the cells' exact bytes next to the text.
QString GridClipboardMimeType();
// The MIME type that names the encoding of those bytes (EncodingName).
QString GridClipboardEncodingMimeType();

// The cells of rect as clipboard text: a row's cells joined by TAB, each row ended by CR LF.
// Bytes are the cells' exact bytes; Text is what other programs see (each cell decoded for display).
struct TClipboardBlock
{
    std::string Bytes;
    QString Text;
};
TClipboardBlock FormatClipboardBlock(const TSheet& sheet, const TRect& rect);
