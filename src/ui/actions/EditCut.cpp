/*
 * Cut for text boxes and grids: enabled only when there is something to remove and the target may
 * be changed.
 */
#include "ui/actions/EditCut.h"

#include "ui/grid/SpreadSheet.h"

#include <QIcon>
#include <QKeySequence>

TvtnEditCut::TvtnEditCut(QObject* parent)
    : TvtnCustomEditAction(parent)
{
    setText(QStringLiteral("Cu&t"));
    setIcon(QIcon::fromTheme(QStringLiteral("edit-cut")));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    SetHint(QStringLiteral("Cut|Cuts the selection and puts it on the Clipboard"));
    Update();
}

void TvtnEditCut::UpdateTarget(QWidget* target)
{
    // A grid must be writable, so Cut is disabled while a document loads or saves, while Copy
    // stays enabled then.
    if (IsTextBox(target))
        setEnabled(TextBoxHasSelection(target) && !TextBoxIsReadOnly(target));
    else if (SpreadSheetOf(target) != nullptr)
        setEnabled(WritableSpreadSheetOf(target) != nullptr);
    // Any other fixed target keeps the state it has.
}

void TvtnEditCut::ExecuteTarget(QWidget* target)
{
    // The grid branch rechecks writability before clearing any cells.
    if (IsTextBox(target))
        TextBoxCut(target);
    else if (TvtnSpreadSheet* grid = WritableSpreadSheetOf(target))
        grid->CutToClipboard();
}
