#pragma once

// TvtnCustomSpreadSheetAction: the base of the commands that work on a spreadsheet control only
// (Undo, Redo, Insert Rows, Insert Columns, Delete..., Insert...).

#include "ui/actions/CustomAction.h"

class TvtnCustomSpreadSheetAction : public TvtnCustomAction
{
    Q_OBJECT

public:
    // The fixed target alone when one is set; otherwise a focused spreadsheet control.
    bool HandlesTarget(QWidget* target) const override;

protected:
    explicit TvtnCustomSpreadSheetAction(QObject* parent);
};
