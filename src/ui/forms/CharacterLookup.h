#pragma once

// The character lookup list: a drop-down from which the user picks one of the 256 character
// codes, as a delimiter or a quote character. The list is a QComboBox whose popup is a
// four-column QTreeView ("Char", "Dec#", "Hex", "Name") over a QStandardItemModel with one row per
// code 0..255 in ascending order. The closed box shows the chosen row's name ("TAB", "Space",
// "," ...); its value is the row's code, or none (-1) while no row is chosen. The list is fixed:
// the user can only choose a row.

#include <QString>

class QComboBox;
class QObject;

// Columns of the lookup's model.
enum TCharacterLookupColumn
{
    clChar = 0, // the character itself (codes 128..255 read as Latin-1, as the grid shows bytes)
    clDec = 1, // the code, an integer: the key of the lookup
    clHex = 2, // two spaces and two upper-case hexadecimal digits ("  41")
    clName = 3, // the control name for 0..32 and 127 ("NUL", "Space", "DEL"), else the character
};

inline constexpr int CharacterLookupRowCount = 256;

// Builds the list on lookup: a new model owned by owner (the dialog), the tree view popup with
// its fixed columns, and no value. Calling it again replaces the model.
void SetupCharacterLookup(QObject* owner, QComboBox* lookup);

// The chosen row's code, or -1 when no row is chosen.
int CharacterLookupValue(const QComboBox* lookup);
// Chooses the row of code (0..255); any other value (-1) leaves no row chosen.
void SetCharacterLookupValue(QComboBox* lookup, int code);

// The "Name" column's text for a code.
QString CharacterLookupName(int code);
