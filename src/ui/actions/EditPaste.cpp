#include "ui/actions/EditPaste.h"

#include "ui/grid/SpreadSheet.h"

#include <QIcon>
#include <QKeySequence>

TvtnEditPaste::TvtnEditPaste(QObject* parent)
    : TvtnCustomEditAction(parent)
{
    setText(QStringLiteral("&Paste"));
    setIcon(QIcon::fromTheme(QStringLiteral("edit-paste")));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    SetHint(QStringLiteral("Paste|Inserts Clipboard contents"));
    Update();
}

void TvtnEditPaste::UpdateTarget(QWidget* target)
{
    // No other program can hold the clipboard open here, so that refusal never applies.
    if (IsTextBox(target))
        setEnabled(ClipboardHasText() && !TextBoxIsReadOnly(target));
    else if (SpreadSheetOf(target) != nullptr)
        setEnabled(WritableSpreadSheetOf(target) != nullptr);
    // Any other fixed target keeps the state it has.
}

void TvtnEditPaste::ExecuteTarget(QWidget* target)
{
    if (IsTextBox(target))
        TextBoxPaste(target);
    else if (TvtnSpreadSheet* grid = WritableSpreadSheetOf(target))
        grid->PasteIntoSelection();
}
