#pragma once

// What the find dialog needs of the main window: the find and replacement texts of the next
// request, the requests that the main window forwards to the active tab's editor frame, and being
// told that the dialog closed. Each request answers the frame's result (0 while no tab is open).
// TMainForm offers all of these; DialogHooks adapts it, and tests use a fake.

#include <QString>

class IFindRequests
{
public:
    virtual ~IFindRequests() = default;

    virtual void SetLastFindText(const QString& text) = 0;
    virtual void SetLastReplaceText(const QString& text) = 0;
    virtual int SearchNext() = 0;
    virtual int SearchPrevious() = 0;
    virtual int ReplaceCurrent() = 0;
    virtual int ReplaceEverywhere() = 0;
    virtual int ReplaceAndSearchNext() = 0;
    virtual int CountMatches() = 0;
    // The dialog is closing: the main window forgets it.
    virtual void FindDialogClosed() = 0;

protected:
    IFindRequests() = default;
    IFindRequests(const IFindRequests&) = default;
    IFindRequests& operator=(const IFindRequests&) = default;
};
