#pragma once

// TvtnEditPaste: "&Paste" (Ctrl+V). A text box pastes the clipboard text; a grid pastes the
// clipboard block into its selection, tiling a multi-cell selection (PasteIntoSelection).

#include "ui/actions/CustomEditAction.h"

class TvtnEditPaste : public TvtnCustomEditAction
{
    Q_OBJECT

public:
    explicit TvtnEditPaste(QObject* parent = nullptr);

    void UpdateTarget(QWidget* target) override;
    void ExecuteTarget(QWidget* target) override;
};
