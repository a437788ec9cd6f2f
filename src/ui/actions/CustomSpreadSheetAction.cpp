#include "ui/actions/CustomSpreadSheetAction.h"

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
    return SpreadSheetOf(target) != nullptr && target->hasFocus();
}
