/*
 * Inserts whole columns at the grid selection through InsertCellsAtSelection with idmColumns,
 * enabled only while the grid is writable.
 */
#include "ui/actions/InsertColumns.h"

#include "ui/forms/InsertDeleteForm.h"

TvtnInsertColumns::TvtnInsertColumns(QObject* parent)
    : TvtnCustomSpreadSheetAction(parent)
{
    setText(QStringLiteral("&Columns"));
    Update();
}

void TvtnInsertColumns::UpdateTarget(QWidget* target)
{
    setEnabled(WritableSpreadSheetOf(target) != nullptr);
}

void TvtnInsertColumns::ExecuteTarget(QWidget* target)
{
    // Writability is checked again at run time.
    if (TvtnSpreadSheet* grid = WritableSpreadSheetOf(target))
        InsertCellsAtSelection(*grid, idmColumns);
}
