#pragma once

// TvtnInsertRows: "&Rows". Inserts entire rows at the selection (the main window gives it Ctrl+Shift+I).

#include "ui/actions/CustomSpreadSheetAction.h"

class TvtnInsertRows : public TvtnCustomSpreadSheetAction
{
    Q_OBJECT

public:
    explicit TvtnInsertRows(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
