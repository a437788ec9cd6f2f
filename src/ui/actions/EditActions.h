#pragma once

// The nine edit commands by kind and by class name, for the main window's command table.
//
// Each command object comes with the caption, shortcut, hint and icon its class sets; the command
// table may override them (it gives Insert Rows Ctrl+Shift+I and Insert Columns Ctrl+I) and files
// them under its categories. The objects decide their own enabled state and carry themselves out
// on the focused grid or text box; nothing needs to be connected to their triggered signal.

#include <QString>
#include <QStringView>
#include <optional>

class QObject;
class TvtnCustomAction;

enum class TEditCommand
{
    Cut, // TvtnEditCut
    Copy, // TvtnEditCopy
    Paste, // TvtnEditPaste
    Undo, // TvtnEditUndo
    Redo, // TvtnEditRedo
    InsertRows, // TvtnInsertRows
    InsertColumns, // TvtnInsertColumns
    Delete, // TvtnEditDelete, "&Delete..."
    Insert, // TvtnEditInsert, "&Insert..."
};

// A new command of that kind, owned by parent (by the caller when parent is nullptr).
TvtnCustomAction* CreateEditAction(TEditCommand kind, QObject* parent);
// "TvtnEditCut" and so on.
QString EditCommandClassName(TEditCommand kind);
std::optional<TEditCommand> EditCommandFromClassName(QStringView className);
