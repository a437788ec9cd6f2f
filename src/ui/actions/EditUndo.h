#pragma once

// TvtnEditUndo: "&Undo" (Ctrl+Z). Undoes one step of the focused grid's history.

#include "ui/actions/CustomSpreadSheetAction.h"

class TvtnEditUndo : public TvtnCustomSpreadSheetAction
{
    Q_OBJECT

public:
    explicit TvtnEditUndo(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
