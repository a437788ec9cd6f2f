#pragma once

// What the main window needs of the find dialog: being told that a search request it started found
// nothing. The find dialog implements it next to being a QWidget; the main window reaches it with
// dynamic_cast from the dialog it created.

#include "core/Observer.h"

class IFindDialog : public virtual IInterface
{
public:
    virtual void ShowNotFound(bool value) = 0;
};
