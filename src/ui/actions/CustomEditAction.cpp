/*
 * Supplies the target test shared by the clipboard commands; the constructor only forwards the
 * parent.
 */
#include "ui/actions/CustomEditAction.h"

#include "ui/actions/ActionRefresher.h"

TvtnCustomEditAction::TvtnCustomEditAction(QObject* parent)
    : TvtnCustomAction(parent)
{
}

bool TvtnCustomEditAction::HandlesTarget(QWidget* target) const
{
    if (target == nullptr)
        return false;
    if (TargetControl() != nullptr)
        return target == TargetControl();
    // A text box or grid qualifies when it has focus or is what
    // TvtnActionRefresher::CommandFocusWidget returns.
    return (IsTextBox(target) || SpreadSheetOf(target) != nullptr)
        && (target->hasFocus() || target == TvtnActionRefresher::CommandFocusWidget());
}
