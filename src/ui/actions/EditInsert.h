#pragma once

// TvtnEditInsert: "&Insert...". Asks how (TInsertDeleteForm), then inserts cells at the selection.

#include "ui/actions/CustomSpreadSheetAction.h"

class TvtnEditInsert : public TvtnCustomSpreadSheetAction
{
    Q_OBJECT

public:
    explicit TvtnEditInsert(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
