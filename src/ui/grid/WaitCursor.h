#pragma once

// TvtnWaitCursor: the hourglass around a long operation. WaitCursor() hands out a shared handle;
// the first live handle sets the wait cursor, and releasing the last reference gives back the
// cursor that was current before. Hold it in a local for the operation's duration:
//
//     const auto wait = WaitCursor();

#include <memory>

class TvtnWaitCursor
{
public:
    TvtnWaitCursor();
    ~TvtnWaitCursor();
    TvtnWaitCursor(const TvtnWaitCursor&) = delete;
    TvtnWaitCursor& operator=(const TvtnWaitCursor&) = delete;
};

// The live handle when there is one, else a new one. Main thread only.
std::shared_ptr<TvtnWaitCursor> WaitCursor();
