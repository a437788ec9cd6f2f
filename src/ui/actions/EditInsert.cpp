#include "ui/actions/EditInsert.h"

#include "ui/forms/InsertDeleteForm.h"

// Grid-only Insert command, enabled only while the grid is writable; running it calls
// ExecuteInsertDelete with true, where TvtnEditDelete passes false.
TvtnEditInsert::TvtnEditInsert(QObject* parent)
    : TvtnCustomSpreadSheetAction(parent)
{
    setText(QStringLiteral("&Insert..."));
    Update();
}

void TvtnEditInsert::UpdateTarget(QWidget* target)
{
    setEnabled(WritableSpreadSheetOf(target) != nullptr);
}

void TvtnEditInsert::ExecuteTarget(QWidget* target)
{
    if (TvtnSpreadSheet* grid = WritableSpreadSheetOf(target))
        ExecuteInsertDelete(*grid, true);
}
