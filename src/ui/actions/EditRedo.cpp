/*
 * Redo for the spreadsheet control, enabled from its sheet's redo history and carried out on that
 * sheet.
 */
#include "ui/actions/EditRedo.h"

#include "sheet/Sheet.h"
#include "ui/grid/SpreadSheet.h"

#include <QIcon>
#include <QKeySequence>

TvtnEditRedo::TvtnEditRedo(QObject* parent)
    : TvtnCustomSpreadSheetAction(parent)
{
    setText(QStringLiteral("&Redo"));
    setIcon(QIcon::fromTheme(QStringLiteral("edit-redo")));
    setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    Update();
}

void TvtnEditRedo::UpdateTarget(QWidget* target)
{
    // A grid busy loading or saving yields nullptr, so Redo is disabled then even when history
    // exists.
    TvtnSpreadSheet* grid = WritableSpreadSheetOf(target);
    setEnabled(grid != nullptr && grid->Sheet()->CanRedo());
}

void TvtnEditRedo::ExecuteTarget(QWidget* target)
{
    if (TvtnSpreadSheet* grid = WritableSpreadSheetOf(target))
        grid->Sheet()->Redo();
}
