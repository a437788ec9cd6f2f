#pragma once

// TvtnInsertColumns: "&Columns". Inserts entire columns at the selection (the main window gives it Ctrl+I).

#include "ui/actions/CustomSpreadSheetAction.h"

class TvtnInsertColumns : public TvtnCustomSpreadSheetAction
{
    Q_OBJECT

public:
    explicit TvtnInsertColumns(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
