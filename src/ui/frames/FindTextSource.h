#pragma once

// What the editor frame needs of the main window for the search commands: the find text and the
// replacement text of the last search request. The frame asks its display object for this
// interface when it handles a search message, so it runs without a main window in tests.

#include "core/Observer.h"

#include <QString>

class IFindTextSource : public virtual IInterface
{
public:
    virtual QString LastFindText() const = 0;
    virtual QString LastReplaceText() const = 0;
};
