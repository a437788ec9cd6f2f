#pragma once

// TvtnEditRedo: "&Redo" (Ctrl+Shift+Z). Redoes one step of the focused grid's history.

#include "ui/actions/CustomSpreadSheetAction.h"

class TvtnEditRedo : public TvtnCustomSpreadSheetAction
{
    Q_OBJECT

public:
    explicit TvtnEditRedo(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
