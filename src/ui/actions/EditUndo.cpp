/*
 * Undo for the spreadsheet control, enabled from its sheet's undo history and carried out on that
 * sheet.
 */
#include "ui/actions/EditUndo.h"

#include "sheet/Sheet.h"
#include "ui/grid/SpreadSheet.h"

#include <QIcon>
#include <QKeySequence>

TvtnEditUndo::TvtnEditUndo(QObject* parent)
    : TvtnCustomSpreadSheetAction(parent)
{
    setText(QStringLiteral("&Undo"));
    setIcon(QIcon::fromTheme(QStringLiteral("edit-undo")));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Update();
}

void TvtnEditUndo::UpdateTarget(QWidget* target)
{
    // A grid busy loading or saving yields nullptr, so Undo is disabled then despite any history.
    TvtnSpreadSheet* grid = WritableSpreadSheetOf(target);
    setEnabled(grid != nullptr && grid->Sheet()->CanUndo());
}

void TvtnEditUndo::ExecuteTarget(QWidget* target)
{
    if (TvtnSpreadSheet* grid = WritableSpreadSheetOf(target))
        grid->Sheet()->Undo();
}
