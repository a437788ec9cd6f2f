#pragma once

// The grid's clipboard block: tab-separated text as the grid copies it and reads it back.
//
// A TAB separates cells; a text that does not end with a line end has one more line; one trailing
// NUL is dropped. Where a line ends depends on who wrote the block:
// - Our own bytes (the grid's clipboard format): a line ends at a CR (with an LF right after it,
//   the pair); a lone LF ends nothing and stays part of the cell, so a cell holding a line feed
//   survives copy and paste byte for byte.
// - Text from other programs (and our own text on the clipboard): a line ends at CR LF, LF or CR.
//   A value in double quotes that holds a TAB, a line break or a doubled quote is one value, as
//   spreadsheets put a multi-line cell on the clipboard: the quotes go, "" becomes ". Any other
//   quote is part of the text.

#include "sheet/SheetTypes.h"

#include <QString>
#include <deque>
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

enum class TClipboardSource
{
    Own, // the exact bytes of the grid's clipboard format
    Text, // text as any program puts it on the clipboard
};

TBlockSize ClipboardBlockSizeOf(std::string_view text, TClipboardSource source);

// The block's lines, each split into its cells: views into the text, or into Unquoted for values
// whose doubled quotes were made single (a deque: its strings never move).
struct TClipboardLines
{
    std::vector<std::vector<std::string_view>> Lines;
    std::deque<std::string> Unquoted;
};
TClipboardLines SplitClipboardBlock(std::string_view text, TClipboardSource source);

// The MIME type under which the grid keeps the cells' exact bytes next to the text.
QString GridClipboardMimeType();
// The MIME type that names the encoding of those bytes (EncodingName).
QString GridClipboardEncodingMimeType();

// The cells of rect as clipboard text: a row's cells joined by TAB, each row ended by CR LF.
// Bytes are the cells' exact bytes; Text is what other programs see (each cell decoded for display,
// in double quotes when it holds a TAB or a line break or starts with a quote, its quotes doubled).
struct TClipboardBlock
{
    std::string Bytes;
    QString Text;
};
TClipboardBlock FormatClipboardBlock(const TSheet& sheet, const TRect& rect);
