#pragma once

// TvtnCustomEditAction: the base of Cut, Copy and Paste, which work on a spreadsheet control and on
// any text edit box (the editor frame's cell text box, the grid's in-place editor).

#include "ui/actions/CustomAction.h"

class TvtnCustomEditAction : public TvtnCustomAction
{
    Q_OBJECT

public:
    // The fixed target alone when one is set; otherwise a focused text box or spreadsheet control.
    bool HandlesTarget(QWidget* target) const override;

protected:
    explicit TvtnCustomEditAction(QObject* parent);
};
