#include "ui/actions/EditDelete.h"

#include "ui/forms/InsertDeleteForm.h"

// Grid-only Delete command, enabled only while the grid is writable; running it calls
// ExecuteInsertDelete with false, where TvtnEditInsert passes true.
TvtnEditDelete::TvtnEditDelete(QObject* parent)
    : TvtnCustomSpreadSheetAction(parent)
{
    setText(QStringLiteral("&Delete..."));
    Update();
}

void TvtnEditDelete::UpdateTarget(QWidget* target)
{
    setEnabled(WritableSpreadSheetOf(target) != nullptr);
}

void TvtnEditDelete::ExecuteTarget(QWidget* target)
{
    if (TvtnSpreadSheet* grid = WritableSpreadSheetOf(target))
        ExecuteInsertDelete(*grid, false);
}
