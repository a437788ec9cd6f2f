/*
 * Creates the nine edit commands from their kind and converts kinds to and from class names, so a
 * stored name can be turned back into a command. Creation uses a switch while both name lookups
 * scan one table, so a new kind needs an entry in each. Every command returned has already
 * computed its enabled state, since each constructor ends with Update().
 */
#include "ui/actions/EditActions.h"

#include "ui/actions/EditCopy.h"
#include "ui/actions/EditCut.h"
#include "ui/actions/EditDelete.h"
#include "ui/actions/EditInsert.h"
#include "ui/actions/EditPaste.h"
#include "ui/actions/EditRedo.h"
#include "ui/actions/EditUndo.h"
#include "ui/actions/InsertColumns.h"
#include "ui/actions/InsertRows.h"

#include <array>
#include <utility>

namespace {

// Pairs each kind with its class name; both lookups scan it in order and stop at the first match.
constexpr std::array<std::pair<TEditCommand, const char*>, 9> KClassNames { {
    { TEditCommand::Cut, "TvtnEditCut" },
    { TEditCommand::Copy, "TvtnEditCopy" },
    { TEditCommand::Paste, "TvtnEditPaste" },
    { TEditCommand::Undo, "TvtnEditUndo" },
    { TEditCommand::Redo, "TvtnEditRedo" },
    { TEditCommand::InsertRows, "TvtnInsertRows" },
    { TEditCommand::InsertColumns, "TvtnInsertColumns" },
    { TEditCommand::Delete, "TvtnEditDelete" },
    { TEditCommand::Insert, "TvtnEditInsert" },
} };

} // namespace

TvtnCustomAction* CreateEditAction(TEditCommand kind, QObject* parent)
{
    switch (kind) {
    case TEditCommand::Cut:
        return new TvtnEditCut(parent);
    case TEditCommand::Copy:
        return new TvtnEditCopy(parent);
    case TEditCommand::Paste:
        return new TvtnEditPaste(parent);
    case TEditCommand::Undo:
        return new TvtnEditUndo(parent);
    case TEditCommand::Redo:
        return new TvtnEditRedo(parent);
    case TEditCommand::InsertRows:
        return new TvtnInsertRows(parent);
    case TEditCommand::InsertColumns:
        return new TvtnInsertColumns(parent);
    case TEditCommand::Delete:
        return new TvtnEditDelete(parent);
    case TEditCommand::Insert:
        return new TvtnEditInsert(parent);
    }
    // Reached only for a value outside the enum's named cases.
    return nullptr;
}

QString EditCommandClassName(TEditCommand kind)
{
    for (const auto& [each, name] : KClassNames)
        if (each == kind)
            return QLatin1String(name);
    // A kind missing from the table gives an empty string.
    return QString();
}

std::optional<TEditCommand> EditCommandFromClassName(QStringView className)
{
    // Matching is exact and case-sensitive: "TvtnEditDelete" gives Delete, "tvtneditdelete" gives
    // nullopt.
    for (const auto& [kind, name] : KClassNames)
        if (className == QLatin1String(name))
            return kind;
    return std::nullopt;
}
