#pragma once

// What the load and save workers tell the user interface, and how. The main window implements the
// three display interfaces; a worker asks its display object for each interface before every
// notification (dynamic_cast) and skips the notification when the object does not implement it.
// Every call is made on the display object's thread while the worker waits.

#include "core/Errors.h"
#include "core/Observer.h"

#include <QString>
#include <cstdint>

// Error kinds passed with every failure report.
inline constexpr int32_t LoadError = 1; // anything failed while loading
inline constexpr int32_t SaveError = 2; // writing failed after the output file was opened
inline constexpr int32_t FileCreateError = 3; // the output file could not be created or opened

class IvtnProgressDisplay : public virtual IInterface
{
public:
    // Releases one busy count; the progress bar hides when none is left.
    virtual void EndProgress() = 0;
    // Takes one busy count and shows the progress bar.
    virtual void BeginProgress() = 0;
    virtual void SetProgress(uint8_t percent) = 0;
};

class IvtnErrorDisplay : public virtual IInterface
{
public:
    // kind: LoadError, SaveError or FileCreateError. The error is valid during the call only.
    virtual void ShowError(int32_t kind, const EvtnError& error) = 0;
};

class IvtnStatusDisplay : public virtual IInterface
{
public:
    virtual void SetStatusText(const QString& text) = 0;
};
