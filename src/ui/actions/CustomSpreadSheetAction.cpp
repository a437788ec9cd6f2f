/*
 * Supplies the target test shared by the grid-only commands; the constructor only forwards the
 * parent.
 */
#include "ui/actions/CustomSpreadSheetAction.h"

#include "ui/actions/ActionRefresher.h"

TvtnCustomSpreadSheetAction::TvtnCustomSpreadSheetAction(QObject* parent)
    : TvtnCustomAction(parent)
{
}

bool TvtnCustomSpreadSheetAction::HandlesTarget(QWidget* target) const
{
    if (target == nullptr)
        return false;
    if (TargetControl() != nullptr)
        return target == TargetControl();
    // Text boxes never qualify here; a grid qualifies when it has focus or is what
    // TvtnActionRefresher::CommandFocusWidget returns.
    return SpreadSheetOf(target) != nullptr
        && (target->hasFocus() || target == TvtnActionRefresher::CommandFocusWidget());
}
