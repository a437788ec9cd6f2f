#include "ui/actions/EditCopy.h"

#include "ui/grid/SpreadSheet.h"

#include <QIcon>
#include <QKeySequence>

TvtnEditCopy::TvtnEditCopy(QObject* parent)
    : TvtnCustomEditAction(parent)
{
    setText(QStringLiteral("&Copy"));
    setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    SetHint(QStringLiteral("Copy|Copies the selection and puts it on the Clipboard"));
    Update();
}

void TvtnEditCopy::UpdateTarget(QWidget* target)
{
    if (IsTextBox(target))
        setEnabled(TextBoxHasSelection(target));
    else if (SpreadSheetOf(target) != nullptr)
        setEnabled(true); // reading the cells is safe even while a worker saves them
    // Any other fixed target keeps the state it has.
}

void TvtnEditCopy::ExecuteTarget(QWidget* target)
{
    if (IsTextBox(target))
        TextBoxCopy(target);
    else if (TvtnSpreadSheet* grid = SpreadSheetOf(target))
        grid->CopyToClipboard();
}
