#pragma once

// TvtnEditCopy: "&Copy" (Ctrl+C). A text box copies its selected text; a grid copies its selection
// as tab-separated text.

#include "ui/actions/CustomEditAction.h"

class TvtnEditCopy : public TvtnCustomEditAction
{
    Q_OBJECT

public:
    explicit TvtnEditCopy(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
