/*
 * Inserts whole rows at the grid selection through InsertCellsAtSelection with idmRows, enabled
 * only while the grid is writable.
 */
#include "ui/actions/InsertRows.h"

#include "ui/forms/InsertDeleteForm.h"

TvtnInsertRows::TvtnInsertRows(QObject* parent)
    : TvtnCustomSpreadSheetAction(parent)
{
    setText(QStringLiteral("&Rows"));
    Update();
}

void TvtnInsertRows::UpdateTarget(QWidget* target)
{
    setEnabled(WritableSpreadSheetOf(target) != nullptr);
}

void TvtnInsertRows::ExecuteTarget(QWidget* target)
{
    if (TvtnSpreadSheet* grid = WritableSpreadSheetOf(target))
        InsertCellsAtSelection(*grid, idmRows);
}
