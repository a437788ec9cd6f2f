#pragma once

// TvtnEditDelete: "&Delete...". Asks how (TInsertDeleteForm), then deletes the selected cells.

#include "ui/actions/CustomSpreadSheetAction.h"

class TvtnEditDelete : public TvtnCustomSpreadSheetAction
{
    Q_OBJECT

public:
    explicit TvtnEditDelete(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
