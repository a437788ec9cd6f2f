#pragma once

// Text typed, pasted or saved into a document must fit the document's encoding. A single-byte
// document (Windows-1252, ISO-8859-1) cannot hold most characters; these helpers name the first
// character that does not fit and word the message the user sees when an edit or a save is refused.

#include "csv/TextEncoding.h"

#include <QString>
#include <cstdint>

// The first character of text that the encoding cannot represent (a surrogate pair stays whole);
// empty when all of text fits.
QString FirstUnrepresentable(TTextEncoding encoding, const QString& text);
// "B3" for column 1, row 2.
QString CellNameOf(int32_t column, int32_t row);
// The message of an edit refused because cell cannot hold text in the encoding.
QString EditRefusedMessage(TTextEncoding encoding, int32_t column, int32_t row, const QString& text);

class TSheet;

// The first cell, row by row, whose text cannot be represented in target.
struct TUnrepresentableCell
{
    bool Found = false;
    int32_t Column = -1;
    int32_t Row = -1;
    QString Character;
};
TUnrepresentableCell FindUnrepresentableCell(const TSheet& sheet, TTextEncoding target);
// Re-encodes every cell from the sheet's encoding into target's in-memory form and makes target the
// sheet's encoding. Only cells with bytes above 0x7F change (ASCII is the same in every encoding
// offered), so rows without such bytes keep their packed storage. Not an undoable edit: the undo
// history, which holds text in the old encoding, is cleared. Check FindUnrepresentableCell first;
// a character that does not fit would become '?'.
void ConvertSheetEncoding(TSheet& sheet, TTextEncoding target);
