#pragma once

// What the main window needs of the file explorer pane: pointing it at the remembered folder once,
// right after creating it. The pane implements it next to being a QWidget; it sends the files the
// user opens to TMainForm::OpenFileMessage.

#include "core/Observer.h"

#include <QString>

class IFileExplorerPane : public virtual IInterface
{
public:
    virtual void SetPath(const QString& path) = 0;
};
