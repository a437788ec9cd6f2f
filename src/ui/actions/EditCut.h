#pragma once

// TvtnEditCut: "Cu&t" (Ctrl+X). A text box cuts its selected text; a grid copies its selection to
// the clipboard and clears the cells, as one undo step "Cut cells".

#include "ui/actions/CustomEditAction.h"

class TvtnEditCut : public TvtnCustomEditAction
{
    Q_OBJECT

public:
    explicit TvtnEditCut(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
